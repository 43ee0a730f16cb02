// The frame pass over the fake game: its gates in order, the first active frame, story play, the
// game restarting under it, the world clock, the autosave and the Save key, the natural return,
// the reunion key, the takeover of the game's conversations, and the guards of the two passes.
#include <stdexcept>

#include "plugin/host/game.h"
#include "plugin/population/archive.h"
#include "plugin/core/settings.h"
#include "plugin/runtime/guarded_pass.h"
#include "plugin/media/phone_state.h"
#include "plugin/social/battery.h"
#include "plugin/social/side_events.h"
#include "tests/native/runtime_fixture.h"

using fakegame::Mem;
namespace at = fakegame::at;
namespace fs = std::filesystem;

namespace {

constexpr int kSaveKey = 0x79;  // F10, the default Save binding
// Logged by the first active frame, so counting this line tells whether that frame ran and how
// often it ran again after a reset.
const std::string kGameplayLine = "GAMEPLAY active; social/robbery/side events enabled.";
// The notice the first active frame shows when neither a recovered save nor missed meetings take
// its place.
const std::string kHint = "ALT: odaklan / G-H-J-R: etkilesim / F6: gunluk";

// The fixture for the frame pass. Tests set up the fake game, the substitute clock, files and
// input, and the plug-in's own globals, then run single passes with Frame and look at what those
// globals, the log and the archive hold afterwards.
class FrameTest : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        UseDataFolder();
    }
    // The clock moves before the pass runs, so Now() after the call is still the tick the pass
    // worked with. That is why tests can compare stored ticks with Now() exactly, without a
    // tolerance.
    void Frame(uint32_t afterMs = 16) {
        AdvanceTicks(afterMs);
        UpdateFrame();
    }
    // Whether this file exists is how the tests tell that a save took place, so they remove it
    // before they look for the next one.
    fs::path Archive() const { return folder.path / "Velmarra" / "velmarra.dat"; }
    HostPed* Player() { return reinterpret_cast<HostPed*>(fakegame::PedAddress(fakegame::kPlayerSlot)); }
    // A street ped with a gesture the plug-in gave it: the gesture is withdrawn when all are.
    int PedWithGesture() {
        fakegame::PedSpec desc;
        desc.position = {3, 3, 0};
        const int index = fakegame::AddPed(desc);
        PlayGesture(HostPedPool(), index, fakegame::PedSlotFlag(index), desc.model, 0x0C);
        // Checked here so that an empty slot 4 later proves the gesture was withdrawn and not that
        // it was never given.
        EXPECT_NE(fakegame::SecondaryTask(index, 4), 0u);
        return index;
    }
    // A person last seen at the given offset from the player, outdoors and alive.
    uint32_t PersonAt(float dx, float dy, float dz) {
        // The offset counts from where the player stands at the time of the call. The position has
        // to be set before the grid cell is updated, because the natural return looks for people
        // through the cells around the player; without that step the record would exist but not be
        // found by place.
        PersonRecord& p = CreatePersonRecord(worldRecord, false);
        p.hasPresence = true;
        p.model = 20;
        p.pedType = 7;
        const Vec3 player = EntityPosition(Player());
        p.position = {player.x + dx, player.y + dy, player.z + dz};
        UpdatePersonCell(personGrid, p);
        InvalidatePopulationIndex();
        return p.id;
    }
    platform::SubstituteInput& Input() { return subs->input; }
    // Sets the state of the key, not a press. A new press needs a frame with the key up in
    // between, so tests that want a second one release the key and run a frame first.
    void HoldKey(int key, bool down) {
        if (down) subs->input.down.insert(key);
        else subs->input.down.erase(key);
    }
};

}  // namespace

TEST_F(FrameTest, TheGatesStopThePassInTheirOrder) {
    struct Case {
        const char* name;
        void (*prepare)(FrameTest&);
        bool reachesPlayer;   // the player's ped was asked for
        bool reachesGameplay; // the first active frame ran
    };
    // Listed from the earliest gate to the latest. The first four stop before the player's ped is
    // asked for, the next four after that but before the first active frame, and the background
    // window only after it.
    const Case cases[] = {
        {"disabled", [](FrameTest&) { plugin.pluginDisabled = 1; }, false, false},
        {"pause flag A", [](FrameTest&) { fakegame::SetPaused(true, false); }, false, false},
        {"pause flag B", [](FrameTest&) { fakegame::SetPaused(false, true); }, false, false},
        {"menu", [](FrameTest&) { Mem<uint8_t>(at::MenuActive) = 1; }, false, false},
        {"no player", [](FrameTest&) { fakegame::Game().noPlayerPed = true; }, true, false},
        {"no usable pool", [](FrameTest&) { fakegame::PedPool()->size = 0; }, true, false},
        {"dead player", [](FrameTest& t) { PedHealth(t.Player()) = 0.0f; }, true, false},
        {"story", [](FrameTest&) { Mem<uint8_t>(at::StoryFlag) = 1; }, true, false},
        {"background", [](FrameTest& t) { t.Input().foreground = false; }, true, true},
    };
    // SetUp runs once per test, not per case, so the fake game, the substitutes, the plug-in's
    // state and the data folder are all set up again here. Otherwise a flag set by one case would
    // still close its gate in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakegame::Reset();
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        UseDataFolder();
        // Without the old log, CountLog finds only the lines this case wrote.
        fs::remove(folder.path / "Velmarra" / "Velmarra.log");
        c.prepare(*this);
        const uint32_t minuteBefore = 12 * 60;
        // The last minute seen becomes 719, one short of 12:00. A pass that got as far as the
        // clock at 12:00 would count one minute, and the check for zero below would fail.
        frameSession.lastGameMinute = minuteBefore - 1;
        Frame();
        EXPECT_EQ(!fakegame::CallsOf("HostGetPlayerPed").empty(), c.reachesPlayer);
        EXPECT_EQ(CountLog(kGameplayLine), c.reachesGameplay ? 1u : 0u);
        // None of them reaches the world clock.
        EXPECT_EQ(worldRecord.worldMinutes, 0u);
        // Puts back the size that the pool case set to zero, so that nothing after it works with
        // an empty pool.
        fakegame::PedPool()->size = fakegame::pool::PedCapacity;
    }
}

