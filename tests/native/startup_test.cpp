// Start-up in a temporary folder: the data folder, the default settings, the archive with its
// recovery and one-time copy, the offline catch-up of the meeting timers, and InitializeASI's states.
#include <functional>
#include <map>
#include <stdexcept>

#include "plugin/population/genders.h"
#include "plugin/population/archive.h"
#include "plugin/runtime/entry.h"
#include "plugin/core/settings.h"
#include "plugin/runtime/startup.h"
#include "tests/native/runtime_fixture.h"
#include "tests/support/settings_cases.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kNow = 1700000000;  // the substitute clock's Unix time

// Every file below a folder with its bytes (a large file by its size and hash, for short messages).
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
    // A map keeps the paths sorted, so two snapshots can be compared whatever order the folder is
    // walked in. Folders are left out: a new empty one does not show here and needs a check of its
    // own.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string bytes = ReadFileBytes(entry.path());
        if (bytes.size() > 4096)
            bytes = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
        out[fs::relative(entry.path(), folder).string()] = bytes;
    }
    return out;
}

std::string ArchiveOf(const WorldRecord& world) {
    std::string text;
    WriteArchive(world, text);
    return text;
}

// A world of `count` strangers seen in the street, saved at `savedAt`.
WorldRecord SmallWorld(uint32_t count, uint64_t savedAt = kNow - 60) {
    // The persons get the ids 1 to `count` and stand 10 units apart, from (100, 200) along x. None
    // has told a name, so start-up has no relatives to add.
    WorldRecord world;
    for (uint32_t i = 0; i < count; ++i) {
        PersonRecord& p = CreatePersonRecord(world, false);
        p.hasPresence = true;
        p.model = 20;
        p.pedType = 7;
        p.position = {100.0f + 10.0f * i, 200.0f, 10.0f};
    }
    world.savedAt = savedAt;
    return world;
}

