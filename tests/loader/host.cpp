// Host program for the ASI loader tests under Wine, in two builds: one that imports DirectInput8Create
// from dinput8.dll as the game does, and one (VELMARRA_LATE_HOST) that loads dinput8.dll only from
// main(), after start-up.
//
//   host --setup <dinput8.dll> <test.asi> <test-noinit.asi>
//     lays out a throw-away game folder (the host as game.exe, the loader beside it, the plug-ins
//     below), runs game.exe --game there and passes on its exit code;
//   host --game
//     the game: checks which plug-ins were loaded and initialised, and when, and that the
//     DirectInput exports reach the system's dinput8.dll.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Kind { Plugin, NoInit, Garbage, Folder, Ignored, SecondName };
struct Entry {
  const wchar_t* path;
  Kind kind;
};

// The game folder's contents besides game.exe and dinput8.dll, in the order the loader must take
// them. The setup lays them out in reverse, so that the folder's listing order is not this one.
constexpr Entry kLayout[] = {
    {L"a_lower.asi", Kind::Plugin},
    {L"B_upper.asi", Kind::Plugin},  // names compare without case: after a_lower although 'B' < 'a'
    {L"broken.asi", Kind::Garbage},  // does not load: skipped without a message box
    {L"c_noinit.asi", Kind::NoInit},  // loaded, but has no InitializeASI to call
    {L"dir.asi", Kind::Folder},
    {L"notes.asix", Kind::Ignored},  // its short name ends in .ASI
    {L"readme.asi.txt", Kind::Ignored},
    {L"z_last.asi", Kind::Plugin},  // the game folder comes first whatever the names
    {L"scripts\\one.ASI", Kind::Plugin},
    {L"scripts\\two.asi", Kind::Plugin},
    {L"plugins\\a_lower.asi", Kind::Plugin},  // same name as one in the game folder: a plug-in of its own
    {L"plugins\\twin.asi", Kind::SecondName},  // hard link to scripts\two.asi: Wine gives the same module
    {L"plugins\\sub\\deep.asi", Kind::Ignored},  // subfolders are not searched
};

constexpr const wchar_t* kLinkTarget = L"scripts\\two.asi";  // what a SecondName entry links to
constexpr const char* kConstructed = "ctor host";

int g_failures = 0;

void Expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what.c_str());
    ++g_failures;
  }
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::wstring LogPath() {
  wchar_t path[4096];
  DWORD length = GetEnvironmentVariableW(L"VELMARRA_ASI_LOG", path, 4096);
  return length > 0 && length < 4096 ? std::wstring(path, length) : std::wstring();
}

std::vector<std::string> ReadLog() {
  std::vector<std::string> lines;
  std::ifstream in{fs::path(LogPath())};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\n    " + line;
  return out;
}

void ExpectLog(const std::vector<std::string>& expected, const std::string& when) {
  std::vector<std::string> actual = ReadLog();
  Expect(actual == expected, "log " + when + ": expected" + Join(expected) + "\n  got" + Join(actual));
}

// What the plug-ins of kLayout write when the loader takes them in order.
std::vector<std::string> PluginLines() {
  std::vector<std::string> lines;
  for (const Entry& entry : kLayout) {
    std::string name = Narrow(entry.path);
    if (entry.kind == Kind::Plugin || entry.kind == Kind::NoInit) lines.push_back("attach " + name);
    if (entry.kind == Kind::Plugin) lines.push_back("init " + name);
  }
  return lines;
}

// Written by the C runtime's start-up, after the program's entry point has been entered and before
// main(): plug-ins loaded from the entry point have written their lines before this one.
struct MarkConstruction {
  MarkConstruction() {
    std::wstring log = LogPath();
    if (log.empty()) return;
    std::ofstream(fs::path(log), std::ios::app) << kConstructed << '\n';
  }
} g_markConstruction;

fs::path ProgramPath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return fs::path(path);
}

fs::path ModulePath(HMODULE module) {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
  return fs::path(path);
}

bool SamePath(const fs::path& a, const fs::path& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

HMODULE LoadSystemDinput8() {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return LoadLibraryW((std::wstring(folder, length) + L"\\dinput8.dll").c_str());
}

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

using CreateFn = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);
using ClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*);
using NoArgumentFn = HRESULT(WINAPI*)();
using DataFormatFn = const void*(WINAPI*)();

void Release(void* object) {
  if (object) static_cast<IUnknown*>(object)->Release();
}

