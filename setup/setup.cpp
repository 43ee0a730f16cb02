// VelmarraSetup: installs the plug-in, its data files and, where the game has none, an ASI loader
// from the package appended to this program's own file. No window of its own: message boxes and
// the folder dialog only. With "--silent <game folder>" it asks nothing and reports by exit code.
#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "setup/package.h"

namespace fs = std::filesystem;

int ShowMessage(const std::wstring& text, UINT style);

namespace {

enum ExitCode : int {
    kExitDone = 0,       // installed, or cancelled by the user
    kExitDamaged = 1,    // the package is damaged
    kExitFailed = 2,     // a file could not be written, or any other failure
    kExitNoGame = 3,     // silent: no gta_sa.exe in the folder
    kExitWrongGame = 4,  // silent: gta_sa.exe of another size
};

constexpr uintmax_t kGameExeSize = 14383616;  // gta_sa.exe of version 1.0 US
constexpr uintmax_t kVorbisLoaderSize = 100000;  // a larger vorbisFile.dll is an ASI loader in disguise

const wchar_t kTitle[] = L"Velmarra Setup";
const wchar_t kDialogTitle[] = L"GTA San Andreas klasörünü seç / Select your GTA San Andreas folder";
const wchar_t kIntroText[] =
    L"Velmarra, GTA San Andreas 1.0 US için bir sosyal etkileşim modudur.\n"
    L"Bir sonraki adımda oyunun klasörünü (gta_sa.exe olan) seçeceksin.\n\n"
    L"Velmarra is a social mod for GTA San Andreas 1.0 US.\n"
    L"Next, select your game folder (the one with gta_sa.exe).\n\n"
    L"Devam? / Continue?";
const wchar_t kNotFoundText[] =
    L"Bu klasörde gta_sa.exe yok. Başka bir klasör seç.\n"
    L"gta_sa.exe was not found in this folder. Choose another one.";
const wchar_t kVersionText[] =
    L"Bu gta_sa.exe 1.0 US sürümü gibi görünmüyor; mod büyük ihtimalle çalışmaz.\n"
    L"This gta_sa.exe does not look like version 1.0 US; the mod will likely not run.\n\n"
    L"Yine de kurulsun mu? / Install anyway?";
const wchar_t kDamagedText[] = L"Kurulum paketi bozuk.\nThe setup package is damaged.";
const wchar_t kWriteFailurePrefix[] = L"Bir dosya yazılamadı: ";
const wchar_t kWriteFailureSuffix[] =
    L"\nOyun açıksa kapatıp tekrar dene.\n\n"
    L"A file could not be written. If the game is running, close it and try again.";
const wchar_t kSuccessPrefix[] = L"Velmarra kuruldu!\nVelmarra is installed!\n\n";
const wchar_t kSuccessLoader[] =
    L"\n\nASI Loader da kuruldu (dinput8.dll).\n"
    L"ASI Loader was installed too (dinput8.dll).";
const wchar_t kFailureText[] =
    L"Kurulum tamamlanamadı. Yazma izinlerini, salt okunur dosyaları ve klasör yerine geçen dosyaları "
    L"kontrol et.\n"
    L"Installation failed. Check folder permissions, read-only files and conflicting file paths.";

const wchar_t* const kBackedUpDataFiles[] = {L"velmarra.dat", L"velmarra.dat.bak", L"languages.tsv", L"settings.ini"};

bool silentRun = false;

fs::path Destination(const fs::path& gameFolder, const PackageEntry& entry) {
    std::u16string name = PackageNameToUtf16(entry.name);
    fs::path destination = gameFolder / fs::path(std::wstring(name.begin(), name.end()));
    return destination.make_preferred();
}

enum class Pick { Chosen, Cancelled, Failed };

// The common item dialog in folder-picking mode. A dialog that cannot be created or driven is a
// failure; only the user's cancel (or a pick without a file-system path) is a quiet end.
Pick PickGameFolder(std::wstring& folder) {
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog))) ||
        !dialog)
        return Pick::Failed;
    Pick result = Pick::Failed;
    FILEOPENDIALOGOPTIONS options = 0;
    IShellItem* item = nullptr;
    PWSTR path = nullptr;
    if (SUCCEEDED(dialog->GetOptions(&options)) &&
        SUCCEEDED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM)) &&
        SUCCEEDED(dialog->SetTitle(kDialogTitle))) {
        HRESULT shown = dialog->Show(nullptr);
        if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
            result = Pick::Cancelled;
        } else if (SUCCEEDED(shown) && SUCCEEDED(dialog->GetResult(&item)) && item &&
                   SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
            folder = path ? path : L"";
            result = folder.empty() ? Pick::Cancelled : Pick::Chosen;
        }
    }
    if (path) CoTaskMemFree(path);
    if (item) item->Release();
    dialog->Release();
    return result;
}

