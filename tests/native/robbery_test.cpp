// Robbery and flight over the fake game: the weapon's threat and the person's roll, a robbery from
// the Rob key to the victim's flight (money moved and capped, memory, honor, news, one save, the log
// line), every refusal, each answer of the victim, the flee queue, and what story play and the
// session reset leave of it.
#include <functional>
#include <string>
#include <vector>

#include "plugin/core/lowbias32.h"
#include "plugin/host/entity.h"
#include "plugin/host/tasks.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/family.h"
#include "plugin/social/replies.h"
#include "plugin/social/robbery.h"
#include "tests/native/street_fixture.h"

namespace {

using namespace street;
using fg::Mem;

// These texts are compared whole, so a change of wording in the plug-in has to be repeated here.
// This one and the next are shown as notices; the others are subtitle lines spoken by the victim.
constexpr const char* kTooFar = "Soymak icin kisiye biraz daha yaklas (4 metreden az).";
constexpr const char* kBusy = "Bu kisi su an mesgul.";
constexpr const char* kAlreadyRobbed = "Sana verecek baska bir seyim yok. Uzak dur benden!";
// Said when the victim complies and has cash but no money can move, for instance because the
// player is at the money limit. A victim without cash says the next line instead.
constexpr const char* kNothingTaken = "Ustume gelme! Benden bir sey alamazsin.";
constexpr const char* kEmptyPockets = "Bak, ceplerim bos! Param yok, ne olur birak beni.";
constexpr const char* kFightBack = "Yanlis kisiye bulastin! Simdi goreceksin!";
// The line of a victim whose roll says fight but whose attack task could not be given, as when
// slot 3 is already taken.
constexpr const char* kNoFight = "Beni rahat birak! Burada durmayacagim!";
constexpr const char* kFleeing = "Imdat! Uzak dur benden!";
constexpr const char* kRefusing = "Sana tek kurus yok! Git isine!";

// The roll the person's answer is decided by.
uint32_t RollOf(const PersonRecord& p) { return Lowbias32(p.encounters * 13u + p.id * 719u) % 100u; }

// Gives the person an encounter count whose roll satisfies the predicate.
void SetRoll(PersonRecord& p, const std::function<bool(uint32_t)>& wanted) {
    // The id is fixed, so the encounter count is the only input left to vary: for id 1 the hash
    // gets 719, 732, 745 and so on. The person's former count is overwritten, and FAIL leaves only
    // this helper, not the test that called it.
    for (uint32_t e = 0; e < 100000; ++e) {
        p.encounters = e;
        if (wanted(RollOf(p))) return;
    }
    FAIL() << "no such roll";
}

// The first person id of the temperament.
uint32_t IdOf(bool hothead) {
    // The loop has no upper bound; it ends because ids of both kinds exist. Only the id is set on
    // the record, so the temperament must follow from the id and the default fields.
    for (uint32_t id = 1;; ++id) {
        PersonRecord p;
        p.id = id;
        if ((GetTemperament(p) == Temperament::Hothead) == hothead) return id;
    }
}

class RobberyTest : public StreetTest {
protected:
    // A person within reach, with cash, and a loaded pistol in the player's hand, aimed: a threat
    // of 78, so that every roll below 59 complies, whatever the temperament.
    Someone MeetVictim(int16_t cash = 1000) {
        const Someone s = Meet();
        fg::PedField<int16_t>(s.slot, fg::ped::Cash) = cash;
        // The loaded pistol counts 70 and aiming adds 8. At 78 a calm unarmed victim complies
        // below 83 and an unarmed hothead below 59, which is where the 59 in the tests comes from.
        // It does not hold for an armed victim: there the limits are 53 and 29.
        ArmPlayer(22, 17);
        Hold(kAimKey, true);
        return s;
    }
    HostPed* Player() { return PedAt(fg::kPlayerSlot); }
    // Calls the robbery directly, without a key press or a frame, so the clock stands still and
    // whatever changed was changed by this one call.
    void Rob() { AttemptRobbery(HostPedPool(), Player()); }
    int16_t Cash(int slot) { return fg::PedField<int16_t>(slot, fg::ped::Cash); }
    // Returns a reference, so a test can set the player's money as well as read it; Cash gives a
    // copy.
    int32_t& Money() { return Mem<int32_t>(fg::at::PlayerMoney); }
    const fg::TaskInfo* Slot3(int slot) { return fg::FindTask(fg::PrimaryTask(slot, 3)); }
    size_t RobberyLines() {
        size_t n = 0;
        // With a start position of 0, rfind can match only at the beginning of the line, so this
        // counts lines that start with the word and not those that merely contain it.
        for (const std::string& line : LogMessages()) n += line.rfind("ROBBERY ", 0) == 0 ? 1 : 0;
        return n;
    }
};

// ---- Threat and roll ------------------------------------------------------------------------------

TEST_F(RobberyTest, TheWeaponInHandSetsTheThreat) {
    // Ammunition matters only for some types: 22 falls from 70 to 38 when empty and 16 from 85 to
    // 30, while 19, 21, 40 and 46 stay at the bare-hand 5 even with ammunition. The empty rows
    // guard against rating a weapon by its type alone.
    const struct {
        uint32_t type, ammo;
        uint32_t threat;
    } cases[] = {
        {0, 0, 5},   {1, 0, 5},   {2, 0, 28},  {3, 0, 28},  {4, 0, 42},  {5, 0, 28},  {8, 0, 42},
        {9, 0, 42},  {10, 0, 28}, {15, 0, 28}, {16, 1, 85}, {16, 0, 30}, {17, 3, 85}, {18, 0, 30},
        {19, 9, 5},  {21, 9, 5},  {22, 1, 70}, {22, 0, 38}, {29, 30, 70}, {34, 0, 38}, {35, 2, 85},
        {39, 0, 30}, {40, 5, 5},  {46, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Every type goes into the same slot 5, so the threat has to come from the type and
        // ammunition found in the current slot, not from the slot's number.
        ArmPlayer(c.type, c.ammo, 5);
        EXPECT_EQ(PlayerWeaponThreat(Player()), c.threat);
    }
    // A current slot beyond the thirteen is bare hands, whatever slot 12 holds.
    ArmPlayer(22, 17, 12);
    EXPECT_EQ(PlayerWeaponThreat(Player()), 70u);
    // The valid slots are 0 to 12, so 13 is the first one outside. The loaded pistol stays in slot
    // 12; a check that clamped the index instead of rejecting it would still give 70.
    fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ped::CurrentWeapon) = 13;
    EXPECT_EQ(PlayerWeaponThreat(Player()), 5u);
}

TEST_F(RobberyTest, TheRollDecidesTheAnswer) {
    // The rows fit one sum: 25 plus three quarters of the threat, less 30 for an armed victim and
    // 24 for a hothead, kept within 8 to 92. A threat of 78 gives 25 + 58 = 83; an armed hothead
    // gets 83 - 54 = 29. A roll below the limit complies. From the limit up, armed victims and
    // hotheads fight, as does anyone from 89; the rest refuse on an even roll and flee on an odd
    // one.
    const struct {
        const char* name;
        bool hothead;
        // The threat is passed in directly, so the rows can use values such as 95 and 300 that no
        // weapon in the table above gives.
        uint32_t threat;
        bool armed, mayFight;
        // Signed, because a victim's cash can be below zero; such a victim is treated like one
        // with none.
        int32_t money;
        uint32_t roll;
        RobberyOutcome outcome;
        // The smaller of the money and 350 when the victim complies, and 0 for the other outcomes.
        uint32_t amount;
    } cases[] = {
        {"bare hands, calm: 0..27 comply", false, 5, false, true, 100, 27, RobberyOutcome::Comply, 100},
        {"bare hands, calm: 28 refuses (even)", false, 5, false, true, 100, 28, RobberyOutcome::Refuse, 0},
        {"bare hands, calm: 29 flees (odd)", false, 5, false, true, 100, 29, RobberyOutcome::Flee, 0},
        {"aimed gun: 0..82 comply", false, 78, false, true, 100, 82, RobberyOutcome::Comply, 100},
        {"aimed gun: 83 flees", false, 78, false, true, 100, 83, RobberyOutcome::Flee, 0},
        {"armed victim: 0..52 comply", false, 78, true, true, 100, 52, RobberyOutcome::Comply, 100},
        {"armed victim fights", false, 78, true, true, 100, 53, RobberyOutcome::Fight, 0},
        {"armed hothead: 0..28 comply", true, 78, true, true, 100, 28, RobberyOutcome::Comply, 100},
        {"armed hothead fights", true, 78, true, true, 100, 29, RobberyOutcome::Fight, 0},
        {"never below 8: 7 complies", true, 5, true, true, 100, 7, RobberyOutcome::Comply, 100},
        {"never below 8: 8 fights", true, 5, true, true, 100, 8, RobberyOutcome::Fight, 0},
        {"an unarmed hothead fights too", true, 78, false, true, 100, 60, RobberyOutcome::Fight, 0},
        {"never above 92: 91 complies", false, 95, false, true, 100, 91, RobberyOutcome::Comply, 100},
        {"never above 92: 92 does not", false, 95, false, true, 100, 92, RobberyOutcome::Fight, 0},
        {"a threat above 95 counts as 95", false, 300, false, true, 100, 92, RobberyOutcome::Fight, 0},
        {"any victim fights on 89", false, 5, false, true, 100, 89, RobberyOutcome::Fight, 0},
        {"any victim fights on 99", false, 5, false, true, 100, 99, RobberyOutcome::Fight, 0},
        {"88 refuses", false, 5, false, true, 100, 88, RobberyOutcome::Refuse, 0},
        {"without mayFight 89 flees", false, 5, false, false, 100, 89, RobberyOutcome::Flee, 0},
        {"without mayFight the armed refuse", true, 5, true, false, 100, 50, RobberyOutcome::Refuse, 0},
        {"at most 350 is handed over", false, 78, false, true, 1000, 0, RobberyOutcome::Comply, 350},
        {"exactly 350", false, 78, false, true, 350, 0, RobberyOutcome::Comply, 350},
        {"one dollar", false, 78, false, true, 1, 0, RobberyOutcome::Comply, 1},
        {"no money: empty pockets", false, 78, false, true, 0, 0, RobberyOutcome::EmptyPockets, 0},
        {"negative money: empty pockets", false, 78, false, true, -5, 0, RobberyOutcome::EmptyPockets, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PersonRecord p;
        // The id must be set before the roll is searched for, since the roll is hashed from the id
        // and the encounter count together. Changing it afterwards would give another roll.
        p.id = IdOf(c.hothead);
        SetRoll(p, [&](uint32_t r) { return r == c.roll; });
        const RobberyRoll roll = RollRobberyOutcome(p, c.threat, c.money, c.armed, c.mayFight);
        EXPECT_EQ(roll.outcome, c.outcome);
        EXPECT_EQ(roll.amount, c.amount);
    }
}

TEST_F(RobberyTest, TheRollMarksThePersonForGood) {
    // The marks are -45 affinity, +60 grudge and +45 anger, held within -100 and 100. In the
    // second row -80 - 45 stops at -100, 50 + 60 and 70 + 45 at 100; in the third, 40 + 60 and 55
    // + 45 land exactly on 100.
    const struct {
        int32_t affinity;
        uint32_t grudge, anger;
        int32_t affinityAfter;
        uint32_t grudgeAfter, angerAfter;
    } cases[] = {{0, 0, 0, -45, 60, 45}, {-80, 50, 70, -100, 100, 100}, {100, 40, 55, 55, 100, 100}};
    for (const auto& c : cases) {
        PersonRecord p;
        p.id = 7;
        p.affinity = c.affinity;
        p.grudge = c.grudge;
        p.anger = c.anger;
        // The result is ignored on purpose: the money is 0, so nothing could be handed over, and
        // the marks must be set all the same.
        RollRobberyOutcome(p, 5, 0, false, true);
        EXPECT_EQ(p.robbed, 1u);
        EXPECT_EQ(p.lastInteraction, InteractionKind::Robbed);
        EXPECT_EQ(p.affinity, c.affinityAfter);
        EXPECT_EQ(p.grudge, c.grudgeAfter);
        EXPECT_EQ(p.anger, c.angerAfter);
    }
}

TEST_F(RobberyTest, OnlyTheGamesIdleTasksAndTheScenesOwnTaskLetAPersonBeRobbed) {
    // Both values are negative so that they cannot be mistaken for a task type. The first leaves
    // the slot empty; the second puts in the very task object that is later passed as the scene's.
    constexpr int32_t kNone = -1, kScene = -2;
    const struct {
        const char* name;
        // The primary slots 0 to 3. Slot 0 must be empty: 412 passes in slots 1 to 3 but makes the
        // person busy in slot 0. The rows with 907, 908, 911 and 912 pin the two edges of a range
        // of idle types.
        int32_t slots[4];
        bool sceneTaskGiven;
        bool busy;
    } cases[] = {
        {"all empty", {kNone, kNone, kNone, kNone}, false, false},
        {"slot 0 taken, even by an idle task", {412, kNone, kNone, kNone}, false, true},
        {"idle tasks in slots 1..3", {kNone, 412, 413, 601}, false, false},
        {"908 and 911", {kNone, 908, 911, kNone}, false, false},
        {"907", {kNone, 907, kNone, kNone}, false, true},
        {"912", {kNone, kNone, 912, kNone}, false, true},
        {"an attack in slot 2", {kNone, kNone, fg::task::Attack, kNone}, false, true},
        {"a wait task in slot 3", {kNone, kNone, kNone, fg::task::Wait}, false, true},
        {"the scene's wait task in slot 3", {kNone, kNone, kNone, kScene}, true, false},
        {"the scene's task, but slot 1 busy", {kNone, fg::task::Flee, kNone, kScene}, true, true},
        {"another wait task than the scene's", {kNone, kNone, kNone, fg::task::Wait}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const int slot = fg::AddPed(fg::PedSpec{});
        // Made in every row, also where it is not placed. In the last row slot 3 holds a second
        // task of the same wait type, which must still count as busy: the scene's task is known by
        // its address, not by its type.
        const uint32_t sceneTask = fg::MakeTask(fg::task::Wait);
        for (int i = 0; i < 4; ++i) {
            if (c.slots[i] == kScene) fg::SetPrimaryTaskSlot(slot, i, sceneTask);
            else if (c.slots[i] != kNone) fg::SetPrimaryTaskSlot(slot, i, fg::MakeTask(c.slots[i]));
        }
        // The list starts with a null entry, and without a scene task both entries are null. The
        // check has to cope with that and still find a task that is not first in the list.
        HostTask* const scene[] = {nullptr, c.sceneTaskGiven ? reinterpret_cast<HostTask*>(sceneTask) : nullptr};
        EXPECT_EQ(IsBusyForRobbery(PedAt(slot), scene), c.busy);
    }
    // The scene's task counts only in slot 3, the slot scenes give their tasks in.
    Fresh();
    const int slot = fg::AddPed(fg::PedSpec{});
    const uint32_t sceneTask = fg::MakeTask(fg::task::Wait);
    fg::SetPrimaryTaskSlot(slot, 2, sceneTask);
    HostTask* const scene[] = {reinterpret_cast<HostTask*>(sceneTask)};
    EXPECT_TRUE(IsBusyForRobbery(PedAt(slot), scene));
    // Without a task manager nobody hands anything over.
    fg::PedSpec bare;
    bare.withIntelligence = false;
    EXPECT_TRUE(IsBusyForRobbery(PedAt(fg::AddPed(bare)), {}));
}

// ---- A robbery ------------------------------------------------------------------------------------

TEST_F(RobberyTest, ARobberyFromTheKeyToTheFlight) {
    const Someone s = MeetVictim(1000);
    PersonRecord& p = Person(s.id);
    // A roll below 59 complies whatever temperament the met person happens to have, so the test
    // does not depend on the id.
    SetRoll(p, [](uint32_t r) { return r < 59; });
    p.disclosures = kDisclosureName;  // known by name: the robbery makes its family
    // A friend and a rival of the victim hear of it.
    const uint32_t friendId = CreatePersonRecord(worldRecord, false).id;
    const uint32_t rivalId = CreatePersonRecord(worldRecord, true).id;
    worldRecord.connections.push_back({s.id, friendId, ConnectionKind::Friend});
    worldRecord.connections.push_back({s.id, rivalId, ConnectionKind::Rival});
    RemoveArchive();
    // Both counts are taken after the setup and just before the key. The person count already
    // includes the friend and the rival, so a higher count afterwards can only come from the
    // robbery making the family.
    const size_t savesBefore = Saves();
    const uint32_t personsBefore = PersonCount(worldRecord);

    Press(kRobKey);
    // Read after the press, so that the due times below are measured from the tick in which the
    // key was handled.
    const uint32_t now = Now();
    // The money: $350 of the victim's $1,000.
    EXPECT_EQ(Money(), 5000 + 350);
    EXPECT_EQ(Cash(s.slot), 650);
    EXPECT_EQ(Subtitle().line, "Tamam! Al 350 dolar. Yeter ki zarar verme!");
    EXPECT_EQ(Subtitle().speaker, DisplayName(p));
    EXPECT_EQ(notice.text, "350 dolar aldin.");
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::RobDemand, Played()[0]));
    // The victim raises its hands and is to run 4.2 s later.
    const fg::TaskInfo* comply = Slot3(s.slot);
    ASSERT_NE(comply, nullptr);
    EXPECT_EQ(comply->type, fg::task::Comply);
    ASSERT_EQ(robberySession.fleeQueue.size(), 1u);
    // The queue holds a reference to the ped, not the person's id, so a flight can be dropped when
    // another ped has taken over the slot.
    EXPECT_EQ(robberySession.fleeQueue[0].ped, encounterSession.focusPed);
    EXPECT_EQ(robberySession.fleeQueue[0].dueTick, now + 4200);
    // The memory: robbed for good, and an encounter that is over but unclaimed.
    EXPECT_EQ(p.robbed, 1u);
    EXPECT_EQ(p.lastInteraction, InteractionKind::Robbed);
    EXPECT_EQ(p.affinity, -45);
    const EncounterState* entry = FindEncounter(s.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->over);
    // The entry is found by the victim's id although its personId is 0. That is what unclaimed
    // means here: a later greeting can take the entry over and start an encounter of its own.
    EXPECT_EQ(entry->personId, 0u);
    EXPECT_EQ(entry->lastTick, now);
    EXPECT_EQ(entry->ped, encounterSession.focusPed);
    // Honor -2 counts twice; severe bad news along the links.
    EXPECT_EQ(worldRecord.honor, -4);
    EXPECT_EQ(audioSession.honorSoundDirection, -1);
    // The friend turns against the player by 25 while the rival warms to them by 12, half of that
    // without the fraction. Both started at 0, and the news names the victim as its subject.
    EXPECT_EQ(Person(friendId).affinity, -25);
    EXPECT_EQ(Person(friendId).newsKind, NewsKind::SeverelyHarmed);
    EXPECT_EQ(Person(friendId).newsSubject, s.id);
    EXPECT_EQ(Person(rivalId).affinity, 12);
    EXPECT_EQ(Person(rivalId).newsKind, NewsKind::Helped);
    // The victim's family is made first, so its relatives hear of it too.
    ASSERT_GT(PersonCount(worldRecord), personsBefore);
    // Walks the links that exist now, so those to the new relatives are included. The victim can
    // stand on either side of a link, hence the choice of the other end; links that do not touch
    // the victim are skipped.
    for (const ConnectionRecord& link : worldRecord.connections) {
        if (link.a == s.id || link.b == s.id) { EXPECT_EQ(Person(link.a == s.id ? link.b : link.a).newsSubject, s.id); }
    }
    // Saved at once, the phone redrawn, the cooldown, the log line.
    EXPECT_EQ(Saves() - savesBefore, 1u);
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(phoneSession.phoneRedraw, 1);
    EXPECT_EQ(Cooldown(), now + 3000);
    // The log gives the outcome as a number: 0 complied, 1 refused, 2 fought, 3 fled, 4 had empty
    // pockets. Reordering the outcomes would change the meaning of the log.
    EXPECT_EQ(CountLog("ROBBERY identity=" + std::to_string(s.id) + " outcome=0"), 1u);

    // The hands come down after 4 s; the flight starts at 4.2 s, from the player.
    Frame(4199);
    EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u);
    ASSERT_EQ(robberySession.fleeQueue.size(), 1u);
    // Now exactly 4,200 ms have passed: an entry is due when the clock reaches its tick, not one
    // tick later.
    Frame(1);
    EXPECT_TRUE(robberySession.fleeQueue.empty());
    const fg::TaskInfo* flight = Slot3(s.slot);
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->type, fg::task::Flee);
    EXPECT_EQ(flight->args[0], fg::PedAddress(fg::kPlayerSlot));
    // The flight itself changes nothing that needs saving, so the count stays at the one save of
    // the robbery.
    EXPECT_EQ(Saves() - savesBefore, 1u);
}

