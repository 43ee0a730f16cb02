// The LIFE encounters over the fake game and the whole frame pass: the greeting that accepts an
// offer, the money of a beggar or an addict, a whole night, the partner's home for six hours, a ride
// from boarding to the fare, and every way they end.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "plugin/core/catalog.h"
#include "tests/native/life_fixture.h"

namespace {

namespace fg = life::fg;
using fg::FVec;

// Public, so that the cases of a table can drive the frames.
class LifeEncounterTest : public life::LifeTest {
public:
    using StreetTest::Frame;
    using StreetTest::Run;
    void Frames(int n, uint32_t afterMs = 16) {
        for (int i = 0; i < n; ++i) Frame(afterMs);
    }
    bool Ask(SideEventKind kind) { return OfferLifeAsk(Pool(), Player(), kind); }

    // A night call of a woman standing beside the player at 23:30, accepted or not.
    Someone NightCall() {
        AddHouse();
        // The node gives the night a place to put the player down in the morning.
        // ANightNeedsEightyDollarsAndASafeSpotBeforeItIsCharged leaves it out to reach
        // NIGHT_NO_EXIT.
        AddMorningNode();
        const Someone her = AddNightCaller();
        fg::SetClock(23, 30);
        EXPECT_TRUE(Ask(SideEventKind::Visit));
        return her;
    }
    // Frames of 16 ms until the tick is `at`, the last one landing on it exactly.
    void RunUntil(uint32_t at) {
        while (static_cast<int32_t>(at - Now()) > 16) Frame(16);
        // With 40 ms to go the loop takes 16 and 16 and this frame the last 8. The signed
        // comparison in the loop holds when the tick wraps round. `at` must not lie in the past:
        // the unsigned difference here would then be a huge step.
        Frame(at - Now());
    }

    // The partner beside the player, ready to invite him to the house at the door.
    Someone Partner(FVec at = {0, 4, 0}) {
        const Someone s = Add(7, at, life::kFemaleModel);
        PersonRecord& her = Person(s.id);
        // One good date more than at the last visit is what lets her invite him again: after a
        // visit both counts are 4 and CanOfferRomanceHome refuses. A test that changes these
        // numbers must keep that gap.
        her.householdKind = HouseholdKind::Single;
        her.romanceStage = 3;
        her.goodDates = 4;
        her.datesAtLastVisit = 3;
        her.affinity = 60;
        return s;
    }
    // The partner has invited the player and he has accepted.
    struct Visit {
        Someone partner;
        House house;
    };
    // Goes through the real offer and a real greeting instead of setting the stage, so the doors,
    // the blip and her task are as the game would have them.
    Visit AcceptedVisit() {
        const House house = AddHouse();
        const Someone s = Partner();
        EXPECT_TRUE(OfferRomanceHome(Pool(), Player(), Person(s.id), MakePedRef(Pool(), static_cast<uint32_t>(s.slot))));
        Greet(s);
        EXPECT_EQ(LifeEncounterStage(), LifeStage::Accepted);
        return {s, house};
    }
    // Into the house, through the game's door.
    void GoInside() {
        // EnterHouse changes the fake game alone; the frame after it is what lets the encounter
        // notice that the player is inside.
        EnterHouse();
        Frame();
    }

    // A ride asked by a pedestrian beside the player's standing car, towards a place 700.9 units away.
    struct Ride {
        Someone passenger;
        int car;
    };
    Ride AskedRide() {
        const Someone s = Add(4, {0, 4, 0});
        // The car must be there before the ask, since the ride is asked of a player sitting in
        // one.
        const int car = Drive();
        AddKnownPlace({700.9f, 0, 0});
        EXPECT_TRUE(Ask(SideEventKind::Ride));
        return {s, car};
    }
    Ride AcceptedRide() {
        const Ride r = AskedRide();
        Greet(r.passenger);
        EXPECT_EQ(Encounter().rideStage, RideStage::Boarding);
        return r;
    }
    void Board(const Ride& r) {
        // Puts the passenger straight into seat 0, as if his enter task had finished; the next
        // frame turns Boarding into Riding. The ride must already be accepted.
        fg::SetPassenger(r.car, 0, r.passenger.slot);
        Frame();
        EXPECT_EQ(Encounter().rideStage, RideStage::Riding);
    }
    // The default spot is 10 units short of the destination at 700.9, near enough to arrive once
    // the car is slow.
    static void ArriveAt(const Ride& r, FVec at = {690.9f, 0, 0}) { MoveCar(r.car, at); }

    static bool HasBlip(int32_t handle) {
        for (const fg::Blip& b : fakegame::Game().blips) {
            // Both conditions are needed, as a removed blip may leave its old handle in an
            // inactive entry.
            if (b.active && b.handle == handle) return true;
        }
        return false;
    }
    static std::string Translated(const char* key, const std::string& argument) { return TranslateFormat(key, argument); }
    // Person ids start at 1 and the records at 0, hence the subtraction. Id 0 means nobody and
    // must not be passed.
    static std::string FullName(uint32_t id) { return GetFamily(worldRecord.persons[id - 1])[FamilyRole::Self].name; }
};

}  // namespace

// ---- Beggars and addicts ------------------------------------------------------------------------

TEST_F(LifeEncounterTest, ABeggarTakesTenDollarsThanksByNameAndIsRemembered) {
    const Someone s = Add(21, {0, 4, 0});
    ASSERT_TRUE(Ask(SideEventKind::Beggar));
    RemoveArchive();
    const size_t saves = Saves();
    const int32_t honor = worldRecord.honor;
    fg::PedField<int16_t>(s.slot, fg::ped::Cash) = -5;  // nothing in hand, taken as 0
    Greet(s);
    EXPECT_EQ(Money(), 490);
    // The negative cash counts as 0, so the ten dollars leave exactly 10 in hand, not 5.
    EXPECT_EQ(fg::PedField<int16_t>(s.slot, fg::ped::Cash), 10);
    EXPECT_EQ(Subtitle().line, Translate("LIFE_THANK_BEGGAR") + " " + Translated("LIFE_MY_NAME", FullName(s.id)));
    const PersonRecord& p = Person(s.id);
    // Bit 3 is the bit of the Beggar kind: helpsGiven is indexed by the kind's number, as
    // MoneyAsksByKind spells out when it sets it beforehand.
    EXPECT_NE(p.helpsGiven & (1u << 3), 0u);
    EXPECT_NE(p.disclosures & kDisclosureName, 0u);
    EXPECT_EQ(p.lastInteraction, InteractionKind::Helped);
    EXPECT_EQ(worldRecord.honor, honor + 4);  // +1, a gain counting four times
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u);
    EXPECT_EQ(Saves(), saves + 1);
    EXPECT_EQ(Cooldown(), Now() - 16 + 2800);  // from the greeting's frame
}

