#include "plugin/runtime/startup.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "plugin/interface/menu_theme.h"
#include "plugin/media/audio.h"
#include "plugin/platform/platform.h"
#include "plugin/population/archive.h"
#include "plugin/core/catalog.h"
#include "plugin/population/family.h"
#include "plugin/population/genders.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/population.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/core/bindings.h"
#include "plugin/core/process.h"
#include "plugin/core/log.h"
#include "plugin/core/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxCatchUpMs = 86400000;  // one day
constexpr uint32_t kPictureSeedMultiplier = 0x9E3779B1;

bool FileExists(const fs::path& file) {
    std::error_code error;
    const bool exists = platform::Sys().files->Exists(file, error);
    if (error) throw fs::filesystem_error("exists", file, error);
    return exists;
}

// The bytes of an archive file. A file that exists but cannot be read at all (held locked by
// another program, access denied) is not a damaged archive: false, and start-up stops and says why
// without copying or replacing a file. A file too large for any archive, or one whose bytes the
// memory cannot take, is no archive this process can ever read: it throws its reason as a damaged
// archive does, so the backup is tried.
bool ReadArchiveBytes(const fs::path& file, std::string& bytes, std::error_code& error) {
    if (platform::Sys().files->ReadAll(file, bytes, error, kMaxArchiveFileBytes)) return true;
    if (error == std::make_error_code(std::errc::file_too_large) ||
        error == std::make_error_code(std::errc::not_enough_memory))
        throw std::runtime_error(error.message());
    return false;
}

[[noreturn]] void ThrowUnreadable(const fs::path& file, const std::error_code& error) {
    throw std::runtime_error("Archive " + file.filename().string() + " cannot be opened (" + error.message() + ")");
}

// Reads velmarra.dat into the world, or the backup when the archive does not read. Returns the file
// the world came from.
fs::path LoadWorld(const fs::path& archive) {
    std::string bytes;
    std::error_code error;
    try {
        if (ReadArchiveBytes(archive, bytes, error)) {
            worldRecord = ReadArchiveText(bytes);
            return archive;
        }
    } catch (const std::exception& damaged) {
        WriteLogLine(std::string("Archive unreadable (") + damaged.what() + "); trying velmarra.dat.bak");
        const fs::path backup = plugin.dataFolder / "velmarra.dat.bak";
        std::error_code backupError;
        if (!ReadArchiveBytes(backup, bytes, backupError)) throw;
        worldRecord = ReadArchiveText(bytes);
        // Kept for a look by hand; a copy that fails is no reason to stop.
        const fs::path corrupt =
            plugin.dataFolder / ("velmarra.corrupt-" + std::to_string(platform::Sys().clock->UnixTime()) + ".dat");
        platform::Sys().files->Copy(archive, corrupt, true);
        plugin.recoveredFromBackup = 1;
        saveDirty = 1;  // the first save replaces the unreadable archive
        saveProcess.archiveUnreadableOnDisk = 1;
        WriteLogLine("Archive recovered from velmarra.dat.bak");
        return backup;
    }
    ThrowUnreadable(archive, error);
}

void ApplyGendersAndCells() {
    for (PersonRecord& person : worldRecord.persons) {
        if (person.hasPresence && person.model >= 0 && person.model < static_cast<int32_t>(std::size(modelFemaleTable))) {
            const int8_t entry = modelFemaleTable[person.model];
            if (entry >= 0) person.isFemale = entry != 0;
        }
        UpdatePersonCell(personGrid, person);
    }
}

}  // namespace

uint32_t MixPictureSeed(uint32_t state, uint64_t tickCount64) {
    const uint32_t t = static_cast<uint32_t>(tickCount64) * kPictureSeedMultiplier;
    const uint32_t mixed = state ^ (t | 1u);
    return mixed != 0 ? mixed : kPictureSeedStart;
}

