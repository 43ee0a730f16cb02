// The shared activity and its endings through the frame pass with a fake clock: the walk and the
// drive counting within their bounds, the partner following, left behind, the time limits, the talk
// replies, a quarrel, the quiet ends, the pool game, the paid meal and the meal scene with its fade,
// clock and money, an exception while the screen is faded, the lost partner's restore searches,
// story play and the reset.
#include <cmath>
#include <functional>
#include <stdexcept>

#include "plugin/core/lowbias32.h"
#include "plugin/core/notice.h"
#include "plugin/host/tasks.h"
#include "plugin/runtime/guarded_pass.h"
#include "tests/native/meeting_fixture.h"

namespace {

using namespace meeting;
using fg::Mem;

// Each test places the peds, runs frames and then reads the results. The pass sees only what is in
// place when Frame is called, so positions, speeds and occupants must be set before it. The
// helpers that take no contact act on the player alone.
class ActivityTest : public MeetingTest {
protected:
    // The player at the sidewalk point, the partner beside him, the activity started.
    Contact StartOuting(ActivityKind kind, float partnerDx = 3.0f) {
        // The player is placed first and the contact at an offset from the same point, both before
        // StartWith. The default gap of 3 units lies within the 10 that finishing a walk needs.
        // Tests that want a walking task pass 10, which is far enough for the partner to be sent
        // after the player.
        fg::MovePed(fg::kPlayerSlot, kSidewalk);
        const Contact c = AddContact({kSidewalk.x + partnerDx, kSidewalk.y, kStand});
        StartWith(c, kind);
        return c;
    }
    // Both move to x (the partner dx beyond the player) and a frame of 250 ms runs.
    void StepTo(const Contact& c, float x, float partnerDx) {
        // Both peds get the same y and z, so their distance is exactly the size of partnerDx and
        // the boundary cases can be stated in x alone. Moving only one before the frame would show
        // the pass a gap no test asked for.
        fg::MovePed(fg::kPlayerSlot, {x, kSidewalk.y, kStand});
        fg::MovePed(c.slot, {x + partnerDx, kSidewalk.y, kStand});
        Frame(250);
    }
    // Two replies, 2.8 s apart.
    void TwoReplies() {
        // The replies with bits 0 and 2 are used and the joke, bit 1, is left out, because its
        // outcome hangs on a dice value. The 2800 ms between them is the shortest gap accepted; at
        // 2799 the second would be dropped. No frame runs here, so activity time does not grow.
        SayActivityReply(static_cast<uint32_t>(ActivityReplyKind::CatchUp));
        AdvanceTicks(2800);
        SayActivityReply(static_cast<uint32_t>(ActivityReplyKind::Listen));
        // In a helper this ASSERT leaves only the helper: the calling test goes on, with the
        // failure recorded.
        ASSERT_EQ(Activity().repliesUsed, 0b101u);
    }
    // Walking to the player, boarding and leaving a car appear in primary slot 3. Gestures and
    // eating are looked up separately in secondary slot 4.
    static const fg::TaskInfo* SlotTask(int slot) { return fg::FindTask(fg::PrimaryTask(slot, 3)); }
    // A reference into the game's memory, so that a test can both set the money and read what the
    // pass left.
    static int32_t& Cash() { return Mem<int32_t>(fg::at::PlayerMoney); }
    static float& PlayerHealth() { return fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health); }
    // A car the player drives, standing.
    static int PlayersCar() {
        // The car takes the player's own position, so a partner's distance to the player is also
        // its distance to the car.
        fg::VehicleSpec vehicle;
        vehicle.position = fg::EntityPositionOf(fg::PedAddress(fg::kPlayerSlot));
        const int car = fg::AddVehicle(vehicle);
        fg::SetDriver(car, fg::kPlayerSlot);
        return car;
    }
    // The player gets out.
    static void LeaveCar(int car) {
        // The link between car and driver has two ends. After the car's end is cleared, the
        // player's flag bit 0x01 and his vehicle field are cleared by hand, and the mask keeps his
        // other state bits.
        fg::SetDriver(car, -1);
        fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ped::StateFlags) &= static_cast<uint8_t>(~0x01);
        fg::PedField<uint32_t>(fg::kPlayerSlot, fg::ped::Vehicle) = 0;
    }
    // All the speed lies along x, so the length of the velocity is the size of the number given.
    static void SetCarSpeed(int car, float speed) { fg::VehicleField<fg::FVec>(car, fg::ent::Velocity) = {speed, 0, 0}; }
};

}  // namespace

