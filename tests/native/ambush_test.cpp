// Ambushes over the fake game: a pickpocket, a mugging and a hothead started and run frame by frame
// to each of their outcomes, their blips, notices, clips and rewards (through the capped money
// helper), the saves of a caught thief and a saved victim, the pause taken out of their time
// limits, and the starts that are refused.
#include <string>

#include "plugin/core/lowbias32.h"
#include "plugin/media/audio.h"
#include "plugin/population/family.h"
#include "plugin/social/ambush.h"
#include "tests/native/side_fixture.h"

namespace {

using namespace side;

// Lets a test start an ambush of a chosen kind against the pool and the player as they stand, then
// drive the fake game by frames and look at the shared session state. A test places its peds
// first, calls Start, changes one thing and runs a frame, so that the update can react to that one
// thing.
class AmbushTest : public SideTest {
protected:
    // Returns the live session state by reference, so a value read after a frame is the new one.
    // Tests copy the amount and the blip handle before an ambush ends, since the end sets the blip
    // to -1.
    const AmbushState& Ambush() { return ambushSession.ambush; }
    bool Start(AmbushKind kind) { return StartAmbush(Pool(), Player(), kind); }
    // The blip on the attacker: an entity blip of its handle, colour 0.
    void ExpectBlipOn(int slot) {
        // An ASSERT inside a helper that returns void leaves the helper and not the calling test.
        // A missing blip is therefore reported here, the null pointer is not read, and the test
        // goes on.
        const fg::Blip* blip = BlipOf(Ambush().blip);
        ASSERT_NE(blip, nullptr);
        EXPECT_TRUE(blip->onEntity);
        EXPECT_EQ(blip->pedHandle, fg::PedHandle(slot));
        EXPECT_EQ(blip->colour, 0);
    }
    // Takes the blip handle saved while the ambush was running. Looking it up again shows that the
    // blip is gone from the fake game too, and not just forgotten by the session.
    void ExpectEnded(int32_t blip) {
        EXPECT_EQ(Ambush().kind, AmbushKind::None);
        EXPECT_EQ(Ambush().blip, -1);
        EXPECT_EQ(BlipOf(blip), nullptr);
    }
    // A pause of `ms` in the menu, in frames of 250 ms.
    void Pause(uint32_t ms) {
        // The clock moves on under a paused game while Run counts the milliseconds. The flag has
        // to be cleared again before returning, or the play time that follows in a test would
        // count as menu time as well.
        fg::SetPaused(true, false);
        Run(ms, 250);
        fg::SetPaused(false, false);
    }
};

// ---- Pickpocket -----------------------------------------------------------------------------------

TEST_F(AmbushTest, APickpocketTakesTheMoneyAndRuns) {
    const Someone thief = Stranger({0, 5, 0}, 4);
    // The loot is drawn from the tick at which the ambush starts, so the tick is read before Start
    // and no frame runs in between.
    const uint32_t tick = Now();
    ASSERT_TRUE(Start(AmbushKind::Pickpocket));
    // The remainder is 0 to 50, so the loot is 10 to 60 dollars: a hash ending in remainder 7
    // steals 17.
    const int32_t amount = static_cast<int32_t>(Lowbias32(tick) % 51 + 10);
    EXPECT_EQ(Ambush().amount, amount);
    // The money leaves at the start and not when the thief gets away. From here on an ending
    // either gives it back or leaves things as they are.
    EXPECT_EQ(Money(), 5000 - amount);
    EXPECT_EQ(Ambush().attacker.poolIndex, static_cast<uint32_t>(thief.slot));
    ASSERT_NE(Slot3(thief.slot), nullptr);
    EXPECT_EQ(Slot3(thief.slot)->type, fg::task::Flee);
    ExpectBlipOn(thief.slot);
    EXPECT_EQ(notice.text, TranslateFormat("AMB_PICKPOCKET", std::to_string(amount)));
    EXPECT_EQ(CountLog("AMBUSH pickpocket stole=" + std::to_string(amount)), 1u);
    // The count is asserted before element 0 is read, because an empty list would otherwise be
    // indexed.
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::Surprised, Played()[0]));
}

