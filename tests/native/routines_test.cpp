// Routines and daily messages over the fake game: the place by the hour, the three places each
// contact gets, the walks, moves out of sight and restores near the place of the hour, what releases
// a walk, the flight of the troubled, the daily message with its window, its gap and its rotation,
// family plans, and the frame pass, story play and the reset around them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/family.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/world.h"
#include "plugin/social/activity.h"
#include "plugin/social/battery.h"
#include "plugin/social/directions.h"
#include "plugin/social/encounters.h"
#include "plugin/social/invitations.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/routines.h"
#include "plugin/social/venues.h"
#include "tests/native/runtime_fixture.h"

namespace {

namespace fg = fakegame;
using fg::Mem;

// The lowbias32 hash as published, written out here so that the family-plan days are not taken
// from the code under test.
uint32_t PublishedLowbias32(uint32_t x) {
    // The arithmetic is unsigned and 32 bits wide, so the two products wrap modulo 2^32 and the
    // right shifts bring in zeros. A signed or wider type would give other values, and the
    // family-plan tests would then expect plans on the wrong days.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Needs no fixture, since both functions work from the record and the two times passed in. The
// three points differ in every coordinate, so a mixed-up place shows in the comparison.
TEST(GetRoutinePlace, ByTheHourAndHomeWhileFamilyPlansLast) {
    PersonRecord r;
    r.homePoint = {1, 1, 1};
    r.workPoint = {2, 2, 2};
    r.hangoutPoint = {3, 3, 3};
    const struct {
        // The two times are independent: minute picks the hour's place, while worldMinutes is only
        // compared with busyUntil. The times in the table lie on both sides of each change, for
        // example 16:59 at work and 17:00 at the hangout.
        uint32_t minute;
        uint64_t worldMinutes;
        uint32_t busyUntil;
        RoutineBucket bucket;
        Vec3 place;
    } cases[] = {
        {0, 0, 0, RoutineBucket::Home, r.homePoint},
        {7 * 60 + 59, 0, 0, RoutineBucket::Home, r.homePoint},
        {8 * 60, 0, 0, RoutineBucket::Work, r.workPoint},
        {16 * 60 + 59, 0, 0, RoutineBucket::Work, r.workPoint},
        {17 * 60, 0, 0, RoutineBucket::Hangout, r.hangoutPoint},
        {21 * 60 + 59, 0, 0, RoutineBucket::Hangout, r.hangoutPoint},
        {22 * 60, 0, 0, RoutineBucket::Home, r.homePoint},
        {23 * 60 + 59, 0, 0, RoutineBucket::Home, r.homePoint},
        // The hour is taken modulo a day.
        {24 * 60 + 9 * 60, 0, 0, RoutineBucket::Work, r.workPoint},
        // Family plans keep the person home until they have passed, not on their last minute; the
        // bucket follows the place.
        {12 * 60, 500, 501, RoutineBucket::Home, r.homePoint},
        {18 * 60, 500, 501, RoutineBucket::Home, r.homePoint},
        {12 * 60, 501, 501, RoutineBucket::Work, r.workPoint},
    };
    for (const auto& c : cases) {
        // One record serves all the cases, so the end of the family plans has to be set anew each
        // time. With plans until 501, world minute 500 gives home at noon and world minute 501
        // gives work again.
        r.busyUntilMinute = c.busyUntil;
        Vec3 place;
        GetRoutinePlace(place, r, c.minute, c.worldMinutes);
        EXPECT_EQ(place, c.place) << "minute " << c.minute << " world " << c.worldMinutes;
        EXPECT_EQ(GetRoutineBucket(r, c.minute, c.worldMinutes), c.bucket) << "minute " << c.minute;
    }
}

// Walk targets and move spots are expected at kStand, that is the ground height of 12.5 plus one
// unit. Changing one of these two constants without the other breaks the exact height comparison
// in ExpectWalkTo.
constexpr float kGround = 12.5f;  // flat everywhere; peds stand one unit above it
constexpr float kStand = 13.5f;
// Three places 40 units apart, each with a path node five units east of it; one more node out of
// the camera's view near the work place is where a far contact is moved or restored.
const fg::FVec kHome{2000.0f, -1700.0f, kStand};
// The player stands 10 units north of this place, and about 41 units from the other two, so the
// distance rule tested further down (between 119 and 121 units) holds for all three places by
// default.
const fg::FVec kWork{2040.0f, -1700.0f, kStand};
const fg::FVec kHangout{2080.0f, -1700.0f, kStand};
const fg::FVec kHomeNode{2005.0f, -1700.0f, kStand};
const fg::FVec kWorkNode{2045.0f, -1700.0f, kStand};
const fg::FVec kHangoutNode{2085.0f, -1700.0f, kStand};
// It lies 17 units east and 4 north of kWork, about 17.5 units away, while kWorkNode is only 5
// units away. The tests therefore tell a walk target from a move or restore spot by its
// coordinates alone.
const fg::FVec kHiddenNode{2057.0f, -1696.0f, kStand};
const fg::FVec kPlayerAt{2040.0f, -1690.0f, kStand};
// Looking along +y from here: only points north of y = -1600 are seen.
const fg::FVec kCamera{2040.0f, -1600.0f, 15.0f};
// Where a contact's ped stands by default: 20 to 50 units from each target, unseen.
const fg::FVec kPedAt{2040.0f, -1720.0f, kStand};

// Turns the fake game's vector into the plugin's own type, so that records can be filled from and
// compared with the constants above.
Vec3 V(fg::FVec p) { return {p.x, p.y, p.z}; }

// Shared ground for the routine tests. SetUp builds the small world of three places, the Add
// helpers put persons and peds in it, Step and Pass run the code under test, and the remaining
// helpers read the result from task slot 3, the task events and the runtimes. Tests that loop over
// cases call Fresh at the top of each turn so that nothing carries over.
class RoutinesTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        UseDataFolder();
        // The clock is set before the autosave tick, which is counted from Now(). The next
        // autosave lies 100,000 seconds ahead, beyond the time the tests step through, so
        // saveDirty keeps the value the code under test gave it and no save file appears on the
        // way.
        subs->clock.ticks = 1000000;
        frameProcess.nextAutosaveTick = Now() + 100000000;
        // The ground is found at one height wherever it is asked for, so a walk or a move is not
        // turned down for lack of ground and the height cases depend on the ped or the door alone.
        game().groundAt = [](float, float, float, float& height) {
            height = kGround;
            return true;
        };
        for (fg::FVec node : {kHomeNode, kWorkNode, kHangoutNode, kHiddenNode}) AddPathNode(node);
        fg::SetCameraPosition(kCamera);
        fg::MovePed(fg::kPlayerSlot, kPlayerAt);
        // Noon is the default hour. It falls in working hours, so tests that do not set the clock
        // expect walks to kWorkNode, and also in the message window of 9 to 21, so a contact may
        // write during such a test.
        fg::SetClock(12, 0);
        // Person 1 stands for the family origin of relatives; it is nobody the routines look at.
        CreatePersonRecord(worldRecord, false);
    }

    // A path node lies on the ground and the walk to it ends one unit higher, so the unit is taken
    // off here. A node given as height 13.5 is stored at 12.5 and comes back from the search as a
    // target at 13.5.
    static void AddPathNode(fg::FVec point) { fg::AddPathNode(0, {point.x, point.y, point.z - 1.0f}, 0x01, 0x00); }
    void Fresh() {
        // The faults are read before TearDown, while the game of the finished case is still there.
        // ADD_FAILURE does not stop the test, so the remaining cases still run.
        for (const std::string& fault : game().faults) ADD_FAILURE() << "fake game fault: " << fault;
        TearDown();
        SetUp();
    }