// Both bounds are exclusive: a step of 5.0 or a partner at 25.0 adds nothing. Over the table the
// sum runs 4.875, 4.875, 8.875, 8.875, 13.75, 13.75, the backward step counting by its length.
TEST_F(ActivityTest, AWalkCountsStepsBelowFiveUnitsWithThePartnerWithin25) {
    const Contact c = StartOuting(ActivityKind::Walk);
    ActivityState& s = Activity();
    float x = kSidewalk.x;
    struct Step {
        float dx, partnerDx;
        bool counted;
    };
    // Steps of eighths: the positions' differences are exact.
    const Step steps[] = {{4.875f, 3.0f, true}, {5.0f, 3.0f, false}, {4.0f, 24.875f, true}, {4.0f, 25.0f, false},
                          {-4.875f, -3.0f, true}, {0.0f, 3.0f, true}};
    float expected = 0.0f;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.dx << " " << step.partnerDx);
        x += step.dx;
        StepTo(c, x, step.partnerDx);
        if (step.counted) expected += std::fabs(step.dx);
        EXPECT_NEAR(s.travelled, expected, 1e-3f);
        // The last position moves on even when a step is not counted. If it stayed behind after
        // the 5.0 step, the following 4.0 would measure 9.0 and be lost as well.
        EXPECT_EQ(s.lastPosition.x, x);
    }
    // In a vehicle the player's steps are not sampled at all.
    const int car = PlayersCar();
    // The player moves 3 units in the car, yet the stored position stays where he got in, which
    // shows that sampling stops rather than that the step is rejected.
    x += 3.0f;
    StepTo(c, x, 3.0f);
    EXPECT_NEAR(s.travelled, expected, 1e-3f);
    EXPECT_EQ(s.lastPosition.x, x - 3.0f);
    LeaveCar(car);

    // The goal: 150 units, two replies, 30 s, the partner within 10 units.
    TwoReplies();
    while (s.travelled + 4.5f < 150.0f) StepTo(c, x += 4.5f, 2.0f);
    while (s.elapsedMs < 30000u) StepTo(c, x, 2.0f);
    ASSERT_EQ(ActivityPartnerId(), c.id);  // short of 150 units: not yet
    // From 13.75 units the loop adds 4.5 at a time and stops at 148.75, since another step would
    // pass 150. The standing frames then use up the 30 s, so distance is the one condition left,
    // and this step brings it to 153.25.
    x += 4.5f;
    StepTo(c, x, 2.0f);
    EXPECT_EQ(ActivityPartnerId(), 0u);
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Met);
    EXPECT_EQ(Said(), "ACT_GOOD_END");
    EXPECT_EQ(Cash(), 5000);  // only a meal is paid
}

