// The side-event scheduler through the frame pass with a fake clock: the first booking after
// FirstEventSeconds of free play, what counts as free play, a failed attempt tried again 8 s later
// from the same place in the rotation, the ambush roll at ticks whose dice are known, the rotation
// over seven starts, the interaction cooldown, the night-call timer, the event marker, and
// EndSideEvents ending each scene.
#include <string>

#include "plugin/core/lowbias32.h"
#include "plugin/media/phone_state.h"
#include "plugin/social/encounters.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/life_offers.h"
#include "plugin/social/side_events.h"
#include "tests/native/side_fixture.h"

namespace {

using namespace side;

// One value for the running scene, so that a test can compare outcomes although the battery, the
// directions and the ambush each keep their own state. None also comes out while a beggar or a
// night caller is waiting, because Running does not ask the life encounters.
enum class Started { None, Battery, Directions, BusFare, Pickpocket, Mugging, Hothead };

class SideEventsTest : public SideTest {
protected:
    SideEventScheduler& Scheduler() { return sideEventsProcess.scheduler; }
    // Asks each scene's own state in turn. The bus fare runs inside the directions scene and
    // shares its person id, so the kind has to be read to tell the two apart.
    static Started Running() {
        if (BatteryScenePersonId() != 0) return Started::Battery;
        if (DirectionsScenePersonId() != 0) {
            return DirectionsSceneKind() == SideEventKind::BusFare ? Started::BusFare : Started::Directions;
        }
        switch (RunningAmbush()) {
            case AmbushKind::Pickpocket: return Started::Pickpocket;
            case AmbushKind::Mugging: return Started::Mugging;
            case AmbushKind::Hothead: return Started::Hothead;
            default: return Started::None;
        }
    }
    // Frames of 250 ms until a side scene runs; the active time it started at, or -1.
    int64_t RunUntilStarted(int maxFrames) {
        // RunUntil tests its condition before the first frame. With a scene still running this
        // returns at once with the current active time, so a caller that waits for a new start
        // must end the old scene first.
        if (!RunUntil([] { return IsSideEventActive(); }, maxFrames, 250)) return -1;
        return static_cast<int64_t>(Scheduler().activeMs);
    }
    // The next event is due at once.
    void DueNow() { Scheduler().nextEventAt = Scheduler().activeMs; }
    // A tick after `from` whose dice are as wanted.
    static uint32_t TickWith(uint32_t from, bool ambush, uint32_t r) {
        // Tries one tick after another, beginning with `from` itself, until the hashes fit. Two of
        // the five remainders of the first hash mean an ambush; the second hash then gives the
        // kind that is tried first. Without an ambush `r` is ignored.
        for (uint32_t t = from;; ++t) {
            const bool roll = Lowbias32(t * 31u) % 5 < 2;
            if (roll == ambush && (!ambush || Lowbias32(t) % 3 == r)) return t;
        }
    }
    // Holds -1 while there is no marker.
    int32_t Marker() { return sideEventsSession.eventMarkerBlip; }
};

// The settings 5 and 1000 lie outside the accepted range and are clamped to 15 s and 300 s, while
// 45 is taken as it stands.
TEST_F(SideEventsTest, TheFirstEventComesAfterFirstEventSecondsOfFreePlay) {
    const struct {
        const char* setting;
        uint64_t dueMs;
    } cases[] = {{"5", 15000}, {"45", 45000}, {"1000", 300000}, {"", 45000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        settingsText = *c.setting ? std::string("[World]\r\nFirstEventSeconds=") + c.setting + "\r\n" : "";
        Fresh();
        Frame();
        // The first frame books the event but adds no active time. The due time can therefore be
        // compared with the setting exactly, without the length of that frame in it.
        EXPECT_EQ(Scheduler().activeMs, 0u);
        EXPECT_EQ(Scheduler().nextEventAt, c.dueMs);
        // Binding the stranger runs up to 20 frames of its own, so the checks below look at the
        // scheduler's active time instead of counting frames.
        const Someone s = Stranger({0, 5, 0});
        // Frames of 250 ms: the first frame that reaches the due time starts it.
        const int64_t at = RunUntilStarted(1300);
        // 1300 frames of 250 ms are 325 s, enough for the longest wait of 300 s. If nothing
        // starts, `at` is -1 and this check fails.
        EXPECT_GE(at, static_cast<int64_t>(c.dueMs));
        EXPECT_LT(at, static_cast<int64_t>(c.dueMs) + 250);
        // The rotation begins with the flat battery, but there is no car here, so the attempt goes
        // on to the directions. The fixture's default ped type, 22, keeps an ambush from taking
        // the stranger as its victim.
        EXPECT_EQ(DirectionsScenePersonId(), s.id);
        // The booking: 90 to 180 s of free play later, and the rotation moved on.
        EXPECT_EQ(Scheduler().eventsStarted, 1u);
        // The remainder of 90001 runs from 0 to 90000, so both ends of the range can occur. The
        // hash takes the tick of the starting frame, so no frame may run between the start and
        // this check.
        EXPECT_EQ(Scheduler().nextEventAt, static_cast<uint64_t>(at) + 90000 + Lowbias32(Now()) % 90001);
    }
}

TEST_F(SideEventsTest, OnlyFreePlayBringsTheNextEventCloser) {
    const struct {
        const char* name;
        std::function<void()> setup;
        bool counts;
    } cases[] = {
        {"on foot in the street", [] {}, true},
        {"driving a car of kind 0", [this] { fg::SetDriver(ParkedCar({-3, 0, 0}), fg::kPlayerSlot); }, true},
        {"driving a car of kind 1", [this] {
             const int car = ParkedCar({-3, 0, 0});
             // The kind is the one difference from the case before, which shows that being the
             // driver is not enough for free play.
             fg::VehicleField<uint32_t>(car, fg::veh::Kind) = 1;
             fg::SetDriver(car, fg::kPlayerSlot);
         }, false},
        {"a passenger", [this] {
             const int car = ParkedCar({-3, 0, 0});
             fg::SetPassenger(car, 0, fg::kPlayerSlot);
             fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ped::StateFlags) |= 0x01;
         }, false},
        {"indoors", [] { fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ent::Area) = 1; }, false},
        {"wanted", [] { fg::Mem<uint32_t>(fg::WantedAddress() + 0x2C) = 1; }, false},
        {"the phone open", [] { phoneSession.phoneOpen = 1; }, false},
        {"in the game's conversation", [] { fg::Mem<int32_t>(fg::at::TalkActive) = 1; }, false},
        {"in the pause menu", [] { fg::SetPaused(true, false); }, false},
        {"the window behind", [this] { subs->input.foreground = false; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame before the setup lets the scheduler make its first booking in plain free play.
        // The case's state then applies to the measured frames alone.
        Fresh();
        Frame();
        c.setup();
        const uint64_t before = Scheduler().activeMs;
        Run(2500, 250);
        // A frame of 2 s counts 250 ms at most.
        Frame(2000);
        // The run adds 2500 ms and the long frame 250 ms, 2750 ms together. A state that is not
        // free play must add nothing at all, not merely less.
        EXPECT_EQ(Scheduler().activeMs - before, c.counts ? 2750u : 0u);
    }
}

TEST_F(SideEventsTest, AFailedAttemptIsTriedAgain8SecondsLaterFromTheSameSlot) {
    // Replaces the fixture's 300 s with a file that lacks the key, so the default of 45 s applies.
    settingsText = "[World]\r\n";
    Fresh();
    Frame();
    // The rotation takes its slot from this count. With two events started the third slot is next,
    // the bus fare, and the count has to stay at 2 through the failure for that slot to come up
    // again.
    Scheduler().eventsStarted = 2;
    // Nobody about: the attempt at 45 s fails.
    EXPECT_EQ(RunUntil([&] { return Scheduler().nextEventAt != 45000; }, 200, 250), true);
    // 180 frames of 250 ms add up to exactly 45000 ms, so the attempt falls on the due time itself
    // and the retry is booked for 45000 + 8000 = 53000.
    EXPECT_EQ(Scheduler().activeMs, 45000u);
    EXPECT_EQ(Scheduler().nextEventAt, 53000u);
    EXPECT_EQ(Scheduler().eventsStarted, 2u);
    // Somebody comes; 8 s of free play later the same slot is tried first: the fare.
    const Someone s = Stranger({0, 5, 0});
    const int64_t at = RunUntilStarted(100);
    EXPECT_GE(at, 53000);
    EXPECT_LT(at, 53250);
    EXPECT_EQ(Running(), Started::BusFare);
    EXPECT_EQ(DirectionsScenePersonId(), s.id);
    EXPECT_EQ(Scheduler().eventsStarted, 3u);
}

TEST_F(SideEventsTest, TheAmbushRollAtKnownTicks) {
    // One street ped 5 units away: a pickpocket's or a hothead's victim, or one who asks the way.
    const struct {
        const char* name;
        bool ambush;
        // The kind that is tried first: 0 the pickpocket, 1 the mugging, 2 the hothead. If that
        // one finds no victim the next in this order is tried, which is how 1 ends with the
        // hothead here.
        uint32_t r;
        Started started;
    } cases[] = {
        {"roll, pickpocket first", true, 0, Started::Pickpocket},
        {"roll, mugging first: nobody to mug, then the hothead", true, 1, Started::Hothead},
        {"roll, hothead first", true, 2, Started::Hothead},
        {"no roll: the rotation", false, 0, Started::Directions},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Type 4 can be an ambush's victim, unlike the fixture's default type 22. One such ped is
        // enough for a pickpocket or a hothead but not for a mugging.
        Stranger({0, 5, 0}, 4);
        Frame();
        DueNow();
        // The search begins 16 ms ahead so that the clock moves forward. The dice depend on the
        // tick alone, so landing a frame on the tick found fixes the outcome.
        const uint32_t tick = TickWith(Now() + 16, c.ambush, c.r);
        // The tick found may be far ahead, but one frame adds 250 ms of active time at most. A gap
        // of 400 ms would count as 250, and the next booking is reckoned from that capped time.
        const uint64_t active = Scheduler().activeMs + std::min<uint32_t>(tick - Now(), 250);
        FrameAt(tick);
        EXPECT_EQ(Running(), c.started);
        EXPECT_EQ(Scheduler().eventsStarted, 1u);
        EXPECT_EQ(Scheduler().nextEventAt, active + 90000 + Lowbias32(tick) % 90001);
    }
    // In a car there is no ambush, whatever the dice, and nothing on foot is offered either.
    Fresh();
    Stranger({0, 5, 0}, 4);
    fg::SetDriver(ParkedCar({-3, 0, 0}), fg::kPlayerSlot);
    Frame();
    DueNow();
    // On foot the same dice start a pickpocket, as in the first case above, so the car alone makes
    // the difference.
    const uint32_t tick = TickWith(Now() + 16, true, 0);
    FrameAt(tick);
    EXPECT_EQ(Running(), Started::None);
    EXPECT_EQ(Scheduler().eventsStarted, 0u);
    // An attempt that starts nothing is put off by 8 s and leaves the count alone, whether people
    // were missing or the player was driving.
    EXPECT_EQ(Scheduler().nextEventAt, Scheduler().activeMs + 8000);
}

TEST_F(SideEventsTest, TheRotationOverSevenStarts) {
    settingsText = "[World]\r\nFirstEventSeconds=15\r\n";
    Fresh();
    // A woman beside a parked car (no ambush picks her), by day; each car has its flat battery once,
    // so another one is parked before each start.
    Stranger({0, 6, 0});
    const Started expected[7] = {Started::Battery,    Started::Directions, Started::BusFare,    Started::Directions,
                                 Started::Directions, Started::Directions, Started::Directions};
    uint64_t due = 15000;
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        ParkedCar({3, 6, 0});
        // 800 frames of 250 ms are 200 s, more than the longest booking of 180 s.
        const int64_t at = RunUntilStarted(800);
        // Stops the test here, because -1 cast to an unsigned number would be huge and would pass
        // the lower bound below.
        ASSERT_GE(at, 0);
        EXPECT_GE(static_cast<uint64_t>(at), due);
        EXPECT_LT(static_cast<uint64_t>(at), due + 250);
        EXPECT_EQ(Running(), expected[k]);
        EXPECT_EQ(Scheduler().eventsStarted, static_cast<uint32_t>(k + 1));
        // Kept for the next round, which expects its start within one frame of this time. Ending
        // the scene below must therefore leave the booking as it is.
        due = Scheduler().nextEventAt;
        EXPECT_GE(due, static_cast<uint64_t>(at) + 90000);
        EXPECT_LE(due, static_cast<uint64_t>(at) + 180000);
        // Without this the next RunUntilStarted would find the old scene still running and return
        // at once.
        EndSideEvents();
    }
}

TEST_F(SideEventsTest, NoEventUntil5SecondsAfterTheInteractionCooldown) {
    Stranger({0, 5, 0});
    Frame();
    DueNow();
    // The event has to wait for the end of the cooldown and 5 s more: 1000 + 5000 = 6000 ms from
    // now.
    encounterSession.interactionCooldownUntil = Now() + 1000;
    const uint32_t allowed = Now() + 6000;
    // 374 frames of 16 ms end 16 ms before the allowed tick. The event is overdue all that time,
    // yet it starts on the very frame that may have it, so being held back does not count as a
    // failed attempt with its 8 s delay.
    Run(5984, 16);
    EXPECT_EQ(Running(), Started::None);
    FrameAt(allowed);
    EXPECT_EQ(Running(), Started::Directions);
}

TEST_F(SideEventsTest, FocusAndTheSettingHoldEventsBack) {
    Stranger({0, 5, 0});
    Hold(kFocusKey, true);
    Frame();
    ASSERT_EQ(encounterSession.focusActive, 1);
    DueNow();
    // The event is due throughout this second and the next one. Had either hold been treated as a
    // failed attempt, the booking would have moved 8 s on and the last frame of the test would
    // start nothing.
    Run(1000);
    EXPECT_EQ(Running(), Started::None);
    // Releases the focus, so that during the second wait the setting is the only thing holding the
    // event back.
    Hold(kFocusKey, false);
    sideEventsProcess.sideEventsEnabled = false;
    Run(1000);
    EXPECT_EQ(Running(), Started::None);
    sideEventsProcess.sideEventsEnabled = true;
    Frame();
    EXPECT_EQ(Running(), Started::Directions);
}

TEST_F(SideEventsTest, NightCallsAreTriedOnceASecondAtNightOnly) {
    // The night runs from 21:00 up to but not including 05:00, across midnight. The cases stand on
    // both sides of each boundary.
    const struct {
        int hour, minute;
        bool tried;
    } cases[] = {{20, 59, false}, {21, 0, true}, {0, 30, true}, {4, 59, true}, {5, 0, false}, {12, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour * 100 + c.minute);
        Fresh();
        fg::SetClock(c.hour, c.minute);
        Frame();
        // Nobody is near enough to call, so the timer is the only trace of a try: one second ahead
        // after a try, still 0 after Fresh when none was made.
        EXPECT_EQ(sideEventsSession.nightOfferNextTick, c.tried ? Now() + 1000 : 0u);
    }
    // Once a second of real time.
    Fresh();
    fg::SetClock(23, 0);
    Frame();
    const uint32_t first = Now();
    Run(984, 16);
    // 984 ms are short of the second, so the timer must stand as it was. The next frame reaches
    // it, tries again and books one more second.
    EXPECT_EQ(sideEventsSession.nightOfferNextTick, first + 1000);
    Frame();
    EXPECT_EQ(sideEventsSession.nightOfferNextTick, first + 2000);
    // Not within the gap after the last call, not while focusing, not with the setting off, not
    // while a side scene runs, not indoors.
    const struct {
        const char* name;
        // Applied after the first night frame has set the timer, so that a hold shows as a timer
        // that no longer moves.
        std::function<void()> setup;
    } holds[] = {
        {"the gap", [this] { sideEventsSession.lifeAskGapUntil = Now() + 90000; }},
        {"focus", [this] { Hold(kFocusKey, true); }},
        {"SideEvents off", [] { sideEventsProcess.sideEventsEnabled = false; }},
        {"a scene", [this] {
             Stranger({0, 5, 0});
             ASSERT_TRUE(OfferSideEvent(Pool(), Player(), SideEventKind::Directions));
         }},
        {"indoors", [] { fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ent::Area) = 1; }},
    };
    for (const auto& h : holds) {
        SCOPED_TRACE(h.name);
        Fresh();
        fg::SetClock(23, 0);
        Frame();
        h.setup();
        // Gives the hold one frame to take effect. The timer is read after it because the setup
        // may run frames of its own, as binding the stranger does, and a try may fall in those.
        Frame();
        const uint32_t timer = sideEventsSession.nightOfferNextTick;
        // Two seconds are twice the interval, so a hold that did not work would have moved the
        // timer.
        Run(2000);
        EXPECT_EQ(sideEventsSession.nightOfferNextTick, timer);
    }
}