TEST_F(AmbushTest, APickpocketTakesNoMoreThanThePlayerHasAndNothingFromTenDollarsDown) {
    const struct {
        int32_t money;
        // Ten is the least that starts a pickpocket. With 10 the roll is at least as large as the
        // purse, so exactly 10 go; with 25 a roll of 40 takes 25 and leaves 0, while a roll of 12
        // leaves 13.
        bool starts;
    } cases[] = {{9, false}, {10, true}, {25, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.money);
        Fresh();
        Stranger({0, 5, 0}, 4);
        Money() = c.money;
        const uint32_t tick = Now();
        EXPECT_EQ(Start(AmbushKind::Pickpocket), c.starts);
        const int32_t roll = static_cast<int32_t>(Lowbias32(tick) % 51 + 10);
        EXPECT_EQ(Money(), c.starts ? c.money - std::min(roll, c.money) : c.money);
        // A refusal must come before anything is done to the ped, so no task may have been
        // allocated for it.
        if (!c.starts) { EXPECT_TRUE(fg::CallsOf("HostAllocTask").empty()); }
    }
    // Money that is not the player's is never taken.
    Fresh();
    Stranger({0, 5, 0}, 4);
    // The purse still holds the 5000 of a fresh game here, so the refusal comes from the missing
    // player ped and not from a lack of money.
    fg::Mem<uint32_t>(fg::at::PlayerInfoPed) = 0;
    EXPECT_FALSE(Start(AmbushKind::Pickpocket));
}

