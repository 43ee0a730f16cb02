/*
 * Checks how settings.ini is read, written and created, each test with a file in its own temporary
 * folder. Start-up keys land in the process-wide plugin record, while the first-frame and audio
 * keys come back as values. Missing keys and missing files give defaults, and numbers out of range
 * are clamped. The write tests go through the substitute profile and files, so that failures can
 * be forced, and read the result back through the same functions the plug-in uses.
 */
#include <gtest/gtest.h>

#include "plugin/platform/substitute/substitute.h"
#include "plugin/core/process.h"
#include "plugin/core/settings.h"
#include "tests/support/settings_cases.h"
#include "tests/support/temp_dir.h"
#include "tests/support/plugin_state.h"

namespace {

// The substitutes are in place before SetUp runs, as subs is initialised with the object. dir must
// stay declared before file, whose initialiser uses it.
struct SettingsTest : testing::Test {
    platform::Substitutes& subs = platform::UseSubstitutes();
    TempDir dir;
    std::filesystem::path file = dir.path / "settings.ini";
    void SetUp() override { ResetPluginState(); }
    void TearDown() override { ResetPluginState(); }
};

}  // namespace

// Every row is read twice, as a number and as a flag. The flag is true for any value other than 0
// after clamping, not just for 1.
TEST_F(SettingsTest, NumericKeysClampAsUnsigned) {
    for (const auto& c : kNumericSettingCases) {
        WriteFileBytes(file, c.ini);
        EXPECT_EQ(ReadSetting(c.setting, file), c.expected) << c.name;
        EXPECT_EQ(ReadSettingFlag(c.setting, file), c.expected != 0) << c.name;
    }
}

TEST_F(SettingsTest, LanguageCodes) {
    for (const auto& c : kLanguageSettingCases) {
        WriteFileBytes(file, c.ini);
        EXPECT_EQ(ReadLanguageSetting(file), c.expected) << c.name;
    }
    // A missing file gives 0, the same code as the default language.
    EXPECT_EQ(ReadLanguageSetting(dir.path / "absent.ini"), 0u);
}

TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
    auto absent = dir.path / "absent.ini";
    // All four start away from their defaults, so the checks below show that ReadStartupSettings
    // writes the defaults and does not merely leave old values alone.
    plugin.uiScale = 2.0f;
    plugin.autoRestoreEnabled = false;
    plugin.autoCloseSeconds = 77;
    plugin.reunionEnabled = true;
    ReadStartupSettings(absent);
    EXPECT_TRUE(plugin.autoRestoreEnabled);
    EXPECT_FLOAT_EQ(plugin.uiScale, 1.0f);
    EXPECT_EQ(plugin.autoCloseSeconds, 0u);
    EXPECT_FALSE(plugin.reunionEnabled);

    FirstFrameSettings f = ReadFirstFrameSettings(absent);
    EXPECT_TRUE(f.batteryEvents);
    EXPECT_TRUE(f.sideEvents);
    EXPECT_TRUE(f.modTalkOverNative);
    EXPECT_EQ(f.firstEventSeconds, 45u);

    AudioSettings a = ReadAudioSettings(absent);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.voicePercent, 45u);
    EXPECT_EQ(a.honorPercent, 10u);
    // The two flags have opposite defaults, so a missing key cannot simply be read as off.
    EXPECT_FALSE(ReadSettingFlag(setting::MenuLanguageRow, absent));
    EXPECT_TRUE(ReadSettingFlag(setting::ModernMenu, absent));
}