    static HostPed* PedAt(int slot) { return reinterpret_cast<HostPed*>(fg::PedAddress(slot)); }
    static HostPed* Player() { return PedAt(fg::kPlayerSlot); }
    // Ids count from 1 and the record of id n sits at index n - 1, so id 0 must not be passed.
    // Most helpers hand out ids, and the record is looked up again at each use.
    static PersonRecord& Person(uint32_t id) { return worldRecord.persons[id - 1]; }
    // Affinity 50 is above the 35 from which contacts write daily messages, so a contact made here
    // can send one in the first pass at noon. Tests that must not see a message mark today's as
    // sent.
    static void MakeContact(PersonRecord& p) {
        p.disclosures |= kDisclosureName;
        p.isContact = true;
        p.affinity = 50;
    }
    // A contact with presence at `at` (outdoors), fond of the player, with no ped.
    static uint32_t AddRecord(fg::FVec at) {
        PersonRecord& p = CreatePersonRecord(worldRecord, false);
        p.hasPresence = true;
        // The same model number is passed to BindPersonToPed and put in the partner reference of
        // MakePartner, so that record, binding and reference agree about the ped.
        p.model = 20;
        p.pedType = 7;
        p.position = V(at);
        MakeContact(p);
        return p.id;
    }
    // The same with its three places set.
    static uint32_t AddRoutineRecord(fg::FVec at) {
        const uint32_t id = AddRecord(at);
        PersonRecord& p = Person(id);
        // With this flag set, BuildRoutinePoints leaves the record alone, so the three points
        // below stay as given instead of being worked out from where the person was seen.
        p.hasRoutine = true;
        p.homePoint = V(kHome);
        p.workPoint = V(kWork);
        p.hangoutPoint = V(kHangout);
        return id;
    }
    struct Contact {
        int slot;
        uint32_t id;
    };
    // A street ped bound to a routine contact.
    static Contact AddContact(fg::FVec at = kPedAt) {
        fg::PedSpec desc;
        desc.position = at;
        // The ped comes first, because the binding needs its slot and that slot's flag; together
        // they name this ped and not a later one in the same slot. Ped and record start at the
        // same point. A failed binding is reported here, where it arises.
        const int slot = fg::AddPed(desc);
        const uint32_t id = AddRoutineRecord(at);
        EXPECT_TRUE(BindPersonToPed(static_cast<uint32_t>(slot), fg::PedSlotFlag(slot), 20, id));
        return {slot, id};
    }

    // The step as the frame pass calls it, after `ms` more milliseconds.
    void Step(uint32_t ms) {
        // The time moves before the call, so the update sees the new tick: Step(1499) followed by
        // Step(1) makes the second call exactly 1500 ms after the last pass.
        AdvanceTicks(ms);
        UpdateRoutinesAndMessages(HostPedPool(), Player());
    }
    // The next routine pass.
    void Pass() { Step(kRoutinePassMs); }

    // Primary slot 3 is where both the walk and the flight are placed. A value of 0 means the slot
    // is empty.
    static uint32_t Slot3(int slot) { return fg::PrimaryTask(slot, 3); }
    static const fg::TaskInfo* Slot3Task(int slot) { return fg::FindTask(Slot3(slot)); }
    // The ped in the slot walks to the point.
    static void ExpectWalkTo(int slot, fg::FVec point) {
        const fg::TaskInfo* walk = Slot3Task(slot);
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // a failure here. It does prevent the reads below from going through a null pointer.
        ASSERT_NE(walk, nullptr);
        EXPECT_EQ(walk->type, fg::task::GoToPoint);
        // The task keeps its target as raw words, which are turned back into floats here. Exact
        // comparison works because the coordinates used are whole or half numbers and pass through
        // unchanged.
        EXPECT_EQ(fg::Float(walk->args[1]), point.x);
        EXPECT_EQ(fg::Float(walk->args[2]), point.y);
        EXPECT_EQ(fg::Float(walk->args[3]), point.z);
    }
    // Looks the id up with count, because the index operator would add an empty entry and so make
    // the runtime exist. Tests that index the map directly do so where an entry is expected.
    static bool HasRuntime(uint32_t id) { return routinesSession.routineRuntimes.count(id) != 0; }
    // The slot of the ped was emptied after holding `task`.
    size_t Withdrawals(int slot, uint32_t task) const {
        // Counts the moments when primary slot 3 of this ped went from exactly this task to empty.
        // A task replaced by another one does not count, since the new value is then not 0.
        // Expecting 1 therefore also shows that the walk was not withdrawn twice.
        size_t n = 0;
        for (const fg::TaskEvent& e : fakegame::Game().taskEvents) {
            n += e.pedIndex == slot && !e.secondary && e.slot == 3 && e.task == 0 && e.previous == task ? 1 : 0;
        }
        return n;
    }
    // The person walks with the player after meeting it: its appointment is due and the activity
    // runs with its ped (when it has one).
    static void MakePartner(uint32_t id, int slot = -1) {
        // A meeting in progress is kept in two places, the appointment in the world record and the
        // running activity in its session, so both are filled. Without a slot the partner
        // reference stays unset, as for a contact that only writes messages.
        worldRecord.appointments.push_back({id, AppointmentState::Due, 0, 300000, 1, 1, 1, ActivityKind::Walk});
        ActivityState& s = activitySession.activityState;
        s.personId = id;
        s.kind = ActivityKind::Walk;
        s.lastTick = NowTick();
        if (slot >= 0) s.partner = {static_cast<uint32_t>(slot), fg::PedSlotFlag(slot), 20};
    }
    static void SetMinuteOfDay(uint32_t minute) {
        // Only the clock of the game is set; worldRecord.worldMinutes stays as it was. Tests about
        // days or family plans set that separately. Minute 1019, for example, becomes 16:59.
        fg::SetClock(static_cast<int>(minute / 60), static_cast<int>(minute % 60));
    }
    static size_t Mails() { return worldRecord.mail.size(); }
};

// ---- The three places ---------------------------------------------------------------------------