TEST_F(AmbushTest, EachEndOfAPickpocket) {
    const struct {
        const char* name;
        // A std::function, since several rows capture the fixture to reach its helpers and a plain
        // function pointer cannot hold such a lambda.
        std::function<void(const Someone&)> act;
        const char* outcome;  // "caught", "shot", "lost" or "running"
    } cases[] = {
        {"caught on foot at 2.4", [](const Someone& t) { fg::MovePed(t.slot, {0, 2.4f, 0}); }, "caught"},
        {"2.4 in the plane but 2 up", [](const Someone& t) { fg::MovePed(t.slot, {0, 2.4f, 2}); }, "running"},
        {"at 2.4 from a car", [this](const Someone& t) {
             // The thief is put as near as in the first row, with the player now in the driver's
             // seat. The distance would be enough for a catch, so the row shows that being on foot
             // is required too.
             fg::SetDriver(ParkedCar({-3, 0, 0}), fg::kPlayerSlot);
             fg::MovePed(t.slot, {0, 2.4f, 0});
         }, "running"},
        {"shot", [this](const Someone& t) { Health(t.slot) = 0; }, "shot"},
        {"150 units away", [](const Someone& t) { fg::MovePed(t.slot, {0, 150, 0}); }, "running"},
        {"150.1 units away", [](const Someone& t) { fg::MovePed(t.slot, {0, 150.1f, 0}); }, "lost"},
        {"150 in the plane and 2 up", [](const Someone& t) { fg::MovePed(t.slot, {0, 150, 2}); }, "lost"},
        {"gone from the pool", [](const Someone& t) { fg::FreePed(t.slot); }, "lost"},
        {"35 s later", [this](const Someone&) { Run(35000 - 16, 250); }, "running"},
        {"35.001 s later", [this](const Someone&) { Run(35001 - 16, 250); }, "lost"},
        {"35 s in the menu, then 34 s", [this](const Someone&) {
             // The clock has moved 69 s since the start, well past the limit of 35 s. The ambush
             // still runs because the 35 s spent in the menu are not counted.
             Pause(35000);
             Run(34000, 250);
         }, "running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        RemoveArchive();
        const Someone thief = Stranger({0, 5, 0}, 4);
        const int32_t honor = worldRecord.honor;
        ASSERT_TRUE(Start(AmbushKind::Pickpocket));
        // Both values are saved before the change is applied, as an ending clears the blip and the
        // checks below still need the stolen amount.
        const int32_t amount = Ambush().amount;
        const int32_t blip = Ambush().blip;
        c.act(thief);
        // The time rows stop 16 ms short of their mark and this frame supplies the rest, so the
        // update sees 35,000 ms in one row and 35,001 ms in the next.
        Frame();
        // Made a std::string so that the comparisons below look at the characters; == between two
        // char pointers would compare addresses.
        const std::string outcome = c.outcome;
        if (outcome == "running") {
            EXPECT_EQ(Ambush().kind, AmbushKind::Pickpocket);
            EXPECT_EQ(Money(), 5000 - amount);
            continue;
        }
        ExpectEnded(blip);
        // A lost thief keeps the money, and there is nothing to reward: honor stays as it was and
        // no save is made.
        if (outcome == "lost") {
            EXPECT_EQ(notice.text, "AMB_PICKPOCKET_LOST");
            EXPECT_EQ(Money(), 5000 - amount);
            EXPECT_EQ(worldRecord.honor, honor);
            EXPECT_EQ(Saves(), 0u);
            continue;
        }
        // Caught and shot share the refund, the notice and the single save. They differ in honor
        // alone: 4 points for catching the thief by hand, none for killing him.
        EXPECT_EQ(Money(), 5000);
        EXPECT_EQ(notice.text, TranslateFormat("AMB_PICKPOCKET_CAUGHT", std::to_string(amount)));
        EXPECT_EQ(worldRecord.honor, honor + (outcome == "caught" ? 4 : 0));
        EXPECT_EQ(Saves(), 1u);
    }
}

TEST_F(AmbushTest, TheMoneyComesBackThroughTheCap) {
    const Someone thief = Stranger({0, 5, 0}, 4);
    ASSERT_TRUE(Start(AmbushKind::Pickpocket));
    // Set after the theft, so the loot was still taken out of the 5000. The smallest loot of 10
    // would already make 1,000,000,000, so the refund passes the cap of 999,999,999 whatever the
    // roll was.
    Money() = 999999990;
    fg::MovePed(thief.slot, {0, 1, 0});
    Frame();
    EXPECT_EQ(Ambush().kind, AmbushKind::None);
    EXPECT_EQ(Money(), 999999999);
}

// ---- Mugging ----------------------------------------------------------------------------------

class MuggingTest : public AmbushTest {
protected:
    struct Pair {
        Someone mugger, victim;
    };
    // Places a mugger at 15 units and a victim at 20, five units apart. The start is checked with
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    Pair Started() {
        const Someone mugger = Stranger({0, 15, 0}, 4);
        const Someone victim = Stranger({0, 20, 0}, 4);
        EXPECT_TRUE(Start(AmbushKind::Mugging));
        return {mugger, victim};
    }
};

TEST_F(MuggingTest, TheNearerAttacksTheOtherFor45Seconds) {
    const Pair p = Started();
    EXPECT_EQ(Ambush().kind, AmbushKind::Mugging);
    EXPECT_EQ(Ambush().attacker.poolIndex, static_cast<uint32_t>(p.mugger.slot));
    EXPECT_EQ(Ambush().victim.poolIndex, static_cast<uint32_t>(p.victim.slot));
    const fg::TaskInfo* attack = Slot3(p.mugger.slot);
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->type, fg::task::Attack);
    // The attack is aimed at the victim's address, not at the player, who is nearer to neither
    // role in this kind of ambush.
    EXPECT_EQ(attack->args[0], fg::PedAddress(p.victim.slot));
    EXPECT_EQ(attack->args[1], 45000u);
    // The 45 s appear twice: in the arguments of the game's task and as an expiry in the session's
    // own list of timed tasks. No frame has run since the start, so Now() is still the starting
    // tick.
    EXPECT_EQ(tasksSession.timedTasks.back().expiry, Now() + 45000);
    ExpectBlipOn(p.mugger.slot);
    EXPECT_EQ(notice.text, "AMB_MUGGING");
    EXPECT_EQ(CountLog("AMBUSH mugging started"), 1u);
}

