/* Prints the texts of the visible top-level windows of the desktop it runs on: for each window, a
   line "window <title>", then a line "text <text>" for each child window that has a text, in
   UTF-8. With a title as argument, only the windows of that title; exits with 1 when there is none.
   The interactive installer test runs it on the installer's desktop to read what its boxes and
   its folder dialog say. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static const wchar_t* wanted;
static int found;

static void Print(const char* what, const wchar_t* text) {
    char utf8[8192];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    if (n <= 0) return;
    for (char* c = utf8; *c; ++c) {
        if (*c == '\r') *c = ' ';
        if (*c == '\n') *c = '|'; /* one line per text: line feeds shown as | */
    }
    printf("%s %s\n", what, utf8);
}

static BOOL CALLBACK OnChild(HWND child, LPARAM unused) {
    wchar_t text[4096];
    (void)unused;
    if (GetWindowTextW(child, text, 4096) > 0) Print("text", text);
    return TRUE;
}

static BOOL CALLBACK OnWindow(HWND window, LPARAM unused) {
    wchar_t title[1024];
    (void)unused;
    if (!IsWindowVisible(window)) return TRUE;
    GetWindowTextW(window, title, 1024);
    if (wanted && wcscmp(title, wanted) != 0) return TRUE;
    ++found;
    Print("window", title);
    EnumChildWindows(window, OnChild, 0);
    return TRUE;
}

int wmain(int argc, wchar_t** argv) {
    wanted = argc > 1 ? argv[1] : NULL;
    EnumWindows(OnWindow, 0);
    fflush(stdout);
    return wanted && !found ? 1 : 0;
}
