// The UI pass: its gates in their order, the phone's auto-close, the scales and the phone's origin,
// the game's text settings and text state around the pass (also a pass that throws), what is drawn
// when (status panel, phone, notice), the phone's rebuild, and the notice's geometry, wrap and fade.
#include "plugin/interface/ui_pass.h"

#include <functional>
#include <string>

#include "plugin/core/notice.h"
#include "plugin/interface/ui_entries.h"
#include "plugin/media/phone_state.h"
#include "plugin/media/text_textures.h"
#include "plugin/social/encounters.h"
#include "plugin/social/speech.h"
#include "tests/native/drawing_fixture.h"

namespace {

namespace at = fakegame::at;
using fakegame::Mem;

constexpr int kVitalsKey = 0x09;  // the default binding
// Marks a rectangle as coming from a kept phone list. The panel and notice colours these tests
// expect differ from it, so a match by colour is enough.
constexpr UiColour kSentinel{1, 2, 3, 4};

// Shared set-up for the tests below. The helpers write straight into the plugin's globals and take
// times relative to the current clock, so a test that moves the clock must do so before calling
// them or set the ticks again afterwards.
class UiPassTest : public DrawingTest {
protected:
    // True for a complete pass: the text settings were made once and the flush is the very last
    // call. A pass that began but never reached its flush is therefore not counted as drawn.
    bool Drawn() {
        const auto& calls = game().calls;
        return CallCount("HostSetFontOption1") == 1 && !calls.empty() && calls.back().function == "HostFlushText";
    }
    // Not the plain opposite of Drawn(): it fails as soon as the pass has touched the first text
    // setting. The tests check both, so a pass that starts and breaks off halfway satisfies
    // neither.
    bool NothingDrawn() { return game().calls.empty() || CallCount("HostSetFontOption1") == 0; }
    // Stamps the input tick together with the flag. With a stale tick the idle time could already
    // be over, and the pass would close the phone instead of drawing it.
    void OpenPhone() {
        phoneSession.phoneOpen = 1;
        phoneSession.phoneLastInputTick = Now();
    }
    // The status panel needs both the installed hook and the held key. Passing false leaves just
    // the key down.
    void HoldVitals(bool hookInstalled = true) {
        uiEntriesProcess.vitalsHookInstalled = hookInstalled ? 1 : 0;
        subs->input.down.insert(kVitalsKey);
    }
    void SetNotice(const std::string& text, uint32_t age, uint32_t remaining) {
        notice.text = text;
        notice.startTick = Now() - age;
        notice.endTick = Now() + remaining;
    }
    // A phone list that the pass keeps (no rebuild is due), holding one marked rectangle.
    void KeepPhoneList() {
        uiPassProcess.phoneList = DrawList{};
        uiPassProcess.phoneList.AddRect(0, 0, 10, 20, kSentinel);
        // A due tick and a redraw request each cause a rebuild by themselves, so both are put out
        // of the way. Otherwise the marked rectangle would be replaced before it is drawn.
        uiPassProcess.nextRebuild = Now() + 1000;
        phoneSession.phoneRedraw = 0;
    }
    // Finds the marked rectangles by colour, because the pass moves and scales them but leaves
    // their colour as it is.
    std::vector<DrawnRect> SentinelRects() {
        std::vector<DrawnRect> out;
        for (const DrawnRect& r : Rects())
            if (r.colour == kSentinel) out.push_back(r);
        return out;
    }
};

// Each row sets up one obstacle while both a phone and a notice are ready to be shown. The menu
// and the two pause flags also close the phone; the other gates stop the drawing but leave it
// open. The screen rows fix the accepted range, ends included: 320 to 16384 wide and 200 to 16384
// high.
TEST_F(UiPassTest, GatesInTheirOrder) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        bool drawn;
        bool phoneOpenAfter;
    };
    const Row rows[] = {
        {"nothing in the way", [] {}, true, true},
        {"menu", [] { Mem<uint8_t>(at::MenuActive) = 1; }, false, false},
        {"pause flag A", [] { fakegame::SetPaused(true, false); }, false, false},
        {"pause flag B", [] { fakegame::SetPaused(false, true); }, false, false},
        {"menu while disabled",
         [] {
             // Two gates at once show their order: the phone ends up closed, so the menu is looked
             // at before the disabled flag, which alone would have left it open.
             Mem<uint8_t>(at::MenuActive) = 1;
             plugin.pluginDisabled = 1;
         },
         false, false},
        {"disabled", [] { plugin.pluginDisabled = 1; }, false, true},
        {"story flag", [] { Mem<uint8_t>(at::StoryFlag) = 1; }, false, true},
        {"story running", [this] { game().storyRunning = true; }, false, true},
        {"no player", [this] { game().noPlayerPed = true; }, false, true},
        {"319 by 600", [] { fakegame::SetScreenSize(319, 600); }, false, true},
        {"1024 by 16385", [] { fakegame::SetScreenSize(1024, 16385); }, false, true},
        {"1280 by 199", [] { fakegame::SetScreenSize(1280, 199); }, false, true},
        {"16385 by 720", [] { fakegame::SetScreenSize(16385, 720); }, false, true},
        {"-1280 by 720", [] { fakegame::SetScreenSize(-1280, 720); }, false, true},
        {"320 by 200", [] { fakegame::SetScreenSize(320, 200); }, true, true},
        {"16384 by 16384", [] { fakegame::SetScreenSize(16384, 16384); }, true, true},
    };
    for (const Row& row : rows) {
        Fresh();
        OpenPhone();
        // In the middle of its time, so the notice would be fully visible if the pass went on.
        SetNotice("SAVE_RECOVERED", 1000, 1000);
        row.arrange();
        // Filled after the row's set-up and just before the pass, so that a difference afterwards
        // can come from the pass alone.
        const std::vector<uint8_t> fontState = FillFontState();
        DrawInterfaceFrame();
        EXPECT_EQ(Drawn(), row.drawn) << row.name;
        if (!row.drawn) {
            EXPECT_TRUE(NothingDrawn()) << row.name;
            EXPECT_TRUE(game().rects.empty()) << row.name;
            EXPECT_EQ(FontStateNow(), fontState) << row.name;
        }
        EXPECT_EQ(phoneSession.phoneOpen, row.phoneOpenAfter ? 1 : 0) << row.name;
    }
}

