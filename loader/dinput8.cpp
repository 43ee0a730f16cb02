// The ASI loader, shipped as dinput8.dll in the game folder. The game imports DirectInput from
// dinput8.dll, so Windows loads this file in its place: every export forwards to the system's own
// dinput8.dll, and once the process has started, before the program's own code runs, the .asi
// plug-ins of the game folder, scripts\ and plugins\ are loaded and their InitializeASI called.
//
// Nothing is loaded inside DllMain: the loader lock is held there. At a start-up load the program's
// entry point is redirected to a routine that puts the entry's bytes back, loads the plug-ins and then
// enters the program; a late load (LoadLibrary after start) loads them at the first forwarded call.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kJumpSize = 5;  // E9 rel32

uint8_t* g_entry;                  // the program's entry point while it is redirected
uint8_t g_entryBytes[kJumpSize];   // its original bytes
std::atomic<bool> g_loadAtFirstCall{false};
std::atomic<bool> g_pluginsClaimed{false};

INIT_ONCE g_realOnce = INIT_ONCE_STATIC_INIT;
HMODULE g_real;

// The system folder's dinput8.dll, by full path: the bare name would find this file again.
BOOL CALLBACK LoadRealDinput8(PINIT_ONCE, PVOID, PVOID*) {
  UINT size = GetSystemDirectoryW(nullptr, 0);
  if (size == 0) return TRUE;
  std::wstring path(size, L'\0');
  UINT length = GetSystemDirectoryW(path.data(), size);
  if (length == 0 || length >= size) return TRUE;
  path.resize(length);
  path += L"\\dinput8.dll";
  g_real = LoadLibraryW(path.c_str());
  return TRUE;
}

template <typename Fn>
Fn RealExport(const char* name) {
  InitOnceExecuteOnce(&g_realOnce, LoadRealDinput8, nullptr, nullptr);
  if (!g_real) return nullptr;
  FARPROC proc = GetProcAddress(g_real, name);
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  path.resize(slash);
  return path;
}

bool HasAsiExtension(const std::wstring& name) {
  return name.size() >= 4 &&
         CompareStringOrdinal(name.c_str() + name.size() - 4, 4, L".asi", 4, TRUE) == CSTR_EQUAL;
}

// Case-insensitive name order, as the file system itself sorts; the exact spelling breaks ties so
// that the order never depends on how the folder happens to be listed.
bool NameBefore(const std::wstring& a, const std::wstring& b) {
  int order = CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                   static_cast<int>(b.size()), TRUE);
  if (order != CSTR_EQUAL) return order == CSTR_LESS_THAN;
  return a < b;
}

// The .asi files directly inside a folder, in name order. The long name is checked because the
// pattern also matches short 8.3 names ("notes.asix" has the short name "NOTES~1.ASI").
std::vector<std::wstring> AsiFilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*.asi").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::wstring name = found.cFileName;
    if (HasAsiExtension(name)) names.push_back(std::move(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end(), NameBefore);
  return names;
}

// Loads each plug-in once and calls its InitializeASI when it has one. A file that does not load is
// skipped without a message box; the same module reached twice (a folder that links to another) is
// initialised only the first time.
void LoadPlugins() {
  if (g_pluginsClaimed.exchange(true)) return;
  std::wstring game = ProgramFolder();
  if (game.empty()) return;
  std::vector<HMODULE> loaded;
  for (const wchar_t* sub : {L"", L"\\scripts", L"\\plugins"}) {
    std::wstring folder = game + sub;
    for (const std::wstring& name : AsiFilesIn(folder)) {
      std::wstring path = folder + L"\\" + name;
      DWORD oldMode = 0;
      BOOL quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
      HMODULE module = LoadLibraryW(path.c_str());
      if (quiet) SetThreadErrorMode(oldMode, nullptr);
      if (!module) continue;
      if (std::find(loaded.begin(), loaded.end(), module) != loaded.end()) {
        FreeLibrary(module);
        continue;
      }
      loaded.push_back(module);
      FARPROC init = GetProcAddress(module, "InitializeASI");
      if (init) reinterpret_cast<void (*)()>(reinterpret_cast<void*>(init))();
    }
  }
}

