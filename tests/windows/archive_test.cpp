// The save archive on Windows: the real file services, the C runtime's number formatting, and a
// text-mode read as start-up does it.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "plugin/platform/substitute/substitute.h"
#include "plugin/platform/win32/win32.h"
#include "plugin/population/archive.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/core/process.h"
#include "tests/support/float_cases.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_fixtures.h"
#include "tests/support/plugin_state.h"

namespace {

WorldRecord ReadTextMode(const std::filesystem::path& file) {
    std::ifstream in(file);  // text mode: CR LF arrives as LF
    return ReadArchive(in);
}

}  // namespace

TEST(WindowsArchive, FloatsAsNineDigitsWithTwoDigitExponents) {
    for (const FloatCase& c : kFloatCases) {
        char buffer[24];
        EXPECT_EQ(std::string(buffer, FormatArchiveFloat(buffer, c.value)), c.text) << c.value;
    }
    WorldRecord w;
    PersonRecord& p = CreatePersonRecord(w, false);
    p.heading = 1e-5f;
    p.health = 0.1f;
    PersonRecord& q = CreatePersonRecord(w, true);
    q.heading = 3.0e38f;
    std::string text;
    WriteArchive(w, text);
    EXPECT_NE(text.find(" 9.99999975e-06 0.100000001 "), std::string::npos) << text;
    EXPECT_NE(text.find(" 3.00000001e+38 100 "), std::string::npos) << text;
}

TEST(WindowsArchive, SaveReplacesAndBacksUp) {
    platform::UseSubstitutes();
    platform::UseWin32();
    TempDir dir;
    ResetPluginState();
    plugin.dataFolder = dir.path;
    worldRecord = MakeRandomWorld(11, {});
    saveDirty = 1;

    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(saveDirty, 0);
    const std::filesystem::path dat = dir.path / "velmarra.dat", bak = dir.path / "velmarra.dat.bak";
    const std::string first = ReadFileBytes(dat);
    EXPECT_FALSE(std::filesystem::exists(bak));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "velmarra.dat.tmp"));
    // Every line ends in CR LF on disk, and nothing else holds a CR or LF.
    size_t lines = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        if (first[i] == '\n') {
            ASSERT_GT(i, 0u);
            ASSERT_EQ(first[i - 1], '\r') << i;
            ++lines;
        } else if (first[i] == '\r') {
            ASSERT_EQ(first[i + 1], '\n') << i;
        }
    }
    EXPECT_GE(lines, worldRecord.persons.size() + 6);
    EXPECT_EQ(first.substr(first.size() - 2), "\r\n");
    EXPECT_EQ(DescribeWorldDifference(ReadTextMode(dat), worldRecord), "");
    // savedAt is the Unix time of the save.
    int64_t now = platform::Sys().clock->UnixTime();
    EXPECT_LE(worldRecord.savedAt, static_cast<uint64_t>(now));
    EXPECT_GE(worldRecord.savedAt + 60, static_cast<uint64_t>(now));

    // The second save keeps the first archive as the backup and replaces the archive.
    worldRecord.honor = worldRecord.honor == 50 ? 51 : 50;
    saveDirty = 1;
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(ReadFileBytes(bak), first);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "velmarra.dat.bak.tmp"));
    const std::string second = ReadFileBytes(dat);
    EXPECT_NE(second, first);
    WorldRecord back = ReadTextMode(dat);
    EXPECT_EQ(back.honor, worldRecord.honor);
    EXPECT_EQ(DescribeWorldDifference(back, worldRecord), "");

    // Another program holding the archive exclusively: the backup copy fails, the save reports it
    // once, and the stored archive stays until the file is free again.
    {
        HANDLE lock = CreateFileW(dat.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        worldRecord.honor = -3;
        saveDirty = 1;
        EXPECT_FALSE(SaveArchive());
        EXPECT_FALSE(SaveArchive());
        CloseHandle(lock);
    }
    EXPECT_EQ(ReadFileBytes(dat), second);
    EXPECT_EQ(ReadFileBytes(bak), first);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "velmarra.dat.bak.tmp"));
    EXPECT_EQ(saveDirty, 1);
    std::string log = ReadFileBytes(dir.path / "Velmarra.log");
    EXPECT_NE(log.find(" Archive backup failed\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("failed", log.find("failed") + 1), std::string::npos) << log;
    ASSERT_TRUE(SaveArchive());
    EXPECT_EQ(ReadTextMode(dat).honor, -3);
    EXPECT_EQ(ReadFileBytes(bak), second);

    // The temporary file is opened shared: a viewer left holding it does not block the next save.
    {
        WriteFileBytes(dir.path / "velmarra.dat.tmp", "left over");
        HANDLE viewer = CreateFileW((dir.path / "velmarra.dat.tmp").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
        platform::Files::Handle h = platform::Sys().files->CreateForWrite(dir.path / "velmarra.dat.tmp");
        EXPECT_NE(h, nullptr);
        if (h) {
            EXPECT_TRUE(platform::Sys().files->Close(h));
        }
        CloseHandle(viewer);
    }

    ResetPluginState();
}