TEST_F(FrameTest, PausingWithdrawsGesturesAndTakesTheTimeOutOfTheFrame) {
    const int ped = PedWithGesture();
    frameSession.lastFrameTick = Now();
    fakegame::SetPaused(true, false);
    Frame(100);  // long before the gesture's 1.3 s are over: the pause takes it back all the same
    EXPECT_EQ(fakegame::SecondaryTask(ped, 4), 0u);
    EXPECT_TRUE(tasksSession.gestures.empty());
    Frame(60000);
    // After 60 s in the pause the last frame is still the current tick, so the first frame of play
    // measures its own step and not the whole pause.
    EXPECT_EQ(frameSession.lastFrameTick, Now());
    // The pause gate comes before the first active frame, which is therefore still to come.
    EXPECT_EQ(frameSession.gameplayInitDone, 0);
}

TEST_F(FrameTest, ABackgroundWindowTakesTheTimeOutOfTheFrameAndStopsBeforeTheWorldClock) {
    // One normal frame first, so that the first active frame is done and the game minute is known
    // before the window goes to the background.
    Frame();
    Input().foreground = false;
    const int32_t minute = frameSession.lastGameMinute;
    fakegame::SetClock(12, 5);
    Frame(30000);
    EXPECT_EQ(frameSession.lastFrameTick, Now());
    // The game clock moved on to 12:05 in the background, yet the stored minute is the old one:
    // the pass ended before it read the clock.
    EXPECT_EQ(frameSession.lastGameMinute, minute);
    Input().foreground = true;
    Frame();
    EXPECT_EQ(frameSession.lastGameMinute, 12 * 60 + 5);
}

TEST_F(FrameTest, WithoutPlayerOrPoolTheTimeIsTakenOutOfTheFrameToo) {
    frameSession.lastFrameTick = Now();
    game().noPlayerPed = true;
    Frame(30000);
    EXPECT_EQ(frameSession.lastFrameTick, Now());
    game().noPlayerPed = false;
    // The same rule at the next gate: the player is back, but a pool of size zero stops the pass.
    fakegame::PedPool()->size = 0;
    Frame(30000);
    EXPECT_EQ(frameSession.lastFrameTick, Now());
    fakegame::PedPool()->size = fakegame::pool::PedCapacity;
}

TEST_F(FrameTest, ADeadPlayerStopsThePassBeforeTheRestartCheck) {
    PedHealth(Player()) = 0.0f;
    Frame(500);
    EXPECT_EQ(frameSession.lastFrameTick, Now());
    // The restart check stores the game time it saw. Still zero, it shows that the pass stopped
    // earlier, so the game time around a death is not compared at all.
    EXPECT_EQ(frameSession.lastHostGameMs, 0u);
}

TEST_F(FrameTest, TheFirstActiveFrameReadsTheSettingsAndShowsItsNotices) {
    // Written before the first frame, because that frame is the one that reads the settings. All
    // three values are turned off so that each check below sees a change from the default.
    WriteSettings("[World]\r\nSideEvents=0\r\nBatteryEvents=0\r\n[Interface]\r\nModTalkOverNative=0\r\n");
    Frame();
    EXPECT_EQ(CountLog(kGameplayLine), 1u);
    EXPECT_EQ(notice.text, kHint);
    EXPECT_FALSE(sideEventsProcess.sideEventsEnabled);
    EXPECT_FALSE(batteryProcess.batteryEventsEnabled);
    EXPECT_FALSE(frameSession.modTalkOverNative);
    EXPECT_EQ(frameSession.gameplayInitDone, 1);
    // With gameplayInitDone set, a second frame neither reads the settings again nor logs the line
    // again.
    Frame();
    EXPECT_EQ(CountLog(kGameplayLine), 1u);

    struct Case {
        uint8_t recovered;
        uint32_t missed;
        std::string shown;
    };
    // The third case has both reasons at once: the recovered save is the one shown, and the missed
    // meetings give way to it.
    for (const Case& c : {Case{1, 0, "SAVE_RECOVERED"}, Case{0, 2, "PHONE_OLD_MEETINGS"}, Case{1, 2, "SAVE_RECOVERED"}}) {
        plugin.recoveredFromBackup = c.recovered;
        plugin.missedMeetingsAtStart = c.missed;
        // Clearing this flag makes the next frame the first active one again, without resetting
        // anything else.
        frameSession.gameplayInitDone = 0;
        Frame();
        EXPECT_EQ(notice.text, c.shown);
    }
}