// Every key differs from its default, so a key that is not read shows up. Some are also out of
// range, to show the clamping on the way to the field.
TEST_F(SettingsTest, StartupAndFirstFrameKeysReachTheirValues) {
    WriteFileBytes(file,
                   "[World]\r\nAutoRestore=0\r\nSideEvents=0\r\nFirstEventSeconds=5\r\nBatteryEvents=0\r\n"
                   "[Interface]\r\nScalePercent=110\r\nAutoCloseSeconds=500\r\nModTalkOverNative=0\r\n"
                   "[Audio]\r\nEnabled=0\r\nVoicePercent=250\r\nHonorPercent=7\r\n"
                   "[Development]\r\nEnableReunion=1\r\n");
    ReadStartupSettings(file);
    EXPECT_FALSE(plugin.autoRestoreEnabled);
    // The file holds a whole percent and the plug-in a factor: 110 becomes 110 / 100 = 1.1.
    EXPECT_FLOAT_EQ(plugin.uiScale, 1.1f);
    // 500 is cut to the upper limit of 120.
    EXPECT_EQ(plugin.autoCloseSeconds, 120u);
    EXPECT_TRUE(plugin.reunionEnabled);

    FirstFrameSettings f = ReadFirstFrameSettings(file);
    EXPECT_FALSE(f.batteryEvents);
    EXPECT_FALSE(f.sideEvents);
    EXPECT_FALSE(f.modTalkOverNative);
    // 5 is raised to the lower limit of 15.
    EXPECT_EQ(f.firstEventSeconds, 15u);

    AudioSettings a = ReadAudioSettings(file);
    EXPECT_FALSE(a.enabled);
    // 250 is cut to 100, while the 7 of HonorPercent is in range and passes unchanged.
    EXPECT_EQ(a.voicePercent, 100u);
    EXPECT_EQ(a.honorPercent, 7u);
}

// Nothing is remembered between reads: once the file is gone, 45 seconds apply again and not the
// 200 read before.
TEST_F(SettingsTest, RemovedFileMeansDefaultsAtTheNextRead) {
    WriteFileBytes(file, "[World]\r\nSideEvents=0\r\nFirstEventSeconds=200\r\n");
    EXPECT_FALSE(ReadFirstFrameSettings(file).sideEvents);
    std::filesystem::remove(file);
    FirstFrameSettings f = ReadFirstFrameSettings(file);
    EXPECT_TRUE(f.sideEvents);
    EXPECT_EQ(f.firstEventSeconds, 45u);
}

// The scale is rounded to a whole percent, and the next step is the first of 75, 90, 100, 110 and
// 125 above it. Where none is above, it starts over at 75: 0.8 gives 80 and so 90, while 3.0 gives
// 300 and so 75.
TEST_F(SettingsTest, ScaleCycle) {
    struct Step { float scale; uint32_t next; };
    const Step steps[] = {
        {0.75f, 90}, {0.9f, 100}, {1.0f, 110}, {1.1f, 125}, {1.25f, 75},
        {0.8f, 90},                // between steps: the next step up
        {1.24f, 125}, {1.26f, 75},
        {0.7449f, 75},             // 74.99 rounds to 74
        {0.7451f, 90},             // 75.01 rounds to 75
        {3.0f, 75}, {0.0f, 75}, {-1.0f, 75},
    };
    for (const auto& s : steps) EXPECT_EQ(NextScalePercent(s.scale), s.next) << s.scale;
    EXPECT_EQ(ScalePercentOf(1.1f), 110u);
    // 0.9f lies slightly below 0.9, so cutting off the fraction could give 89. The next step would
    // then be 90 again and the cycle would stick.
    EXPECT_EQ(ScalePercentOf(0.9f), 90u);

    // A whole round from the default comes back to it, each step written and read back the same.
    WriteFileBytes(file, "[Interface]\r\nScalePercent=100\r\n");
    ReadStartupSettings(file);
    const uint32_t round[] = {110, 125, 75, 90, 100};
    for (uint32_t expected : round) {
        EXPECT_EQ(CycleUiScale(file), expected);
        EXPECT_FLOAT_EQ(plugin.uiScale, static_cast<float>(expected) / 100.0f);
        EXPECT_EQ(ReadSetting(setting::ScalePercent, file), expected);
        float kept = plugin.uiScale;
        ReadStartupSettings(file);
        // Compared exactly, not nearly: the scale set by the cycle and the one read back from the
        // file must be the same float, or it would shift at the next start.
        EXPECT_EQ(plugin.uiScale, kept);
    }
}

// The new scale applies to the running game even if it cannot be stored. 125 is the last step, so
// the cycle goes to 75.
TEST_F(SettingsTest, FailedScaleWriteStillSwitchesTheScale) {
    plugin.uiScale = 1.25f;
    subs.profile.failWrites = true;
    EXPECT_EQ(CycleUiScale(file), 75u);
    EXPECT_FLOAT_EQ(plugin.uiScale, 0.75f);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SettingsTest, SideEventsWrittenAsOneOrZero) {
    WriteFileBytes(file, "[World]\r\nAutoRestore=1\r\n");
    WriteSideEventsSetting(false, file);
    // The raw text is checked as well, because a flag reads as true for other numbers than 1.
    EXPECT_EQ(subs.profile.GetString(u"World", u"SideEvents", u"", 16, file), u"0");
    EXPECT_FALSE(ReadFirstFrameSettings(file).sideEvents);
    WriteSideEventsSetting(true, file);
    EXPECT_EQ(subs.profile.GetString(u"World", u"SideEvents", u"", 16, file), u"1");
    EXPECT_TRUE(ReadFirstFrameSettings(file).sideEvents);
}