bool WriteCode(uint8_t* at, const uint8_t* bytes, size_t size) {
  DWORD old = 0;
  if (!VirtualProtect(at, size, PAGE_EXECUTE_READWRITE, &old)) return false;
  std::memcpy(at, bytes, size);
  DWORD unused = 0;
  VirtualProtect(at, size, old, &unused);
  FlushInstructionCache(GetCurrentProcess(), at, size);
  return true;
}

}  // namespace

extern "C" {
// Used by the entry stub below: the routine it calls and where it continues afterwards.
__attribute__((used)) void* velLoaderEntryTarget;
__attribute__((used)) void VelLoaderAtEntry() {
  WriteCode(g_entry, g_entryBytes, kJumpSize);
  LoadPlugins();
}
void VelLoaderEntryStub();
}

// Reached by the jump written over the program's entry point, on the process's first thread after
// every DLL has been initialised and the loader lock released. It keeps the registers, flags and
// stack exactly as the system set them for the entry point, runs the routine on a 16-byte aligned
// stack and then jumps to the restored entry point as if nothing had happened.
__asm__(
    ".text\n"
    ".globl _VelLoaderEntryStub\n"
    "_VelLoaderEntryStub:\n"
    "  pushal\n"
    "  pushfl\n"
    "  movl %esp, %ebp\n"
    "  andl $-16, %esp\n"
    "  cld\n"
    "  call _VelLoaderAtEntry\n"
    "  movl %ebp, %esp\n"
    "  popfl\n"
    "  popal\n"
    "  jmp *_velLoaderEntryTarget\n");

namespace {

// Redirects the program's entry point to the stub. Only reads the loaded image's headers and changes
// page protection, which is safe under the loader lock.
bool RedirectEntryPoint() {
  auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
  if (!base) return false;
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) return false;
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
    return false;
  DWORD rva = nt->OptionalHeader.AddressOfEntryPoint;
  if (rva == 0 || rva + kJumpSize > nt->OptionalHeader.SizeOfImage) return false;
  uint8_t* entry = base + rva;
  std::memcpy(g_entryBytes, entry, kJumpSize);
  g_entry = entry;
  velLoaderEntryTarget = entry;
  uint8_t jump[kJumpSize] = {0xE9};
  int32_t offset = static_cast<int32_t>(reinterpret_cast<uintptr_t>(&VelLoaderEntryStub) -
                                        reinterpret_cast<uintptr_t>(entry + kJumpSize));
  std::memcpy(jump + 1, &offset, sizeof offset);
  return WriteCode(entry, jump, kJumpSize);
}

void BeforeForward() {
  if (g_loadAtFirstCall.load(std::memory_order_acquire)) LoadPlugins();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(self);
    // A non-null reserved pointer marks a load at process start, before the entry point has run.
    bool atStart = reserved != nullptr;
    if (!atStart || !RedirectEntryPoint()) g_loadAtFirstCall.store(true, std::memory_order_release);
  }
  return TRUE;
}

extern "C" HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, REFIID interfaceId,
                                             LPVOID* out, LPUNKNOWN outer) {
  BeforeForward();
  using Fn = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);
  if (Fn real = RealExport<Fn>("DirectInput8Create")) return real(instance, version, interfaceId, out, outer);
  if (out) *out = nullptr;
  return E_FAIL;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
  BeforeForward();
  using Fn = HRESULT(WINAPI*)();
  if (Fn real = RealExport<Fn>("DllCanUnloadNow")) return real();
  return S_FALSE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID interfaceId, LPVOID* out) {
  BeforeForward();
  using Fn = HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*);
  if (Fn real = RealExport<Fn>("DllGetClassObject")) return real(classId, interfaceId, out);
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT WINAPI DllRegisterServer() {
  BeforeForward();
  using Fn = HRESULT(WINAPI*)();
  if (Fn real = RealExport<Fn>("DllRegisterServer")) return real();
  return E_FAIL;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
  BeforeForward();
  using Fn = HRESULT(WINAPI*)();
  if (Fn real = RealExport<Fn>("DllUnregisterServer")) return real();
  return E_FAIL;
}

// Newer system versions export the joystick data format too; older ones and Wine do not, and then
// there is no format to hand out.
extern "C" const void* WINAPI GetdfDIJoystick() {
  BeforeForward();
  using Fn = const void*(WINAPI*)();
  if (Fn real = RealExport<Fn>("GetdfDIJoystick")) return real();
  return nullptr;
}