TEST_F(FrameTest, StoryPlaySuspendsOnceSavesAndResumes) {
    const int ped = PedWithGesture();
    fakegame::PedSpec fleeing;
    fleeing.position = {6, 6, 0};
    const int runner = fakegame::AddPed(fleeing);
    // Gives the story something to take back besides the gesture: a timed task in primary slot 3.
    ASSERT_TRUE(GiveFleeTask(reinterpret_cast<HostPed*>(fakegame::PedAddress(runner)), Player()));
    ASSERT_NE(fakegame::PrimaryTask(runner, 3), 0u);
    const uint32_t id = PersonAt(200, 0, 0);
    // A restore that is still waiting must be dropped by the story, so that nobody is brought back
    // in the middle of it.
    restoreSession.pendingRestore.personId = id;
    ShowNotice("SAVE_RECOVERED");
    saveDirty = 1;
    game().storyRunning = true;
    // Three frames under the story but one log line: the suspension is done when the story begins
    // and not repeated while storySuspended is set.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(CountLog("STORY suspended all social gameplay."), 1u);
    EXPECT_EQ(frameProcess.storySuspended, 1);
    // The world was marked as changed, so the suspension writes it at once and clears the mark.
    EXPECT_TRUE(fs::exists(Archive()));
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);
    EXPECT_EQ(notice.endTick, 0u);
    EXPECT_EQ(fakegame::SecondaryTask(ped, 4), 0u);
    EXPECT_EQ(fakegame::PrimaryTask(runner, 3), 0u);  // withdrawn long before its 15 s were over
    EXPECT_TRUE(tasksSession.timedTasks.empty());
    EXPECT_EQ(frameSession.lastFrameTick, Now());
    EXPECT_EQ(CountLog(kGameplayLine), 0u);

    game().storyRunning = false;
    Frame();
    // A second frame after the story shows that the resume, like the suspension, is logged only
    // once.
    Frame();
    EXPECT_EQ(CountLog("STORY resumed free roam."), 1u);
    EXPECT_EQ(frameProcess.storySuspended, 0);
    // The resume line comes first, then the first active frame that story play held back.
    const auto lines = LogMessages();
    const auto resumed = std::find(lines.begin(), lines.end(), "STORY resumed free roam.");
    ASSERT_NE(resumed, lines.end());
    // Both checks must hold before the line after the resume is read, or the test would read past
    // the end of the log.
    ASSERT_NE(resumed + 1, lines.end());
    EXPECT_EQ(*(resumed + 1), kGameplayLine);
}

// The suspension itself is the same as with a changed world; only the mark saveDirty decides
// whether the archive is written.
TEST_F(FrameTest, AStoryFrameWithACleanWorldSavesNothing) {
    Mem<uint8_t>(at::StoryFlag) = 1;
    Frame();
    EXPECT_EQ(CountLog("STORY suspended all social gameplay."), 1u);
    EXPECT_FALSE(fs::exists(Archive()));
}

TEST_F(FrameTest, GameTimeGoingBackwardsResetsWithoutASaveAndStartsOverInTheSameFrame) {
    Frame();
    ASSERT_EQ(CountLog(kGameplayLine), 1u);
    // A marker of the running session, there so that the reset has something in the game to
    // remove.
    sideEventsSession.eventMarkerBlip = HostAddEntityBlip(fakegame::PedHandle(fakegame::kPlayerSlot));
    ASSERT_NE(sideEventsSession.eventMarkerBlip, -1);
    saveDirty = 1;
    frameProcess.nextAutosaveTick = Now() + 1000000;  // keep the autosave out of this
    // Lower than the game time the first frame stored, which is how the pass recognises that the
    // game was started again or another save loaded.
    Mem<uint32_t>(at::GameTimeMs) = 1000;
    Frame();
    EXPECT_EQ(fakegame::CallsOf("HostRemoveBlip").size(), 1u);
    EXPECT_EQ(sideEventsSession.eventMarkerBlip, -1);
    // The reset cleared gameplayInitDone and the pass went on, so the first active frame ran a
    // second time within this one call and showed its hint again.
    EXPECT_EQ(CountLog(kGameplayLine), 2u);
    EXPECT_EQ(notice.text, kHint);
    EXPECT_EQ(frameSession.lastHostGameMs, 1000u);
    EXPECT_FALSE(fs::exists(Archive()));
    // The world record is not part of what the reset throws away. Its unsaved change stays marked,
    // so a later save still writes it.
    EXPECT_EQ(saveDirty, 1);

    // Time that goes on is no restart.
    Mem<uint32_t>(at::GameTimeMs) = 2000;
    Frame();
    EXPECT_EQ(CountLog(kGameplayLine), 2u);
}