TEST_F(RoutinesTest, AContactSeenOutdoorsGetsItsHomeWhereItWasSeenItsHangoutAtTheNearestVenueAndWorksThere) {
    // The venue nearest in the plane, found here by its own walk over the table.
    auto nearestVenue = [](Vec3 p) {
        // Squared distances are enough to find the smallest, and height is left out. The strict
        // comparison lets the first of two equally near venues win. The table must hold at least
        // one venue, since best is read afterwards without a check.
        const Venue* best = nullptr;
        float bestSq = 0;
        for (const Venue& v : GetVenues()) {
            const float d = (v.x - p.x) * (v.x - p.x) + (v.y - p.y) * (v.y - p.y);
            if (best == nullptr || d < bestSq) {
                best = &v;
                bestSq = d;
            }
        }
        return Vec3{best->x, best->y, best->z};
    };
    // The first ids of each kind of job.
    uint32_t mechanic = 0, other = 0;
    // The job follows from the id, so a bare record with nothing but an id is enough to ask for
    // it. The search starts at 2 because SetUp has already used up id 1, and it stops as soon as
    // one id of each kind is known.
    for (uint32_t id = 2; id < 400 && (mechanic == 0 || other == 0); ++id) {
        PersonRecord probe;
        probe.id = id;
        const bool isMechanic = GetFamily(probe)[FamilyRole::Self].job == "Tamirci";
        if (isMechanic && mechanic == 0) mechanic = id;
        if (!isMechanic && other == 0) other = id;
    }
    ASSERT_NE(mechanic, 0u);
    ASSERT_NE(other, 0u);
    // The garages a mechanic is expected to work at, one for each city in the cases. Each of the
    // three points where a mechanic is seen lies nearer to its expected garage than to the other
    // two.
    const Vec3 garages[3] = {{1041.0f, -1025.0f, 31.7f}, {-2025.0f, 143.0f, 28.8f}, {2386.0f, 1048.0f, 10.8f}};
    struct Case {
        const char* name;
        bool mechanic;
        Vec3 seenAt;
        Vec3 work;  // {0, 0, 0}: at the hangout
    };
    const Case cases[] = {
        {"other job, Los Santos", false, {2100.0f, -1750.0f, 13.5f}, {}},
        {"other job, Las Venturas", false, {2300.0f, 1100.0f, 10.8f}, {}},
        {"mechanic, Los Santos", true, {1200.0f, -1300.0f, 13.5f}, garages[0]},
        {"mechanic, San Fierro", true, {-1900.0f, 300.0f, 30.0f}, garages[1]},
        {"mechanic, Las Venturas", true, {2300.0f, 1100.0f, 10.8f}, garages[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        while (PersonCount(worldRecord) + 1 < (c.mechanic ? mechanic : other)) CreatePersonRecord(worldRecord, false);
        // Ids are handed out in order, so filler persons were added until the next one gets the id
        // with the wanted job: for id 9 the loop stops at eight persons. The assertion below
        // catches a change in the numbering before it can look like a wrong job.
        const uint32_t id = AddRecord({c.seenAt.x, c.seenAt.y, c.seenAt.z});
        ASSERT_EQ(id, c.mechanic ? mechanic : other);
        // Seen more than 350 units from the player (in all but the first case) or near, with no
        // house near: home is where it was seen.
        BuildRoutinePoints(Person(id), Player());
        const PersonRecord& p = Person(id);
        EXPECT_TRUE(p.hasRoutine);
        // The new places belong to the saved world, so making them has to mark it as changed.
        EXPECT_EQ(saveDirty, 1);
        EXPECT_EQ(p.homePoint, c.seenAt);
        EXPECT_EQ(p.hangoutPoint, nearestVenue(c.seenAt));
        // A mechanic gets the garage, while a person with another job gets the same point for work
        // and hangout.
        EXPECT_EQ(p.workPoint, c.mechanic ? c.work : p.hangoutPoint);
    }
}

TEST_F(RoutinesTest, AContactSeenNearThePlayerLivesAtTheHouseNearestWhereItWasSeen) {
    // A house whose door lies 20 units east of where the contact was seen.
    const fg::FVec seen{kPlayerAt.x, kPlayerAt.y - 30.0f, kStand};
    struct Case {
        const char* name;
        fg::FVec seenAt;
        float doorHeight;  // above the point seen
        bool atTheDoor;
    };
    const Case cases[] = {
        {"seen 30 units from the player", seen, 0.0f, true},
        {"the door 7.9 units higher", seen, 7.9f, true},
        {"the door 8 units higher", seen, 8.0f, false},
        {"seen 351 units from the player", {kPlayerAt.x, kPlayerAt.y - 351.0f, kStand}, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        fg::EntryExitSpec house;  // "BURHOUS", interior 1
        // The entrance is a box and the door counts as its middle. For a contact seen at x 2040
        // the box runs from 2059 to 2061, so the expected home is at x 2060. In height the door
        // must be less than 8 units away: 7.9 is accepted and 8.0 is not.
        house.x1 = c.seenAt.x + 19.0f;
        house.x2 = c.seenAt.x + 21.0f;
        house.y1 = c.seenAt.y - 1.0f;
        house.y2 = c.seenAt.y + 1.0f;
        house.z = c.seenAt.z + c.doorHeight;
        fg::AddEntryExit(house);
        const uint32_t id = AddRecord(c.seenAt);
        BuildRoutinePoints(Person(id), Player());
        const Vec3 door{c.seenAt.x + 20.0f, c.seenAt.y, c.seenAt.z + c.doorHeight};
        EXPECT_EQ(Person(id).homePoint, c.atTheDoor ? door : V(c.seenAt));
    }
}

TEST_F(RoutinesTest, ThePlacesAreMadeOnceAndOnlyForAContactSeenOutdoors) {
    struct Case {
        const char* name;
        std::function<void(PersonRecord&)> arrange;
    };
    // Each case spoils one condition of a record that would otherwise get its places, so a failure
    // points at that one condition.
    const std::vector<Case> cases = {
        {"no contact", [](PersonRecord& p) { p.isContact = false; }},
        {"no presence", [](PersonRecord& p) { p.hasPresence = false; }},
        {"seen indoors", [](PersonRecord& p) { p.area = 3; }},
        {"places made already",
         [](PersonRecord& p) {
             p.hasRoutine = true;
             p.homePoint = {1, 2, 3};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const uint32_t id = AddRecord(kPedAt);
        c.arrange(Person(id));
        // This has to be a copy. A reference would change along with the record and the comparison
        // below would hold whatever happened.
        const PersonRecord before = Person(id);
        BuildRoutinePoints(Person(id), Player());
        EXPECT_EQ(Person(id), before);
        EXPECT_EQ(saveDirty, 0);
    }
}

TEST_F(RoutinesTest, TheRoutinePassGivesEveryContactItsPlacesOnce) {
    // This record has no places yet, and the pass itself must make them. No house exists in this
    // world, so home becomes the point where the contact was seen.
    const uint32_t id = AddRecord(kPedAt);
    Pass();
    ASSERT_TRUE(Person(id).hasRoutine);
    EXPECT_EQ(Person(id).homePoint, V(kPedAt));
    // Seen elsewhere later, it keeps its places.
    Person(id).position = {0, 0, 20};
    Pass();
    EXPECT_EQ(Person(id).homePoint, V(kPedAt));
}

// ---- Walks by the hour --------------------------------------------------------------------------

TEST_F(RoutinesTest, AContactWalksToThePlaceOfTheHourOnItsSidewalk) {
    // The last minute before and the first minute of each change of place. The targets are the
    // path nodes and not the places: at 8:00 the work place is at x 2040 but the walk goes to x
    // 2045.
    const struct {
        uint32_t minute;
        fg::FVec target;
    } cases[] = {
        {7 * 60 + 59, kHomeNode}, {8 * 60, kWorkNode},          {16 * 60 + 59, kWorkNode},
        {17 * 60, kHangoutNode},  {21 * 60 + 59, kHangoutNode}, {22 * 60, kHomeNode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minute);
        Fresh();
        const Contact ct = AddContact();
        SetMinuteOfDay(c.minute);
        Pass();
        ExpectWalkTo(ct.slot, c.target);
        ASSERT_TRUE(HasRuntime(ct.id));
        const RoutineRuntime& r = routinesSession.routineRuntimes[ct.id];
        // The runtime must remember the very task that sits in the slot, because later passes
        // compare the two to tell their own walk from one the game put there.
        EXPECT_EQ(fg::Word(r.task), Slot3(ct.slot));
        EXPECT_EQ(r.ped.poolIndex, static_cast<uint32_t>(ct.slot));
    }
}

TEST_F(RoutinesTest, AtFiveTheWalkToWorkIsWithdrawnAndTheContactWalksToItsHangout) {
    const Contact c = AddContact();
    SetMinuteOfDay(16 * 60 + 59);
    Pass();
    ExpectWalkTo(c.slot, kWorkNode);
    const uint32_t toWork = Slot3(c.slot);
    // Within the hour the walk goes on: nothing new is given.
    const size_t events = game().taskEvents.size();
    Pass();
    EXPECT_EQ(Slot3(c.slot), toWork);
    EXPECT_EQ(game().taskEvents.size(), events);
    SetMinuteOfDay(17 * 60);
    Pass();
    // Withdrawal and new walk happen in the same pass, so the contact is not left standing for
    // another 1500 ms. Going from 16:59 to 17:00 is enough to cause it.
    EXPECT_EQ(Withdrawals(c.slot, toWork), 1u);
    ExpectWalkTo(c.slot, kHangoutNode);
    EXPECT_EQ(routinesSession.routineRuntimes[c.id].bucket, RoutineBucket::Hangout);
}

TEST_F(RoutinesTest, FamilyPlansStartingOrEndingWithinAnHourWithdrawTheWalk) {
    const Contact c = AddContact();
    worldRecord.worldMinutes = 5000;
    Pass();
    ExpectWalkTo(c.slot, kWorkNode);
    const uint32_t toWork = Slot3(c.slot);
    // Family plans from now on: home at noon.
    Person(c.id).busyUntilMinute = 5180;
    Pass();
    EXPECT_EQ(Withdrawals(c.slot, toWork), 1u);
    ExpectWalkTo(c.slot, kHomeNode);
    const uint32_t toHome = Slot3(c.slot);
    EXPECT_EQ(routinesSession.routineRuntimes[c.id].bucket, RoutineBucket::Home);
    // Still the same hour when the plans are over: back to work.
    worldRecord.worldMinutes = 5180;
    Pass();
    EXPECT_EQ(Withdrawals(c.slot, toHome), 1u);
    ExpectWalkTo(c.slot, kWorkNode);
}

TEST_F(RoutinesTest, TheRoutinePassRunsEvery1500Ms) {
    const Contact c = AddContact();
    Pass();
    ASSERT_NE(Slot3(c.slot), 0u);
    fg::SetPrimaryTaskSlot(c.slot, 3, 0);  // the walk has ended
    // The contact stands about 20 units from its target with an empty slot, so a pass would give
    // it a walk at once. The slot staying empty at 1499 ms thus shows that no pass has run.
    Step(1499);
    EXPECT_EQ(Slot3(c.slot), 0u);
    Step(1);
    ExpectWalkTo(c.slot, kWorkNode);
}

TEST_F(RoutinesTest, AWalkIsGivenOnlyToAPedMoreThan4UnitsAwayOnTheLevelOfItsTarget) {
    struct Case {
        const char* name;
        fg::FVec at;
        bool walks;
    };
    // Distance is measured to the path node and not to the work place: the ped 3.9 units from the
    // node is 6.3 from the place and still gets no walk. The height difference must be under 2
    // units in either direction, so 1.9 passes and 2 does not.
    const Case cases[] = {
        {"4.5 units away", {kWorkNode.x, kWorkNode.y - 4.5f, kStand}, true},
        {"3.9 units away", {kWorkNode.x, kWorkNode.y - 3.9f, kStand}, false},
        {"1.9 units higher", {kWorkNode.x, kWorkNode.y - 10.0f, kStand + 1.9f}, true},
        {"2 units higher", {kWorkNode.x, kWorkNode.y - 10.0f, kStand + 2.0f}, false},
        {"2 units lower", {kWorkNode.x, kWorkNode.y - 10.0f, kStand - 2.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Contact ct = AddContact(c.at);
        Pass();
        if (c.walks) {
            ExpectWalkTo(ct.slot, kWorkNode);
        } else {
            EXPECT_EQ(Slot3(ct.slot), 0u);
            EXPECT_TRUE(HasRuntime(ct.id));  // in hand, and standing where it belongs
        }
    }
}

TEST_F(RoutinesTest, ATaskTheGameReplacedIsForgottenAndNeverWithdrawn) {
    const Contact c = AddContact();
    Pass();
    const uint32_t walk = Slot3(c.slot);
    ASSERT_NE(walk, 0u);
    // Stands for a task that did not come from the routines. The next pass finds it in the slot
    // instead of the remembered walk and drops the memory of that walk, though the runtime itself
    // stays.
    const uint32_t games = fg::MakeTask(4711);
    fg::SetPrimaryTaskSlot(c.slot, 3, games);
    Pass();
    EXPECT_EQ(routinesSession.routineRuntimes[c.id].task, nullptr);
    EXPECT_EQ(Slot3(c.slot), games);
    // If the old walk were still remembered, releasing the person could empty the slot and take
    // away the task of the game. With nothing remembered, only the runtime goes.
    ReleaseRoutinePed(c.id);
    EXPECT_EQ(Slot3(c.slot), games);
    EXPECT_FALSE(HasRuntime(c.id));
}

TEST_F(RoutinesTest, AFarUnseenContactIsMovedNearItsTargetOutOfSightAndAnyOtherIsLeftToWalk) {
    struct Case {
        const char* name;
        fg::FVec at;
        bool seen;
        bool moved;
    };
    const Case cases[] = {
        {"90 units, unseen", {kWorkNode.x, kWorkNode.y - 90.0f, kStand}, false, true},
        {"90 units, seen", {kWorkNode.x, kWorkNode.y - 90.0f, kStand}, true, false},
        {"79 units, unseen", {kWorkNode.x, kWorkNode.y - 79.0f, kStand}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // The camera looks north, so from y = -1900 it has the contact at y = -1790 in view. From
        // its usual place at y = -1600 the contact would be behind it.
        if (c.seen) fg::SetCameraPosition({kCamera.x, -1900.0f, kCamera.z});
        const Contact ct = AddContact(c.at);
        Pass();
        const fg::FVec now = fg::EntityPositionOf(fg::PedAddress(ct.slot));
        if (c.moved) {
            EXPECT_EQ(now.x, kHiddenNode.x);
            EXPECT_EQ(now.y, kHiddenNode.y);
            // The record has to move with the ped, or the person would still be noted at the old
            // point, 90 units away.
            EXPECT_EQ(Person(ct.id).position.x, kHiddenNode.x);  // its record follows
            EXPECT_EQ(Person(ct.id).position.y, kHiddenNode.y);
        } else {
            EXPECT_EQ(now.x, c.at.x);
            EXPECT_EQ(now.y, c.at.y);
            EXPECT_TRUE(game().teleports.empty());
        }
        ExpectWalkTo(ct.slot, kWorkNode);  // from where it stands now
    }
}

// Two contacts share their place: both walk to its one sidewalk point, and the second, moved out of
// sight after the first, is not moved onto the first one's spot but onto the next one as near to the
// place: each search sees the world as the moves before it in the pass have left it.
TEST_F(RoutinesTest, ContactsSharingAPlaceWalkToItsPointAndAreMovedToSpotsOfTheirOwn) {
    // It lies 17 units east and 4 south of kWork, which mirrors kHiddenNode, 4 north, at the same
    // 17.5 units. The two spots are 8 units apart.
    const fg::FVec secondHidden{kHiddenNode.x, kHiddenNode.y - 8.0f, kStand};  // as near the place
    AddPathNode(secondHidden);
    const Contact first = AddContact({kWorkNode.x, kWorkNode.y - 90.0f, kStand});
    const Contact second = AddContact({kWorkNode.x + 1.0f, kWorkNode.y - 90.0f, kStand});
    Pass();
    const fg::FVec firstAt = fg::EntityPositionOf(fg::PedAddress(first.slot));
    const fg::FVec secondAt = fg::EntityPositionOf(fg::PedAddress(second.slot));
    EXPECT_EQ(firstAt.x, kHiddenNode.x);
    EXPECT_EQ(firstAt.y, kHiddenNode.y);
    EXPECT_EQ(secondAt.x, secondHidden.x);
    EXPECT_EQ(secondAt.y, secondHidden.y);
    // One teleport for each contact, so neither was moved first to the shared spot and then
    // corrected.
    ASSERT_EQ(game().teleports.size(), 2u);
    ExpectWalkTo(first.slot, kWorkNode);
    ExpectWalkTo(second.slot, kWorkNode);
    // Only the spots they are moved to differ. The walk target is the shared node for both, and
    // two contacts heading for it do not push each other to another one.
    EXPECT_EQ(routinesSession.routineRuntimes[first.id].target, routinesSession.routineRuntimes[second.id].target);
}

TEST_F(RoutinesTest, AFarContactThatIsWalkingIsNotMoved) {
    // At 60 units the contact is near enough to be given a walk without a move. It is then set 90
    // units away, where an unseen contact without a walk would be moved, so only the walk in
    // progress can explain that no teleport follows.
    const Contact c = AddContact({kWorkNode.x, kWorkNode.y - 60.0f, kStand});
    Pass();
    ASSERT_NE(Slot3(c.slot), 0u);
    fg::MovePed(c.slot, {kWorkNode.x, kWorkNode.y - 90.0f, kStand});
    Pass();
    EXPECT_TRUE(game().teleports.empty());
}

TEST_F(RoutinesTest, AWalkGivenToANewPedOfThePersonWithdrawsTheWalkOfTheOldOne) {
    const Contact c = AddContact();
    Pass();
    const uint32_t oldWalk = Slot3(c.slot);
    ASSERT_NE(oldWalk, 0u);
    // The person is bound to another ped now; the old one is still in the street with its walk.
    UnbindPed(static_cast<uint32_t>(c.slot));
    fg::PedSpec desc;
    desc.position = {kPedAt.x + 3.0f, kPedAt.y, kStand};
    const int other = fg::AddPed(desc);
    ASSERT_TRUE(BindPersonToPed(static_cast<uint32_t>(other), fg::PedSlotFlag(other), 20, c.id));
    Pass();
    EXPECT_EQ(Withdrawals(c.slot, oldWalk), 1u);
    EXPECT_EQ(Slot3(c.slot), 0u);
    ExpectWalkTo(other, kWorkNode);
    EXPECT_EQ(routinesSession.routineRuntimes[c.id].ped.poolIndex, static_cast<uint32_t>(other));
}

TEST_F(RoutinesTest, APlaceWithoutASidewalkPostponesThePersonWithoutReleasingIt) {
    const Contact c = AddContact();
    // The hangout lies 90 units from the player, and no path node is within 65 units of it.
    const Vec3 hangout{kHangout.x, -1600.0f, kStand};
    // The new hangout is still within 120 units of the player, so the distance rule does not end
    // the routine. The missing sidewalk is the one thing in the way.
    Person(c.id).hangoutPoint = hangout;
    SetMinuteOfDay(16 * 60 + 59);
    Pass();
    const uint32_t walk = Slot3(c.slot);
    ExpectWalkTo(c.slot, kWorkNode);
    SetMinuteOfDay(17 * 60);
    Pass();
    // The second pass shows that the failed search does not wear the old walk down: the task, the
    // runtime and the bucket of the hour before all stay until a target for the new hour is found.
    Pass();
    EXPECT_EQ(Slot3(c.slot), walk);
    EXPECT_TRUE(HasRuntime(c.id));
    EXPECT_EQ(routinesSession.routineRuntimes[c.id].bucket, RoutineBucket::Work);
    // A sidewalk there now: the walk of the hour before is withdrawn at the next pass.
    const fg::FVec node{hangout.x, hangout.y - 5.0f, kStand};
    // Five units south of the hangout. From here on the search succeeds, and only then is the old
    // walk exchanged for the new one.
    AddPathNode(node);
    Pass();
    EXPECT_EQ(Withdrawals(c.slot, walk), 1u);
    ExpectWalkTo(c.slot, node);
}

TEST_F(RoutinesTest, AContactThatHasReachedItsPointStaysThere) {
    // Standing on its point, the contact's own ped blocks it: another search would pick the next
    // node and send it on.
    const Contact c = AddContact();
    Pass();
    ExpectWalkTo(c.slot, kWorkNode);
    fg::MovePed(c.slot, kWorkNode);
    fg::SetPrimaryTaskSlot(c.slot, 3, 0);  // arrived
    // Several passes are needed, because a new search could come later than the first one. The
    // runtime keeps its target, so the ped standing on it is within 4 units and is left alone.
    for (int i = 0; i < 5; ++i) {
        Pass();
        EXPECT_EQ(Slot3(c.slot), 0u) << "pass " << i;
    }
    EXPECT_TRUE(HasRuntime(c.id));
    // Pushed off it by the crowd, it walks back to the same point.
    fg::MovePed(c.slot, {kWorkNode.x, kWorkNode.y - 6.0f, kStand});
    Pass();
    ExpectWalkTo(c.slot, kWorkNode);
}

// ---- Releases -----------------------------------------------------------------------------------

TEST_F(RoutinesTest, TheWalkIsWithdrawnWhenTheRoutineNoLongerAppliesToThePerson) {
    struct Case {
        const char* name;
        std::function<void(const Contact&)> arrange;
        bool released;
    };
    // Each case changes one thing after the walk has begun. The limits come in pairs: anger
    // releases from 30 and grudge from 40, while 29 and 39 leave the walk in place.
    const std::vector<Case> cases = {
        {"dead", [](const Contact& c) { Person(c.id).alive = false; }, true},
        {"no presence", [](const Contact& c) { Person(c.id).hasPresence = false; }, true},
        {"blocked", [](const Contact& c) { Person(c.id).blocked = 1; }, true},
        {"robbed", [](const Contact& c) { Person(c.id).robbed = 1; }, true},
        {"anger 30", [](const Contact& c) { Person(c.id).anger = 30; }, true},
        {"anger 29", [](const Contact& c) { Person(c.id).anger = 29; }, false},
        {"grudge 40", [](const Contact& c) { Person(c.id).grudge = 40; }, true},
        {"grudge 39", [](const Contact& c) { Person(c.id).grudge = 39; }, false},
        {"a scheduled meeting",
         [](const Contact& c) {
             // A meeting still ahead takes the person out of the routine. One in state Met, as in
             // the next case, is over and does not.
             worldRecord.appointments.push_back(
                 {c.id, AppointmentState::Scheduled, 60000, 300000, 1, 1, 1, ActivityKind::Walk});
         },
         true},
        {"a meeting already over",
         [](const Contact& c) {
             worldRecord.appointments.push_back({c.id, AppointmentState::Met, 0, 0, 1, 1, 1, ActivityKind::Walk});
         },
         false},
        {"the activity partner", [](const Contact& c) { MakePartner(c.id, c.slot); }, true},
        {"focused", [](const Contact& c) { encounterSession.focusPersonId = c.id; }, true},
        {"the person of the LIFE encounter",
         [](const Contact& c) { lifeEncounterSession.lifeEncounter.personId = c.id; }, true},
        {"the person of the battery scene", [](const Contact& c) { batterySession.scene.personId = c.id; }, true},
        {"the person of the directions scene", [](const Contact& c) { directionsSession.scene.personId = c.id; }, true},
        {"player 121 units from the place",
         [](const Contact&) {
             // The limit lies between 119 and 121 units from the work place. Only the player moves
             // here, so the contact and its target are as before.
             fg::MovePed(fg::kPlayerSlot, {kWork.x, kWork.y + 121.0f, kStand});
         },
         true},
        {"player 119 units from the place",
         [](const Contact&) {
             fg::MovePed(fg::kPlayerSlot, {kWork.x, kWork.y + 119.0f, kStand});
         },
         false},
        {"ped in a car",
         [](const Contact& c) {
             fg::VehicleSpec car;
             car.position = kPedAt;
             fg::SetDriver(fg::AddVehicle(car), c.slot);
         },
         true},
        {"ped busy with a task of its own",
         [](const Contact& c) { fg::SetPrimaryTaskSlot(c.slot, 1, fg::MakeTask(200)); }, true},
        {"ped indoors", [](const Contact& c) { fg::PedField<uint8_t>(c.slot, fg::ent::Area) = 2; }, true},
        {"ped held by the game", [](const Contact& c) { fg::SetPedReserved(c.slot, true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Contact ct = AddContact();
        Pass();
        const uint32_t walk = Slot3(ct.slot);
        ASSERT_NE(walk, 0u);
        c.arrange(ct);
        Pass();
        if (c.released) {
            // A release has three parts: the walk is taken from the ped exactly once, the slot is
            // left empty and the runtime is erased. In the robbed case the slot also stays empty
            // because the ped is 30 units from the player, outside the 8 units in which it would
            // flee.
            EXPECT_EQ(Withdrawals(ct.slot, walk), 1u);
            EXPECT_EQ(Slot3(ct.slot), 0u);
            EXPECT_FALSE(HasRuntime(ct.id));
        } else {
            EXPECT_EQ(Slot3(ct.slot), walk);
            EXPECT_TRUE(HasRuntime(ct.id));
        }
    }
}

TEST_F(RoutinesTest, AnInvitationReleasesTheContactFromItsWalk) {
    const Contact c = AddContact();
    Pass();
    const uint32_t walk = Slot3(c.slot);
    ASSERT_NE(walk, 0u);
    phoneState.contact = c.id;
    // No pass follows, so the release must come from the invitation itself. The contact invited is
    // the one selected in phoneState.
    InviteContact(Player());
    EXPECT_EQ(Withdrawals(c.slot, walk), 1u);
    EXPECT_FALSE(HasRuntime(c.id));
}

TEST_F(RoutinesTest, IndoorsOrInAGameConversationEveryWalkStopsAndNoMessageIsSent) {
    for (const bool indoors : {true, false}) {
        SCOPED_TRACE(indoors ? "indoors" : "conversation");
        Fresh();
        const Contact a = AddContact();
        const Contact b = AddContact({kPedAt.x + 5.0f, kPedAt.y, kStand});
        // World minutes 0 to 1439 are day 1, so this marks today's message as sent and keeps the
        // first pass from writing one. Contact a gets its message back below, to show that the
        // stop also holds back a message that would be allowed.
        Person(a.id).lastDailyMessageDay = 1;
        Person(b.id).lastDailyMessageDay = 1;
        Pass();
        const uint32_t walkA = Slot3(a.slot), walkB = Slot3(b.slot);
        ASSERT_NE(walkA, 0u);
        ASSERT_NE(walkB, 0u);
        // The marker is set to last another 600 seconds, so its removal in the next pass cannot be
        // put down to its time running out.
        routinesProcess.routineRouteBlip = HostAddCoordBlip(Vec3{1, 2, 3}, 2);
        routinesProcess.routineRouteBlipUntil = Now() + 600000;
        Person(a.id).lastDailyMessageDay = 0;  // could write today
        if (indoors) {
            fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ent::Area) = 1;
        } else {
            Mem<int32_t>(fg::at::TalkActive) = 1;
        }
        Pass();
        EXPECT_EQ(Withdrawals(a.slot, walkA), 1u);
        EXPECT_EQ(Withdrawals(b.slot, walkB), 1u);
        EXPECT_TRUE(routinesSession.routineRuntimes.empty());
        EXPECT_EQ(routinesProcess.routineRouteBlip, -1);
        // Resetting the handle to -1 alone would leave the marker on the map, so the call to the
        // game is checked too, and that it was made only once.
        EXPECT_EQ(fg::CallsOf("HostRemoveBlip").size(), 1u);
        EXPECT_EQ(Mails(), 0u);
    }
}

TEST_F(RoutinesTest, ThePhonesRoutineMarkerGoesWhenItsTimeHasPassedInAnyFrame) {
    Pass();  // the pass is not due again for 1500 ms
    const int32_t marker = HostAddCoordBlip(Vec3{1, 2, 3}, 2);
    ASSERT_NE(marker, -1);
    routinesProcess.routineRouteBlip = marker;
    routinesProcess.routineRouteBlipUntil = Now() + 500;
    // At 499 ms the marker is still there and at exactly 500 it goes. Neither step is a routine
    // pass, so the check must stand outside the 1500 ms timer.
    Step(499);
    EXPECT_TRUE(fg::CallsOf("HostRemoveBlip").empty());
    Step(1);
    ASSERT_EQ(fg::CallsOf("HostRemoveBlip").size(), 1u);
    EXPECT_EQ(static_cast<int32_t>(fg::CallsOf("HostRemoveBlip")[0].args[0]), marker);
    EXPECT_EQ(routinesProcess.routineRouteBlip, -1);
    // This step completes 1500 ms since the first pass, so the routine pass runs again too. It
    // must not remove the marker a second time.
    Step(1000);
    EXPECT_EQ(fg::CallsOf("HostRemoveBlip").size(), 1u);
}

// ---- Restores -----------------------------------------------------------------------------------

TEST_F(RoutinesTest, AContactWithoutAPedIsAskedBackOutOfSightNearItsTarget) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool asked;
    };
    // The first case is the one in which everything allows the request, and the others add a
    // single obstacle to it. Eight tracked persons are the limit, so the case with seven still
    // asks.
    const std::vector<Case> cases = {
        {"asked", [] {}, true},
        {"AutoRestore off", [] { plugin.autoRestoreEnabled = false; }, false},
        {"another restore pending", [] { restoreSession.pendingRestore.personId = 1; }, false},
        {"8 spawned persons tracked",
         [] {
             for (uint32_t i = 100; i < 108; ++i) restoreSession.spawnedPersons.insert(i);
         },
         false},
        {"7 spawned persons tracked",
         [] {
             for (uint32_t i = 100; i < 107; ++i) restoreSession.spawnedPersons.insert(i);
         },
         true},
        {"asked for a minute ago", [] { restoreProcess.restoreRetryAt[2] = NowTick() + kRestoreRetryMs - 60000; },
         false},
        {"fewer than 16 free ped slots",
         [] {
             fg::PedSpec desc;
             desc.position = {0, 0, 0};
             desc.type = 2;  // nobody the population binds
             // Together with the player these peds leave 15 slots free, one short of the 16
             // needed: the capacity less 16 added peds, less one.
             for (int i = 0; i < fg::pool::PedCapacity - 16; ++i) fg::AddPed(desc);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const uint32_t id = AddRoutineRecord({kWorkNode.x, kWorkNode.y - 30.0f, kStand});
        // The retry case above writes its entry under id 2, so the person must have exactly that
        // id.
        ASSERT_EQ(id, 2u);
        c.arrange();
        // Kept for the refused cases, because the pending id is not 0 in all of them: where
        // another restore is waiting it is 1, and it must still be 1 afterwards.
        const uint32_t pendingBefore = restoreSession.pendingRestore.personId;
        Pass();
        if (c.asked) {
            const PendingRestore& pending = restoreSession.pendingRestore;
            EXPECT_EQ(pending.personId, id);
            // The restore is asked for near the target of the hour, not at the recorded position
            // 30 units south of the work node.
            EXPECT_EQ(pending.x, kHiddenNode.x);
            EXPECT_EQ(pending.y, kHiddenNode.y);
            EXPECT_FALSE(pending.manual);
            EXPECT_FALSE(pending.relaxed);
        } else {
            EXPECT_EQ(restoreSession.pendingRestore.personId, pendingBefore);
        }
    }
}

TEST_F(RoutinesTest, ARestoredContactIsWalkedThroughTheFramePass) {
    const uint32_t id = AddRoutineRecord({kWorkNode.x, kWorkNode.y - 30.0f, kStand});
    AdvanceTicks(16);
    UpdateFrame();
    ASSERT_EQ(restoreSession.pendingRestore.personId, id);
    // The restore takes several frames, so the test runs them until the person is bound. The limit
    // of 100 frames lets it fail instead of looping for good.
    for (int i = 0; i < 100 && !IsPersonBound(id); ++i) {
        AdvanceTicks(16);
        UpdateFrame();
    }
    PedRef ref;
    ASSERT_TRUE(FindPedOfPerson(id, ref));
    EXPECT_EQ(fg::EntityPositionOf(fg::PedAddress(static_cast<int>(ref.poolIndex))).x, kHiddenNode.x);
    // 100 frames of 16 ms make 1600 ms, just over the 1500 ms between passes, so at least one pass
    // falls within this loop. The restored ped stands about 12.6 units from the work node, far
    // enough to be given a walk.
    for (int i = 0; i < 100 && Slot3(static_cast<int>(ref.poolIndex)) == 0; ++i) {
        AdvanceTicks(16);
        UpdateFrame();
    }
    ExpectWalkTo(static_cast<int>(ref.poolIndex), kWorkNode);
}

// ---- The flight of the troubled -----------------------------------------------------------------

TEST_F(RoutinesTest, ARobbedContactWithin8UnitsFleesOnceInTwoMinutes) {
    const Contact c = AddContact({kPlayerAt.x + 7.9f, kPlayerAt.y, kStand});
    Person(c.id).robbed = 1;
    Pass();
    const fg::TaskInfo* flight = Slot3Task(c.slot);
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->type, fg::task::Flee);
    EXPECT_EQ(flight->args[0], fg::PedAddress(fg::kPlayerSlot));
    const uint32_t fledAt = Now();
    // The wait is stored as the tick at which it ends. With kTroubledFleeCooldownMs at two minutes
    // it ends 80 passes after the flight.
    EXPECT_EQ(routinesProcess.troubledFleeCooldowns[c.id], fledAt + kTroubledFleeCooldownMs);
    EXPECT_FALSE(HasRuntime(c.id));  // robbed: no routine
    // The flight is over; met again within two minutes it does not run.
    for (int i = 1; i < 80; ++i) {
        // The slot is emptied before each pass because an occupied slot would itself prevent a
        // flight, and the cooldown would go untested. Pass 79 comes at 118.5 seconds, still too
        // early; the one after the loop comes at 120.
        fg::SetPrimaryTaskSlot(c.slot, 3, 0);
        Pass();
        ASSERT_EQ(Slot3(c.slot), 0u) << "pass " << i;
    }
    Pass();  // 120 s after the flight
    ASSERT_NE(Slot3Task(c.slot), nullptr);
    EXPECT_EQ(Slot3Task(c.slot)->type, fg::task::Flee);
    // A restart of the game does not shorten the wait.
    ResetSession();
    EXPECT_EQ(routinesProcess.troubledFleeCooldowns[c.id], Now() + kTroubledFleeCooldownMs);
}

TEST_F(RoutinesTest, WhoFleesFromThePlayer) {
    struct Case {
        const char* name;
        float distance;
        std::function<void(const Contact&)> arrange;
        bool flees;
    };
    // Two grounds for flight are covered: being robbed, or an affinity below -10 together with a
    // grudge of at least 25. Either half of the second ground alone is not enough. The distance
    // must be under 8 units.
    const std::vector<Case> cases = {
        {"robbed, 7.9 units", 7.9f, [](const Contact& c) { Person(c.id).robbed = 1; }, true},
        {"robbed, 8 units", 8.0f, [](const Contact& c) { Person(c.id).robbed = 1; }, false},
        {"affinity -11, grudge 25", 5.0f,
         [](const Contact& c) {
             Person(c.id).affinity = -11;
             Person(c.id).grudge = 25;
         },
         true},
        {"affinity -10, grudge 25", 5.0f,
         [](const Contact& c) {
             Person(c.id).affinity = -10;
             Person(c.id).grudge = 25;
         },
         false},
        {"affinity -11, grudge 24", 5.0f,
         [](const Contact& c) {
             Person(c.id).affinity = -11;
             Person(c.id).grudge = 24;
         },
         false},
        {"robbed, in a feud", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             Person(c.id).feud = 1;
         },
         false},
        {"robbed, not a contact but with its places", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             // Having places is enough to be considered. The next case takes these away as well,
             // and then the person is ignored although it was robbed.
             Person(c.id).isContact = false;
         },
         true},
        {"robbed, neither contact nor places", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             Person(c.id).isContact = false;
             Person(c.id).hasRoutine = false;
         },
         false},
        // Another scene holds the person, or the player has turned to it.
        {"robbed, focused", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             encounterSession.focusPersonId = c.id;
         },
         false},
        {"robbed, the person of the LIFE encounter", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             lifeEncounterSession.lifeEncounter.personId = c.id;
         },
         false},
        {"robbed, the person of the battery scene", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             batterySession.scene.personId = c.id;
         },
         false},
        {"robbed, the person of the directions scene", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             directionsSession.scene.personId = c.id;
         },
         false},
        {"resentful, the activity partner", 5.0f,
         [](const Contact& c) {
             Person(c.id).affinity = -11;
             Person(c.id).grudge = 25;
             // The partner of the activity is held by it, so resentment that would otherwise cause
             // a flight at this distance has no effect.
             MakePartner(c.id, c.slot);
         },
         false},
        {"robbed, a live meeting", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             worldRecord.appointments.push_back({c.id, AppointmentState::Due, 0, 300000, 1, 1, 1, ActivityKind::Walk});
         },
         false},
        {"robbed, in a car", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             fg::VehicleSpec car;
             car.position = kPlayerAt;
             fg::SetDriver(fg::AddVehicle(car), c.slot);
         },
         false},
        {"robbed, busy", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             fg::SetPrimaryTaskSlot(c.slot, 2, fg::MakeTask(200));
         },
         false},
        {"robbed, slot 3 taken", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             // A flight does not push out a task that is already in the slot, wherever that task
             // came from.
             fg::SetPrimaryTaskSlot(c.slot, 3, fg::MakeTask(200));
         },
         false},
        {"robbed, held by the game", 5.0f,
         [](const Contact& c) {
             Person(c.id).robbed = 1;
             fg::SetPedReserved(c.slot, true);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Contact ct = AddContact({kPlayerAt.x, kPlayerAt.y - c.distance, kStand});
        c.arrange(ct);
        Pass();
        const fg::TaskInfo* task = Slot3Task(ct.slot);
        // A task in slot 3 is not proof of a flight. In the slot 3 case it is the task put there
        // beforehand, and with affinity -10 it may be an ordinary walk, as the contact stands
        // about 7 units from the work node.
        const bool fled = task != nullptr && task->type == fg::task::Flee;
        EXPECT_EQ(fled, c.flees);
        // The cooldown may be noted only when a flight was really given. Noted for a refused one,
        // it would keep the person from fleeing for two minutes once the obstacle is gone.
        EXPECT_EQ(routinesProcess.troubledFleeCooldowns.count(ct.id), c.flees ? 1u : 0u);
    }
}