// The entry point's bytes in memory equal those in the file: the redirection was undone (or never
// made). The host is linked at a fixed base, so its code carries no relocations.
void ExpectEntryPointIntact() {
  auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  DWORD entry = nt->OptionalHeader.AddressOfEntryPoint;
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  long offset = -1;
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (entry >= section->VirtualAddress && entry + 16 <= section->VirtualAddress + section->SizeOfRawData)
      offset = static_cast<long>(section->PointerToRawData + (entry - section->VirtualAddress));
  }
  std::ifstream file(ProgramPath(), std::ios::binary);
  std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto* fileNt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
      image.data() + reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data())->e_lfanew);
  Expect(reinterpret_cast<uintptr_t>(base) == fileNt->OptionalHeader.ImageBase, "host loaded at its own base");
  Expect(offset >= 0 && static_cast<size_t>(offset) + 16 <= image.size() &&
             std::memcmp(image.data() + offset, base + entry, 16) == 0,
         "entry point bytes as in the file");
}

// Our exports hand each call to the system's dinput8.dll with its arguments intact: the same call
// gives the same result through both.
void ExpectForwards(HMODULE loader, HMODULE real, CreateFn create) {
  CreateFn realCreate = Export<CreateFn>(real, "DirectInput8Create");
  Expect(realCreate != nullptr, "system DirectInput8Create");
  if (!realCreate) return;

  HINSTANCE instance = GetModuleHandleW(nullptr);
  void* out = nullptr;
  HRESULT hr = create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8W, &out, nullptr);
  Expect(hr == DI_OK && out != nullptr, "DirectInput8Create(0x0800, IID_IDirectInput8W) succeeds");
  if (out) Expect(static_cast<IDirectInput8W*>(out)->Release() == 0, "the DirectInput object is released");

  struct Case {
    const char* name;
    DWORD version;
    const IID* iid;
  };
  const Case cases[] = {
      {"ANSI interface", 0x0800, &IID_IDirectInput8A},
      {"too old a version", 0x0700, &IID_IDirectInput8W},
      {"too new a version", 0x0900, &IID_IDirectInput8W},
      {"not a DirectInput interface", 0x0800, &IID_IClassFactory},
  };
  for (const Case& c : cases) {
    void* ours = nullptr;
    void* theirs = nullptr;
    HRESULT ourResult = create(instance, c.version, *c.iid, &ours, nullptr);
    HRESULT theirResult = realCreate(instance, c.version, *c.iid, &theirs, nullptr);
    Expect(ourResult == theirResult && (ours != nullptr) == (theirs != nullptr),
           std::string("DirectInput8Create forwards: ") + c.name);
    Release(ours);
    Release(theirs);
  }

  auto classObject = Export<ClassObjectFn>(loader, "DllGetClassObject");
  auto realClassObject = Export<ClassObjectFn>(real, "DllGetClassObject");
  if (classObject && realClassObject) {
    IClassFactory* factory = nullptr;
    hr = classObject(CLSID_DirectInput8, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    Expect(hr == S_OK && factory != nullptr, "DllGetClassObject(CLSID_DirectInput8) gives a class factory");
    if (factory) {
      void* object = nullptr;
      Expect(factory->CreateInstance(nullptr, IID_IDirectInput8W, &object) == S_OK && object,
             "the class factory makes a DirectInput object");
      Release(object);
      factory->Release();
    }
    void* ours = nullptr;
    void* theirs = nullptr;
    Expect(classObject(IID_IClassFactory, IID_IClassFactory, &ours) ==
                   realClassObject(IID_IClassFactory, IID_IClassFactory, &theirs) &&
               (ours != nullptr) == (theirs != nullptr),
           "DllGetClassObject forwards an unknown class");
    Release(ours);
    Release(theirs);
  }

  auto canUnload = Export<NoArgumentFn>(loader, "DllCanUnloadNow");
  auto realCanUnload = Export<NoArgumentFn>(real, "DllCanUnloadNow");
  if (canUnload && realCanUnload) Expect(canUnload() == realCanUnload(), "DllCanUnloadNow forwards");

  auto joystick = Export<DataFormatFn>(loader, "GetdfDIJoystick");
  auto realJoystick = Export<DataFormatFn>(real, "GetdfDIJoystick");
  if (joystick) {
    Expect(joystick() == (realJoystick ? realJoystick() : nullptr),
           "GetdfDIJoystick gives the system's format, or none where the system has none");
  }
}