TEST_F(FrameTest, TheWorldClockCountsSmallStepsOnly) {
    struct Case {
        int fromH, fromM, toH, toM;
        uint64_t added;
    };
    // Steps of up to 10 minutes count and 11 do not. Midnight is crossed in the count: 23:58 is
    // minute 1438 and 0:03 is minute 3, which gives 5. A step back, 12:00 to 11:59, adds nothing,
    // nor does a jump of twelve hours.
    const Case cases[] = {
        {12, 0, 12, 5, 5}, {23, 58, 0, 3, 5}, {12, 0, 12, 10, 10}, {12, 0, 12, 11, 0},
        {12, 0, 12, 0, 0}, {12, 0, 11, 59, 0}, {6, 0, 18, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromH << ":" << c.fromM << " -> " << c.toH << ":" << c.toM);
        worldRecord = WorldRecord{};
        saveDirty = 0;
        // Minus one means that no minute is known yet, so the first frame of each case has nothing
        // to compare with.
        frameSession.lastGameMinute = -1;
        // An autosave inside a case would clear saveDirty before it is checked. The time moves on
        // with each case, so the limit is pushed away again each time.
        frameProcess.nextAutosaveTick = Now() + 1000000;
        fakegame::SetClock(c.fromH, c.fromM);
        Frame();
        EXPECT_EQ(worldRecord.worldMinutes, 0u);  // the first frame only learns the minute
        fakegame::SetClock(c.toH, c.toM);
        Frame();
        EXPECT_EQ(worldRecord.worldMinutes, c.added);
        // A step that adds no minutes leaves the world unchanged, so it does not ask for a save
        // either.
        EXPECT_EQ(saveDirty, c.added != 0 ? 1 : 0);
    }
}

TEST_F(FrameTest, TheWorldClockBringsABirthAndStopsAtItsLimit) {
    frameProcess.nextAutosaveTick = Now() + 1000000;
    PersonRecord& expecting = CreatePersonRecord(worldRecord, true);
    expecting.childStage = ChildStage::Expecting;
    // Two minutes short of 10080. The step of five minutes below would give 10083, but the wait
    // stops at 10080 and the stage changes to Born.
    expecting.childWaitMinutes = 10078;
    PersonRecord& early = CreatePersonRecord(worldRecord, true);
    early.childStage = ChildStage::Expecting;
    early.childWaitMinutes = 100;
    PersonRecord& dead = CreatePersonRecord(worldRecord, true);
    dead.childStage = ChildStage::Expecting;
    dead.childWaitMinutes = 10078;
    // Has waited as long as the first one, so only being dead keeps this record from counting and
    // from a birth.
    dead.alive = false;
    // Two short of the limit, so the five minutes that follow would pass it; the clock stops at
    // 1000000000 instead.
    worldRecord.worldMinutes = 999999998;
    fakegame::SetClock(12, 0);
    Frame();
    fakegame::SetClock(12, 5);
    Frame();
    EXPECT_EQ(worldRecord.worldMinutes, 1000000000u);
    EXPECT_EQ(worldRecord.persons[0].childStage, ChildStage::Born);
    EXPECT_EQ(worldRecord.persons[0].childWaitMinutes, 10080u);
    EXPECT_EQ(notice.text, "ROMANCE_BIRTH");
    EXPECT_EQ(worldRecord.persons[1].childStage, ChildStage::Expecting);
    EXPECT_EQ(worldRecord.persons[1].childWaitMinutes, 105u);
    EXPECT_EQ(worldRecord.persons[2].childWaitMinutes, 10078u);
    // The next step no longer counts for the born child.
    fakegame::SetClock(12, 6);
    Frame();
    EXPECT_EQ(worldRecord.persons[0].childWaitMinutes, 10080u);
    EXPECT_EQ(worldRecord.persons[1].childWaitMinutes, 106u);
}

TEST_F(FrameTest, TheAutosaveRunsAtMostEvery15SecondsAndRetriesAFailure) {
    CreatePersonRecord(worldRecord, false);
    saveDirty = 1;
    // Nothing has been saved yet, so the autosave is already due and a changed world is written in
    // the first frame.
    Frame();
    EXPECT_TRUE(fs::exists(Archive()));
    EXPECT_EQ(saveDirty, 0);
    fs::remove(Archive());
    saveDirty = 1;
    // The file is gone and the world changed again, so only the waiting time decides: nothing
    // after 5 s, a new file once 5 + 10 = 15 s have passed.
    Frame(5000);
    EXPECT_FALSE(fs::exists(Archive()));  // too soon
    Frame(10000);
    EXPECT_TRUE(fs::exists(Archive()));

    fs::remove(Archive());
    saveDirty = 1;
    subs->files.failing.insert(platform::FileOp::Create);
    Frame(15000);
    // A failed write keeps the mark, which is what makes the next attempt happen.
    EXPECT_EQ(saveDirty, 1);
    EXPECT_EQ(CountLog("Write failed"), 1u);
    Frame(15000);  // the retry fails the same way: logged once for the run of failures
    EXPECT_EQ(CountLog("Write failed"), 1u);
    // The disk works again, but that does not bring the retry forward: 1 s after the last failure
    // nothing is written, at 1 + 14 = 15 s the save goes through.
    subs->files.failing.clear();
    Frame(1000);
    EXPECT_FALSE(fs::exists(Archive()));  // the retry waits its 15 s
    Frame(14000);
    EXPECT_TRUE(fs::exists(Archive()));
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(CountLog("Write failed"), 1u);
}

