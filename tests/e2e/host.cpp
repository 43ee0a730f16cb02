// A Windows program laid out like gta_sa.exe 1.0 US, for running the shipped plug-in end to end.
//
// Its image lies at 0x400000 and its first section holds the game's code range up to 0xD00000 with
// the bytes the plug-in checks and redirects (game_image.cpp); it imports dinput8.dll as the game
// does, so the ASI loader installed in its folder loads Velmarra.asi before this program's own
// start-up code runs. main() then reports what the plug-in did to the game's code, lays out the
// rest of the game with the fake game (keeping what the plug-in patched), points the plug-in's
// system clock at a clock of its own, and plays a scripted session: it places the player and street
// peds, runs frames through the game's real frame and drawing call sites, pauses, moves the clock,
// calls the restart call site.
//
// The plug-in's timers run on GetTickCount and GetTickCount64. The host redirects Velmarra.asi's
// import slots of those two functions to a clock that moves on only with the session's frames, so
// that every step of a session comes out the same however loaded the machine is; the plug-in itself
// is the shipped file, unchanged.
//
// The host also stands in for the game's drawing: it opens a real Direct3D 9 device on its window
// (under Wine, Mesa on the virtual display) and puts it where the game keeps its device, so that the
// plug-in's UI pass draws on it for real; the fake game's rectangle function draws its rectangles on
// the same device. Each frame is a scene of its own, cleared to the colour of the game's world, and a
// `snap` writes the frame's picture, read back from the device, as a PNG file. The keyboard the
// plug-in polls is the host's too: Velmarra.asi's import slot of GetAsyncKeyState is pointed at a
// key table that the session presses and releases frame by frame, as the clock is stepped.
//
// Usage: gta_sa.exe SESSION-FILE REPORT-FILE [PICTURE-FOLDER]
//
// The session file holds one command per line ('#' starts a comment):
//   player X Y Z                      the player's position
//   ped NAME MODEL TYPE X Y Z [creator=N] [health=H] [area=A] [reserved=0|1]
//                                     a ped in the first free pool slot (creator 1: a street ped)
//   move NAME X Y Z | free NAME | clear (frees every ped the session placed)
//   frames N                          N frames: game time and system clock +20 ms, frame site,
//                                     drawing site
//   pause on|off                      the game's pause flag
//   clock H M | minute                set the clock, or move it on by one minute
//   gametime MS                       the game's running time
//   restart                           the game's restart path, through its call site
//   camera X Y Z                      the camera's position (it looks along +y)
//   key NAME down|up                  a key of the keyboard (a name of the key table below, one
//                                     letter or digit, or 0xNN)
//   tap NAME                          the key down for one frame, then up for one frame
//   stat N VALUE                      one of the game's statistics
//   ground Z                          the ground's height everywhere (else the fake game's)
//   pathnode X Y Z                    a pedestrian path node of the outdoor area
//   menu on|off                       the pause menu: its active byte and the pause flag; while it
//                                     is on, every frame also draws it through its call sites
//   menupos PAGE ROW                  the pause menu's current page and row
//   menukey left|right|select|none    one input step of the menu's current row, through its site
//   snap NAME                         one frame, whose picture goes to PICTURE-FOLDER/NAME.png
//
// The report file gets one line per fact, written as it happens, so that a run that breaks off
// shows how far it came. Exit codes: 0 the session ran; 2 bad command line or session file; 3 the
// report cannot be written; 4 the process is not laid out like the game, or the plug-in's clock
// imports cannot be redirected; 5 a session command failed; 6 the fake game recorded a fault (the
// plug-in called the game wrongly); 7 the process crashed (the report tells where).
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <d3d9.h>
#include <dinput.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fakegame/fakegame.h"
#include "support/device_quad.h"

#ifdef VELMARRA_E2E_SAMP
// The stand-in multiplayer client: importing it keeps a module named samp.dll loaded from the start.
extern "C" __declspec(dllimport) int SampClientVersion();
#endif

