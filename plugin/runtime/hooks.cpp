#include "plugin/runtime/hooks.h"

#include <cstring>
#include <exception>
#include <iterator>
#include <string>

#include "plugin/host/addresses.h"
#include "plugin/host/game.h"
#include "plugin/core/notice.h"
#include "plugin/platform/platform.h"
#include "plugin/runtime/frame.h"
#include "plugin/core/process.h"
#include "plugin/core/log.h"
#include "plugin/runtime/restart.h"
#include "plugin/core/settings.h"
#include "plugin/interface/ui_entries.h"

HooksProcess hooksProcess;

namespace {

// Multiplayer clients of the game; the plug-in never runs beside one.
constexpr const char16_t* kMultiplayerModules[] = {u"samp.dll", u"omp-client.dll", u"client.dll"};

// The language row: page 33, row 3 of the pause-menu table is taken over; the action byte of the
// row after it must show the layout the row was made for.
constexpr uint32_t kLanguageRowPage = 33;
constexpr uint32_t kLanguageRowIndex = 3;
constexpr uint8_t kLanguageRowAction = 0x42;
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

struct GuardSite {
    uintptr_t site;
    uintptr_t gameTarget;
    uintptr_t replacement;
};

// The language guard: the menu's drawing step and its two per-row input calls. They go in together
// or not at all, and only where each still calls exactly the game's function.
bool InstallMenuLanguageGuard() {
    const GuardSite sites[3] = {
        {HostMenuDrawCallSite, hostaddr::HostMenuDraw.address, CodeAddress(&MenuLanguageRowDrawHook)},
        {HostMenuInputCallSites[0], hostaddr::HostMenuHandleInput.address, CodeAddress(&MenuLanguageRowInputHook)},
        {HostMenuInputCallSites[1], hostaddr::HostMenuHandleInput.address, CodeAddress(&MenuLanguageRowInputHook)},
    };
    for (const GuardSite& s : sites) {
        if (CallTargetAt(s.site) != s.gameTarget) {
            WriteLogLine("MENU hooks unavailable; language guard off.");
            return false;
        }
    }
    for (const GuardSite& s : sites) {
        if (RedirectCallChecked(s.site, s.replacement, s.gameTarget)) continue;
        // Put back every site that now calls the replacement; one taken by someone else stays theirs.
        for (const GuardSite& undo : sites) RedirectCallChecked(undo.site, undo.gameTarget, undo.replacement);
        WriteLogLine("MENU hooks unavailable; language guard off.");
        return false;
    }
    WriteLogLine("MENU language guard installed.");
    return true;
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
    hooksProcess.languageRowEntry = reinterpret_cast<uintptr_t>(record);
    hooksProcess.languageRowInstalled = 1;
    return true;
}

// The UI pass failed: what it left on screen is taken away; the next drawn frame runs it again.
void AfterUiPassFailure(const char* message) {
    // Closing the phone, which gives the player the controls back, goes here.
    EndNotice();
    if (message == nullptr) return;
    try {
        WriteLogLine(std::string("UI: ") + message);
    } catch (...) {
        // A line that cannot be built is lost; nothing may leave towards the game.
    }
}

}  // namespace

std::vector<HookPatch> MeetingSpriteBatch() {
    const uintptr_t blipHook = CodeAddress(&RadarBlipOwnerHook);
    return {
        {HostRadarBlipCallSites[0], blipHook, hostaddr::HostDrawRadarBlip.address},
        {HostRadarBlipCallSites[1], blipHook, hostaddr::HostDrawRadarBlip.address},
        {HostRadarSpriteCallSite, CodeAddress(&RadarHeartSpriteHook), hostaddr::HostDrawSprite.address},
    };
}

std::vector<HookPatch> ModernMenuBatch() {
    std::vector<HookPatch> rows;
    rows.reserve(2 + std::size(HostMenuTextCallSites));
    rows.push_back({HostMenuBackgroundCallSite, CodeAddress(&ModernMenuBackgroundHook), hostaddr::HostDrawRect.address});
    rows.push_back({HostMenuSpriteCallSite, CodeAddress(&SkipMenuSpriteHook), hostaddr::HostDrawSprite.address});
    for (uintptr_t site : HostMenuTextCallSites)
        rows.push_back({site, CodeAddress(&ModernMenuTextHook), hostaddr::HostPrintText.address});
    return rows;
}

bool InstallMeetingSpriteHooks() { return ApplyPatchBatch(MeetingSpriteBatch()); }

bool InstallModernMenuHooks() {
    if (ReadSetting(setting::ModernMenu, SettingsPath()) == 0) return false;
    return ApplyPatchBatch(ModernMenuBatch());
}

bool InstallHudAndMenuHooks() {
    WriteLogLine(InstallMeetingSpriteHooks() ? "HUD meeting sprite installed." : "HUD meeting sprite unavailable.");
    hooksProcess.vitalsHookInstalled = RedirectCallChecked(HostStatsKeyCallSite, CodeAddress(&VitalsKeyHook),
                                              hostaddr::HostIsStatsKeyDown.address)
                              ? 1
                              : 0;
    WriteLogLine(hooksProcess.vitalsHookInstalled ? "HUD honor stats installed." : "HUD honor stats unavailable.");
    WriteLogLine(InstallModernMenuHooks() ? "MENU modern theme installed."
                                          : "MENU modern theme unavailable or disabled.");
    if (!InstallMenuLanguageGuard()) return false;
    return InstallLanguageRow();
}

bool InstallHooks() {
    if (!IsSupportedExecutable()) return false;
    if (IsMultiplayerClientLoaded()) return false;
    if (!RedirectCall(HostFrameCallSite, CodeAddress(&FrameHook), &hooksProcess.savedFrameTarget)) return false;
    if (!RedirectCall(HostRenderCallSite, CodeAddress(&UiFrameHook), &hooksProcess.savedUiTarget)) {
        // The frame hook stays; with the plug-in disabled it only calls the game's own function.
        plugin.pluginDisabled = 1;
        WriteLogLine("UI hook unavailable; interface disabled.");
        return false;
    }
    WriteLogLine("UI HOOK OK: phone and street renderer installed.");
    WriteLogLine(InstallHudAndMenuHooks() ? "MENU language row installed."
                                          : "MENU native language row kept; mod language is in phone settings.");
    if (!RedirectCall(HostRestartCallSite, CodeAddress(&RestartHook), &savedRestartTarget))
        WriteLogLine("WARNING: restart hook unavailable; timer-reset fallback active.");
    return true;
}

void RunGuardedUiPass(void (*pass)()) {
    try {
        pass();
    } catch (const std::exception& e) {
        AfterUiPassFailure(e.what());
    } catch (...) {
        // Not a standard exception: there is no message to log.
        AfterUiPassFailure(nullptr);
    }
}

extern "C" __attribute__((force_align_arg_pointer)) void UiFrameHook() {
    // The game's own drawing runs outside the guard: its exceptions are not the plug-in's to catch.
    reinterpret_cast<void (*)()>(hooksProcess.savedUiTarget)();
    RunGuardedUiPass(&DrawInterfaceFrame);
}
