// Fuzz target for the settings readers on any settings.ini, read through the profile substitute as
// Windows reads it. Every value comes out within its bounds, whatever the file holds. The phone's
// writers then change just their key: after the scale row and the side-event switch have written,
// the readers see the new values and every other key as before.
#include <cstddef>
#include <cstdint>

#include "plugin/core/bindings.h"
#include "plugin/core/process.h"
#include "plugin/core/settings.h"
#include "plugin/platform/substitute/substitute.h"
#include "tests/fuzz/scratch_file.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

struct Everything {
    bool autoRestore;
    float uiScale;
    uint32_t autoCloseSeconds;
    bool reunion;
    uint32_t language;
    FirstFrameSettings firstFrame;
    AudioSettings audio;
    bool modernMenu;
    bool menuLanguageRow;
    KeyBindings bindings;
};

Everything ReadEverything(const std::filesystem::path& file) {
    Everything e;
    ReadStartupSettings(file);
    e.autoRestore = plugin.autoRestoreEnabled;
    e.uiScale = plugin.uiScale;
    e.autoCloseSeconds = plugin.autoCloseSeconds;
    e.reunion = plugin.reunionEnabled;
    e.language = ReadLanguageSetting(file);
    e.firstFrame = ReadFirstFrameSettings(file);
    e.audio = ReadAudioSettings(file);
    e.modernMenu = ReadSettingFlag(setting::ModernMenu, file);
    e.menuLanguageRow = ReadSettingFlag(setting::MenuLanguageRow, file);
    ReadControls(file);
    e.bindings = keyBindings;
    return e;
}

bool SameExceptScaleAndSideEvents(const Everything& a, const Everything& b) {
    return a.autoRestore == b.autoRestore && a.autoCloseSeconds == b.autoCloseSeconds && a.reunion == b.reunion &&
           a.language == b.language && a.firstFrame.batteryEvents == b.firstFrame.batteryEvents &&
           a.firstFrame.modTalkOverNative == b.firstFrame.modTalkOverNative &&
           a.firstFrame.firstEventSeconds == b.firstFrame.firstEventSeconds && a.audio.enabled == b.audio.enabled &&
           a.audio.voicePercent == b.audio.voicePercent && a.audio.honorPercent == b.audio.honorPercent &&
           a.modernMenu == b.modernMenu && a.menuLanguageRow == b.menuLanguageRow && a.bindings == b.bindings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::Substitutes& substitutes = platform::UseSubstitutes();
    static ScratchFile settings("settings.ini");
    (void)substitutes;
    settings.Write(data, size);

    const Everything before = ReadEverything(settings.file);
    const uint32_t percent = ScalePercentOf(before.uiScale);
    Check(percent >= 75 && percent <= 125);
    Check(before.autoCloseSeconds <= 120);
    Check(before.language <= 3);
    Check(before.firstFrame.firstEventSeconds >= 15 && before.firstFrame.firstEventSeconds <= 300);
    Check(before.audio.voicePercent <= 100 && before.audio.honorPercent <= 100);

    const uint32_t next = CycleUiScale(settings.file);
    WriteSideEventsSetting(!before.firstFrame.sideEvents, settings.file);
    const Everything after = ReadEverything(settings.file);
    Check(ScalePercentOf(after.uiScale) == next);
    Check(after.firstFrame.sideEvents == !before.firstFrame.sideEvents);
    Check(SameExceptScaleAndSideEvents(before, after));
    return 0;
}