TEST_F(LifeEncounterTest, MoneyAsksByKind) {
    struct Case {
        const char* name;
        uint32_t pedType;
        SideEventKind kind;
        int16_t cash;
        bool rewardedBefore;
        int32_t moneyAfter;
        int16_t cashAfter;
        int32_t honorStep;
        const char* thanks;
    };
    // A beggar takes 10 and an addict 20, so 500 becomes 490 or 480. Helping a beggar a second
    // time still costs money but earns no honor. 32760 + 10 would pass 32767, the most an int16_t
    // holds, so nothing is paid and the player keeps his 500.
    const Case cases[] = {
        {"a beggar", 21, SideEventKind::Beggar, 0, false, 490, 10, 4, "LIFE_THANK_BEGGAR"},
        {"an addict", 21, SideEventKind::Addict, 100, false, 480, 120, -2, "LIFE_THANK_ADDICT"},
        {"a beggar helped before", 21, SideEventKind::Beggar, 0, true, 490, 10, 0, "LIFE_THANK_BEGGAR"},
        {"a beggar holding 32760", 21, SideEventKind::Beggar, 32760, false, 500, 32760, 0, nullptr},
    };
    for (const Case& c : cases) {
        Fresh();
        // Person id 1 is an addict by the dice, so the askers are made first.
        const Someone s = Add(c.pedType, {0, 4, 0});
        ASSERT_TRUE(Ask(c.kind)) << c.name;
        // Set after the ask and before the greeting, because the amount in hand matters when the
        // money changes hands.
        fg::PedField<int16_t>(s.slot, fg::ped::Cash) = c.cash;
        if (c.rewardedBefore) Person(s.id).helpsGiven |= 1u << static_cast<uint32_t>(c.kind);
        const int32_t honor = worldRecord.honor;
        Greet(s);
        EXPECT_EQ(Money(), c.moneyAfter) << c.name;
        EXPECT_EQ(fg::PedField<int16_t>(s.slot, fg::ped::Cash), c.cashAfter) << c.name;
        EXPECT_EQ(worldRecord.honor, honor + c.honorStep) << c.name;
        EXPECT_EQ(Subtitle().line, c.thanks == nullptr ? std::string("LIFE_NO_CASH")
                                                         : Translate(c.thanks) + " " +
                                                               Translated("LIFE_MY_NAME", FullName(s.id)))
            << c.name;
        // Holds for the refused case too: an asker who can't take the money is done with, unlike
        // the night caller, whose offer stays open when the player is short.
        EXPECT_EQ(LifeEncounterPersonId(), 0u) << c.name;
    }
}

TEST_F(LifeEncounterTest, AGreetingAcceptsOnlyTheFocusedPersonsWaitingOffer) {
    const Someone asker = Add(21, {0, 4, 0});
    const Someone other = Add(7, {2, 6, 0});
    ASSERT_TRUE(Ask(SideEventKind::Beggar));
    encounterSession.focusPersonId = other.id;
    // False tells the caller that the greeting was not used up by an offer. The asker's offer goes
    // on waiting, since the focus is on somebody else.
    EXPECT_FALSE(AcceptLifeOffer(Player()));
    EXPECT_EQ(Money(), 500);
    encounterSession.focusPersonId = asker.id;
    // The asker's ped went away: the encounter ends and the greeting goes on as usual.
    fg::FreePed(asker.slot);
    EXPECT_FALSE(AcceptLifeOffer(Player()));
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_EQ(Money(), 500);
}

// ---- The night ----------------------------------------------------------------------------------

TEST_F(LifeEncounterTest, AWholeNightFromTheCallToTheMorning) {
    const Someone her = NightCall();
    PersonRecord& mother = CreatePersonRecord(worldRecord, true);  // expecting the player's child
    mother.childStage = ChildStage::Expecting;
    // 9480 minutes and the 510 from 23:30 to 08:00 make 9990, short of the 10080 of the term, so
    // no birth falls into this night and the morning notice can be checked.
    mother.childWaitMinutes = 10080 - 600;
    // Exactly the price, so the charge shows as 0 afterwards.
    Money() = 80;
    fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health) = 40.0f;
    RemoveArchive();
    const size_t saves = Saves();
    const uint64_t worldMinutes = worldRecord.worldMinutes;

    Greet(her);
    // A reference to the live encounter, so the checks further down see each new stage without
    // fetching it again.
    const LifeEncounter& e = Encounter();
    ASSERT_EQ(e.stage, LifeStage::NightStarted);
    const uint32_t accepted = e.stageTick;
    EXPECT_EQ(e.faded, 1);
    ASSERT_EQ(Fades().size(), 1u);
    EXPECT_FLOAT_EQ(Fades()[0].seconds, 0.7f);
    // Direction 0 takes the screen to black and 1 brings it back. Each way out of a black screen
    // must add a fade with direction 1, which the later tests count.
    EXPECT_EQ(Fades()[0].direction, 0);
    EXPECT_EQ(fg::PrimaryTask(her.slot, 3), 0u);  // she waits no more
    EXPECT_EQ(Cooldown(), accepted + 2800);
    // Nothing is charged at the greeting. The money goes only after the fade, once a morning spot
    // has been found.
    EXPECT_EQ(Money(), 80);

    // While the screen goes black the pass stops after the encounter: no focus.
    Hold(street::kFocusKey, true);
    RunUntil(accepted + 899);
    EXPECT_EQ(encounterSession.focusActive, 0);
    EXPECT_EQ(e.stage, LifeStage::NightStarted);
    EXPECT_TRUE(game().teleports.empty());
    // This step lands on 900 ms after the acceptance, and that is enough: the charge, the clock,
    // the move, the healing and the save happen in this one frame.
    Frame(1);
    Hold(street::kFocusKey, false);
    EXPECT_EQ(e.stage, LifeStage::NightOver);
    EXPECT_EQ(Money(), 0);
    ASSERT_FALSE(game().clockSets.empty());
    EXPECT_EQ(game().clockSets.back().hour, 8);
    EXPECT_EQ(game().clockSets.back().minute, 0);
    EXPECT_EQ(game().daysAdvanced, 1);
    ASSERT_EQ(game().teleports.size(), 1u);
    EXPECT_EQ(game().teleports[0].entity, fg::PedAddress(fg::kPlayerSlot));
    EXPECT_FLOAT_EQ(game().teleports[0].position.x, life::kMorningSpot.x);
    EXPECT_FLOAT_EQ(game().teleports[0].position.y, life::kMorningSpot.y);
    EXPECT_FLOAT_EQ(game().teleports[0].position.z, life::kMorningSpot.z);
    EXPECT_EQ(game().cameraResets, 1);
    EXPECT_EQ(fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health), 100.0f);
    EXPECT_NE(Person(her.id).helpsGiven & (1u << 6), 0u);
    EXPECT_EQ(mother.childWaitMinutes, 10080u - 600 + 510);
    EXPECT_EQ(Saves(), saves + 1);
    EXPECT_EQ(notice.text, "NIGHT_MORNING");
    EXPECT_EQ(CountLog("NIGHT completed identity=" + std::to_string(her.id)), 1u);
    EXPECT_EQ(Fades().size(), 1u);

    const uint32_t morning = e.stageTick;
    RunUntil(morning + 700);
    EXPECT_EQ(LifeEncounterPersonId(), her.id);
    // 700 ms is not yet enough and 701 is. The limit here is exclusive, whereas the 900 ms of the
    // fade were inclusive.
    Frame(1);
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    ASSERT_EQ(Fades().size(), 2u);
    EXPECT_EQ(Fades()[1].direction, 1);
    // The frames give the pass a chance to see the new clock. The jump of 510 minutes must not be
    // counted as minutes lived through, which is what the next check holds it to.
    Frames(3);
    EXPECT_EQ(worldRecord.worldMinutes, worldMinutes);
}

