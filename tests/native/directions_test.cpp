// Directions and the bus fare over the fake game: the offer (the nearest suitable person, in
// space), the request line, the two greetings of a Directions scene, the fare paid and declined,
// the thanks by name and the once-per-kind reward, what ends a waiting scene, and the pause.
#include <string>

#include "plugin/core/lowbias32.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/family.h"
#include "plugin/social/directions.h"
#include "tests/native/side_fixture.h"

namespace {

using namespace side;

// A test finds the expected line with Lowbias32(person id) % 3, so the order of the entries counts
// and the length has to stay equal to that divisor.
const char* const kDirectionsRequests[3] = {
    "Hey dostum, buraya yabanciyim. Bir yer sorabilir miyim?",
    "Bir dakikani alabilir miyim? Yolumu kaybettim galiba.",
    "Buralari biliyor musun? Bir yere nasil gidecegimi soracaktim.",
};
// Picked by the same hash of the person id as the table above. The 20 in each text is the amount
// that the payment test moves from Money() to the person's cash.
const char* const kFareRequests[3] = {
    "Dostum, cuzdanimi evde unutmusum. Otobus icin 20 dolar verebilir misin?",
    "Vardiyaya yetismem lazim ama yol param eksik. 20 dolar yardim eder misin?",
    "Eve donmem gerekiyor. Bilet icin 20 dolarim eksik, el atar misin?",
};
// One answer for every refusal tested here: too little money, a person whose cash has no room, and
// money that belongs to no player.
constexpr const char* kDeclined = "Sorun degil dostum. Belki baska biri yardimci olur.";

// A scene runs in a fixed order: a person is placed, the offer picks them and gives them a Wait
// task in slot 3, and greetings then move the scene on. Directions takes two greetings, the fare
// one. When the scene ends, its person id is 0 again and slot 3 is empty. The helpers cover the
// first steps, so that each test begins at the point it is about.
class DirectionsTest : public SideTest {
protected:
    // The default place, 5 units off, lies inside the 3 to 25 units within which an offer is made.
    // The person returned is the asker only if nobody suitable stands nearer, hence the second
    // check.
    Someone Offered(SideEventKind kind, fg::FVec at = {0, 5, 0}) {
        const Someone s = Stranger(at);
        EXPECT_TRUE(OfferSideEvent(Pool(), Player(), kind));
        EXPECT_EQ(DirectionsScenePersonId(), s.id);
        return s;
    }
    // Focus on the person and greet once the cooldown allows it.
    void Greet() {
        // The key is not released here, so focus is still held at a second Greet and in whatever
        // the test does next.
        Hold(kFocusKey, true);
        // 3000 ms outlasts the 2800 ms cooldown that the first greeting sets; with a shorter run
        // the second greeting could still fall inside it.
        Run(3000);
        Press(kGreetKey);
    }
    // The thanks quote the name from the Self entry of the family worked out from the person's
    // record, so the expected text has to come from there too.
    std::string FullName(uint32_t id) { return GetFamily(Person(id))[FamilyRole::Self].name; }
};

TEST_F(DirectionsTest, AskingTheWayTakesTwoGreetingsAndIsRewardedOnce) {
    RemoveArchive();
    // Taken before the scene, because the reward is checked as a gain of 4 and not as a total.
    const int32_t honor = worldRecord.honor;
    const Someone s = Offered(SideEventKind::Directions);
    const fg::TaskInfo* wait = Slot3(s.slot);
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->type, fg::task::Wait);
    // In milliseconds: the 150 s after which an unanswered scene ends.
    EXPECT_EQ(wait->args[0], 150000u);
    EXPECT_EQ(Subtitle().line, kDirectionsRequests[Lowbias32(s.id) % 3]);
    EXPECT_EQ(notice.text, "Yakininda yardim isteyen biri var. ALT ile odaklan, G ile konus.");
    // The kind number in the log is also the bit number in helpsGiven: kind 1 is checked below as
    // 1u << 1.
    EXPECT_EQ(CountLog("SIDE offered kind=1 identity=" + std::to_string(s.id)), 1u);