// With the gates open, the pass still makes no text settings unless there is something to show.
// Each row offers one candidate, or a near miss of it such as an ended notice or a held key
// without its hook.
TEST_F(UiPassTest, SomethingMustBeShownForThePassToDraw) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        bool drawn;
    };
    // Builds the set-up step for one appointment state. The state is captured by value because the
    // inner function runs later, when this parameter no longer exists.
    auto appointment = [](AppointmentState state) {
        return [state] {
            Appointment a;
            a.personId = 1;
            a.state = state;
            worldRecord.appointments.push_back(a);
        };
    };
    const Row rows[] = {
        {"nothing", [] {}, false},
        {"a notice", [this] { SetNotice("x", 10, 10); }, true},
        {"an ended notice", [this] { SetNotice("x", 10, 0); }, false},
        {"a notice of end tick 0",
         [this] {
             SetNotice("x", 10, 10);
             // Overwritten after SetNotice, which would give a tick in the future. An end tick of
             // 0 means no notice, and a failed pass ends its notice in the same way.
             notice.endTick = 0;
         },
         false},
        {"the phone", [this] { OpenPhone(); }, true},
        {"a scheduled appointment", appointment(AppointmentState::Scheduled), true},
        {"a due appointment", appointment(AppointmentState::Due), true},
        {"a met appointment", appointment(AppointmentState::Met), false},
        {"an ended appointment", appointment(AppointmentState::Ended), false},
        {"a free appointment", appointment(AppointmentState::Free), false},
        {"Vitals held", [this] { HoldVitals(); }, true},
        {"Vitals held without its hook", [this] { HoldVitals(false); }, false},
        {"Vitals hook, key up", [] { uiEntriesProcess.vitalsHookInstalled = 1; }, false},
        {"Focus held", [] { encounterSession.focusActive = 1; }, true},
        {"a speech line", [] { SaySpeechLine(CreatePersonRecord(worldRecord, false), "NIGHT_DECLINED"); }, true},
        {"an ended speech line",
         [] {
             // The line is really started first, so the row shows that ending it takes away the
             // reason to draw.
             SaySpeechLine(CreatePersonRecord(worldRecord, false), "NIGHT_DECLINED");
             EndSpeechLine();
         },
         false},
    };
    for (const Row& row : rows) {
        Fresh();
        row.arrange();
        DrawInterfaceFrame();
        EXPECT_EQ(Drawn(), row.drawn) << row.name;
        if (!row.drawn) {
            EXPECT_TRUE(NothingDrawn()) << row.name;
        }
    }
}