TEST_F(LifeEncounterTest, TheNightSkipsToEightWithoutCountingTheSkip) {
    const struct {
        int hour, minute;
        uint32_t skipped;
        int days;
    } cases[] = {{23, 30, 510, 1}, {2, 0, 360, 0}, {7, 52, 8, 0}, {21, 0, 660, 1}};
    for (const auto& c : cases) {
        Fresh();
        const Someone her = NightCall();
        PersonRecord& mother = CreatePersonRecord(worldRecord, true);
        mother.childStage = ChildStage::Expecting;
        PersonRecord& born = CreatePersonRecord(worldRecord, true);  // reaches her term through this night
        born.childStage = ChildStage::Expecting;
        // Chosen so that the skip brings her to exactly 10080, which already counts as the full
        // term. The other mother starts at 0 and so ends with the skipped minutes themselves.
        born.childWaitMinutes = 10080 - c.skipped;
        fg::SetClock(c.hour, c.minute);  // an offer may wait till after 05:00
        // Whatever the change of clock does to the world's minutes has to happen before they are
        // noted on the next line, or it would be taken for the effect of the night.
        Frames(2);
        const uint64_t worldMinutes = worldRecord.worldMinutes;
        Greet(her);
        RunUntil(Encounter().stageTick + 900);
        EXPECT_EQ(LifeEncounterStage(), LifeStage::NightOver) << c.hour;
        EXPECT_EQ(game().daysAdvanced, c.days) << c.hour;
        EXPECT_EQ(mother.childWaitMinutes, c.skipped) << c.hour;
        EXPECT_EQ(born.childStage, ChildStage::Born) << c.hour;
        EXPECT_EQ(born.childWaitMinutes, 10080u) << c.hour;
        // 60 frames of 16 ms are 960 ms, past the 700 of the morning, so the time after the
        // encounter has ended is covered too.
        Frames(60);
        EXPECT_EQ(worldRecord.worldMinutes, worldMinutes) << c.hour;
    }
}

TEST_F(LifeEncounterTest, ANightNeedsEightyDollarsAndASafeSpotBeforeItIsCharged) {
    // $79: the offer stays open.
    const Someone her = NightCall();
    Money() = 79;
    // Remembered to show that the refusal neither ends nor renews her wait task.
    const uint32_t wait = fg::PrimaryTask(her.slot, 3);
    Greet(her);
    EXPECT_EQ(notice.text, "NIGHT_NO_CASH");
    EXPECT_EQ(LifeEncounterStage(), LifeStage::Offered);
    EXPECT_EQ(fg::PrimaryTask(her.slot, 3), wait);
    EXPECT_TRUE(Fades().empty());
    EXPECT_TRUE(IsPendingNightCall(her.id));

    // No free spot near the house: the money stays, the screen comes back, the player stays.
    Fresh();
    AddHouse();  // no path node beside it
    const Someone she = AddNightCaller();
    fg::SetClock(23, 30);
    ASSERT_TRUE(Ask(SideEventKind::Visit));
    Money() = 80;
    Greet(she);
    RunUntil(Encounter().stageTick + 900);
    EXPECT_EQ(notice.text, "NIGHT_NO_EXIT");
    EXPECT_EQ(Money(), 80);
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_TRUE(game().teleports.empty());
    EXPECT_TRUE(game().clockSets.empty());
    ASSERT_EQ(Fades().size(), 2u);
    EXPECT_EQ(Fades()[1].direction, 1);
    const auto areas = fg::CallsOf("HostRequestAreaAt");
    ASSERT_EQ(areas.size(), 2u);  // the house, then where the player stands
    EXPECT_EQ(areas[0].args[0], fg::Word(life::kDoor.x));
    EXPECT_EQ(areas[1].args[0], fg::Word(0.0f));
    EXPECT_EQ(fg::CallsOf("HostLoadAreaAt").size(), 2u);

    // Money spent while the screen went black: not charged, the screen comes back.
    Fresh();
    const Someone third = NightCall();
    Money() = 80;
    Greet(third);
    // The money is checked again when the screen is black, because it was enough at the greeting
    // and the 900 ms between leave time to lose it.
    Money() = 50;
    RunUntil(Encounter().stageTick + 900);
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_EQ(Money(), 50);
    EXPECT_TRUE(game().teleports.empty());
    ASSERT_EQ(Fades().size(), 2u);
    EXPECT_EQ(Fades()[1].direction, 1);
}

TEST_F(LifeEncounterTest, AWaitingNightCallIsDeclinedWithDefuseOrEndsIndoorsOrInACar) {
    const Someone her = NightCall();
    Hold(street::kFocusKey, true);
    // The focus has to be taken in a frame of its own first; the defuse key then declines for the
    // person in focus.
    Frame();
    Press(street::kDefuseKey);
    Hold(street::kFocusKey, false);
    EXPECT_EQ(Subtitle().line, "NIGHT_DECLINED");
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_EQ(fg::PrimaryTask(her.slot, 3), 0u);

    // Both conditions end an offer that is still waiting, without a key being pressed: sitting in
    // a car, and standing in an interior, which a non-zero area stands for.
    for (const bool car : {false, true}) {
        Fresh();
        NightCall();
        if (car) {
            Drive();
        } else {
            fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ent::Area) = 1;
        }
        Frame();
        EXPECT_EQ(LifeEncounterPersonId(), 0u) << car;
    }
}

// ---- The partner's home --------------------------------------------------------------------------