TEST_F(FrameTest, TimersKeepTheirRhythmAcrossTheWrapOfTheTickCount) {
    subs->clock.ticks = 0xFFFFFFFFull - 2000;  // two seconds before the 32-bit tick wraps
    CreatePersonRecord(worldRecord, false);
    saveDirty = 1;
    Frame();
    ASSERT_TRUE(fs::exists(Archive()));
    // 2000 ms before the wrap plus the 16 ms of the first frame, so this tick still lies before
    // the wrap. The steps that follow have to cross it.
    const uint32_t populationStep = frameSession.nextPopulationTick;
    EXPECT_EQ(populationStep, Now() + 250);

    // Across the wrap: the 250 ms step comes after 250 ms, not at once and not 49 days later.
    size_t syncs = 0;
    for (int i = 0; i < 80; ++i) {
        const uint32_t before = frameSession.nextPopulationTick;
        Frame(50);
        // The pass sets a new tick each time the step runs, so a changed value counts one step.
        // Comparing for a difference and not for a larger value also works when the tick wraps to
        // a small number.
        if (frameSession.nextPopulationTick != before) ++syncs;
    }
    EXPECT_LT(Now(), 0x1000u);  // the tick has wrapped
    EXPECT_EQ(syncs, 16u);      // 4 s in frames of 50 ms: a step every 250 ms

    // The autosave that was due 15 s after the first save is due after the wrap too.
    fs::remove(Archive());
    // Marked again, because the first save cleared it and an unchanged world would not be written
    // however late it is.
    saveDirty = 1;
    Frame(10000);  // 14 s after the first save
    EXPECT_FALSE(fs::exists(Archive()));
    Frame(1000);
    EXPECT_TRUE(fs::exists(Archive()));
}

TEST_F(FrameTest, TheSaveKeySavesOncePerPressAndTellsAFailure) {
    // The autosave is moved far away, so an archive found below can only come from the key.
    frameProcess.nextAutosaveTick = Now() + 1000000;
    CreatePersonRecord(worldRecord, false);
    saveDirty = 1;
    HoldKey(kSaveKey, true);
    Frame();
    EXPECT_TRUE(fs::exists(Archive()));
    EXPECT_EQ(notice.text, "Gunluk ve dunya kaydedildi.");
    fs::remove(Archive());
    Frame();  // still held: no second save
    EXPECT_FALSE(fs::exists(Archive()));

    // The key has to be seen up for one frame before holding it counts as another press.
    HoldKey(kSaveKey, false);
    Frame();
    saveDirty = 1;
    subs->files.failing.insert(platform::FileOp::Create);
    HoldKey(kSaveKey, true);
    Frame();
    EXPECT_EQ(notice.text, "Kayit hatasi. Log dosyasina bak.");
    // The change stays marked after the failure, so a later save still has it to write.
    EXPECT_EQ(saveDirty, 1);
}

TEST_F(FrameTest, TheNaturalReturnPicksAPersonBetween35And85UnitsAway) {
    struct Case {
        float dx, dz;
        bool restored;
    };
    // Both ends of the range count, 35.0 and 85.0, while 34.9 and 85.1 do not. The height is a
    // limit of its own and has to stay below 12 in either direction: 11.9 passes, 12.0 and -12.0
    // do not, although 50 is well inside the range.
    const Case cases[] = {
        {34.9f, 0, false}, {35.0f, 0, true}, {60.0f, 0, true}, {85.0f, 0, true},
        {85.1f, 0, false}, {50.0f, 11.9f, true}, {50.0f, 12.0f, false}, {50.0f, -12.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dz " << c.dz);
        fakegame::Reset();
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        UseDataFolder();
        const uint32_t id = PersonAt(c.dx, 0, c.dz);
        Frame();
        EXPECT_EQ(restoreSession.pendingRestore.personId, c.restored ? id : 0u);
        if (c.restored) {
            EXPECT_FALSE(restoreSession.pendingRestore.manual);
        }
        // The next scan is 15 s away whether or not somebody was picked, and the turn moves on as
        // well, since a person who was refused was still found near.
        EXPECT_EQ(frameSession.nextAmbientRestoreTick, Now() + 15000);
        EXPECT_EQ(frameProcess.ambientRestoreRotation, 1u);
    }
}

TEST_F(FrameTest, TheNaturalReturnSkipsMeetingsIndoorsTheDeadAndRecentRequests) {
    // All five stand 40 to 44 units away, well inside the range, and each has one reason of its
    // own to be passed over. If any of these reasons stopped counting, that person would be
    // picked.
    const uint32_t meeting = PersonAt(40, 0, 0);
    worldRecord.appointments.push_back({meeting, AppointmentState::Scheduled, 60000, 60000, 0, 0, 0, ActivityKind::Meal});
    const uint32_t indoors = PersonAt(41, 0, 0);
    // Ids start at 1 and follow the order of creation, so a person's record is at id - 1.
    worldRecord.persons[indoors - 1].area = 3;
    const uint32_t dead = PersonAt(42, 0, 0);
    worldRecord.persons[dead - 1].alive = false;
    const uint32_t recent = PersonAt(43, 0, 0);
    // A request for this person may not be made again before this tick, 100 s from now.
    restoreProcess.restoreRetryAt[recent] = Now() + 100000;
    const uint32_t due = PersonAt(44, 0, 0);
    worldRecord.appointments.push_back({due, AppointmentState::Due, 0, 60000, 0, 0, 0, ActivityKind::Walk});
    Frame();
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);

    // An ended meeting and a retry time that has passed no longer keep them away.
    worldRecord.appointments[0].state = AppointmentState::Ended;
    // The next scan is due after 15 s. The others are still held back, the recent one by its 100
    // s, so the person of the ended meeting is the only one left, wherever the scan starts.
    Frame(15000);
    EXPECT_EQ(restoreSession.pendingRestore.personId, meeting);
}

