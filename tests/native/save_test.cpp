/*
 * Drives SaveArchive over substitute files that record the calls made and fail on request, then
 * checks the disk, the log and the save flags. A save writes the world to a temporary file, copies
 * the present archive through a second temporary file over the backup, and last moves the first
 * one over the archive. Faults are set through subs->files and stay in force until a test clears
 * them. The tests work on the process-wide worldRecord, saveDirty and saveProcess, so the fixture
 * resets the state before and after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/platform/substitute/substitute.h"
#include "plugin/population/archive.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/core/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_fixtures.h"
#include "tests/support/plugin_state.h"

namespace {

using platform::FileOp;

// A data folder of its own, the substitutes fresh, the save flags and the world as after load.
struct SaveFixture : testing::Test {
    TempDir dir;
    platform::Substitutes* subs = nullptr;

    // The data folder, the world and saveDirty are set after ResetPluginState, which would
    // otherwise put them back to their state at load. saveDirty starts at 1 so that a good save
    // can be seen to clear it.
    void SetUp() override {
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        plugin.dataFolder = dir.path;
        worldRecord = MakeRandomWorld(5, {});
        saveDirty = 1;
    }
    // Keeps this test's data folder, world and flags from reaching the next test in the same
    // process.
    void TearDown() override { ResetPluginState(); }

    // These four must match the names SaveArchive builds under plugin.dataFolder, or the checks
    // that a temporary file is gone would look at a path nobody writes.
    std::filesystem::path Dat() const { return dir.path / "velmarra.dat"; }
    std::filesystem::path Bak() const { return dir.path / "velmarra.dat.bak"; }
    std::filesystem::path Tmp() const { return dir.path / "velmarra.dat.tmp"; }
    std::filesystem::path BakTmp() const { return dir.path / "velmarra.dat.bak.tmp"; }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFileBytes(dir.path / "Velmarra.log"));
        // Drops the tick count in front of the first blank. A line without a blank stays whole,
        // because find gives npos and npos + 1 wraps to 0.
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
        return lines;
    }
    // The bytes a save of this world puts on disk. savedAt is among them, so a comparison with the
    // file only holds once SaveArchive has stamped the record.
    static std::string Archive(const WorldRecord& world) {
        std::string text;
        WriteArchive(world, text);
        return text;
    }
};

}  // namespace

// The first save finds no archive, so its calls go from Exists straight to Move. The second finds
// one and puts the whole backup sequence between those two steps.
TEST_F(SaveFixture, FirstAndSecondSave) {
    subs->clock.unixTime = 1750000000;
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(worldRecord.savedAt, 1750000000u);
    const std::string first = ReadFileBytes(Dat());
    // Equal only because savedAt is stamped before the world is written: the record in memory and
    // the file carry the same time.
    EXPECT_EQ(first, Archive(worldRecord));
    EXPECT_NE(first.find("\r\nWORLD "), std::string::npos);
    EXPECT_NE(first.find(" 1750000000\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Bak()));
    EXPECT_FALSE(std::filesystem::exists(Tmp()));
    // The steps through the file seam, in order.
    EXPECT_EQ(subs->files.calls, (std::vector<FileOp>{FileOp::Create, FileOp::Write, FileOp::Flush, FileOp::Close,
                                                      FileOp::Exists, FileOp::Move}));

    worldRecord.honor = 17;
    saveDirty = 1;
    subs->clock.unixTime = 1750000100;
    // Forgets the six calls of the first save, so that the list below holds the second save alone.
    subs->files.calls.clear();
    ASSERT_TRUE(SaveArchive());
    // The backup is the archive as it stood before this save, byte for byte, not a copy of the new
    // world.
    EXPECT_EQ(ReadFileBytes(Bak()), first);
    // The backup goes through a temporary file of its own, flushed before it replaces the old one.
    EXPECT_EQ(subs->files.calls,
              (std::vector<FileOp>{FileOp::Create, FileOp::Write, FileOp::Flush, FileOp::Close, FileOp::Exists,
                                   FileOp::Read, FileOp::Create, FileOp::Write, FileOp::Flush, FileOp::Close,
                                   FileOp::Move, FileOp::Move}));
    EXPECT_FALSE(std::filesystem::exists(BakTmp()));
    EXPECT_TRUE(subs->files.open.empty());
    std::istringstream in(ReadFileBytes(Dat()));
    WorldRecord back = ReadArchive(in);
    EXPECT_EQ(back.honor, 17);
    EXPECT_EQ(back.savedAt, 1750000100u);
    EXPECT_EQ(DescribeWorldDifference(back, worldRecord), "");
    EXPECT_FALSE(std::filesystem::exists(Tmp()));
    EXPECT_TRUE(LogLines().empty());
}

// Where a fault strikes: an operation on one file of the save (or on every file).
enum class Target { Any, Tmp, Dat, Bak, BakTmp };

// One row of the fault table: the operation op fails on the file that target names, and the log
// line must begin with message.
struct FaultCase {
    const char* name;
    FileOp op;
    Target target;
    const char* message;  // the log line, or its start
};

// Each case runs a full round: three failing saves, a good one, another failure, and a good save
// that hands a clean state to the next case.
TEST_F(SaveFixture, EveryFileStepFailingKeepsTheArchiveAndItsBackup) {
    const FaultCase cases[] = {
        {"temporary file not created", FileOp::Create, Target::Tmp, "Write failed"},
        {"temporary file not written", FileOp::Write, Target::Tmp, "Write failed"},
        {"temporary file not flushed", FileOp::Flush, Target::Tmp, "Archive flush failed"},
        {"temporary file not closed", FileOp::Close, Target::Tmp, "Archive close failed"},
        {"existence test", FileOp::Exists, Target::Any, "filesystem error: exists"},
        {"archive not read for the backup", FileOp::Read, Target::Dat, "Archive backup failed"},
        {"backup copy not created", FileOp::Create, Target::BakTmp, "Archive backup failed"},
        {"backup copy not written (disk full)", FileOp::Write, Target::BakTmp, "Archive backup failed"},
        {"backup copy not flushed", FileOp::Flush, Target::BakTmp, "Archive backup failed"},
        {"backup copy not closed", FileOp::Close, Target::BakTmp, "Archive backup failed"},
        {"backup not replaced", FileOp::Move, Target::Bak, "Archive backup failed"},
        {"archive not replaced", FileOp::Move, Target::Dat, "Archive replacement failed"},
    };
    // Turns a target into its path in this test's folder. Any ends in an empty path, which fail
    // never uses because it handles Any before calling this.
    auto file = [&](Target t) {
        switch (t) {
            case Target::Tmp: return Tmp();
            case Target::Dat: return Dat();
            case Target::Bak: return Bak();
            case Target::BakTmp: return BakTmp();
            case Target::Any: break;
        }
        return std::filesystem::path();
    };
    // The first save has nothing to back up; the second copies the first one's archive.
    ASSERT_TRUE(SaveArchive());
    ASSERT_TRUE(SaveArchive());  // a backup exists from here on
    subs->files.failHalfWay = true;  // a failing write leaves half its bytes, as on a full disk
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // failing strikes an operation on every path, failingOn only on the paths paired with it.
        // That is how a Move can fail for the backup and still work for the archive, or the other
        // way round.
        auto fail = [&] {
            if (c.target == Target::Any) subs->files.failing = {c.op};
            else subs->files.failingOn = {{c.op, file(c.target)}};
        };
        auto heal = [&] {
            subs->files.failing.clear();
            subs->files.failingOn.clear();
        };
        // The line counts below are per case, so the log starts out absent. The last save before
        // this point succeeded, so the next failure is free to log.
        std::filesystem::remove(dir.path / "Velmarra.log");
        const std::string stored = ReadFileBytes(Dat());
        const std::string backup = ReadFileBytes(Bak());
        // Changes the world so that its bytes differ from the stored archive; 99 wraps to 0. An
        // archive replaced in spite of the fault would then show in the comparison with stored.
        worldRecord.honor = (worldRecord.honor + 1) % 100;
        saveDirty = 1;
        fail();
        // Repeated on purpose: saveErrorLogged is set by the first failure and silences the next
        // two, so three failures leave one log line.
        EXPECT_FALSE(SaveArchive());
        EXPECT_FALSE(SaveArchive());
        EXPECT_FALSE(SaveArchive());
        EXPECT_EQ(ReadFileBytes(Dat()), stored);
        std::istringstream in(stored);
        EXPECT_NO_THROW(ReadArchive(in));
        // Only a failure after the backup was replaced finds the backup equal to the archive.
        EXPECT_EQ(ReadFileBytes(Bak()), c.message == std::string("Archive replacement failed") ? stored : backup);
        // Holds also where the copy was created and then failed to be written, flushed, closed or
        // moved: the save removes its half-done backup copy.
        EXPECT_FALSE(std::filesystem::exists(BakTmp()));
        EXPECT_TRUE(subs->files.open.empty());
        EXPECT_EQ(saveDirty, 1);
        EXPECT_EQ(saveProcess.saveErrorLogged, 1);
        std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 matches only at the start of the line, so this is a prefix test.
        // The text after "filesystem error: exists" is left open.
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << lines[0];

        // The next good save clears both flags; a failure after it is logged again.
        heal();
        EXPECT_TRUE(SaveArchive());
        EXPECT_EQ(saveDirty, 0);
        EXPECT_EQ(saveProcess.saveErrorLogged, 0);
        // The good save first backs up the archive it is about to replace, and that is still the
        // one from before the failures.
        EXPECT_EQ(ReadFileBytes(Bak()), stored);
        std::istringstream again(ReadFileBytes(Dat()));
        EXPECT_EQ(ReadArchive(again).honor, worldRecord.honor);
        fail();
        saveDirty = 1;
        EXPECT_FALSE(SaveArchive());
        // One line from the failures above and one from this failure, which is logged because the
        // good save in between cleared the flag.
        EXPECT_EQ(LogLines().size(), 2u);
        heal();
        ASSERT_TRUE(SaveArchive());
    }
}

// The backup copy passes through memory, so reading the archive can fail by its size or for lack
// of memory. Both must end as an ordinary failed save, with the archive and the backup unchanged.
TEST_F(SaveFixture, AnArchiveThatCannotBeTakenIntoMemoryFailsTheBackup) {
    struct Case {
        const char* name;
        std::function<void(platform::SubstituteFiles&)> arrange;
    };
    // The file itself stays small; only its reported size changes. 5 << 30 is 5,368,709,120, which
    // does not fit in 32 bits, so the shift is done on a uint64_t.
    const Case cases[] = {
        {"too large", [&](auto& f) { f.apparentSizes[Dat()] = uint64_t{5} << 30; }},
        {"out of memory", [&](auto& f) { f.outOfMemory = {Dat()}; }},
    };
    ASSERT_TRUE(SaveArchive());
    ASSERT_TRUE(SaveArchive());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.path / "Velmarra.log");
        const std::string stored = ReadFileBytes(Dat());
        const std::string backup = ReadFileBytes(Bak());
        worldRecord.honor = (worldRecord.honor + 1) % 100;
        saveDirty = 1;
        c.arrange(subs->files);
        EXPECT_FALSE(SaveArchive());
        EXPECT_EQ(LogLines(), std::vector<std::string>{"Archive backup failed"});
        EXPECT_EQ(ReadFileBytes(Dat()), stored);
        EXPECT_EQ(ReadFileBytes(Bak()), backup);
        EXPECT_EQ(saveDirty, 1);
        EXPECT_TRUE(subs->files.open.empty());
        // Both settings outlast the case and would make the good save below fail too.
        subs->files.apparentSizes.clear();
        subs->files.outOfMemory.clear();
        ASSERT_TRUE(SaveArchive());
        EXPECT_EQ(ReadFileBytes(Bak()), stored);
    }
}

TEST_F(SaveFixture, ADiskThatFillsUpDuringTheBackupLeavesTheOldBackupWhole) {
    ASSERT_TRUE(SaveArchive());
    worldRecord.honor = 1;
    ASSERT_TRUE(SaveArchive());
    const std::string stored = ReadFileBytes(Dat());
    const std::string backup = ReadFileBytes(Bak());
    // Whichever way the backup is written, the disk is full by then: the archive's temporary file
    // went through, nothing written towards the backup does.
    subs->files.failHalfWay = true;
    // Only paths of the backup are listed, so the write of velmarra.dat.tmp still succeeds and the
    // save gets as far as the backup.
    subs->files.failingOn = {{FileOp::Write, BakTmp()}, {FileOp::Copy, Bak()}, {FileOp::Write, Bak()}};
    worldRecord.honor = 2;
    saveDirty = 1;
    EXPECT_FALSE(SaveArchive());
    EXPECT_EQ(ReadFileBytes(Bak()), backup);
    EXPECT_EQ(ReadFileBytes(Dat()), stored);
    EXPECT_FALSE(std::filesystem::exists(BakTmp()));
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Archive backup failed"});

    // Where even the half-written copy cannot be removed, it stays beside an intact backup, and the
    // next save writes it anew.
    subs->files.failingOn.insert({FileOp::Remove, BakTmp()});
    EXPECT_FALSE(SaveArchive());
    EXPECT_EQ(ReadFileBytes(Bak()), backup);
    EXPECT_EQ(ReadFileBytes(Dat()), stored);
    // The leftover is the first half of the archive being copied, rounded down: 1001 bytes would
    // leave 500.
    EXPECT_EQ(ReadFileBytes(BakTmp()), stored.substr(0, stored.size() / 2));
    subs->files.failingOn.clear();
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(ReadFileBytes(Bak()), stored);
    EXPECT_FALSE(std::filesystem::exists(BakTmp()));
}

TEST_F(SaveFixture, FailedWriteClosesTheTemporaryFile) {
    // The writer refuses the world after the file was opened; the handle must not stay open.
    ASSERT_TRUE(SaveArchive());
    const std::string stored = ReadFileBytes(Dat());
    // Nine appointments are more than the writer accepts, so the failure comes from the world
    // itself and not from a file operation.
    worldRecord.appointments.resize(9);
    saveDirty = 1;
    subs->files.calls.clear();
    EXPECT_FALSE(SaveArchive());
    // Opened, closed again, and the one log line appended.
    EXPECT_EQ(subs->files.calls, (std::vector<FileOp>{FileOp::Create, FileOp::Close, FileOp::Append}));
    // Fails in the same way but adds no line, since saveErrorLogged is still set.
    EXPECT_FALSE(SaveArchive());
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Too many appointments"});
    EXPECT_EQ(ReadFileBytes(Dat()), stored);
    EXPECT_EQ(saveDirty, 1);
    // savedAt keeps the time of the attempt.
    subs->clock.unixTime = 1800000000;
    EXPECT_FALSE(SaveArchive());
    // The record is stamped before the writer runs, so a refused save still changes savedAt in
    // memory while the file keeps its old time.
    EXPECT_EQ(worldRecord.savedAt, 1800000000u);
}

TEST_F(SaveFixture, UnreadableArchiveDoesNotReplaceTheGoodBackup) {
    // Start-up read the world from the backup because velmarra.dat was damaged.
    WriteFileBytes(Dat(), "VELMARRA 11\r\ngarbage");
    const std::string good = Archive(worldRecord);
    WriteFileBytes(Bak(), good);
    // Tells the save that the archive on disk is not worth keeping. It then skips the backup step,
    // which would copy the garbage over the only good world.
    saveProcess.archiveUnreadableOnDisk = 1;
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(ReadFileBytes(Bak()), good);
    // Cleared by the successful save, as velmarra.dat now holds a readable world.
    EXPECT_EQ(saveProcess.archiveUnreadableOnDisk, 0);
    std::istringstream in(ReadFileBytes(Dat()));
    EXPECT_NO_THROW(ReadArchive(in));
    // From now on the archive is good and is backed up as usual.
    const std::string now = ReadFileBytes(Dat());
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(ReadFileBytes(Bak()), now);
}

// The flag may only fall once the archive has really been replaced. Cleared by a failed attempt,
// it would let the retry copy "damaged" over the good backup.
TEST_F(SaveFixture, FailedSaveAfterRecoveryStillSparesTheBackup) {
    WriteFileBytes(Dat(), "damaged");
    WriteFileBytes(Bak(), "good backup");
    saveProcess.archiveUnreadableOnDisk = 1;
    // Fails every move, so the new archive is written to its temporary file but never reaches
    // velmarra.dat.
    subs->files.failing = {FileOp::Move};
    EXPECT_FALSE(SaveArchive());
    EXPECT_EQ(saveProcess.archiveUnreadableOnDisk, 1);
    subs->files.failing.clear();
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(ReadFileBytes(Bak()), "good backup");
}