TEST_F(LifeEncounterTest, SixHoursAtThePartnersHome) {
    const House house = AddHouse();
    const Someone s = Partner();
    ASSERT_TRUE(OfferRomanceHome(Pool(), Player(), Person(s.id), MakePedRef(Pool(), static_cast<uint32_t>(s.slot))));
    const uint32_t wait = fg::PrimaryTask(s.slot, 3);
    Greet(s);
    const LifeEncounter& e = Encounter();
    ASSERT_EQ(e.stage, LifeStage::Accepted);
    // The visit mark is added to the home flag and does not replace it. The inside record had no
    // flag and gets the mark alone, and the encounter notes for each of the two that it has to
    // take the mark off again.
    EXPECT_EQ(Flags(house.door), life::kHomeFlag | life::kVisitFlag);
    EXPECT_EQ(Flags(house.inside), life::kVisitFlag);
    EXPECT_EQ(e.doorMarked, 1);
    EXPECT_EQ(e.linkedDoorMarked, 1);
    EXPECT_EQ(notice.text, "LIFE_HOME_MARKER");
    EXPECT_EQ(Subtitle().line, "LIFE_WALK_HOME");
    ASSERT_NE(e.destinationBlip, -1);
    const fg::Blip& blip = game().blips[static_cast<size_t>(HostGetBlipIndex(e.destinationBlip))];
    EXPECT_EQ(blip.icon, 31);
    EXPECT_EQ(blip.display, 2);
    EXPECT_FLOAT_EQ(blip.point.x, life::kDoor.x);
    EXPECT_NE(fg::PrimaryTask(s.slot, 3), wait);

    // She walks to her door.
    Frame();
    const fg::TaskInfo* walk = fg::FindTask(fg::PrimaryTask(s.slot, 3));
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->type, fg::task::GoToPoint);
    EXPECT_EQ(walk->args[1], fg::Word(life::kDoor.x));
    EXPECT_EQ(walk->args[2], fg::Word(life::kDoor.y));
    // The encounter keeps the task it gave her. Comparing it with the one in slot 3 is how a task
    // of its own can be told from one the game put there.
    EXPECT_EQ(reinterpret_cast<uint32_t>(e.task), fg::PrimaryTask(s.slot, 3));

    // Through the door: the game's own transition runs first.
    fg::Mem<int32_t>(fg::at::EntryExitBusy) = 1;
    GoInside();
    EXPECT_EQ(e.stage, LifeStage::Accepted);
    fg::Mem<int32_t>(fg::at::EntryExitBusy) = 0;
    Frame();
    ASSERT_EQ(e.stage, LifeStage::Inside);
    EXPECT_EQ(e.faded, 1);
    ASSERT_EQ(Fades().size(), 1u);
    EXPECT_EQ(Fades()[0].direction, 0);

    // Six hours from 22:15 lead to 04:15 on the next day, so the hour wraps and one day is added.
    fg::SetClock(22, 15);
    PersonRecord& mother = CreatePersonRecord(worldRecord, true);
    mother.childStage = ChildStage::Expecting;
    // 9980 + 360 = 10340, over the 10080 of the term, so this time the child is born during the
    // visit.
    mother.childWaitMinutes = 10080 - 100;
    fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health) = 30.0f;
    RemoveArchive();
    const size_t saves = Saves();
    RunUntil(e.stageTick + 900);
    EXPECT_EQ(e.stage, LifeStage::Inside);
    // At 900 ms the stage is still Inside and at 901 it is Done. The night already ends at 900, so
    // the two limits can't share one helper with an exact tick.
    Frame(1);
    ASSERT_EQ(e.stage, LifeStage::Done);
    EXPECT_EQ(game().clockSets.back().hour, 4);
    EXPECT_EQ(game().clockSets.back().minute, 15);
    EXPECT_EQ(game().daysAdvanced, 1);
    EXPECT_EQ(Person(s.id).homeVisits, 1u);
    EXPECT_EQ(Person(s.id).datesAtLastVisit, 4u);
    EXPECT_FALSE(CanOfferRomanceHome(Person(s.id)));  // the next visit needs a fifth good date
    EXPECT_EQ(mother.childStage, ChildStage::Born);
    EXPECT_EQ(fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health), 100.0f);
    EXPECT_EQ(Saves(), saves + 1);
    EXPECT_EQ(notice.text, "LIFE_SIX_HOURS");
    EXPECT_EQ(Subtitle().line, Translated("LIFE_MY_NAME", FullName(s.id)));
    ASSERT_EQ(Fades().size(), 2u);
    EXPECT_EQ(Fades()[1].direction, 1);
    EXPECT_EQ(e.faded, 0);

    // Out of the house: the door is as it was, the inside record once the player is outdoors.
    Frames(3);
    // Done does not end the encounter while the player is indoors: the marks have to stay until he
    // has left the house.
    EXPECT_EQ(LifeEncounterPersonId(), s.id);
    GoOutdoors();
    Frame();
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_EQ(Flags(house.door), life::kHomeFlag);
    EXPECT_FALSE(HasBlip(blip.handle));
    Frame();
    EXPECT_EQ(Flags(house.inside), 0);
    EXPECT_EQ(Fades().size(), 2u);
}

TEST_F(LifeEncounterTest, GreetingThePartnerBringsTheInvitationAndGreetingAgainAcceptsIt) {
    const House house = AddHouse();
    const Someone s = Partner();
    Greet(s);
    EXPECT_EQ(Subtitle().line, "ROMANCE_HOME_OFFER");
    ASSERT_EQ(LifeEncounterPersonId(), s.id);
    EXPECT_TRUE(LifeEncounterIsOwnHome());
    EXPECT_EQ(LifeEncounterStage(), LifeStage::Offered);
    // Both are offers to visit a house, but only the paid night counts as a pending night call;
    // the partner's invitation must not be taken for one.
    EXPECT_FALSE(IsPendingNightCall(s.id));
    Greet(s);
    EXPECT_EQ(LifeEncounterStage(), LifeStage::Accepted);
    EXPECT_EQ(Flags(house.door), life::kHomeFlag | life::kVisitFlag);
}

TEST_F(LifeEncounterTest, AVisitWhileThePartnerNoLongerQualifiesCountsNoVisit) {
    const Visit v = AcceptedVisit();
    GoInside();
    ASSERT_EQ(LifeEncounterStage(), LifeStage::Inside);
    // Changed after he has gone in, so the visit itself runs to its end. The counts are written
    // only if she would still invite him at that moment, which keeps the 3 and leaves her next
    // invitation possible.
    Person(v.partner.id).grudge = 25;  // no longer calm enough to invite him again
    RunUntil(Encounter().stageTick + 901);
    EXPECT_EQ(LifeEncounterStage(), LifeStage::Done);
    EXPECT_EQ(Person(v.partner.id).homeVisits, 0u);
    EXPECT_EQ(Person(v.partner.id).datesAtLastVisit, 3u);
}

TEST_F(LifeEncounterTest, EveryEndOfAVisitPutsBackTheDoorsAndTheScreen) {
    struct Case {
        const char* name;
        bool doorMarkedBefore;
        // Receives the test itself, so that a case can drive frames, and the visit, so that it can
        // reach the partner or the door.
        std::function<void(LifeEncounterTest&, const Visit&)> end;
        bool faded;  // the end came while the screen was black
    };
    const Case cases[] = {
        {"a different building on the way",
         false,
         [](LifeEncounterTest& t, const Visit&) {
             EnterHouse(7, {0, 0, 0});
             t.Frame();
         },
         false},
        {"the partner angry on the way",
         false,
         [](LifeEncounterTest& t, const Visit& v) {
             worldRecord.persons[v.partner.id - 1].anger = 30;
             t.Frame();
         },
         false},
        {"the partner killed on the way",
         false,
         [](LifeEncounterTest& t, const Visit& v) {
             fg::PedField<float>(v.partner.slot, fg::ped::Health) = 0.0f;
             t.Frame();
         },
         false},
        {"ten minutes since the invitation",
         false,
         [](LifeEncounterTest& t, const Visit&) { t.RunUntil(lifeEncounterSession.lifeEncounter.startTick + 600001); },
         false},
        {"the game restarts inside",
         false,
         [](LifeEncounterTest& t, const Visit&) {
             t.GoInside();
             ResetSession();
         },
         true},
        {"the player leaves before the hours have passed",
         false,
         [](LifeEncounterTest& t, const Visit&) {
             t.GoInside();
             t.Frame(500);
             // 500 ms is well before the 900 the fade needs, so he leaves while the screen is
             // black and the encounter has to bring it back.
             GoOutdoors();
             t.Frame(500);
         },
         true},
        {"a door the game had marked stays marked",
         true,
         [](LifeEncounterTest&, const Visit&) { EndLifeEncounter(); },
         false},
    };
    for (const Case& c : cases) {
        Fresh();
        const House house = AddHouse();
        // Stands for a mark the game set itself. The encounter may take off only a mark it put
        // there, so this one must outlast the visit.
        if (c.doorMarkedBefore) Flags(house.door) |= life::kVisitFlag;
        const Someone s = Partner();
        ASSERT_TRUE(OfferRomanceHome(Pool(), Player(), Person(s.id), MakePedRef(Pool(), static_cast<uint32_t>(s.slot))));
        Greet(s);
        ASSERT_EQ(LifeEncounterStage(), LifeStage::Accepted) << c.name;
        // Copied now, because the encounter is cleared when it ends and the handle would be lost
        // with it.
        const int32_t blip = Encounter().destinationBlip;
        c.end(*this, {s, house});
        EXPECT_EQ(LifeEncounterPersonId(), 0u) << c.name;
        EXPECT_EQ(Flags(house.door), c.doorMarkedBefore ? life::kHomeFlag | life::kVisitFlag : life::kHomeFlag) << c.name;
        EXPECT_FALSE(HasBlip(blip)) << c.name;
        // Two fades are one to black and one back. An end on the way to the house has darkened
        // nothing and must not fade at all.
        EXPECT_EQ(Fades().size(), c.faded ? 2u : 0u) << c.name;
        if (c.faded) { EXPECT_EQ(Fades().back().direction, 1) << c.name; }
        // Her slot may be empty or hold another task afterwards; what must not remain is the wait
        // task, which would keep her standing there.
        EXPECT_EQ(fg::PrimaryTask(s.slot, 3) == 0 || fg::FindTask(fg::PrimaryTask(s.slot, 3))->type != fg::task::Wait,
                  true)
            << c.name;
        // The inside record: put back at the first frame outdoors.
        GoOutdoors();
        Frame();
        EXPECT_EQ(Flags(house.inside), 0) << c.name;
    }
}

