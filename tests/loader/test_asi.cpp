// A stand-in plug-in for the loader tests. It appends "attach <name>" when it is loaded and
// "init <name>" for each InitializeASI call to the file that VELMARRA_ASI_LOG names; <name> is its
// path relative to the program's folder. Built a second time without InitializeASI.
#include <windows.h>

#include <string>

namespace {

HMODULE g_self;

std::wstring ModulePath(HMODULE module) {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length < path.size() ? length : 0);
  return path;
}

void Record(const char* what) {
  wchar_t log[4096];
  DWORD length = GetEnvironmentVariableW(L"VELMARRA_ASI_LOG", log, 4096);
  if (length == 0 || length >= 4096) return;
  std::wstring name = ModulePath(g_self);
  std::wstring program = ModulePath(nullptr);
  std::wstring folder = program.substr(0, program.find_last_of(L'\\') + 1);
  if (!folder.empty() && name.compare(0, folder.size(), folder) == 0) name.erase(0, folder.size());
  std::string line = what;
  line += ' ';
  for (wchar_t c : name) line += c < 0x80 ? static_cast<char>(c) : '?';
  line += '\n';
  HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_self = self;
    Record("attach");
  }
  return TRUE;
}

#ifndef VELMARRA_TEST_ASI_WITHOUT_INIT
extern "C" __declspec(dllexport) void InitializeASI() { Record("init"); }
#endif