TEST_F(SideEventsTest, TheResetClearsTheNightTimersAndTheMarker) {
    fg::SetClock(23, 0);
    Frame();
    // Set by hand because nobody has called in this test. The other timer was set by the night
    // frame, and the check that it is not 0 gives the check after the reset its meaning.
    sideEventsSession.lifeAskGapUntil = Now() + 90000;
    ASSERT_NE(sideEventsSession.nightOfferNextTick, 0u);
    ResetSession();
    EXPECT_EQ(sideEventsSession.nightOfferNextTick, 0u);
    EXPECT_EQ(sideEventsSession.lifeAskGapUntil, 0u);
    EXPECT_EQ(Marker(), -1);
}

// ---- The event marker ---------------------------------------------------------------------------

TEST_F(SideEventsTest, TheMarkerIsAddedOnceOverTheWaitingPersonAndGoesWithIt) {
    const Someone s = Stranger({0, 5, 0});
    // Offers the scene directly, without the scheduler. The marker is not part of the offer; the
    // next frame pass adds it.
    ASSERT_TRUE(OfferSideEvent(Pool(), Player(), SideEventKind::Directions));
    Frame();
    ASSERT_NE(Marker(), -1);
    const fg::Blip* blip = BlipOf(Marker());
    ASSERT_NE(blip, nullptr);
    EXPECT_TRUE(blip->onEntity);
    EXPECT_EQ(blip->pedHandle, fg::PedHandle(s.slot));
    EXPECT_EQ(blip->colour, 4);
    EXPECT_EQ(blip->flag, 1);
    EXPECT_EQ(sideEventsSession.eventMarkerPed.poolIndex, static_cast<uint32_t>(s.slot));
    Run(1000);
    // A marker is kept as long as its person waits. One call after a second of frames shows that
    // it is not added anew on each frame.
    EXPECT_EQ(fg::CallsOf("HostAddEntityBlip").size(), 1u);
    // The person leaves the pool: the scene ends and the marker goes in the same frame.
    const int32_t marker = Marker();
    fg::FreePed(s.slot);
    Frame();
    EXPECT_EQ(DirectionsScenePersonId(), 0u);
    EXPECT_EQ(Marker(), -1);
    ASSERT_EQ(fg::CallsOf("HostRemoveBlip").size(), 1u);
    // The handle had to be saved before the person left, since the session's field is already back
    // at -1 here.
    EXPECT_EQ(fg::CallsOf("HostRemoveBlip")[0].args[0], static_cast<uint32_t>(marker));
    EXPECT_EQ(LiveBlips(), 0u);
}