// ---- Daily messages -----------------------------------------------------------------------------

// Contacts far from the player with no ped: only their messages happen.
class DailyMessageTest : public RoutinesTest {
protected:
    static uint32_t AddWriter() {
        // The point is thousands of units from the player and its places lie around it, so neither
        // walks nor restores mix in with the messages. Affinity 35 is the lowest that writes.
        const uint32_t id = AddRecord({-2000.0f, 500.0f, 30.0f});
        Person(id).affinity = 35;
        return id;
    }
    static uint32_t Today() { return static_cast<uint32_t>(worldRecord.worldMinutes / 1440 + 1); }
    // The gap after a message skipped.
    void PassAnyTime() {
        // A deadline of 0 lets the next pass look for a writer at once. The other rules, such as
        // one message a day for each contact, still apply.
        routinesProcess.dailyMessageDeadline = 0;
        Pass();
    }
};

TEST_F(DailyMessageTest, AMessageIsSentFrom9To21BothIncluded) {
    // Minutes 540 and 1260 are 9:00 and 21:00, and both still send. One minute outside either end
    // nothing is sent.
    const struct {
        uint32_t minute;
        bool sent;
    } cases[] = {{539, false}, {540, true}, {1260, true}, {1261, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minute);
        Fresh();
        const uint32_t id = AddWriter();
        // Days count from 1, so three full days plus some minutes is day 4, the value expected in
        // lastDailyMessageDay below. That leaves 0 to mean that the person has not written yet.
        worldRecord.worldMinutes = 3 * 1440 + c.minute;
        SetMinuteOfDay(c.minute);
        Pass();
        ASSERT_EQ(Mails(), c.sent ? 1u : 0u);
        if (!c.sent) {
            EXPECT_EQ(Person(id).lastDailyMessageDay, 0u);
            EXPECT_EQ(routinesProcess.dailyMessageDeadline, 0u);  // tried again at the next pass
            continue;
        }
        const MailRecord& m = worldRecord.mail[0];
        EXPECT_EQ(m.from, id);
        EXPECT_FALSE(m.outgoing);
        EXPECT_TRUE(m.unread);
        EXPECT_FALSE(m.isCall);
        EXPECT_EQ(m.subject, 0u);
        EXPECT_EQ(Person(id).lastDailyMessageDay, 4u);
        EXPECT_EQ(notice.text, "MAIL_NEW_MESSAGE");
        EXPECT_EQ(phoneSession.phoneRedraw, 1);
        EXPECT_EQ(saveDirty, 1);
        // The gap is counted from the message just sent. The failed cases above leave the deadline
        // at 0, so only a message that went out makes the others wait.
        EXPECT_EQ(routinesProcess.dailyMessageDeadline, Now() + kDailyMessageGapMs);
        EXPECT_FALSE(std::filesystem::exists(folder.path / "Velmarra" / "velmarra.dat"));  // the autosave writes it
    }
}