// The phone closes once the time since the last input reaches the setting: 119999 ms is too short
// for 120 seconds and 120000 ms is enough. A setting of 0 keeps it open even after 86400000 ms, a
// whole day.
TEST_F(UiPassTest, ThePhoneClosesAfterItsIdleTime) {
    struct Row {
        uint32_t autoCloseSeconds;
        uint32_t lastInput;  // relative to now
        uint32_t elapsed;
        bool closes;
    };
    const Row rows[] = {
        {0, 0, 86400000, false},  // 0: never
        {120, 0, 119999, false}, {120, 0, 120000, true},           {1, 0, 999, false},
        {1, 0, 1000, true},      {120, 0xFFFFF000u, 120000, true},  // across the tick wrap
    };
    for (const Row& row : rows) {
        Fresh();
        plugin.autoCloseSeconds = row.autoCloseSeconds;
        // Must come before OpenPhone(), which stamps the last input with the current tick.
        subs->clock.ticks = row.lastInput;
        OpenPhone();
        KeepPhoneList();
        // Wraps on purpose in the last row: 0xFFFFF000 is 4096 below the wrap, so 120000 later the
        // clock reads 115904. The unsigned difference is still 120000, and the phone closes.
        subs->clock.ticks = uint32_t(row.lastInput + row.elapsed);
        // KeepPhoneList() counted from the old clock, so after the jump the rebuild could be due
        // and the marked rectangle lost. It is therefore put ahead of the new tick.
        uiPassProcess.nextRebuild = Now() + 1000;
        DrawInterfaceFrame();
        EXPECT_EQ(phoneSession.phoneOpen, row.closes ? 0 : 1) << row.autoCloseSeconds << " " << row.elapsed;
        // A phone closed by the idle time is not drawn in that frame.
        EXPECT_EQ(SentinelRects().size(), row.closes ? 0u : 1u) << row.elapsed;
    }
}

