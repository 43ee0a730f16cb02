// The romance predicates and the child's name that the phone, the outings and the LIFE layer share.
#include <gtest/gtest.h>

#include "plugin/population/world.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/life_offers.h"
#include "tests/native/life_fixture.h"
#include "tests/support/plugin_state.h"

namespace {

// Every test starts and ends on a reset plug-in state, because worldRecord and the session objects
// are globals that would otherwise carry people from one test into the next.
struct LifeOffersTest : testing::Test {
    void SetUp() override { ResetPluginState(); }
    void TearDown() override { ResetPluginState(); }
    // A woman of her own household (no spouse in her family), alive and not blocked.
    PersonRecord& Candidate() {
        PersonRecord& r = CreatePersonRecord(worldRecord, true);
        r.householdKind = HouseholdKind::Single;
        return r;
    }
};

}  // namespace

TEST_F(LifeOffersTest, ARomanceCandidateIsAWomanOfHerOwnWithoutASpouse) {
    struct Case {
        const char* name;
        void (*change)(PersonRecord&);
        bool candidate;
    };
    const Case cases[] = {
        {"single woman", [](PersonRecord&) {}, true},
        {"no spouse in a family without one", [](PersonRecord& r) { r.householdKind = HouseholdKind::NoSpouse; }, true},
        {"a man", [](PersonRecord& r) { r.isFemale = false; }, false},
        {"a generated relative",
         [](PersonRecord& r) {
             r.familyOrigin = 1;
             r.familyRole = FamilyRole::Sibling;
         },
         false},
        {"a spouse in her family", [](PersonRecord& r) { r.householdKind = HouseholdKind::Family; }, false},
        {"dead", [](PersonRecord& r) { r.alive = false; }, false},
        {"blocked", [](PersonRecord& r) { r.blocked = 1; }, false},
    };
    for (const Case& c : cases) {
        // The reset empties the world for each row, so the man created next takes id 1 again. The
        // relative's row depends on that, since it names 1 as its family origin.
        SetUp();
        CreatePersonRecord(worldRecord, false);  // id 1, the origin a relative may name
        PersonRecord& r = Candidate();
        c.change(r);
        EXPECT_EQ(IsRomanceCandidate(r), c.candidate) << c.name;
    }
}

// An even hash gives Morgan and an odd one Alex. The names are written out instead of being
// computed with Lowbias32 here, so a change to the hash or to the 1709 offset fails the test
// rather than moving both sides together.
TEST_F(LifeOffersTest, TheChildsNameFollowsTheDiceOfThePartnersId) {
    // Lowbias32(id + 1709) worked out separately: even for ids 1, 3, 10 and 100, odd for 2, 4 and 5.
    const struct {
        uint32_t id;
        const char* name;
    } cases[] = {{1, "Morgan Johnson"}, {2, "Alex Johnson"},  {3, "Morgan Johnson"},  {4, "Alex Johnson"},
                 {5, "Alex Johnson"},   {10, "Morgan Johnson"}, {100, "Morgan Johnson"}};
    for (const auto& c : cases) {
        // Only the id is set on a default record, so nothing but the id can make the names differ
        // between rows.
        PersonRecord r;
        r.id = c.id;
        EXPECT_EQ(GetChildName(r), c.name) << c.id;
    }
}

// The steps build on each other: the same two women are changed in turn, and each check relies on
// the state left by the one before it.
TEST_F(LifeOffersTest, OneLivingPartnerAtATimeMakesAnOutingADate) {
    PersonRecord& her = Candidate();
    EXPECT_TRUE(IsRomanceAvailable(worldRecord.persons, her));
    her.romanceStage = 3;  // herself the partner: still available
    EXPECT_TRUE(IsRomanceAvailable(worldRecord.persons, her));
    PersonRecord& other = Candidate();
    EXPECT_FALSE(IsRomanceAvailable(worldRecord.persons, other));
    her.alive = false;  // a partner who has died is nobody's rival
    EXPECT_TRUE(IsRomanceAvailable(worldRecord.persons, other));
    // Alive again but at stage 2 she no longer stands in the other's way, whereas at stage 3 she
    // did. Being alive and at stage 3 together is what blocks a rival.
    her.alive = true;
    her.romanceStage = 2;
    EXPECT_TRUE(IsRomanceAvailable(worldRecord.persons, other));
    other.isFemale = false;  // no candidate at all
    EXPECT_FALSE(IsRomanceAvailable(worldRecord.persons, other));
}