TEST_F(DailyMessageTest, EachContactWritesAtMostOncePerWorldDay) {
    const uint32_t id = AddWriter();
    worldRecord.worldMinutes = 1440 + 600;
    SetMinuteOfDay(600);
    Pass();
    ASSERT_EQ(Mails(), 1u);
    worldRecord.worldMinutes = 1440 + 1439;  // the last minute of the same day
    // The clock of the game still shows 10:00, inside the message window, and the gap is skipped.
    // What stops the message is the day alone: minute 2879 still belongs to day 2.
    PassAnyTime();
    EXPECT_EQ(Mails(), 1u);
    worldRecord.worldMinutes = 2 * 1440 + 600;
    PassAnyTime();
    ASSERT_EQ(Mails(), 2u);
    EXPECT_EQ(worldRecord.mail[1].from, id);
    EXPECT_EQ(Person(id).lastDailyMessageDay, 3u);
}

TEST_F(DailyMessageTest, TwoMessagesAreAtLeast90SecondsApart) {
    AddWriter();
    AddWriter();
    Pass();
    ASSERT_EQ(Mails(), 1u);
    // The 59 passes in this loop reach 88.5 seconds after the first message, and the one after it
    // makes 90, when the second contact may write.
    for (int i = 1; i < 60; ++i) {
        Pass();
        ASSERT_EQ(Mails(), 1u) << "after " << i * kRoutinePassMs << " ms";
    }
    Pass();  // 90 s after the first
    EXPECT_EQ(Mails(), 2u);
    EXPECT_NE(worldRecord.mail[0].from, worldRecord.mail[1].from);
}

