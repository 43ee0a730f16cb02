#include <gtest/gtest.h>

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

    void SetUp() override {
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        plugin.dataFolder = dir.path;
        worldRecord = MakeRandomWorld(5, {});
        saveDirty = 1;
    }
    void TearDown() override { ResetPluginState(); }

    std::filesystem::path Dat() const { return dir.path / "velmarra.dat"; }
    std::filesystem::path Bak() const { return dir.path / "velmarra.dat.bak"; }
    std::filesystem::path Tmp() const { return dir.path / "velmarra.dat.tmp"; }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFileBytes(dir.path / "Velmarra.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
        return lines;
    }
    static std::string Archive(const WorldRecord& world) {
        std::string text;
        WriteArchive(world, text);
        return text;
    }
};

}  // namespace

TEST_F(SaveFixture, FirstAndSecondSave) {
    subs->clock.unixTime = 1750000000;
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(worldRecord.savedAt, 1750000000u);
    const std::string first = ReadFileBytes(Dat());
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
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(ReadFileBytes(Bak()), first);
    std::istringstream in(ReadFileBytes(Dat()));
    WorldRecord back = ReadArchive(in);
    EXPECT_EQ(back.honor, 17);
    EXPECT_EQ(back.savedAt, 1750000100u);
    EXPECT_EQ(DescribeWorldDifference(back, worldRecord), "");
    EXPECT_FALSE(std::filesystem::exists(Tmp()));
    EXPECT_TRUE(LogLines().empty());
}

struct FaultCase {
    FileOp op;
    const char* message;  // the log line, or its start
};

TEST_F(SaveFixture, EveryFileStepFailingKeepsTheArchive) {
    const FaultCase cases[] = {
        {FileOp::Create, "Write failed"},
        {FileOp::Write, "Write failed"},
        {FileOp::Flush, "Archive flush failed"},
        {FileOp::Close, "Archive close failed"},
        {FileOp::Exists, "filesystem error: exists"},
        {FileOp::Copy, "Archive backup failed"},
        {FileOp::Move, "Archive replacement failed"},
    };
    ASSERT_TRUE(SaveArchive());
    ASSERT_TRUE(SaveArchive());  // a backup exists from here on
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        std::filesystem::remove(dir.path / "Velmarra.log");
        const std::string stored = ReadFileBytes(Dat());
        const std::string backup = ReadFileBytes(Bak());
        worldRecord.honor = (worldRecord.honor + 1) % 100;
        saveDirty = 1;
        subs->files.failing = {c.op};
        EXPECT_FALSE(SaveArchive());
        EXPECT_FALSE(SaveArchive());
        EXPECT_FALSE(SaveArchive());
        EXPECT_EQ(ReadFileBytes(Dat()), stored);
        std::istringstream in(stored);
        EXPECT_NO_THROW(ReadArchive(in));
        if (c.op != FileOp::Move) EXPECT_EQ(ReadFileBytes(Bak()), backup);
        else EXPECT_EQ(ReadFileBytes(Bak()), stored);  // the copy was made before the move failed
        EXPECT_EQ(saveDirty, 1);
        EXPECT_EQ(saveProcess.saveErrorLogged, 1);
        std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << lines[0];

        // The next good save clears both flags; a failure after it is logged again.
        subs->files.failing.clear();
        EXPECT_TRUE(SaveArchive());
        EXPECT_EQ(saveDirty, 0);
        EXPECT_EQ(saveProcess.saveErrorLogged, 0);
        std::istringstream again(ReadFileBytes(Dat()));
        EXPECT_EQ(ReadArchive(again).honor, worldRecord.honor);
        subs->files.failing = {c.op};
        saveDirty = 1;
        EXPECT_FALSE(SaveArchive());
        EXPECT_EQ(LogLines().size(), 2u);
        subs->files.failing.clear();
        ASSERT_TRUE(SaveArchive());
    }
}

TEST_F(SaveFixture, FailedWriteClosesTheTemporaryFile) {
    // The writer refuses the world after the file was opened; the handle must not stay open.
    ASSERT_TRUE(SaveArchive());
    const std::string stored = ReadFileBytes(Dat());
    worldRecord.appointments.resize(9);
    saveDirty = 1;
    subs->files.calls.clear();
    EXPECT_FALSE(SaveArchive());
    // Opened, closed again, and the one log line appended.
    EXPECT_EQ(subs->files.calls, (std::vector<FileOp>{FileOp::Create, FileOp::Close, FileOp::Append}));
    EXPECT_FALSE(SaveArchive());
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Too many appointments"});
    EXPECT_EQ(ReadFileBytes(Dat()), stored);
    EXPECT_EQ(saveDirty, 1);
    // savedAt keeps the time of the attempt.
    subs->clock.unixTime = 1800000000;
    EXPECT_FALSE(SaveArchive());
    EXPECT_EQ(worldRecord.savedAt, 1800000000u);
}

TEST_F(SaveFixture, UnreadableArchiveDoesNotReplaceTheGoodBackup) {
    // Start-up read the world from the backup because velmarra.dat was damaged.
    WriteFileBytes(Dat(), "VELMARRA 11\r\ngarbage");
    const std::string good = Archive(worldRecord);
    WriteFileBytes(Bak(), good);
    saveProcess.archiveUnreadableOnDisk = 1;
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(ReadFileBytes(Bak()), good);
    EXPECT_EQ(saveProcess.archiveUnreadableOnDisk, 0);
    std::istringstream in(ReadFileBytes(Dat()));
    EXPECT_NO_THROW(ReadArchive(in));
    // From now on the archive is good and is backed up as usual.
    const std::string now = ReadFileBytes(Dat());
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(ReadFileBytes(Bak()), now);
}

TEST_F(SaveFixture, FailedSaveAfterRecoveryStillSparesTheBackup) {
    WriteFileBytes(Dat(), "damaged");
    WriteFileBytes(Bak(), "good backup");
    saveProcess.archiveUnreadableOnDisk = 1;
    subs->files.failing = {FileOp::Move};
    EXPECT_FALSE(SaveArchive());
    EXPECT_EQ(saveProcess.archiveUnreadableOnDisk, 1);
    subs->files.failing.clear();
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(ReadFileBytes(Bak()), "good backup");
}