// Every case after the first breaks a single condition, so a wrong result points to the condition
// at fault. The first also fixes two edges: 9.9 units is near enough, and exactly 30 s is long
// enough.
TEST_F(ActivityTest, TheWalkIsDoneOnlyWithThePartnerNearAndTwoRepliesAfter30Seconds) {
    struct Case {
        const char* name;
        bool replies;
        float partnerDx;
        // Counted from the start of the walk, because the second loop begins at 34: 120 frames
        // make 30 s, 86 of them standing, and 80 frames make 20 s.
        uint32_t frames;  // of 250 ms after the walk
        bool done;
    };
    const Case cases[] = {
        {"all met", true, 9.9f, 120, true},
        {"one reply short", false, 3.0f, 120, false},
        {"the partner 10 units off", true, 10.0f, 120, false},
        {"before 30 s", true, 3.0f, 80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Contact contact = StartOuting(ActivityKind::Walk);
        if (c.replies) {
            TwoReplies();
        } else {
            // One reply sets a single bit, one short of the two a walk needs.
            SayActivityReply(static_cast<uint32_t>(ActivityReplyKind::CatchUp));
        }
        float x = kSidewalk.x;
        for (int i = 0; i < 34; ++i) StepTo(contact, x += 4.5f, 3.0f);  // 153 units, 8.5 s
        ASSERT_GE(Activity().travelled, 150.0f);
        // The partner takes its case's distance only now. Through the walk it stayed at 3 units,
        // so the distance walked is the same in each case.
        for (uint32_t i = 34; i < c.frames; ++i) StepTo(contact, x, c.partnerDx);
        EXPECT_EQ(ActivityPartnerId() == 0, c.done);
    }
}

TEST_F(ActivityTest, ADriveBoardsCountsStepsBelow20UnitsAndEndsOnceTheCarStands) {
    const Contact c = StartOuting(ActivityKind::Drive);
    ActivityState& s = Activity();
    const int car = PlayersCar();
    // The boarding check needs a car at rest: 0.05 is already too fast, and the stage stays at
    // Running until the speed is 0.
    SetCarSpeed(car, 0.05f);  // rolling: nobody boards
    Frame(250);
    EXPECT_EQ(s.stage, ActivityStage::Running);
    SetCarSpeed(car, 0.0f);
    Frame(250);
    EXPECT_EQ(s.stage, ActivityStage::Boarded);
    const fg::TaskInfo* board = SlotTask(c.slot);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->type, fg::task::EnterAsPassenger);
    EXPECT_EQ(board->args[0], fg::VehicleAddress(car));
    EXPECT_EQ(board->args[1], 0u);  // the first free seat
    // The partner is in; the game has taken over its task.
    fg::SetPassenger(car, 0, c.slot);
    // The test plays the game's part here. With the boarding task left in slot 3 the partner would
    // still look busy getting in.
    fg::SetPrimaryTaskSlot(c.slot, 3, 0);

    SetCarSpeed(car, 10.0f);
    float x = kSidewalk.x;
    struct Step {
        float dx;
        bool counted;
    };
    // Each step is compared with the total just before it, so one wrong step does not upset the
    // next. The bound is exclusive, as on foot: 19.875 counts and 20.0 does not. Only the peds
    // move; the car's own position is left alone.
    for (const Step step : {Step{19.875f, true}, Step{20.0f, false}, Step{19.875f, true}}) {
        const float before = s.travelled;
        StepTo(c, x += step.dx, 0.5f);
        EXPECT_NEAR(s.travelled - before, step.counted ? step.dx : 0.0f, 1e-3f) << step.dx;
    }
    while (s.travelled < 500.0f) StepTo(c, x += 19.875f, 0.5f);
    // 500 units, but less than 45 s: on.
    ASSERT_LE(s.elapsedMs, 45000u);
    // The car stands and the distance is covered, so time alone holds the drive open. The loop
    // ends with elapsedMs at 45000 exactly, and the outing is still on: a drive needs more than 45
    // s, where a walk is done at its 30 s. No reply is said in this test, so a drive does not need
    // any.
    SetCarSpeed(car, 0.0f);
    while (s.elapsedMs <= 44750u) StepTo(c, x, 0.5f);
    EXPECT_EQ(ActivityPartnerId(), c.id);
    // Past 45 s the car still rolls: on; once it stands: done.
    SetCarSpeed(car, 0.05f);
    StepTo(c, x, 0.5f);
    StepTo(c, x, 0.5f);
    EXPECT_GT(s.elapsedMs, 45000u);
    EXPECT_EQ(ActivityPartnerId(), c.id);
    // Distance and time are both met by now, so stopping the car is the one change that lets this
    // frame end the drive.
    SetCarSpeed(car, 0.0f);
    StepTo(c, x, 0.5f);
    EXPECT_EQ(ActivityPartnerId(), 0u);
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Met);
    // The partner gets out of the car.
    const fg::TaskInfo* leave = SlotTask(c.slot);
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->type, fg::task::LeaveVehicle);
    ASSERT_EQ(tasksSession.timedTasks.size(), 1u);
    // The order to get out is also entered in the timed tasks, with a limit of 10 s from the frame
    // that gave it.
    EXPECT_EQ(tasksSession.timedTasks[0].expiry, Now() + 10000);
}

// Boarding waits for slot 3 to be empty, so a partner still walking is not given a second order
// over the first.
TEST_F(ActivityTest, TheDrivesPartnerFollowsOnFootBeforeBoardingAndAfterLeavingTheCar) {
    const Contact c = StartOuting(ActivityKind::Drive, 10.0f);
    ActivityState& s = Activity();
    Frame(250);
    const fg::TaskInfo* follow = SlotTask(c.slot);
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->type, fg::task::GoToPoint);
    // The task keeps its target as raw 32-bit words; Float reads args[1] as the x coordinate, here
    // the player's.
    EXPECT_EQ(fg::Float(follow->args[1]), kSidewalk.x);

    // The player gets into his car while the partner still walks to him: it boards once there.
    const int car = PlayersCar();
    Frame(250);
    EXPECT_EQ(s.stage, ActivityStage::Running);
    // Arrival is played by emptying the slot. The ped itself is not moved and still stands 10
    // units off when it boards, so it is the finished task that counts here, not the distance.
    fg::SetPrimaryTaskSlot(c.slot, 3, 0);  // arrived
    Frame(250);
    EXPECT_EQ(s.stage, ActivityStage::Boarded);

    // Both out of the car again: it follows the player on foot.
    LeaveCar(car);
    fg::SetPrimaryTaskSlot(c.slot, 3, 0);
    fg::MovePed(fg::kPlayerSlot, {kSidewalk.x - 10.0f, kSidewalk.y, kStand});
    // Three seconds of frames leave room for the new walking order, so the test does not fix the
    // frame in which it is given. The target must be the player's new position, 10 units the other
    // way.
    Frames(12, 250);
    follow = SlotTask(c.slot);
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->type, fg::task::GoToPoint);
    EXPECT_EQ(fg::Float(follow->args[1]), kSidewalk.x - 10.0f);
    EXPECT_EQ(ActivityPartnerId(), c.id);
}