// The text of the exception the reader throws, so that the expected log lines follow the reader's
// own wording. It is empty when the archive reads well.
std::string MessageOfReading(const std::string& text) {
    try {
        ReadArchiveText(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

class StartupTest : public RuntimeTest {
protected:
    fs::path Data() const { return folder.path / "Velmarra"; }
    void WriteData(const std::string& name, const std::string& bytes) {
        // The archive is often put down before the plug-in has run, so the folder may not exist
        // yet.
        fs::create_directories(Data());
        WriteFileBytes(Data() / name, bytes);
    }
    // The known call sites that no longer lead to their own target. An empty list means that the
    // game's code was left alone, which the tests of a refused start rely on.
    std::vector<uint32_t> RedirectedSites() const {
        std::vector<uint32_t> out;
        for (const auto& s : fakegame::kCallSites)
            if (fakegame::CallTarget(s.site) != s.target) out.push_back(s.site);
        return out;
    }
};

const std::string kInitialized0 = "Velmarra 0.12.5 initialized; persistent identities=0";
// The audio object is configured before the archive is read.
const std::string kAudioReady = "AUDIO ready; voice=45 honor=10";

}  // namespace

TEST_F(StartupTest, AFirstStartWritesTheDefaultSettingsAndRunsInTurkish) {
    ShipLanguages();
    // A value start-up has to replace. Without it the check for 0 below could pass on a field
    // nobody had written.
    plugin.uiLanguage = 3;
    InitializeASI();

    EXPECT_EQ(ReadFileBytes(Data() / "settings.ini"), std::string(kExpectedDefaultSettingsText));
    EXPECT_EQ(plugin.uiLanguage, 0u);
    EXPECT_EQ(plugin.pluginDisabled, 0);
    EXPECT_EQ(plugin.dataFolder, Data());
    // The order counts as well: the hooks are reported after the archive has been read and the
    // plug-in initialized, and the adapter's own line comes last.
    const std::vector<std::string> expected = {
        kAudioReady,
        kInitialized0,
        "UI HOOK OK: phone and street renderer installed.",
        "HUD meeting sprite installed.",
        "HUD honor stats installed.",
        "MENU modern theme installed.",
        "MENU language guard installed.",
        "MENU native language row kept; mod language is in phone settings.",
        "HOOK OK: GTA SA 1.0 US persistent population adapter installed.",
    };
    EXPECT_EQ(LogMessages(), expected);
    EXPECT_EQ(RedirectedSites().size(), 37u);
    EXPECT_FALSE(fs::exists(Data() / "velmarra.dat"));  // no archive: an empty world, no copies

    // A second call returns at once: no line, no write, no change.
    const auto files = FolderContents(folder.path);
    // The number of changes to memory protection stands for patching: if it stays the same, the
    // second call has patched nothing.
    const size_t protects = subs->memory.protects.size();
    // A probe: reading the settings again would put the language back to 0.
    plugin.uiLanguage = 2;
    InitializeASI();
    EXPECT_EQ(FolderContents(folder.path), files);
    EXPECT_EQ(subs->memory.protects.size(), protects);
    EXPECT_EQ(plugin.uiLanguage, 2u);
}

TEST_F(StartupTest, AnExistingSettingsFileIsReadAndKept) {
    ShipLanguages();
    const std::string settings = "[Interface]\r\nLanguage=es\r\nScalePercent=300\r\n[World]\r\nAutoRestore=0\r\n";
    WriteSettings(settings);
    StartPlugin();
    EXPECT_EQ(ReadFileBytes(Data() / "settings.ini"), settings);
    EXPECT_EQ(plugin.uiLanguage, 2u);
    // 300 percent is beyond the accepted range and is brought down to 125.
    EXPECT_FLOAT_EQ(plugin.uiScale, 1.25f);
    EXPECT_FALSE(plugin.autoRestoreEnabled);
    EXPECT_FALSE(languageCatalog.rows.empty());
}

TEST_F(StartupTest, TheMenuPicturesFolderAndTheirSeedAreSet) {
    ShipLanguages();
    // A tick count beyond 32 bits. The expected seed is worked out from 12345 alone, so the upper
    // part has to be dropped.
    subs->clock.ticks = 0x100000000ull + 12345;
    StartPlugin();
    const MenuBackground& background = menuThemeProcess.menuBackground;
    EXPECT_EQ(background.folder, Data() / "backgrounds");
    EXPECT_EQ(background.rng, kPictureSeedStart ^ ((12345u * 0x9E3779B1u) | 1u));
    // Listed at the first menu draw, not here.
    EXPECT_EQ(background.scanned, 0);
}

TEST_F(StartupTest, AMissingDataFolderIsCreatedAndAMissingCatalogLeavesThePluginInert) {
    // No language files are put down in this test. The default settings are still written, so the
    // catalog is checked after them, and it stops start-up before the audio line and before any
    // hook.
    InitializeASI();
    EXPECT_TRUE(fs::is_directory(Data()));
    EXPECT_EQ(ReadFileBytes(Data() / "settings.ini"), std::string(kExpectedDefaultSettingsText));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Language catalog incomplete"});
    EXPECT_EQ(plugin.pluginDisabled, 1);
    EXPECT_TRUE(RedirectedSites().empty());
}

TEST_F(StartupTest, WithoutAModulePathNothingIsWrittenAnywhere) {
    subs->modules.paths.clear();
    InitializeASI();
    EXPECT_EQ(plugin.pluginDisabled, 1);
    // Without the path of its own module the plug-in has no place for its data. It must stay inert
    // and not fall back on another folder, so not even a log is written.
    EXPECT_TRUE(plugin.dataFolder.empty());
    EXPECT_TRUE(FolderContents(folder.path).empty());
    EXPECT_FALSE(fs::exists(Data()));
}

TEST_F(StartupTest, TheGameNotRecognisedIsRefusedAfterStartUp) {
    ShipLanguages();
    // Overwrites the code signature by which the game is recognised. The archive and the audio are
    // still made ready first; the refusal comes before the first call site is changed.
    fakegame::Mem<uint32_t>(fakegame::at::CodeSignature) = 0x90909090;
    InitializeASI();
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{kAudioReady, kInitialized0, "HOOK REFUSED: unsupported executable or multiplayer."}));
    EXPECT_EQ(plugin.pluginDisabled, 1);
    EXPECT_TRUE(RedirectedSites().empty());
}

