// The settings and bindings readers and writers over the real profile functions, side by side with
// the substitute the native suites use.
#include <gtest/gtest.h>

#include <windows.h>

#include "plugin/platform/substitute/substitute.h"
#include "plugin/platform/win32/win32.h"
#include "plugin/core/catalog.h"
#include "plugin/interface/language.h"
#include "plugin/core/bindings.h"
#include "plugin/core/process.h"
#include "plugin/core/settings.h"
#include "tests/support/settings_cases.h"
#include "tests/support/temp_dir.h"
#include "tests/support/plugin_state.h"

namespace {

// Holds two complete sets of services and lets a test switch between them by assigning one to
// platform::Sys(). The members depend on their order, as they are initialised from top to bottom:
// the substitutes are installed and copied, then the Win32 services are installed and copied.
// Moving `real` above `substitute` would leave both copies with the Win32 set.
struct Both : testing::Test {
    platform::Substitutes& subs = platform::UseSubstitutes();
    platform::Services substitute = platform::Sys();
    // The lambda lets UseWin32 run between the two copies, inside a member initialiser.
    platform::Services real = [] {
        platform::UseWin32();
        return platform::Sys();
    }();
    TempDir dir;
    std::filesystem::path file = dir.path / "settings.ini";

    // Runs `read` once over each implementation.
    template <typename F>
    void Each(F read) {
        // The real set goes first and the substitute stays installed on return, so a test that
        // needs the real functions after Each must assign them again.
        platform::Sys() = real;
        read("real");
        platform::Sys() = substitute;
        read("substitute");
    }
    void SetUp() override { ResetPluginState(); }
    void TearDown() override {
        // A test can end on either set, also when an ASSERT stops it halfway, so a known one is
        // put back before the state is reset. The members, and with them the folder, still exist
        // at this point.
        platform::Sys() = substitute;
        ResetPluginState();
    }
};

}  // namespace

TEST_F(Both, NumericKeys) {
    for (const auto& c : kNumericSettingCases) {
        WriteFileBytes(file, c.ini);
        // One expected value serves both implementations, and `which` in the message tells which
        // of them missed it.
        Each([&](const char* which) { EXPECT_EQ(ReadSetting(c.setting, file), c.expected) << which << ": " << c.name; });
    }
}

TEST_F(Both, LanguageCodes) {
    for (const auto& c : kLanguageSettingCases) {
        WriteFileBytes(file, c.ini);
        Each([&](const char* which) { EXPECT_EQ(ReadLanguageSetting(file), c.expected) << which << ": " << c.name; });
    }
}

TEST_F(Both, ControlsValues) {
    for (const auto& c : kControlsCases) {
        // The cases hold only the lines inside the section; the header is added here.
        WriteFileBytes(file, "[Controls]\r\n" + c.ini + "\r\n");
        Each([&](const char* which) {
            // The bindings are global. Without the reset, the second read could pass on values
            // that the first one left behind.
            ResetKeyBindings();
            ReadControls(file);
            const KeyBinding& b = keyBindings[static_cast<uint32_t>(c.action)];
            EXPECT_EQ(b.primary, c.primary) << which << ": " << c.name;
            EXPECT_EQ(b.alternate, c.alternate) << which << ": " << c.name;
        });
    }
}

TEST_F(Both, MissingFile) {
    auto absent = dir.path / "absent.ini";
    Each([&](const char* which) {
        // A value other than the default, so that 1.0 afterwards shows the read has set it and not
        // merely left it alone.
        plugin.uiScale = 3.0f;
        ReadStartupSettings(absent);
        EXPECT_FLOAT_EQ(plugin.uiScale, 1.0f) << which;
        EXPECT_EQ(ReadLanguageSetting(absent), 0u) << which;
        EXPECT_EQ(ReadFirstFrameSettings(absent).firstEventSeconds, 45u) << which;
        // The same idea for the bindings: with no file, ReadControls must bring the defaults back
        // over this entry.
        keyBindings[0] = {1, 2};
        ReadControls(absent);
        EXPECT_TRUE(keyBindings == kDefaultKeyBindings) << which;
    });
    // Reading must not create the file, with either implementation.
    EXPECT_FALSE(std::filesystem::exists(absent));
}