// The limit is exclusive: at 150.0 the outing goes on, at 150.01 it ends. Fresh gives the second
// pass its own untouched person and meeting.
TEST_F(ActivityTest, APartnerLeftMoreThan150UnitsBehindEndsTheOutingBadly) {
    for (const float distance : {150.0f, 150.01f}) {
        SCOPED_TRACE(distance);
        Fresh();
        const Contact c = StartOuting(ActivityKind::Walk);
        StepTo(c, kSidewalk.x, distance);
        if (distance == 150.0f) {
            EXPECT_EQ(ActivityPartnerId(), c.id);
            continue;
        }
        EXPECT_EQ(ActivityPartnerId(), 0u);
        EXPECT_EQ(notice.text, "ACT_LEFT_BEHIND");
        EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Ended);
        const PersonRecord& p = Person(c.id);
        // The penalty is 6 points each way: affinity falls from 50 to 44 and grudge rises from 0
        // to 6. The change is only marked for a later save here, whereas a quarrel is written at
        // once.
        EXPECT_EQ(p.affinity, 44);
        EXPECT_EQ(p.grudge, 6u);
        EXPECT_EQ(p.memoryFlags & kMemoryArgument, kMemoryArgument);
        EXPECT_EQ(saveDirty, 1);
        EXPECT_FALSE(WasSaved());
    }
}

TEST_F(ActivityTest, AfterNineMinutesTheOutingEndsQuietlyAndTheMeetingLaterRunsOut) {
    const Contact c = StartOuting(ActivityKind::Walk);
    // Activity time counts at most 250 ms a frame, whatever the frame took.
    for (int i = 0; i < 540000 / 250; ++i) Frame(1000);
    // 2160 frames of 1000 ms are 36 minutes on the clock but 2160 x 250 = 540000 ms of activity
    // time. The limit itself still belongs to the outing; the next frame ends it.
    EXPECT_EQ(Activity().elapsedMs, 540000u);
    EXPECT_EQ(ActivityPartnerId(), c.id);
    Frame(1000);
    EXPECT_EQ(ActivityPartnerId(), 0u);
    const Appointment& a = worldRecord.appointments[0];
    EXPECT_EQ(a.state, AppointmentState::Due);
    EXPECT_EQ(Person(c.id).affinity, 50);
    EXPECT_EQ(Person(c.id).grudge, 0u);
    // No second outing for this meeting: its window runs out.
    const uint32_t window = a.msWaitWindow;
    Frame(250);
    EXPECT_EQ(a.msWaitWindow, window - 250);
    for (uint32_t i = 0; i < window / 250; ++i) Frame(250);
    EXPECT_EQ(a.state, AppointmentState::Ended);
    EXPECT_EQ(ActivityPartnerId(), 0u);
}

TEST_F(ActivityTest, APoolGameHasFortyFiveMinutes) {
    const Contact c = StartOuting(ActivityKind::Pool);
    // Activity time is planted one frame short of the limit, which saves running 10799 frames. The
    // first frame lands on 2700000 and the game goes on; the second passes it.
    Activity().elapsedMs = 2700000 - 250;
    Frame(250);
    EXPECT_EQ(ActivityPartnerId(), c.id);
    Frame(250);
    EXPECT_EQ(ActivityPartnerId(), 0u);
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Due);
}