// The base scale is h / 720 and ignores the width. The phone's scale is the base times the
// setting, with the setting held between 0.75 and 1.25 and the result capped at h / 680. The
// origins fit x = w - 365 * scale and y = h / 2 - 325 * scale: for 1280 by 720 at 0.75 that is
// 1280 - 273.75 = 1006.25 and 360 - 243.75 = 116.25.
TEST_F(UiPassTest, ScalesAndThePhonesOrigin) {
    struct Row {
        int32_t w, h;
        float uiScale;
        float base, scale, ox, oy;
    };
    const Row rows[] = {
        {1280, 720, 1.0f, 1, 1, 915, 35},
        {1280, 720, 0.75f, 1, 0.75f, 1006.25f, 116.25f},
        {1280, 720, 1.25f, 1, 1.0588235f, 893.5294f, 15.882353f},  // capped at h / 680
        {1920, 1080, 1.0f, 1.5f, 1.5f, 1372.5f, 52.5f},
        {1920, 1080, 0.75f, 1.5f, 1.125f, 1509.375f, 174.375f},
        {1920, 1080, 1.25f, 1.5f, 1.5882353f, 1340.2941f, 23.823529f},
        {2560, 1080, 0.75f, 1.5f, 1.125f, 2149.375f, 174.375f},
        {2560, 1080, 1.25f, 1.5f, 1.5882353f, 1980.2941f, 23.823529f},
        {2560, 1080, 2.0f, 1.5f, 1.5882353f, 1980.2941f, 23.823529f},  // beyond the setting's range
        {1280, 720, 0.5f, 1, 0.75f, 1006.25f, 116.25f},
    };
    for (const Row& row : rows) {
        // The calculation is checked by itself first, then through a whole pass, which must use
        // the same numbers.
        const UiFrame f = ComputeUiFrame(float(row.w), float(row.h), row.uiScale);
        EXPECT_NEAR(f.base, row.base, 1e-4) << row.w << "x" << row.h << " " << row.uiScale;
        EXPECT_NEAR(f.scale, row.scale, 1e-4) << row.w << "x" << row.h << " " << row.uiScale;
        EXPECT_NEAR(f.phoneX, row.ox, 1e-3) << row.w << "x" << row.h << " " << row.uiScale;
        EXPECT_NEAR(f.phoneY, row.oy, 1e-3) << row.w << "x" << row.h << " " << row.uiScale;

        // The pass draws the phone's list in that frame.
        Fresh();
        fakegame::SetScreenSize(row.w, row.h);
        plugin.uiScale = row.uiScale;
        OpenPhone();
        KeepPhoneList();
        DrawInterfaceFrame();
        const auto sentinel = SentinelRects();
        ASSERT_EQ(sentinel.size(), 1u);
        // The marked rectangle starts at the list's own (0, 0), so its corner shows the origin and
        // its size the scale. At 0.75 on 1280 by 720 it measures 7.5 by 15.
        ExpectRect(sentinel[0], row.ox, row.oy, 10 * row.scale, 20 * row.scale, kSentinel, "phone list");
    }
}

TEST_F(UiPassTest, TheTenTextSettingsComeFirstAndTheFlushLast) {
    fakegame::SetScreenSize(1920, 1080);
    SetNotice("SAVE_RECOVERED", 1000, 1000);
    DrawInterfaceFrame();
    const auto& calls = game().calls;
    std::vector<std::string> fontCalls;
    for (const auto& c : calls)
        if (c.function.rfind("HostSetFontOption", 0) == 0 || c.function == "HostSetFontWrapX")
            fontCalls.push_back(c.function);
    const std::vector<std::string> expected = {
        "HostSetFontOption1", "HostSetFontOption2", "HostSetFontOption3", "HostSetFontOption4", "HostSetFontOption5",
        "HostSetFontOption6", "HostSetFontOption7", "HostSetFontOption8", "HostSetFontOption9", "HostSetFontWrapX"};
    // Compares the settings in call order and with their number, so a repeated or missing one
    // fails too. Other calls in between are not looked at.
    EXPECT_EQ(fontCalls, expected);
    // Before anything is drawn.
    size_t firstDraw = calls.size();
    // Finds the first rectangle or text, whichever comes earlier.
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].function == "HostDrawRect" || calls[i].function == "HostPrintText") {
            firstDraw = i;
            break;
        }
    size_t wrap = 0;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].function == "HostSetFontWrapX") wrap = i;
    // The wrap edge is the last of the ten settings, so if it precedes the first drawing the other
    // nine do as well.
    EXPECT_LT(wrap, firstDraw);
    // The argument is recorded as a plain word and has to be read back as a float. 1912 is 8 less
    // than the screen width of 1920.
    EXPECT_EQ(fakegame::Float(fakegame::CallsOf("HostSetFontWrapX")[0].args[0]), 1912.0f);
    EXPECT_EQ(calls.back().function, "HostFlushText");
}