TEST_F(StartupTest, AnArchiveIsReadOnceCopiedBeforeUpgradeAndThatCopyIsNeverReplaced) {
    ShipLanguages();
    const std::string first = ArchiveOf(SmallWorld(3));
    WriteData("velmarra.dat", first);
    StartPlugin();
    EXPECT_EQ(PersonCount(worldRecord), 3u);
    // The copy is compared byte for byte: it is the file as it was found, not the world written
    // out again.
    EXPECT_EQ(ReadFileBytes(Data() / "velmarra.pre-0.12.dat"), first);
    EXPECT_EQ(LogMessages().back(), "Velmarra 0.12.5 initialized; persistent identities=3");
    // Reading a sound archive leaves nothing to save.
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(plugin.recoveredFromBackup, 0);

    // The next start finds the copy and leaves it as it was.
    ResetPluginState();
    subs->modules.paths[plugin.pluginModule] = pluginFile.u16string();
    WriteData("velmarra.dat", ArchiveOf(SmallWorld(5)));
    StartPlugin();
    EXPECT_EQ(PersonCount(worldRecord), 5u);
    // The archive now holds five persons but the copy still has the three of the first start.
    EXPECT_EQ(ReadFileBytes(Data() / "velmarra.pre-0.12.dat"), first);
}

TEST_F(StartupTest, AFailedPreUpgradeCopyStopsStartUpAndLeavesNoPartOfTheCopy) {
    // Each step of the copy failing, a write half-way as on a full disk: the copy is made whole or
    // not at all, so the next start tries again instead of keeping a truncated one for good.
    const std::string archive = ArchiveOf(SmallWorld(1));
    for (const platform::FileOp op : {platform::FileOp::Create, platform::FileOp::Write, platform::FileOp::Flush,
                                      platform::FileOp::Close, platform::FileOp::Move}) {
        SCOPED_TRACE(static_cast<int>(op));
        // Each round starts from a fresh game, fresh substitutes and an emptied data folder, so
        // the failure of one step cannot carry over into the next round.
        fakegame::Reset();
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        plugin.pluginModule = reinterpret_cast<void*>(0x10000000);
        subs->modules.paths[plugin.pluginModule] = pluginFile.u16string();
        fs::remove_all(Data());
        ShipLanguages();
        WriteData("velmarra.dat", archive);
        subs->files.failHalfWay = true;
        subs->files.failing.insert(op);
        InitializeASI();
        EXPECT_EQ(LogMessages(), (std::vector<std::string>{kAudioReady, "Pre-upgrade backup failed"}));
        EXPECT_EQ(plugin.pluginDisabled, 1);
        EXPECT_TRUE(RedirectedSites().empty());
        EXPECT_FALSE(fs::exists(Data() / "velmarra.pre-0.12.dat"));
        // The copy is written under a temporary name and moved into place at the end. A failure at
        // any step has to clear that file away too.
        EXPECT_FALSE(fs::exists(Data() / "velmarra.pre-0.12.dat.tmp"));
        EXPECT_EQ(ReadFileBytes(Data() / "velmarra.dat"), archive);
    }
    // Once the disk takes it, the next start makes the whole copy.
    fakegame::Reset();
    // The substitutes are fresh and fail no longer, but the folder is not emptied: this start
    // works on what the last failed one left behind.
    subs = &platform::UseSubstitutes();
    ResetPluginState();
    subs->modules.paths[plugin.pluginModule] = pluginFile.u16string();
    StartPlugin();
    EXPECT_EQ(ReadFileBytes(Data() / "velmarra.pre-0.12.dat"), archive);
}