namespace {

constexpr uint32_t kImageBase = 0x400000;
constexpr uint32_t kGameBegin = 0x401000;  // the game's code range in this image
constexpr uint32_t kGameEnd = 0xD00000;
constexpr uint32_t kHeaderSize = kGameBegin - kImageBase;

enum Exit { kOk = 0, kUsage = 2, kNoReport = 3, kLayout = 4, kCommand = 5, kFaults = 6, kCrash = 7 };

FILE* g_report = nullptr;

void Report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(g_report, format, args);
    va_end(args);
    std::fputc('\n', g_report);
    std::fflush(g_report);
}

std::string ModuleNameAt(uint32_t address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(address)), &module)) {
        return "-";
    }
    std::vector<char> path(32768);
    const DWORD length = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return "?";
    const char* slash = std::strrchr(path.data(), '\\');
    return slash ? slash + 1 : path.data();
}

// A fault that nothing handled, in the plug-in or in the fake game: said in the report, and the
// process ends at once instead of waiting in a crash dialog.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record->ExceptionAddress));
    Report("crash code=0x%08lX address=0x%08X in %s", record->ExceptionCode, address, ModuleNameAt(address).c_str());
    TerminateProcess(GetCurrentProcess(), kCrash);
    return EXCEPTION_EXECUTE_HANDLER;
}

// ---- The system clock the plug-in reads ------------------------------------------------------------
constexpr uint32_t kFrameMs = 20;  // one frame, of the game's running time and of the system clock
ULONGLONG g_tick = 0;

DWORD WINAPI SteppedTickCount() { return static_cast<DWORD>(g_tick); }
ULONGLONG WINAPI SteppedTickCount64() { return g_tick; }

// ---- The keyboard the plug-in polls ---------------------------------------------------------------
bool g_keyDown[256] = {};

SHORT WINAPI SessionKeyState(int virtualKey) {
    return virtualKey > 0 && virtualKey < 256 && g_keyDown[virtualKey] ? static_cast<SHORT>(0x8000) : 0;
}

// Points the module's import slots of the named functions of one DLL at replacements. Returns the
// number of slots redirected.
struct ImportRedirect {
    const char* name;
    uintptr_t replacement;
};
int RedirectImports(HMODULE module, const char* dll, std::initializer_list<ImportRedirect> redirects) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return 0;
    int redirected = 0;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        // The names stay in the lookup table; the slots themselves hold the bound addresses.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0 || !d->OriginalFirstThunk) {
            continue;
        }
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
            const char* name = reinterpret_cast<const char*>(
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
            uintptr_t replacement = 0;
            for (const ImportRedirect& r : redirects) {
                if (std::strcmp(name, r.name) == 0) replacement = r.replacement;
            }
            if (replacement == 0) continue;
            DWORD previous = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &previous)) continue;
            slots->u1.Function = static_cast<DWORD>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, previous, &previous);
            ++redirected;
        }
    }
    return redirected;
}

// The module's import slots of GetTickCount and GetTickCount64 lead to the stepped clock, which
// starts at the real tick so that it goes on from the ticks of the plug-in's start-up.
int RedirectClockImports(HMODULE module) {
    g_tick = GetTickCount64();
    return RedirectImports(module, "kernel32.dll",
                           {{"GetTickCount", reinterpret_cast<uintptr_t>(&SteppedTickCount)},
                            {"GetTickCount64", reinterpret_cast<uintptr_t>(&SteppedTickCount64)}});
}

// The bytes of the game's range as the executable file holds them.
bool ReadImageRange(std::vector<uint8_t>& out) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(kImageBase);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(kImageBase + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    const uint32_t rva = kGameBegin - kImageBase, length = kGameEnd - kGameBegin;
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (rva < section->VirtualAddress || rva + length > section->VirtualAddress + section->SizeOfRawData) continue;
        std::vector<wchar_t> path(32768);
        const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (got == 0 || got >= path.size()) return false;
        std::ifstream file(path.data(), std::ios::binary);
        file.seekg(section->PointerToRawData + (rva - section->VirtualAddress));
        out.resize(length);
        file.read(reinterpret_cast<char*>(out.data()), length);
        return static_cast<bool>(file);
    }
    return false;
}

// ---- The game's window -----------------------------------------------------------------------------
HWND g_window = nullptr;

void OpenWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VelmarraHostGame";
    RegisterClassW(&windowClass);
    g_window = CreateWindowExW(0, windowClass.lpszClassName, L"GTA: San Andreas", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               0, 0, 640, 480, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (g_window) {
        ShowWindow(g_window, SW_SHOW);
        SetForegroundWindow(g_window);
    }
}

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool InForeground() {
    DWORD process = 0;
    HWND front = GetForegroundWindow();
    return front && GetWindowThreadProcessId(front, &process) && process == GetCurrentProcessId();
}

// ---- The game's device -------------------------------------------------------------------------------
constexpr UINT kScreenWidth = 1280, kScreenHeight = 720;  // the game's screen and the device's back buffer
constexpr D3DCOLOR kWorldColour = D3DCOLOR_XRGB(64, 96, 112);  // what the game's world leaves on the screen

IDirect3D9* g_d3d = nullptr;
IDirect3DDevice9* g_device = nullptr;

// The last failure of OpenDevice, for the report.
HRESULT g_deviceResult = S_OK;

bool TryOpenDevice() {
    if (g_d3d == nullptr) g_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (g_d3d == nullptr || g_window == nullptr) return false;
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferWidth = kScreenWidth;
    pp.BackBufferHeight = kScreenHeight;
    pp.hDeviceWindow = g_window;
    g_deviceResult = g_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_window,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &g_device);
    return SUCCEEDED(g_deviceResult) && g_device != nullptr;
}

// Several sessions start their displays at once, and a display that is still coming up can refuse
// the first device; a few tries a moment apart ride that out.
bool OpenDevice() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (TryOpenDevice()) return true;
        g_device = nullptr;
        Sleep(500);
    }
    return false;
}

// The game's rectangle function: a filled, alpha-blended quad on the device. Like the game's own
// 2D drawing it sets the state it needs and leaves it set: the plug-in sets its own state around
// each of its draws (a state block per draw would cost more than the rest of the frame).
void DrawRectOnDevice(const float* rect, uint32_t colour) {
    if (g_device != nullptr) DrawGameRect(g_device, rect, colour);
}

// The back buffer read back and written as a PNG file. False with a reason when it cannot be.
bool WritePicture(const std::string& path, std::string& why) {
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    bool ok = false;
    if (FAILED(g_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || back == nullptr) {
        why = "no back buffer";
    } else if (FAILED(g_device->CreateOffscreenPlainSurface(kScreenWidth, kScreenHeight, D3DFMT_X8R8G8B8,
                                                            D3DPOOL_SYSTEMMEM, &copy, nullptr)) ||
               copy == nullptr) {
        why = "no surface to read the picture back into";
    } else if (FAILED(g_device->GetRenderTargetData(back, copy))) {
        why = "the picture cannot be read back";
    } else {
        D3DLOCKED_RECT locked{};
        if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            why = "the read-back surface cannot be locked";
        } else {
            std::vector<uint8_t> rgb(size_t(kScreenWidth) * kScreenHeight * 3);
            for (UINT y = 0; y < kScreenHeight; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                                    size_t(y) * locked.Pitch);
                for (UINT x = 0; x < kScreenWidth; ++x) {
                    uint8_t* out = &rgb[(size_t(y) * kScreenWidth + x) * 3];
                    out[0] = uint8_t(row[x] >> 16);
                    out[1] = uint8_t(row[x] >> 8);
                    out[2] = uint8_t(row[x]);
                }
            }
            copy->UnlockRect();
            ok = stbi_write_png(path.c_str(), kScreenWidth, kScreenHeight, 3, rgb.data(), kScreenWidth * 3) != 0;
            if (!ok) why = "cannot write " + path;
        }
    }
    if (copy) copy->Release();
    if (back) back->Release();
    return ok;
}

