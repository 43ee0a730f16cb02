// Feuds and the police over the fake game: a feuding relative's bouts of attack (15 s, the next
// attempt 12 s after the last) frame by frame, a pause that the gap does not count, the 50 m range, the relatives that never
// attack, a busy one and a taken slot, the gaps outliving a reset, and what the police do.
#include <functional>
#include <string>
#include <vector>

#include "plugin/host/tasks.h"
#include "plugin/population/family.h"
#include "plugin/social/feuds.h"
#include "plugin/social/robbery.h"
#include "tests/native/street_fixture.h"

namespace {

using namespace street;
using fg::Mem;

class FeudTest : public StreetTest {
protected:
    // No side event takes the relative's task slot in the long runs here.
    void SetUp() override {
        StreetTest::SetUp();
        WriteSettings("[World]\r\nSideEvents=0\r\n");
    }
    // A relative of somebody the player killed, standing in the street near him.
    Someone MeetRelative(uint32_t pedType = 4, fg::FVec at = {0, 10, 0}) {
        const Someone s = Meet(pedType, at, false);
        Person(s.id).feud = 1;
        return s;
    }
    size_t Attacks() { return fg::CallsOf("HostConstructAttackTask").size(); }
    bool HasGap(uint32_t id) { return feudsProcess.feudCooldowns.count(id) != 0; }
    uint32_t Gap(uint32_t id) { return feudsProcess.feudCooldowns.at(id); }
};

TEST_F(FeudTest, ARelativeAttacksInBoutsOf15SecondsWithTheNextAttemptAfter12) {
    const Someone s = MeetRelative();
    const uint32_t t0 = Now() + 50;
    std::vector<uint32_t> attacks;
    size_t seen = 0;
    for (uint32_t t = 50; t <= 50000; t += 50) {
        Frame(50);
        const uint32_t at = Now() - t0;
        if (Attacks() > seen) {
            seen = Attacks();
            attacks.push_back(at);
            // The bout: an attack on the player for 15 s, the feud line and a fighting clip.
            const fg::TaskInfo* attack = fg::FindTask(fg::PrimaryTask(s.slot, 3));
            ASSERT_NE(attack, nullptr);
            EXPECT_EQ(attack->type, fg::task::Attack);
            EXPECT_EQ(attack->args[0], fg::PedAddress(fg::kPlayerSlot));
            EXPECT_EQ(attack->args[1], 15000u);
            EXPECT_TRUE(tasksSession.timedTasks.back().hostile);
            EXPECT_EQ(Subtitle().line, "FEUD_LINE");
            EXPECT_EQ(Subtitle().speaker, DisplayName(Person(s.id)));
            EXPECT_EQ(Subtitle().endTick, Now() + 5500);
        }
        if (at == 0) { EXPECT_EQ(Gap(s.id), t0 + 12000); }
        // At 12 s the relative is still attacking: the attempt fails and the next waits 12 s more.
        if (at == 11950) { EXPECT_EQ(Gap(s.id), t0 + 12000); }
        if (at == 12000) { EXPECT_EQ(Gap(s.id), t0 + 24000); }
        // The bout ends after its 15 s.
        if (at == 14950) { EXPECT_NE(fg::PrimaryTask(s.slot, 3), 0u); }
        if (at == 15000) { EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u); }
    }
    EXPECT_EQ(attacks, (std::vector<uint32_t>{0, 24000, 48000}));
    const auto played = Played();
    ASSERT_EQ(played.size(), 3u);
    for (const auto& clip : played) EXPECT_TRUE(IsClipOf(VoiceClipCategory::Fight, clip));
}

TEST_F(FeudTest, APauseMakesNoAttemptAndTheGapKeepsWhatItHadLeft) {
    const Someone s = MeetRelative();
    Frame();
    ASSERT_EQ(Attacks(), 1u);
    const uint32_t t0 = Now();
    const uint32_t first = fg::PrimaryTask(s.slot, 3);
    Run(5000);
    fg::SetPaused(true, false);
    Run(25000, 50);
    // Nothing was tried in the menu, nor was the bout taken back there, and the 25 s spent there do
    // not count against the gap.
    EXPECT_EQ(Attacks(), 1u);
    EXPECT_EQ(Gap(s.id), t0 + 12000 + 25000);
    EXPECT_EQ(fg::PrimaryTask(s.slot, 3), first);
    // After it the gap has the 7 s it had left: the next bout comes 12 s of play after the first.
    fg::SetPaused(false, false);
    while (Attacks() == 1 && Now() < t0 + 60000) Frame(50);
    EXPECT_EQ(Attacks(), 2u);
    EXPECT_EQ(Now(), t0 + 37000);
    EXPECT_NE(fg::PrimaryTask(s.slot, 3), first);
    EXPECT_EQ(fg::FindTask(fg::PrimaryTask(s.slot, 3))->type, fg::task::Attack);
    EXPECT_EQ(Gap(s.id), Now() + 12000);
}