uint32_t CatchUpMeetingTimers(WorldRecord& world, int64_t nowUnixSeconds) {
    const uint64_t now = nowUnixSeconds > 0 ? static_cast<uint64_t>(nowUnixSeconds) : 0;
    uint64_t elapsed = 0;
    if (now > world.savedAt) elapsed = std::min<uint64_t>(now - world.savedAt, kMaxCatchUpMs / 1000) * 1000;
    uint32_t missed = 0;
    for (Appointment& a : world.appointments) {
        if (a.state != AppointmentState::Scheduled && a.state != AppointmentState::Due) continue;
        if (world.savedAt == 0) {
            a.state = AppointmentState::Ended;
            ++missed;
            continue;
        }
        uint64_t intoWindow = elapsed;
        if (a.state == AppointmentState::Scheduled) {
            if (a.msUntilDue > elapsed) {
                a.msUntilDue -= static_cast<uint32_t>(elapsed);
                continue;
            }
            intoWindow = elapsed - a.msUntilDue;
            a.msUntilDue = 0;
            a.state = AppointmentState::Due;
        }
        if (intoWindow >= a.msWaitWindow) {
            a.state = AppointmentState::Ended;
            a.msWaitWindow = 0;
            ++missed;
        } else {
            a.msWaitWindow -= static_cast<uint32_t>(intoWindow);
        }
    }
    world.savedAt = now;
    return missed;
}

uint32_t ChooseReunionPerson(const WorldRecord& world) {
    uint32_t best = 0;
    uint32_t bestMeetings = 0;
    for (const PersonRecord& person : world.persons) {
        if (!person.isContact || !person.alive || !person.hasPresence) continue;
        if (best == 0 || person.meetings > bestMeetings) {
            best = person.id;
            bestMeetings = person.meetings;
        }
    }
    return best;
}

void StartPlugin() {
    platform::Services& sys = platform::Sys();
    const std::u16string modulePath = sys.modules->ModuleFileName(plugin.pluginModule);
    if (modulePath.empty()) throw std::runtime_error("Module path unavailable");
    const fs::path pluginFolder = fs::path(modulePath).parent_path();
    plugin.dataFolder = pluginFolder / "Velmarra";
    fs::create_directories(plugin.dataFolder);

    {
        std::ifstream peds(pluginFolder / "data" / "peds.ide");
        ReadPedsIde(peds);
    }

    const fs::path settings = SettingsPath();
    WriteDefaultSettingsIfMissing(settings);
    ReadStartupSettings(settings);
    {
        std::ifstream table(plugin.dataFolder / "languages.tsv", std::ios::binary);
        LoadLanguageCatalog(languageCatalog, table);
    }
    plugin.uiLanguage = ReadLanguageSetting(settings);
    ReadControls(settings);
    MenuBackground& background = menuThemeProcess.menuBackground;
    background.folder = plugin.dataFolder / "backgrounds";
    background.rng = MixPictureSeed(background.rng, sys.clock->TickCount64());
    ConfigureAudio(audioSystem, plugin.dataFolder, &WriteLogLine);

    const fs::path archive = plugin.dataFolder / "velmarra.dat";
    if (FileExists(archive)) {
        const fs::path source = LoadWorld(archive);
        // One copy of the world as this version first found it, taken from the file that read.
        const fs::path preUpgrade = plugin.dataFolder / "velmarra.pre-0.12.dat";
        std::string buffer;
        if (!FileExists(preUpgrade) && !CopyArchiveFile(source, preUpgrade, buffer))
            throw std::runtime_error("Pre-upgrade backup failed");
    }
    plugin.missedMeetingsAtStart = CatchUpMeetingTimers(worldRecord, sys.clock->UnixTime());

    ApplyGendersAndCells();
    EnsureKnownFamilies();
    // The population's index over the world is built anew from the world read here.
    InvalidatePopulationIndex();
    restoreProcess.reunionPersonId = ChooseReunionPerson(worldRecord);
    WriteLogLine("Velmarra 0.12.5 initialized; persistent identities=" + std::to_string(PersonCount(worldRecord)));
}