TEST_F(SideEventsTest, ARefusedMarkerIsTriedAgainNextFrame) {
    Stranger({0, 6, 0}, 4);
    ParkedCar({3, 6, 0});
    ASSERT_TRUE(OfferBatteryEvent(Pool(), Player()));
    fg::Game().blipsFull = true;
    Frame();
    EXPECT_EQ(Marker(), -1);
    // A refused blip costs one call per frame and leaves the marker at -1, which is what brings
    // the next try. The colour must not be set in between, because there is no handle to set it
    // on.
    EXPECT_EQ(fg::CallsOf("HostAddEntityBlip").size(), 1u);
    EXPECT_TRUE(fg::CallsOf("HostSetBlipColour").empty());
    Frame();
    EXPECT_EQ(fg::CallsOf("HostAddEntityBlip").size(), 2u);
    fg::Game().blipsFull = false;
    Frame();
    EXPECT_NE(Marker(), -1);
    EXPECT_EQ(fg::CallsOf("HostAddEntityBlip").size(), 3u);
    EXPECT_EQ(BlipOf(Marker())->colour, 4);
}

TEST_F(SideEventsTest, AMarkerTheGameHasDroppedIsNotRemovedAgain) {
    const Someone s = Stranger({0, 5, 0});
    ASSERT_TRUE(OfferSideEvent(Pool(), Player(), SideEventKind::BusFare));
    Frame();
    ASSERT_NE(Marker(), -1);
    // The low 16 bits of a handle are the blip's place in the array.
    fg::Game().blips[Marker() & 0xFFFF].active = false;  // the game let go of it
    EndSideEvents();
    EXPECT_EQ(Marker(), -1);
    // The handle no longer names a live blip, so the plug-in forgets it without calling the game.
    EXPECT_TRUE(fg::CallsOf("HostRemoveBlip").empty());
    EXPECT_EQ(sideEventsSession.eventMarkerPed, PedRef{});
    (void)s;
}