// ---- Calls through the game's call sites ---------------------------------------------------------------
// Calls the function a site calls now (its E8 target: the game's, or the plug-in's replacement) as
// the game's code there does: the arguments pushed right to left, the object, if any, in ECX. A
// thiscall target removes its arguments, a cdecl one leaves them; ESP is put back either way.
struct GameCall {
    uint32_t target;
    uint32_t self;
    uint32_t args[4];
    uint32_t count;
};
__attribute__((noinline)) uint32_t CallAsGame(const GameCall& call) {
    static_assert(offsetof(GameCall, self) == 4 && offsetof(GameCall, args) == 8 && offsetof(GameCall, count) == 24);
    uint32_t eax;
    asm volatile(
        "movl %%esp, %%edi\n\t"
        "movl 24(%[call]), %%edx\n\t"
        "1:\n\t"
        "testl %%edx, %%edx\n\t"
        "jz 2f\n\t"
        "decl %%edx\n\t"
        "pushl 8(%[call],%%edx,4)\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "movl 4(%[call]), %%ecx\n\t"
        "call *(%[call])\n\t"
        "movl %%edi, %%esp\n\t"
        : "=&a"(eax)
        : [call] "S"(&call)
        : "ecx", "edx", "edi", "memory", "cc");
    return eax;
}
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t Word(float f) { return fakegame::Word(f); }

// The pause menu as the game draws it: its background rectangle, its sprite, the menu-drawing step
// (inside which the game prints the current page's rows) and its texts, each through its call site.
constexpr uint32_t kMenuBackgroundSite = 0x57B9BB, kMenuSpriteSite = 0x57B9FD, kMenuDrawSite = 0x57BA58,
                   kMenuInputSite = 0x57B66F;
constexpr uint32_t kMenuTextSites[] = {0x574001, 0x574313, 0x574DC1, 0x574E4D, 0x5750BA, 0x57511B};
constexpr uint32_t kMenuSprite = 0xBA6800;  // some object of the game's: the sprite is never drawn
constexpr int kLanguagePage = 33;
// The game's rows of its language page, by text key, and what it prints for each.
const std::pair<const char*, const char*> kLanguageRows[] = {
    {"FEL_ENG", "ENGLISH"}, {"FEL_FRE", "FRENCH"}, {"FEL_GER", "GERMAN"}, {"FEL_ITA", "ITALIAN"}, {"FEL_SPA", "SPANISH"}};

void PrintMenuText(int site, float x, float y, const char* text, bool centred, float scale) {
    fakegame::Mem<uint8_t>(fakegame::at::FontState + fakegame::font::Centred) = centred ? 1 : 0;
    fakegame::Mem<float>(fakegame::at::FontState + fakegame::font::ScaleX) = scale;
    fakegame::Mem<float>(fakegame::at::FontState + fakegame::font::ScaleY) = scale;
    const uint32_t white = 0xFFF0F0F0;  // R, G, B, A bytes: the game's light menu colour
    fakegame::Mem<uint32_t>(fakegame::at::FontState + fakegame::font::Colour) = white;
    CallAsGame({fakegame::CallTarget(kMenuTextSites[site % 6]), 0, {Word(x), Word(y), Word(text)}, 3});
}

// What the game prints inside its menu-drawing step: the rows of the current page. On the language
// page those are its language rows (a row whose key is empty is drawn without a label); elsewhere
// the first page's rows.
void PrintMenuRows() {
    const float sx = kScreenWidth / 640.0f, sy = kScreenHeight / 448.0f;
    const int page = fakegame::Mem<uint8_t>(fakegame::at::MenuManager + fakegame::menu::Page);
    if (page == kLanguagePage) {
        for (int row = 0; row < 5; ++row) {
            const char* key = fakegame::MenuRowKey(kLanguagePage, row);
            for (const auto& [rowKey, text] : kLanguageRows) {
                if (key[0] != 0 && std::strncmp(key, rowKey, 8) == 0) {
                    PrintMenuText(row, 210 * sx, (182 + 20 * row) * sy, text, true, 1.0f);
                }
            }
        }
        return;
    }
    const char* rows[] = {"RESUME", "START NEW GAME", "OPTIONS", "QUIT GAME"};
    for (int row = 0; row < 4; ++row) PrintMenuText(row, 320 * sx, (160 + 28 * row) * sy, rows[row], true, 1.2f);
}

void DrawPauseMenu() {
    const float screen[4] = {0, float(kScreenHeight), float(kScreenWidth), 0};
    const uint32_t black = 0xFF000000;
    CallAsGame({fakegame::CallTarget(kMenuBackgroundSite), 0, {Word(screen), Word(&black)}, 2});
    CallAsGame({fakegame::CallTarget(kMenuSpriteSite), kMenuSprite, {Word(screen), Word(&black)}, 2});
    CallAsGame({fakegame::CallTarget(kMenuDrawSite), fakegame::at::MenuManager, {0}, 1});
    PrintMenuText(5, 32 * kScreenWidth / 640.0f, 40 * kScreenHeight / 448.0f, "PAUSED", false, 1.6f);
}