// The text state belongs to the game, which goes on using it after the pass. Both ways of drawing
// text have to leave it as they found it.
TEST_F(UiPassTest, TheGamesTextStateIsTheSameAfterThePass) {
    // Notice and status panel, through textures and through the game's font.
    for (const bool device : {true, false}) {
        Fresh();
        if (device) UseDevice();
        SetNotice("SAVE_RECOVERED", 1000, 1000);
        HoldVitals();
        const std::vector<uint8_t> before = FillFontState();
        DrawInterfaceFrame();
        ASSERT_TRUE(Drawn());
        // Makes sure each round took its own path: with a device nothing is printed through the
        // game's font, without one something is.
        EXPECT_EQ(game().prints.empty(), device);
        EXPECT_EQ(FontStateNow(), before) << device;
    }
}

// Runs through the installed hook site instead of calling the pass directly, so the handling of
// the exception is part of the test. The game's own render call still happens once.
TEST_F(UiPassTest, AThrowingPassPutsTheTextStateBackClosesThePhoneAndEndsTheNotice) {
    ASSERT_TRUE(InstallHooks());
    UseDevice();
    raster().throwOnFont = true;  // the first text to rasterise runs out of memory
    OpenPhone();
    KeepPhoneList();
    // The kept list holds just a rectangle, which needs no font. This gives the phone a text to
    // rasterise as well.
    uiPassProcess.phoneList.AddText(10, 10, 100, 18, "PHONE", TextAlign::Left, kSentinel);
    SetNotice("SAVE_RECOVERED", 1000, 1000);
    const std::vector<uint8_t> before = FillFontState();
    fakegame::RunRenderSite();
    EXPECT_EQ(game().renderCalls, 1);
    EXPECT_EQ(CallCount("HostSetFontOption1"), 1u);  // the pass had begun to draw
    EXPECT_EQ(FontStateNow(), before);
    // With the phone closed and the notice's end tick at 0, neither asks to be drawn in the next
    // frame. The plugin itself stays enabled, and the failure is logged once.
    EXPECT_EQ(phoneSession.phoneOpen, 0);
    EXPECT_EQ(notice.endTick, 0u);
    EXPECT_EQ(CountLog("UI: std::bad_alloc"), 1u);
    EXPECT_EQ(plugin.pluginDisabled, 0);
}

// Vitals is held in both rows. With the phone open the statistics are not even read, which shows
// that the panel is skipped and not just covered.
TEST_F(UiPassTest, ThePhoneWinsOverTheStatusPanel) {
    struct Row {
        bool phoneOpen;
        size_t statReads;
        size_t phoneRects;
    };
    for (const Row row : {Row{true, 0, 1}, Row{false, 5, 0}}) {
        Fresh();
        HoldVitals();
        if (row.phoneOpen) OpenPhone();
        // Done in both rows, so that a closed phone drawn by mistake would show up as a marked
        // rectangle.
        KeepPhoneList();
        game().stats = {{22, 500}, {23, 1000}, {21, 0}, {225, 250}, {25, 2000}};
        DrawInterfaceFrame();
        const auto stats = fakegame::CallsOf("HostGetStat");
        // Has to stop the test on a mismatch, since the loop below indexes five entries.
        ASSERT_EQ(stats.size(), row.statReads);
        EXPECT_EQ(SentinelRects().size(), row.phoneRects);
        if (row.phoneOpen) continue;
        const std::vector<uint32_t> order = {22, 23, 21, 225, 25};
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(stats[i].args[0], order[i]);
        // The panel at scale 1, origin 0: its bars from the statistics.
        const auto rects = Rects();
        ASSERT_EQ(rects.size(), 15u);
        ExpectRect(rects[0], 24, 330, 304, 224, {17, 23, 28, 244}, "panel");
        // Widths of the bar fills, in the order the statistics are read: 500 gives 63 and 250
        // gives 31.5, while 1000 and 2000 both give the full 126. The fills are every second
        // rectangle from index 6 to 14.
        const float fills[5] = {63, 126, 0, 31.5f, 126};
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(rects[6 + 2 * i].w, fills[i], 1e-3) << i;
        // Its seven texts, without shadow.
        EXPECT_EQ(game().prints.size(), 7u);
        EXPECT_EQ(game().prints[0].text, "CJ's Vitals");
        EXPECT_EQ(game().prints[0].x, 40);
    }
}