TEST_F(FrameTest, TheNaturalReturnTakesTurnsAndSkipsPersonsWithAPed) {
    const uint32_t first = PersonAt(40, 0, 0);
    const uint32_t second = PersonAt(50, 0, 0);
    Frame();
    EXPECT_EQ(restoreSession.pendingRestore.personId, first);
    EXPECT_EQ(frameProcess.ambientRestoreRotation, 1u);

    // The next scan starts one further along the list, whoever could be asked for.
    ClearPendingRestore();
    // The first request left a retry time for that person. With it cleared, the first could be
    // asked for again, so picking the second proves that the scan started further along.
    restoreProcess.restoreRetryAt.clear();
    Frame(15000);
    EXPECT_EQ(restoreSession.pendingRestore.personId, second);
    EXPECT_EQ(frameProcess.ambientRestoreRotation, 2u);

    // A person whose ped is in the street is not brought back a second time.
    ClearPendingRestore();
    restoreProcess.restoreRetryAt.clear();
    fakegame::PedSpec desc;
    desc.position = {900, 900, 0};
    const int ped = fakegame::AddPed(desc);
    ASSERT_TRUE(BindPersonToPed(ped, fakegame::PedSlotFlag(ped), desc.model, first));
    // Starting at the first person again, whose turn it would be, shows that the scan passes over
    // them because of their ped and not because of the order.
    frameProcess.ambientRestoreRotation = 0;
    frameSession.nextPopulationTick = Now() + 1000000;  // no binding pass to undo the binding
    Frame(15000);
    EXPECT_EQ(restoreSession.pendingRestore.personId, second);
}

TEST_F(FrameTest, TheNaturalReturnCountsOnlyScansThatFoundSomebodyNear) {
    PersonAt(500, 0, 0);  // far beyond the nine cells around the player
    Frame();
    EXPECT_EQ(frameSession.nextAmbientRestoreTick, Now() + 15000);
    // The scan ran and set its next time, but with nobody in the nearby cells the turn stays where
    // it was.
    EXPECT_EQ(frameProcess.ambientRestoreRotation, 0u);
    // Somebody near but out of range is a scan all the same.
    PersonAt(20, 0, 0);
    Frame(15000);
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);
    EXPECT_EQ(frameProcess.ambientRestoreRotation, 1u);
}

TEST_F(FrameTest, TheNaturalReturnWaitsForAutoRestoreAndTheOutdoors) {
    PersonAt(50, 0, 0);
    plugin.autoRestoreEnabled = false;
    Frame();
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);
    plugin.autoRestoreEnabled = true;
    EntityArea(Player()) = 1;
    Frame();
    // Someone at 50 units would be picked if the scan ran, so the closed gate is the only reason
    // for nothing here.
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);
    EntityArea(Player()) = 0;
    Frame();
    // Only 16 ms after the last refusal. Neither closed gate had pushed the next scan 15 s away,
    // so the request comes in the first frame that allows it. The only person created has id 1.
    EXPECT_EQ(restoreSession.pendingRestore.personId, 1u);
}

TEST_F(FrameTest, TheReunionKeyAsksForAManualRestoreBesideThePlayer) {
    const uint32_t id = PersonAt(300, 0, 0);  // too far for a natural return
    plugin.autoRestoreEnabled = false;
    // The key works for this one person, whom the plug-in holds as the one to meet.
    restoreProcess.reunionPersonId = id;
    HoldKey(0x78, true);
    Frame();
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);  // reunion not enabled

    plugin.reunionEnabled = true;
    // The key was already down while reunions were off, so switching them on is not enough: it is
    // released for a frame and pressed again.
    HoldKey(0x78, false);
    Frame();
    HoldKey(0x78, true);
    Frame();
    const Vec3 player = EntityPosition(Player());
    ASSERT_EQ(restoreSession.pendingRestore.personId, id);
    EXPECT_TRUE(restoreSession.pendingRestore.manual);
    // The place asked for is 8 units from the player along x, not the person's last position 300
    // units away.
    EXPECT_FLOAT_EQ(restoreSession.pendingRestore.x, player.x + 8.0f);
    EXPECT_FLOAT_EQ(restoreSession.pendingRestore.y, player.y);
    EXPECT_FLOAT_EQ(restoreSession.pendingRestore.z, player.z);

    // Holding the key asks only once.
    ClearPendingRestore();
    // With the request and its retry time cleared nothing else stands in the way, so the held key
    // is the only reason that no new request follows.
    restoreProcess.restoreRetryAt.clear();
    Frame();
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);
}

TEST_F(FrameTest, ACompletedReunionShowsThePhoneWithoutLockingThePad) {
    const uint32_t id = PersonAt(300, 0, 0);
    plugin.autoRestoreEnabled = false;
    const Vec3 player = EntityPosition(Player());
    // The request is made directly, in place of the key, with the manual mark that sets a reunion
    // apart from a natural return.
    RequestRestore(id, player.x + 8.0f, player.y, player.z, true, false);
    Frame();
    // The spawn and the binding both happen within the one frame, so the ped spawned last already
    // stands for the person.
    ASSERT_EQ(PersonIdOfPed(MakePedRef(HostPedPool(), static_cast<uint32_t>(fakegame::Game().spawns.back().pedIndex))),
              id);
    EXPECT_EQ(phoneSession.phoneOpen, 1);
    EXPECT_EQ(phoneSession.phoneRedraw, 1);
    EXPECT_EQ(phoneSession.phoneLastInputTick, Now());
    EXPECT_EQ(notice.text, "Bulusma hazir.");

    // A natural return leaves the phone as it was.
    phoneSession.phoneOpen = phoneSession.phoneRedraw = 0;
    const uint32_t other = PersonAt(40, 0, 0);
    RequestRestore(other, player.x + 40.0f, player.y, player.z, false, false);
    Frame();
    EXPECT_TRUE(IsPersonBound(other));
    EXPECT_EQ(phoneSession.phoneOpen, 0);
}