// ---- Before the game runs: what the loader and the plug-in did -------------------------------------
struct Startup {
    std::vector<uint8_t> header;   // the image's header page, which the fake game's layout overwrites
    std::vector<uint8_t> before;   // the game's range as main() found it
    std::vector<uint8_t> image;    // the game's range as the file holds it
};

bool ReportStartup(Startup& s) {
    Report("image_base 0x%08X", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr))));
    if (reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)) != kImageBase) return false;
    Report("code_signature 0x%08X", fakegame::Mem<uint32_t>(fakegame::at::CodeSignature));
    int redirected = 0;
    for (const fakegame::CallSite& c : fakegame::kCallSites) {
        const uint32_t now = fakegame::CallTarget(c.site);
        Report("site 0x%08X expected=0x%08X now=0x%08X owner=%s", c.site, c.target, now, ModuleNameAt(now).c_str());
        if (now != c.target) ++redirected;
    }
    Report("redirected %d of %u", redirected, static_cast<unsigned>(fakegame::kCallSites.size()));

    s.header.assign(reinterpret_cast<const uint8_t*>(kImageBase), reinterpret_cast<const uint8_t*>(kGameBegin));
    s.before.assign(reinterpret_cast<const uint8_t*>(kGameBegin), reinterpret_cast<const uint8_t*>(kGameEnd));
    if (!ReadImageRange(s.image)) {
        Report("error the game's range cannot be read from the executable file");
        return false;
    }
    int changed = 0;
    for (size_t i = 0; i < s.image.size(); ++i) changed += s.before[i] != s.image[i];
    Report("patched_bytes %d", changed);
    return true;
}

// The fake game lays out a fresh game over the whole range; the header page is put back, and so is
// every byte that was patched before the game ran, as the game's code would still hold it.
void LayOutGame(const Startup& s) {
    fakegame::Reset();
    auto* header = reinterpret_cast<uint8_t*>(kImageBase);
    std::memcpy(header, s.header.data(), kHeaderSize);
    DWORD previous = 0;
    VirtualProtect(header, kHeaderSize, PAGE_READONLY, &previous);
    auto* range = reinterpret_cast<uint8_t*>(kGameBegin);
    for (size_t i = 0; i < s.image.size(); ++i) {
        if (s.before[i] != s.image[i]) range[i] = s.before[i];
    }
    FlushInstructionCache(GetCurrentProcess(), range, s.image.size());
    int stillRedirected = 0;
    for (const fakegame::CallSite& c : fakegame::kCallSites) stillRedirected += fakegame::CallTarget(c.site) != c.target;
    Report("game laid out; redirected %d", stillRedirected);
}

// ---- The session -------------------------------------------------------------------------------------
struct Session {
    std::map<std::string, int> peds;  // name -> pool slot
    int frames = 0;
    int framesInFront = 0;
    int minutes = 0;  // clock minutes moved on by `minute`
    bool menu = false;
    std::string pictureFolder;
    int pictures = 0;
};

// One frame of the game: its update (the frame site), then its drawing as one scene: the world, the
// game's drawing through the drawing site (and the pause menu while it is up), the picture shown.
// With `picture` given, the frame's picture is read back and written there before it is shown.
bool RunFrame(Session& session, const std::string& picture, std::string& why) {
    PumpMessages();
    session.framesInFront += InForeground();
    fakegame::Mem<uint32_t>(fakegame::at::GameTimeMs) += kFrameMs;
    g_tick += kFrameMs;
    fakegame::RunFrameSite();
    const bool scene = g_device != nullptr && SUCCEEDED(g_device->BeginScene());
    if (scene) g_device->Clear(0, nullptr, D3DCLEAR_TARGET, kWorldColour, 1.0f, 0);
    fakegame::RunRenderSite();
    if (session.menu) DrawPauseMenu();
    if (scene) g_device->EndScene();
    ++session.frames;
    bool ok = true;
    if (!picture.empty()) {
        if (g_device == nullptr) {
            why = "no device to take a picture of";
            ok = false;
        } else {
            ok = WritePicture(picture, why);
        }
    }
    if (g_device) g_device->Present(nullptr, nullptr, nullptr, nullptr);
    return ok;
}