// Two sets of bindings, each written by both implementations and each file read by both, make
// eight round trips. Actions not changed below keep their defaults.
TEST_F(Both, BindingsWrittenByOneReadByTheOther) {
    KeyBindings changed = kDefaultKeyBindings;
    changed[0] = {0xBD, 0};     // minus
    changed[1] = {'G', 0xBD};
    changed[2] = {0xBC, 0};     // comma as primary
    changed[3] = {'J', 0xBC};   // comma as alternate
    changed[4] = {0xC0, 0xDE};  // keys without a name
    // An empty primary with an alternate must come back in the same places; E must not move up to
    // primary.
    changed[5] = {0, 'E'};
    for (const KeyBindings& bindings : {kDefaultKeyBindings, changed}) {
        for (bool realWrites : {true, false}) {
            // Each writer starts without a file, so lines from the round before cannot stand in
            // for something it failed to write.
            std::filesystem::remove(file);
            platform::Sys() = realWrites ? real : substitute;
            keyBindings = bindings;
            WriteControls(file);
            Each([&](const char* which) {
                // Every entry gets codes that `changed` does not set, so one that ReadControls
                // skips shows up as a mismatch.
                keyBindings.fill({0x99, 0x98});
                ReadControls(file);
                for (uint32_t i = 0; i < kControlActionCount; ++i) {
                    EXPECT_EQ(keyBindings[i].primary, bindings[i].primary) << which << " reads " << i;
                    EXPECT_EQ(keyBindings[i].alternate, bindings[i].alternate) << which << " reads " << i;
                }
            });
        }
    }
}

TEST_F(Both, DefaultTextThenWritesIntoIt) {
    platform::Sys() = real;
    ASSERT_TRUE(WriteDefaultSettingsIfMissing(file));
    // The second call finds the file and returns false; the comparison below then also shows that
    // it left the text as it was.
    EXPECT_FALSE(WriteDefaultSettingsIfMissing(file));
    EXPECT_EQ(ReadFileBytes(file), kExpectedDefaultSettingsText);
    Each([&](const char* which) {
        plugin.uiScale = 3.0f;
        // Both values are set away from their defaults, so the checks prove that they came from
        // the read.
        plugin.autoRestoreEnabled = false;
        ReadStartupSettings(file);
        EXPECT_FLOAT_EQ(plugin.uiScale, 1.0f) << which;
        EXPECT_TRUE(plugin.autoRestoreEnabled) << which;
        EXPECT_EQ(ReadLanguageSetting(file), 0u) << which;
    });

    // The phone's writes, made by the real functions, read back by both.
    plugin.dataFolder = dir.path;
    // Each has left the substitute installed, so the real set must be chosen again before the
    // writes.
    platform::Sys() = real;
    plugin.uiLanguage = 0;
    // CycleLanguage takes no path and works from plugin.dataFolder, set above. One step back from
    // 0 wraps round to 3, which is the value read below.
    CycleLanguage(-1);
    CycleUiScale(file);
    WriteSideEventsSetting(false, file);
    Each([&](const char* which) {
        EXPECT_EQ(ReadLanguageSetting(file), 3u) << which;
        EXPECT_EQ(ReadSetting(setting::ScalePercent, file), 110u) << which;
        EXPECT_FALSE(ReadFirstFrameSettings(file).sideEvents) << which;
        // No write above touches AutoRestore, so it must still read as true.
        EXPECT_TRUE(ReadSettingFlag(setting::AutoRestore, file)) << which;
    });
    // And the same writes made by the substitute.
    platform::Sys() = substitute;
    // Carries on from the state of the first round: the language steps from 3 round to 0, and the
    // scale goes from 110 to 125.
    CycleLanguage(1);
    CycleUiScale(file);
    WriteSideEventsSetting(true, file);
    Each([&](const char* which) {
        EXPECT_EQ(ReadLanguageSetting(file), 0u) << which;
        EXPECT_EQ(ReadSetting(setting::ScalePercent, file), 125u) << which;
        EXPECT_TRUE(ReadFirstFrameSettings(file).sideEvents) << which;
        EXPECT_EQ(ReadSetting(setting::AutoCloseSeconds, file), 0u) << which;
    });
}

TEST_F(Both, ShippedSettingsText) {
    // LF line ends and no line end after the last line: the profile functions read it all the same.
    WriteFileBytes(file, ReadFileBytes(VELMARRA_SOURCE_DIR "/data/settings.ini"));
    // Stops at once if no text was copied, before the reads below could answer with fallbacks.
    ASSERT_FALSE(ReadFileBytes(file).empty());
    Each([&](const char* which) {
        // A missing file gives 0 here, so 3 shows that the value really was read from the text.
        EXPECT_EQ(ReadLanguageSetting(file), 3u) << which;
        EXPECT_EQ(ReadSetting(setting::VoicePercent, file), 45u) << which;  // the last line
        EXPECT_EQ(ReadSetting(setting::HonorPercent, file), 10u) << which;
        EXPECT_EQ(ReadSetting(setting::ScalePercent, file), 100u) << which;
        EXPECT_TRUE(ReadSettingFlag(setting::ModernMenu, file)) << which;
    });
}