TEST_F(LifeEncounterTest, AVisitToADoorThatIsGoneStaysOpen) {
    const House house = AddHouse();
    const Someone s = Partner();
    ASSERT_TRUE(OfferRomanceHome(Pool(), Player(), Person(s.id), MakePedRef(Pool(), static_cast<uint32_t>(s.slot))));
    // The entrance is remembered as a slot with its flag, so a new record in the same slot is
    // recognised as a different one. It must get no mark, and the offer stays open although it
    // can't be accepted now.
    fg::ReuseEntryExitSlot(house.door, {});  // another record in the slot now
    Greet(s);
    EXPECT_EQ(notice.text, "LIFE_VISIT_UNAVAILABLE");
    EXPECT_EQ(LifeEncounterStage(), LifeStage::Offered);
    EXPECT_EQ(Flags(house.door), 0);
    EXPECT_EQ(Flags(house.inside), 0);
}

// ---- House entrances ----------------------------------------------------------------------------

TEST_F(LifeEncounterTest, HouseEntrancesByFlagOrName) {
    struct Case {
        const char* name;
        const char bytes[8];
        uint16_t flags;
        bool nearest, picked;
    };
    // The nearest search wants the home flag or the exact name BURHOUS; the pick also accepts a
    // name that merely starts with it. BURHOU is one letter short for both.
    const Case cases[] = {
        {"the home flag", {'H', 'O', 'M', 'E'}, life::kHomeFlag, true, true},
        {"BURHOUS", {'B', 'U', 'R', 'H', 'O', 'U', 'S'}, 0, true, true},
        {"BURHOUS and a digit", {'B', 'U', 'R', 'H', 'O', 'U', 'S', '2'}, 0, false, true},
        {"BURHOU", {'B', 'U', 'R', 'H', 'O', 'U'}, 0, false, false},
        {"another name", {'S', 'H', 'O', 'P'}, 0, false, false},
    };
    for (const Case& c : cases) {
        Fresh();
        const House house = AddHouse(life::kDoor, c.flags);
        // Eight bytes are copied as they are: BURHOUS and a digit fill the field and leave no room
        // for a closing zero, so string functions must not be used on it.
        std::memcpy(reinterpret_cast<void*>(fg::EntryExitAddress(house.door) + fg::ee::Name), c.bytes, 8);
        EntranceRef ref;
        Vec3 point;
        EXPECT_EQ(FindNearestHomeEntrance(0, 0, 0, &ref, &point), c.nearest) << c.name;
        EXPECT_EQ(PickHomeEntrance(0, 0, 0, &ref, &point), c.picked) << c.name;
        if (c.picked) {
            // The reference names the outer door and not the inside record, and the point is where
            // that door stands.
            EXPECT_EQ(ref, (EntranceRef{static_cast<uint32_t>(house.door), fg::EntryExitSlotFlag(house.door)})) << c.name;
            EXPECT_EQ(point, (Vec3{life::kDoor.x, life::kDoor.y, life::kDoor.z})) << c.name;
        }
    }
}

TEST_F(LifeEncounterTest, HouseEntrancesByInteriorAndDistance) {
    struct Case {
        const char* name;
        uint8_t insideInterior;
        FVec door;
        bool nearest, picked;
    };
    // Interiors 1 to 18 count as houses. The nearest search takes doors closer than 350 units and
    // less than 8 units higher or lower, both limits excluded. The pick reaches 1000 units, that
    // distance included, and accepts the door 8 units up.
    const Case cases[] = {
        {"interior 1", 1, {0, 100, 0}, true, true},
        {"interior 18", 18, {0, 100, 0}, true, true},
        {"interior 0", 0, {0, 100, 0}, false, false},
        {"interior 19", 19, {0, 100, 0}, false, false},
        {"349 units away", 3, {0, 349, 0}, true, true},
        {"350 units away", 3, {0, 350, 0}, false, true},
        {"7.9 units higher", 3, {0, 100, 7.9f}, true, true},
        {"8 units higher", 3, {0, 100, 8}, false, true},
        {"1000 units away", 3, {0, 1000, 0}, false, true},
        {"1000.1 units away", 3, {0, 1000.1f, 0}, false, false},
    };
    for (const Case& c : cases) {
        Fresh();
        const House house = AddHouse(c.door);
        // The interior is written to the inside record, which the door links to: for a sound link
        // it is that record that decides whether the house counts.
        fg::Mem<uint8_t>(fg::EntryExitAddress(house.inside) + fg::ee::Interior) = c.insideInterior;
        EntranceRef ref;
        Vec3 point;
        EXPECT_EQ(FindNearestHomeEntrance(0, 0, 0, &ref, &point), c.nearest) << c.name;
        EXPECT_EQ(PickHomeEntrance(0, 0, 0, &ref, &point), c.picked) << c.name;
    }
    // The nearest of several; the pick follows the tick over those in reach.
    Fresh();
    AddHouse({0, 200, 0});
    const House nearest = AddHouse({0, 120, 0});
    AddHouse({0, 300, 0});
    EntranceRef ref;
    Vec3 point;
    ASSERT_TRUE(FindNearestHomeEntrance(0, 0, 0, &ref, &point));
    EXPECT_EQ(ref.slot, static_cast<uint32_t>(nearest.door));
    // Each house takes two records, the door and its inside, so the doors lie in slots 0, 2 and 4.
    // The pick takes one of the three in pool order by the hash of the tick, which makes it
    // repeatable for a given tick.
    const uint32_t doors[3] = {0, static_cast<uint32_t>(nearest.door), 4};
    ASSERT_TRUE(PickHomeEntrance(0, 0, 0, &ref, &point));
    EXPECT_EQ(ref.slot, doors[Lowbias32(Now()) % 3]);
}

// ---- Linked records that are not records of the pool ----------------------------------------------