TEST_F(SettingsTest, DefaultTextWrittenOnceAndNeverOver) {
    // The result tells whether the text was written: true here, false below where a file already
    // exists.
    EXPECT_TRUE(WriteDefaultSettingsIfMissing(file));
    EXPECT_EQ(ReadFileBytes(file), kExpectedDefaultSettingsText);

    ReadStartupSettings(file);
    EXPECT_TRUE(plugin.autoRestoreEnabled);
    EXPECT_FLOAT_EQ(plugin.uiScale, 1.0f);
    EXPECT_EQ(ReadLanguageSetting(file), 0u);  // Turkish: the plug-in's own default

    // A player's change survives every later start.
    WriteFileBytes(file, "[Interface]\r\nLanguage=en\r\n");
    EXPECT_FALSE(WriteDefaultSettingsIfMissing(file));
    EXPECT_EQ(ReadFileBytes(file), "[Interface]\r\nLanguage=en\r\n");
}

TEST_F(SettingsTest, DefaultTextFailures) {
    // The existence test failing is a start-up error.
    subs.files.failing = {platform::FileOp::Exists};
    EXPECT_THROW(WriteDefaultSettingsIfMissing(file), std::filesystem::filesystem_error);

    // A file that cannot be created leaves every key at its default.
    for (auto op : {platform::FileOp::Create, platform::FileOp::Write}) {
        // Replaces the set, so Exists works again and only this one operation fails.
        subs.files.failing = {op};
        EXPECT_FALSE(WriteDefaultSettingsIfMissing(file));
        // A failed write may leave a created file behind. It has to go, or the next existence test
        // would find it and the write would not be tried.
        std::filesystem::remove(file);
    }
    subs.files.failing.clear();
    ReadStartupSettings(file);
    EXPECT_FLOAT_EQ(plugin.uiScale, 1.0f);
    EXPECT_TRUE(plugin.autoRestoreEnabled);
}

// Only the path is built; the folder does not exist here and need not.
TEST_F(SettingsTest, PathIsInTheDataFolder) {
    plugin.dataFolder = dir.path / "Velmarra";
    EXPECT_EQ(SettingsPath(), dir.path / "Velmarra" / "settings.ini");
}

// Pins the settings.ini of the source tree byte for byte, with bare line feeds and no line end
// after the last key. Any edit to that file has to be made here too.
TEST_F(SettingsTest, ShippedSettingsText) {
    const std::string shipped = ReadFileBytes(VELMARRA_SOURCE_DIR "/data/settings.ini");
    EXPECT_EQ(shipped,
              "[World]\nAutoRestore=1\nSideEvents=1\nFirstEventSeconds=45\n\n"
              "[Interface]\nScalePercent=100\nAutoCloseSeconds=0\nLanguage=en\nModernMenu=1\n\n"
              "[Audio]\nEnabled=1\nHonorPercent=10\nVoicePercent=45");

    WriteFileBytes(file, shipped);
    // en is code 3, so the shipped file picks another language than the 0 that applies when the
    // key is missing.
    EXPECT_EQ(ReadLanguageSetting(file), 3u);
    ReadStartupSettings(file);
    EXPECT_TRUE(plugin.autoRestoreEnabled);
    EXPECT_FLOAT_EQ(plugin.uiScale, 1.0f);
    EXPECT_EQ(plugin.autoCloseSeconds, 0u);
    EXPECT_FALSE(plugin.reunionEnabled);
    FirstFrameSettings f = ReadFirstFrameSettings(file);
    EXPECT_TRUE(f.sideEvents);
    EXPECT_EQ(f.firstEventSeconds, 45u);
    AudioSettings a = ReadAudioSettings(file);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.voicePercent, 45u);
    EXPECT_EQ(a.honorPercent, 10u);
    // Neither section is shipped, so reunionEnabled above is false by default and not because of a
    // key in the file.
    EXPECT_EQ(shipped.find("[Controls]"), std::string::npos);
    EXPECT_EQ(shipped.find("[Development]"), std::string::npos);
}