void RunFrame(Session& session) {
    std::string unused;
    RunFrame(session, {}, unused);
}

// A key by name: one letter or digit, 0xNN, or a name of this table. -1 when unknown.
int KeyCode(const std::string& name) {
    static const std::map<std::string, int> names = {
        {"LALT", 0xA4}, {"TAB", 0x09}, {"ENTER", 0x0D}, {"BACKSPACE", 0x08}, {"ESC", 0x1B}, {"SPACE", 0x20},
        {"UP", 0x26}, {"DOWN", 0x28}, {"LEFT", 0x25}, {"RIGHT", 0x27}, {"F6", 0x75}, {"F7", 0x76},
        {"F8", 0x77}, {"F10", 0x79}};
    if (name.size() == 1 && (std::isdigit(static_cast<unsigned char>(name[0])) || (name[0] >= 'A' && name[0] <= 'Z'))) {
        return name[0];
    }
    if (name.size() > 2 && name.compare(0, 2, "0x") == 0) {
        const int code = std::stoi(name.substr(2), nullptr, 16);
        return code > 0 && code < 256 ? code : -1;
    }
    auto it = names.find(name);
    return it == names.end() ? -1 : it->second;
}

bool ParseOption(const std::string& token, const char* key, float& value) {
    const size_t n = std::strlen(key);
    if (token.compare(0, n, key) != 0 || token.size() <= n || token[n] != '=') return false;
    value = std::stof(token.substr(n + 1));
    return true;
}

