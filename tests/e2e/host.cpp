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
// Usage: gta_sa.exe SESSION-FILE REPORT-FILE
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
//
// The report file gets one line per fact, written as it happens, so that a run that breaks off
// shows how far it came. Exit codes: 0 the session ran; 2 bad command line or session file; 3 the
// report cannot be written; 4 the process is not laid out like the game, or the plug-in's clock
// imports cannot be redirected; 5 a session command failed; 6 the fake game recorded a fault (the
// plug-in called the game wrongly); 7 the process crashed (the report tells where).
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fakegame/fakegame.h"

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

// Points the module's import slots of GetTickCount and GetTickCount64 at the stepped clock, which
// starts at the real tick so that it goes on from the ticks of the plug-in's start-up. Returns the
// number of slots redirected.
int RedirectClockImports(HMODULE module) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return 0;
    g_tick = GetTickCount64();
    int redirected = 0;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        // The names stay in the lookup table; the slots themselves hold the bound addresses.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), "kernel32.dll") != 0 || !d->OriginalFirstThunk) {
            continue;
        }
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
            const char* name = reinterpret_cast<const char*>(
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
            uintptr_t replacement = 0;
            if (std::strcmp(name, "GetTickCount") == 0) replacement = reinterpret_cast<uintptr_t>(&SteppedTickCount);
            if (std::strcmp(name, "GetTickCount64") == 0) {
                replacement = reinterpret_cast<uintptr_t>(&SteppedTickCount64);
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
};

void RunFrame(Session& session) {
    PumpMessages();
    session.framesInFront += InForeground();
    fakegame::Mem<uint32_t>(fakegame::at::GameTimeMs) += kFrameMs;
    g_tick += kFrameMs;
    fakegame::RunFrameSite();
    fakegame::RunRenderSite();
    ++session.frames;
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SESSION-FILE REPORT-FILE\n", argv[0]);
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

    Session session;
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
    Report("session complete");
    if (g_window) DestroyWindow(g_window);
    return game.faults.empty() ? kOk : kFaults;
}