TEST_F(LifeEncounterTest, ABrokenLinkIsNeverFollowed) {
    // A perfect inside record where a broken link points: interior 5, its inside point where the
    // player will stand. Following the link would make the house count, mark the decoy and count the
    // player inside.
    alignas(4) static std::array<uint8_t, 2 * 0x3C> outside{};
    const FVec decoyInside{500, 500, 50};
    auto writeDecoy = [&](uint32_t at) {
        // Cleared first, so that the flags start at 0 and a mark set through the bad link would
        // show in the check of the decoy's flags.
        std::memset(reinterpret_cast<void*>(at), 0, 0x3C);
        fg::Mem<uint8_t>(at + fg::ee::Interior) = 5;
        fg::Mem<FVec>(at + fg::ee::Inside) = decoyInside;
    };
    struct Case {
        const char* name;
        std::function<uint32_t(const House&)> target;  // where the link points, decoy written there
        bool decoy;
    };
    const uint32_t stride = fg::pool::EntryExitStride;
    // The five targets cover the ways a link can fail: memory of its own outside the pool, 4 bytes
    // into record 20, record 12 of a pool cut down to 10, the place just before record 0, and a
    // small number. The last two get no decoy, since nothing may be written there.
    const Case cases[] = {
        {"a record outside the pool", [](const House&) { return fg::Word(outside.data()); }, true},
        {"off a record boundary",
         [&](const House&) { return fg::EntryExitAddress(20) + 4; }, true},
        {"past the pool's size",
         [&](const House&) {
             fg::EntryExitPool()->size = 10;
             return fg::EntryExitAddress(12);
         },
         true},
        {"before the pool", [&](const House&) { return fg::EntryExitAddress(0) - stride; }, false},
        {"a small number", [](const House&) { return 0x10u; }, false},
    };
    for (const Case& c : cases) {
        Fresh();
        const House house = AddHouse();
        // The sound inside record is freed, so a house that is found anyway could only have been
        // reached through the broken link.
        fg::FreeEntryExit(house.inside);
        const uint32_t target = c.target(house);
        if (c.decoy) writeDecoy(target);
        Link(house.door, target);
        // The door's own interior is 0: through its own record it is no house.
        EntranceRef ref;
        Vec3 point;
        EXPECT_FALSE(FindNearestHomeEntrance(0, 0, 0, &ref, &point)) << c.name;
        EXPECT_FALSE(PickHomeEntrance(0, 0, 0, &ref, &point)) << c.name;

        // With an interior of its own it is one, and the visit goes by its own record only.
        fg::Mem<uint8_t>(fg::EntryExitAddress(house.door) + fg::ee::Interior) = life::kHouseInterior;
        fg::Mem<FVec>(fg::EntryExitAddress(house.door) + fg::ee::Inside) = life::kInside;
        ASSERT_TRUE(FindNearestHomeEntrance(0, 0, 0, &ref, &point)) << c.name;
        EXPECT_EQ(ref.slot, static_cast<uint32_t>(house.door)) << c.name;
        const Someone s = Partner();
        ASSERT_TRUE(OfferRomanceHome(Pool(), Player(), Person(s.id), MakePedRef(Pool(), static_cast<uint32_t>(s.slot))))
            << c.name;
        Greet(s);
        ASSERT_EQ(LifeEncounterStage(), LifeStage::Accepted) << c.name;
        EXPECT_EQ(Encounter().linkedDoorMarked, 0) << c.name;
        if (c.decoy) { EXPECT_EQ(fg::Mem<uint16_t>(target + fg::ee::Flags), 0) << c.name; }
        // The player stands in the very interior and at the very point the decoy names. Had the
        // link been followed he would count as arrived and the screen would fade; instead the
        // visit ends as in a different building.
        EnterHouse(5, decoyInside);
        Frame();
        EXPECT_EQ(LifeEncounterPersonId(), 0u) << c.name;  // another building: the visit ends
        EXPECT_TRUE(Fades().empty()) << c.name;
        EXPECT_EQ(Flags(house.door), life::kHomeFlag) << c.name;
    }
}

// ---- The ride -------------------------------------------------------------------------------------

TEST_F(LifeEncounterTest, ARideFromBoardingToThePaidFare) {
    const Ride r = AskedRide();
    // Copied before the greeting, because the encounter that holds the fare is cleared in the
    // frame that pays it.
    const uint32_t fare = Encounter().fare;
    Greet(r.passenger);
    const LifeEncounter& e = Encounter();
    ASSERT_EQ(e.stage, LifeStage::Accepted);
    EXPECT_EQ(e.rideStage, RideStage::Boarding);
    const fg::TaskInfo* enter = fg::FindTask(fg::PrimaryTask(r.passenger.slot, 3));
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->type, fg::task::EnterAsPassenger);
    EXPECT_EQ(enter->args[0], fg::VehicleAddress(r.car));
    EXPECT_EQ(enter->args[1], 0u);
    EXPECT_EQ(Subtitle().line, "LIFE_BOARDING");
    ASSERT_NE(e.destinationBlip, -1);
    const fg::Blip& blip = game().blips[static_cast<size_t>(HostGetBlipIndex(e.destinationBlip))];
    EXPECT_EQ(blip.icon, 53);
    EXPECT_EQ(blip.display, 3);
    EXPECT_FLOAT_EQ(blip.point.x, 700.9f);

    Board(r);
    Frames(20);
    EXPECT_EQ(e.rideStage, RideStage::Riding);
    // At the destination, still rolling: not there yet.
    ArriveAt(r);
    // Near enough but too fast: arrival needs the car to be almost at rest. 0.031 is over the
    // limit, while 0.02 on two axes, a length of about 0.0283, is under it.
    fg::VehicleField<FVec>(r.car, fg::ent::Velocity) = {0.031f, 0, 0};
    Frame();
    EXPECT_EQ(e.rideStage, RideStage::Riding);
    fg::VehicleField<FVec>(r.car, fg::ent::Velocity) = {0.02f, 0.02f, 0};
    Frame();
    ASSERT_EQ(e.rideStage, RideStage::Arrived);
    EXPECT_EQ(e.stage, LifeStage::Done);
    const fg::TaskInfo* leave = fg::FindTask(fg::PrimaryTask(r.passenger.slot, 3));
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->type, fg::task::LeaveVehicle);
    EXPECT_EQ(leave->args[0], fg::VehicleAddress(r.car));
    // The leave task has been given but the passenger still sits in the car, so these frames must
    // not pay. Being out of the car is what triggers the fare.
    Frames(5);
    EXPECT_EQ(Money(), 500);  // paid once the passenger is out

    RemoveArchive();
    const size_t saves = Saves();
    const int32_t honor = worldRecord.honor;
    LeaveCar(r.car, 0, r.passenger.slot);
    Frame();
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    // The fare, the thanks, the honor, the mark in bit 5 and the save come in the one frame after
    // he has got out, and the encounter is over in that frame too.
    EXPECT_EQ(Money(), 500 + static_cast<int32_t>(fare));
    EXPECT_EQ(notice.text, Translated("LIFE_RIDE_PAID", std::to_string(fare)));
    EXPECT_EQ(Subtitle().line, Translated("LIFE_RIDE_THANK", FullName(r.passenger.id)));
    EXPECT_EQ(worldRecord.honor, honor + 4);
    EXPECT_NE(Person(r.passenger.id).helpsGiven & (1u << 5), 0u);
    EXPECT_EQ(Saves(), saves + 1);
    EXPECT_FALSE(HasBlip(blip.handle));
    EXPECT_TRUE(tasksSession.timedTasks.empty());  // out of the car already
}

