// The meeting runtime through the frame pass with a fake clock: a whole meeting from the invitation
// to the message after it, the same contact met a second time in one session, the countdown and a
// missed meeting, the point moved onto the sidewalk, the blip, the contact walked, moved out of
// sight or restored, a dead person's meeting, the outcome of an outing, and what story play and the
// reset withdraw.
#include <cmath>
#include <functional>

#include "plugin/core/notice.h"
#include "plugin/social/encounters.h"
#include "plugin/social/messages.h"
#include "tests/native/meeting_fixture.h"

namespace {

using namespace meeting;
using fg::Mem;

constexpr int kFocusKey = 0xA4;  // LALT
constexpr int kGreetKey = 'G';

// The helpers step the fake clock frame by frame and read the result back from the fake game:
// tasks by ped slot, blips by handle, notices and records from the plug-in's own state. Nothing
// here waits in real time, so a test's timing is exactly the sum of the milliseconds it passes to
// its frames.
class MeetingsTest : public MeetingTest {
protected:
    // Frames of 250 ms until `done` holds; false when it did not within maxFrames.
    bool RunUntil(const std::function<bool()>& done, int maxFrames, uint32_t ms = 250) {
        // The condition is tested before each frame, so one that already holds costs no time. With
        // the default 250 ms, a limit of 100 frames allows 25 s.
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Frame(ms);
        }
        // A last look after the loop, so that a condition met by the final frame still counts.
        return done();
    }
    static const fg::Blip* BlipOf(int32_t handle) {
        // Only active blips match, so a withdrawn blip gives null even if its old handle is still
        // in the list. The pointer leads into the fake game's list: look it up again after a frame
        // that may change the blips.
        for (const fg::Blip& b : fakegame::Game().blips) {
            if (b.active && b.handle == handle) return &b;
        }
        return nullptr;
    }
    bool RunUntilFailures(uint32_t id, uint32_t failures) {
        // Thirteen frames are 3250 ms, a little more than the 3 s between two attempts. The limit
        // is reckoned for the whole number of failures, so 19 allow 247 frames even when some have
        // already happened.
        return RunUntil([&] { return Runtime(id).spawnFailures >= failures; }, 13 * static_cast<int>(failures));
    }
    // Primary slot 3 is where the tests look for both the walk and the wait of a contact. Null
    // means that the slot holds no task.
    static const fg::TaskInfo* SlotTask(int slot) { return fg::FindTask(fg::PrimaryTask(slot, 3)); }
    void Hold(int key, bool down) {
        // The key stays down over the following frames until it is released with `down` false.
        if (down)
            subs->input.down.insert(key);
        else
            subs->input.down.erase(key);
    }

    // The contact walks to the point, arrives, the player joins it there, and the meeting starts once
    // it is due. Checks each stage on the way.
    void MeetAtThePoint(const Contact& c) {
        // Needs a meeting that is first in the appointment list, still scheduled, with the player
        // near enough for the point to be resolved in this one frame. A failed ASSERT leaves only
        // this helper, and the calling test goes on after it.
        Frame();
        MeetingRuntime& runtime = Runtime(c.id);
        ASSERT_EQ(runtime.pointResolved, 1);
        const fg::TaskInfo* walk = SlotTask(c.slot);
        ASSERT_NE(walk, nullptr);
        EXPECT_EQ(walk->type, fg::task::GoToPoint);
        EXPECT_EQ(fg::Float(walk->args[1]), kSidewalk.x);
        EXPECT_EQ(fg::Float(walk->args[2]), kSidewalk.y);
        EXPECT_EQ(runtime.waiting, 0);

        // It has walked there: the walk is over, it waits for the rest of the window.
        fg::MovePed(c.slot, kAtPointContact);
        // The test finishes the walk by hand: the ped is put at the point and its task slot
        // emptied. The next frame then finds an idle contact at the point, announces it and gives
        // it the wait task.
        fg::SetPrimaryTaskSlot(c.slot, 3, 0);
        Frame(250);
        const std::string arrived = TranslateFormat("PHONE_ARRIVED", DisplayName(Person(c.id)));
        EXPECT_EQ(notice.text, arrived);
        // The start tick is kept because the text alone could not tell an old notice from the same
        // one shown again.
        const uint32_t shownAt = notice.startTick;
        const fg::TaskInfo* wait = SlotTask(c.slot);
        ASSERT_NE(wait, nullptr);
        EXPECT_EQ(wait->type, fg::task::Wait);
        EXPECT_EQ(runtime.waiting, 1);

        // The player joins it while the meeting is not yet due: nothing starts.
        fg::MovePed(fg::kPlayerSlot, kAtPointPlayer);
        const Appointment& a = worldRecord.appointments[0];
        // Stops with at most 250 ms left, one frame before the meeting is due. This makes it
        // possible to check that a player standing beside the contact starts nothing early, and
        // that the very next frame does.
        ASSERT_TRUE(RunUntil([&] { return a.msUntilDue <= 250; }, 100));
        EXPECT_EQ(a.state, AppointmentState::Scheduled);
        EXPECT_EQ(notice.text, arrived);
        EXPECT_EQ(notice.startTick, shownAt);  // shown once
        EXPECT_EQ(ActivityPartnerId(), 0u);

        // Due: the meeting starts in the same frame, and saves.
        Frame(250);
        EXPECT_EQ(a.state, AppointmentState::Due);
        EXPECT_EQ(ActivityPartnerId(), c.id);
        EXPECT_EQ(runtime.started, 1);
        EXPECT_EQ(fg::PrimaryTask(c.slot, 3), 0u);  // the wait is over
        EXPECT_EQ(notice.text, "ACT_CONTROLS");
        EXPECT_EQ(phoneState.contact, c.id);
        // Taken together, a cleared mark and a saved list equal to the one in memory show that the
        // start was written out within the frame, not merely marked for a later save.
        EXPECT_EQ(saveDirty, 0);
        EXPECT_EQ(Saved().appointments, worldRecord.appointments);
    }
};

}  // namespace