bool LoaderPresent(const fs::path& gameFolder) {
    if (fs::exists(gameFolder / L"dinput8.dll")) return true;
    fs::path vorbis = gameFolder / L"vorbisFile.dll";
    if (!fs::exists(vorbis)) return false;
    std::error_code error;
    uintmax_t size = fs::file_size(vorbis, error);
    return error || size > kVorbisLoaderSize;
}

bool Skipped(const PackageEntry& entry, const fs::path& destination, bool loaderPresent) {
    if (entry.flag == kPackageKeepExisting) return fs::exists(destination);
    if (entry.flag == kPackageLoader) return loaderPresent || fs::exists(destination);
    return false;
}

// Everything that would stop the copy half-way is looked for before anything is written.
void CheckDestinations(const fs::path& gameFolder, const std::vector<PackageEntry>& entries, bool loaderPresent) {
    for (const PackageEntry& entry : entries) {
        fs::path destination = Destination(gameFolder, entry);
        if (Skipped(entry, destination, loaderPresent)) continue;
        DWORD attributes = GetFileAttributesW(destination.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)))
            throw std::runtime_error("Destination is not a writable file");
        for (fs::path folder = destination.parent_path(); !folder.empty() && folder != gameFolder;) {
            if (fs::exists(folder) && !fs::is_directory(folder))
                throw std::runtime_error("A file blocks a destination directory");
            fs::path parent = folder.parent_path();
            if (parent == folder) break;  // a root
            folder = parent;
        }
    }
}

void BackUpEarlierInstallation(const fs::path& gameFolder, const fs::path& dataFolder) {
    std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    wchar_t stamp[64] = {};
    if (!local || !std::wcsftime(stamp, 64, L"backup-%Y%m%d-%H%M%S", local))
        throw std::runtime_error("Backup name unavailable");
    fs::path backup = dataFolder / (std::wstring(stamp) + L"-" + std::to_wstring(GetTickCount()));
    fs::create_directories(backup);
    for (const wchar_t* name : kBackedUpDataFiles) {
        fs::path source = dataFolder / name;
        if (fs::exists(source)) fs::copy_file(source, backup / name, fs::copy_options::overwrite_existing);
    }
    fs::copy_file(gameFolder / L"Velmarra.asi", backup / L"Velmarra.asi", fs::copy_options::overwrite_existing);
}