// Walks one phone through the cases in turn: list kept, rebuild due, rebuild asked for, phone
// closed. Each step builds on the state left by the one before.
TEST_F(UiPassTest, ThePhonesListIsRebuiltWhenAskedOrDue) {
    OpenPhone();
    KeepPhoneList();
    uiPassProcess.nextRebuild = Now() + 100;
    DrawInterfaceFrame();
    EXPECT_EQ(SentinelRects().size(), 1u);  // kept and drawn again
    // A frame that reuses the list must not push the due tick back, or the rebuild would never
    // come at a steady frame rate.
    EXPECT_EQ(uiPassProcess.nextRebuild, Now() + 100);

    // Lands exactly on the due tick, so reaching it is enough to rebuild.
    AdvanceTicks(100);  // due
    // Without this the marked rectangle recorded in the previous frame would still be found.
    fakegame::Reset();
    DrawInterfaceFrame();
    EXPECT_TRUE(SentinelRects().empty());
    // The phone's screen, built anew with the game's clock in its status line.
    fakegame::SetClock(7, 5);
    // The rebuild just made set the next one 250 ms ahead. Pulling it back to now lets the new
    // clock time reach the status line at once.
    uiPassProcess.nextRebuild = Now();
    DrawInterfaceFrame();
    ASSERT_FALSE(uiPassProcess.phoneList.rects.empty());
    EXPECT_EQ(uiPassProcess.phoneList.rects[0].x, 274.0f);  // the antenna
    ASSERT_GE(uiPassProcess.phoneList.texts.size(), 2u);
    EXPECT_EQ(uiPassProcess.phoneList.texts[1].text, "07:05");
    EXPECT_EQ(uiPassProcess.nextRebuild, Now() + 250);

    KeepPhoneList();  // not due, but the phone asks
    phoneSession.phoneRedraw = 1;
    fakegame::Reset();
    DrawInterfaceFrame();
    EXPECT_TRUE(SentinelRects().empty());
    // The request is used up by the one rebuild, and the 250 ms start again from that frame.
    EXPECT_EQ(phoneSession.phoneRedraw, 0);
    EXPECT_EQ(uiPassProcess.nextRebuild, Now() + 250);

    // A closed phone keeps its last list.
    KeepPhoneList();
    ClosePhone();
    // Long overdue on purpose: being due does not matter while the phone is closed.
    uiPassProcess.nextRebuild = 0;
    // Something else has to be shown, otherwise the pass would stop before it got to the phone's
    // list at all.
    SetNotice("x", 1000, 1000);
    DrawInterfaceFrame();
    EXPECT_EQ(uiPassProcess.phoneList.rects.size(), 1u);
}

// Closing the phone from the pause gate must also undo its lock on the pad. The lock is one bit in
// a word shared with the game, so the game's other bits have to survive.
TEST_F(UiPassTest, PauseMenuClosesThePhoneAndGivesTheControlsBack) {
    auto& lock = Mem<uint16_t>(fakegame::PadAddress() + 0x10E);
    lock = 0x4000 | 0x0001;  // the phone's bit and one the game set
    OpenPhone();
    phoneSession.phonePadLocked = 1;
    // The lock is released through this pointer and the flag above, so a test that sets the bit by
    // hand must set both.
    phoneSession.phonePadWord = &lock;
    phoneState.page = PhonePage::Inbox;
    Mem<uint8_t>(at::MenuActive) = 1;
    DrawInterfaceFrame();
    EXPECT_EQ(phoneSession.phoneOpen, 0);
    // 0x4001 with the phone's bit 0x4000 taken out. Clearing the whole word would have lost the
    // game's own lock.
    EXPECT_EQ(lock, 0x0001);
    EXPECT_EQ(phoneSession.phonePadLocked, 0);
    EXPECT_EQ(phoneSession.phonePadWord, nullptr);
    EXPECT_EQ(phoneState.page, PhonePage::Inbox);  // reopens where it was

    // A phone opened without a lock clears nothing.
    lock = 0x4000;
    // The close above left the locked flag at 0, and the menu is still active. The bit is now the
    // game's, so the close must not touch it.
    OpenPhone();
    DrawInterfaceFrame();
    EXPECT_EQ(phoneSession.phoneOpen, 0);
    EXPECT_EQ(lock, 0x4000);
}