TEST_F(MeetingsTest, AWholeMeetingRunsFromTheInvitationToTheMessageAfterIt) {
    const Contact c = AddContact();
    // Half health leaves room for the effect of the meal to show: it reads 60 at the end.
    fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health) = 50.0f;
    Invite(c.id, ActivityKind::Meal);
    ASSERT_EQ(worldRecord.appointments.size(), 1u);
    EXPECT_EQ(CountLog("MEETING scheduled identity=" + std::to_string(c.id)), 1u);

    // The first frame moves the point onto the sidewalk near the venue and marks it on the radar.
    MeetAtThePoint(c);
    EXPECT_EQ(CountLog("MEETING sidewalk resolved identity=" + std::to_string(c.id) +
                       " x=2105.000000 y=-1796.000000 z=13.500000"),
              1u);
    const fg::Blip* blip = BlipOf(Runtime(c.id).blip);
    ASSERT_NE(blip, nullptr);
    EXPECT_EQ(blip->point.y, kSidewalk.y);
    EXPECT_EQ(blip->display, 2);
    EXPECT_EQ(blip->colour, 2);
    EXPECT_EQ(blip->flag, 1);
    EXPECT_EQ(blip->icon, 37);
    EXPECT_EQ(Activity().kind, ActivityKind::Meal);
    EXPECT_EQ(Said(), "ACT_MEAL_START");

    // Two replies on the phone, 3 s apart, and the partner stays near: after 30 s the meal is done.
    Frame(250);
    SayActivityReply(static_cast<uint32_t>(ActivityReplyKind::CatchUp));
    EXPECT_EQ(Said(), "ACT_REPLY_CATCHUP");
    // Twelve frames of 250 ms make up the 3 s between the two replies.
    Frames(12, 250);
    SayActivityReply(static_cast<uint32_t>(ActivityReplyKind::Listen));
    EXPECT_EQ(Said(), "ACT_REPLY_LISTEN");
    EXPECT_EQ(Activity().score, 4);
    // The partner chats 22 s after the start.
    ASSERT_TRUE(RunUntil([&] { return Said() == "ACT_COMPANION_CHAT"; }, 100));
    EXPECT_EQ(ActivityPartnerId(), c.id);
    const uint32_t chatAt = Now();
    // The start tick has to be read while the activity is still running. The chat falls on the
    // first frame at or after 22 s, hence a lower bound and not an exact time.
    EXPECT_GE(chatAt - Activity().startTick, 22000u);
    ASSERT_TRUE(RunUntil([&] { return ActivityPartnerId() == 0; }, 100));
    // From the chat at about 22 s to the end at 30 s is about 8 s. The bound of 7 s leaves room
    // for the 250 ms steps of the frames.
    EXPECT_GE(Now() - chatAt, 7000u);  // 30 s of activity time at least

    // Paid, eaten, met, and thanked for.
    EXPECT_EQ(Mem<int32_t>(fg::at::PlayerMoney), 5000 - 20);
    EXPECT_EQ(fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health), 60.0f);
    // Eating is looked for in a secondary slot, apart from primary slot 3, which held the walk and
    // the wait.
    const fg::TaskInfo* eat = fg::FindTask(fg::SecondaryTask(c.slot, 4));
    ASSERT_NE(eat, nullptr);
    EXPECT_EQ(eat->type, fg::task::Anim);
    EXPECT_EQ(Said(), "ACT_GOOD_END");
    const Appointment& a = worldRecord.appointments[0];
    EXPECT_EQ(a.state, AppointmentState::Met);
    const PersonRecord& p = Person(c.id);
    EXPECT_EQ(p.affinity, 55);
    EXPECT_EQ(p.meetings, 1u);
    EXPECT_EQ(p.goodOutings, 1u);
    ASSERT_EQ(worldRecord.mail.size(), 1u);
    EXPECT_EQ(worldRecord.mail[0].from, c.id);
    EXPECT_EQ(worldRecord.mail[0].text, "MAIL_GOOD_OUTING");
    EXPECT_EQ(worldRecord.mail[0].kind, MailKind::Outing);
    EXPECT_FALSE(worldRecord.mail[0].outgoing);
    EXPECT_EQ(saveDirty, 0);
    const WorldRecord saved = Saved();
    EXPECT_EQ(saved.appointments, worldRecord.appointments);
    EXPECT_EQ(saved.mail, worldRecord.mail);
    // Person ids start at 1 and index the saved list at id - 1. An id of 0 stands for nobody,
    // which is what ActivityPartnerId gives when no activity runs.
    EXPECT_EQ(saved.persons[c.id - 1].goodOutings, 1u);

    // The meeting is over: its blip goes.
    const int32_t handle = Runtime(c.id).blip;
    // The handle was copied before this frame because the runtime's own field turns to -1 in it,
    // and the old blip could then no longer be looked up.
    Frame(250);
    EXPECT_EQ(Runtime(c.id).blip, -1);
    EXPECT_EQ(BlipOf(handle), nullptr);
}