TEST_F(StartupTest, AnUnreadableArchiveIsRecoveredFromItsBackup) {
    ShipLanguages();
    const std::string damaged = "VELMARRA garbage\r\n";
    const std::string backup = ArchiveOf(SmallWorld(2));
    WriteData("velmarra.dat", damaged);
    WriteData("velmarra.dat.bak", backup);
    StartPlugin();

    EXPECT_EQ(PersonCount(worldRecord), 2u);
    EXPECT_EQ(plugin.recoveredFromBackup, 1);
    // The recovered world exists only in memory and in the backup, so it is marked for saving at
    // once.
    EXPECT_EQ(saveDirty, 1);
    const auto lines = LogMessages();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], kAudioReady);
    EXPECT_EQ(lines[1], "Archive unreadable (" + MessageOfReading(damaged) + "); trying velmarra.dat.bak");
    EXPECT_EQ(lines[2], "Archive recovered from velmarra.dat.bak");
    EXPECT_EQ(lines[3], "Velmarra 0.12.5 initialized; persistent identities=2");
    // The damaged file is kept under a name with the time of the start, so it is still there after
    // the archive has been replaced.
    EXPECT_EQ(ReadFileBytes(Data() / ("velmarra.corrupt-" + std::to_string(kNow) + ".dat")), damaged);
    // The one-time copy holds the world that was read, not the damaged file.
    EXPECT_EQ(ReadFileBytes(Data() / "velmarra.pre-0.12.dat"), backup);

    // The first active frame tells the player, and its autosave replaces the damaged archive and
    // leaves the good backup alone.
    UpdateFrame();
    EXPECT_EQ(notice.text, "SAVE_RECOVERED");
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(PersonCount(ReadArchiveText(ReadFileBytes(Data() / "velmarra.dat"))), 2u);
    EXPECT_EQ(ReadFileBytes(Data() / "velmarra.dat.bak"), backup);
}

TEST_F(StartupTest, AnArchiveTooLargeToReadIsRecoveredFromItsBackup) {
    // A file beyond any archive's size, or one whose bytes the memory cannot take, is damaged: the
    // backup is tried, not the plug-in left inert.
    struct Case {
        const char* name;
        std::errc reason;
    };
    for (const Case c : {Case{"beyond 4 GB", std::errc::file_too_large},
                         Case{"out of memory", std::errc::not_enough_memory}}) {
        SCOPED_TRACE(c.name);
        fakegame::Reset();
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        subs->modules.paths[plugin.pluginModule] = pluginFile.u16string();
        fs::remove_all(Data());
        ShipLanguages();
        // A sound archive with one person against a backup with two: the number of persons read
        // tells which file was used, and shows that the size or the memory, not the content,
        // caused the refusal.
        const std::string archive = ArchiveOf(SmallWorld(1));
        const std::string backup = ArchiveOf(SmallWorld(2));
        WriteData("velmarra.dat", archive);
        WriteData("velmarra.dat.bak", backup);
        // The file only claims to have 5 GB; nothing of that size is written to the disk.
        if (c.reason == std::errc::file_too_large) subs->files.apparentSizes[Data() / "velmarra.dat"] = 5ull << 30;
        else subs->files.outOfMemory.insert(Data() / "velmarra.dat");

        InitializeASI();

        EXPECT_EQ(plugin.pluginDisabled, 0);
        EXPECT_EQ(PersonCount(worldRecord), 2u);
        EXPECT_EQ(plugin.recoveredFromBackup, 1);
        EXPECT_EQ(saveDirty, 1);
        const auto lines = LogMessages();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], kAudioReady);
        EXPECT_EQ(lines[1], "Archive unreadable (" + std::make_error_code(c.reason).message() +
                                "); trying velmarra.dat.bak");
        EXPECT_EQ(lines[2], "Archive recovered from velmarra.dat.bak");
        EXPECT_EQ(lines[3], "Velmarra 0.12.5 initialized; persistent identities=2");
        EXPECT_EQ(ReadFileBytes(Data() / ("velmarra.corrupt-" + std::to_string(kNow) + ".dat")), archive);
        EXPECT_EQ(ReadFileBytes(Data() / "velmarra.pre-0.12.dat"), backup);
        // The refused read must close its file, or the handle would still be open when the archive
        // is replaced.
        EXPECT_TRUE(subs->files.open.empty());
        // The first save replaces the archive and leaves the good backup alone.
        ASSERT_TRUE(SaveArchive());
        EXPECT_EQ(ReadFileBytes(Data() / "velmarra.dat.bak"), backup);
        EXPECT_EQ(PersonCount(ReadArchiveText(ReadFileBytes(Data() / "velmarra.dat"))), 2u);
    }
}