// The record is set to the last values that still pass, so each row can break one condition by a
// single step: affinity 60 passes and 59 fails, anger or grudge 19 passes and 20 fails.
TEST_F(LifeOffersTest, ThePartnerInvitesThePlayerHomeAfterANewDateWhenFondAndCalm) {
    struct Case {
        const char* name;
        void (*change)(PersonRecord&);
        bool offers;
    };
    const Case cases[] = {
        {"ready", [](PersonRecord&) {}, true},
        {"stage 2", [](PersonRecord& r) { r.romanceStage = 2; }, false},
        {"three good dates", [](PersonRecord& r) { r.goodDates = 3; r.datesAtLastVisit = 2; }, false},
        {"affinity 59", [](PersonRecord& r) { r.affinity = 59; }, false},
        {"anger 20", [](PersonRecord& r) { r.anger = 20; }, false},
        {"grudge 20", [](PersonRecord& r) { r.grudge = 20; }, false},
        {"blocked", [](PersonRecord& r) { r.blocked = 1; }, false},
        {"no date since the last visit", [](PersonRecord& r) { r.datesAtLastVisit = 4; }, false},
        {"a fifth date after it", [](PersonRecord& r) { r.datesAtLastVisit = 4; r.goodDates = 5; }, true},
        {"a man", [](PersonRecord& r) { r.isFemale = false; }, false},
    };
    for (const Case& c : cases) {
        // The world is not reset between rows, so earlier women at stage 3 stay in it. The answer
        // must therefore come from the record passed in and not from who else is a partner.
        PersonRecord& r = Candidate();
        r.romanceStage = 3;
        // Two conditions meet here: at least four good dates, and more of them than at the last
        // visit. The row with three dates also lowers datesAtLastVisit to 2, so 3 > 2 still holds
        // and only the count of four can refuse. With 4 and 4 there is no new date; with 5 and 4
        // there is one again.
        r.goodDates = 4;
        r.datesAtLastVisit = 3;
        r.affinity = 60;
        r.anger = 19;
        r.grudge = 19;
        c.change(r);
        EXPECT_EQ(CanOfferRomanceHome(r), c.offers) << c.name;
    }
}

// ---- The street offers over the fake game --------------------------------------------------------

namespace {

using life::fg::FVec;
namespace fg = life::fg;

// Runs the street offers against the fake game. Ask passes the fixture's ped pool and player to
// OfferLifeAsk, and a true result means an encounter has begun, with its wait task, gap and
// cooldown written.
class LifeAskTest : public life::LifeTest {
protected:
    bool Ask(SideEventKind kind) { return OfferLifeAsk(Pool(), Player(), kind); }
    // The hash part is 0 to 90, so the fare is 35 to 125 dollars before the distance is added. The
    // tick must be the one at which the offer was made, so callers read Now() before they ask.
    static uint32_t FareFor(uint32_t now, uint32_t id, uint32_t distanceDollars) {
        return 35 + Lowbias32(now + id) % 91 + distanceDollars;
    }
};

}  // namespace

// The window runs across midnight and includes both ends to the minute: 21:00 and 4:59 call, 20:59
// and 5:00 do not. A plain test of start <= hour < end would never be true for it.
TEST_F(LifeAskTest, NightCallsComeFrom2100To0459) {
    const struct {
        int hour, minute;
        bool calls;
    } cases[] = {{20, 59, false}, {21, 0, true}, {23, 59, true}, {0, 0, true}, {4, 59, true}, {5, 0, false}, {12, 0, false}};
    for (const auto& c : cases) {
        // An accepted call leaves an encounter, a 90 s gap and a cooldown behind, any of which
        // would refuse the next row, so each row gets a fresh game.
        Fresh();
        AddHouse();
        const Someone her = AddNightCaller();
        // Other tests get night calls without touching the clock, so the fixture supplies a night
        // hour of its own. The row's time is set after that to replace it.
        fg::SetClock(c.hour, c.minute);
        EXPECT_EQ(Ask(SideEventKind::Visit), c.calls) << c.hour << ":" << c.minute;
        EXPECT_EQ(IsPendingNightCall(her.id), c.calls);
        if (!c.calls) {
            EXPECT_EQ(LifeEncounterPersonId(), 0u);
            EXPECT_EQ(sideEventsSession.lifeAskGapUntil, 0u);  // a refusal writes no gap
            EXPECT_TRUE(lifeOffersSession.lifeAskCooldowns.empty());
        }
    }
}