TEST_F(MuggingTest, NoMuggingWithoutAPairWithinEightUnits) {
    const struct {
        const char* name;
        // The first ped stands at 15, so 23 is exactly 8 away and still counts. One unit of height
        // makes it about 8.06, which is too far.
        fg::FVec second;
        bool starts;
    } cases[] = {
        {"8 apart", {0, 23, 0}, true},
        {"8.1 apart", {0, 23.1f, 0}, false},
        {"8 in the plane, 1 up", {0, 23, 1}, false},
        {"outside the band", {0, 41, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Stranger({0, 15, 0}, 4);
        Stranger(c.second, 4);
        EXPECT_EQ(Start(AmbushKind::Mugging), c.starts);
        if (!c.starts) { EXPECT_TRUE(fg::CallsOf("HostAllocTask").empty()); }
    }
}

TEST_F(MuggingTest, SavingTheVictimPaysAndTheHonorChimeFollowsTheClip) {
    RemoveArchive();
    const Pair p = Started();
    const int32_t honor = worldRecord.honor;
    const int32_t blip = Ambush().blip;
    Health(p.mugger.slot) = 0;
    // A frame written out in two steps, because the reward is drawn from the tick that UpdateFrame
    // sees. The tick has to be read after the clock has moved and before the update runs.
    AdvanceTicks(16);
    const uint32_t now = Now();
    UpdateFrame();
    // The remainder is 0 to 60, which makes the reward 20 to 80 dollars.
    const int32_t reward = static_cast<int32_t>(Lowbias32(now) % 61 + 20);
    ExpectEnded(blip);
    EXPECT_EQ(Money(), 5000 + reward);
    EXPECT_EQ(notice.text, TranslateFormat("AMB_MUGGING_THANKS", std::to_string(reward)));
    const PersonRecord& victim = Person(p.victim.id);
    EXPECT_EQ(victim.affinity, 15);
    EXPECT_TRUE(HasDisclosure(victim, kDisclosureName));
    EXPECT_EQ(worldRecord.honor, honor + 8);
    EXPECT_EQ(Saves(), 1u);
    // One clip in all: the start of a mugging plays none, so this one is the victim's thanks.
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::WhatsUp, Played()[0]));
    ASSERT_NE(audioSession.voicePlayer.graph, nullptr);
    // The clip must have a length. Without this check the line below would also hold for a clip
    // that had ended at once.
    EXPECT_GT(audioSession.voicePlayer.endTick, now);
    // The honor sound waits until 200 ms after the end of the voice clip, so that the two are not
    // heard over each other.
    EXPECT_EQ(audioSession.honorSoundDueTick, audioSession.voicePlayer.endTick + 200);
}

TEST_F(MuggingTest, TheRewardGoesThroughTheCap) {
    const Pair p = Started();
    Person(p.victim.id).affinity = 95;
    // Even the smallest reward of 20 makes 1,000,000,000, so the cap is reached for any roll. The
    // affinity is treated alike: 95 plus 15 would be 110 and stops at 100.
    Money() = 999999980;
    Health(p.mugger.slot) = 0;
    Frame();
    EXPECT_EQ(Money(), 999999999);
    EXPECT_EQ(Person(p.victim.id).affinity, 100);
}