    // The first greeting gets the question.
    Greet();
    EXPECT_TRUE(DirectionsSceneAsked());
    EXPECT_EQ(Subtitle().line, "Ana yola cikmam gerekiyor. Su tabelalari takip etsem olur mu?");
    // Cooldown() is a point in time, not a duration, so it is compared with the clock plus 2800
    // ms.
    EXPECT_EQ(Cooldown(), Now() + 2800);
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::Puzzled, Played()[0]));
    // The question alone earns nothing and saves nothing; the record changes only when the second
    // greeting completes the help.
    EXPECT_EQ(Person(s.id).helpsGiven, 0u);
    EXPECT_EQ(Saves(), 0u);

    // The second the thanks, by name, and the reward.
    Greet();
    EXPECT_EQ(DirectionsScenePersonId(), 0u);
    EXPECT_EQ(Subtitle().line, "Tabelalari takip edecegim. Ben " + FullName(s.id) + ". Sag ol CJ, iyi ki sordum.");
    const PersonRecord& p = Person(s.id);
    EXPECT_EQ(p.helpsGiven, 1u << 1);
    // From 0 a Directions help adds 16. With the talks it also adds, that is just enough to make
    // the person a contact.
    EXPECT_EQ(p.affinity, 16);
    EXPECT_EQ(p.lastInteraction, InteractionKind::Helped);
    EXPECT_TRUE(p.isContact);
    EXPECT_EQ(worldRecord.honor, honor + 4);
    EXPECT_EQ(Saves(), 1u);
    EXPECT_EQ(CountLog("SIDE completed identity=" + std::to_string(s.id)), 1u);
    // The Wait task given by the offer is gone, so the person is free for the next offer below.
    EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u);
    ASSERT_EQ(Played().size(), 2u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::WhatsUp, Played()[1]));

    // Never asked again for the way; the fare is another help.
    EXPECT_FALSE(OfferSideEvent(Pool(), Player(), SideEventKind::Directions));
    EXPECT_TRUE(OfferSideEvent(Pool(), Player(), SideEventKind::BusFare));
}

TEST_F(DirectionsTest, ANewArrivalAsksAboutSanFierro) {
    // The stub answers 2 for every position, so it does not matter whose place is looked up. Both
    // the question and the voice clip differ from those of the test above.
    fg::Game().regionAt = [](fg::FVec) { return 2; };
    Offered(SideEventKind::Directions);
    Greet();
    EXPECT_EQ(Subtitle().line, "San Fierro'ya yeni geldim. Tabelalari takip edersem ana yola cikar miyim?");
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::AskWay, Played()[0]));
}

TEST_F(DirectionsTest, TheFareIsPaidWithTheFirstGreetingOrPolitelyDeclined) {
    // Two limits decide the payment. The player needs at least 20, so 20 pays and 19 does not. The
    // person's cash is an int16_t and must hold the sum: 32747 + 20 = 32767 just fits, while 32748
    // + 20 would overflow and is declined. Negative cash is raised to 0 first, so -5 ends at 20
    // and not at 15.
    const struct {
        const char* name;
        int32_t money;
        int16_t cash;
        bool paid;
        int16_t cashAfter;
    } cases[] = {
        {"$5000", 5000, 100, true, 120},
        {"exactly $20", 20, 0, true, 20},
        {"$19", 19, 0, false, 0},
        {"negative cash counts as none", 100, -5, true, 20},
        {"cash 32747", 100, 32747, true, 32767},
        {"cash 32748", 100, 32748, false, 32748},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a new world, since the counts of saves and played clips below are those
        // of a single scene.
        Fresh();
        RemoveArchive();
        const Someone s = Offered(SideEventKind::BusFare);
        EXPECT_EQ(Subtitle().line, kFareRequests[Lowbias32(s.id) % 3]);
        // Set after the offer, which shows that the amounts are read when the player greets and
        // not when the person asks.
        Money() = c.money;
        fg::PedField<int16_t>(s.slot, fg::ped::Cash) = c.cash;
        // A copy, not a reference: it is compared with the live record after the greeting.
        const PersonRecord before = Person(s.id);
        Greet();
        // Paid or declined, one greeting ends the fare scene and empties slot 3.
        EXPECT_EQ(DirectionsScenePersonId(), 0u);
        EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u);
        EXPECT_EQ(fg::PedField<int16_t>(s.slot, fg::ped::Cash), c.cashAfter);
        if (c.paid) {
            EXPECT_EQ(Money(), c.money - 20);
            EXPECT_EQ(notice.text, "Yol parasi icin 20 dolar verdin.");
            EXPECT_EQ(Subtitle().line, "Cok sag ol CJ! Ben " + FullName(s.id) + ". Yetismemi sagladin.");
            EXPECT_EQ(Person(s.id).affinity, 18);
            EXPECT_EQ(Person(s.id).lastInteraction, InteractionKind::PaidFare);
            EXPECT_EQ(Person(s.id).helpsGiven, 1u << 2);
            EXPECT_EQ(Saves(), 1u);
        } else {
            EXPECT_EQ(Money(), c.money);
            EXPECT_EQ(Subtitle().line, kDeclined);
            // The whole record is compared, so a refusal costs no affinity and leaves the help bit
            // clear.
            EXPECT_EQ(Person(s.id), before);
            EXPECT_EQ(Saves(), 0u);
            ASSERT_EQ(Played().size(), 1u);
            EXPECT_TRUE(IsClipOf(VoiceClipCategory::Resigned, Played()[0]));
        }
    }
}