// Each change is made to a running outing whose partner has a walking task, so the test can see
// both that the outing ends without a penalty and that the task is taken away. The gap of 10 units
// is what makes the partner walk.
TEST_F(ActivityTest, TheOutingEndsQuietlyWhenItsMeetingOrThePartnerIsLost) {
    struct Case {
        const char* name;
        std::function<void(const Contact&)> change;
    };
    const Case cases[] = {
        {"the meeting cancelled", [](const Contact&) { worldRecord.appointments[0].state = AppointmentState::Ended; }},
        {"the person dead", [](const Contact& c) { Person(c.id).alive = false; }},
        {"the person blocked", [](const Contact& c) { Person(c.id).blocked = 1; }},
        {"the person robbed", [](const Contact& c) { Person(c.id).robbed = 1; }},
        {"anger 30", [](const Contact& c) { Person(c.id).anger = 30; }},
        {"grudge 40", [](const Contact& c) { Person(c.id).grudge = 40; }},
        {"the partner taken by the game", [](const Contact& c) { fg::SetPedReserved(c.slot, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Contact contact = StartOuting(ActivityKind::Walk, 10.0f);
        Frame(250);
        ASSERT_NE(fg::PrimaryTask(contact.slot, 3), 0u);  // following
        // Read before the change, so the comparison shows what the ending itself did to the
        // affinity.
        const int32_t affinity = Person(contact.id).affinity;
        c.change(contact);
        Frame(250);
        EXPECT_EQ(ActivityPartnerId(), 0u);
        EXPECT_EQ(Person(contact.id).affinity, affinity);  // no penalty
        EXPECT_EQ(fg::PrimaryTask(contact.slot, 3), 0u);  // its task withdrawn
    }
    // One that stays: grudge 39.
    Fresh();
    const Contact contact = StartOuting(ActivityKind::Walk);
    // Both values sit one below their limits at the same time, so 40 and 30 are the first that end
    // an outing and the two are not added together.
    Person(contact.id).grudge = 39;
    Person(contact.id).anger = 29;
    Frame(250);
    EXPECT_EQ(ActivityPartnerId(), contact.id);
}

TEST_F(ActivityTest, EachReplyIsSaidOnceAndNotWithin2800MsOfTheLast) {
    const Contact c = StartOuting(ActivityKind::Walk);
    ActivityState& s = Activity();
    // The return value tells whether the key belonged to the outing, not whether anything was
    // said: it is false for an id other than the partner's and true even for a reply that is
    // refused.
    EXPECT_FALSE(ChooseActivityAction(c.id + 1, 0));  // not the partner
    EXPECT_FALSE(ChooseActivityAction(0, 0));
    EXPECT_TRUE(ChooseActivityAction(c.id, 0));
    EXPECT_EQ(Said(), "ACT_REPLY_CATCHUP");
    EXPECT_EQ(s.repliesUsed, 1u);
    EXPECT_EQ(s.score, 2);
    // The partner gestures.
    const fg::TaskInfo* gesture = fg::FindTask(fg::SecondaryTask(c.slot, 4));
    ASSERT_NE(gesture, nullptr);
    EXPECT_EQ(gesture->type, fg::task::Gesture);

    // The refused attempt at 2799 ms does not restart the wait. If it did, the one a millisecond
    // later would be refused too.
    AdvanceTicks(2799);
    EXPECT_TRUE(ChooseActivityAction(c.id, 0));
    EXPECT_EQ(s.repliesUsed, 1u);
    AdvanceTicks(1);
    EXPECT_TRUE(ChooseActivityAction(c.id, 0));  // the second Greet: the joke
    EXPECT_EQ(s.repliesUsed, 0b11u);
    // The full gap has passed, so the silence that follows comes from both Greet replies being
    // used up and not from the timing.
    AdvanceTicks(3000);
    const std::string before = Said();
    EXPECT_TRUE(ChooseActivityAction(c.id, 0));  // a third says nothing
    EXPECT_EQ(s.repliesUsed, 0b11u);
    EXPECT_EQ(Said(), before);
    EXPECT_TRUE(ChooseActivityAction(c.id, 2));  // Defuse: listening
    EXPECT_EQ(Said(), "ACT_REPLY_LISTEN");
    EXPECT_EQ(s.repliesUsed, 0b111u);
    SayActivityReply(3);  // no such reply
    EXPECT_EQ(s.repliesUsed, 0b111u);
}

// The dice is a hash and not a random draw, so the same person with the same count of good outings
// gets the same result each time. The test works it out again for twelve counts and compares both
// the line said and the score.
TEST_F(ActivityTest, AJokeFailsExactlyWhenTheDiceOfTheGoodOutingsAndTheIdSayMultipleOfFour) {
    int bad = 0, good = 0;
    for (uint32_t outings = 0; outings < 12; ++outings) {
        SCOPED_TRACE(outings);
        Fresh();
        fg::MovePed(fg::kPlayerSlot, kSidewalk);
        const Contact c = AddContact({kSidewalk.x + 3.0f, kSidewalk.y, kStand});
        // The steps of StartOuting are written out so that the count is in place before the
        // activity starts.
        Person(c.id).goodOutings = outings;
        StartWith(c, ActivityKind::Walk);
        SayActivityReply(static_cast<uint32_t>(ActivityReplyKind::Joke));
        const bool fails = Lowbias32(outings + c.id) % 4 == 0;
        EXPECT_EQ(Said(), fails ? "ACT_REPLY_BAD_JOKE" : "ACT_REPLY_JOKE");
        EXPECT_EQ(Activity().score, fails ? -1 : 2);
        (fails ? bad : good)++;
    }
    // Without these two checks the test would also pass if all twelve counts fell on the same
    // side.
    EXPECT_GT(bad, 0);
    EXPECT_GT(good, 0);
}

TEST_F(ActivityTest, ProvokingThePartnerEndsTheOutingInAQuarrelAndSaves) {
    const Contact c = StartOuting(ActivityKind::Walk);
    EXPECT_TRUE(ChooseActivityAction(c.id, 1));
    EXPECT_EQ(Said(), "ACT_ABORT_ARGUMENT");
    EXPECT_EQ(ActivityPartnerId(), 0u);
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Ended);
    EXPECT_EQ(Person(c.id).affinity, 44);
    EXPECT_EQ(Person(c.id).grudge, 6u);
    // The quarrel is already in the save, so nothing is left marked as unsaved.
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(Saved().appointments[0].state, AppointmentState::Ended);
}

TEST_F(ActivityTest, APoolGameIsDoneOnceTheStatisticsGrowEvenIndoorsAndAFailedJokeSpoilsIt) {
    for (const bool spoiled : {false, true}) {
        SCOPED_TRACE(spoiled);
        Fresh();
        game().stats[196] = 3.0f;
        game().stats[197] = 2.0f;
        fg::MovePed(fg::kPlayerSlot, kSidewalk);
        const Contact c = AddContact({kSidewalk.x + 3.0f, kSidewalk.y, kStand});
        if (spoiled) {
            // Looks for the smallest count whose hash is a multiple of four, which makes the
            // coming joke certain to fail whatever id the contact was given.
            uint32_t outings = 0;
            while (Lowbias32(outings + c.id) % 4 != 0) ++outings;
            Person(c.id).goodOutings = outings;
        }
        StartWith(c, ActivityKind::Pool);
        // The goal is the sum of both statistics at the start, 3 + 2 = 5. The game is done when
        // the sum rises above it: eight frames at 5 change nothing, and raising the second one to
        // 3 gives 6. Neither replies nor a minimum time are needed.
        EXPECT_EQ(Activity().poolGoal, 5.0f);
        EXPECT_EQ(Said(), "ACT_POOL_START");
        if (spoiled) SayActivityReply(static_cast<uint32_t>(ActivityReplyKind::Joke));
        fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ent::Area) = 4;  // inside the bar
        Frames(8, 250);
        EXPECT_EQ(ActivityPartnerId(), c.id);
        game().stats[197] = 3.0f;
        Frame(250);
        EXPECT_EQ(ActivityPartnerId(), 0u);
        const Appointment& a = worldRecord.appointments[0];
        EXPECT_EQ(a.state, spoiled ? AppointmentState::Ended : AppointmentState::Met);
        EXPECT_EQ(Said(), spoiled ? "ACT_BAD_END" : "ACT_GOOD_END");
        // A good end adds 5 to the affinity of 50. The failed joke leaves a score of -1, which
        // turns the same finished game into a bad end with the usual 6 points each way.
        EXPECT_EQ(Person(c.id).affinity, spoiled ? 44 : 55);
        EXPECT_EQ(Person(c.id).grudge, spoiled ? 6u : 0u);
        EXPECT_EQ(Saved().appointments[0].state, a.state);
        EXPECT_EQ(Cash(), 5000);
    }
}

TEST_F(ActivityTest, AMealDoneIsPaidAndThePlayerIsToldOnceWhenHeCannotPay) {
    fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health) = 95.0f;
    const Contact c = StartOuting(ActivityKind::Meal);
    Cash() = 19;
    TwoReplies();
    // The lambda lets the loop stop in the very frame that shows the notice, so its start tick is
    // the first one. At most 130 frames, 32.5 s, are allowed for it.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 130 && notice.text != "ACT_NO_MONEY"; ++i) Frame(250);
        return notice.text == "ACT_NO_MONEY";
    }());
    const uint32_t shownAt = notice.startTick;
    // Five more seconds with the meal still unpaid: a notice raised again would carry a later
    // start tick.
    Frames(20, 250);
    EXPECT_EQ(notice.startTick, shownAt);  // once, not every frame
    EXPECT_EQ(ActivityPartnerId(), c.id);
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Due);
    EXPECT_EQ(Cash(), 19);

    // Exactly the price is enough. The unpaid outing was kept open, so the very next frame takes
    // the 20 and finishes it.
    Cash() = 20;
    Frame(250);
    EXPECT_EQ(ActivityPartnerId(), 0u);
    EXPECT_EQ(Cash(), 0);
    EXPECT_EQ(PlayerHealth(), 100.0f);  // +10, no more than the maximum
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Met);
    const fg::TaskInfo* eat = fg::FindTask(fg::SecondaryTask(c.slot, 4));
    ASSERT_NE(eat, nullptr);
    EXPECT_EQ(eat->type, fg::task::Anim);
    EXPECT_EQ(fg::CallsOf("HostConstructAnimTask").back().text, "EAT_Burger,FOOD");
    ASSERT_EQ(tasksSession.gestures.size(), 1u);
    // Eating is listed with the gestures and given 4 s from the frame that started it.
    EXPECT_EQ(tasksSession.gestures[0].expiry, Now() + 4000);
}