TEST_F(FrameTest, TheGamesConversationWithAKnownStreetPedIsTakenOver) {
    fakegame::PedSpec desc;
    desc.position = {4, 4, 0};
    const int ped = fakegame::AddPed(desc);
    Frame();  // the binding step gives the ped a person
    ASSERT_NE(PersonIdOfPed(ped, fakegame::PedSlotFlag(ped), desc.model), 0u);
    // With no conversation running, the pass keeps the time of the last talk at the current game
    // time.
    EXPECT_EQ(Mem<uint32_t>(at::TalkLastTime), Mem<uint32_t>(at::GameTimeMs));

    Mem<int32_t>(at::TalkActive) = 1;
    Mem<uint32_t>(at::TalkPartner) = fakegame::PedAddress(ped);
    Frame();
    // The partner is taken away in the same frame, while the conversation itself stays active for
    // now; the tick stored here is what the delay below is measured from.
    EXPECT_EQ(Mem<uint32_t>(at::TalkPartner), 0u);
    EXPECT_EQ(frameProcess.talkTakeoverTick, Now());
    Frame(400);
    EXPECT_EQ(Mem<int32_t>(at::TalkActive), 1);
    // At 400 ms the conversation still runs and at 401 ms it is ended: the delay has to be passed,
    // not just reached. The tick then goes back to zero, which means that no takeover is running.
    Frame(1);
    EXPECT_EQ(Mem<int32_t>(at::TalkActive), 0);
    EXPECT_EQ(frameProcess.talkTakeoverTick, 0u);

    // Taken over again, but this time the game ends its conversation itself: the takeover is over
    // too, and a later conversation of the game without a partner is the game's own business.
    Mem<int32_t>(at::TalkActive) = 1;
    Mem<uint32_t>(at::TalkPartner) = fakegame::PedAddress(ped);
    Frame();
    ASSERT_EQ(frameProcess.talkTakeoverTick, Now());
    Mem<int32_t>(at::TalkActive) = 0;
    // Only 100 ms in, so the tick is cleared because the game's conversation is over and not
    // because the delay has passed.
    Frame(100);
    EXPECT_EQ(frameProcess.talkTakeoverTick, 0u);
    Mem<int32_t>(at::TalkActive) = 1;
    // Far beyond the 400 ms. Had the old tick been kept, this frame would end a conversation that
    // the plug-in did not take over.
    Frame(5000);
    EXPECT_EQ(Mem<int32_t>(at::TalkActive), 1);
}

// The frame site's replacement calls the game's own frame function first: it must see no step of
// the pass yet.
size_t passCallsSeenByTheGame = 0;
// Asking for the player's ped is an early call of the pass that the fake game records, so a count
// of zero here means the pass has not got that far.
void GameFrameProbe() { passCallsSeenByTheGame = fakegame::CallsOf("HostGetPlayerPed").size(); }

TEST_F(FrameTest, TheFrameHookRunsTheGamesFunctionBeforeThePass) {
    ASSERT_TRUE(InstallHooks());
    hooksProcess.savedFrameTarget = reinterpret_cast<uintptr_t>(&GameFrameProbe);
    // A value the probe cannot give here. If the probe were not called at all, the check for zero
    // would fail instead of passing by itself.
    passCallsSeenByTheGame = 99;
    fakegame::RunFrameSite();
    EXPECT_EQ(passCallsSeenByTheGame, 0u);
    EXPECT_EQ(fakegame::CallsOf("HostGetPlayerPed").size(), 1u);
    EXPECT_EQ(CountLog(kGameplayLine), 1u);
}

TEST_F(FrameTest, TheConversationPartnerIsOnlyReadWhenItIsASlotOfThePedPool) {
    Frame();
    Mem<int32_t>(at::TalkActive) = 1;
    // Not a ped of the pool: an address nothing is mapped at, and one inside a slot.
    for (uint32_t partner : {0xDEAD0000u, fakegame::PedAddress(3) + 4, fakegame::PedAddress(5)}) {
        SCOPED_TRACE(partner);
        Mem<uint32_t>(at::TalkPartner) = partner;
        Frame();
        EXPECT_EQ(Mem<uint32_t>(at::TalkPartner), partner);
        EXPECT_EQ(frameProcess.talkTakeoverTick, 0u);
    }
    // A street ped that is no person yet (the binding step runs every 250 ms) is left to the game.
    fakegame::PedSpec desc;
    const int ped = fakegame::AddPed(desc);
    Mem<uint32_t>(at::TalkPartner) = fakegame::PedAddress(ped);
    // One millisecond keeps this frame well inside the 250 ms between binding steps, so the new
    // ped still has no person.
    Frame(1);
    EXPECT_EQ(Mem<uint32_t>(at::TalkPartner), fakegame::PedAddress(ped));
    // Without ModTalkOverNative the game's conversations are never touched.
    WriteSettings("[Interface]\r\nModTalkOverNative=0\r\n");
    frameSession.gameplayInitDone = 0;
    // 300 ms is enough for the binding step, so having no person is no longer what protects the
    // conversation: the setting has to do it.
    Frame(300);
    EXPECT_FALSE(frameSession.modTalkOverNative);
    EXPECT_EQ(Mem<uint32_t>(at::TalkPartner), fakegame::PedAddress(ped));
}

