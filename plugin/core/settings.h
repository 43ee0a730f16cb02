// settings.ini in the data folder, read and written through the profile-string interface. Every key
// has a built-in default, so the file only needs the keys a player changes. Each reader goes to the
// file itself when it needs its keys; nothing here caches a value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

// dataFolder / "settings.ini".
std::filesystem::path SettingsPath();

// A numeric key with its default and bounds. The profile interface returns the value as an unsigned
// 32-bit number, and it is clamped as one: a negative entry counts as a very large value.
struct NumericSetting {
    const char16_t* section;
    const char16_t* key;
    uint32_t fallback;
    uint32_t lower;
    uint32_t upper;
};

namespace setting {
inline constexpr uint32_t kAny = 0xFFFFFFFFu;
inline constexpr NumericSetting AutoRestore{u"World", u"AutoRestore", 1, 0, kAny};
inline constexpr NumericSetting SideEvents{u"World", u"SideEvents", 1, 0, kAny};
inline constexpr NumericSetting FirstEventSeconds{u"World", u"FirstEventSeconds", 45, 15, 300};
inline constexpr NumericSetting BatteryEvents{u"World", u"BatteryEvents", 1, 0, kAny};
inline constexpr NumericSetting ScalePercent{u"Interface", u"ScalePercent", 100, 75, 125};
inline constexpr NumericSetting AutoCloseSeconds{u"Interface", u"AutoCloseSeconds", 0, 0, 120};
inline constexpr NumericSetting ModernMenu{u"Interface", u"ModernMenu", 1, 0, kAny};
inline constexpr NumericSetting MenuLanguageRow{u"Interface", u"MenuLanguageRow", 0, 0, kAny};
inline constexpr NumericSetting ModTalkOverNative{u"Interface", u"ModTalkOverNative", 1, 0, kAny};
inline constexpr NumericSetting AudioEnabled{u"Audio", u"Enabled", 1, 0, kAny};
inline constexpr NumericSetting VoicePercent{u"Audio", u"VoicePercent", 45, 0, 100};
inline constexpr NumericSetting HonorPercent{u"Audio", u"HonorPercent", 10, 0, 100};
inline constexpr NumericSetting EnableReunion{u"Development", u"EnableReunion", 0, 0, kAny};
}  // namespace setting

// The value of a numeric key, clamped to its bounds; the default when the key is absent.
uint32_t ReadSetting(const NumericSetting& setting, const std::filesystem::path& file);
// A boolean key: true when its number is non-zero.
bool ReadSettingFlag(const NumericSetting& setting, const std::filesystem::path& file);

// The text start-up writes when there is no settings file (CR LF line ends, the last line ended).
extern const std::string_view kDefaultSettingsText;

// Creates the settings file with the default text when it does not exist; an existing file is never
// touched. Throws std::filesystem::filesystem_error when the existence test fails. A file that
// cannot be written is left so (every key then takes its default). True when the text was written.
bool WriteDefaultSettingsIfMissing(const std::filesystem::path& file);

// The start-up keys, in this order: [World] AutoRestore -> autoRestoreEnabled, [Interface]
// ScalePercent -> uiScale, [Interface] AutoCloseSeconds -> autoCloseSeconds, [Development]
// EnableReunion -> reunionEnabled.
void ReadStartupSettings(const std::filesystem::path& file);

// [Interface] Language, read into 16 units and compared exactly; any other code is Turkish (0).
uint32_t ReadLanguageSetting(const std::filesystem::path& file);

// The keys read at the first active frame of every session.
struct FirstFrameSettings {
    bool batteryEvents = true;
    bool sideEvents = true;
    bool modTalkOverNative = true;
    uint32_t firstEventSeconds = 45;
};
// Read in this order: [World] BatteryEvents, [World] SideEvents, [Interface] ModTalkOverNative,
// [World] FirstEventSeconds (15..300).
FirstFrameSettings ReadFirstFrameSettings(const std::filesystem::path& file);

struct AudioSettings {
    bool enabled = true;
    uint32_t voicePercent = 45;  // at most 100
    uint32_t honorPercent = 10;  // at most 100
};
AudioSettings ReadAudioSettings(const std::filesystem::path& file);

// The interface sizes in percent that the phone's scale row steps through.
inline constexpr uint32_t ScaleSteps[5] = {75, 90, 100, 110, 125};

// The scale in whole percent (scale x 100 + 0.5, truncated), as the phone shows it.
uint32_t ScalePercentOf(float scale);
// The first of ScaleSteps greater than the scale in percent, or 75 when none is.
uint32_t NextScalePercent(float scale);
// Steps uiScale to NextScalePercent and writes [Interface] ScalePercent; returns the new percent.
// The write's result is not looked at: a failed one lasts until the next start.
uint32_t CycleUiScale(const std::filesystem::path& file);

// Writes [World] SideEvents as "1" or "0" (the phone's settings page); the result is not looked at.
void WriteSideEventsSetting(bool enabled, const std::filesystem::path& file);