TEST_F(ActivityTest, TheMealSceneFadesPassesAnHourTakesUpTo20DollarsAndEndsWell) {
    struct Case {
        int32_t money, moneyAfter;
        float health, healthAfter;
        int hour, minute;
        int hourAfter;
        bool nextDay;
    };
    // The price is whatever the player has up to 20, and a debt is left as it is: 15 gives 0, 50
    // gives 30, -5 stays -5. Health gains 25 but stops at 100. The hour wraps while the minutes
    // stay, so 23:40 becomes 0:40 and the day moves on, but 22:59 becomes 23:59 on the same day.
    const Case cases[] = {
        {15, 0, 50.0f, 75.0f, 12, 0, 13, false},
        {50, 30, 90.0f, 100.0f, 23, 40, 0, true},
        {0, 0, 50.0f, 75.0f, 22, 59, 23, false},
        {-5, -5, 99.0f, 100.0f, 12, 0, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.money << " " << c.hour << ":" << c.minute);
        Fresh();
        // Somewhere out of view 40 units off, for the partner to go to while the screen is dark.
        AddPathNode({kSidewalk.x + 40.0f, kSidewalk.y - 5.0f, kStand});
        const Contact contact = StartOuting(ActivityKind::Meal);
        Cash() = c.money;
        PlayerHealth() = c.health;
        fg::SetClock(c.hour, c.minute);
        EXPECT_TRUE(ChooseActivityAction(contact.id, 0));
        ActivityState& s = Activity();
        EXPECT_EQ(s.stage, ActivityStage::MealScene);
        EXPECT_EQ(Said(), "ACT_MEAL_SCENE");
        // Both eat.
        for (const int slot : {contact.slot, fg::kPlayerSlot}) {
            const fg::TaskInfo* eat = fg::FindTask(fg::SecondaryTask(slot, 4));
            ASSERT_NE(eat, nullptr) << slot;
            EXPECT_EQ(eat->type, fg::task::Anim);
        }
        // The talk keys do nothing more meanwhile.
        EXPECT_TRUE(ChooseActivityAction(contact.id, 1));
        EXPECT_EQ(ActivityPartnerId(), contact.id);

        // At 3500 ms the screen is still clear, and the 16 ms frame after it starts the fade. That
        // takes 0.7 s, so the screen is dark from about 4216 ms, well before the scene ends at
        // 4700.
        Frames(14, 250);  // 3500 ms
        EXPECT_TRUE(Fades().empty());
        Frame(16);
        ASSERT_EQ(Fades().size(), 1u);
        EXPECT_EQ(Fades()[0].direction, 0);
        EXPECT_EQ(Fades()[0].seconds, 0.7f);
        EXPECT_EQ(s.stage, ActivityStage::MealSceneFaded);
        Frames(4, 250);  // 4516 ms
        EXPECT_EQ(ActivityPartnerId(), contact.id);
        Frame(184);  // 4700 ms
        EXPECT_EQ(ActivityPartnerId(), 0u);

        EXPECT_EQ(Cash(), c.moneyAfter);
        EXPECT_EQ(PlayerHealth(), c.healthAfter);
        ASSERT_FALSE(game().clockSets.empty());
        EXPECT_EQ(game().clockSets.back().hour, c.hourAfter);
        EXPECT_EQ(game().clockSets.back().minute, c.minute);
        EXPECT_EQ(game().daysAdvanced, c.nextDay ? 1 : 0);
        EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Met);
        // The 5 points of any good end, as in the pool game, and 6 more for the scene.
        EXPECT_EQ(Person(contact.id).affinity, 50 + 5 + 6);
        // Back in from black, the partner gone from view, the player told.
        ASSERT_GE(Fades().size(), 2u);
        EXPECT_EQ(Fades().back().direction, 1);
        EXPECT_EQ(fg::EntityPositionOf(fg::PedAddress(contact.slot)).x, kSidewalk.x + 40.0f);
        EXPECT_EQ(notice.text, "Good meal with " + DisplayName(Person(contact.id)) + ". The hour flew by.");
        EXPECT_EQ(saveDirty, 0);
        EXPECT_EQ(Saved().appointments[0].state, AppointmentState::Met);
    }
}