// Follows two callers along one timeline that starts at T = called. The shared gap ends at T +
// 90000 and the first woman's own cooldown at T + 600000, and each limit is tried one tick before
// it ends and again exactly on it.
TEST_F(LifeAskTest, ANightCallWaitsWithTheHouseAndKeepsTheGaps) {
    const House house = AddHouse();
    const Someone first = AddNightCaller({0, 4, 0});
    const Someone second = AddNightCaller({0, 6, 0});
    const uint32_t called = Now();
    ASSERT_TRUE(Ask(SideEventKind::Visit));
    const LifeEncounter& e = Encounter();
    EXPECT_EQ(e.personId, first.id);  // the nearer one
    EXPECT_EQ(e.kind, SideEventKind::Visit);
    EXPECT_EQ(e.night, 1);
    EXPECT_EQ(e.ownHome, 0);
    EXPECT_EQ(e.stage, LifeStage::Offered);
    EXPECT_EQ(e.door, (EntranceRef{static_cast<uint32_t>(house.door), fg::EntryExitSlotFlag(house.door)}));
    EXPECT_EQ(e.destination, (Vec3{life::kDoor.x, life::kDoor.y, life::kDoor.z}));
    EXPECT_EQ(e.destinationBlip, -1);
    EXPECT_EQ(e.startTick, called);
    // Primary slot 3 holds the Wait task that keeps her standing there, for 150000 ms. The
    // encounter stores the address of that same task, and ending the encounter must leave the slot
    // empty again.
    const fg::TaskInfo* wait = fg::FindTask(fg::PrimaryTask(first.slot, 3));
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->type, fg::task::Wait);
    EXPECT_EQ(wait->args[0], 150000u);
    EXPECT_EQ(reinterpret_cast<uint32_t>(e.task), fg::PrimaryTask(first.slot, 3));
    EXPECT_EQ(Subtitle().line, "NIGHT_CALL");
    EXPECT_EQ(notice.text, "NIGHT_HINT");
    EXPECT_EQ(lifeOffersSession.lifeAskCooldowns.at(first.id), called + 600000);
    EXPECT_EQ(sideEventsSession.lifeAskGapUntil, called + 90000);

    // Declined: nobody calls within 90 s, and she not for 10 minutes.
    EndLifeEncounter();
    EXPECT_EQ(fg::PrimaryTask(first.slot, 3), 0u);
    AdvanceTicks(89999);
    EXPECT_FALSE(Ask(SideEventKind::Visit));
    AdvanceTicks(1);
    // The gap is over at T + 90000, but the first woman's cooldown is not, so the call passes to
    // the second although she stands farther away.
    ASSERT_TRUE(Ask(SideEventKind::Visit));
    EXPECT_EQ(LifeEncounterPersonId(), second.id);
    EndLifeEncounter();
    // This brings the clock to T + 599999, one tick before the first woman may call again.
    AdvanceTicks(600000 - 90000 - 1);
    sideEventsSession.lifeAskGapUntil = 0;
    lifeOffersSession.lifeAskCooldowns.erase(second.id);
    // The second woman's cooldown was just erased, so she could call now. At 30 units she is
    // beyond the reach of 25, which leaves the first woman's cooldown as the reason for the
    // refusal.
    fg::MovePed(second.slot, {0, 30, 0});
    EXPECT_FALSE(Ask(SideEventKind::Visit));  // her ten minutes still run
    AdvanceTicks(1);
    ASSERT_TRUE(Ask(SideEventKind::Visit));
    EXPECT_EQ(LifeEncounterPersonId(), first.id);
}