TEST_F(FeudTest, TheRangeIs50Metres) {
    const struct {
        fg::FVec at;
        bool attacks;
    } cases[] = {
        {{0, 50, 0}, true},  {{30, 40, 0}, true},  {{0, 50.1f, 0}, false},
        {{0, 49, 10.1f}, false}, {{-50, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.x + c.at.y + c.at.z);
        Fresh();
        // Bound while near, then out there.
        const Someone s = MeetRelative(4, {0, 10, 0});
        fg::MovePed(s.slot, c.at);
        Frame();
        EXPECT_EQ(Attacks(), c.attacks ? 1u : 0u);
        EXPECT_EQ(HasGap(s.id), c.attacks);
    }
}

TEST_F(FeudTest, RelativesThatNeverAttack) {
    struct Case {
        const char* name;
        uint32_t pedType;
        std::function<void(const Someone&)> change;
        bool attempted;  // the gap was started all the same
    };
    const Case cases[] = {
        {"no feud", 4, [this](const Someone& s) { Person(s.id).feud = 0; }, false},
        {"in a car", 4, [](const Someone& s) { fg::PedField<uint8_t>(s.slot, fg::ped::StateFlags) |= 1; },
         false},
        {"in another area", 4, [](const Someone& s) { fg::PedField<uint8_t>(s.slot, fg::ent::Area) = 2; },
         false},
        {"held by the game", 4, [](const Someone& s) { fg::SetPedReserved(s.slot, true); }, false},
        {"not of the street population", 4,
         [](const Someone& s) { fg::PedField<uint8_t>(s.slot, fg::ped::Creator) = 2; }, false},
        {"dead", 4, [](const Someone& s) { fg::PedField<float>(s.slot, fg::ped::Health) = 0; }, false},
        {"its slot taken by another ped", 4, [](const Someone& s) { fg::ReusePedSlot(s.slot, fg::PedSpec{}); },
         false},
        {"a police officer", 6, [](const Someone&) {}, true},
        {"a medic", 18, [](const Someone&) {}, true},
        {"a firefighter", 19, [](const Someone&) {}, true},
        {"type 23", 23, [](const Someone&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Someone s = MeetRelative(c.pedType);
        c.change(s);
        Run(1000);
        EXPECT_EQ(Attacks(), 0u);
        EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u);
        EXPECT_EQ(Subtitle().endTick, 0u);
        EXPECT_TRUE(Played().empty());
        EXPECT_EQ(HasGap(s.id), c.attempted);
    }
}

TEST_F(FeudTest, ABusyRelativeWaitsTheWholeGap) {
    const Someone s = MeetRelative();
    fg::SetPrimaryTaskSlot(s.slot, 0, fg::MakeTask(700));
    Frame(50);
    const uint32_t t0 = Now();
    EXPECT_EQ(Attacks(), 0u);
    EXPECT_EQ(Gap(s.id), t0 + 12000);
    // Free again after 6 s, it still waits for its next attempt.
    Run(6000, 50);
    fg::SetPrimaryTaskSlot(s.slot, 0, 0);
    Run(5950, 50);
    EXPECT_EQ(Attacks(), 0u);
    Frame(50);
    EXPECT_EQ(Now(), t0 + 12000);
    EXPECT_EQ(Attacks(), 1u);
}

TEST_F(FeudTest, ATakenSlotMeansNothingIsSaid) {
    const Someone s = MeetRelative();
    const uint32_t held = fg::MakeTask(412);
    fg::SetPrimaryTaskSlot(s.slot, 3, held);
    Frame();
    EXPECT_EQ(Attacks(), 0u);
    EXPECT_EQ(fg::PrimaryTask(s.slot, 3), held);
    EXPECT_EQ(Subtitle().endTick, 0u);
    EXPECT_TRUE(Played().empty());
    EXPECT_EQ(Gap(s.id), Now() + 12000);
}

TEST_F(FeudTest, TheGapsOutliveAReset) {
    const Someone s = MeetRelative();
    Person(s.id).disclosures |= kDisclosureName;  // so that the ped is taken for the same person again
    Frame();
    ASSERT_EQ(Attacks(), 1u);
    const uint32_t t0 = Now();
    ResetSession();
    EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u);  // the bout was taken back
    EXPECT_EQ(Gap(s.id), t0 + 12000);
    Run(11900, 50);
    ASSERT_EQ(PersonIdOfPed(s.slot, fg::PedSlotFlag(s.slot), 20), s.id);  // bound to the person again
    EXPECT_EQ(Attacks(), 1u);
    Run(200, 50);
    EXPECT_EQ(Attacks(), 2u);
}

// ---- The police ---------------------------------------------------------------------------------

TEST_F(FeudTest, ThePoliceNeitherPayNorFightButArrest) {
    const Someone s = Meet(6);
    PersonRecord& officer = Person(s.id);
    officer.feud = 1;  // even a feud does not make an officer attack
    ArmPlayer(22, 17);
    Hold(kAimKey, true);
    Press(kRobKey);
    EXPECT_EQ(officer.robbed, 0u);
    EXPECT_EQ(notice.text, "ALT: odaklan / G-H-J-R: etkilesim / F6: gunluk");  // the first frame's, untouched
    EXPECT_EQ(Mem<int32_t>(fg::at::PlayerMoney), 5000);
    Run(2000);
    EXPECT_EQ(Attacks(), 0u);
    EXPECT_TRUE(robberySession.fleeQueue.empty());
    // Provoked past its limit of three, the officer arrests the player: wanted level 2.
    officer.provocations = 2;
    Press(kProvokeKey);
    EXPECT_EQ(officer.blocked, 1u);
    EXPECT_EQ(game().wantedLevels, std::vector<int32_t>{2});
    EXPECT_EQ(notice.text, "POLICE_ARREST");
    EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u);
    Run(2000);
    EXPECT_EQ(Attacks(), 0u);
}

}  // namespace