void ExpectLoaderModule(HMODULE loader) {
  Expect(loader != nullptr, "dinput8.dll is loaded");
  if (!loader) return;
  fs::path expected = ProgramPath().parent_path() / L"dinput8.dll";
  Expect(SamePath(ModulePath(loader), expected),
         "dinput8.dll is the loader beside the program, not " + Narrow(ModulePath(loader).wstring()));
  for (const char* name : {"DirectInput8Create", "DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                           "DllUnregisterServer", "GetdfDIJoystick"}) {
    Expect(GetProcAddress(loader, name) != nullptr, std::string("undecorated export ") + name);
  }
}

int Game() {
  std::vector<std::string> expected;
#ifndef VELMARRA_LATE_HOST
  // Imported: the loader was there at start-up, so the plug-ins ran before the C runtime started.
  expected = PluginLines();
  expected.push_back(kConstructed);
  ExpectLog(expected, "when main() starts");
  HMODULE loader = GetModuleHandleW(L"dinput8.dll");
  ExpectLoaderModule(loader);
  HMODULE real = LoadSystemDinput8();
  Expect(real != nullptr && real != loader, "the system's dinput8.dll is another module");
  if (loader && real && real != loader) ExpectForwards(loader, real, &DirectInput8Create);
#else
  // Loaded late: nothing happens while dinput8.dll loads; the first call loads the plug-ins.
  expected.push_back(kConstructed);
  ExpectLog(expected, "when main() starts");
  HMODULE loader = LoadLibraryW((ProgramPath().parent_path() / L"dinput8.dll").c_str());
  ExpectLoaderModule(loader);
  ExpectLog(expected, "after LoadLibrary");
  auto create = loader ? Export<CreateFn>(loader, "DirectInput8Create") : nullptr;
  if (create) {
    void* out = nullptr;
    Expect(create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W, &out, nullptr) == DI_OK &&
               out != nullptr,
           "first DirectInput8Create succeeds");
    Release(out);
    for (const std::string& line : PluginLines()) expected.push_back(line);
    ExpectLog(expected, "after the first call");
    HMODULE real = LoadSystemDinput8();
    Expect(real != nullptr && real != loader, "the system's dinput8.dll is another module");
    if (real && real != loader) ExpectForwards(loader, real, create);
  }
#endif
  ExpectLog(expected, "at the end (each plug-in initialised once)");
  ExpectEntryPointIntact();
  std::printf("%s: %d failure(s)\n", Narrow(ProgramPath().filename().wstring()).c_str(), g_failures);
  return g_failures == 0 ? 0 : 1;
}

int Setup(const fs::path& loader, const fs::path& plugin, const fs::path& noInit) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  fs::path root = fs::path(temp) / (L"velmarra-loader-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(GetTickCount()));
  fs::path game = root / L"game";
  std::error_code error;
  fs::create_directories(game, error);
  fs::copy_file(ProgramPath(), game / L"game.exe", error);
  if (!error) fs::copy_file(loader, game / L"dinput8.dll", error);
  for (auto it = std::rbegin(kLayout); !error && it != std::rend(kLayout); ++it) {
    fs::path target = game / it->path;
    fs::create_directories(target.parent_path(), error);
    if (error) break;
    switch (it->kind) {
      case Kind::Plugin:
      case Kind::Ignored: fs::copy_file(plugin, target, error); break;
      case Kind::NoInit: fs::copy_file(noInit, target, error); break;
      case Kind::Folder: fs::create_directory(target, error); break;
      case Kind::Garbage: std::ofstream(target) << "not a library\n"; break;
      case Kind::SecondName: break;  // once its target exists, below
    }
  }
  for (const Entry& entry : kLayout) {
    if (!error && entry.kind == Kind::SecondName) fs::create_hard_link(game / kLinkTarget, game / entry.path, error);
  }
  if (error) {
    std::printf("FAILED: laying out %s: %s\n", Narrow(game.wstring()).c_str(), error.message().c_str());
    fs::remove_all(root, error);
    return 1;
  }

  SetEnvironmentVariableW(L"VELMARRA_ASI_LOG", (root / L"asi.log").c_str());
  std::wstring command = L"\"" + (game / L"game.exe").wstring() + L"\" --game";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // The current folder is not the game folder: the loader must find the plug-ins beside the program.
  DWORD code = 1;
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, root.c_str(), &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    std::printf("FAILED: starting game.exe (error %lu)\n", GetLastError());
  }
  fs::remove_all(root, error);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  std::string role = argc > 1 ? argv[1] : "";
  if (role == "--game") return Game();
  if (role == "--setup" && argc == 5)
    return Setup(fs::absolute(argv[2]), fs::absolute(argv[3]), fs::absolute(argv[4]));
  std::printf("usage: %s --setup <dinput8.dll> <test.asi> <test-noinit.asi> | --game\n", argv[0]);
  return 2;
}