// Both ends of the range are inclusive for a beggar: 3.0 and 25.0 ask, 2.9 and 25.1 do not. A
// night caller shares the far limit but not the near one, so 1.0 is accepted.
TEST_F(LifeAskTest, AskersStandThreeTo25UnitsAwayAndANightCallerMayStandCloser) {
    const struct {
        SideEventKind kind;
        float distance;
        bool asks;
    } cases[] = {
        {SideEventKind::Beggar, 2.9f, false}, {SideEventKind::Beggar, 3.0f, true},  {SideEventKind::Beggar, 25.0f, true},
        {SideEventKind::Beggar, 25.1f, false}, {SideEventKind::Visit, 1.0f, true},  {SideEventKind::Visit, 25.1f, false},
    };
    for (const auto& c : cases) {
        Fresh();
        AddHouse();
        if (c.kind == SideEventKind::Beggar) {
            Add(21, {0, c.distance, 0});
        } else {
            AddNightCaller({0, c.distance, 0});
        }
        EXPECT_EQ(Ask(c.kind), c.asks) << static_cast<int>(c.kind) << " at " << c.distance;
    }
}

TEST_F(LifeAskTest, OfTwoAskersAtTheSameDistanceTheLaterSlotAsks) {
    // Mirrored positions give exactly equal distances, the root of 1.5² + 4² = 18.25 or about 4.27
    // units, so nothing but the slot order can decide. Changing how the search compares equal
    // distances would turn this result round.
    const Someone left = Add(21, {-1.5f, 4, 0});
    const Someone right = Add(21, {1.5f, 4, 0});
    ASSERT_GT(right.slot, left.slot);
    ASSERT_TRUE(Ask(SideEventKind::Beggar));
    EXPECT_EQ(LifeEncounterPersonId(), right.id);
    EXPECT_EQ(Subtitle().line, "LIFE_ASK_BEGGAR");
    EXPECT_EQ(notice.text, "LIFE_NEARBY");
    EXPECT_EQ(fg::PrimaryTask(left.slot, 3), 0u);
}

