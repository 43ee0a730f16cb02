// Invitations and appointments: the list of eight and its reuse, who can be invited, the refusals
// of an invitation in their order, the 60 s gap, the meeting point at a venue's sidewalk or on a
// spot near the player, the planned activity stored, the answer, the save and the log line.
#include <functional>
#include <map>

#include "tests/native/meeting_fixture.h"

namespace {

using namespace meeting;
using fg::Mem;

// Far from every venue (more than 4000 units from each): a drive or a walk meets on a spot near the
// player.
const fg::FVec kFarAway{-9000.0f, 9000.0f, kStand};

class InvitationsTest : public MeetingTest {
protected:
    // In field order: person, state, milliseconds until due, wait window in milliseconds, the
    // point 1, 2, 3 and the activity. The values only need to make a live entry that fills a place
    // in the list.
    static Appointment LiveAppointment(uint32_t id) {
        return {id, AppointmentState::Scheduled, 15000, 300000, 1, 2, 3, ActivityKind::Walk};
    }
    // Returns the new person's id. After a fresh start ids count up from 1, and several tests rely
    // on that when they name a person by number.
    static uint32_t AddInvitable() { return AddUnboundContact({0, 0, kStand}); }
};

}  // namespace

TEST_F(InvitationsTest, AddAppointmentKeepsEightInOrderAndReusesAFinishedOneInPlace) {
    // Ten people for eight places: 9 is the newcomer who finds the list full, while 0 and 11 below
    // belong to nobody.
    for (int i = 0; i < 10; ++i) AddInvitable();
    WorldRecord& world = worldRecord;
    for (uint32_t id = 1; id <= 8; ++id) ASSERT_TRUE(AddAppointment(world, id, 10.0f * id, 0, 0, 15000, 300000));
    ASSERT_EQ(world.appointments.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(world.appointments[i].personId, i + 1);
        EXPECT_EQ(world.appointments[i].state, AppointmentState::Scheduled);
        // AddAppointment takes no activity, so a new entry starts as a meal and the caller sets
        // another one afterwards.
        EXPECT_EQ(world.appointments[i].activity, ActivityKind::Meal);
    }
    // All eight live: no room, and nothing changes.
    const std::vector<Appointment> before = world.appointments;
    EXPECT_FALSE(AddAppointment(world, 9, 0, 0, 0, 15000, 300000));
    EXPECT_EQ(world.appointments, before);
    // A live appointment of the person is never replaced.
    EXPECT_FALSE(AddAppointment(world, 3, 5, 5, 5, 20000, 480000));
    EXPECT_EQ(world.appointments, before);

    // A finished appointment of the person comes back in its place, with the new point and times.
    world.appointments[4].state = AppointmentState::Met;
    // Set to something other than the default, so the comparison below shows that reuse resets the
    // activity too and leaves nothing of the old meeting behind.
    world.appointments[4].activity = ActivityKind::Drive;
    ASSERT_TRUE(AddAppointment(world, 5, 7, 8, 9, 20000, 480000));
    EXPECT_EQ(world.appointments[4], (Appointment{5, AppointmentState::Scheduled, 20000, 480000, 7, 8, 9, ActivityKind::Meal}));
    EXPECT_EQ(world.appointments.size(), 8u);

    // A newcomer pushes out the first finished entry and goes to the end.
    world.appointments[2].state = AppointmentState::Ended;
    world.appointments[6].state = AppointmentState::Met;
    // Persons 3 and 7 are finished at indexes 2 and 6. Person 3 comes first and is removed, those
    // behind move down one place, and 9 is appended; person 7 therefore ends up at index 5, still
    // Met.
    ASSERT_TRUE(AddAppointment(world, 9, 1, 1, 1, 15000, 300000));
    const uint32_t order[] = {1, 2, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(world.appointments.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(world.appointments[i].personId, order[i]) << i;
    EXPECT_EQ(world.appointments[5].state, AppointmentState::Met);  // the later finished one stays
    EXPECT_EQ(world.appointments[7].state, AppointmentState::Scheduled);

    // Nobody to invite: no such person, or one who cannot be invited.
    EXPECT_FALSE(AddAppointment(world, 0, 0, 0, 0, 15000, 300000));
    EXPECT_FALSE(AddAppointment(world, 11, 0, 0, 0, 15000, 300000));
    // The entry is finished first, so it could be reused; only the block on the person is left as
    // a reason to refuse.
    world.appointments[0].state = AppointmentState::Ended;
    world.persons[0].blocked = 1;
    EXPECT_FALSE(AddAppointment(world, 1, 0, 0, 0, 15000, 300000));
    EXPECT_EQ(world.appointments[0].state, AppointmentState::Ended);
}

// Numeric limits are tested on both sides: affinity must be at least 20, anger below 25 and grudge
// below 30. Every other case breaks a single condition of a person who is otherwise invitable.
TEST_F(InvitationsTest, CanBeInvitedNeedsEveryCondition) {
    struct Case {
        const char* name;
        void (*change)(PersonRecord&);
        bool invitable;
    };
    const Case cases[] = {
        {"welcoming contact", [](PersonRecord&) {}, true},
        {"affinity 20", [](PersonRecord& p) { p.affinity = 20; }, true},
        {"affinity 19", [](PersonRecord& p) { p.affinity = 19; }, false},
        {"anger 24", [](PersonRecord& p) { p.anger = 24; }, true},
        {"anger 25", [](PersonRecord& p) { p.anger = 25; }, false},
        {"grudge 29", [](PersonRecord& p) { p.grudge = 29; }, true},
        {"grudge 30", [](PersonRecord& p) { p.grudge = 30; }, false},
        {"dead", [](PersonRecord& p) { p.alive = false; }, false},
        {"never seen", [](PersonRecord& p) { p.hasPresence = false; }, false},
        {"last seen indoors", [](PersonRecord& p) { p.area = 3; }, false},
        {"not a contact", [](PersonRecord& p) { p.isContact = false; }, false},
        {"robbed", [](PersonRecord& p) { p.robbed = 1; }, false},
        {"blocked", [](PersonRecord& p) { p.blocked = 1; }, false},
    };
    for (const Case& c : cases) {
        PersonRecord p;
        p.id = 1;
        p.hasPresence = true;
        MakeContact(p);
        // The change comes last, so nothing done while making the contact can overwrite it.
        c.change(p);
        EXPECT_EQ(CanBeInvited(p), c.invitable) << c.name;
    }
}

TEST_F(InvitationsTest, TheRefusalsComeInTheirOrderAndChangeNothing) {
    // Each case makes the invitation fail at its own test and at every later one as well, so the
    // answer shows which test comes first. The later failures are set up in the order listed.
    enum Stage { Family, Live, Gap, Unavailable, Refused, Reject, PedBusy, Safe, NoSpot, Full, kStages };
    // What a change needs to reach its target: the id for the person's record and the slot for the
    // ped in the world.
    struct Scene {
        uint32_t id;
        int slot;
    };
    using Change = std::function<void(Scene&)>;
    // Indexed by Stage, so the entries must stay in the order of the enum. Adding a stage means
    // adding its change at the same position, or the later failures would be set up at the wrong
    // stage.
    const Change base[kStages] = {
        [](Scene& s) { Person(s.id).busyUntilMinute = static_cast<uint32_t>(worldRecord.worldMinutes) + 1; },
        [](Scene& s) { worldRecord.appointments[0].personId = s.id; },
        [this](Scene& s) { invitationsProcess.inviteCooldowns[s.id] = Now() + 1; },
        [](Scene& s) { Person(s.id).alive = false; },
        [](Scene& s) { Person(s.id).grudge = 30; },
        [](Scene& s) { Person(s.id).affinity = 19; },
        [](Scene& s) { fg::PedField<uint8_t>(s.slot, fg::ped::StateFlags) |= 0x01; },
        [](Scene&) { fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ped::StateFlags) |= 0x01; },
        [this](Scene&) {
            // Ground 6 units above the player is found everywhere, but it lies outside the 4 units
            // allowed, so all six spots fail.
            game().groundAt = [](float, float, float, float& h) {
                h = kStand + 6.0f;
                return true;
            };
        },
        [](Scene&) {
            // Each entry is for a new person, so the list is full without holding an appointment
            // of the contact under test; that would give the answer of the Live stage instead.
            for (int i = 0; i < 8; ++i) worldRecord.appointments.push_back(LiveAppointment(AddInvitable()));
        },
    };
    struct Case {
        const char* name;
        Stage stage;
        Change variant;  // the case's own failure at its stage
        const char* answer;
    };
    // Several cases share a stage when more than one condition leads to the same answer. Where
    // neighbouring stages answer alike, as with PHONE_INVITE_BUSY, the order shows only against
    // the stages with a different answer.
    const Case cases[] = {
        {"family plans", Family, base[Family], "PHONE_INVITE_BUSY"},
        {"a live appointment", Live, base[Live], "PHONE_INVITE_ACTIVE"},
        {"a due appointment", Live, [](Scene& s) {
             worldRecord.appointments[0].personId = s.id;
             worldRecord.appointments[0].state = AppointmentState::Due;
         }, "PHONE_INVITE_ACTIVE"},
        {"the 60 s gap", Gap, base[Gap], "PHONE_INVITE_BUSY"},
        {"dead", Unavailable, base[Unavailable], "PHONE_UNAVAILABLE"},
        {"never seen", Unavailable, [](Scene& s) { Person(s.id).hasPresence = false; }, "PHONE_UNAVAILABLE"},
        {"grudge 30", Refused, base[Refused], "PHONE_INVITE_REFUSED"},
        {"anger 25", Refused, [](Scene& s) { Person(s.id).anger = 25; }, "PHONE_INVITE_REFUSED"},
        {"robbed", Refused, [](Scene& s) { Person(s.id).robbed = 1; }, "PHONE_INVITE_REFUSED"},
        {"blocked", Refused, [](Scene& s) { Person(s.id).blocked = 1; }, "PHONE_INVITE_REFUSED"},
        {"affinity 19", Reject, base[Reject], "PHONE_INVITE_REJECT"},
        {"last seen indoors", Reject, [](Scene& s) { Person(s.id).area = 1; }, "PHONE_INVITE_REJECT"},
        {"not a contact", Reject, [](Scene& s) { Person(s.id).isContact = false; }, "PHONE_INVITE_REJECT"},
        {"the ped in a vehicle", PedBusy, base[PedBusy], "PHONE_INVITE_BUSY"},
        {"the ped held by the game", PedBusy, [](Scene& s) { fg::SetPedReserved(s.slot, true); }, "PHONE_INVITE_BUSY"},
        {"the ped busy", PedBusy, [](Scene& s) { fg::SetPrimaryTaskSlot(s.slot, 1, fg::MakeTask(fg::task::Wait)); },
         "PHONE_INVITE_BUSY"},
        {"the ped's slot 3 taken", PedBusy,
         [](Scene& s) { fg::SetPrimaryTaskSlot(s.slot, 3, fg::MakeTask(fg::task::Wait)); }, "PHONE_INVITE_BUSY"},
        {"the player in a vehicle", Safe, base[Safe], "PHONE_INVITE_SAFE"},
        {"a story mission", Safe, [this](Scene&) { game().storyRunning = true; }, "PHONE_INVITE_SAFE"},
        {"the player indoors", Safe, [](Scene&) { fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ent::Area) = 1; },
         "PHONE_INVITE_SAFE"},
        {"the player busy", Safe,
         [](Scene&) { fg::SetPrimaryTaskSlot(fg::kPlayerSlot, 0, fg::MakeTask(fg::task::Wait)); }, "PHONE_INVITE_SAFE"},
        {"no spot", NoSpot, base[NoSpot], "PHONE_INVITE_NO_SPOT"},
        {"eight live appointments", Full, base[Full], "PHONE_INVITE_FULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Far from the venues, a walk has to look for a spot near the player, which the NoSpot
        // stage depends on.
        fg::MovePed(fg::kPlayerSlot, kFarAway);
        const Contact contact = AddContact({kFarAway.x, kFarAway.y + 30.0f, kStand});
        Scene scene{contact.id, contact.slot};
        // Runs from the last stage back to the one after the case's own. The direction matters:
        // Full fills the list first, and Live then rewrites entry 0, which would not exist
        // otherwise. For a Gap case, stages Full down to Unavailable are set, while Family and
        // Live stay clear.
        for (int later = kStages - 1; later > c.stage; --later) base[later](scene);
        c.variant(scene);
        // Taken after the setup, which itself adds appointments and gaps; the comparison then
        // covers only what Invite does.
        const std::vector<Appointment> before = worldRecord.appointments;
        const auto gapBefore = invitationsProcess.inviteCooldowns;
        // Cleared so that a raised flag afterwards can only come from the refused invitation.
        saveDirty = 0;
        Invite(contact.id, ActivityKind::Walk);
        EXPECT_EQ(phoneState.notice, c.answer);
        EXPECT_EQ(worldRecord.appointments, before);
        EXPECT_EQ(invitationsProcess.inviteCooldowns, gapBefore);
        EXPECT_FALSE(WasSaved());
        EXPECT_EQ(saveDirty, 0);
    }

    // Nothing in the way: a spot near the player.
    Fresh();
    fg::MovePed(fg::kPlayerSlot, kFarAway);
    const Contact contact = AddContact({kFarAway.x, kFarAway.y + 30.0f, kStand});
    Invite(contact.id, ActivityKind::Walk);
    EXPECT_EQ(phoneState.notice, "PHONE_INVITE_ACCEPT");
    ASSERT_EQ(worldRecord.appointments.size(), 1u);
    // The first spot, 18 units along x, is free because the contact stands 30 units away along y.
    // The height is the ground plus 1, and a spot gets 15 s until due and a 300 s wait.
    EXPECT_EQ(worldRecord.appointments[0],
              (Appointment{contact.id, AppointmentState::Scheduled, 15000, 300000, kFarAway.x + 18.0f, kFarAway.y,
                           kGround + 1.0f, ActivityKind::Walk}));
}

TEST_F(InvitationsTest, WithoutAContactNothingHappens) {
    AddInvitable();
    // 0 stands for no contact chosen, and 2 is an id that nobody has, since only person 1 was
    // added. Neither may leave a notice, not even a refusal.
    for (uint32_t contact : {0u, 2u}) {
        Invite(contact, ActivityKind::Meal);
        EXPECT_EQ(phoneState.notice, "") << contact;
        EXPECT_TRUE(worldRecord.appointments.empty());
        EXPECT_FALSE(WasSaved());
    }
}

TEST_F(InvitationsTest, ASecondInvitationWithinSixtySecondsIsBusyEvenAfterACancel) {
    const uint32_t id = AddInvitable();
    Invite(id, ActivityKind::Meal);
    ASSERT_EQ(worldRecord.appointments.size(), 1u);
    EXPECT_EQ(invitationsProcess.inviteCooldowns[id], Now() + kInviteGapMs);
    // Without this the live appointment would be answered first, with PHONE_INVITE_ACTIVE, and the
    // gap would never be reached.
    worldRecord.appointments[0].state = AppointmentState::Ended;  // cancelled on the phone

    AdvanceTicks(59999);
    Invite(id, ActivityKind::Meal);
    EXPECT_EQ(phoneState.notice, "PHONE_INVITE_BUSY");
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Ended);

    // The gap ends at exactly 60000 ms: at 59999 the answer is still busy, and one tick later the
    // invitation goes through.
    AdvanceTicks(1);
    Invite(id, ActivityKind::Meal);
    EXPECT_EQ(phoneState.notice, TranslateFormat("PHONE_INVITE_VENUE", "VENUE_PIZZA"));
    // The person's finished entry is taken over in place, so the renewed appointment is again at
    // index 0.
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Scheduled);
    // A successful invitation starts a new gap from the present time instead of keeping the old
    // end.
    EXPECT_EQ(invitationsProcess.inviteCooldowns[id], Now() + kInviteGapMs);
}