TEST_F(RobberyTest, TheTakeIsCappedByTheVictimsCashAndThePlayersMoney) {
    // The player's money may not pass 999,999,999: with 999,999,900 there is room for 99, so only
    // 99 of the 350 leave the victim. Money already outside 0 to the limit is left as it is, and
    // nothing is taken.
    const struct {
        const char* name;
        bool recordHoldsPlayer;
        int32_t money;
        int16_t cash;
        uint32_t taken;
    } cases[] = {
        {"ordinary", true, 5000, 1000, 350},
        {"a small purse", true, 5000, 120, 120},
        {"near the limit", true, 999999900, 350, 99},
        {"at the limit", true, 999999999, 350, 0},
        {"money below zero", true, -10, 350, 0},
        {"money above the limit", true, 1000000000, 350, 0},
        {"the player record holds another ped", false, 5000, 350, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Someone s = MeetVictim(c.cash);
        SetRoll(Person(s.id), [](uint32_t r) { return r < 59; });
        Money() = c.money;
        // Points the player record at the victim's ped just before the key. The money in a record
        // that does not belong to the player's ped must not be touched, so neither side changes.
        if (!c.recordHoldsPlayer) Mem<uint32_t>(fg::at::PlayerInfoPed) = fg::PedAddress(s.slot);
        Press(kRobKey);
        EXPECT_EQ(Money(), c.money + static_cast<int32_t>(c.taken));
        // The victim loses exactly what the player gains. Taking the rolled 350 from the purse in
        // the row near the limit would make 251 dollars vanish.
        EXPECT_EQ(Cash(s.slot), c.cash - static_cast<int16_t>(c.taken));
        if (c.taken > 0) {
            // Line and notice name the money that really moved, not the amount the roll allowed:
            // near the limit both say 99, not 350.
            EXPECT_EQ(Subtitle().line, "Tamam! Al " + std::to_string(c.taken) + " dolar. Yeter ki zarar verme!");
            EXPECT_EQ(notice.text, std::to_string(c.taken) + " dolar aldin.");
        } else {
            EXPECT_EQ(Subtitle().line, kNothingTaken);
        }
        // The robbery counts in full either way.
        EXPECT_EQ(Person(s.id).robbed, 1u);
        EXPECT_EQ(worldRecord.honor, -4);
        ASSERT_EQ(Played().size(), 1u);
        EXPECT_TRUE(IsClipOf(VoiceClipCategory::RobDemand, Played()[0]));
        ASSERT_NE(Slot3(s.slot), nullptr);
        // Hands up and the later flight follow from the answer, not from the money, so they are
        // checked for the rows with 0 taken too.
        EXPECT_EQ(Slot3(s.slot)->type, fg::task::Comply);
        EXPECT_EQ(robberySession.fleeQueue.size(), 1u);
    }
}

TEST_F(RobberyTest, EachAnswerOfTheVictim) {
    struct Case {
        const char* name;
        uint32_t weapon;             // in the player's hand; 0 = bare hands
        bool armedVictim;
        int16_t cash;
        // An idle task in slot 3 does not make the victim busy, so the robbery goes ahead. But the
        // slot is not free for a task of the plug-in, which is how the rows that cannot start are
        // set up.
        bool slot3Taken;             // the game runs an idle task in slot 3
        std::function<bool(uint32_t)> roll;
        uint32_t outcome;
        const char* line;
        VoiceClipCategory clip;
        // The outcome in the log stays the same when the task cannot be given; a fight that cannot
        // start is still logged as 2, with -1 here.
        int32_t task;                // in slot 3 afterwards, -1 = none of the plug-in's
        bool fleeQueued;
        uint32_t gesture;            // 0 = none
    };
    // Person 1 is calm: an unarmed calm victim complies below 28, refuses on an even roll, flees on
    // an odd one and fights from 89.
    const Case cases[] = {
        {"empty pockets", 0, false, 0, false, [](uint32_t r) { return r < 28; }, 4, kEmptyPockets,
         VoiceClipCategory::Annoyed, fg::task::Comply, true, 0},
        {"negative cash is none", 0, false, -5, false, [](uint32_t r) { return r < 28; }, 4, kEmptyPockets,
         VoiceClipCategory::Annoyed, fg::task::Comply, true, 0},
        {"bare hands are refused", 0, false, 500, false, [](uint32_t r) { return r >= 28 && r < 89 && r % 2 == 0; },
         1, kRefusing, VoiceClipCategory::Taunt, -1, false, 0x90},
        {"a run at once", 0, false, 500, false, [](uint32_t r) { return r >= 28 && r < 89 && r % 2 == 1; }, 3,
         kFleeing, VoiceClipCategory::Taunt, fg::task::Flee, false, 0},
        {"a fight", 22, true, 500, false, [](uint32_t r) { return r >= 53; }, 2, kFightBack,
         VoiceClipCategory::Fight, fg::task::Attack, false, 0},
        {"a fight that cannot start", 22, true, 500, true, [](uint32_t r) { return r >= 53; }, 2, kNoFight,
         VoiceClipCategory::Annoyed, -1, false, 0},
        {"a run that cannot start", 0, false, 500, true, [](uint32_t r) { return r >= 28 && r < 89 && r % 2 == 1; },
         3, kFleeing, VoiceClipCategory::Taunt, -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Someone s = Meet();
        // The ranges in the table hold for a calm person only. A hothead's limit lies 24 lower and
        // it fights where a calm one refuses or flees, so the rows would fail for the wrong
        // reason.
        ASSERT_NE(GetTemperament(Person(s.id)), Temperament::Hothead);
        fg::PedField<int16_t>(s.slot, fg::ped::Cash) = c.cash;
        if (c.weapon != 0) ArmPlayer(c.weapon, 10);
        // Writing the weapon type into one of the victim's slots is enough to make it armed.
        // Against the unaimed pistol its limit is 77 - 30 = 47, so the rolls from 53 up used by
        // these rows all fight.
        if (c.armedVictim) fg::PedField<uint32_t>(s.slot, fg::ped::Weapons + 2 * fg::ped::WeaponStride) = 22;
        const uint32_t idle = fg::MakeTask(412);
        if (c.slot3Taken) fg::SetPrimaryTaskSlot(s.slot, 3, idle);
        SetRoll(Person(s.id), c.roll);
        Press(kRobKey);
        EXPECT_EQ(CountLog("ROBBERY identity=" + std::to_string(s.id) + " outcome=" + std::to_string(c.outcome)), 1u);
        EXPECT_EQ(Subtitle().line, c.line);
        ASSERT_EQ(Played().size(), 1u);
        EXPECT_TRUE(IsClipOf(c.clip, Played()[0]));
        if (c.task == -1) {
            // The handle is compared, not the type: an idle task the game was running must still
            // be the same object, neither removed nor replaced.
            EXPECT_EQ(fg::PrimaryTask(s.slot, 3), c.slot3Taken ? idle : 0u);
        } else {
            ASSERT_NE(Slot3(s.slot), nullptr);
            EXPECT_EQ(Slot3(s.slot)->type, c.task);
            if (c.task != fg::task::Comply) { EXPECT_EQ(Slot3(s.slot)->args[0], fg::PedAddress(fg::kPlayerSlot)); }
            // The newest timed task is the one this robbery gave. Only an attack may be marked
            // hostile; raised hands and a flight may not.
            EXPECT_EQ(tasksSession.timedTasks.back().hostile, c.task == fg::task::Attack);
        }
        EXPECT_EQ(robberySession.fleeQueue.size(), c.fleeQueued ? 1u : 0u);
        // Gestures run in secondary slot 4, apart from the primary slots, so a refusing victim can
        // make one while slot 3 stays empty.
        const fg::TaskInfo* gesture = fg::FindTask(fg::SecondaryTask(s.slot, 4));
        if (c.gesture == 0) {
            EXPECT_EQ(gesture, nullptr);
        } else {
            ASSERT_NE(gesture, nullptr);
            EXPECT_EQ(gesture->args[1], c.gesture);
        }
        EXPECT_EQ(Cash(s.slot), c.cash);  // only a complying victim pays
        EXPECT_EQ(Money(), 5000);
        // Whatever the answer, the robbery counts.
        EXPECT_EQ(Person(s.id).robbed, 1u);
        EXPECT_EQ(worldRecord.honor, -4);
        EXPECT_EQ(Cooldown(), Now() + 3000);
    }
}

TEST_F(RobberyTest, AimingMakesTheWeaponMoreThreatening) {
    // The same roll is tried with and without aiming so that only the 8 points of aiming can
    // change the answer: 80 lies between the limits 77 and 83, and 90 between 88 and 92.
    const struct {
        uint32_t weapon;
        bool aiming;
        uint32_t roll;
        uint32_t outcome;
    } cases[] = {
        {22, false, 80, 1},  // 70: 0..76 comply, 80 is even: a refusal
        {22, true, 80, 0},   // 78: 0..82 comply
        {16, false, 90, 2},  // 85: 0..87 comply; 90 fights
        {16, true, 90, 0},   // 93: the limit of 92
        {16, true, 92, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.weapon) + (c.aiming ? " aimed" : ""));
        Fresh();
        const Someone s = Meet();
        ASSERT_NE(GetTemperament(Person(s.id)), Temperament::Hothead);
        fg::PedField<int16_t>(s.slot, fg::ped::Cash) = 100;
        ArmPlayer(c.weapon, 5);
        // Sets the key either way, so the rows without aiming state it outright.
        Hold(kAimKey, c.aiming);
        SetRoll(Person(s.id), [&](uint32_t r) { return r == c.roll; });
        Press(kRobKey);
        EXPECT_EQ(CountLog("ROBBERY identity=" + std::to_string(s.id) + " outcome=" + std::to_string(c.outcome)), 1u);
    }
}

// ---- Refusals -------------------------------------------------------------------------------------

TEST_F(RobberyTest, EachRefusalLeavesTheRecordAlone) {
    struct Case {
        const char* name;
        uint32_t pedType;
        fg::FVec at;
        // Runs after the meeting and spoils one condition of a robbery that would otherwise go
        // ahead. The flee row shows that the plug-in's own task makes a person busy as well.
        std::function<void(const Someone&)> setUp;
        const char* notice;   // null: silent
        const char* line;     // null: nothing said
        // Only refusals that tell the player something start a cooldown: 1,500 ms when too far or
        // out of sight, 1,800 ms when busy and 2,800 ms when robbed before. The silent ones must
        // leave the old value, even one still running.
        uint32_t cooldownMs;  // 0: the cooldown is left as it was
    };
    // For the rows where the ped's type or position alone is the reason.
    const auto none = [](const Someone&) {};
    const Case cases[] = {
        {"no focus", 4, {0, 3, 0}, [](const Someone&) { encounterSession.focusPersonId = 0; }, nullptr,
         nullptr, 0},
        {"the focus names another person", 4, {0, 3, 0},
         [](const Someone&) { encounterSession.focusPersonId = CreatePersonRecord(worldRecord, false).id; }, nullptr, nullptr, 0},
        {"the focused ped is gone", 4, {0, 3, 0},
         [](const Someone& s) { fg::ReusePedSlot(s.slot, fg::PedSpec{}); }, nullptr, nullptr, 0},
        {"the cooldown runs", 4, {0, 3, 0},
         [this](const Someone&) { encounterSession.interactionCooldownUntil = Now() + 1; }, nullptr,
         nullptr, 0},
        {"held by the game", 4, {0, 3, 0}, [](const Someone& s) { fg::SetPedReserved(s.slot, true); },
         nullptr, nullptr, 0},
        {"a police officer", 6, {0, 3, 0}, none, nullptr, nullptr, 0},
        {"a medic", 18, {0, 3, 0}, none, nullptr, nullptr, 0},
        {"a firefighter", 19, {0, 3, 0}, none, nullptr, nullptr, 0},
        {"type 23", 23, {0, 3, 0}, none, nullptr, nullptr, 0},
        {"in a car", 4, {0, 3, 0},
         [](const Someone& s) { fg::PedField<uint8_t>(s.slot, fg::ped::StateFlags) |= 1; }, nullptr,
         nullptr, 0},
        {"dead", 4, {0, 3, 0}, [](const Someone& s) { fg::PedField<float>(s.slot, fg::ped::Health) = 0; },
         nullptr, nullptr, 0},
        {"too far", 4, {0, 3.81f, 0}, none, kTooFar, nullptr, 1500},
        {"out of sight", 4, {0, 3, 0},
         [this](const Someone&) { game().lineClear = [](fg::FVec, fg::FVec, int32_t) { return false; }; },
         kTooFar, nullptr, 1500},
        {"busy with a task of its own", 4, {0, 3, 0},
         [](const Someone& s) { fg::SetPrimaryTaskSlot(s.slot, 0, fg::MakeTask(412)); }, kBusy, nullptr,
         1800},
        {"running from the player already", 4, {0, 3, 0},
         [this](const Someone& s) { GiveFleeTask(PedAt(s.slot), Player()); }, kBusy, nullptr, 1800},
        {"robbed before", 4, {0, 3, 0}, [this](const Someone& s) { Person(s.id).robbed = 1; }, nullptr,
         kAlreadyRobbed, 2800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Someone s = Meet(c.pedType, c.at);
        ArmPlayer(22, 17);
        c.setUp(s);
        // A copy, taken after the row's own change: one row sets the robbed mark itself, another
        // the cooldown, and neither must be counted as a change made by the robbery.
        const PersonRecord before = Person(s.id);
        const uint32_t cooldownBefore = Cooldown();
        const int32_t moneyBefore = Money();
        // Meeting the person may have left the world dirty or a notice showing, so both are
        // cleared; what is found afterwards comes from the attempt.
        saveDirty = 0;
        notice = Notice{};
        const size_t savesBefore = Saves();

        Rob();
        EXPECT_EQ(notice.text, c.notice != nullptr ? c.notice : "");
        EXPECT_EQ(Subtitle().line, c.line != nullptr ? c.line : "");
        EXPECT_EQ(Cooldown(), c.cooldownMs != 0 ? Now() + c.cooldownMs : cooldownBefore);
        const PersonRecord& after = Person(s.id);
        EXPECT_EQ(after.robbed, before.robbed);
        EXPECT_EQ(after.affinity, before.affinity);
        EXPECT_EQ(after.grudge, before.grudge);
        EXPECT_EQ(after.lastInteraction, before.lastInteraction);
        EXPECT_EQ(worldRecord.honor, 0);
        EXPECT_EQ(Money(), moneyBefore);
        EXPECT_EQ(saveDirty, 0);
        EXPECT_EQ(Saves(), savesBefore);
        EXPECT_TRUE(Played().empty());
        EXPECT_TRUE(robberySession.fleeQueue.empty());
        EXPECT_EQ(RobberyLines(), 0u);
        // Checked only for rows in which nothing is said. The person robbed before does answer, so
        // nothing is claimed about an entry for it.
        if (c.line == nullptr) { EXPECT_EQ(FindEncounter(s.id), nullptr); }
    }
}

TEST_F(RobberyTest, APersonRobbedOnceOnlyRepeatsThatItHasNothingLeft) {
    const Someone s = MeetVictim(1000);
    SetRoll(Person(s.id), [](uint32_t r) { return r < 59; });
    Press(kRobKey);
    ASSERT_EQ(Money(), 5350);
    // A copy of the record after the first robbery, so that a second round of marks would show:
    // affinity would otherwise fall by another 45.
    const PersonRecord after = Person(s.id);
    // Within the 3 s cooldown nothing at all; then the line, with a 2.8 s cooldown of its own.
    Frame(2900);
    Press(kRobKey);
    // The old line still standing shows that the press had no effect; otherwise the line for a
    // person already robbed would have replaced it.
    EXPECT_EQ(Subtitle().line, "Tamam! Al 350 dolar. Yeter ki zarar verme!");
    // Together 3,100 ms, past the 3,000 ms of the first robbery.
    Frame(200);
    Press(kRobKey);
    EXPECT_EQ(Subtitle().line, kAlreadyRobbed);
    EXPECT_EQ(Cooldown(), Now() + 2800);
    EXPECT_EQ(Money(), 5350);
    EXPECT_EQ(Person(s.id).affinity, after.affinity);
    EXPECT_EQ(Person(s.id).grudge, after.grudge);
    EXPECT_EQ(worldRecord.honor, -4);
    EXPECT_EQ(RobberyLines(), 1u);
}

TEST_F(RobberyTest, ARobbedStrangerIsGreetedAfresh) {
    const Someone s = Meet();
    SetRoll(Person(s.id), [](uint32_t r) { return r >= 28 && r < 89 && r % 2 == 0; });  // refuses
    Press(kRobKey);
    ASSERT_EQ(Subtitle().line, kRefusing);
    // Waits out the robbery's 3,000 ms cooldown so that the greeting is not swallowed by it.
    Frame(3000);
    Press(kGreetKey);
    // The robbery's entry was unclaimed: the greeting starts the encounter and gets an answer.
    const EncounterState* entry = FindEncounter(s.id);
    ASSERT_NE(entry, nullptr);
    // The greeting has written the person's id into the entry the robbery left with 0.
    EXPECT_EQ(entry->personId, s.id);
    EXPECT_FALSE(Subtitle().line.empty());
    EXPECT_NE(Subtitle().line, kRefusing);
}

// ---- The flee queue ---------------------------------------------------------------------------------

TEST_F(RobberyTest, ADueFlightNeedsItsPedFitAndInThePlayersArea) {
    struct Case {
        const char* name;
        std::function<void(const Someone&)> change;
        bool flees;
    };
    const Case cases[] = {
        {"fit", [](const Someone&) {}, true},
        {"gone into a building", [](const Someone& s) { fg::PedField<uint8_t>(s.slot, fg::ent::Area) = 3; }, false},
        {"in a car", [](const Someone& s) { fg::PedField<uint8_t>(s.slot, fg::ped::StateFlags) |= 1; }, false},
        {"dead", [](const Someone& s) { fg::PedField<float>(s.slot, fg::ped::Health) = 0; }, false},
        {"held by the game", [](const Someone& s) { fg::SetPedReserved(s.slot, true); }, false},
        {"gone", [](const Someone& s) { fg::FreePed(s.slot); }, false},
        {"its slot taken by another ped", [](const Someone& s) { fg::ReusePedSlot(s.slot, fg::PedSpec{}); }, false},
        {"busy with a task of its own", [](const Someone& s) { fg::SetPrimaryTaskSlot(s.slot, 1, fg::MakeTask(700)); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Someone s = MeetVictim(0);  // empty pockets: hands up, then the flight
        SetRoll(Person(s.id), [](uint32_t r) { return r < 59; });
        Press(kRobKey);
        ASSERT_EQ(robberySession.fleeQueue.size(), 1u);
        // The change comes after the flight was queued, so it is the check at the due time that
        // must notice it; the ped was fit when the entry was made.
        c.change(s);
        // One step passes both the end of the raised hands at 4,000 ms and the flight at 4,200 ms,
        // so both are dealt with in the same frame.
        Frame(4200);
        // An entry is used up when it falls due, whether or not the ped could run; an unfit ped is
        // not tried again later.
        EXPECT_TRUE(robberySession.fleeQueue.empty());
        const bool fled = fg::FindTask(fg::PrimaryTask(s.slot, 3)) != nullptr &&
                          fg::FindTask(fg::PrimaryTask(s.slot, 3))->type == fg::task::Flee;
        EXPECT_EQ(fled, c.flees);
        // For an unfit ped the flee task is not even constructed, so there is no task left over
        // that would have to be destroyed.
        EXPECT_EQ(fg::CallsOf("HostConstructFleeTask").size(), c.flees ? 1u : 0u);
    }
}

TEST_F(RobberyTest, AFlightStillToComeWaitsOutThePause) {
    const Someone s = MeetVictim(0);
    SetRoll(Person(s.id), [](uint32_t r) { return r < 59; });
    Press(kRobKey);
    ASSERT_EQ(robberySession.fleeQueue.size(), 1u);
    Run(1000);
    fg::SetPaused(true, false);
    Run(30000, 250);
    fg::SetPaused(false, false);
    // The 30 s in the menu do not count: 3.2 s of the wait are left.
    Run(3184);
    ASSERT_EQ(robberySession.fleeQueue.size(), 1u);
    EXPECT_TRUE(fg::CallsOf("HostConstructFleeTask").empty());
    Frame();
    EXPECT_TRUE(robberySession.fleeQueue.empty());
    EXPECT_EQ(fg::CallsOf("HostConstructFleeTask").size(), 1u);
}

TEST_F(RobberyTest, TheQueueKeepsItsOrderAndDropsOnlyWhatIsDueOrGone) {
    fg::PedSpec desc;
    desc.position = {0, 3, 0};
    const int a = fg::AddPed(desc), b = fg::AddPed(desc), c = fg::AddPed(desc);
    const HostPool* pool = HostPedPool();
    const uint32_t now = Now();
    // Four entries for three peds: a is due later, b is overdue and listed twice, and c is not due
    // yet but its ped is freed before the update. The tick 0 is simply long past.
    robberySession.fleeQueue = {{MakePedRef(pool, a), now + 100}, {MakePedRef(pool, b), now - 1},
                                {MakePedRef(pool, c), now + 50}, {MakePedRef(pool, b), 0}};
    // Copied before the update so that the surviving entry can be compared whole; its due time
    // must not shift when the entries around it are removed.
    const FleeEntry laterA = robberySession.fleeQueue[0];
    fg::FreePed(c);
    // Called directly instead of through a frame, so the queue is worked through once at a known
    // tick. c's entry goes at once, without waiting out its 50 ms.
    UpdateScheduledFlees(HostPedPool(), Player());
    // b's first entry was due and it ran; its second one (due at once) found it running already.
    ASSERT_EQ(robberySession.fleeQueue.size(), 1u);
    EXPECT_EQ(robberySession.fleeQueue[0], laterA);
    // One construction for b's two entries: running from the player already makes it busy for the
    // second.
    EXPECT_EQ(fg::CallsOf("HostConstructFleeTask").size(), 1u);
    EXPECT_NE(fg::PrimaryTask(b, 3), 0u);
    // Moves the clock alone to 1 ms before a's due time; the next step of 1 ms reaches it exactly.
    AdvanceTicks(99);
    UpdateScheduledFlees(HostPedPool(), Player());
    EXPECT_EQ(robberySession.fleeQueue.size(), 1u);
    AdvanceTicks(1);
    UpdateScheduledFlees(HostPedPool(), Player());
    EXPECT_TRUE(robberySession.fleeQueue.empty());
    EXPECT_NE(fg::PrimaryTask(a, 3), 0u);
}

TEST_F(RobberyTest, StoryPlayAndTheResetEmptyTheQueueAndWithdrawOnlyTheTasksStillHeld) {
    // A complying victim, one that runs at once, and a third whose task the game has replaced.
    const Someone victim = MeetVictim(500);
    SetRoll(Person(victim.id), [](uint32_t r) { return r < 59; });
    Press(kRobKey);
    ASSERT_EQ(robberySession.fleeQueue.size(), 1u);
    fg::PedSpec desc;
    desc.position = {3, 3, 0};
    const int runner = fg::AddPed(desc), other = fg::AddPed(desc);
    ASSERT_TRUE(GiveFleeTask(PedAt(runner), Player()));
    ASSERT_TRUE(GiveAttackTask(PedAt(other), Player(), true));
    const uint32_t replaced = fg::MakeTask(700);
    // The plug-in still has its attack on record, but the slot now holds the game's task.
    // Withdrawing by slot alone would remove the wrong one.
    fg::SetPrimaryTaskSlot(other, 3, replaced);
    // Marks the end of the events so far, so that the loop below looks only at what the withdrawal
    // does.
    const size_t eventsBefore = game().taskEvents.size();

    // Story play: the queue goes, every task still held is withdrawn.
    game().storyRunning = true;
    Frame();
    EXPECT_TRUE(robberySession.fleeQueue.empty());
    EXPECT_EQ(fg::PrimaryTask(victim.slot, 3), 0u);
    EXPECT_EQ(fg::PrimaryTask(runner, 3), 0u);
    EXPECT_EQ(fg::PrimaryTask(other, 3), replaced);
    // Checking the slot would not be enough: this also rules out that the game's task was removed
    // and put back, or otherwise touched, on the way.
    for (size_t i = eventsBefore; i < game().taskEvents.size(); ++i) EXPECT_NE(game().taskEvents[i].pedIndex, other);
    // Nobody runs when the story is over.
    game().storyRunning = false;
    // Longer than the 4,200 ms of the wait, so a flight that had only been held back during the
    // story would start here.
    Frame(5000);
    EXPECT_EQ(fg::PrimaryTask(victim.slot, 3), 0u);

    // The reset, the same.
    Fresh();
    const Someone second = MeetVictim(500);
    SetRoll(Person(second.id), [](uint32_t r) { return r < 59; });
    Press(kRobKey);
    ASSERT_EQ(robberySession.fleeQueue.size(), 1u);
    const int held = fg::AddPed(desc);
    ASSERT_TRUE(GiveAttackTask(PedAt(held), Player(), true));
    const int lost = fg::AddPed(desc);
    ASSERT_TRUE(GiveFleeTask(PedAt(lost), Player()));
    const uint32_t gameTask = fg::MakeTask(700);
    fg::SetPrimaryTaskSlot(lost, 3, gameTask);
    const size_t before = game().taskEvents.size();
    // Called without a frame, so the emptied queue and the withdrawn tasks are the work of the
    // reset itself and not of a later update.
    ResetSession();
    EXPECT_TRUE(robberySession.fleeQueue.empty());
    // The record of the task the game replaced is dropped as well, although there was nothing to
    // withdraw for it.
    EXPECT_TRUE(tasksSession.timedTasks.empty());
    EXPECT_EQ(fg::PrimaryTask(second.slot, 3), 0u);
    EXPECT_EQ(fg::PrimaryTask(held, 3), 0u);
    EXPECT_EQ(fg::PrimaryTask(lost, 3), gameTask);
    for (size_t i = before; i < game().taskEvents.size(); ++i) EXPECT_NE(game().taskEvents[i].pedIndex, lost);
}

}  // namespace