TEST_F(DailyMessageTest, TheNextSearchStartsRightAfterTheLastWriter) {
    const uint32_t a = AddWriter(), b = AddWriter(), c = AddWriter();
    Person(a).affinity = 34;  // not fond enough yet
    Pass();
    ASSERT_EQ(Mails(), 1u);
    EXPECT_EQ(worldRecord.mail[0].from, b);
    // Each search starts at the rotation modulo the three contacts and stores the position after
    // the writer. The first starts at 0, passes over a and takes b at position 1, leaving 2. The
    // next takes c and leaves 3; then 3 modulo 3 leads back to a and leaves 4.
    EXPECT_EQ(routinesProcess.dailyMessageRotation, 2u);  // b was the second of the list
    Person(a).affinity = 35;
    PassAnyTime();
    ASSERT_EQ(Mails(), 2u);
    EXPECT_EQ(worldRecord.mail[1].from, c);
    EXPECT_EQ(routinesProcess.dailyMessageRotation, 3u);
    PassAnyTime();
    ASSERT_EQ(Mails(), 3u);
    EXPECT_EQ(worldRecord.mail[2].from, a);
    EXPECT_EQ(routinesProcess.dailyMessageRotation, 4u);
    // Everyone has written today.
    PassAnyTime();
    EXPECT_EQ(Mails(), 3u);
    // A search that finds nobody leaves the rotation alone, so the order of the contacts is kept
    // for the next day.
    EXPECT_EQ(routinesProcess.dailyMessageRotation, 4u);
}