TEST_F(LifeEncounterTest, TheFareNeverLiftsTheMoneyPast999999999AndTheNoticeShowsWhatWasPaid) {
    const Ride r = AcceptedRide();
    Encounter().fare = 100;
    Board(r);
    ArriveAt(r);
    Frame();
    ASSERT_EQ(Encounter().rideStage, RideStage::Arrived);
    // Set after the arrival, since the payment looks at the money only when the passenger is out.
    // 999999990 + 100 is cut to 999999999, so 9 dollars are paid and the notice must say 9, not
    // 100.
    Money() = 999999990;
    LeaveCar(r.car, 0, r.passenger.slot);
    Frame();
    EXPECT_EQ(Money(), 999999999);
    EXPECT_EQ(notice.text, Translated("LIFE_RIDE_PAID", "9"));

    // A player already at the top is not paid at all.
    Fresh();
    const Ride again = AcceptedRide();
    Board(again);
    ArriveAt(again);
    Frame();
    Money() = 999999999;
    const int32_t honor = worldRecord.honor;
    LeaveCar(again.car, 0, again.passenger.slot);
    Frame();
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_EQ(Money(), 999999999);
    // No dollar could be added, so the ride earns no honor either, though the encounter still ends
    // normally.
    EXPECT_EQ(worldRecord.honor, honor);
}

TEST_F(LifeEncounterTest, ARideIsAcceptedOnlyInAStandingCarWithASeat) {
    // The seats taken meanwhile: the offer stays open.
    const Ride r = AskedRide();
    std::array<int, 3> others{};
    // Fills passenger seats 0 to 2 with strangers after the ask, so the offer was valid when it
    // was made and fails only at the greeting.
    for (int seat = 0; seat < 3; ++seat) {
        fg::PedSpec p;
        p.position = {5, -5, 0};
        others[seat] = fg::AddPed(p);
        fg::SetPassenger(r.car, seat, others[seat]);
    }
    Greet(r.passenger);
    EXPECT_EQ(notice.text, "LIFE_NEED_CAR");
    EXPECT_EQ(LifeEncounterStage(), LifeStage::Offered);
    EXPECT_EQ(fg::FindTask(fg::PrimaryTask(r.passenger.slot, 3))->type, fg::task::Wait);

    // A rolling car (no focus is possible then; the greeting is handed over all the same).
    fg::SetPassenger(r.car, 2, -1);
    fg::VehicleField<FVec>(r.car, fg::ent::Velocity) = {0.031f, 0, 0};
    notice.text.clear();
    encounterSession.focusPersonId = r.passenger.id;
    // Longer than the 2800 ms a greeting blocks the next one, so the second attempt isn't stopped
    // by the first.
    AdvanceTicks(3000);
    // True although the ride is refused: the greeting was used up by the offer and must not go on
    // as an ordinary one. The notice and the stage show the refusal.
    EXPECT_TRUE(AcceptLifeOffer(Player()));
    EXPECT_EQ(notice.text, "LIFE_NEED_CAR");
    EXPECT_EQ(LifeEncounterStage(), LifeStage::Offered);

    fg::VehicleField<FVec>(r.car, fg::ent::Velocity) = {};
    AdvanceTicks(3000);
    EXPECT_TRUE(AcceptLifeOffer(Player()));
    EXPECT_EQ(LifeEncounterStage(), LifeStage::Accepted);
    const fg::TaskInfo* enter = fg::FindTask(fg::PrimaryTask(r.passenger.slot, 3));
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->args[1], 2u);  // the one seat free
}

TEST_F(LifeEncounterTest, ARideNeverOverwritesATaskTheGamePutInSlotThree) {
    // At the greeting: the game's task took the slot after the wait task.
    const Ride r = AskedRide();
    const uint32_t gameTask = fg::MakeTask(fg::task::GoToPoint);
    // Replaces the wait task in the slot the encounter uses. The ride then gives way: it ends,
    // builds no task of its own and leaves the game's in place.
    fg::SetPrimaryTaskSlot(r.passenger.slot, 3, gameTask);
    Greet(r.passenger);
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_EQ(fg::PrimaryTask(r.passenger.slot, 3), gameTask);
    EXPECT_EQ(TaskConstructions("HostConstructEnterAsPassengerTask"), 0u);

    // On arrival: the leave-vehicle task is not forced over it either.
    Fresh();
    const Ride again = AcceptedRide();
    Board(again);
    const uint32_t other = fg::MakeTask(fg::task::Comply);
    // Put in during the ride, so the conflict comes up only on arrival, when the passenger would
    // be told to get out. No leave task is built and none is kept for later.
    fg::SetPrimaryTaskSlot(again.passenger.slot, 3, other);
    ArriveAt(again);
    Frame();
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_EQ(fg::PrimaryTask(again.passenger.slot, 3), other);
    EXPECT_EQ(TaskConstructions("HostConstructLeaveVehicleTask"), 0u);
    EXPECT_TRUE(tasksSession.timedTasks.empty());
}

TEST_F(LifeEncounterTest, ARideIsCancelled) {
    struct Case {
        const char* name;
        std::function<void(LifeEncounterTest&, const Ride&)> cancel;
        bool passengerInCar;
    };
    const Case cases[] = {
        {"boarding takes more than 30 s",
         [](LifeEncounterTest& t, const Ride&) {
             // The time already spent boarding is subtracted, so this run ends at 30000 ms, which
             // is still allowed. The 200 ms after it go over the limit.
             t.Run(30000 - lifeEncounterSession.lifeEncounter.rideMs, 100);
             EXPECT_EQ(lifeEncounterSession.lifeEncounter.rideStage, RideStage::Boarding);
             t.Run(200, 100);
         },
         false},
        {"the passenger gets out on the way",
         [](LifeEncounterTest& t, const Ride& r) {
             t.Board(r);
             LeaveCar(r.car, 0, r.passenger.slot);
             t.Frame();
         },
         false},
        {"the player drives off in another car",
         [](LifeEncounterTest& t, const Ride& r) {
             t.Board(r);
             // The player is taken out of the first car before Drive gives him another, while the
             // passenger stays in his seat. That is why this case expects him to be sent out.
             fg::SetDriver(r.car, -1);
             Drive();
             t.Frame();
         },
         true},
        {"the player gets out",
         [](LifeEncounterTest& t, const Ride& r) {
             t.Board(r);
             fg::SetDriver(r.car, -1);
             // Bit 0 of the state flags says that a ped sits in a car; clearing it is how the fake
             // game lets the player get out.
             fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ped::StateFlags) &= static_cast<uint8_t>(~0x01);
             t.Frame();
         },
         true},
        {"the car is gone",
         [](LifeEncounterTest& t, const Ride& r) {
             t.Board(r);
             fg::FreeVehicle(r.car);
             fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ped::StateFlags) &= static_cast<uint8_t>(~0x01);
             // With the car freed, neither the player nor the passenger may still count as seated,
             // so the test clears both flags itself. Nobody is left to be sent out of a car here.
             fg::PedField<uint8_t>(r.passenger.slot, fg::ped::StateFlags) &= static_cast<uint8_t>(~0x01);
             t.Frame();
         },
         false},
    };
    for (const Case& c : cases) {
        Fresh();
        const Ride r = AcceptedRide();
        const int32_t blip = Encounter().destinationBlip;
        c.cancel(*this, r);
        EXPECT_EQ(LifeEncounterPersonId(), 0u) << c.name;
        if (std::string(c.name) != "the car is gone") { EXPECT_EQ(notice.text, "LIFE_RIDE_CANCEL") << c.name; }
        EXPECT_EQ(Money(), 500) << c.name;
        EXPECT_FALSE(HasBlip(blip)) << c.name;
        // A passenger still in the car is sent out of it for 10 s.
        ASSERT_EQ(tasksSession.timedTasks.size(), c.passengerInCar ? 1u : 0u) << c.name;
        if (c.passengerInCar) {
            EXPECT_EQ(tasksSession.timedTasks[0].ped.poolIndex, static_cast<uint32_t>(r.passenger.slot));
            // The expiry is counted from the frame that cancelled the ride, the last one each such
            // case runs.
            EXPECT_EQ(tasksSession.timedTasks[0].expiry, Now() + 10000);
            EXPECT_EQ(fg::FindTask(fg::PrimaryTask(r.passenger.slot, 3))->type, fg::task::LeaveVehicle);
        }
    }
}