TEST_F(MeetingsTest, TheSameContactIsMetAgainInTheSameSession) {
    const Contact c = AddContact();
    Invite(c.id, ActivityKind::Meal);
    MeetAtThePoint(c);
    // Ended through the talk keys: Greet during a meal is the meal scene.
    Hold(kFocusKey, true);
    // The focus key gets a frame of its own, so that the contact is already the focused person
    // when Greet goes down in the next one.
    Frame();
    ASSERT_EQ(encounterSession.focusPersonId, c.id);
    Hold(kGreetKey, true);
    Frame();
    Hold(kGreetKey, false);
    Hold(kFocusKey, false);
    EXPECT_EQ(Activity().stage, ActivityStage::MealScene);
    EXPECT_EQ(Said(), "ACT_MEAL_SCENE");
    // Forty frames are 10 s, well short of the 30 s an undisturbed meal takes, so the meeting must
    // have ended through the scene.
    ASSERT_TRUE(RunUntil([&] { return ActivityPartnerId() == 0; }, 40));
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Met);

    // A minute later the same contact is invited again, in the same place of the list, and the
    // meeting runs as the first did: it is not taken for the one already started.
    fg::MovePed(c.slot, kContactStart);
    fg::MovePed(fg::kPlayerSlot, kPlayerStart);
    Person(c.id).lastDailyMessageDay = 1;  // it has written today: no family plans keep it home
    // 240 frames of 250 ms are the minute between the two meetings.
    Frames(240, 250);
    Invite(c.id, ActivityKind::Meal);
    ASSERT_EQ(worldRecord.appointments.size(), 1u);
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Scheduled);
    // The runtime is looked up by person, so the flags of the first meeting must have been cleared
    // by now. The second run below expects the point resolved, the arrival announced and the
    // meeting started all over again.
    EXPECT_EQ(Runtime(c.id).started, 0);
    EXPECT_EQ(Runtime(c.id).pointResolved, 0);
    EXPECT_EQ(Runtime(c.id).arrivedShown, 0);
    MeetAtThePoint(c);
}

TEST_F(MeetingsTest, TheCountdownCountsAtMost250MsAFrame) {
    struct Case {
        AppointmentState state;
        uint32_t left;
        uint32_t frameMs;
        AppointmentState after;
        uint32_t leftAfter;  // of the same countdown, or of the window once due
    };
    // With 1000 ms left, a frame of 400 ms takes off 250 and leaves 750. With 251 left, 1 remains
    // and the meeting is still scheduled; at 0 it turns due, even in a frame of 0 ms. The last row
    // shows that a 5 s frame costs the waiting window 250 ms as well.
    const Case cases[] = {
        {AppointmentState::Scheduled, 1000, 400, AppointmentState::Scheduled, 750},
        {AppointmentState::Scheduled, 251, 250, AppointmentState::Scheduled, 1},
        {AppointmentState::Scheduled, 250, 250, AppointmentState::Due, 0},
        {AppointmentState::Scheduled, 250, 400, AppointmentState::Due, 0},
        {AppointmentState::Scheduled, 0, 0, AppointmentState::Due, 0},
        {AppointmentState::Due, 1000, 100, AppointmentState::Due, 900},
        {AppointmentState::Due, 250, 5000, AppointmentState::Ended, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.state) << " " << c.left << " " << c.frameMs);
        Fresh();
        // Far from the player: nothing but the countdown.
        const uint32_t id = AddUnboundContact({0, 0, kStand});
        // `left` goes into the counter that runs in the given state: the time until due for a
        // scheduled meeting, the waiting window for one already due. The other counter gets 300000
        // or 0.
        const bool scheduled = c.state == AppointmentState::Scheduled;
        worldRecord.appointments.push_back(
            {id, c.state, scheduled ? c.left : 0, scheduled ? 300000 : c.left, 0, 0, kStand, ActivityKind::Walk});
        Frame();
        // The first frame takes nothing off the countdown, as the row that goes from 1000 to 750
        // shows. The state is read after it, so that a change already made there, possible in the
        // row with 0 left, is not expected to mark the world again in the second frame.
        const Appointment before = worldRecord.appointments[0];
        saveDirty = 0;
        Frame(c.frameMs);
        const Appointment& a = worldRecord.appointments[0];
        EXPECT_EQ(a.state, c.after);
        // Rows that begin scheduled are judged by the time until due, which is 0 once they are
        // due. Rows that begin due are judged by the waiting window.
        EXPECT_EQ(c.after == AppointmentState::Due && scheduled ? a.msUntilDue : (scheduled ? a.msUntilDue : a.msWaitWindow),
                  c.leftAfter);
        // The frame that makes a meeting due does not charge the window too: all 300000 ms are
        // still there.
        if (scheduled && c.after == AppointmentState::Due) { EXPECT_EQ(a.msWaitWindow, 300000u); }
        // A change of state marks the world changed; the countdown alone does not.
        EXPECT_EQ(saveDirty, a.state != before.state ? 1 : 0);
    }
}