TEST_F(DirectionsTest, AFareIsNotPaidFromMoneyThatIsNotThePlayers) {
    const Someone s = Offered(SideEventKind::BusFare);
    // Money() stays at 5000, plenty for the fare, so only the cleared player ped can be the reason
    // for the refusal.
    fg::Mem<uint32_t>(fg::at::PlayerInfoPed) = 0;
    Greet();
    EXPECT_EQ(Money(), 5000);
    EXPECT_EQ(Subtitle().line, kDeclined);
    EXPECT_EQ(Person(s.id).helpsGiven, 0u);
}

TEST_F(DirectionsTest, AGreetingForSomebodyElseIsNotTaken) {
    // The asker is placed and offered first. The other person then appears nearer, at 4 units
    // against 12, and draws the focus without taking over the scene.
    const Someone asker = Offered(SideEventKind::Directions, {0, 12, 0});
    const Someone other = Stranger({0, 4, 0});
    Hold(kFocusKey, true);
    Run(3000);
    // Without this the refusal below could come from having no focus at all, and would prove
    // nothing about the wrong person.
    ASSERT_EQ(encounterSession.focusPersonId, other.id);
    // Called directly instead of through the greet key, so that the return value can be seen:
    // false means the greeting was not used up.
    EXPECT_FALSE(AnswerDirectionsRequest(Player()));
    EXPECT_FALSE(DirectionsSceneAsked());
    EXPECT_EQ(DirectionsScenePersonId(), asker.id);
}