// Each row changes one thing about a woman who would otherwise call. The limits shown are anger
// below 30, and a cooldown that counts as over once its end equals the current tick. Of the
// meetings, a scheduled or due one holds her back and one already met does not.
TEST_F(LifeAskTest, WhoMakesANightCall) {
    struct Case {
        const char* name;
        std::function<void(LifeAskTest&, const Someone&)> change;
        bool calls;
    };
    const Case cases[] = {
        {"a woman of the street", [](LifeAskTest&, const Someone&) {}, true},
        {"the partner", [](LifeAskTest&, const Someone& s) { worldRecord.persons[s.id - 1].romanceStage = 3; }, false},
        {"a woman at stage 2", [](LifeAskTest&, const Someone& s) { worldRecord.persons[s.id - 1].romanceStage = 2; }, true},
        {"a generated relative",
         [](LifeAskTest&, const Someone& s) {
             // Ids start at 1, so a person's record sits at index id - 1.
             worldRecord.persons[s.id - 1].familyOrigin = 1;
             worldRecord.persons[s.id - 1].familyRole = FamilyRole::Sibling;
         },
         false},
        {"a meeting scheduled",
         [](LifeAskTest&, const Someone& s) { worldRecord.appointments.push_back({s.id, AppointmentState::Scheduled}); },
         false},
        {"a meeting due",
         [](LifeAskTest&, const Someone& s) { worldRecord.appointments.push_back({s.id, AppointmentState::Due}); }, false},
        {"a meeting met",
         [](LifeAskTest&, const Someone& s) { worldRecord.appointments.push_back({s.id, AppointmentState::Met}); }, true},
        {"the partner of the activity",
         [](LifeAskTest&, const Someone& s) { activitySession.activityState.personId = s.id; }, false},
        {"her ten minutes still run",
         [](LifeAskTest&, const Someone& s) { lifeOffersSession.lifeAskCooldowns[s.id] = NowTick() + 1; }, false},
        {"her ten minutes just over",
         [](LifeAskTest&, const Someone& s) { lifeOffersSession.lifeAskCooldowns[s.id] = NowTick(); }, true},
        {"a night already rewarded",
         [](LifeAskTest&, const Someone& s) { worldRecord.persons[s.id - 1].helpsGiven = 1u << 6; }, false},
        {"robbed", [](LifeAskTest&, const Someone& s) { worldRecord.persons[s.id - 1].robbed = 1; }, false},
        {"anger 29", [](LifeAskTest&, const Someone& s) { worldRecord.persons[s.id - 1].anger = 29; }, true},
        {"anger 30", [](LifeAskTest&, const Someone& s) { worldRecord.persons[s.id - 1].anger = 30; }, false},
        {"blocked", [](LifeAskTest&, const Someone& s) { worldRecord.persons[s.id - 1].blocked = 1; }, false},
        {"armed", [](LifeAskTest&, const Someone& s) { fg::PedField<uint32_t>(s.slot, fg::ped::Weapons) = 22; }, false},
        {"in a car", [](LifeAskTest&, const Someone& s) { fg::PedField<uint8_t>(s.slot, fg::ped::StateFlags) |= 1; }, false},
        {"indoors", [](LifeAskTest&, const Someone& s) { fg::PedField<uint8_t>(s.slot, fg::ent::Area) = 1; }, false},
        {"busy with a task of the game",
         [](LifeAskTest&, const Someone& s) { fg::SetPrimaryTaskSlot(s.slot, 1, fg::MakeTask(fg::task::Flee)); }, false},
        {"slot 3 taken",
         [](LifeAskTest&, const Someone& s) { fg::SetPrimaryTaskSlot(s.slot, 3, fg::MakeTask(fg::task::GoToPoint)); },
         false},
        {"held by the game", [](LifeAskTest&, const Someone& s) { fg::SetPedReserved(s.slot, true); }, false},
        {"the player in a car", [](LifeAskTest&, const Someone&) { LifeTest::Drive(); }, false},
        {"no house within 1000 units",
         [](LifeAskTest&, const Someone&) { fg::FreeEntryExit(0); }, false},
    };
    for (const Case& c : cases) {
        Fresh();
        AddHouse();
        CreatePersonRecord(worldRecord, false);  // id 1, the origin a relative may name
        const Someone her = AddNightCaller();
        c.change(*this, her);
        // Read after the change, because one row puts a task of the game into slot 3 itself. A
        // refusal must leave that task in place, not merely leave the slot empty.
        const uint32_t taskBefore = fg::PrimaryTask(her.slot, 3);
        EXPECT_EQ(Ask(SideEventKind::Visit), c.calls) << c.name;
        if (!c.calls) {
            EXPECT_EQ(fg::PrimaryTask(her.slot, 3), taskBefore) << c.name;
            EXPECT_EQ(sideEventsSession.lifeAskGapUntil, 0u) << c.name;
        }
    }
}

TEST_F(LifeAskTest, NightCallersAreWomenOfTheStreetOrOneInTwelveOfType5) {
    for (const int16_t model : {life::kFemaleModel, int16_t{20}}) {
        for (const uint32_t type : {22u, 5u, 4u}) {
            Fresh();
            AddHouse();
            const Someone s = Add(type, {0, 4, 0}, model);
            const bool female = model == life::kFemaleModel;
            // Type 22 needs no draw, type 5 needs a hash divisible by 12 and type 4 never calls.
            // The draw is fixed by the id, so the same woman gives the same answer on every night;
            // the expectation follows whatever id she was given.
            const bool calls = female && (type == 22 || (type == 5 && Lowbias32(s.id + 919) % 12 == 0));
            EXPECT_EQ(Ask(SideEventKind::Visit), calls) << "type " << type << " female " << female << " id " << s.id;
        }
    }
}

TEST_F(LifeAskTest, AddictsAreOneInFourOfTheStreetTypes) {
    int asked = 0;
    for (const uint32_t type : {4u, 5u, 21u, 7u}) {
        for (int n = 0; n < 4; ++n) {
            Fresh();
            // Creating n people first moves the asker on to another id, so each type is tried with
            // four different hashes.
            for (int k = 0; k < n; ++k) CreatePersonRecord(worldRecord, false);  // other ids
            const Someone s = Add(type, {0, 4, 0});
            // Both low bits of the hash must be zero, which is one value in four. The id is hashed
            // without the 919 that the night callers add, so the two draws are separate. Type 7 is
            // refused whatever its hash.
            const bool asks = type != 7 && (Lowbias32(s.id) & 3) == 0;
            EXPECT_EQ(Ask(SideEventKind::Addict), asks) << "type " << type << " id " << s.id;
            asked += asks ? 1 : 0;
        }
    }
    EXPECT_GT(asked, 0);  // the table reaches an addict who asks
}

