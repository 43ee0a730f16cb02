/*
 * Draws the plug-in's interface for one frame. DrawInterfaceFrame first rules out frames where
 * nothing may be drawn or nothing is there to show, then works out the scales, saves the game's
 * text state and draws the phone or the street panel, with the notice last. The phone's draw list
 * is kept in uiPassProcess between frames, while the status panel and the notice are built anew in
 * each frame they appear.
 */
#include "plugin/interface/ui_pass.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "plugin/core/bindings.h"
#include "plugin/core/catalog.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/core/text.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/interface/phone_screen.h"
#include "plugin/interface/radar_icons.h"
#include "plugin/interface/status_panel.h"
#include "plugin/interface/ui_entries.h"
#include "plugin/media/font_state.h"
#include "plugin/media/phone_state.h"
#include "plugin/media/text_textures.h"
#include "plugin/social/battery.h"
#include "plugin/social/directions.h"
#include "plugin/social/encounters.h"
#include "plugin/social/invitations.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/speech.h"
#include "plugin/social/street_panel.h"

UiPassProcess uiPassProcess;

namespace {

constexpr int32_t kMinWidth = 320, kMinHeight = 200, kMaxSide = 16384;
// Rebuilding on a timer keeps the clock in the status bar current even when nothing sets
// phoneRedraw.
constexpr uint32_t kPhoneRebuildMs = 250;

// The notice at the top left, in the base frame only: the scale setting does not apply to it.
constexpr float kNoticeFadeInMs = 160.0f, kNoticeFadeOutMs = 380.0f;
constexpr uint32_t kNoticeWrapChars = 56;
constexpr size_t kNoticeMaxLines = 3;
constexpr UiColour kNoticeInk{240, 233, 215, 255};

bool IsPaused() { return HostMenuActive() != 0 || HostPauseFlagA() != 0 || HostPauseFlagB() != 0; }

bool AnyLiveAppointment() {
    return std::any_of(worldRecord.appointments.begin(), worldRecord.appointments.end(), IsAppointmentLive);
}

// Changes the game's text state, so it may only run once a SavedFontState exists to restore it.
void ApplyTextSettings(int32_t w) {
    HostSetFontOption1();
    HostSetFontOption2();
    HostSetFontOption3();
    HostSetFontOption4();
    HostSetFontOption5();
    HostSetFontOption6();
    HostSetFontOption7();
    HostSetFontOption8();
    HostSetFontOption9();
    HostSetFontWrapX(static_cast<float>(w) - 8.0f);
}

void DrawStatusPanel(int32_t w, int32_t h) {
    std::array<float, 5> stats;
    for (size_t i = 0; i < stats.size(); ++i) stats[i] = HostGetStat(kStatusPanelStats[i]);
    const DrawList panel = BuildStatusPanel(worldRecord.honor, stats, static_cast<float>(w), static_cast<float>(h));
    DrawDrawList(panel, 1.0f, 0.0f, 0.0f, false);
}

void DrawPhone(uint32_t now, const UiFrame& frame) {
    if (phoneSession.phoneRedraw || IsDeadlinePassed(now, uiPassProcess.nextRebuild)) {
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02u:%02u", unsigned{HostClockHour()}, unsigned{HostClockMinute()});
        uiPassProcess.phoneList = BuildPhoneScreen(worldRecord, phoneState, clock);
        phoneSession.phoneRedraw = 0;
        uiPassProcess.nextRebuild = DeadlineAfter(now, kPhoneRebuildMs);
    }
    // The list stays in phone units; scale and origin are applied here, so a new screen size or
    // scale setting needs no rebuild.
    DrawDrawList(uiPassProcess.phoneList, frame.scale, frame.phoneX, frame.phoneY, true);
    if (phoneState.page == PhonePage::MeetingsList || phoneState.page == PhonePage::MeetingDetails) {
        const float s = frame.scale;
        // This icon is drawn directly instead of through the list, so it must come after the list
        // to lie on top of the screen and has to apply the phone's scale and origin itself.
        DrawMeetingSprite(frame.phoneX + 40.0f * s, frame.phoneY + 151.0f * s, 28.0f * s, 28.0f * s, 255);
    }
}

void DrawNotice(uint32_t now, float b, int32_t w) {
    const float left = 28.0f * b, top = 26.0f * b;
    const float width = std::min(static_cast<float>(w) - 56.0f * b, 560.0f * b);
    // Looked up in every frame, so a notice on display follows a change of language. Lines break
    // by character count, not by measured width.
    std::vector<std::string> lines =
        WrapUtf8Lines(LookupText(languageCatalog, notice.text, plugin.uiLanguage, 0), kNoticeWrapChars);
    if (lines.size() > kNoticeMaxLines) lines.resize(kNoticeMaxLines);
    const float height = (static_cast<float>(lines.size()) * 25.0f + 18.0f) * b;

    const float age = static_cast<float>(now - notice.startTick);
    // The caller has checked that endTick has not passed; otherwise this unsigned difference would
    // wrap to a huge value and the notice would show at full strength.
    const float remaining = static_cast<float>(notice.endTick - now);
    // The smallest factor wins. At age 80 ms with 2000 ms left the fade is 0.5, and alpha(205)
    // gives 102.
    const float fade = std::min({1.0f, age / kNoticeFadeInMs, remaining / kNoticeFadeOutMs});
    const auto alpha = [fade](float k) {
        return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(k * fade), 0, 255));
    };

    struct Piece {
        float left, top, right, bottom;
        UiColour colour;
    };
    // Drawn in this order: the panel comes first so that the rules and the accent bar lie on it.
    const Piece pieces[] = {
        {left, top, left + width, top + height, {8, 8, 7, alpha(205)}},                    // panel
        {left, top, left + width, top + b, {240, 233, 215, alpha(110)}},                   // top rule
        {left, top + height - b, left + width, top + height, {240, 233, 215, alpha(60)}},  // bottom rule
        {left, top, left + 3.0f * b, top + height, {196, 52, 42, alpha(255)}},             // accent bar
    };
    for (const Piece& p : pieces) {
        // The game takes left, bottom, right, top, unlike the order in Piece.
        const float corners[4] = {p.left, p.bottom, p.right, p.top};
        const uint32_t colour = UiColourValue(p.colour);
        HostDrawRect(corners, &colour);
    }
    UiColour ink = kNoticeInk;
    ink.a = alpha(255);
    for (size_t i = 0; i < lines.size(); ++i) {
        DrawCatalogText(48.0f * b, top + (10.0f + 25.0f * static_cast<float>(i)) * b, width - 34.0f * b, 18.0f, b,
                        lines[i], ink, TextAlign::Left, true);
    }
}

}  // namespace