TEST_F(ActivityTest, AnExceptionWhileTheMealSceneIsDarkFadesTheScreenBackIn) {
    const Contact c = StartOuting(ActivityKind::Meal);
    ASSERT_TRUE(ChooseActivityAction(c.id, 0));
    // 15 x 250 = 3750 ms, past the start of the fade at 3500 and short of the end at 4700, so the
    // failure strikes while the screen is dark.
    Frames(15, 250);
    ASSERT_EQ(Activity().stage, ActivityStage::MealSceneFaded);
    ASSERT_EQ(Fades().back().direction, 0);
    // A restore that the game answers with a ped outside its pool breaks the frame pass.
    const uint32_t other = AddUnboundContact({kSidewalk.x - 10.0f, kSidewalk.y, kStand});
    // The failure comes from another person's restore, not from the meal, so the fade back in
    // cannot depend on the activity's own code having gone wrong.
    RequestRestore(other, kSidewalk.x - 10.0f, kSidewalk.y, kStand, false, true);
    game().createPedOffSlot = true;
    AdvanceTicks(16);
    RunGuardedPass(&UpdateFrame, &OnFramePassFailure);  // as the frame hook runs it
    // Once the plug-in is disabled no later frame would finish the scene. The failure handler
    // therefore has to bring the picture back itself, and it drops the outing while the meeting
    // stays due.
    EXPECT_EQ(plugin.pluginDisabled, 1);
    EXPECT_EQ(CountLog("Spawn returned invalid pool actor"), 1u);
    EXPECT_EQ(Fades().back().direction, 1);
    EXPECT_EQ(ActivityPartnerId(), 0u);
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Due);
    EXPECT_TRUE(meetingsSession.meetingRuntimes.empty());
}