TEST_F(InvitationsTest, TheGapOutlivesAResetOfTheRunningGame) {
    const uint32_t id = AddInvitable();
    Invite(id, ActivityKind::Meal);
    const uint32_t until = invitationsProcess.inviteCooldowns.at(id);
    // The gap is kept with the process, apart from the session, so resetting the running game must
    // not shorten it. Otherwise a reset would be a way around the wait.
    ResetSession();
    EXPECT_EQ(invitationsProcess.inviteCooldowns.at(id), until);
    // The appointment outlives the reset as well; it is ended here so that the busy answer can
    // only come from the gap.
    worldRecord.appointments[0].state = AppointmentState::Ended;
    Invite(id, ActivityKind::Meal);
    EXPECT_EQ(phoneState.notice, "PHONE_INVITE_BUSY");
}

TEST_F(InvitationsTest, AMealIsMetOnTheSidewalkOfTheNearestEateryNamedInTheAnswer) {
    const uint32_t id = AddInvitable();
    Invite(id, ActivityKind::Meal);
    EXPECT_EQ(phoneState.notice, "Deal! Meet up at Pizza Stack. It's marked on your radar.");
    ASSERT_EQ(worldRecord.appointments.size(), 1u);
    const Appointment& a = worldRecord.appointments[0];
    // A venue gives more time than a spot near the player: 20 s until due and a 480 s wait,
    // against 15 s and 300 s.
    EXPECT_EQ(a, (Appointment{id, AppointmentState::Scheduled, 20000, 480000, kSidewalk.x, kSidewalk.y, kSidewalk.z,
                              ActivityKind::Meal}));
    // The venue is found again from the stored point alone, so the point has to stay close enough
    // to the venue to carry its name.
    EXPECT_STREQ(GetVenueKeyNear(a.x, a.y), "VENUE_PIZZA");
    EXPECT_EQ(CountLog("MEETING scheduled identity=" + std::to_string(id)), 1u);
    // The flag is down because the save has already been written, as the stored copy on the next
    // line shows.
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(Saved().appointments, worldRecord.appointments);
}