UiFrame ComputeUiFrame(float w, float h, float uiScale) {
    UiFrame f;
    f.base = std::min(w / 1280.0f, h / 720.0f);
    // The height limit beats the setting: at 1280 by 720 with uiScale 1.25, h / 680 is about
    // 1.059, so the phone gets that and not 1.25. Its 650 units are then about 688 pixels high,
    // which leaves about 16 above and below.
    f.scale = std::min(h / 680.0f, f.base * std::clamp(uiScale, 0.75f, 1.25f));
    f.phoneX = w - 365.0f * f.scale;
    f.phoneY = (h - 650.0f * f.scale) * 0.5f;
    return f;
}

void DrawInterfaceFrame() {
    // On the pause menu the phone closes, even while the plug-in is disabled.
    if (IsPaused()) {
        // Runs in every paused frame, so ClosePhone is also called when the phone is already
        // closed.
        ClosePhone();
        return;
    }
    if (plugin.pluginDisabled) return;
    if (HostStoryFlag() != 0 || HostIsStoryRunning()) return;
    if (LifeEncounterIsNight() && LifeEncounterStage() >= LifeStage::NightStarted) return;  // the night's fade
    if (HostGetPlayerPed() == nullptr) return;

    // Read once, so the deadline checks and the notice's fade all use the same moment.
    const uint32_t now = NowTick();
    const bool noticeActive = notice.endTick != 0 && !IsDeadlinePassed(now, notice.endTick);
    // The unsigned difference stays right when the tick counter wraps. A setting of 30 closes the
    // phone after 30000 ms without input, and 0 turns this off.
    if (phoneSession.phoneOpen && plugin.autoCloseSeconds != 0 &&
        now - phoneSession.phoneLastInputTick >= plugin.autoCloseSeconds * 1000u)
        ClosePhone();
    // Taken after the idle check, so a phone closed just now gives way to the street panel in this
    // same frame.
    const bool phoneShown = phoneSession.phoneOpen && !HostIsStoryRunning();
    const bool vitalsHeld = uiEntriesProcess.vitalsHookInstalled && IsActionHeld(ControlAction::Vitals);

    // Idle frames end here without touching the text state. Anything new that this pass should
    // draw needs its condition in this list, or it stays hidden while nothing else shows.
    const bool somethingToShow = vitalsHeld || AnyLiveAppointment() || phoneShown || noticeActive ||
                                 LifeEncounterPersonId() != 0 || encounterSession.focusActive != 0 ||
                                 BatteryScenePersonId() != 0 || DirectionsScenePersonId() != 0 ||
                                 IsSpeechLineShown(now);
    if (!somethingToShow) return;

    const int32_t w = HostScreenWidth(), h = HostScreenHeight();
    if (w < kMinWidth || w > kMaxSide || h < kMinHeight || h > kMaxSide) return;
    const UiFrame frame = ComputeUiFrame(static_cast<float>(w), static_cast<float>(h), plugin.uiScale);

    // From here on the game's text state is written back however the pass ends.
    SavedFontState savedFontState;
    ApplyTextSettings(w);

    if (vitalsHeld && !phoneShown) DrawStatusPanel(w, h);
    if (phoneShown)
        DrawPhone(now, frame);
    else
        DrawStreetPanel(static_cast<float>(w), static_cast<float>(h));
    if (noticeActive) DrawNotice(now, frame.base, w);

    // Must stay inside this scope: savedFontState restores the game's text state at the closing
    // brace, and the flush has to come before that.
    HostFlushText();
}