TEST_F(MeetingsTest, AMeetingNobodyComesToEndsAsMissedNamingThePersonAsKnownThen) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        Fresh();
        const uint32_t id = AddUnboundContact({0, 0, kStand});
        // Without disclosures the person's name is not known to the player, and the notice must
        // use the word for a stranger.
        if (!named) Person(id).disclosures = 0;
        worldRecord.appointments.push_back({id, AppointmentState::Due, 0, 1000, 0, 0, kStand, ActivityKind::Meal});
        Frame();
        // The frame before took nothing off, so three frames bring the window from 1000 to 250 ms
        // with the meeting still due. The fourth brings it to 0 and ends it.
        Frames(3, 250);
        EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Due);
        Frame(250);
        EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Ended);
        EXPECT_EQ(notice.text, TranslateFormat("PHONE_MEETING_MISSED", DisplayName(Person(id))));
        // The check above builds its text with DisplayName and would pass whatever that returned.
        // This one pins down which name appears for an unknown person.
        EXPECT_NE(notice.text.find(named ? DisplayName(Person(id)) : Translate("Yabanci")), std::string::npos);
        EXPECT_EQ(saveDirty, 1);
        EXPECT_FALSE(WasSaved());  // left to the autosave
    }
}

TEST_F(MeetingsTest, AMeetingThatIsNeverStartedRunsOutAfterItsWindowWithTheContactWaiting) {
    // The contact waits at the point, the player never comes: missed after the 8 minutes.
    const Contact c = AddContact(kAtPointContact);
    Invite(c.id, ActivityKind::Meal);
    // 100 units from the sidewalk point lies inside the 120 that resolve it, but much too far for
    // the meeting to start.
    fg::MovePed(fg::kPlayerSlot, {kSidewalk.x, kSidewalk.y + 100.0f, kStand});  // near enough to resolve
    Frame();
    ASSERT_EQ(Runtime(c.id).pointResolved, 1);
    ASSERT_NE(Runtime(c.id).task, nullptr);
    const Appointment& a = worldRecord.appointments[0];
    // 20 s until due and 480 s of waiting are 2000 frames, with two to spare. The loop stops at
    // any other state, so a meeting that wrongly counted as met would be caught by the next check.
    ASSERT_TRUE(RunUntil([&] { return a.state != AppointmentState::Scheduled && a.state != AppointmentState::Due; },
                         (20000 + 480000) / 250 + 2));
    EXPECT_EQ(a.state, AppointmentState::Ended);
    EXPECT_EQ(ActivityPartnerId(), 0u);
    // Its wait task and the blip are withdrawn.
    EXPECT_EQ(fg::PrimaryTask(c.slot, 3), 0u);
    EXPECT_EQ(Runtime(c.id).blip, -1);
}

TEST_F(MeetingsTest, APointNearAVenueMovesOntoTheVenuesSidewalkOnceThePlayerIsWithin120Units) {
    const uint32_t id = AddUnboundContact({0, 0, kStand});
    const fg::FVec point{kVenue.x, kVenue.y + 100.0f, kStand};  // 100 units from the venue, nearer than any other
    worldRecord.appointments.push_back({id, AppointmentState::Scheduled, 60000, 300000, point.x, point.y, point.z,
                                        ActivityKind::Walk});
    // The distance is taken from the appointment's point, not from the venue, which is 220 units
    // away here. Exactly 120 is still too far.
    fg::MovePed(fg::kPlayerSlot, {point.x, point.y + 120.0f, kStand});
    Frame();
    EXPECT_EQ(Runtime(id).pointResolved, 0);
    EXPECT_EQ(worldRecord.appointments[0].x, point.x);
    // Its blip is on the point as invited until then.
    const int32_t firstHandle = Runtime(id).blip;
    const fg::Blip* first = BlipOf(firstHandle);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->point.x, point.x);

    // One unit nearer is enough, which makes the limit a strict "less than 120".
    fg::MovePed(fg::kPlayerSlot, {point.x, point.y + 119.0f, kStand});
    Frame();
    EXPECT_EQ(Runtime(id).pointResolved, 1);
    const Appointment& a = worldRecord.appointments[0];
    EXPECT_EQ(a.x, kSidewalk.x);
    EXPECT_EQ(a.y, kSidewalk.y);
    EXPECT_EQ(a.z, kSidewalk.z);
    // The moved point must still lie near enough to the venue to be recognised as belonging to it.
    EXPECT_STREQ(GetVenueKeyNear(a.x, a.y), "VENUE_PIZZA");
    // The blip moved with it.
    const fg::Blip* moved = BlipOf(Runtime(id).blip);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->point.x, kSidewalk.x);
    // The blip is replaced rather than shifted: the new one has another handle and the old one is
    // gone. A handle kept from before the move is therefore of no use afterwards.
    EXPECT_NE(Runtime(id).blip, firstHandle);
    EXPECT_EQ(BlipOf(firstHandle), nullptr);
}