TEST_F(LifeAskTest, AHomelessPersonRewardedForBeggingAsksForARideAllTheSame) {
    const Someone s = Add(21, {0, 4, 0});
    // helpsGiven keeps one bit per kind of event, at the position of the enum value. A reward
    // closes only its own kind, so the ride is still open to the same person.
    Person(s.id).helpsGiven = 1u << static_cast<uint32_t>(SideEventKind::Beggar);
    EXPECT_FALSE(Ask(SideEventKind::Beggar));
    Drive();
    AddKnownPlace({700, 0, 0});
    // This can follow at the same tick because the refused begging wrote neither a gap nor a
    // cooldown.
    ASSERT_TRUE(Ask(SideEventKind::Ride));
    EXPECT_EQ(LifeEncounterPersonId(), s.id);
    EXPECT_EQ(Subtitle().line, "LIFE_ASK_RIDE");
}

// A place must be more than 200 and less than 1200 units away, and less than 35 units higher. The
// distance is taken from the player, not the asker: from the asker at {0, 4, 0}, the place at
// {200, 0, 0} would be about 200.04 away and would pass.
TEST_F(LifeAskTest, ARideIsAskedOnlyOfAPlayerWhoDrivesWithASeatFreeTowardsAKnownPlace) {
    struct Case {
        const char* name;
        bool drive;
        uint8_t seats;
        FVec place;
        bool asks;
    };
    const Case cases[] = {
        {"a known place 700 units away", true, 3, {700, 0, 0}, true},
        {"the player walks", false, 3, {700, 0, 0}, false},
        {"no free seat", true, 0, {700, 0, 0}, false},
        {"200 units away", true, 3, {200, 0, 0}, false},
        {"200.1 units away", true, 3, {200.1f, 0, 0}, true},
        {"1200 units away", true, 3, {1200, 0, 0}, false},
        {"35 units higher", true, 3, {0, 700, 35}, false},
        {"34.9 units higher", true, 3, {0, 700, 34.9f}, true},
    };
    for (const Case& c : cases) {
        Fresh();
        const Someone s = Add(4, {0, 4, 0});
        if (c.drive) Drive(c.seats);
        AddKnownPlace(c.place);
        EXPECT_EQ(Ask(SideEventKind::Ride), c.asks) << c.name;
        if (c.asks) { EXPECT_EQ(Encounter().destination, (Vec3{c.place.x, c.place.y, c.place.z})) << c.name; }
        if (!c.asks) { EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u) << c.name; }
    }
    // A place indoors, dead or never seen is nowhere to go; the first in record order wins.
    Fresh();
    Add(4, {0, 4, 0});
    Drive();
    // A known place is the position of a person's record, and AddKnownPlace returns that person's
    // id. All three spoiled places lie within the distance limits and come earlier in the record
    // order, so each would win if its flag were ignored.
    worldRecord.persons[AddKnownPlace({500, 0, 0}) - 1].area = 1;
    worldRecord.persons[AddKnownPlace({600, 0, 0}) - 1].alive = false;
    worldRecord.persons[AddKnownPlace({650, 0, 0}) - 1].hasPresence = false;
    AddKnownPlace({700, 0, 0});
    AddKnownPlace({800, 0, 0});
    ASSERT_TRUE(Ask(SideEventKind::Ride));
    EXPECT_EQ(Encounter().destination, (Vec3{700, 0, 0}));
}

