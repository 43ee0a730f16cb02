#include "plugin/runtime/hooks.h"

#include <cstring>
#include <exception>
#include <iterator>
#include <string>

#include "plugin/host/addresses.h"
#include "plugin/host/game.h"
#include "plugin/platform/platform.h"
#include "plugin/runtime/frame.h"
#include "plugin/runtime/guarded_pass.h"
#include "plugin/runtime/lifecycle.h"
#include "plugin/core/process.h"
#include "plugin/core/log.h"
#include "plugin/runtime/restart.h"
#include "plugin/core/settings.h"
#include "plugin/interface/menu_language_row.h"
#include "plugin/interface/ui_entries.h"
#include "plugin/interface/ui_pass.h"

HooksProcess hooksProcess;

namespace {

// Multiplayer clients of the game; the plug-in never runs beside one.
constexpr const char16_t* kMultiplayerModules[] = {u"samp.dll", u"omp-client.dll", u"client.dll"};

// The language row (page 33, row 3 of the pause-menu table) is taken over; the action byte of the
// row after it must show the layout the row was made for.
constexpr uint8_t kExpectedNextRowAction = 2;
constexpr uint32_t kRowRecordSize = 18;
constexpr uint32_t kRowRecordClearedOffset = 10;

bool IsSupportedExecutable() {
    platform::Services& sys = platform::Sys();
    // The signature is read only once the executable is known to lie where the game's image does.
    if (reinterpret_cast<uintptr_t>(sys.modules->ModuleHandle(nullptr)) != HostImageBase) return false;
    uint32_t signature;
    std::memcpy(&signature, reinterpret_cast<const void*>(HostCodeSignature), sizeof signature);
    return signature == HostCodeSignatureValues[0] || signature == HostCodeSignatureValues[1];
}

bool IsMultiplayerClientLoaded() {
    for (const char16_t* name : kMultiplayerModules)
        if (platform::Sys().modules->ModuleHandle(name) != nullptr) return true;
    return false;
}

// The log lines of a batch's outcome; null = none.
struct BatchLines {
    const char* installed;
    const char* unavailable;
};

BatchLines LinesOf(HookBatch batch) {
    switch (batch) {
        case HookBatch::Ui:
            return {"UI HOOK OK: phone and street renderer installed.", "UI hook unavailable; interface disabled."};
        case HookBatch::MeetingSprite: return {"HUD meeting sprite installed.", "HUD meeting sprite unavailable."};
        case HookBatch::Vitals: return {"HUD honor stats installed.", "HUD honor stats unavailable."};
        case HookBatch::ModernMenu: return {"MENU modern theme installed.", "MENU modern theme unavailable or disabled."};
        case HookBatch::LanguageGuard:
            return {"MENU language guard installed.", "MENU hooks unavailable; language guard off."};
        case HookBatch::Restart: return {nullptr, "WARNING: restart hook unavailable; timer-reset fallback active."};
        case HookBatch::Frame: break;
    }
    return {nullptr, nullptr};
}

// Redirects the rows of one batch: a row that takes any call alone, by RedirectCall; the others
// all or none.
bool InstallBatch(HookBatch batch) {
    std::vector<HookPatch> checked;
    for (const HookRow& row : HookTable()) {
        if (row.batch != batch) continue;
        if (row.expectedTarget == 0) {
            if (!RedirectCall(row.site, row.replacement, row.savedTarget)) return false;
        } else {
            checked.push_back({row.site, row.replacement, row.expectedTarget});
        }
    }
    return checked.empty() || ApplyPatchBatch(checked);
}

// Logs the outcome of a batch with its line, and passes the outcome on.
bool Logged(HookBatch batch, bool installed) {
    const BatchLines lines = LinesOf(batch);
    const char* line = installed ? lines.installed : lines.unavailable;
    if (line != nullptr) WriteLogLine(line);
    return installed;
}

// Repurposes one row of the game's pause-menu table as the plug-in's language row. The two bytes
// stay changed, and the row writable, for the life of the process.
bool InstallLanguageRow() {
    if (ReadSetting(setting::MenuLanguageRow, SettingsPath()) == 0) return false;
    if (HostMenuRowAction(kLanguageRowPage, kLanguageRowIndex + 1) != kExpectedNextRowAction) return false;
    uint8_t* record = &HostMenuRowAction(kLanguageRowPage, kLanguageRowIndex);
    uint32_t previous = 0;
    if (!platform::Sys().memory->Protect(record, kRowRecordSize, platform::Memory::kPageReadWrite, &previous))
        return false;
    record[0] = kLanguageRowAction;
    record[kRowRecordClearedOffset] = 0;
    uiEntriesProcess.languageRowEntry = reinterpret_cast<uintptr_t>(record);
    uiEntriesProcess.languageRowInstalled = 1;
    return true;
}

}  // namespace