TEST_F(DirectionsTest, TheNearestSuitablePersonIsAsked) {
    // Both distance limits are included, and the distance is taken in space: 25 in the plane and 1
    // up gives the root of 626, about 25.02, which is too far. Anger must be below 30. Only the
    // bit of the offered kind in helpsGiven rules a person out.
    const struct {
        const char* name;
        fg::FVec at;
        // Run after the person is placed, since the changes need their id or slot.
        std::function<void(const Someone&)> setup;
        bool offered;
    } cases[] = {
        {"exactly 3 units", {0, 3, 0}, [](const Someone&) {}, true},
        {"2.9 units", {0, 2.9f, 0}, [](const Someone&) {}, false},
        {"exactly 25 units", {0, 25, 0}, [](const Someone&) {}, true},
        {"25 in the plane and 1 up", {0, 25, 1}, [](const Someone&) {}, false},
        {"anger 30", {0, 5, 0}, [this](const Someone& s) { Person(s.id).anger = 30; }, false},
        {"anger 29", {0, 5, 0}, [this](const Someone& s) { Person(s.id).anger = 29; }, true},
        {"robbed", {0, 5, 0}, [this](const Someone& s) { Person(s.id).robbed = 1; }, false},
        {"blocked", {0, 5, 0}, [this](const Someone& s) { Person(s.id).blocked = 1; }, false},
        {"dead in the record", {0, 5, 0}, [this](const Someone& s) { Person(s.id).alive = false; }, false},
        {"dying", {0, 5, 0}, [this](const Someone& s) { Health(s.slot) = 0; }, false},
        {"indoors", {0, 5, 0}, [](const Someone& s) { fg::PedField<uint8_t>(s.slot, 0x2F) = 1; }, false},
        {"slot 3 taken", {0, 5, 0}, [](const Someone& s) {
             // A task already in slot 3 makes the person unsuitable; the offer does not replace
             // it.
             fg::SetPrimaryTaskSlot(s.slot, 3, fg::MakeTask(fg::task::Wait));
         }, false},
        {"the kind's help given", {0, 5, 0}, [this](const Someone& s) { Person(s.id).helpsGiven = 1u << 1; }, false},
        {"another kind's help given", {0, 5, 0}, [this](const Someone& s) { Person(s.id).helpsGiven = 1u << 2; }, true},
        {"out of sight", {70, 5, 0}, [](const Someone&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Someone s = Stranger(c.at);
        c.setup(s);
        EXPECT_EQ(OfferSideEvent(Pool(), Player(), SideEventKind::Directions), c.offered);
        EXPECT_EQ(DirectionsScenePersonId(), c.offered ? s.id : 0u);
        // A refusal has to come before the game is asked for a task, or there would be a task that
        // nobody holds.
        if (!c.offered) { EXPECT_TRUE(fg::CallsOf("HostAllocTask").empty()); }
    }

    // Of two the nearer; on equal distances the earlier slot.
    Fresh();
    // The farther person is placed first to get the earlier slot. A search that stopped at the
    // first suitable person would choose them and fail here.
    const Someone far = Stranger({0, 9, 0});
    const Someone near = Stranger({0, 6, 0});
    ASSERT_LT(far.slot, near.slot);
    EXPECT_TRUE(OfferSideEvent(Pool(), Player(), SideEventKind::Directions));
    EXPECT_EQ(DirectionsScenePersonId(), near.id);
    Fresh();
    // Mirrored in x, both stand at the root of 45, about 6.71 units, so only the slot order can
    // decide.
    const Someone first = Stranger({3, 6, 0});
    Stranger({-3, 6, 0});
    EXPECT_TRUE(OfferSideEvent(Pool(), Player(), SideEventKind::BusFare));
    EXPECT_EQ(DirectionsScenePersonId(), first.id);

    // No task from the game: no offer.
    Fresh();
    Stranger({0, 5, 0});
    fg::Game().failAllocTask = true;
    EXPECT_FALSE(OfferSideEvent(Pool(), Player(), SideEventKind::Directions));
    // A failed allocation must not leave a scene begun without its task.
    EXPECT_EQ(DirectionsScenePersonId(), 0u);
}

TEST_F(DirectionsTest, WhatEndsAWaitingScene) {
    // The person stands at y = 5, so a player at 105.1 is 100.1 away, and one at 105 and 2 up is
    // the root of 10004, about 100.02, away. Both are past the limit of 100. Anger ends a scene
    // only from 40, though it prevents an offer from 30.
    const struct {
        const char* name;
        std::function<void(const Someone&)> act;
    } cases[] = {
        {"150 s pass", [this](const Someone&) { Run(150250, 250); }},
        {"the person goes indoors", [](const Someone& s) { fg::PedField<uint8_t>(s.slot, 0x2F) = 3; }},
        {"anger 40", [this](const Someone& s) { Person(s.id).anger = 40; }},
        {"100.1 units away", [this](const Someone&) { MovePlayer({0, 105.1f, 0}); }},
        {"100 in the plane and 2 up", [this](const Someone&) { MovePlayer({0, 105, 2}); }},
        {"the person dies", [this](const Someone& s) { Health(s.slot) = 0; }},
        {"the person leaves", [](const Someone& s) { fg::FreePed(s.slot); }},
        {"a provocation", [this](const Someone&) {
             // The provocation needs the person in focus, so the key is held and time passes
             // before it is pressed.
             Hold(kFocusKey, true);
             Run(3000);
             Press(kProvokeKey);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Someone s = Offered(SideEventKind::Directions);
        c.act(s);
        // Most rows only change a field; the scene notices that when a frame runs.
        Frame();
        EXPECT_EQ(DirectionsScenePersonId(), 0u);
        // A freed ped has no task slot worth reading. The name is made a std::string because
        // comparing two char pointers would compare addresses.
        if (std::string(c.name) != "the person leaves") { EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u); }
    }
    // Within the limits it goes on.
    Fresh();
    const Someone s = Offered(SideEventKind::Directions);
    // All three limits are approached at once: exactly 100 units, anger 39, and 149.5 of the 150
    // s.
    MovePlayer({0, 105, 0});
    Person(s.id).anger = 39;
    Run(149500, 250);
    EXPECT_EQ(DirectionsScenePersonId(), s.id);
}

TEST_F(DirectionsTest, APauseDoesNotRunTheWaitOn) {
    const Someone s = Offered(SideEventKind::BusFare);
    Run(100000, 250);
    fg::SetPaused(true, false);
    Run(60000, 250);
    fg::SetPaused(false, false);
    // Unpaused time is now 100 + 49.5 = 149.5 s and the scene still waits; with the 60 s of pause
    // counted it would have ended long ago. The 750 ms below bring it to 150.25 s.
    Run(49500, 250);
    EXPECT_EQ(DirectionsScenePersonId(), s.id);
    Run(750, 250);
    EXPECT_EQ(DirectionsScenePersonId(), 0u);
}

TEST_F(DirectionsTest, TheHelpRewardOncePerKindAndTheJournalRule) {
    // Directions and the beggar add 16, the fare 18, up to a ceiling of 100: -10 + 18 = 8, and 95
    // + 18 stops at 100. At three talks an affinity of 15 does not make a contact and 16 does; an
    // earlier battery help does so even at 6.
    const struct {
        const char* name;
        SideEventKind kind;
        int32_t affinity;
        uint32_t talks, batteryHelps;
        int32_t affinityAfter;
        bool contact;
        InteractionKind last;
    } cases[] = {
        {"directions from -10", SideEventKind::Directions, -10, 0, 0, 6, false, InteractionKind::Helped},
        {"fare from -10", SideEventKind::BusFare, -10, 0, 0, 8, false, InteractionKind::PaidFare},
        {"battery fixed before", SideEventKind::Directions, -10, 0, 1, 6, true, InteractionKind::Helped},
        {"from 0: 16 and three talks", SideEventKind::Directions, 0, 0, 0, 16, true, InteractionKind::Helped},
        {"from 95", SideEventKind::BusFare, 95, 7, 0, 100, true, InteractionKind::PaidFare},
        {"a beggar", SideEventKind::Beggar, -1, 0, 0, 15, false, InteractionKind::Helped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PersonRecord p;
        p.id = 9;
        p.affinity = c.affinity;
        p.talks = c.talks;
        p.batteryHelps = c.batteryHelps;
        p.meetings = 999999;
        EXPECT_TRUE(ApplyHelpBonus(p, c.kind));
        EXPECT_EQ(p.affinity, c.affinityAfter);
        EXPECT_EQ(p.isContact, c.contact);
        EXPECT_EQ(p.lastInteraction, c.last);
        EXPECT_EQ(p.helpsGiven, 1u << static_cast<uint32_t>(c.kind));
        EXPECT_TRUE(HasDisclosure(p, kDisclosureName));
        // One help counts as three talks, which is how somebody never spoken to can become a
        // contact at once.
        EXPECT_EQ(p.talks, c.talks + 3);
        EXPECT_EQ(p.meetings, 1000000u);
        const PersonRecord after = p;
        // The help bit set by the first call turns the second away before it changes anything, so
        // the whole record is compared.
        EXPECT_FALSE(ApplyHelpBonus(p, c.kind));
        EXPECT_EQ(p, after);
    }
}

}  // namespace