TEST_F(ActivityTest, ALostPartnerIsTakenBackOrRestoredWithASearchAtMostEvery3Seconds) {
    AddHiddenNode();
    // The hidden spot is never free of the point's view: each search fails after its scans.
    game().lineClear = [](fg::FVec, fg::FVec, int32_t b) { return b == 1; };
    const Contact c = StartOuting(ActivityKind::Walk);
    // Counts line tests, not searches. One search makes several, so the first total serves as the
    // unit and a second search must double it exactly.
    auto searches = [] {
        size_t n = 0;
        for (const auto& call : fg::CallsOf("HostIsLineClear")) n += call.args[7] == 0 ? 1 : 0;
        return n;
    };
    fg::FreePed(c.slot);
    Frame(16);
    const size_t first = searches();
    EXPECT_GT(first, 0u);
    // 186 x 16 = 2976 ms after the first search, still under 3 s. Two more frames make 3008 ms and
    // allow one further search.
    Frames(186, 16);  // 2976 ms
    EXPECT_EQ(searches(), first);
    Frames(2, 16);
    EXPECT_EQ(searches(), 2 * first);
    EXPECT_EQ(ActivityPartnerId(), c.id);

    // The person bound to a ped again: taken back.
    fg::PedSpec desc;
    desc.position = {kSidewalk.x + 2.0f, kSidewalk.y, kStand};
    const int slot = fg::AddPed(desc);
    ASSERT_TRUE(BindPersonToPed(static_cast<uint32_t>(slot), fg::PedSlotFlag(slot), desc.model, c.id));
    // A single short frame is enough although a search has just been made: taking back a bound ped
    // does not wait for the 3 s.
    Frame(16);
    EXPECT_EQ(Activity().partner, RefOf(slot));
}

TEST_F(ActivityTest, StoryPlayEndsEveryOutingButAPoolGameAndTheResetEndsThemAll) {
    for (const ActivityKind kind : {ActivityKind::Walk, ActivityKind::Pool}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Fresh();
        const Contact c = StartOuting(kind, 10.0f);
        Frame(250);
        ASSERT_NE(fg::PrimaryTask(c.slot, 3), 0u);  // following
        Mem<uint8_t>(fg::at::StoryFlag) = 1;
        Frame(250);
        // Even the pool game, which goes on, gives up its walking task while the story flag is
        // set.
        EXPECT_EQ(fg::PrimaryTask(c.slot, 3), 0u);
        EXPECT_EQ(ActivityPartnerId(), kind == ActivityKind::Pool ? c.id : 0u);
        EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Due);
        // The reset ends the outing but leaves the meeting due and the affinity at 50, so it costs
        // the player nothing.
        ResetSession();
        EXPECT_EQ(ActivityPartnerId(), 0u);
        EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Due);
        EXPECT_EQ(Person(c.id).affinity, 50);
    }
}

TEST_F(ActivityTest, TheResetDuringTheDarkMealSceneFadesBackIn) {
    const Contact c = StartOuting(ActivityKind::Meal);
    ASSERT_TRUE(ChooseActivityAction(c.id, 0));
    Frames(15, 250);
    ASSERT_EQ(Activity().stage, ActivityStage::MealSceneFaded);
    // The reset drops the activity that would have faded the screen in at 4700 ms, so it must do
    // that itself or the picture would stay black.
    ResetSession();
    EXPECT_EQ(Fades().back().direction, 1);
    EXPECT_EQ(ActivityPartnerId(), 0u);
}