// ---- The notice --------------------------------------------------------------------------------

TEST_F(UiPassTest, NoticeGeometryInTheBaseFrame) {
    struct Row {
        int32_t w, h;
        float uiScale;
        float left, top, width, height, rule, bar;
        float textX, textY, textScaleX;
    };
    const Row rows[] = {
        // Neither ScalePercent nor the h / 680 cap applies to the notice.
        {1280, 720, 1.25f, 28, 26, 560, 43, 1, 3, 48, 36, 0.45f},
        {2560, 1080, 0.75f, 42, 39, 840, 64.5f, 1.5f, 4.5f, 72, 54, 0.675f},
    };
    for (const Row& row : rows) {
        Fresh();
        fakegame::SetScreenSize(row.w, row.h);
        plugin.uiScale = row.uiScale;
        SetNotice("Hello", 1000, 1000);
        DrawInterfaceFrame();
        const auto rects = Rects();
        ASSERT_EQ(rects.size(), 4u);
        ExpectRect(rects[0], row.left, row.top, row.width, row.height, {8, 8, 7, 205}, "panel");
        ExpectRect(rects[1], row.left, row.top, row.width, row.rule, {240, 233, 215, 110}, "top rule");
        ExpectRect(rects[2], row.left, row.top + row.height - row.rule, row.width, row.rule, {240, 233, 215, 60},
                   "bottom rule");
        ExpectRect(rects[3], row.left, row.top, row.bar, row.height, {196, 52, 42, 255}, "accent bar");
        ASSERT_EQ(game().prints.size(), 2u);  // shadow, text
        EXPECT_FLOAT_EQ(game().prints[1].x, row.textX);
        EXPECT_FLOAT_EQ(game().prints[1].y, row.textY);
        EXPECT_FLOAT_EQ(game().prints[1].scaleX, row.textScaleX);
        // The shadow lies 1.5 units to the right in the base frame. Dividing the left edge by 28
        // gives the base scale back, so the second row expects 1.5 * 1.5 = 2.25 pixels.
        EXPECT_FLOAT_EQ(game().prints[0].x, row.textX + 1.5f * row.left / 28);
        EXPECT_EQ(game().prints[1].text, "Hello");
    }
}

TEST_F(UiPassTest, NoticeIsTranslatedAndWrappedToThreeLines) {
    // Two of these words with a space make 111 characters, far beyond the 56 that fit, so each
    // takes a line of its own.
    const std::string line(55, 'x');
    struct Row {
        std::string text;
        std::vector<std::string> lines;
    };
    // A known key is translated, and an empty text still draws the panel. Of five lines the last
    // two are dropped, and a single word of 60 characters is broken after 56.
    const Row rows[] = {
        {"VITAL_TITLE", {"CJ's Vitals"}},
        {"", {}},
        {line + " " + line + " " + line + " " + line + " " + line, {line, line, line}},
        {std::string(60, 'y'), {std::string(56, 'y'), "yyyy"}},
    };
    for (const Row& row : rows) {
        Fresh();
        SetNotice(row.text, 1000, 1000);
        DrawInterfaceFrame();
        const auto rects = Rects();
        ASSERT_EQ(rects.size(), 4u);
        // 25 for each line plus 18 of padding: 18 with no text, 43 for one line and 93 for three.
        EXPECT_FLOAT_EQ(rects[0].h, row.lines.size() * 25.0f + 18) << row.text;
        std::vector<std::string> printed;
        for (size_t i = 1; i < game().prints.size(); i += 2) {
            printed.push_back(game().prints[i].text);
            EXPECT_FLOAT_EQ(game().prints[i].y, 26 + 10 + 25.0f * (i / 2)) << row.text;
        }
        EXPECT_EQ(printed, row.lines);
    }
}