// One command; false with a reason when it cannot be carried out.
bool RunCommand(Session& session, const std::vector<std::string>& t, std::string& why) {
    const std::string& verb = t[0];
    auto need = [&](size_t n) {
        if (t.size() < n) why = "too few arguments";
        return t.size() >= n;
    };
    auto pedOf = [&](const std::string& name, int& slot) {
        auto it = session.peds.find(name);
        if (it == session.peds.end()) {
            why = "no ped named " + name;
            return false;
        }
        slot = it->second;
        return true;
    };
    if (verb == "player") {
        if (!need(4)) return false;
        fakegame::MovePed(fakegame::kPlayerSlot, {std::stof(t[1]), std::stof(t[2]), std::stof(t[3])});
    } else if (verb == "ped") {
        if (!need(7)) return false;
        if (session.peds.count(t[1])) {
            why = "ped " + t[1] + " exists";
            return false;
        }
        fakegame::PedSpec desc;
        desc.model = static_cast<int16_t>(std::stoi(t[2]));
        desc.type = static_cast<uint32_t>(std::stoul(t[3]));
        desc.position = {std::stof(t[4]), std::stof(t[5]), std::stof(t[6])};
        for (size_t i = 7; i < t.size(); ++i) {
            float v = 0;
            if (ParseOption(t[i], "creator", v)) {
                desc.creator = static_cast<uint8_t>(v);
            } else if (ParseOption(t[i], "health", v)) {
                desc.health = v;
            } else if (ParseOption(t[i], "area", v)) {
                desc.area = static_cast<uint8_t>(v);
            } else if (ParseOption(t[i], "reserved", v)) {
                desc.reserved = v != 0;
            } else {
                why = "unknown option " + t[i];
                return false;
            }
        }
        const int slot = fakegame::AddPed(desc);
        if (slot < 0) {
            why = "the ped pool is full";
            return false;
        }
        session.peds[t[1]] = slot;
        Report("ped %s slot=%d generation=%u model=%d type=%u", t[1].c_str(), slot,
               fakegame::PedSlotFlag(slot) & 0x7Fu, desc.model, desc.type);
    } else if (verb == "move") {
        int slot = 0;
        if (!need(5) || !pedOf(t[1], slot)) return false;
        fakegame::MovePed(slot, {std::stof(t[2]), std::stof(t[3]), std::stof(t[4])});
    } else if (verb == "free") {
        int slot = 0;
        if (!need(2) || !pedOf(t[1], slot)) return false;
        fakegame::FreePed(slot);
        session.peds.erase(t[1]);
    } else if (verb == "clear") {
        for (const auto& [name, slot] : session.peds) fakegame::FreePed(slot);
        session.peds.clear();
    } else if (verb == "frames") {
        if (!need(2)) return false;
        for (int n = std::stoi(t[1]); n > 0; --n) RunFrame(session);
    } else if (verb == "pause") {
        if (!need(2)) return false;
        fakegame::SetPaused(t[1] == "on", false);
    } else if (verb == "clock") {
        if (!need(3)) return false;
        fakegame::SetClock(std::stoi(t[1]), std::stoi(t[2]));
    } else if (verb == "minute") {
        const int m = (fakegame::Mem<uint8_t>(fakegame::at::ClockHour) * 60 +
                       fakegame::Mem<uint8_t>(fakegame::at::ClockMinute) + 1) % 1440;
        fakegame::SetClock(m / 60, m % 60);
        ++session.minutes;
    } else if (verb == "gametime") {
        if (!need(2)) return false;
        fakegame::Mem<uint32_t>(fakegame::at::GameTimeMs) = static_cast<uint32_t>(std::stoul(t[1]));
    } else if (verb == "restart") {
        fakegame::RunRestartSite();
    } else if (verb == "camera") {
        if (!need(4)) return false;
        fakegame::SetCameraPosition({std::stof(t[1]), std::stof(t[2]), std::stof(t[3])});
    } else if (verb == "key" || verb == "tap") {
        if (!need(verb == "key" ? 3 : 2)) return false;
        const int code = KeyCode(t[1]);
        if (code < 0) {
            why = "unknown key " + t[1];
            return false;
        }
        if (verb == "key") {
            if (t[2] != "down" && t[2] != "up") {
                why = "a key goes down or up";
                return false;
            }
            g_keyDown[code] = t[2] == "down";
        } else {
            g_keyDown[code] = true;
            RunFrame(session);
            g_keyDown[code] = false;
            RunFrame(session);
        }
    } else if (verb == "ground") {
        if (!need(2)) return false;
        const float ground = std::stof(t[1]);
        fakegame::Game().groundAt = [ground](float, float, float, float& height) {
            height = ground;
            return true;
        };
    } else if (verb == "pathnode") {
        if (!need(4)) return false;
        fakegame::AddPathNode(0, {std::stof(t[1]), std::stof(t[2]), std::stof(t[3])}, 0x01, 0x00);
    } else if (verb == "stat") {
        if (!need(3)) return false;
        fakegame::Game().stats[static_cast<uint32_t>(std::stoul(t[1]))] = std::stof(t[2]);
    } else if (verb == "menu") {
        if (!need(2)) return false;
        session.menu = t[1] == "on";
        fakegame::Mem<uint8_t>(fakegame::at::MenuActive) = session.menu ? 1 : 0;
        fakegame::SetPaused(session.menu, false);
    } else if (verb == "menupos") {
        if (!need(3)) return false;
        fakegame::SetMenuPosition(static_cast<uint8_t>(std::stoi(t[1])), std::stoi(t[2]));
    } else if (verb == "menukey") {
        if (!need(2)) return false;
        const int8_t direction = t[1] == "left" ? -1 : t[1] == "right" ? 1 : 0;
        const uint8_t select = t[1] == "select";
        uint8_t out = 0xEE;
        CallAsGame({fakegame::CallTarget(kMenuInputSite), fakegame::at::MenuManager,
                    {static_cast<uint32_t>(static_cast<int32_t>(direction)), Word(&out), select}, 3});
        Report("menukey %s out=%d", t[1].c_str(), out);
    } else if (verb == "snap") {
        if (!need(2)) return false;
        if (session.pictureFolder.empty()) {
            why = "no picture folder given";
            return false;
        }
        const std::string path = session.pictureFolder + "\\" + t[1] + ".png";
        if (!RunFrame(session, path, why)) return false;
        Report("picture %s frame=%d", t[1].c_str(), session.frames);
    } else {
        why = "unknown command";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Referenced so that the program imports DirectInput from dinput8.dll, as the game does.
    static volatile auto directInputCreate = &DirectInput8Create;
#ifdef VELMARRA_E2E_SAMP
    static volatile auto sampClient = &SampClientVersion;
    (void)sampClient;
#endif
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s SESSION-FILE REPORT-FILE [PICTURE-FOLDER]\n", argv[0]);
        return kUsage;
    }
    std::ifstream sessionFile(argv[1]);
    if (!sessionFile) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return kUsage;
    }
    g_report = std::fopen(argv[2], "w");
    if (!g_report) return kNoReport;
    SetUnhandledExceptionFilter(OnCrash);

    Startup startup;
    if (!ReportStartup(startup)) return kLayout;
    LayOutGame(startup);

    // The loader has loaded the plug-in by now: from here on it reads the session's clock.
    HMODULE plugin = GetModuleHandleW(L"Velmarra.asi");
    const int clockImports = plugin ? RedirectClockImports(plugin) : 0;
    Report("clock_imports %d start=%llu", clockImports, static_cast<unsigned long long>(g_tick));
    const int keyImports =
        plugin ? RedirectImports(plugin, "user32.dll",
                                 {{"GetAsyncKeyState", reinterpret_cast<uintptr_t>(&SessionKeyState)}})
               : 0;
    Report("key_imports %d", keyImports);
    if (clockImports != 2) {
        Report("error %s", plugin ? "Velmarra.asi's imports of GetTickCount and GetTickCount64 were not both redirected"
                                  : "Velmarra.asi is not loaded");
        return kLayout;
    }

    IDirectInput8W* input = nullptr;
    HRESULT created = directInputCreate(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                        reinterpret_cast<void**>(&input), nullptr);
    Report("directinput %s", SUCCEEDED(created) && input ? "ok" : "failed");
    if (input) input->Release();

    OpenWindow();
    PumpMessages();
    Report("window %s", g_window ? (InForeground() ? "front" : "behind") : "none");
    // The game's device, where the game keeps it, and its screen of the same size.
    if (OpenDevice()) {
        fakegame::Mem<uint32_t>(fakegame::at::D3DDevice) = Word(g_device);
        fakegame::SetScreenSize(kScreenWidth, kScreenHeight);
        fakegame::Game().onDrawRect = DrawRectOnDevice;
        Report("device %ux%u", kScreenWidth, kScreenHeight);
    } else {
        Report("device none hr=0x%08lX window=%d", static_cast<unsigned long>(g_deviceResult), g_window != nullptr);
    }
    fakegame::Game().onMenuDraw = PrintMenuRows;
    for (int row = 0; row < 5; ++row) fakegame::SetMenuRowKey(kLanguagePage, row, kLanguageRows[row].first);

    Session session;
    if (argc == 4) session.pictureFolder = argv[3];
    std::string line;
    int lineNumber = 0;
    while (std::getline(sessionFile, line)) {
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) tokens.push_back(w);
        if (tokens.empty()) continue;
        std::string why;
        bool ok = false;
        try {
            ok = RunCommand(session, tokens, why);
        } catch (const std::exception& e) {  // a number that does not parse
            why = std::string("bad argument: ") + e.what();
        }
        if (!ok) {
            Report("error session line %d (%s): %s", lineNumber, tokens[0].c_str(), why.c_str());
            return kCommand;
        }
        Report("done %d %s", lineNumber, tokens[0].c_str());
    }

    const fakegame::State& game = fakegame::Game();
    Report("frames %d in_front=%d minutes=%d", session.frames, session.framesInFront, session.minutes);
    Report("clock_end %llu", static_cast<unsigned long long>(g_tick));
    Report("game_calls frame=%d drawing=%d restart=%d", game.frameCalls, game.renderCalls, game.restartCalls);
    std::map<std::string, int> calls;
    for (const fakegame::Call& c : game.calls) ++calls[c.function];
    for (const auto& [function, count] : calls) Report("called %s %d", function.c_str(), count);
    for (const std::string& fault : game.faults) Report("fault %s", fault.c_str());
    Report("faults %u", static_cast<unsigned>(game.faults.size()));
    // DirectShow is in the process once the plug-in has played a clip through its player.
    Report("module quartz.dll %s", GetModuleHandleW(L"quartz.dll") ? "loaded" : "absent");
    Report("session complete");
    if (g_device) g_device->Release();
    if (g_d3d) g_d3d->Release();
    if (g_window) DestroyWindow(g_window);
    return game.faults.empty() ? kOk : kFaults;
}