TEST_F(InvitationsTest, AVenuesSidewalkIsSoughtOnlyAsFarAsTheVenuesNameReaches) {
    // A pool game always meets at the Ten Green Bottles. A sidewalk found farther than the naming
    // radius would put the meeting at no venue at all; the venue's own point is used instead.
    const Venue* bottles = PickVenueForActivity(0, 0, 0, ActivityKind::Pool);
    ASSERT_NE(bottles, nullptr);
    struct Case {
        float nodeDistance;
        bool taken;
    };
    // The two distances lie on either side of the limit. At 59 the node is taken, along with its
    // height; at 62 it is ignored, and both x and z come from the venue itself.
    for (const Case c : {Case{59.0f, true}, Case{62.0f, false}}) {
        SCOPED_TRACE(c.nodeDistance);
        Fresh();
        AddPathNode({bottles->x + c.nodeDistance, bottles->y, kStand});
        const uint32_t id = AddInvitable();
        Invite(id, ActivityKind::Pool);
        ASSERT_EQ(worldRecord.appointments.size(), 1u);
        const Appointment& a = worldRecord.appointments[0];
        EXPECT_EQ(a.x, c.taken ? bottles->x + c.nodeDistance : bottles->x);
        EXPECT_EQ(a.z, c.taken ? kStand : bottles->z);
        EXPECT_EQ(a.msUntilDue, 20000u);
        EXPECT_EQ(a.msWaitWindow, 480000u);
        EXPECT_EQ(a.activity, ActivityKind::Pool);
        // Checked in both cases: whichever point is chosen, looking up its venue must still give
        // the name used in the answer.
        EXPECT_STREQ(GetVenueKeyNear(a.x, a.y), "VENUE_BOTTLES");
        EXPECT_EQ(phoneState.notice, "Deal! Meet up at Ten Green Bottles Bar. It's marked on your radar.");
    }
}