TEST_F(DailyMessageTest, WhoMayWrite) {
    struct Case {
        const char* name;
        std::function<void(uint32_t)> arrange;
        bool writes;
    };
    const std::vector<Case> cases = {
        {"fond enough", [](uint32_t) {}, true},
        {"dead", [](uint32_t id) { Person(id).alive = false; }, false},
        {"no presence", [](uint32_t id) { Person(id).hasPresence = false; }, false},
        {"blocked", [](uint32_t id) { Person(id).blocked = 1; }, false},
        {"robbed", [](uint32_t id) { Person(id).robbed = 1; }, false},
        {"anger 30", [](uint32_t id) { Person(id).anger = 30; }, false},
        {"anger 29", [](uint32_t id) { Person(id).anger = 29; }, true},
        {"grudge 40", [](uint32_t id) { Person(id).grudge = 40; }, false},
        {"grudge 39", [](uint32_t id) { Person(id).grudge = 39; }, true},
        {"affinity 34", [](uint32_t id) { Person(id).affinity = 34; }, false},
        {"family plans until a later minute", [](uint32_t id) { Person(id).busyUntilMinute = 1000 + 1; }, false},
        {"family plans until now", [](uint32_t id) { Person(id).busyUntilMinute = 1000; }, true},
        {"written today", [](uint32_t id) { Person(id).lastDailyMessageDay = 1; }, false},
        {"written yesterday", [](uint32_t id) { Person(id).lastDailyMessageDay = 0; }, true},
        {"a meeting planned",
         [](uint32_t id) {
             worldRecord.appointments.push_back(
                 {id, AppointmentState::Scheduled, 60000, 300000, 1, 1, 1, ActivityKind::Walk});
         },
         false},
        {"the activity partner", [](uint32_t id) { MakePartner(id); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        worldRecord.worldMinutes = 1000;  // day 1, at 16:40
        const uint32_t id = AddWriter();
        // The case is applied after AddWriter so that it overrides the values set there. With the
        // world at minute 1000, plans until 1001 hold the message back and plans until 1000 do
        // not.
        c.arrange(id);
        Pass();
        EXPECT_EQ(Mails(), c.writes ? 1u : 0u);
    }
}

TEST_F(DailyMessageTest, OneDayInFiveAContactSpendsWithItsFamilyButARelativeNever) {
    // Twenty contacts and twenty relatives write on each of three days; which day is a family day
    // for whom is the published hash of day + id.
    std::vector<uint32_t> ids;
    for (int i = 0; i < 40; ++i) {
        const uint32_t id = AddWriter();
        if (i % 2 == 1) {
            // Every second person counts as a relative of person 1. A family origin other than 0
            // rules out family plans, whatever the hash says.
            Person(id).familyOrigin = 1;
            Person(id).familyRole = FamilyRole::Sibling;
        }
        ids.push_back(id);
    }
    size_t plans = 0, invitations = 0;
    for (uint64_t day = 0; day < 3; ++day) {
        worldRecord.worldMinutes = day * 1440 + 600;
        // One pass for each person. Since nobody writes twice in a day and each pass must add one
        // mail, all forty have written when the loop ends. The order is not assumed: the writer is
        // read from the mail.
        for (size_t n = 0; n < ids.size(); ++n) {
            const size_t before = Mails();
            PassAnyTime();
            ASSERT_EQ(Mails(), before + 1);
            const MailRecord& m = worldRecord.mail.back();
            const PersonRecord& p = Person(m.from);
            const uint32_t today = static_cast<uint32_t>(day + 1);
            const bool familyDay = PublishedLowbias32(today + m.from) % 5 == 0 && p.familyOrigin == 0;
            SCOPED_TRACE("day " + std::to_string(today) + " id " + std::to_string(m.from));
            if (familyDay) {
                ++plans;
                EXPECT_EQ(m.text, "MAIL_FAMILY_PLANS");
                EXPECT_EQ(m.kind, MailKind::FamilyPlans);
                // 180 minutes from now. On the first day that is 600 + 180, so the person is busy
                // until world minute 780.
                EXPECT_EQ(p.busyUntilMinute, worldRecord.worldMinutes + 180);
                // Busy for three hours, so it stays home.
                EXPECT_EQ(GetRoutineBucket(p, 12 * 60, worldRecord.worldMinutes), RoutineBucket::Home);
                // The record is cleared because the other branch expects exactly 0. A person with
                // plans on one day may send an invitation on the next, and the old end time would
                // still be standing there.
                Person(m.from).busyUntilMinute = 0;  // the plans are over before its next day
            } else {
                ++invitations;
                EXPECT_EQ(m.text, "MAIL_INVITATION");
                EXPECT_EQ(m.kind, MailKind::Invitation);
                EXPECT_EQ(p.busyUntilMinute, 0u);
            }
        }
    }
    // Guards the test itself: if the hash gave no family day at all for these ids and days, the
    // branch above would pass without having checked anything.
    EXPECT_GT(plans, 0u);
    EXPECT_GT(invitations, plans);
}

TEST_F(DailyMessageTest, FamilyPlansEndAtTheLastWorldMinuteAtTheLatest) {
    // A family day at the end of time: the first id whose hash of today + id is a multiple of 5.
    worldRecord.worldMinutes = 999999900;
    SetMinuteOfDay(600);
    // World minute 999999900 falls on day 694445. The same day number goes into the hash that
    // decides about family plans, so it is worked out here by the rule of the code under test.
    const uint32_t today = 999999900 / 1440 + 1;
    uint32_t id = 0;
    // Writers are added until one has a family day today. The others are marked dead as they are
    // made, so the single message must come from the last one, whose id is kept.
    while (id == 0 || PublishedLowbias32(today + id) % 5 != 0) {
        id = AddWriter();
        Person(id).alive = PublishedLowbias32(today + id) % 5 == 0;  // only that one may write
    }
    Pass();
    ASSERT_EQ(Mails(), 1u);
    EXPECT_EQ(worldRecord.mail[0].kind, MailKind::FamilyPlans);
    // 180 minutes more would be 1000000080, so the end is cut off at 1000000000.
    EXPECT_EQ(Person(id).busyUntilMinute, 1000000000u);
}

TEST_F(DailyMessageTest, AMessageTheMailboxRefusesUsesUpNothing) {
    const uint32_t id = AddWriter();
    Person(id).hasRoutine = true;         // its places made already, so nothing else marks the world changed
    worldRecord.nextMailId = 1000000000;  // the message ids are used up
    Pass();
    EXPECT_EQ(Mails(), 0u);
    // The contact keeps its turn: the day is not used up, no plans are noted, the phone shows
    // nothing and neither gap nor rotation moves. If the deadline had been set, the next pass
    // could not send.
    EXPECT_EQ(Person(id).lastDailyMessageDay, 0u);
    EXPECT_EQ(Person(id).busyUntilMinute, 0u);
    EXPECT_EQ(notice.text, "");
    EXPECT_EQ(phoneSession.phoneRedraw, 0);
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(routinesProcess.dailyMessageDeadline, 0u);
    EXPECT_EQ(routinesProcess.dailyMessageRotation, 0u);
    worldRecord.nextMailId = 7;
    // With ids available again, the ordinary pass 1500 ms later sends the message, without waiting
    // out the 90 second gap.
    Pass();
    ASSERT_EQ(Mails(), 1u);
    EXPECT_EQ(notice.text, "MAIL_NEW_MESSAGE");
}

// ---- The frame pass, story play and the reset ---------------------------------------------------

TEST_F(RoutinesTest, TheFramePassWalksContactsAndStoryPlayAndTheResetWithdrawEveryWalk) {
    for (const bool story : {true, false}) {
        SCOPED_TRACE(story ? "story" : "reset");
        Fresh();
        const Contact c = AddContact();
        // Marks the message of day 1 as sent, so the frames below deal with the walk and the
        // marker only.
        Person(c.id).lastDailyMessageDay = 1;
        AdvanceTicks(16);
        UpdateFrame();
        const uint32_t walk = Slot3(c.slot);
        ExpectWalkTo(c.slot, kWorkNode);
        routinesProcess.routineRouteBlip = HostAddCoordBlip(Vec3{1, 2, 3}, 2);
        routinesProcess.routineRouteBlipUntil = Now() + 600000;
        if (story) {
            Mem<uint8_t>(fg::at::StoryFlag) = 1;
            // Only 16 ms go by, far less than the 1500 until the next routine pass, so story play
            // has to withdraw the walks in the frame in which it is noticed.
            AdvanceTicks(16);
            UpdateFrame();
        } else {
            ResetSession();
        }
        // Both ways out must leave the same state: the walk withdrawn once, no runtimes and the
        // marker removed from the game, although it had 600 seconds left. A walk left in a slot
        // after its runtime is gone could no longer be withdrawn.
        EXPECT_EQ(Withdrawals(c.slot, walk), 1u);
        EXPECT_EQ(Slot3(c.slot), 0u);
        EXPECT_TRUE(routinesSession.routineRuntimes.empty());
        EXPECT_EQ(routinesProcess.routineRouteBlip, -1);
        EXPECT_EQ(fg::CallsOf("HostRemoveBlip").size(), 1u);
    }
}

}  // namespace
