/*
 * Checks the log writer on real files in a temporary folder, with the clock supplied by the
 * platform substitutes. A message is written as the tick, a space, the text and a newline, and is
 * appended to the log in plugin.dataFolder. The fixture resets the plug-in state before it sets
 * that folder, and a missing or unusable folder must lose the line without an error.
 */
#include <gtest/gtest.h>

#include "plugin/platform/substitute/substitute.h"
#include "plugin/core/process.h"
#include "plugin/core/log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/plugin_state.h"

class LogTest : public testing::Test {
protected:
    void SetUp() override {
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        plugin.dataFolder = dir.path;
    }
    void TearDown() override { ResetPluginState(); }
    TempDir dir;
    platform::Substitutes* subs = nullptr;
};

TEST_F(LogTest, LineFormatAndOrder) {
    subs->clock.ticks = 123456789012ull;
    WriteLogLine("HOOK OK: first");
    WriteLogLine("second");
    subs->clock.ticks = 7;
    WriteLogLine("third");
    EXPECT_EQ(ReadFileBytes(dir.path / "Velmarra.log"), "123456789012 HOOK OK: first\n123456789012 second\n7 third\n");
}

TEST_F(LogTest, AppendsAndRecreatesAfterDeletion) {
    WriteFileBytes(dir.path / "Velmarra.log", "old\n");
    WriteLogLine("a");
    // The substitute clock stands at 1000 until a test changes it.
    EXPECT_EQ(ReadFileBytes(dir.path / "Velmarra.log"), "old\n1000 a\n");
    std::filesystem::remove(dir.path / "Velmarra.log");
    WriteLogLine("b");
    EXPECT_EQ(ReadFileBytes(dir.path / "Velmarra.log"), "1000 b\n");
}

TEST_F(LogTest, MultiLineMessageUnchanged) {
    WriteLogLine("one\ntwo");
    EXPECT_EQ(ReadFileBytes(dir.path / "Velmarra.log"), "1000 one\ntwo\n");
}

TEST_F(LogTest, NothingWrittenWithoutDataFolder) {
    plugin.dataFolder.clear();
    auto cwd = std::filesystem::current_path();
    // With an empty folder the bare file name would resolve against the working directory, so the
    // test moves there to catch a stray file.
    std::filesystem::current_path(dir.path);
    WriteLogLine("lost");
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "Velmarra.log"));
    EXPECT_TRUE(subs->files.calls.empty());
}

TEST_F(LogTest, UnwritableFileIsSilent) {
    plugin.dataFolder = dir.path / "missing-folder";
    EXPECT_NO_THROW(WriteLogLine("x"));
    EXPECT_FALSE(std::filesystem::exists(plugin.dataFolder / "Velmarra.log"));
}
