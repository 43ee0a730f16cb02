// The reply engine. The seeds, scores, names and lines expected here were worked out with a separate
// script from the rules (lowbias32, the turn seed turns * 7 + meetings * 23 + id * 131 + encounters,
// the identity tables), not by running the engine.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "plugin/core/catalog.h"
#include "plugin/social/replies.h"
#include "tests/support/plugin_state.h"

namespace {

// One ped type for each of five voice classes. The class table in the first test shows which other
// types share them, such as 17 and 20 with kGang.
constexpr int32_t kCivilian = 4, kPolice = 6, kGang = 7, kStreet = 21, kEmergency = 18;

// The records live in the global worldRecord, so the state is reset on both sides of a test: ids
// start again at 1 and no score or count carries over. Loops whose rows use one id more than once
// call ResetPluginState themselves for the same reason.
struct RepliesTest : testing::Test {
    void SetUp() override { ResetPluginState(); }
    void TearDown() override { ResetPluginState(); }

    // Persons 1..id exist (household kinds as the world gives them); the record of id.
    PersonRecord& Person(uint32_t id) {
        while (PersonCount(worldRecord) < id) CreatePersonRecord(worldRecord, false);
        // Ids count from 1, so the index is one less. The loop only fills up: asking for a lower
        // id later gives the record that is already there, with whatever the test did to it.
        return worldRecord.persons[id - 1];
    }
    // The encounter state belongs to the caller. Passing the same one again makes the next turn of
    // one talk; a new one starts another encounter with the same person. By default the person may
    // not attack and speaks as a civilian.
    static ConversationReply Talk(PersonRecord& p, EncounterState& e, TalkKind kind, bool mayAttack = false,
                                  int32_t pedType = kCivilian) {
        return BuildConversationReply(p, e, kind, mayAttack, pedType);
    }
};

TEST_F(RepliesTest, TemperamentAndClassComeFromTheIdAndThePedType) {
    // lowbias32(id ^ 0xAC731) & 3 for ids 1..11.
    const Temperament expected[] = {Temperament::Warm,     Temperament::Easy,     Temperament::Warm,
                                    Temperament::Warm,     Temperament::Reserved, Temperament::Reserved,
                                    Temperament::Reserved, Temperament::Easy,     Temperament::Hothead,
                                    Temperament::Reserved, Temperament::Easy};
    for (uint32_t id = 1; id <= 11; ++id) EXPECT_EQ(GetTemperament(Person(id)), expected[id - 1]) << id;

    // The classes are no plain ranges: 17 and 20 are Gang, while 18 and 19 between them are
    // Emergency. A type of -1 falls to Civilian instead of failing.
    const struct {
        int32_t pedType;
        VoiceClass voiceClass;
    } classes[] = {{4, VoiceClass::Civilian}, {5, VoiceClass::Civilian},   {23, VoiceClass::Civilian},
                   {6, VoiceClass::Police},   {7, VoiceClass::Gang},       {17, VoiceClass::Gang},
                   {20, VoiceClass::Gang},    {18, VoiceClass::Emergency}, {19, VoiceClass::Emergency},
                   {21, VoiceClass::Street},  {22, VoiceClass::Street},    {-1, VoiceClass::Civilian}};
    for (const auto& c : classes) EXPECT_EQ(VoiceClassOfPedType(c.pedType), c.voiceClass) << c.pedType;
}

TEST_F(RepliesTest, AFreshReservedPersonIsAcceptedAtScoreFiveThenTellsItsNameThenTakesLeave) {
    // Person 19 is Reserved (-6); its first seed 1839206503 gives 1 mod 31: score -6 + 1 + 10 = 5.
    // Its turn limit is (lowbias32(19) & 3) + 2 = 3.
    PersonRecord& p = Person(19);
    // One state serves all three turns, because its turn count goes into the seed and is held
    // against the limit. The seed takes the counts as they stand before the turn, so the first
    // input is 0 * 7 + 0 * 23 + 19 * 131 + 0 = 2489.
    EncounterState e;
    ConversationReply r = Talk(p, e, TalkKind::Greet);
    EXPECT_EQ(r.result, ReplyResult::Accepted);
    EXPECT_EQ(r.line, "Iyi gunler! Mahallede bir tur mu atiyorsun?");  // seed mod 6 = 1
    EXPECT_EQ(r.lineTone, 1u);
    EXPECT_FALSE(r.over);
    // The limit is fixed at the first turn, and the turn that reaches it is the farewell: a limit
    // of 3 leaves two turns of talk.
    EXPECT_EQ(e.turnLimit, 3u);
    EXPECT_EQ(e.turns, 1u);
    // An accepted greeting gives 7 and an accepted later turn 5, hence 12 after the second turn.
    // The farewell gives nothing.
    EXPECT_EQ(p.affinity, 7);
    EXPECT_EQ(p.anger, 0u);  // -8 on anger 0 stays 0
    EXPECT_EQ(p.meetings, 1u);
    EXPECT_EQ(p.timesMet, 1u);
    EXPECT_EQ(p.encounters, 1u);
    EXPECT_EQ(p.lastResult, ReplyResult::Accepted);
    EXPECT_EQ(p.lastInteraction, InteractionKind::Talk);

    r = Talk(p, e, TalkKind::Greet);
    EXPECT_EQ(r.result, ReplyResult::Accepted);
    EXPECT_EQ(r.line, "Bu arada, ben David Z. Walker. Memnun oldum CJ.");
    EXPECT_EQ(r.lineTone, 0u);
    EXPECT_EQ(p.disclosures, kDisclosureName);
    EXPECT_EQ(p.talks, 1u);
    EXPECT_EQ(p.affinity, 12);
    EXPECT_FALSE(p.isContact);  // one talk point is not enough
    EXPECT_FALSE(r.newlyAcquainted);

    // Third turn: the limit is reached. Seed 222585658 & 15 = 10.
    r = Talk(p, e, TalkKind::Greet);
    EXPECT_EQ(r.result, ReplyResult::Ended);
    EXPECT_EQ(r.line, "Eve misafir gelecek. Hazirlik yapmam lazim.");
    EXPECT_TRUE(r.over);
    EXPECT_EQ(r.lineTone, 2u);
    EXPECT_TRUE(e.over);
    EXPECT_TRUE(e.closed);
    EXPECT_EQ(p.affinity, 12);
    // This count goes up with each of the three turns, the farewell included, so the seed moves on
    // even where the mood stays as it is.
    EXPECT_EQ(p.encounters, 3u);
    EXPECT_EQ(p.lastResult, ReplyResult::Ended);
}

// From 5 up the greeting is accepted, from -15 to 4 the person takes leave, and from -16 down it
// refuses. For person 9 the fixed part is -18 + 8 + 10 = 0, so its rows read directly as affinity
// / 3 - anger / 2: anger 32 gives -16, affinity 14 gives 4. Rounding -47 / 3 down to -16 would
// turn that row into a refusal.
TEST_F(RepliesTest, TheFirstTurnScoreDecidesBetweenGreetingFarewellAndRefusal) {
    // Score = temperament bonus + (seed mod 31) - anger / 2 + affinity / 3 + 10, signed, the
    // affinity's division truncated toward zero.
    const struct {
        const char* name;
        uint32_t id;
        uint32_t anger;
        int32_t affinity;
        ReplyResult result;
        const char* line;
    } cases[] = {
        // Person 6: Reserved, seed 2284385536 (0 mod 31, & 15 = 0): score 4.
        {"score 4 takes leave", 6, 0, 0, ReplyResult::Ended, "Ocakta yemek var, yakmadan eve yetiseyim. Gorusuruz!"},
        // Person 9: Hothead (-18), seed 2952392981 (8 mod 31, 5 mod 6, & 15 = 5).
        {"score -30 refuses", 9, 60, 0, ReplyResult::Refused, "Seninle konusmak istemiyorum."},
        {"score -15 takes leave", 9, 30, 0, ReplyResult::Ended, "Annem beni bekliyor. Simdilik musade isteyeyim."},
        {"score -16 refuses", 9, 32, 0, ReplyResult::Refused, "Seninle konusmak istemiyorum."},
        {"affinity -47 counts -15, not -16", 9, 0, -47, ReplyResult::Ended,
         "Annem beni bekliyor. Simdilik musade isteyeyim."},
        {"score 5 by affinity", 9, 0, 15, ReplyResult::Accepted, "Selam dostum. Hava almaya mi ciktin?"},
        {"score 4 by affinity", 9, 0, 14, ReplyResult::Ended, "Annem beni bekliyor. Simdilik musade isteyeyim."},
    };
    for (const auto& c : cases) {
        // Most rows use person 9 again. Its counts must be back at zero, or the seed would not be
        // the one the expected lines were worked out from.
        ResetPluginState();
        PersonRecord& p = Person(c.id);
        p.anger = c.anger;
        p.affinity = c.affinity;
        EncounterState e;
        const ConversationReply r = Talk(p, e, TalkKind::Greet);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name;
        // Leave and refusal close the encounter in the same way and with the same tone; they
        // differ in the result and the line.
        const bool accepted = c.result == ReplyResult::Accepted;
        EXPECT_EQ(r.over, !accepted) << c.name;
        EXPECT_EQ(e.over, !accepted) << c.name;
        EXPECT_EQ(e.closed, !accepted) << c.name;
        EXPECT_EQ(r.lineTone, accepted ? 1u : 2u) << c.name;
        // Only an accepted greeting changes the mood and counts a meeting.
        EXPECT_EQ(p.anger, c.anger) << c.name;
        EXPECT_EQ(p.affinity, accepted ? c.affinity + 7 : c.affinity) << c.name;
        EXPECT_EQ(p.meetings, accepted ? 1u : 0u) << c.name;
        EXPECT_EQ(p.lastResult, c.result) << c.name;
    }
}

TEST_F(RepliesTest, LaterTurnsTellJobFamilyAgeThenSmallTalk) {
    // Person 26: male, household Single (no spouse, no child), Marcus B. Rivera, 43, "Tezgahtar";
    // sibling Andre W. Rivera, mother Angela Y. Rivera, father Daniel X. Rivera.
    PersonRecord& p = Person(26);
    // Guards the table below: with a spouse or a child in the household, that relative would have
    // a turn too and the later rows would shift.
    ASSERT_EQ(p.householdKind, HouseholdKind::Single);
    p.disclosures = kDisclosureName;
    p.meetings = 3;
    p.talks = 5;
    // Four turns at 5 each bring 35 to 55, the least a friend needs, so newlyFriend comes with the
    // fourth row. That row already gets a friend's line, which works because the turn's 5 is added
    // before the line is picked; at 50 the person would not pass IsFriend.
    p.affinity = 35;
    // Encounters and meetings are part of the seed. At the fourth row, with 4 turns and 13
    // encounters, the input is 4 * 7 + 3 * 23 + 26 * 131 + 13 = 3516. With other starting counts
    // the small talk lines have to be worked out anew.
    p.encounters = 10;
    EncounterState e;
    // Starting at 1 passes over the greeting, and a limit of 7 keeps the five calls, turns 2 to 6,
    // clear of the farewell.
    e.turns = 1;
    e.turnLimit = 7;

    // The rows are one talk in order, each building on the record the row before it left. Telling
    // something gives 2 talk points (5, 7, 9, 11), small talk 1. The disclosure bits add up: the
    // job makes 0x003, the sibling adds 0x040, and the line about growing up and age adds 0x104,
    // two bits at once, for 0x147.
    const struct {
        const char* line;
        uint32_t tone;
        uint32_t talks;
        uint32_t disclosures;
        InteractionKind kind;
        bool newlyAcquainted;
        bool newlyFriend;
    } turns[] = {
        {"Tezgahtar olarak calisiyorum. Gecinip gidiyoruz.", 0, 7, 0x003, InteractionKind::Job, true, false},
        // Child and spouse are skipped: the household has none.
        {"Kardesimin adi Andre W. Rivera. Bir ara yine anlatirim.", 0, 9, 0x043, InteractionKind::Family, false, false},
        {"San Andreas'ta buyudum. 43 yasindayim; daha yapacak cok is var.", 0, 11, 0x147, InteractionKind::Talk, false,
         false},
        // Seed mod 12 = 11, and the person is a friend by now (affinity 55, 3 meetings, 11 talks).
        {"Bir gun isim duserse sana sorabilir miyim, dostum?", 8, 12, 0x147, InteractionKind::Talk, false, true},
        // Seed mod 12 = 0; small talk earns its point once per encounter.
        {"Sen de benim gibi mahallede tur atiyorsun galiba.", 6, 12, 0x147, InteractionKind::Talk, false, false},
    };
    int32_t affinity = 35;
    for (const auto& t : turns) {
        const ConversationReply r = Talk(p, e, TalkKind::Greet);
        affinity += 5;
        EXPECT_EQ(r.result, ReplyResult::Accepted) << t.line;
        EXPECT_EQ(r.line, t.line);
        EXPECT_EQ(r.lineTone, t.tone) << t.line;
        EXPECT_EQ(p.talks, t.talks) << t.line;
        EXPECT_EQ(p.disclosures, t.disclosures) << t.line;
        EXPECT_EQ(p.lastInteraction, t.kind) << t.line;
        EXPECT_EQ(r.newlyAcquainted, t.newlyAcquainted) << t.line;
        EXPECT_EQ(r.newlyFriend, t.newlyFriend) << t.line;
        EXPECT_EQ(p.affinity, affinity) << t.line;
        EXPECT_FALSE(r.over) << t.line;
    }
    EXPECT_TRUE(p.isContact);
    // The family flag is why the third row goes on to the age although both parents are still
    // untold. The small talk flag holds the fifth row at 12 talk points.
    EXPECT_EQ(e.flags, kEncounterFamilyTold | kEncounterSmallTalkCounted);

    // Each new encounter tells one more relative, until none is left.
    const char* const family[] = {"Annemin adi Angela Y. Rivera. Bir ara yine anlatirim.",
                                  "Babamin adi Daniel X. Rivera. Bir ara yine anlatirim.",
                                  "Aileyi de tanidin artik! Bir gun daha uzun otururuz."};
    // Two points for each parent, from 12 to 16. The closing line, with nobody left to name, gives
    // none.
    const uint32_t talks[] = {14, 16, 16};
    for (int i = 0; i < 3; ++i) {
        EncounterState fresh;
        // The new state carries no family flag, which lets the next relative through, and starting
        // at turn 1 again passes over the greeting.
        fresh.turns = 1;
        fresh.turnLimit = 7;
        const ConversationReply r = Talk(p, fresh, TalkKind::Greet);
        EXPECT_EQ(r.line, family[i]);
        EXPECT_EQ(p.talks, talks[i]) << family[i];
    }
    // 0x147 plus 0x008 and 0x010 for the two parents.
    EXPECT_EQ(p.disclosures, 0x15Fu);
}

TEST_F(RepliesTest, SmallTalkTakesTheClassLineOnEvenIndices) {
    // Fresh persons with name and job told, at their second turn: the seed lowbias32(7 + id * 131).
    const struct {
        uint32_t id;
        int32_t pedType;
        const char* line;
        uint32_t tone;
    } cases[] = {
        {8, kCivilian, "Benim gibi sakin bir gun isteyen cok kisi vardir.", 0},                // 11, not a friend: 6
        {1, kGang, "Mahallede gozum uzerinde. Bir sey olursa duyarim.", 0},                    // 10, & 1 = 0
        {7, kPolice, "Devriye uzun suruyor. Sen burada ne yapiyorsun?", 0},                    // 2, & 1 = 0
        {3, kStreet, "Dun komsu kedisini ariyordu. Kedi de adamin arabasinda uyuyormus!", 3},  // 1
        {5, kEmergency, "Mahalledeki dukkan yine el degistirmis. Duydun mu?", 4},              // 7
    };
    for (const auto& c : cases) {
        PersonRecord& p = Person(c.id);
        // Without the name bit this turn would tell the name, as person 19 does at its second
        // turn. Family and age do not come up either: a person with no meetings, talk points or
        // affinity does not go that far, unlike person 26, so the turn falls through to small
        // talk.
        p.disclosures = kDisclosureName | kDisclosureJob;
        EncounterState e;
        e.turns = 1;
        e.turnLimit = 5;
        const ConversationReply r = Talk(p, e, TalkKind::Greet, false, c.pedType);
        EXPECT_EQ(r.line, c.line) << c.id;
        EXPECT_EQ(r.lineTone, c.tone) << c.id;
        // The point for small talk. The ids in the table differ, so each record starts at 0
        // without a reset between the rows.
        EXPECT_EQ(p.talks, 1u) << c.id;
    }
}

// The input of the seed is 4 * 131 = 524 in every row, as romance, grudge and disclosures are no
// part of it; the rows differ by the table they pick from. A grudge of 50 comes before the
// partner's greeting, so that partner says goodbye. A told name is enough for the acquaintance's
// greeting; isContact is not set here.
TEST_F(RepliesTest, PartnersGrudgesAndKnownPersonsGreetTheirWay) {
    // Person 4: Warm, its first seed 21 mod 31, 1 mod 3, 4 mod 6, & 3 = 2, & 15 = 10.
    const struct {
        const char* name;
        uint32_t romanceStage;
        uint32_t grudge;
        uint32_t disclosures;
        ReplyResult result;
        const char* line;
    } cases[] = {
        {"partner", 3, 0, kDisclosureName, ReplyResult::Accepted, "Hey yakisikli! Seni ozledim."},
        {"acquaintance", 0, 0, kDisclosureName, ReplyResult::Accepted, "CJ, mahallede haber var mi?"},
        {"stranger", 0, 0, 0, ReplyResult::Accepted, "Merhaba. Bir sey mi soracaktin?"},
        {"grudge 50 takes leave at once", 0, 50, kDisclosureName, ReplyResult::Ended,
         "Eve misafir gelecek. Hazirlik yapmam lazim."},
        {"a partner with a grudge says goodbye", 3, 50, kDisclosureName, ReplyResult::Ended, "ROMANCE_GOODBYE"},
        {"grudge 49 still talks", 0, 49, kDisclosureName, ReplyResult::Accepted, "CJ, mahallede haber var mi?"},
    };
    for (const auto& c : cases) {
        ResetPluginState();
        PersonRecord& p = Person(4);
        p.romanceStage = c.romanceStage;
        p.grudge = c.grudge;
        p.disclosures = c.disclosures;
        EncounterState e;
        const ConversationReply r = Talk(p, e, TalkKind::Greet);
        EXPECT_EQ(r.result, c.result) << c.name;
        // The partner's farewell comes back as a catalogue key, where the other rows give the
        // spoken line itself.
        EXPECT_EQ(r.line, c.line) << c.name;
    }

    // A friend is greeted as one, and gets a longer talk: (lowbias32(3 * 17 + 4) & 3 = 2) + 4 turns.
    ResetPluginState();
    PersonRecord& friendly = Person(4);
    friendly.disclosures = kDisclosureName;
    // Being a friend follows from the counts: 60, 3 and 8 here against the least values 55, 3 and
    // 8. The meetings also go into the seed, 3 * 23 + 4 * 131 = 593.
    friendly.affinity = 60;
    friendly.meetings = 3;
    friendly.talks = 8;
    EncounterState e;
    const ConversationReply r = Talk(friendly, e, TalkKind::Greet);
    EXPECT_EQ(r.line, "Hey dostum! Bugun nasil gidiyor?");  // the seed of 3 meetings, & 3 = 3
    // The 3 in 3 * 17 is the number of meetings before this greeting adds its own. A friend's
    // limit lies between 4 and 7; person 19, a stranger, has 2 as its base and so a range of 2 to
    // 5.
    EXPECT_EQ(e.turnLimit, 6u);
}

TEST_F(RepliesTest, APoliceOfficerWarnsTwiceThenArrests) {
    // Person 10 as a police officer; seeds & 1: 1, then 0.
    PersonRecord& p = Person(10);
    p.romanceStage = 2;
    EncounterState e;
    ConversationReply r = Talk(p, e, TalkKind::Provoke, false, kPolice);
    EXPECT_EQ(r.result, ReplyResult::Refused);
    EXPECT_EQ(r.line, "Polisle dalga gecilmez. Geri cekil.");
    EXPECT_FALSE(r.over);
    EXPECT_FALSE(e.over);
    // Closed but not over: greeting is barred from here on, as CanGreet shows below, while the
    // same encounter still takes the next provocation.
    EXPECT_TRUE(e.closed);
    EXPECT_EQ(e.partingSaid, 1u);
    EXPECT_EQ(p.provocations, 1u);
    EXPECT_EQ(p.romanceStage, 0u);
    // The figures in this test fit one pattern: the grudge grows by 14, then affinity falls by 16
    // + grudge / 10 and anger rises by 25 + grudge / 5. A grudge of 14 gives 17 and 27; 28 gives
    // 18 and 30, so -35 and 57; 42 gives 20 and 33, so -55 and 90.
    EXPECT_EQ(p.grudge, 14u);
    EXPECT_EQ(p.affinity, -17);
    EXPECT_EQ(p.anger, 27u);
    EXPECT_EQ(p.lastInteraction, InteractionKind::Provoked);
    EXPECT_FALSE(CanGreet(e));

    r = Talk(p, e, TalkKind::Provoke, false, kPolice);
    EXPECT_EQ(r.line, "Beni sinama. Bu son uyari.");
    EXPECT_TRUE(r.over);  // anger 57
    EXPECT_EQ(p.anger, 57u);
    EXPECT_EQ(p.affinity, -35);
    EXPECT_EQ(p.blocked, 0u);

    // The count lives in the record: the third provocation, in a new encounter, arrests.
    EncounterState later;
    r = Talk(p, later, TalkKind::Provoke, false, kPolice);
    EXPECT_TRUE(r.arrest);
    EXPECT_EQ(r.result, ReplyResult::Refused);
    EXPECT_EQ(r.line, "Yeter! Tutuklaniyorsun. Eller basinin ustune!");
    EXPECT_TRUE(r.over);
    EXPECT_EQ(p.blocked, 1u);
    EXPECT_EQ(p.anger, 90u);
    EXPECT_EQ(p.affinity, -55);
    EXPECT_FALSE(r.contactLost);  // the player never knew the officer's name
    EXPECT_EQ(p.lastResult, ReplyResult::Refused);

    // Blocked: a fourth provocation is answered but never arrests or breaks again.
    r = Talk(p, later, TalkKind::Provoke, false, kPolice);
    EXPECT_FALSE(r.arrest);
    EXPECT_EQ(r.line, "Seninle isim yok. Uzaklas.");
    EXPECT_TRUE(r.over);
    EXPECT_EQ(p.provocations, 4u);
}

TEST_F(RepliesTest, ABreakTakesBackTheDisclosuresAndOnlyAContactIsLost) {
    const struct {
        const char* name;
        uint32_t disclosures;
        bool isContact;
        bool contactLost;
    } cases[] = {
        {"contact", kDisclosureName | kDisclosureJob, true, true},
        {"told only its name", kDisclosureName, false, false},
        {"stranger", 0, false, false},
    };
    for (const auto& c : cases) {
        ResetPluginState();
        PersonRecord& p = Person(10);
        p.disclosures = c.disclosures;
        p.isContact = c.isContact;
        // With two on record the next one is the third, which arrests. No earlier turns have to be
        // played, since the count is read from the record.
        p.provocations = 2;
        EncounterState e;
        const ConversationReply r = Talk(p, e, TalkKind::Provoke, false, kPolice);
        EXPECT_TRUE(r.arrest) << c.name;
        EXPECT_EQ(p.blocked, 1u) << c.name;
        EXPECT_EQ(p.disclosures, 0u) << c.name;
        EXPECT_FALSE(p.isContact) << c.name;
        // The loss is reported from isContact as it was before the break cleared it, so a told
        // name alone does not count.
        EXPECT_EQ(r.contactLost, c.contactLost) << c.name;
    }

    // A civilian acquaintance breaks at its threshold: 3 + (lowbias32(9 * 7 + 3) & 1 = 1) - 1 for a
    // hothead = 3.
    PersonRecord& p = Person(9);
    // Person 9 was created along with person 10 in the loop's last pass, and the loop changed
    // person 10 alone, so no reset is needed here.
    p.disclosures = kDisclosureName;
    p.isContact = true;
    p.provocations = 2;
    EncounterState e;
    // Without a ped type the person is a civilian: it breaks off and is blocked like the officer,
    // but nobody is arrested.
    const ConversationReply r = Talk(p, e, TalkKind::Provoke);
    EXPECT_FALSE(r.arrest);
    EXPECT_TRUE(r.contactLost);
    EXPECT_EQ(r.line, "Numarami sil, beni bir daha arama.");  // seed & 1 = 1
    EXPECT_EQ(p.blocked, 1u);
}

TEST_F(RepliesTest, ProvocationsAttackWarnOrPuzzle) {
    // Person 9: Hothead, first seed 2952392981: mod 3 = 2, mod 6 = 5, & 1 = 1.
    const struct {
        const char* name;
        uint32_t anger;
        uint32_t disclosures;
        bool mayAttack;
        ReplyResult result;
        const char* line;
        bool over;
    } cases[] = {
        {"a hothead attacks", 30, 0, true, ReplyResult::Attacks, "O lafi sana yedirecegim!", true},
        {"never at the first provocation of an acquaintance", 30, kDisclosureName, true, ReplyResult::Refused,
         "Bu ne simdi? Seni anlayamiyorum.", true},
        {"an armed person only warns", 30, 0, false, ReplyResult::Refused, "Uzak dur benden! Son kez soyluyorum.",
         true},
        {"below 50 an insult", 0, 0, false, ReplyResult::Refused, "Hadi, isine bak. Basimi agritma.", false},
    };
    for (const auto& c : cases) {
        ResetPluginState();
        PersonRecord& p = Person(9);
        // What counts is the anger after the provocation has added to it. From 30 it gets past 50,
        // which ends the encounter whether the person attacks, warns or is only puzzled; from 0 it
        // stays below, and the talk may go on.
        p.anger = c.anger;
        p.disclosures = c.disclosures;
        EncounterState e;
        // The caller decides whether an attack is possible at all. Without that permission the
        // same anger of the same person ends in a warning, as the first and third rows show.
        const ConversationReply r = Talk(p, e, TalkKind::Provoke, c.mayAttack);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name;
        EXPECT_EQ(r.over, c.over) << c.name;
        EXPECT_EQ(e.over, c.over || c.result == ReplyResult::Attacks) << c.name;
        EXPECT_EQ(p.lastResult, c.result) << c.name;
    }
}

TEST_F(RepliesTest, AProvocationAfterACalmingWeighsMore) {
    PersonRecord& p = Person(2);
    p.anger = 30;
    EncounterState e;
    // Both calls must share one state: the heavier weight hangs on its defused flag. The
    // provocation is still processed in full, although the calming has ended the encounter.
    Talk(p, e, TalkKind::Defuse);
    ASSERT_TRUE(e.defused);
    const uint32_t anger = p.anger;  // 30 - 24 = 6
    EXPECT_EQ(anger, 6u);
    Talk(p, e, TalkKind::Provoke);
    EXPECT_TRUE(e.provokedAfterDefuse);
    // For comparison, the officer's first provocation without a calming leaves a grudge of 14 and
    // adds 27 anger; here it is 36 and 47.
    EXPECT_EQ(p.grudge, 36u);
    EXPECT_EQ(p.affinity, -19);       // -(16 + 3)
    EXPECT_EQ(p.anger, 6u + 40 + 7);  // 40 + 36 / 5
}

// Calmed means 45 or less afterwards: 64 - 19 = 45 counts, 65 - 19 = 46 does not. The floor also
// works upwards: 20 - 19 = 1 is lifted to 18, and an anger of 10 rises to 18, so calming a person
// with a grudge can leave it angrier than before.
TEST_F(RepliesTest, CalmingLowersTheAngerDownToTheGrudgesFloor) {
    // Grudge 30: r = 24 - 5 = 19, floor 30 * 3 / 5 = 18. Person 2's seed & 3 = 1.
    const struct {
        uint32_t anger;
        uint32_t after;
        bool calmed;
    } cases[] = {{60, 41, true}, {65, 46, false}, {64, 45, true}, {20, 18, true}, {10, 18, true}};
    for (const auto& c : cases) {
        ResetPluginState();
        PersonRecord& p = Person(2);
        p.anger = c.anger;
        p.grudge = 30;
        EncounterState e;
        const ConversationReply r = Talk(p, e, TalkKind::Defuse);
        EXPECT_EQ(p.anger, c.after) << c.anger;
        EXPECT_EQ(r.calmed, c.calmed) << c.anger;
        EXPECT_EQ(r.line, "Peki CJ. Bir daha boyle konusma.") << c.anger;
        EXPECT_EQ(r.result, ReplyResult::Ended);
        EXPECT_TRUE(r.over);
        EXPECT_TRUE(e.over);
        EXPECT_TRUE(e.defused);
        EXPECT_FALSE(r.newlyAcquainted || r.newlyFriend);
        // Not a turn, not an encounter.
        EXPECT_EQ(e.turns, 0u);
        EXPECT_EQ(p.encounters, 0u);
        EXPECT_EQ(p.lastResult, ReplyResult::Ended);
    }
}

TEST_F(RepliesTest, ABlockedPersonRefusesGreetingAndCalmingWithoutAnyChange) {
    // Person 3 as a gang member with 4 encounters: lowbias32(3 * 131 + 4) & 1 = 1.
    PersonRecord& p = Person(3);
    p.blocked = 1;
    p.encounters = 4;
    p.anger = 70;
    // A copy of the whole record, compared as one, so that a change in a field this test does not
    // name is noticed too.
    const PersonRecord before = p;
    EncounterState e;
    for (TalkKind kind : {TalkKind::Greet, TalkKind::Defuse}) {
        const ConversationReply r = Talk(p, e, kind, false, kGang);
        EXPECT_EQ(r.line, "Seni duymuyorum bile.");
        EXPECT_EQ(r.result, ReplyResult::Refused);
        // Refused yet not over, unlike the refusal of an angry stranger at the first greeting,
        // which ends the encounter.
        EXPECT_FALSE(r.over);
        EXPECT_EQ(p, before);
        EXPECT_EQ(e.turns, 0u);
        EXPECT_FALSE(e.defused);
    }
    // A provocation is processed in full: the seed of 4 encounters gives & 1 = 1, mod 3 = 2.
    ConversationReply r = Talk(p, e, TalkKind::Provoke, false, kGang);
    EXPECT_EQ(r.line, "Seni duymuyorum bile.");
    EXPECT_TRUE(r.over);
    EXPECT_EQ(p.encounters, 5u);
    EXPECT_EQ(p.provocations, 1u);
    EncounterState other;
    // Together with the new encounter state this puts the seed's input back to 3 * 131 + 4 = 397,
    // so the remainders given above hold again. The anger is not put back: it has grown over both
    // provocations and stops at 100.
    p.encounters = 4;
    r = Talk(p, other, TalkKind::Provoke, true, kGang);
    EXPECT_EQ(r.result, ReplyResult::Attacks);  // anger 100 and it may attack
    EXPECT_EQ(r.line, "O lafi sana yedirecegim!");
}

TEST_F(RepliesTest, FriendTestAndRelationshipLabels) {
    // Every value sits exactly on its limit: 55, 3 and 8 are the least allowed, 44 and 39 the
    // most. Each change below moves one field by one step, so a miss can come from that field
    // alone.
    PersonRecord base;
    base.affinity = 55;
    base.meetings = 3;
    base.talks = 8;
    base.anger = 44;
    base.grudge = 39;
    EXPECT_TRUE(IsFriend(base));
    const struct {
        const char* name;
        void (*change)(PersonRecord&);
    } misses[] = {
        {"affinity 54", [](PersonRecord& p) { p.affinity = 54; }},
        {"2 meetings", [](PersonRecord& p) { p.meetings = 2; }},
        {"7 talks", [](PersonRecord& p) { p.talks = 7; }},
        {"anger 45", [](PersonRecord& p) { p.anger = 45; }},
        {"grudge 40", [](PersonRecord& p) { p.grudge = 40; }},
    };
    for (const auto& m : misses) {
        PersonRecord p = base;
        m.change(p);
        EXPECT_FALSE(IsFriend(p)) << m.name;
    }

    // The base passes as a friend, so the first two rows show that a romance stage goes before
    // friendship. A grudge of 40 takes the friendship away without touching the affinity, which
    // uncovers the labels below it. Tension starts at -21 and goes before the contact; at -20 the
    // contact shows again.
    const struct {
        const char* name;
        void (*change)(PersonRecord&);
        const char* label;
    } labels[] = {
        {"partner", [](PersonRecord& p) { p.romanceStage = 3; }, "Sevgili"},
        {"interested", [](PersonRecord& p) { p.romanceStage = 2; }, "Ilgi duyuyor"},
        {"friend", [](PersonRecord&) {}, "Arkadas"},
        {"affinity 55 with a grudge, a contact",
         [](PersonRecord& p) {
             p.grudge = 40;
             p.isContact = true;
         },
         "Tanidik"},
        {"affinity 55 with a grudge", [](PersonRecord& p) { p.grudge = 40; }, "Yabanci"},
        {"tense even as a contact",
         [](PersonRecord& p) {
             p.affinity = -21;
             p.isContact = true;
         },
         "Araniz gergin"},
        {"affinity -20 contact",
         [](PersonRecord& p) {
             p.affinity = -20;
             p.isContact = true;
         },
         "Tanidik"},
    };
    for (const auto& l : labels) {
        PersonRecord p = base;
        l.change(p);
        EXPECT_STREQ(GetRelationshipLabel(p), l.label) << l.name;
    }
    // A provocation ends a romance, and the label falls back.
    PersonRecord& partner = Person(4);
    partner.romanceStage = 3;
    EXPECT_STREQ(GetRelationshipLabel(partner), "Sevgili");
    EncounterState e;
    Talk(partner, e, TalkKind::Provoke);
    // One provocation does not bring the affinity below -20, so the label is the stranger's and
    // not the tense one.
    EXPECT_STREQ(GetRelationshipLabel(partner), "Yabanci");
}

TEST_F(RepliesTest, AnInvalidFamilyLinkThrowsBeforeAnyChange) {
    PersonRecord& p = Person(3);
    // A family link has to point to a lower id; for person 3 that leaves 1 and 2.
    p.familyOrigin = 5;  // not an earlier person
    p.familyRole = FamilyRole::Mother;
    const PersonRecord before = p;
    EncounterState e;
    EXPECT_THROW(Talk(p, e, TalkKind::Greet), std::runtime_error);
    // The link is checked before the turn counts anything, so a caller that catches the exception
    // still holds the record and the encounter as they were.
    EXPECT_EQ(p, before);
    EXPECT_EQ(e.turns, 0u);
}

TEST_F(RepliesTest, EveryLineIsARowOfTheShippedTable) {
    // VELMARRA_SOURCE_DIR has to be a string literal from the build, as it is joined to the path
    // at compile time. Binary mode hands the line ends to the loader as they are in the file.
    std::ifstream in(VELMARRA_SOURCE_DIR "/data/languages.tsv", std::ios::binary);
    LanguageCatalog catalog;
    LoadLanguageCatalog(catalog, in);
    std::vector<const char*> lines;
    // The lengths are passed by hand and must follow the tables: too small a number leaves lines
    // unchecked, too large a one reads past the end.
    auto add = [&](const char* const* table, size_t n) { lines.insert(lines.end(), table, table + n); };
    add(FarewellLines, 16);
    add(StrangerGreetings, 6);
    add(KnownGreetings, 4);
    add(FriendGreetings, 4);
    add(PartnerGreetings, 3);
    add(SmallTalkLines, 12);
    add(CalmLines, 4);
    add(InsultLines, 6);
    add(AttackLines, 3);
    for (auto* table :
         {&ClassGreetings, &ClassSmallTalk, &FirstProvokeLines, &ProvokeWarnings, &BreakLines, &RefusalLines}) {
        for (const auto& row : *table) add(row, 2);
    }
    lines.insert(lines.end(),
                 {kArrestLine, kLastWarningLine, kFirstTurnRefusalLine, kPartnerFarewellKey, kFamilyAllToldLine,
                  "Sevgili", "Ilgi duyuyor", "Arkadas", "Araniz gergin", "Tanidik", "Yabanci"});
    size_t checked = 0;
    for (const char* line : lines) {
        // The class tables may have empty places. They are passed over here and do not count
        // towards the sum below.
        if (line == nullptr) continue;
        EXPECT_EQ(catalog.rows.count(line), 1u) << line;
        ++checked;
    }
    // 58 lines from the nine plain tables, 46 from the class tables, and 11 from the list above:
    // five constants and six relationship labels, 115 together. A class line that becomes null
    // would be skipped silently in the loop; this sum is what notices it. Adding a line means
    // changing its number here.
    EXPECT_EQ(checked, 16u + 6 + 4 + 4 + 3 + 12 + 4 + 6 + 3 + 46 + 11);  // no class line left out
    // The composed lines match the table's template rows, so that they are translated.
    for (const std::string composed :
         {"Bu arada, ben David Z. Walker. Memnun oldum CJ.", "Tezgahtar olarak calisiyorum. Gecinip gidiyoruz.",
          "Kardesimin adi Andre W. Rivera. Bir ara yine anlatirim.", "Cocugumun adi A. Bir ara yine anlatirim.",
          "Esimin adi A. Bir ara yine anlatirim.", "Annemin adi A. Bir ara yine anlatirim.",
          "Babamin adi A. Bir ara yine anlatirim.",
          "San Andreas'ta buyudum. 43 yasindayim; daha yapacak cok is var."}) {
        // Composed lines hold a name, a job or an age, so they cannot be looked up as rows. One
        // template that fits is enough, whichever it is; the captured parts are not checked.
        bool matched = false;
        for (const LanguageRow& row : catalog.templates) {
            std::vector<std::string> captures;
            if (MatchTemplate(row.key, composed, captures)) matched = true;
        }
        EXPECT_TRUE(matched) << composed;
    }
}

}  // namespace