TEST_F(LifeAskTest, TheFareAddsADollarForEvery20UnitsUpTo100) {
    const Someone s = Add(4, {0, 4, 0});
    Drive();
    // 700.9 / 20 is 35.045, and only whole dollars count, so the distance adds 35.
    AddKnownPlace({700.9f, 0, 0});
    const uint32_t now = Now();
    ASSERT_TRUE(Ask(SideEventKind::Ride));
    EXPECT_EQ(Encounter().fare, FareFor(now, s.id, 35));

    // Every offer stores it; a beggar's point is the origin, 3000 units from this player.
    Fresh();
    // The player, the camera and the beggar move together, because an asker must still be within
    // 25 units of the player. The distance to the origin would add 3000 / 20 = 150 dollars, which
    // is cut to 100.
    fg::MovePed(fg::kPlayerSlot, {3000, 0, 0});
    fg::SetCameraPosition({3000, -10, 2});
    const Someone b = Add(21, {3000, 4, 0});
    const uint32_t then = Now();
    ASSERT_TRUE(Ask(SideEventKind::Beggar));
    EXPECT_EQ(Encounter().fare, FareFor(then, b.id, 100));
}

TEST_F(LifeAskTest, AnOfferWhoseWaitTaskIsRefusedChangesNothing) {
    AddHouse();
    const Someone her = AddNightCaller();
    // The game refuses to allocate the task, so the offer must obtain it before writing anything.
    // If the gap or the cooldown were written first, a failed offer would silence later askers
    // although nobody had asked.
    game().failAllocTask = true;
    EXPECT_FALSE(Ask(SideEventKind::Visit));
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_EQ(sideEventsSession.lifeAskGapUntil, 0u);
    EXPECT_TRUE(lifeOffersSession.lifeAskCooldowns.empty());
    EXPECT_EQ(fg::PrimaryTask(her.slot, 3), 0u);
}

// The map is bounded, so a new id in a full map needs a place. The three parts cover the cases in
// turn: the id is already there, expired entries can go, or a running one has to give way.
TEST_F(LifeAskTest, AFullCooldownMapMakesRoomWithoutLosingARunningGapNeedlessly) {
    const uint32_t now = Now();
    auto fill = [&](uint32_t firstEnd) {
        // Cleared in place rather than replaced, so the reference taken below stays valid through
        // every refill.
        lifeOffersSession.lifeAskCooldowns.clear();
        for (uint32_t id = 1; id <= kMaxLifeAskCooldowns; ++id) {
            lifeOffersSession.lifeAskCooldowns[id] = now + firstEnd + id;  // id 1 ends first
        }
    };
    auto& map = lifeOffersSession.lifeAskCooldowns;

    fill(1000);
    SetLifeAskCooldown(200, now + 600000, now);  // her own entry is written over
    EXPECT_EQ(map.size(), kMaxLifeAskCooldowns);
    EXPECT_EQ(map.at(200), now + 600000);
    EXPECT_EQ(map.count(1), 1u);

    fill(1000);
    map[7] = now - 5;  // two expired entries go, every running one stays
    map[9] = now;
    // Two entries leave and one enters, hence a size one below the limit. The entry ending exactly
    // at now counts as expired, the same rule by which a woman may call on that tick.
    SetLifeAskCooldown(1000, now + 600000, now);
    EXPECT_EQ(map.size(), kMaxLifeAskCooldowns - 1);
    EXPECT_EQ(map.count(7) + map.count(9), 0u);
    EXPECT_EQ(map.at(1000), now + 600000);
    EXPECT_EQ(map.count(1), 1u);

    fill(1000);
    map[100] = now + 3;  // the one that ends first goes, even across the wrap of the tick
    // Nothing has expired here, so a running entry must go. Id 100 has 3 ms left against 1001 ms
    // for id 1, so it is chosen by its time left and not by the lowest id.
    SetLifeAskCooldown(1000, now + 600000, now);
    EXPECT_EQ(map.size(), kMaxLifeAskCooldowns);
    EXPECT_EQ(map.count(100), 0u);
    EXPECT_EQ(map.count(1), 1u);
    EXPECT_EQ(map.at(1000), now + 600000);
}