TEST_F(InvitationsTest, TheSpotNearThePlayerIsTheFirstOnLevelGroundAndFree) {
    // The six spots in their order; a spot is taken when its ground lies within 4 units of the
    // player's height (4 included) and nothing stands there.
    struct Spot {
        float dx, dy;
    };
    const Spot spots[] = {{18, 0}, {0, 18}, {-18, 0}, {0, -18}, {26, 12}, {-26, -12}};
    struct Case {
        const char* name;
        // The key is an index into spots and the value is the height difference from the player.
        // Spots left out get ground 10 units up, well past the limit of 4.
        std::map<int, float> groundAbovePlayer;  // by spot; others are far too high
        int blocked;                             // a spot with something in it, -1 none
        int taken;                               // -1: no spot
    };
    const Case cases[] = {
        {"4.0 above", {{0, 4.0f}}, -1, 0},
        {"4.0 below", {{0, -4.0f}}, -1, 0},
        {"4.1 above, then level", {{0, 4.1f}, {1, 0.0f}}, -1, 1},
        {"4.1 below, then 4.0 below", {{0, -4.1f}, {1, -4.0f}}, -1, 1},
        {"the first taken by something", {{0, 0.0f}, {1, 0.0f}}, 0, 1},
        {"only the last", {{5, 1.0f}}, -1, 5},
        {"none", {}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        fg::MovePed(fg::kPlayerSlot, kFarAway);
        // Keyed by exact coordinates. This works because the player's position and the offsets are
        // whole numbers that a float holds exactly, such as -9000 + 18 = -8982; fractional offsets
        // could miss the entry.
        std::map<std::pair<float, float>, float> ground;
        for (const auto& [spot, above] : c.groundAbovePlayer) {
            ground[{kFarAway.x + spots[spot].dx, kFarAway.y + spots[spot].dy}] = kStand + above;
        }
        // The map is captured by value because the function stays installed after this pass of the
        // loop, when the local map is gone.
        game().groundAt = [ground](float x, float y, float, float& h) {
            const auto it = ground.find({x, y});
            h = it != ground.end() ? it->second : kStand + 10.0f;
            return true;
        };
        if (c.blocked >= 0) {
            const Spot s = spots[c.blocked];
            // Placed where the meeting point itself would be: the ground of the blocked spot is
            // level with the player, and the point lies 1 unit above it.
            fg::AddBlocker({kFarAway.x + s.dx, kFarAway.y + s.dy, kStand + 1.0f}, 0.5f);
        }
        const uint32_t id = AddInvitable();
        Invite(id, ActivityKind::Drive);
        if (c.taken < 0) {
            EXPECT_EQ(phoneState.notice, "PHONE_INVITE_NO_SPOT");
            EXPECT_TRUE(worldRecord.appointments.empty());
            continue;
        }
        EXPECT_EQ(phoneState.notice, "PHONE_INVITE_ACCEPT");
        ASSERT_EQ(worldRecord.appointments.size(), 1u);
        const Spot s = spots[c.taken];
        const Appointment& a = worldRecord.appointments[0];
        // The height follows the ground of the chosen spot, not the player: for the last spot,
        // with ground 1 unit up, it is kStand + 1 + 1.
        EXPECT_EQ(a, (Appointment{id, AppointmentState::Scheduled, 15000, 300000, kFarAway.x + s.dx, kFarAway.y + s.dy,
                                  kStand + c.groundAbovePlayer.at(c.taken) + 1.0f, ActivityKind::Drive}));
        // Each ground was probed 3 units above the player.
        for (const auto& call : fg::CallsOf("HostFindGroundZ")) EXPECT_EQ(fg::Float(call.args[2]), kStand + 3.0f);
    }
}

TEST_F(InvitationsTest, ThePlannedActivityIsStoredOnlyWhenTheArchiveCanHoldIt) {
    struct Case {
        uint32_t planned;
        ActivityKind stored;
    };
    // 0 to 3 are the values that can be stored. 4 is the first one past the end and 0xFFFFFFFF the
    // largest possible; both fall back to a meal, and the invitation still goes through.
    const Case cases[] = {{0, ActivityKind::Meal}, {1, ActivityKind::Pool}, {2, ActivityKind::Drive},
                          {3, ActivityKind::Walk}, {4, ActivityKind::Meal}, {0xFFFFFFFF, ActivityKind::Meal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planned);
        Fresh();
        const uint32_t id = AddInvitable();
        phoneState.contact = id;
        // Set as a raw number on the phone's state, because the cases include values that no
        // ActivityKind has.
        phoneState.plannedActivity = c.planned;
        InviteContact(Player());
        ASSERT_EQ(worldRecord.appointments.size(), 1u);
        EXPECT_EQ(worldRecord.appointments[0].activity, c.stored);
        // The invitation's save went through, and so does every later one.
        EXPECT_EQ(saveDirty, 0);
        EXPECT_EQ(Saved().appointments, worldRecord.appointments);
        // The flag is raised by hand and the same record saved once more, so an activity that the
        // archive cannot hold would show up here as a failed save.
        saveDirty = 1;
        EXPECT_TRUE(SaveArchive());
    }
}