// The fade factor rises over the first 160 ms and falls over the last 380 ms. Alphas are cut to
// whole numbers, so half of 205 is 102. The shadow follows the text's already cut alpha: 127 * 210
// / 255 gives 104, where half of 210 would be 105.
TEST_F(UiPassTest, NoticeFadesInAndOut) {
    struct Row {
        uint32_t age, remaining;
        uint8_t panel, top, bottom, bar, text, shadow;
    };
    const Row rows[] = {
        {1000, 1000, 205, 110, 60, 255, 255, 210},
        {80, 3000, 102, 55, 30, 127, 127, 104},   // f = 0.5 after 80 ms
        {3000, 190, 102, 55, 30, 127, 127, 104},  // and 190 ms before the end
        {40, 3000, 51, 27, 15, 63, 63, 51},
        {0, 3000, 0, 0, 0, 0, 0, 0},
        {3000, 1, 0, 0, 0, 0, 0, 0},
        {160, 380, 205, 110, 60, 255, 255, 210},
    };
    for (const Row& row : rows) {
        Fresh();
        SetNotice("Hello", row.age, row.remaining);
        DrawInterfaceFrame();
        const auto rects = Rects();
        ASSERT_EQ(rects.size(), 4u) << row.age;
        EXPECT_EQ(rects[0].colour.a, row.panel) << row.age << " " << row.remaining;
        EXPECT_EQ(rects[1].colour.a, row.top) << row.age << " " << row.remaining;
        EXPECT_EQ(rects[2].colour.a, row.bottom) << row.age << " " << row.remaining;
        EXPECT_EQ(rects[3].colour.a, row.bar) << row.age << " " << row.remaining;
        // The texts are printed even when their alpha is 0, as in the rows at the very start and
        // end.
        ASSERT_EQ(game().prints.size(), 2u);
        EXPECT_EQ(game().prints[0].colour, UiColourValue({0, 0, 0, row.shadow})) << row.age;
        EXPECT_EQ(game().prints[1].colour, UiColourValue({240, 233, 215, row.text})) << row.age;
    }
}

TEST_F(UiPassTest, NoticeTextsAreTexturesWithAFadingShadow) {
    UseDevice();
    // 80 ms after the start the fade is at one half, so the colours below carry alphas of 127 and
    // 104.
    SetNotice("VITAL_TITLE", 80, 3000);
    DrawInterfaceFrame();
    EXPECT_TRUE(game().prints.empty());
    // One quad for the shadow and one for the text, in that order, so the text lies on top.
    ASSERT_EQ(graphics().quads.size(), 2u);
    EXPECT_EQ(raster().fonts[0].px, 18);
    const auto& shadow = graphics().quads[0].corners[0];
    const auto& text = graphics().quads[1].corners[0];
    // The corner lies half a pixel before the text's position, so 48 becomes 47.5. The shadow has
    // the same shift, 1.5 further to the right.
    EXPECT_FLOAT_EQ(text.x, 48 - 0.5f);
    EXPECT_FLOAT_EQ(text.y, 36 - 0.5f);
    EXPECT_FLOAT_EQ(shadow.x, 48 + 1.5f - 0.5f);
    // Alpha is in the top byte, followed by red, green and blue. The shadow is black, so nothing
    // but its alpha remains.
    EXPECT_EQ(shadow.diffuse, 104u << 24);
    EXPECT_EQ(text.diffuse, 127u << 24 | 240u << 16 | 233u << 8 | 215u);
}

}  // namespace