TEST_F(FrameTest, DoorResetsWaitForThePlayerOutdoors) {
    fakegame::EntryExitSpec desc;
    desc.flags = 0x5000;
    const int live = fakegame::AddEntryExit(desc);
    const int stale = fakegame::AddEntryExit(desc);
    frameProcess.pendingDoorResets.push_back({static_cast<uint32_t>(live), fakegame::EntryExitSlotFlag(live)});
    // A slot flag one off the current one stands for an entry whose slot has since been given to
    // something else.
    frameProcess.pendingDoorResets.push_back({static_cast<uint32_t>(stale), fakegame::EntryExitSlotFlag(stale) + 1u});
    auto flagsOf = [](int index) { return Mem<uint16_t>(fakegame::EntryExitAddress(index) + fakegame::ee::Flags); };

    EntityArea(Player()) = 5;
    Frame();
    // Indoors the list is kept as it is, so a reset is put off and not lost.
    EXPECT_EQ(frameProcess.pendingDoorResets.size(), 2u);
    EXPECT_EQ(flagsOf(live), 0x5000);

    EntityArea(Player()) = 0;
    Frame();
    EXPECT_TRUE(frameProcess.pendingDoorResets.empty());
    // Bit 0x4000 is cleared and the other one kept: 0x5000 becomes 0x1000. The stale entry leaves
    // the list as well, but its flags are not touched, since they now belong to another entry.
    EXPECT_EQ(flagsOf(live), 0x1000);
    EXPECT_EQ(flagsOf(stale), 0x5000);
}

TEST_F(FrameTest, TheRecordCountIsLoggedEvery30Seconds) {
    CreatePersonRecord(worldRecord, false);
    Frame();
    EXPECT_EQ(CountLog("WORLD records=1"), 1u);
    // Still one line at 29 s; the second comes with the further second that makes it 30.
    Frame(29000);
    EXPECT_EQ(CountLog("WORLD records=1"), 1u);
    Frame(1000);
    EXPECT_EQ(CountLog("WORLD records=1"), 2u);
}

TEST_F(FrameTest, AnyExceptionFromThePassDisablesThePlugIn) {
    // The text of a standard exception goes to the log as it is, with no prefix, and the plug-in
    // is turned off.
    RunGuardedPass([] { throw std::runtime_error("Spawn returned invalid pool actor"); }, &OnFramePassFailure);
    EXPECT_EQ(plugin.pluginDisabled, 1);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Spawn returned invalid pool actor"});

    plugin.pluginDisabled = 0;
    // Something thrown that is not a standard exception has no text, so nothing is logged, but the
    // plug-in is turned off all the same.
    RunGuardedPass([] { throw 42; }, &OnFramePassFailure);
    EXPECT_EQ(plugin.pluginDisabled, 1);
    EXPECT_EQ(LogMessages().size(), 1u);
}

TEST_F(FrameTest, TheFrameSiteRunsTheGamesFunctionThenThePass) {
    ASSERT_TRUE(InstallHooks());
    fakegame::RunFrameSite();
    EXPECT_EQ(game().frameCalls, 1);
    EXPECT_EQ(CountLog(kGameplayLine), 1u);
    plugin.pluginDisabled = 1;
    // With this flag cleared the line would be logged again if the pass got through, so a count
    // that stays at one shows that the disabled plug-in stopped it. The game's own function still
    // runs.
    frameSession.gameplayInitDone = 0;
    fakegame::RunFrameSite();
    EXPECT_EQ(game().frameCalls, 2);
    EXPECT_EQ(CountLog(kGameplayLine), 1u);
}

TEST_F(FrameTest, AFailingUiPassIsLoggedEachFrameEndsTheNoticeAndLeavesThePlugInOn) {
    ASSERT_TRUE(InstallHooks());
    fakegame::RunRenderSite();
    EXPECT_EQ(game().renderCalls, 1);

    for (int frame = 1; frame <= 2; ++frame) {
        // Shown anew in each round, so that an end tick of zero is the work of the failure handler
        // and not left from the round before.
        ShowNotice("SAVE_RECOVERED");
        RunGuardedPass([] { throw std::runtime_error("Invalid mail"); }, &OnUiPassFailure);
        EXPECT_EQ(notice.endTick, 0u);
        // Unlike a failing autosave, which is logged once for a run of failures, this one adds a
        // line every time.
        EXPECT_EQ(CountLog("UI: Invalid mail"), static_cast<size_t>(frame));
    }
    ShowNotice("SAVE_RECOVERED");
    RunGuardedPass([] { throw 7; }, &OnUiPassFailure);
    EXPECT_EQ(notice.endTick, 0u);
    EXPECT_EQ(CountLog("UI: Invalid mail"), 2u);
    // A failure while drawing costs only the notice on the screen; the frame pass goes on.
    EXPECT_EQ(plugin.pluginDisabled, 0);
}