TEST_F(SideEventsTest, NoMarkerForAnAmbush) {
    Stranger({0, 8, 0}, 4);
    ASSERT_TRUE(StartAmbush(Pool(), Player(), AmbushKind::Hothead));
    Frame();
    EXPECT_EQ(Marker(), -1);
    EXPECT_EQ(LiveBlips(), 1u);  // the ambush's own
}

// ---- Ending them all ------------------------------------------------------------------------------

TEST_F(SideEventsTest, EndSideEventsEndsEachScene) {
    const struct {
        const char* name;
        // Each case begins its scene here and stops it with `end`, by a direct call, by something
        // the next frame notices, or through the failure handler. The same checks follow whichever
        // way was taken.
        std::function<void()> start;
        std::function<void()> end;
    } cases[] = {
        {"battery, ended directly", [this] {
             Stranger({0, 6, 0}, 22);
             ParkedCar({3, 6, 0});
             ASSERT_TRUE(OfferBatteryEvent(Pool(), Player()));
         }, [] { EndSideEvents(); }},
        {"directions, the player dies", [this] {
             Stranger({0, 5, 0});
             ASSERT_TRUE(OfferSideEvent(Pool(), Player(), SideEventKind::Directions));
         }, [this] {
             // No direct call here: the frame pass has to notice the death and end the scene
             // within that one frame.
             Health(fg::kPlayerSlot) = 0;
             Frame();
         }},
        {"fare, story play begins", [this] {
             Stranger({0, 5, 0});
             ASSERT_TRUE(OfferSideEvent(Pool(), Player(), SideEventKind::BusFare));
         }, [this] {
             fg::Mem<uint8_t>(fg::at::StoryFlag) = 1;
             Frame();
         }},
        {"pickpocket", [this] {
             Stranger({0, 5, 0}, 4);
             ASSERT_TRUE(StartAmbush(Pool(), Player(), AmbushKind::Pickpocket));
         }, [] { EndSideEvents(); }},
        {"mugging, an exception in the frame pass", [this] {
             Stranger({0, 15, 0}, 4);
             // A mugging needs a second ped; with a single one nobody can be mugged and the ambush
             // is not started.
             Stranger({0, 20, 0}, 4);
             ASSERT_TRUE(StartAmbush(Pool(), Player(), AmbushKind::Mugging));
         }, [] { OnFramePassFailure("boom"); }},
        {"hothead", [this] {
             Stranger({0, 8, 0}, 4);
             ASSERT_TRUE(StartAmbush(Pool(), Player(), AmbushKind::Hothead));
         }, [] { EndSideEvents(); }},
        {"a beggar's offer", [this] {
             Stranger({0, 5, 0}, 21);
             ASSERT_TRUE(OfferLifeAsk(Pool(), Player(), SideEventKind::Beggar));
         }, [] { EndSideEvents(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.start();
        // Lets the scene put its marker and tasks in place, so that ending it has something to
        // take back.
        Frame();
        // A failed ASSERT inside a start lambda leaves just that lambda. This check is what stops
        // a case whose scene did not begin.
        ASSERT_TRUE(IsSideEventActive());
        c.end();
        EXPECT_FALSE(IsSideEventActive());
        EXPECT_EQ(Marker(), -1);
        EXPECT_EQ(LiveBlips(), 0u);
        EXPECT_EQ(BatteryScenePersonId(), 0u);
        EXPECT_EQ(DirectionsScenePersonId(), 0u);
        EXPECT_EQ(RunningAmbush(), AmbushKind::None);
        EXPECT_EQ(LifeEncounterPersonId(), 0u);
        // The waiting persons' tasks are taken back.
        for (int slot = 1; slot < 4; ++slot) {
            const fg::TaskInfo* task = Slot3(slot);
            // An empty task slot is as good as another task. What must not stay behind is the
            // Wait, which would keep the person standing after the scene.
            if (task != nullptr) { EXPECT_NE(task->type, fg::task::Wait); }
        }
    }
}

TEST_F(SideEventsTest, RobbingTheWaitingPersonEndsTheScene) {
    const struct {
        const char* name;
        bool battery;
    } cases[] = {{"battery", true}, {"directions", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Someone s = Stranger({0, 6, 0}, 4);
        const int car = ParkedCar({3, 6, 0});
        if (c.battery) {
            ASSERT_TRUE(OfferBatteryEvent(Pool(), Player()));
        } else {
            ASSERT_TRUE(OfferSideEvent(Pool(), Player(), SideEventKind::Directions));
        }
        // Brings the player to 3 units from the person. Aiming and focusing are then held for 3 s,
        // and the check below makes sure that the focus is on the person of the scene before the
        // rob key is pressed.
        MovePlayer({0, 3, 0});
        ArmPlayer(22, 17);
        Hold(kAimKey, true);
        Hold(kFocusKey, true);
        Run(3000);
        ASSERT_EQ(encounterSession.focusPersonId, s.id);
        Press(kRobKey);
        EXPECT_EQ(Person(s.id).robbed, 1u);
        EXPECT_FALSE(IsSideEventActive());
        // The flat battery must not outlast its scene: the car's disable bit has to be clear once
        // the owner has been robbed.
        EXPECT_EQ(fg::VehicleField<uint8_t>(car, fg::veh::DisableFlags) & 0x02, 0);
        const fg::TaskInfo* task = Slot3(s.slot);
        if (task != nullptr) { EXPECT_NE(task->type, fg::task::Wait); }
    }
}

TEST_F(SideEventsTest, ANightCallBooksTheNextEventAndItsMarkerGoesWithTheAnswer) {
    // A house near the player and a woman who calls him over, at 22:00.
    fg::EntryExitSpec door;
    door.name = "HOUSE1";
    door.x1 = 59, door.x2 = 61, door.y1 = 39, door.y2 = 41;
    door.flags = 0x1000;
    door.interior = 0;
    const int doorSlot = fg::AddEntryExit(door);
    fg::EntryExitSpec inside;
    inside.name = "HOUSEIN";
    inside.x1 = inside.x2 = 2000, inside.y1 = inside.y2 = 2000, inside.z = 1000;
    inside.inside = {2000, 2000, 1000};
    inside.interior = 3;
    // Links the door in the street, interior 0, to an entry in interior 3, so that the house has
    // an inside to be called into.
    fg::Mem<uint32_t>(fg::EntryExitAddress(doorSlot) + fg::ee::Linked) = fg::EntryExitAddress(fg::AddEntryExit(inside));
    fg::Game().femaleModel[90] = true;
    fg::SetClock(22, 0);
    fg::PedSpec desc;
    desc.type = 22;
    desc.model = 90;
    desc.position = {0, 4, 0};
    const int slot = fg::AddPed(desc);
    // RunUntil stops right after the frame in which she called. Now() is then still the tick of
    // the call, and the exact timer checks below depend on that.
    ASSERT_TRUE(RunUntil([&] { return LifeEncounterPersonId() != 0; }, 10));
    const uint32_t id = PersonIdOfPed(slot, fg::PedSlotFlag(slot), desc.model);
    ASSERT_EQ(LifeEncounterPersonId(), id);
    EXPECT_TRUE(IsPendingNightCall(id));
    // The call was this frame's: the next side event is booked from it.
    EXPECT_EQ(sideEventsSession.nightOfferNextTick, Now() + 1000);
    EXPECT_EQ(sideEventsSession.lifeAskGapUntil, Now() + 90000);
    // A night call counts as a started event and books the next one by the same formula as the
    // scheduler's own starts, so no other scene follows close behind it.
    EXPECT_EQ(Scheduler().eventsStarted, 1u);
    EXPECT_EQ(Scheduler().nextEventAt, Scheduler().activeMs + 90000 + Lowbias32(Now()) % 90001);
    // The marker comes over her the frame after, and goes once she is answered.
    Frame();
    ASSERT_NE(Marker(), -1);
    EXPECT_EQ(BlipOf(Marker())->pedHandle, fg::PedHandle(slot));
    // Saved because the session's field will be -1 once she is answered, while the blip itself
    // still has to be looked up.
    const int32_t marker = Marker();
    Hold(kFocusKey, true);
    Run(3000);
    Press(kDefuseKey);
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    Frame();
    EXPECT_EQ(Marker(), -1);
    EXPECT_EQ(BlipOf(marker), nullptr);
    // Nobody calls again within the gap.
    Run(5000);
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
}

TEST_F(SideEventsTest, SwitchingSideEventsOffOnThePhoneEndsTheRunningScene) {
    const Someone s = Stranger({0, 5, 0});
    ASSERT_TRUE(OfferSideEvent(Pool(), Player(), SideEventKind::Directions));
    Frame();
    ASSERT_NE(Marker(), -1);
    Press(0x75);  // F6: the phone
    ASSERT_EQ(phoneSession.phoneOpen, 1);
    // Puts the phone straight on the row instead of moving there by keys. It has to come after the
    // phone is open and before ENTER acts on the row.
    phoneState.page = PhonePage::Settings;
    phoneState.row = static_cast<uint32_t>(SettingsRow::SideEvents);
    Press(0x0D);  // ENTER
    EXPECT_FALSE(sideEventsProcess.sideEventsEnabled);
    EXPECT_EQ(DirectionsScenePersonId(), 0u);
    EXPECT_EQ(Marker(), -1);
    EXPECT_EQ(LiveBlips(), 0u);
    // Stricter than a check for the Wait task: the person is left with no task in this slot at
    // all.
    EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u);
}

}  // namespace