TEST_F(StartupTest, AnUnreadableArchiveWithoutAUsableBackupLeavesEveryFileAsItWas) {
    const std::string damaged = "not an archive\r\n";
    const std::string damagedBackup = "not one either\r\n";
    const std::string tooLarge = std::make_error_code(std::errc::file_too_large).message();
    const fs::path dat = Data() / "velmarra.dat", bak = Data() / "velmarra.dat.bak";
    struct Case {
        const char* name;
        const char* backup;  // null: none
        std::function<void(platform::SubstituteFiles&)> arrange;
        // `first` is why the archive was refused and `second` is what ended start-up. That is the
        // backup's own reason if it was opened and refused, and the archive's reason again if
        // there was no backup to open.
        std::string first, second;  // the reasons of the two log lines
    };
    const Case cases[] = {
        {"no backup", nullptr, [](auto&) {}, MessageOfReading(damaged), MessageOfReading(damaged)},
        {"damaged backup", damagedBackup.c_str(), [](auto&) {}, MessageOfReading(damaged),
         MessageOfReading(damagedBackup)},
        // A backup that cannot be opened counts as none: the archive's own reason ends start-up.
        {"backup locked", damagedBackup.c_str(), [&](auto& f) { f.failingOn = {{platform::FileOp::Read, bak}}; },
         MessageOfReading(damaged), MessageOfReading(damaged)},
        {"backup too large", damagedBackup.c_str(), [&](auto& f) { f.apparentSizes[bak] = 5ull << 30; },
         MessageOfReading(damaged), tooLarge},
        {"archive too large, no backup", nullptr, [&](auto& f) { f.apparentSizes[dat] = kMaxArchiveFileBytes + 1; },
         tooLarge, tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakegame::Reset();
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        subs->modules.paths[plugin.pluginModule] = pluginFile.u16string();
        fs::remove_all(Data());
        ShipLanguages();
        // With the settings already there start-up has no defaults to write, so the snapshots
        // before and after can be compared whole.
        WriteSettings(std::string(kExpectedDefaultSettingsText));
        WriteData("velmarra.dat", damaged);
        // A null backup means that the file is absent, which is a different case from an empty or
        // a damaged one.
        if (c.backup) WriteData("velmarra.dat.bak", c.backup);
        c.arrange(subs->files);
        auto before = FolderContents(folder.path);

        InitializeASI();

        EXPECT_EQ(LogMessages(),
                  (std::vector<std::string>{kAudioReady, "Archive unreadable (" + c.first + "); trying velmarra.dat.bak",
                                             c.second}));
        EXPECT_EQ(plugin.pluginDisabled, 1);
        EXPECT_TRUE(RedirectedSites().empty());
        EXPECT_TRUE(subs->files.open.empty());
        auto after = FolderContents(folder.path);
        // The log is the one file allowed to change. The comparison below also rules out a renamed
        // copy of the damaged archive, which is made when the recovery succeeds.
        after.erase("Velmarra/Velmarra.log");
        EXPECT_EQ(after, before);
    }
}

TEST_F(StartupTest, AnArchiveThatCannotBeOpenedIsNotTreatedAsDamaged) {
    ShipLanguages();
    WriteData("velmarra.dat", ArchiveOf(SmallWorld(1)));
    // The backup is sound and holds four persons, so a fallback would succeed. It must not happen:
    // a locked archive may be perfectly good, and an older world would take its place.
    WriteData("velmarra.dat.bak", ArchiveOf(SmallWorld(4)));
    WriteSettings(std::string(kExpectedDefaultSettingsText));
    const auto before = FolderContents(folder.path);
    subs->files.failing.insert(platform::FileOp::Read);  // held locked by another program
    InitializeASI();
    const auto lines = LogMessages();
    ASSERT_EQ(lines.size(), 2u);
    // Two lines in all: start-up ends at the archive without trying the backup.
    EXPECT_EQ(lines[0], kAudioReady);
    EXPECT_EQ(lines[1], "Archive velmarra.dat cannot be opened (" +
                            std::make_error_code(std::errc::permission_denied).message() + ")");
    EXPECT_EQ(plugin.pluginDisabled, 1);
    EXPECT_EQ(plugin.recoveredFromBackup, 0);
    auto after = FolderContents(folder.path);
    after.erase("Velmarra/Velmarra.log");
    EXPECT_EQ(after, before);
}

TEST_F(StartupTest, KnownPersonsGetTheirGenderFromPedsIdeAndTheirFamilies) {
    ShipLanguages();
    WorldRecord world = SmallWorld(2);
    world.persons[0].model = 7;
    // Having told the name makes this person known, which is what brings the relatives in at
    // start-up.
    world.persons[0].disclosures = kDisclosureName;
    world.persons[1].model = 9;  // no line in the file: keeps its gender
    world.persons[1].isFemale = true;
    WriteData("velmarra.dat", ArchiveOf(world));
    fs::create_directories(folder.path / "data");
    // Lists model 7 as a woman and says nothing of model 9, so the first person changes and the
    // second keeps the stored value.
    WriteFileBytes(folder.path / "data" / "peds.ide",
                   "peds\n7, wfyst, wfyst, CIVFEMALE, STAT_NORMAL, woman, 1FFF\nend\n");
    StartPlugin();

    EXPECT_TRUE(worldRecord.persons[0].isFemale);
    EXPECT_TRUE(worldRecord.persons[1].isFemale);
    EXPECT_EQ(modelFemaleTable[7], 1);
    const uint32_t count = PersonCount(worldRecord);
    EXPECT_GT(count, 2u);  // the relatives of the known person
    // The archive held the ids 1 and 2, so everyone from 3 on was added by start-up and must point
    // back to person 1.
    for (uint32_t id = 3; id <= count; ++id) EXPECT_EQ(worldRecord.persons[id - 1].familyOrigin, 1u) << id;
    EXPECT_EQ(LogMessages().back(), "Velmarra 0.12.5 initialized; persistent identities=" + std::to_string(count));
    // Every person of the archive is in the grid of the natural return.
    std::vector<uint32_t> around;
    // Asked around the place where SmallWorld put person 1; person 2 stands 10 units further along
    // x.
    CollectPersonsAround(personGrid, 100.0f, 200.0f, around);
    EXPECT_TRUE(std::find(around.begin(), around.end(), 1u) != around.end());
    EXPECT_TRUE(std::find(around.begin(), around.end(), 2u) != around.end());
}

TEST_F(StartupTest, OnlyPersonsWithPresenceTakeTheirGenderFromPedsIde) {
    ShipLanguages();
    fs::create_directories(folder.path / "data");
    WriteFileBytes(folder.path / "data" / "peds.ide",
                   "peds\n"
                   "7, wfyst, wfyst, CIVFEMALE, STAT_NORMAL, woman, 1FFF\n"
                   "8, wmyst, wmyst, CIVMALE, STAT_NORMAL, man, 1FFF\n"
                   "end\n");
    struct Case {
        const char* name;
        bool hasPresence;
        int32_t model;
        // The stored value is the opposite of what the file says wherever the two could differ, so
        // each row shows which of them wins.
        bool stored, expected;  // isFemale in the archive and after start-up
    };
    const Case cases[] = {
        {"present, female model, stored male", true, 7, false, true},
        {"present, male model, stored female", true, 8, true, false},
        {"present, model not in the file", true, 9, true, true},
        // Never seen in this form: the stored gender stands whatever the model says.
        {"no presence, female model, stored male", false, 7, false, false},
        {"no presence, male model, stored female", false, 8, true, true},
    };
    // One person for each case, in the same order, so an index serves both lists.
    WorldRecord world = SmallWorld(static_cast<uint32_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        world.persons[i].hasPresence = cases[i].hasPresence;
        world.persons[i].model = cases[i].model;
        world.persons[i].isFemale = cases[i].stored;
    }
    WriteData("velmarra.dat", ArchiveOf(world));
    StartPlugin();
    // Nobody here is known by name, so no relatives are added. The check stops the test before the
    // loop below could index past the end.
    ASSERT_EQ(PersonCount(worldRecord), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(worldRecord.persons[i].hasPresence, cases[i].hasPresence);
        EXPECT_EQ(worldRecord.persons[i].isFemale, cases[i].expected);
    }
}

TEST_F(StartupTest, TheCatchUpEndsMeetingsAndTheFirstFrameIsToldSo) {
    ShipLanguages();
    // A saving time of 0 means that the length of the absence is unknown. Both meetings then end,
    // although the first would be due only in 60 s.
    WorldRecord world = SmallWorld(2, 0);  // never saved
    world.appointments.push_back({1, AppointmentState::Scheduled, 60000, 60000, 100, 200, 10, ActivityKind::Meal});
    world.appointments.push_back({2, AppointmentState::Due, 0, 30000, 100, 200, 10, ActivityKind::Walk});
    WriteData("velmarra.dat", ArchiveOf(world));
    StartPlugin();
    // Kept for the first frame, which tells the player of both missed meetings.
    EXPECT_EQ(plugin.missedMeetingsAtStart, 2u);
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Ended);
    EXPECT_EQ(worldRecord.appointments[1].state, AppointmentState::Ended);
    // The catch-up stamps the world with the present time, so that the same absence is not counted
    // twice.
    EXPECT_EQ(worldRecord.savedAt, static_cast<uint64_t>(kNow));
    EXPECT_EQ(saveDirty, 0);
}

