/*
 * Turns the profile entries of an ini file into clamped numbers, flags and a language index, and
 * writes single keys back. Numeric reads all pass through ReadSetting, so bounds are applied in
 * one place. ReadStartupSettings and CycleUiScale store into the shared plugin record, while the
 * first-frame and audio readers return plain structs to their caller.
 */
#include "plugin/core/settings.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "plugin/platform/platform.h"
#include "plugin/core/catalog.h"
#include "plugin/core/process.h"

// While dataFolder is still empty this yields the bare relative name, so start-up has to set the
// folder first.
std::filesystem::path SettingsPath() { return plugin.dataFolder / "settings.ini"; }

uint32_t ReadSetting(const NumericSetting& setting, const std::filesystem::path& file) {
    uint32_t value = platform::Sys().profile->GetInt(setting.section, setting.key,
                                                    static_cast<int32_t>(setting.fallback), file);
    // The clamp is unsigned: a ScalePercent of -5 arrives as 4294967291 and ends at 125, not at
    // 75.
    return std::min(std::max(value, setting.lower), setting.upper);
}

bool ReadSettingFlag(const NumericSetting& setting, const std::filesystem::path& file) {
    return ReadSetting(setting, file) != 0;
}

// The values repeat the fallbacks of the matching NumericSetting entries; change both together.
const std::string_view kDefaultSettingsText =
    "[World]\r\n"
    "AutoRestore=1\r\n"
    "; Set 0 to disable natural returns. F9 still allows a manual reunion.\r\n"
    "\r\n"
    "[Interface]\r\n"
    "ScalePercent=100\r\n"
    "AutoCloseSeconds=0\r\n";

bool WriteDefaultSettingsIfMissing(const std::filesystem::path& file) {
    platform::Files& files = *platform::Sys().files;
    std::error_code error;
    bool exists = files.Exists(file, error);
    // A failed test must not count as "missing", or the create below would run on a file that may
    // exist.
    if (error) throw std::filesystem::filesystem_error("exists", file, error);
    if (exists) return false;
    // The line ends are written as CR LF explicitly, as a text-mode write on Windows leaves them.
    platform::Files::Handle handle = files.CreateForWrite(file);
    if (!handle) return false;
    bool written = files.Write(handle, kDefaultSettingsText.data(), kDefaultSettingsText.size());
    // Closed even after a failed write, so the handle is released on both paths.
    bool closed = files.Close(handle);
    return written && closed;
}

void ReadStartupSettings(const std::filesystem::path& file) {
    plugin.autoRestoreEnabled = ReadSettingFlag(setting::AutoRestore, file);
    plugin.uiScale = static_cast<float>(ReadSetting(setting::ScalePercent, file)) / 100.0f;
    plugin.autoCloseSeconds = ReadSetting(setting::AutoCloseSeconds, file);
    plugin.reunionEnabled = ReadSettingFlag(setting::EnableReunion, file);
}

uint32_t ReadLanguageSetting(const std::filesystem::path& file) {
    return ParseLanguageCode(platform::Sys().profile->GetString(u"Interface", u"Language", u"tr", 16, file));
}

FirstFrameSettings ReadFirstFrameSettings(const std::filesystem::path& file) {
    FirstFrameSettings s;
    s.batteryEvents = ReadSettingFlag(setting::BatteryEvents, file);
    s.sideEvents = ReadSettingFlag(setting::SideEvents, file);
    s.modTalkOverNative = ReadSettingFlag(setting::ModTalkOverNative, file);
    s.firstEventSeconds = ReadSetting(setting::FirstEventSeconds, file);
    return s;
}

AudioSettings ReadAudioSettings(const std::filesystem::path& file) {
    AudioSettings s;
    s.enabled = ReadSettingFlag(setting::AudioEnabled, file);
    s.voicePercent = ReadSetting(setting::VoicePercent, file);
    s.honorPercent = ReadSetting(setting::HonorPercent, file);
    return s;
}

// The added half rounds to the nearest percent: 0.9f is slightly below 0.9 and would otherwise
// truncate to 89 instead of 90.
uint32_t ScalePercentOf(float scale) {
    double percent = static_cast<double>(scale) * 100.0 + 0.5;
    // uiScale always comes from a clamped setting; a damaged value must not make the cast undefined.
    if (!(percent >= 0.0)) return 0;
    // Also catches infinity; the negated test above catches NaN.
    if (percent >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(percent);
}

uint32_t NextScalePercent(float scale) {
    uint32_t current = ScalePercentOf(scale);
    // Relies on ScaleSteps ascending: 80 goes to 90, 100 to 110, and 125 wraps to 75.
    for (uint32_t step : ScaleSteps)
        if (step > current) return step;
    return ScaleSteps[0];
}

uint32_t CycleUiScale(const std::filesystem::path& file) {
    uint32_t next = NextScalePercent(plugin.uiScale);
    plugin.uiScale = static_cast<float>(next) / 100.0f;
    std::string digits = std::to_string(next);
    // The digits are plain ASCII, so widening them char by char is exact.
    platform::Sys().profile->WriteString(u"Interface", u"ScalePercent", std::u16string(digits.begin(), digits.end()),
                                         file);
    return next;
}

void WriteSideEventsSetting(bool enabled, const std::filesystem::path& file) {
    platform::Sys().profile->WriteString(u"World", u"SideEvents", enabled ? u"1" : u"0", file);
}