// The player moves away here, not the peds: at -105 the mugger at 15 is 120 units off and the
// ambush runs on, though the victim at 20 is already 125 off. The range is therefore measured to
// the attacker. When both die in the same frame the victim's death decides, and nobody is left to
// pay.
TEST_F(MuggingTest, EachOtherEndOfAMugging) {
    const struct {
        const char* name;
        std::function<void(const Pair&)> act;
        const char* notice;  // null: still running; "" ends without a word
    } cases[] = {
        {"the victim dies", [this](const Pair& p) { Health(p.victim.slot) = 0; }, "AMB_MUGGING_LATE"},
        {"both die", [this](const Pair& p) { Health(p.victim.slot) = Health(p.mugger.slot) = 0; }, "AMB_MUGGING_LATE"},
        {"120 units away", [this](const Pair&) { MovePlayer({0, -105, 0}); }, nullptr},
        {"120.1 units away", [this](const Pair&) { MovePlayer({0, -105.1f, 0}); }, ""},
        {"the victim leaves", [](const Pair& p) { fg::FreePed(p.victim.slot); }, ""},
        {"the mugger leaves", [](const Pair& p) { fg::FreePed(p.mugger.slot); }, ""},
        {"the mugger dies after the victim left", [this](const Pair& p) {
             // The victim leaves the pool before the mugger's health drops, so the following frame
             // finds both changes together. The missing victim wins: no thanks and no reward.
             fg::FreePed(p.victim.slot);
             Health(p.mugger.slot) = 0;
         }, ""},
        {"60 s", [this](const Pair&) { Run(60000 - 16, 250); }, nullptr},
        {"60.25 s", [this](const Pair&) { Run(60250, 250); }, ""},
        {"a minute in the menu and 59 s", [this](const Pair&) {
             Pause(60000);
             Run(59000, 250);
         }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Pair p = Started();
        const int32_t blip = Ambush().blip;
        c.act(p);
        Frame();
        if (c.notice == nullptr) {
            EXPECT_EQ(Ambush().kind, AmbushKind::Mugging);
            continue;
        }
        ExpectEnded(blip);
        // An ending without a word leaves the notice of the start on show, which is what an empty
        // string in the table asks for.
        EXPECT_EQ(notice.text, *c.notice != 0 ? std::string(c.notice) : std::string("AMB_MUGGING"));
        EXPECT_EQ(Money(), 5000);
    }
}

// ---- Hothead ----------------------------------------------------------------------------------

TEST_F(AmbushTest, AHotheadPicksAFightWithThePlayer) {
    const Someone hothead = Stranger({0, 8, 0}, 4);
    ASSERT_TRUE(Start(AmbushKind::Hothead));
    const fg::TaskInfo* attack = Slot3(hothead.slot);
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->type, fg::task::Attack);
    EXPECT_EQ(attack->args[0], fg::PedAddress(fg::kPlayerSlot));
    // The attack task lasts 15 s, while the ambush around it may run for 45 s, as the next test
    // shows.
    EXPECT_EQ(attack->args[1], 15000u);
    ExpectBlipOn(hothead.slot);
    EXPECT_EQ(Subtitle().line, "AMB_HOTHEAD_LINE");
    EXPECT_EQ(Subtitle().speaker, DisplayName(Person(hothead.id)));
    EXPECT_EQ(notice.text, "AMB_HOTHEAD");
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::Fight, Played()[0]));
    EXPECT_EQ(CountLog("AMBUSH hothead started"), 1u);
}