TEST_F(LifeEncounterTest, AnAcceptedRideOutlastsTheOffersTenMinutesAndEndsByItsOwnLimitOutLoud) {
    const Ride r = AcceptedRide();
    Board(r);
    Frame(600001);  // ten minutes since the offer in one step: counted as 250 ms of ride
    EXPECT_EQ(LifeEncounterPersonId(), r.passenger.id);
    EXPECT_EQ(Encounter().rideMs, 250u);
    notice.text.clear();
    while (LifeEncounterPersonId() != 0 && Encounter().rideMs < 600000) Frame(250);
    // One frame counted 250 ms, so 2399 more of 250 bring the ride to exactly 600000, which is
    // still allowed. The next frame ends it, with the cancel notice.
    EXPECT_EQ(Encounter().rideMs, 600000u);
    Frame(250);
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_EQ(notice.text, "LIFE_RIDE_CANCEL");
}

// ---- Waiting, and time that does not count ---------------------------------------------------------

TEST_F(LifeEncounterTest, AWaitingOfferEndsAfter150SOr100UnitsButNotForAPause) {
    const Someone s = Add(21, {0, 4, 0});
    ASSERT_TRUE(Ask(SideEventKind::Beggar));
    const uint32_t start = Encounter().startTick;
    Run(100000, 250);
    // 200 s in the pause menu do not count.
    fg::SetPaused(true, false);
    // Were the pause counted, the offer would be 300 s old and long over. Only the 100 s before it
    // count.
    Run(200000, 250);
    fg::SetPaused(false, false);
    Frame();
    EXPECT_EQ(LifeEncounterPersonId(), s.id);
    // The pause is taken out by moving the start tick forward by the time paused. The bound of
    // 190000 leaves some room below the full 200000.
    EXPECT_GT(Encounter().startTick, start + 190000);
    RunUntil(Encounter().startTick + 150000);
    EXPECT_EQ(LifeEncounterPersonId(), s.id);
    // 150000 ms after the moved start the offer still stands, and one millisecond more ends it and
    // takes away the wait task.
    Frame(1);
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u);

    // 100.1 units from the player.
    Fresh();
    const Someone far = Add(21, {0, 4, 0});
    ASSERT_TRUE(Ask(SideEventKind::Beggar));
    // Exactly 100 units is still near enough; the 100.1 further down is not.
    fg::MovePed(far.slot, {0, 100, 0});
    Frame();
    EXPECT_EQ(LifeEncounterPersonId(), far.id);
    fg::MovePed(far.slot, {0, 100.1f, 0});
    Frame();
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
}

TEST_F(LifeEncounterTest, APauseDuringTheFadeHoldsTheNight) {
    const Someone her = NightCall();
    Money() = 80;
    Greet(her);
    const uint32_t accepted = Encounter().stageTick;
    Frame(100);
    fg::SetPaused(true, false);
    Run(5000, 100);
    fg::SetPaused(false, false);
    // The stage tick moves on by the 5000 ms paused, so the 100 ms that passed before the pause
    // still count and 800 of the 900 remain.
    EXPECT_EQ(Encounter().stageTick, accepted + 5000);
    RunUntil(Encounter().stageTick + 899);
    EXPECT_EQ(LifeEncounterStage(), LifeStage::NightStarted);
    Frame(1);
    EXPECT_EQ(LifeEncounterStage(), LifeStage::NightOver);
    // The morning waits behind the black screen too: a pause holds it as well.
    const uint32_t morning = Encounter().stageTick;
    fg::SetPaused(true, false);
    Run(2000, 100);
    fg::SetPaused(false, false);
    EXPECT_EQ(Encounter().stageTick, morning + 2000);
}

TEST_F(LifeEncounterTest, TheResetEndsTheNightAndBringsTheScreenBack) {
    const Someone her = NightCall();
    Money() = 80;
    Greet(her);
    ASSERT_EQ(LifeEncounterStage(), LifeStage::NightStarted);
    // An entry put in by hand, so that finding the cooldowns empty after the reset shows they were
    // cleared and not merely never filled.
    lifeOffersSession.lifeAskCooldowns[99] = Now() + 5;
    ResetSession();
    EXPECT_EQ(LifeEncounterPersonId(), 0u);
    ASSERT_EQ(Fades().size(), 2u);
    EXPECT_EQ(Fades()[1].direction, 1);
    EXPECT_TRUE(lifeOffersSession.lifeAskCooldowns.empty());
    EXPECT_EQ(sideEventsSession.lifeAskGapUntil, 0u);
    // The reset came before the charge, so the night costs nothing.
    EXPECT_EQ(Money(), 80);
}

// ---- The child born through the night or the visit -------------------------------------------------

TEST_F(LifeEncounterTest, TheChildsTermShowsTheBirthNoticeOnceForEachChild) {
    PersonRecord& a = CreatePersonRecord(worldRecord, true);
    a.childStage = ChildStage::Expecting;
    a.childWaitMinutes = 10080 - 360;
    PersonRecord& b = CreatePersonRecord(worldRecord, true);
    b.childStage = ChildStage::Expecting;
    b.childWaitMinutes = 10;
    PersonRecord& dead = CreatePersonRecord(worldRecord, true);
    dead.childStage = ChildStage::Expecting;
    dead.alive = false;
    // 9720 + 359 = 10079, one minute short of the term, so nothing happens yet and no notice is
    // shown.
    AdvanceExpectedChildren(worldRecord, 359);
    EXPECT_EQ(a.childStage, ChildStage::Expecting);
    EXPECT_EQ(notice.endTick, 0u);
    AdvanceExpectedChildren(worldRecord, 510);
    EXPECT_EQ(a.childStage, ChildStage::Born);
    // 10079 + 510 would be 10589, but the count stops at the full term. The second mother simply
    // adds up to 879, and the dead one gains no minutes.
    EXPECT_EQ(a.childWaitMinutes, 10080u);
    EXPECT_EQ(b.childWaitMinutes, 10u + 359 + 510);
    EXPECT_EQ(dead.childWaitMinutes, 0u);
    EXPECT_EQ(notice.text, "ROMANCE_BIRTH");
    // Emptied so that an end tick of 0 after the next call proves that no new notice was set.
    notice = Notice{};
    AdvanceExpectedChildren(worldRecord, 10);  // born already: no second notice
    EXPECT_EQ(a.childWaitMinutes, 10080u);
    EXPECT_EQ(notice.endTick, 0u);
}