// The house at 50 units is the closest but is ruled out by its height, and the one at 300 was
// added first. Choosing 100 shows that neither plain distance nor the order of adding decides.
TEST_F(LifeAskTest, ThePartnerInvitesThePlayerToTheNearestHouse) {
    const House far = AddHouse({0, 300, 0});
    const House near = AddHouse({0, 100, 0});
    AddHouse({0, 50, 8});  // 8 units above: not this street's
    const Someone s = Add(7, {0, 4, 0}, life::kFemaleModel);
    PersonRecord& her = Person(s.id);
    her.householdKind = HouseholdKind::Single;
    her.romanceStage = 3;
    her.goodDates = 4;
    her.affinity = 60;
    const PedRef ped = MakePedRef(Pool(), static_cast<uint32_t>(s.slot));
    ASSERT_TRUE(OfferRomanceHome(Pool(), Player(), her, ped));
    const LifeEncounter& e = Encounter();
    EXPECT_EQ(e.personId, s.id);
    EXPECT_EQ(e.ownHome, 1);
    EXPECT_EQ(e.night, 0);
    EXPECT_EQ(e.kind, SideEventKind::Visit);
    EXPECT_EQ(e.stage, LifeStage::Offered);
    EXPECT_EQ(e.door.slot, static_cast<uint32_t>(near.door));
    EXPECT_EQ(e.destination, (Vec3{0, 100, 0}));
    EXPECT_EQ(fg::FindTask(fg::PrimaryTask(s.slot, 3))->type, fg::task::Wait);
    EXPECT_EQ(Subtitle().line, "ROMANCE_HOME_OFFER");
    (void)far;

    // One encounter at a time.
    EXPECT_FALSE(OfferRomanceHome(Pool(), Player(), her, ped));
}

// The house stands at y = 100, so moving the player to -250 makes 350 units, which is refused, and
// -249.9 makes 349.9, which is accepted. In that accepted row she is still at y = 4, about 254
// units from the player, so the 25 units of the street askers do not apply here.
TEST_F(LifeAskTest, ThePartnerDoesNotInviteWhenNothingFits) {
    struct Case {
        const char* name;
        std::function<void(LifeAskTest&, const Someone&)> change;
        bool invites;
    };
    const Case cases[] = {
        {"ready", [](LifeAskTest&, const Someone&) {}, true},
        {"no new date", [](LifeAskTest&, const Someone& s) { worldRecord.persons[s.id - 1].datesAtLastVisit = 4; }, false},
        {"the player in a car", [](LifeAskTest&, const Someone&) { LifeTest::Drive(); }, false},
        {"the player indoors", [](LifeAskTest&, const Someone&) { fg::PedField<uint8_t>(0, fg::ent::Area) = 2; }, false},
        {"the house 350 units away", [](LifeAskTest&, const Someone&) { fg::MovePed(0, {0, -250, 0}); }, false},
        {"the house 349.9 units away", [](LifeAskTest&, const Someone&) { fg::MovePed(0, {0, -249.9f, 0}); }, true},
        {"she is busy",
         [](LifeAskTest&, const Someone& s) { fg::SetPrimaryTaskSlot(s.slot, 0, fg::MakeTask(fg::task::Flee)); }, false},
        {"her slot 3 taken",
         [](LifeAskTest&, const Someone& s) { fg::SetPrimaryTaskSlot(s.slot, 3, fg::MakeTask(fg::task::GoToPoint)); },
         false},
        {"no task to be had", [](LifeAskTest&, const Someone&) { fg::Game().failAllocTask = true; }, false},
        {"an encounter runs",
         [](LifeAskTest&, const Someone&) { lifeEncounterSession.lifeEncounter.personId = 1; }, false},
    };
    for (const Case& c : cases) {
        Fresh();
        AddHouse({0, 100, 0});
        // This person takes id 1, so the encounter planted by the last row belongs to somebody
        // else and not to her.
        CreatePersonRecord(worldRecord, false);
        const Someone s = Add(7, {0, 4, 0}, life::kFemaleModel);
        PersonRecord& her = Person(s.id);
        her.householdKind = HouseholdKind::Single;
        her.romanceStage = 3;
        her.goodDates = 4;
        her.affinity = 60;
        c.change(*this, s);
        const uint32_t before = fg::PrimaryTask(s.slot, 3);
        EXPECT_EQ(OfferRomanceHome(Pool(), Player(), her, MakePedRef(Pool(), static_cast<uint32_t>(s.slot))), c.invites)
            << c.name;
        if (!c.invites) { EXPECT_EQ(fg::PrimaryTask(s.slot, 3), before) << c.name; }
        // The last row plants a bare personId with no task behind it, so the encounter is emptied
        // directly and not through EndLifeEncounter.
        lifeEncounterSession.lifeEncounter = LifeEncounter{};
    }
}