TEST(CatchUpMeetingTimers, FollowsTheTimeSinceTheLastSave) {
    struct Case {
        const char* name;
        // Taken off both timers in turn, first the time until the meeting and then the wait. After
        // 40 s a meeting due in 5000 ms has used 35000 ms of its 60000 ms wait, which leaves
        // 25000. A negative value puts the save in the future and leaves the timers alone.
        int64_t secondsSinceSave;
        AppointmentState state;
        uint32_t msUntilDue, msWaitWindow;
        AppointmentState expectState;
        uint32_t expectDue, expectWindow;
        // How many meetings the call reports as missed. Running out exactly counts as missed: 5 s
        // of wait, 5 s gone, nothing left.
        uint32_t expectMissed;
    };
    using S = AppointmentState;
    const Case cases[] = {
        {"scheduled, not yet due", 40, S::Scheduled, 50000, 60000, S::Scheduled, 10000, 60000, 0},
        {"due during the absence", 40, S::Scheduled, 5000, 60000, S::Due, 0, 25000, 0},
        {"due exactly now", 5, S::Scheduled, 5000, 60000, S::Due, 0, 60000, 0},
        {"window ran out exactly", 15, S::Scheduled, 10000, 5000, S::Ended, 0, 0, 1},
        {"due one waits on", 20, S::Due, 0, 30000, S::Due, 0, 10000, 0},
        {"due one missed", 20, S::Due, 0, 20000, S::Ended, 0, 0, 1},
        {"saved in the future", -3600, S::Scheduled, 5000, 60000, S::Scheduled, 5000, 60000, 0},
        // More than a day away counts as one day (outside the stored ranges, to show the cap).
        {"thirty hours", 30 * 3600, S::Scheduled, 100000000, 60000, S::Scheduled, 13600000, 60000, 0},
        {"met stays", 40, S::Met, 5000, 60000, S::Met, 5000, 60000, 0},
        {"ended stays", 40, S::Ended, 5000, 60000, S::Ended, 5000, 60000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldRecord world;
        CreatePersonRecord(world, false);
        world.savedAt = static_cast<uint64_t>(kNow - c.secondsSinceSave);
        world.appointments.push_back({1, c.state, c.msUntilDue, c.msWaitWindow, 0, 0, 0, ActivityKind::Meal});
        EXPECT_EQ(CatchUpMeetingTimers(world, kNow), c.expectMissed);
        EXPECT_EQ(world.appointments[0].state, c.expectState);
        EXPECT_EQ(world.appointments[0].msUntilDue, c.expectDue);
        EXPECT_EQ(world.appointments[0].msWaitWindow, c.expectWindow);
        // The time is set in every case, also when no timer moved and when the save lay in the
        // future. Otherwise the next start would count from a wrong time.
        EXPECT_EQ(world.savedAt, static_cast<uint64_t>(kNow));
    }
}

TEST(CatchUpMeetingTimers, ANeverSavedWorldEndsEveryLiveMeeting) {
    // The saving time is left at its default, unlike in the table above, so there is no absence to
    // reckon with.
    WorldRecord world;
    for (int i = 0; i < 4; ++i) CreatePersonRecord(world, false);
    world.appointments.push_back({1, AppointmentState::Scheduled, 3000000, 600000, 0, 0, 0, ActivityKind::Meal});
    world.appointments.push_back({2, AppointmentState::Due, 0, 600000, 0, 0, 0, ActivityKind::Meal});
    world.appointments.push_back({3, AppointmentState::Met, 0, 0, 0, 0, 0, ActivityKind::Meal});
    world.appointments.push_back({4, AppointmentState::Free, 0, 0, 0, 0, 0, ActivityKind::Meal});
    // Only the scheduled and the due meeting are ended and counted. The other two states are not
    // live and stay as they are.
    EXPECT_EQ(CatchUpMeetingTimers(world, kNow), 2u);
    EXPECT_EQ(world.appointments[0].state, AppointmentState::Ended);
    EXPECT_EQ(world.appointments[1].state, AppointmentState::Ended);
    EXPECT_EQ(world.appointments[2].state, AppointmentState::Met);
    EXPECT_EQ(world.appointments[3].state, AppointmentState::Free);
}

TEST(ChooseReunionPerson, TheLivingContactWithPresenceAndTheMostMeetings) {
    WorldRecord world;
    auto add = [&](bool contact, bool alive, bool presence, uint32_t meetings) {
        PersonRecord& p = CreatePersonRecord(world, false);
        // A contact has told the name and carries the flag; the two are set together here.
        p.disclosures = contact ? kDisclosureName : 0;
        p.isContact = contact;
        p.alive = alive;
        p.hasPresence = presence;
        p.meetings = meetings;
    };
    // Ids start at 1, so 0 stands for nobody.
    EXPECT_EQ(ChooseReunionPerson(world), 0u);
    add(false, true, true, 50);  // 1: no contact
    add(true, false, true, 40);  // 2: dead
    add(true, true, false, 30);  // 3: never seen
    EXPECT_EQ(ChooseReunionPerson(world), 0u);
    add(true, true, true, 0);    // 4
    // A contact without a single meeting is still chosen over nobody, so the search must not
    // demand more than 0 meetings.
    EXPECT_EQ(ChooseReunionPerson(world), 4u);
    add(true, true, true, 7);    // 5
    add(true, true, true, 7);    // 6: a tie keeps the lower id
    EXPECT_EQ(ChooseReunionPerson(world), 5u);
}

TEST(MixPictureSeed, MixesTheStartTimeAndNeverGivesZero) {
    // The multiplier is odd, so at tick 1 setting the low bit changes nothing and the mix is the
    // start value XOR the multiplier.
    EXPECT_EQ(MixPictureSeed(kPictureSeedStart, 1), kPictureSeedStart ^ (0x9E3779B1u | 1u));
    // Only the low 32 bits of the tick count count.
    EXPECT_EQ(MixPictureSeed(kPictureSeedStart, 0x100000001ull), MixPictureSeed(kPictureSeedStart, 1));
    // The tick count at which the plain mix would be 0: t * 0x9E3779B1 = 0x9E3779B8 (mod 2^32).
    uint32_t inverse = 0x9E3779B1u;  // Newton's iteration for the inverse of an odd number
    // An odd number is its own inverse in the lowest 3 bits, and each round doubles the number of
    // correct bits: 6, 12, 24, 48. Four rounds cover 32 bits, and the fifth changes nothing.
    for (int i = 0; i < 5; ++i) inverse *= 2u - 0x9E3779B1u * inverse;
    const uint32_t t = 0x9E3779B8u * inverse;
    // Confirms the inverse before it is relied on. With its low bit set this product becomes
    // 0x9E3779B9, and the last check shows that the result is not 0 even there.
    ASSERT_EQ(t * 0x9E3779B1u, 0x9E3779B8u);
    EXPECT_NE(MixPictureSeed(kPictureSeedStart, t), 0u);
}