TEST_F(MeetingsTest, ARomancePartnersMeetingShowsTheHeartOnTheRadar) {
    for (const uint32_t stage : {0u, 1u, 3u}) {
        SCOPED_TRACE(stage);
        Fresh();
        const uint32_t id = AddUnboundContact({0, 0, kStand});
        Person(id).romanceStage = stage;
        worldRecord.appointments.push_back({id, AppointmentState::Scheduled, 60000, 300000, 0, 0, kStand, ActivityKind::Walk});
        Frame();
        const fg::Blip* blip = BlipOf(Runtime(id).blip);
        ASSERT_NE(blip, nullptr);
        // Any stage other than 0 gives the heart; the stages 1 and 3 look the same on the radar.
        EXPECT_EQ(blip->icon, stage != 0 ? 21 : 37);
        // A blip the game has dropped is made anew.
        game().blips[static_cast<size_t>(HostGetBlipIndex(blip->handle))].active = false;
        // The runtime still holds the handle of the dropped blip here. This frame has to notice
        // that and store the handle of a live one.
        Frame();
        EXPECT_NE(BlipOf(Runtime(id).blip), nullptr);
    }
}

TEST_F(MeetingsTest, AFarUnseenContactIsMovedNearThePointAndASeenOneIsLeftWalking) {
    AddHiddenNode();
    fg::MovePed(fg::kPlayerSlot, {kSidewalk.x, kSidewalk.y + 70.0f, kStand});
    struct Case {
        const char* name;
        fg::FVec at;
        bool moved;
    };
    // A contact is moved only when it is out of sight and also far away or on another level. 45
    // units count as far and about 39 do not. In the last row 20 units would be near, but the
    // height difference of 3.5 is enough.
    const Case cases[] = {
        {"45 units, behind the camera", {kSidewalk.x, kSidewalk.y - 45.0f, kStand}, true},
        {"45 units, in view", {kSidewalk.x, kSidewalk.y + 45.0f, kStand}, false},
        {"39 units, behind the camera", {kSidewalk.x + 39.0f, kSidewalk.y - 1.0f, kStand}, false},
        {"off level, behind the camera", {kSidewalk.x, kSidewalk.y - 20.0f, kStand + 3.5f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world has neither the path node nor the player's position, so both are set again
        // for each row.
        Fresh();
        AddHiddenNode();
        fg::MovePed(fg::kPlayerSlot, {kSidewalk.x, kSidewalk.y + 70.0f, kStand});
        const Contact contact = AddContact(c.at);
        worldRecord.appointments.push_back({contact.id, AppointmentState::Scheduled, 60000, 300000, kSidewalk.x,
                                            kSidewalk.y, kSidewalk.z, ActivityKind::Walk});
        // Set by hand so that the frame goes straight to the contact and leaves the point exactly
        // on the sidewalk spot used for the distances above.
        Runtime(contact.id).pointResolved = 1;
        Frame();
        const fg::FVec now = fg::EntityPositionOf(fg::PedAddress(contact.slot));
        const std::string line = "MEETING moved distant contact identity=" + std::to_string(contact.id);
        if (c.moved) {
            EXPECT_EQ(now.x, kHiddenSpot.x);
            EXPECT_EQ(now.y, kHiddenSpot.y);
            EXPECT_EQ(CountLog(line), 1u);
            EXPECT_EQ(Person(contact.id).position.x, kHiddenSpot.x);  // its record follows
            const float dx = kHiddenSpot.x - kSidewalk.x, dy = kHiddenSpot.y - kSidewalk.y;
            // After the move, headway is measured from the new spot. The stored distance is
            // squared and flat: height plays no part in it, which is why levels are compared
            // separately.
            EXPECT_EQ(Runtime(contact.id).bestDistanceSq, dx * dx + dy * dy);
        } else {
            EXPECT_EQ(now.x, c.at.x);
            EXPECT_EQ(now.y, c.at.y);
            EXPECT_EQ(CountLog(line), 0u);
        }
        // On level ground it walks to the point.
        const fg::TaskInfo* walk = SlotTask(contact.slot);
        // The height is taken from where the contact stands after the frame, so a moved contact is
        // judged at its new spot. More than 2 units above or below the point it gets no walk task.
        if (std::fabs(now.z - kSidewalk.z) <= 2.0f) {
            ASSERT_NE(walk, nullptr);
            EXPECT_EQ(walk->type, fg::task::GoToPoint);
        } else {
            EXPECT_EQ(walk, nullptr);
        }
    }
}

TEST_F(MeetingsTest, AContactThatMakesNoHeadwayFor20SecondsIsTreatedAsStuck) {
    AddHiddenNode();
    fg::MovePed(fg::kPlayerSlot, {kSidewalk.x, kSidewalk.y + 70.0f, kStand});
    // 19 units from the point, behind the camera: not far, so it walks.
    const Contact c = AddContact({kSidewalk.x, kSidewalk.y - 19.0f, kStand});
    // Ten minutes until due keep the meeting scheduled for the whole test.
    worldRecord.appointments.push_back(
        {c.id, AppointmentState::Scheduled, 600000, 300000, kSidewalk.x, kSidewalk.y, kSidewalk.z, ActivityKind::Walk});
    Runtime(c.id).pointResolved = 1;
    Frame();
    const uint32_t firstTick = Runtime(c.id).bestTick;
    // Two units closer is no headway (it must come more than 4 squared units closer).
    fg::MovePed(c.slot, {kSidewalk.x, kSidewalk.y - 18.9f, kStand});
    // Going from 19 to 18.9 units lowers the squared distance from 361 to 357.21. That is 3.79,
    // not more than 4, so the headway tick stays. The 80 frames make exactly 20 s, at which the
    // contact is not yet stuck.
    Frames(80, 250);
    EXPECT_EQ(Runtime(c.id).bestTick, firstTick);
    EXPECT_EQ(fg::EntityPositionOf(fg::PedAddress(c.slot)).y, kSidewalk.y - 18.9f);
    // More than 20 s without headway: moved.
    Frame(250);
    // At 18.9 units the contact is too near to be moved for its distance, so the move can only
    // come from the lack of headway.
    Frame(250);
    EXPECT_EQ(fg::EntityPositionOf(fg::PedAddress(c.slot)).x, kHiddenSpot.x);
}

TEST_F(MeetingsTest, TheSearchToMoveAContactRunsAtMostOnceASecond) {
    AddHiddenNode();
    // The spot is found on the path network but never seen free from the point: every search fails
    // after its sidewalk scans.
    game().lineClear = [](fg::FVec, fg::FVec, int32_t b) { return b == 1; };
    fg::MovePed(fg::kPlayerSlot, {kSidewalk.x, kSidewalk.y + 70.0f, kStand});
    const Contact c = AddContact({kSidewalk.x, kSidewalk.y - 45.0f, kStand});
    worldRecord.appointments.push_back(
        {c.id, AppointmentState::Scheduled, 600000, 300000, kSidewalk.x, kSidewalk.y, kSidewalk.z, ActivityKind::Walk});
    Runtime(c.id).pointResolved = 1;
    auto searches = [] {
        // Counts one kind of line test, picked by its eighth argument, as a measure of the work
        // done. The checks compare multiples of the first search, which works because nothing
        // changes between the searches and each one makes the same number of tests.
        size_t n = 0;
        for (const auto& call : fg::CallsOf("HostIsLineClear")) n += call.args[7] == 0 ? 1 : 0;
        return n;
    };
    Frame();
    const size_t first = searches();
    // Without this the later comparisons would hold for 0 as well and prove nothing.
    EXPECT_GT(first, 0u);
    Frames(60, 16);  // 960 ms
    EXPECT_EQ(searches(), first);
    // Three more frames bring the time since the first search to 1008 ms, just over the second,
    // and exactly one more search has run.
    Frames(3, 16);
    EXPECT_EQ(searches(), 2 * first);
    EXPECT_EQ(fg::EntityPositionOf(fg::PedAddress(c.slot)).y, kSidewalk.y - 45.0f);
}

TEST_F(MeetingsTest, AContactWithoutAPedIsRestoredOutOfSightAndThenWalked) {
    AddHiddenNode();
    const uint32_t id = AddUnboundContact({kSidewalk.x, kSidewalk.y, kStand});
    worldRecord.appointments.push_back(
        {id, AppointmentState::Scheduled, 600000, 300000, kSidewalk.x, kSidewalk.y, kSidewalk.z, ActivityKind::Walk});
    // Farther than 60 units: no attempt.
    fg::MovePed(fg::kPlayerSlot, {kSidewalk.x, kSidewalk.y + 61.0f, kStand});
    Frame();
    // A person id of 0 means that no restore is pending.
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);
    // Within 60: at once.
    fg::MovePed(fg::kPlayerSlot, {kSidewalk.x, kSidewalk.y + 20.0f, kStand});
    Frame();
    // Copied at once, because the following frames carry the restore out. The person's record lies
    // on the meeting point itself, yet the chosen spot is the hidden one: the ped must not appear
    // in front of the player.
    const PendingRestore pending = restoreSession.pendingRestore;
    EXPECT_EQ(pending.personId, id);
    EXPECT_EQ(pending.x, kHiddenSpot.x);
    EXPECT_EQ(pending.y, kHiddenSpot.y);
    EXPECT_TRUE(pending.relaxed);
    EXPECT_FALSE(pending.manual);
    // The restore creates the ped there; the runtime walks it to the point.
    Frames(2, 16);
    PedRef ref;
    ASSERT_TRUE(FindPedOfPerson(id, ref));
    EXPECT_EQ(fg::EntityPositionOf(fg::PedAddress(static_cast<int>(ref.poolIndex))).x, kHiddenSpot.x);
    const fg::TaskInfo* walk = SlotTask(static_cast<int>(ref.poolIndex));
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->type, fg::task::GoToPoint);
    // The runtime must have taken up the ped made by the restore, since its tasks are given to
    // that one.
    EXPECT_EQ(Runtime(id).contact, ref);
}