// A hothead has no reward and no farewell, so the rows tell only whether the ambush is still
// running. The limits of 45 s and 100 units are inside, and height counts: 100 across and 2 up is
// about 100.02 and ends it.
TEST_F(AmbushTest, EachEndOfAHothead) {
    const struct {
        const char* name;
        std::function<void(const Someone&)> act;
        bool running;
    } cases[] = {
        {"45 s", [this](const Someone&) { Run(45000 - 16, 250); }, true},
        {"45.25 s", [this](const Someone&) { Run(45250, 250); }, false},
        {"a minute in the menu and 44 s", [this](const Someone&) {
             Pause(60000);
             Run(44000, 250);
         }, true},
        {"the hothead dies", [this](const Someone& h) { Health(h.slot) = 0; }, false},
        {"100 units away", [](const Someone& h) { fg::MovePed(h.slot, {0, 100, 0}); }, true},
        {"100.1 units away", [](const Someone& h) { fg::MovePed(h.slot, {0, 100.1f, 0}); }, false},
        {"100 in the plane and 2 up", [](const Someone& h) { fg::MovePed(h.slot, {0, 100, 2}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Someone hothead = Stranger({0, 8, 0}, 4);
        ASSERT_TRUE(Start(AmbushKind::Hothead));
        const int32_t blip = Ambush().blip;
        c.act(hothead);
        Frame();
        if (c.running) {
            EXPECT_EQ(Ambush().kind, AmbushKind::Hothead);
            continue;
        }
        ExpectEnded(blip);
        // The notice is still the one from the start, so none of the endings says anything.
        EXPECT_EQ(notice.text, "AMB_HOTHEAD");
    }
}

TEST_F(AmbushTest, ACalmOrBusyPedIsNoHothead) {
    const struct {
        const char* name;
        // The rows vary type and distance one at a time around a ped that would pick a fight, so a
        // refusal has one cause.
        uint32_t pedType;
        fg::FVec at;
        bool starts;
    } cases[] = {
        {"type 4 at 4 units", 4, {0, 4, 0}, true},
        {"type 4 at 3.9 units", 4, {0, 3.9f, 0}, false},
        {"type 20 cannot talk", 20, {0, 8, 0}, false},
        {"type 22 is never a candidate", 22, {0, 8, 0}, false},
        {"15.1 units", 4, {0, 15.1f, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Stranger(c.at, c.pedType);
        EXPECT_EQ(Start(AmbushKind::Hothead), c.starts);
    }
}

// ---- Refusals -----------------------------------------------------------------------------------

TEST_F(AmbushTest, NoAmbushInACarIndoorsOrBesideAnother) {
    const struct {
        const char* name;
        std::function<void()> setup;
    } cases[] = {
        {"in a car", [this] { fg::SetDriver(ParkedCar({-3, 0, 0}), fg::kPlayerSlot); }},
        {"indoors", [] { fg::PedField<uint8_t>(fg::kPlayerSlot, 0x2F) = 1; }},
        {"another running", [this] { ambushSession.ambush.kind = AmbushKind::Hothead; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const AmbushKind kind : {AmbushKind::Pickpocket, AmbushKind::Mugging, AmbushKind::Hothead}) {
            Fresh();
            // The three strangers leave someone for every kind to use: one at 5 units, and a pair
            // at 12 and 16 that stands 4 apart, within the 8 units of a mugging. The refusal is
            // then due to the setup.
            Stranger({0, 5, 0}, 4);
            Stranger({0, 12, 0}, 4);
            Stranger({0, 16, 0}, 4);
            // Applied last, because Fresh would undo it.
            c.setup();
            EXPECT_FALSE(Start(kind));
            EXPECT_EQ(Money(), 5000);
            EXPECT_TRUE(fg::CallsOf("HostAllocTask").empty());
        }
    }
}

TEST_F(AmbushTest, EndingAnAmbushRemovesItsBlipAndKeepsTheLoot) {
    Stranger({0, 5, 0}, 4);
    ASSERT_TRUE(Start(AmbushKind::Pickpocket));
    const int32_t amount = Ambush().amount;
    const int32_t blip = Ambush().blip;
    // Ending the side events from outside is no catch: the blip goes and the stolen money is not
    // handed back.
    EndSideEvents();
    ExpectEnded(blip);
    EXPECT_EQ(Money(), 5000 - amount);
    // The reset too.
    Fresh();
    Stranger({0, 8, 0}, 4);
    ASSERT_TRUE(Start(AmbushKind::Hothead));
    // Saved before the reset, which clears the handle from the session.
    const int32_t second = Ambush().blip;
    ResetSession();
    ExpectEnded(second);
}

}  // namespace