const std::vector<HookRow>& HookTable() {
    static const std::vector<HookRow> table = [] {
        std::vector<HookRow> rows;
        auto add = [&](const char* name, uintptr_t site, uintptr_t expected, uintptr_t replacement, HookBatch batch,
                       uintptr_t* saved = nullptr) { rows.push_back({name, site, expected, replacement, batch, saved}); };
        add("FrameHook", HostFrameCallSite, 0, CodeAddress(&FrameHook), HookBatch::Frame, &hooksProcess.savedFrameTarget);
        add("UiFrameHook", HostRenderCallSite, 0, CodeAddress(&UiFrameHook), HookBatch::Ui, &hooksProcess.savedUiTarget);
        for (uintptr_t site : HostRadarBlipCallSites)
            add("RadarBlipOwnerHook", site, hostaddr::HostDrawRadarBlip.address, CodeAddress(&RadarBlipOwnerHook),
                HookBatch::MeetingSprite);
        add("RadarHeartSpriteHook", HostRadarSpriteCallSite, hostaddr::HostDrawSprite.address,
            CodeAddress(&RadarHeartSpriteHook), HookBatch::MeetingSprite);
        add("VitalsKeyHook", HostStatsKeyCallSite, hostaddr::HostIsStatsKeyDown.address, CodeAddress(&VitalsKeyHook),
            HookBatch::Vitals);
        add("ModernMenuBackgroundHook", HostMenuBackgroundCallSite, hostaddr::HostDrawRect.address,
            CodeAddress(&ModernMenuBackgroundHook), HookBatch::ModernMenu);
        add("SkipMenuSpriteHook", HostMenuSpriteCallSite, hostaddr::HostDrawSprite.address,
            CodeAddress(&SkipMenuSpriteHook), HookBatch::ModernMenu);
        for (uintptr_t site : HostMenuTextCallSites)
            add("ModernMenuTextHook", site, hostaddr::HostPrintText.address, CodeAddress(&ModernMenuTextHook),
                HookBatch::ModernMenu);
        add("MenuLanguageRowDrawHook", HostMenuDrawCallSite, hostaddr::HostMenuDraw.address,
            CodeAddress(&MenuLanguageRowDrawHook), HookBatch::LanguageGuard);
        for (uintptr_t site : HostMenuInputCallSites)
            add("MenuLanguageRowInputHook", site, hostaddr::HostMenuHandleInput.address,
                CodeAddress(&MenuLanguageRowInputHook), HookBatch::LanguageGuard);
        add("RestartHook", HostRestartCallSite, 0, CodeAddress(&RestartHook), HookBatch::Restart, &savedRestartTarget);
        return rows;
    }();
    return table;
}

std::vector<HookPatch> BatchPatches(HookBatch batch) {
    std::vector<HookPatch> patches;
    for (const HookRow& row : HookTable())
        if (row.batch == batch) patches.push_back({row.site, row.replacement, row.expectedTarget});
    return patches;
}

bool InstallMeetingSpriteHooks() { return InstallBatch(HookBatch::MeetingSprite); }

bool InstallModernMenuHooks() {
    if (ReadSetting(setting::ModernMenu, SettingsPath()) == 0) return false;
    return InstallBatch(HookBatch::ModernMenu);
}

bool InstallHudAndMenuHooks() {
    Logged(HookBatch::MeetingSprite, InstallMeetingSpriteHooks());
    uiEntriesProcess.vitalsHookInstalled = Logged(HookBatch::Vitals, InstallBatch(HookBatch::Vitals)) ? 1 : 0;
    Logged(HookBatch::ModernMenu, InstallModernMenuHooks());
    // The language row needs the guard: without it, neither is installed.
    if (!Logged(HookBatch::LanguageGuard, InstallBatch(HookBatch::LanguageGuard))) return false;
    return InstallLanguageRow();
}

bool InstallHooks() {
    if (!IsSupportedExecutable()) return false;
    if (IsMultiplayerClientLoaded()) return false;
    if (!InstallBatch(HookBatch::Frame)) return false;
    if (!Logged(HookBatch::Ui, InstallBatch(HookBatch::Ui))) {
        // The frame hook stays; with the plug-in disabled it only calls the game's own function.
        plugin.pluginDisabled = 1;
        return false;
    }
    WriteLogLine(InstallHudAndMenuHooks() ? "MENU language row installed."
                                          : "MENU native language row kept; mod language is in phone settings.");
    Logged(HookBatch::Restart, InstallBatch(HookBatch::Restart));
    return true;
}

extern "C" __attribute__((force_align_arg_pointer)) void UiFrameHook() {
    // The game's own drawing runs outside the guard: its exceptions are not the plug-in's to catch.
    reinterpret_cast<void (*)()>(hooksProcess.savedUiTarget)();
    RunGuardedPass(&DrawInterfaceFrame, &OnUiPassFailure);
}