// Writes beside the destination and then moves the new file over it, so that an interrupted run
// leaves either the old file or the complete new one, never a cut-off plug-in or table.
bool ReplaceFileContents(const fs::path& destination, const std::vector<char>& bytes) {
    fs::path temporary = destination;
    temporary += L".setup-tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    ok = FlushFileBuffers(file) && ok;
    ok = CloseHandle(file) && ok;
    if (ok) ok = MoveFileExW(temporary.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}

int RunSetup(const std::wstring& silentFolder) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    wchar_t ownPath[1040] = {};
    DWORD ownLength = GetModuleFileNameW(nullptr, ownPath, 1040);
    std::ifstream package;
    if (ownLength > 0 && ownLength < 1040) package.open(fs::path(ownPath), std::ios::binary);
    std::vector<PackageEntry> entries;
    if (!package || !ReadPackageIndex(package, entries) || entries.empty()) {
        ShowMessage(kDamagedText, MB_OK | MB_ICONERROR);
        return kExitDamaged;
    }

    if (!silentRun && ShowMessage(kIntroText, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return kExitDone;

    std::wstring folderText;
    if (silentRun) {
        // An empty argument would mean the current folder: no game folder was given.
        if (silentFolder.empty() || !fs::exists(fs::path(silentFolder) / L"gta_sa.exe")) return kExitNoGame;
        folderText = silentFolder;
    } else {
        for (;;) {
            Pick pick = PickGameFolder(folderText);
            if (pick == Pick::Failed) throw std::runtime_error("Folder dialog unavailable");
            if (pick == Pick::Cancelled) return kExitDone;
            if (fs::exists(fs::path(folderText) / L"gta_sa.exe")) break;
            if (ShowMessage(kNotFoundText, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY) return kExitDone;
        }
    }
    const fs::path gameFolder(folderText);
    const fs::path dataFolder = gameFolder / L"Velmarra";

    if (silentRun) {
        if (fs::file_size(gameFolder / L"gta_sa.exe") != kGameExeSize) return kExitWrongGame;
    } else {
        std::error_code error;
        uintmax_t size = fs::file_size(gameFolder / L"gta_sa.exe", error);
        if ((error || size != kGameExeSize) && ShowMessage(kVersionText, MB_YESNO | MB_ICONWARNING) != IDYES)
            return kExitDone;
    }

    const bool loaderPresent = LoaderPresent(gameFolder);
    CheckDestinations(gameFolder, entries, loaderPresent);
    if (fs::exists(gameFolder / L"Velmarra.asi")) BackUpEarlierInstallation(gameFolder, dataFolder);

    bool loaderWritten = false;
    std::vector<char> buffer;
    for (const PackageEntry& entry : entries) {
        fs::path destination = Destination(gameFolder, entry);
        if (Skipped(entry, destination, loaderPresent)) continue;
        if (entry.flag == kPackageLoader) loaderWritten = true;
        fs::create_directories(destination.parent_path());
        buffer.resize(static_cast<std::size_t>(entry.size));
        package.clear();
        package.seekg(static_cast<std::streamoff>(entry.offset));
        package.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (!package || !ReplaceFileContents(destination, buffer)) {
            ShowMessage(kWriteFailurePrefix + destination.wstring() + kWriteFailureSuffix, MB_OK | MB_ICONERROR);
            return kExitFailed;
        }
    }

    ShowMessage(kSuccessPrefix + folderText + (loaderWritten ? kSuccessLoader : L""), MB_OK | MB_ICONINFORMATION);
    return kExitDone;
}

}  // namespace

// In a silent run nothing is shown; the answer is the one that goes on: OK for the OK/Cancel bit
// (also Retry and Cancel), Yes for the Yes/No bit, OK otherwise.
int ShowMessage(const std::wstring& text, UINT style) {
    if (silentRun) {
        if (style & MB_OKCANCEL) return IDOK;
        if (style & MB_YESNO) return IDYES;
        return IDOK;
    }
    return MessageBoxW(nullptr, text.c_str(), kTitle, style);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring silentFolder;
    int argc = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        if (argc >= 3 && std::wstring(argv[1]) == L"--silent") {
            silentRun = true;
            silentFolder = argv[2];
        }
        LocalFree(argv);
    }
    try {
        return RunSetup(silentFolder);
    } catch (const std::exception&) {
        ShowMessage(kFailureText, MB_OK | MB_ICONERROR);
        return kExitFailed;
    }
}