TEST_F(MeetingsTest, FailedSpawnSearchesAreRetriedEvery3SecondsAndWidenFromTheFourth) {
    const uint32_t id = AddUnboundContact({kSidewalk.x, kSidewalk.y, kStand});
    worldRecord.appointments.push_back(
        {id, AppointmentState::Scheduled, 600000, 600000, kSidewalk.x, kSidewalk.y, kSidewalk.z, ActivityKind::Walk});
    fg::MovePed(fg::kPlayerSlot, {kSidewalk.x, kSidewalk.y + 20.0f, kStand});
    const std::string noSpot = "MEETING no safe arrival point identity=" + std::to_string(id);
    // There is no path node in this world, so each search fails. The first runs at once, without
    // waiting for the 3 s.
    Frame();
    EXPECT_EQ(Runtime(id).spawnFailures, 1u);
    EXPECT_EQ(CountLog(noSpot), 1u);
    Frames(11, 250);  // 2750 ms
    EXPECT_EQ(Runtime(id).spawnFailures, 1u);
    // The twelfth frame completes the 3000 ms and brings the second attempt.
    Frame(250);
    EXPECT_EQ(Runtime(id).spawnFailures, 2u);
    ASSERT_TRUE(RunUntilFailures(id, 19));
    // The log line comes with the first failure and then with the twentieth, 19 waits of 3 s or
    // about 57 s later, so a lasting failure does not fill the log.
    EXPECT_EQ(CountLog(noSpot), 1u);
    ASSERT_TRUE(RunUntilFailures(id, 20));
    EXPECT_EQ(CountLog(noSpot), 2u);

    // A spot 40 units off on the path network is only among the far offsets.
    AddPathNode({kSidewalk.x + 40.0f, kSidewalk.y - 10.0f, kStand});
    // Thirteen frames cover the wait for the next attempt. With 20 failures behind it, that
    // attempt already uses the wider search.
    ASSERT_TRUE(RunUntil([&] { return restoreSession.pendingRestore.personId == id; }, 13));
    EXPECT_EQ(restoreSession.pendingRestore.x, kSidewalk.x + 40.0f);
    EXPECT_EQ(CountLog("MEETING arrival point relaxed identity=" + std::to_string(id)), 1u);
    // A spot that was found sets the count back to 0.
    EXPECT_EQ(Runtime(id).spawnFailures, 0u);
}

TEST_F(MeetingsTest, ADeadPersonsMeetingEndsSilently) {
    const Contact c = AddContact();
    Invite(c.id, ActivityKind::Meal);
    Frame();
    ASSERT_NE(Runtime(c.id).task, nullptr);
    // Any notice will do here: it has to survive the frame below, which proves that the meeting
    // ended without showing one of its own.
    ShowNotice("SAVE_RECOVERED");
    Person(c.id).alive = false;
    saveDirty = 0;
    Frame();
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Ended);
    EXPECT_EQ(saveDirty, 1);
    EXPECT_EQ(notice.text, "SAVE_RECOVERED");
    EXPECT_EQ(fg::PrimaryTask(c.slot, 3), 0u);
    EXPECT_EQ(Runtime(c.id).blip, -1);
}

TEST_F(MeetingsTest, FinishMeetingRecordsTheOutcomeOfAnOuting) {
    // `prepare` shapes the person before the call and `check` looks at the person, the appointment
    // and the mail after it. `result` is what FinishMeeting returns: false only for the meeting
    // that is not due, which it leaves alone.
    struct Case {
        const char* name;
        AppointmentState state;
        bool success, romantic;
        std::function<void(PersonRecord&)> prepare;
        std::function<void(const PersonRecord&, const Appointment&, const WorldRecord&)> check;
        bool result;
    };
    const Case cases[] = {
        {"not due", AppointmentState::Scheduled, true, false, [](PersonRecord&) {},
         [](const PersonRecord& p, const Appointment& a, const WorldRecord& w) {
             EXPECT_EQ(a.state, AppointmentState::Scheduled);
             EXPECT_EQ(p.affinity, 50);
             EXPECT_TRUE(w.mail.empty());
         },
         false},
        {"a bad outing", AppointmentState::Due, false, true,
         [](PersonRecord& p) {
             // Both values start 3 short of their limits, so the bad outing must stop them at -100
             // and 100.
             p.affinity = -97;
             p.grudge = 97;
         },
         [](const PersonRecord& p, const Appointment& a, const WorldRecord& w) {
             EXPECT_EQ(a.state, AppointmentState::Ended);
             EXPECT_EQ(p.affinity, -100);
             EXPECT_EQ(p.grudge, 100u);
             EXPECT_EQ(p.memoryFlags, kMemoryArgument);
             EXPECT_EQ(p.goodOutings, 0u);
             EXPECT_TRUE(w.mail.empty());
         },
         true},
        {"a good outing", AppointmentState::Due, true, false,
         [](PersonRecord& p) {
             // A good outing adds 5 affinity, which would make 102 and is held at 100, and the
             // grudge stops at 0. The counters stop at a million: one is full already, and the
             // talks would pass it because an outing counts as two.
             p.affinity = 97;
             p.grudge = 3;
             p.meetings = 999999;
             p.timesMet = 1000000;
             p.talks = 999999;
         },
         [](const PersonRecord& p, const Appointment& a, const WorldRecord& w) {
             EXPECT_EQ(a.state, AppointmentState::Met);
             EXPECT_EQ(p.affinity, 100);
             EXPECT_EQ(p.grudge, 0u);
             EXPECT_EQ(p.meetings, 1000000u);
             EXPECT_EQ(p.timesMet, 1000000u);
             EXPECT_EQ(p.talks, 1000000u);
             EXPECT_EQ(p.lastInteraction, InteractionKind::Outing);
             EXPECT_EQ(p.goodOutings, 1u);
             EXPECT_EQ(p.memoryFlags, kMemoryGoodOuting);
             EXPECT_EQ(p.romanceStage, 0u);
             ASSERT_EQ(w.mail.size(), 1u);
             EXPECT_EQ(w.mail[0].text, "MAIL_GOOD_OUTING");
             EXPECT_EQ(w.mail[0].kind, MailKind::Outing);
             EXPECT_EQ(w.mail[0].subject, 0u);
             EXPECT_FALSE(w.mail[0].isCall);
         },
         true},
        {"a stranger who told her name becomes a contact", AppointmentState::Due, true, false,
         [](PersonRecord& p) {
             p.isContact = false;
             p.affinity = 11;  // 16 after the outing
             p.talks = 1;      // 3 after it
         },
         [](const PersonRecord& p, const Appointment&, const WorldRecord&) { EXPECT_TRUE(p.isContact); },
         true},
        {"one short of affinity stays a stranger", AppointmentState::Due, true, false,
         [](PersonRecord& p) {
             // 10 and 5 make 15, one short of the 16 in the row above. The talks are the same in
             // both rows, so affinity alone decides.
             p.isContact = false;
             p.affinity = 10;
             p.talks = 1;
         },
         [](const PersonRecord& p, const Appointment&, const WorldRecord&) { EXPECT_FALSE(p.isContact); },
         true},
        {"a battery helper", AppointmentState::Due, true, false,
         [](PersonRecord& p) {
             // At -45 after the outing affinity is far too low, so the help with the battery is
             // enough by itself.
             p.isContact = false;
             p.affinity = -50;
             p.batteryHelps = 1;
         },
         [](const PersonRecord& p, const Appointment&, const WorldRecord&) { EXPECT_TRUE(p.isContact); },
         true},
        {"without her name", AppointmentState::Due, true, false,
         [](PersonRecord& p) {
             // The same help does not count while the name is undisclosed: a contact needs a name
             // first.
             p.isContact = false;
             p.disclosures = 0;
             p.batteryHelps = 1;
         },
         [](const PersonRecord& p, const Appointment&, const WorldRecord&) { EXPECT_FALSE(p.isContact); },
         true},
        {"a date", AppointmentState::Due, true, true,
         [](PersonRecord& p) {
             p.isFemale = true;
             p.affinity = 40;  // 45 after the outing
             p.romanceStage = 3;
         },
         [](const PersonRecord& p, const Appointment&, const WorldRecord&) {
             // The date is counted, but a stage already at 3 is not set back by it.
             EXPECT_EQ(p.goodDates, 1u);
             EXPECT_EQ(p.romanceStage, 3u);
         },
         true},
        {"not yet fond enough for a date", AppointmentState::Due, true, true,
         [](PersonRecord& p) {
             // 39 and 5 make 44, one short of the 45 needed, so even a romantic outing is no date.
             p.isFemale = true;
             p.affinity = 39;
         },
         [](const PersonRecord& p, const Appointment&, const WorldRecord&) {
             EXPECT_EQ(p.goodDates, 0u);
             EXPECT_EQ(p.romanceStage, 0u);
         },
         true},
        {"not romantic", AppointmentState::Due, true, false,
         [](PersonRecord& p) {
             // Affinity is well above the limit here, so only the missing romantic flag keeps the
             // stage at 0.
             p.isFemale = true;
             p.affinity = 60;
         },
         [](const PersonRecord& p, const Appointment&, const WorldRecord&) { EXPECT_EQ(p.romanceStage, 0u); },
         true},
        {"a relative", AppointmentState::Due, true, true,
         [](PersonRecord& p) {
             // Apart from the family tie this person meets the conditions for a date, so the tie
             // alone must prevent the romance.
             p.isFemale = true;
             p.affinity = 60;
             p.familyOrigin = 1;
             p.familyRole = FamilyRole::Sibling;
         },
         [](const PersonRecord& p, const Appointment&, const WorldRecord&) { EXPECT_EQ(p.romanceStage, 0u); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // This first person takes id 1, so the relative's familyOrigin of 1 names somebody other
        // than the person tested.
        AddUnboundContact({0, 0, kStand});
        const uint32_t id = AddUnboundContact({0, 0, kStand});
        PersonRecord& p = Person(id);
        c.prepare(p);
        worldRecord.appointments.push_back({id, c.state, 0, 1000, 0, 0, kStand, ActivityKind::Walk});
        // Taken after the push_back, which may move the list's elements and leave an earlier
        // reference dangling.
        Appointment& a = worldRecord.appointments[0];
        EXPECT_EQ(FinishMeeting(worldRecord, a, p, c.success, c.romantic), c.result);
        c.check(p, a, worldRecord);
        EXPECT_EQ(saveDirty, 0);  // its callers mark the world and save
    }
}

TEST_F(MeetingsTest, StoryPlayAndTheResetWithdrawEveryTaskAndBlipOfTheRuntime) {
    for (const bool story : {true, false}) {
        SCOPED_TRACE(story ? "story" : "reset");
        Fresh();
        const Contact c = AddContact();
        Invite(c.id, ActivityKind::Meal);
        Frame();
        const int32_t handle = Runtime(c.id).blip;
        ASSERT_NE(BlipOf(handle), nullptr);
        ASSERT_NE(fg::PrimaryTask(c.slot, 3), 0u);
        if (story) {
            // Story play is only noticed in the next frame, while the reset withdraws everything
            // within its own call and needs none.
            Mem<uint8_t>(fg::at::StoryFlag) = 1;
            Frame();
        } else {
            ResetSession();
        }
        EXPECT_TRUE(meetingsSession.meetingRuntimes.empty());
        EXPECT_EQ(BlipOf(handle), nullptr);
        EXPECT_EQ(fg::PrimaryTask(c.slot, 3), 0u);
        // The appointment itself stays.
        EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Scheduled);
    }
}
