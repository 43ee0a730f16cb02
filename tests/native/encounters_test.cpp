// The focus target and the encounter tracker over the fake game, and where the frame pass, the
// reset and the recycling of a person id reach them.
#include <functional>
#include <string>

#include "fakegame/fixture.h"
#include "plugin/host/game.h"
#include "plugin/population/events.h"
#include "plugin/population/registry.h"
#include "plugin/population/world.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/social/encounters.h"
#include "plugin/social/messages.h"
#include "tests/native/runtime_fixture.h"
#include "tests/support/plugin_state.h"

namespace fg = fakegame;
using fg::FVec;
using fg::Mem;

namespace {

// Drives the focus search and the encounter tracker by hand over a fake game, then repeats the
// contact through whole frames, resets and events. A test places peds, binds each to a new person,
// moves the clock itself and calls UpdateFocusTarget or PruneEncounterTracker; the outcome is read
// from encounterSession, which both steps share. Nothing happens between calls unless the test
// advances the clock, so search intervals can be hit to the millisecond. Tables of cases call
// SetUp and TearDown inside the test body to start each row from a fresh game and plug-in state,
// so both must bear being run repeatedly.
class EncountersTest : public FakeGameTest {
protected:
    // Bound when the fixture is constructed, which gtest does before SetUp, so the substitutes are
    // in place before the game and the plug-in state are set up.
    platform::Substitutes& sys = platform::UseSubstitutes();

    // The clock is set last, after the plug-in state has been reset, so each run starts at the
    // same tick and expected deadlines can be worked out from 500000.
    void SetUp() override {
        FakeGameTest::SetUp();
        ResetPluginState();
        sys.clock.ticks = 500000;
    }
    void TearDown() override {
        ResetPluginState();
        FakeGameTest::TearDown();
    }

    static const HostPool* Pool() { return HostPedPool(); }
    static HostPed* Ped(int index) { return reinterpret_cast<HostPed*>(fg::PedAddress(index)); }
    static HostPed* Player() { return Ped(fg::kPlayerSlot); }
    // Reads the slot's flag byte and model at the moment of the call. A reference taken before the
    // slot is reused therefore keeps the old generation and no longer equals a new one.
    static PedRef RefOf(int index) {
        return {static_cast<uint32_t>(index), fg::PedSlotFlag(index), fg::PedField<int16_t>(index, fg::ent::Model)};
    }
    // A street ped bound to a new person; the player stands at the origin, the camera behind him.
    struct Someone {
        int slot;
        uint32_t id;
    };
    // The binding is made with the slot, its flag byte and the model together, so changing any of
    // them later detaches the ped from its person. The check is an EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    static Someone Add(FVec position, int16_t model = 20) {
        fg::PedSpec desc;
        desc.position = position;
        desc.model = model;
        const int slot = fg::AddPed(desc);
        const uint32_t id = CreatePersonRecord(worldRecord, false).id;
        EXPECT_TRUE(BindPersonToPed(slot, fg::PedSlotFlag(slot), model, id));
        return {slot, id};
    }
    void Advance(uint32_t ms) { sys.clock.ticks += ms; }
    uint32_t Now() const { return static_cast<uint32_t>(sys.clock.ticks); }
    // Runs one focus step at the current tick. It does not advance the clock, so a test that needs
    // a new search while a target is held must call Advance first.
    void Focus() { UpdateFocusTarget(Pool(), Player()); }
    uint32_t Target() const { return encounterSession.focusPersonId; }
};

// ---- Focus -------------------------------------------------------------------------------------

TEST_F(EncountersTest, TheHeldTargetStaysUnlessAnotherIsAtMost072TimesItsSquaredDistance) {
    // The threshold is taken from the held ped's squared distance. At {0, 5, 0} that is 25, so the
    // limit is 0.72 x 25 = 18: 4.25 squared is 18.0625 and keeps the old target, 4 squared is 16
    // and switches. The margin stops the focus from flickering between two people at nearly the
    // same distance.
    const struct {
        FVec held;
        FVec other;
        bool switches;
    } cases[] = {
        {{5, 5, 0}, {0, 6, 0}, true},       // 36 = 0.72 x 50
        {{5, 5, 0}, {0, 6.01f, 0}, false},  // 36.12
        {{0, 5, 0}, {0, 4.5f, 0}, false},   // 20.25 > 18
        {{0, 5, 0}, {0, 4.25f, 0}, false},  // 18.0625 > 18
        {{0, 5, 0}, {0, 4, 0}, true},       // 16
        {{0, 5, 0}, {0, 5, 0}, false},      // the same distance
    };
    for (const auto& c : cases) {
        SetUp();
        const Someone held = Add(c.held);
        const Someone other = Add({0, 30, 0});  // out of reach for the first search
        Focus();
        ASSERT_EQ(Target(), held.id);
        EXPECT_EQ(encounterSession.focusPed, RefOf(held.slot));
        fg::MovePed(other.slot, c.other);
        // A held target is not compared with others before its 100 ms are over, so without this
        // step the second call would keep it whatever the distances.
        Advance(100);
        Focus();
        EXPECT_EQ(Target(), c.switches ? other.id : held.id) << c.other.y;
        EXPECT_EQ(encounterSession.focusPed, RefOf(c.switches ? other.slot : held.slot)) << c.other.y;
        TearDown();
    }
}

TEST_F(EncountersTest, EqualDistancesGoToTheFirstPoolSlot) {
    // Both stand at 9 + 16 = 25 squared, so only the order of the search can decide between them.
    const Someone first = Add({-3, 4, 0});
    const Someone second = Add({3, 4, 0});
    // The test means something only if the fake hands out slots in rising order, so this is
    // asserted first.
    ASSERT_LT(first.slot, second.slot);
    Focus();
    EXPECT_EQ(Target(), first.id);

    // The same with the slots the other way round in the plane.
    SetUp();
    // Now the lower slot is on the right. A tie broken by the x coordinate instead of the slot
    // would pass the first half and fail here.
    const Someone a = Add({3, 4, 0});
    Add({-3, 4, 0});
    Focus();
    EXPECT_EQ(Target(), a.id);
}

TEST_F(EncountersTest, EightMetresOnEachAxisIsStillInReach) {
    // The limit itself counts as in reach and 8.01 does not. Height is treated like the other two
    // axes, so a person 8 above or below can still be focused.
    const struct {
        FVec at;
        bool candidate;
    } cases[] = {
        {{0, 8, 0}, true},  {{8, 0, 0}, true},      {{-8, 0, 0}, true},     {{0, 0, 8}, true},
        {{0, 0, -8}, true}, {{0, 8.01f, 0}, false}, {{8.01f, 0, 0}, false}, {{0, 0, 8.01f}, false},
    };
    for (const auto& c : cases) {
        SetUp();
        const Someone s = Add(c.at);
        Focus();
        EXPECT_EQ(Target(), c.candidate ? s.id : 0u) << c.at.x << " " << c.at.y << " " << c.at.z;
        TearDown();
    }
}

TEST_F(EncountersTest, APedThatMayNotBeFocusedIsNeverACandidate) {
    // Each row changes a single circumstance of a ped that has just been focused. The ASSERT
    // before the change proves the ped qualified, so losing it can only come from that change.
    const struct {
        const char* name;
        std::function<void(EncountersTest&, int slot)> change;
    } cases[] = {
        {"in a vehicle", [](EncountersTest&, int slot) { fg::PedField<uint8_t>(slot, fg::ped::StateFlags) |= 0x01; }},
        {"indoors", [](EncountersTest&, int slot) { fg::PedField<uint8_t>(slot, fg::ent::Area) = 3; }},
        {"the player indoors", [](EncountersTest&, int) { fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ent::Area) = 3; }},
        {"dead", [](EncountersTest&, int slot) { fg::PedField<float>(slot, fg::ped::Health) = 0.0f; }},
        {"below zero health", [](EncountersTest&, int slot) { fg::PedField<float>(slot, fg::ped::Health) = -5.0f; }},
        {"reserved by the game", [](EncountersTest&, int slot) { fg::SetPedReserved(slot, true); }},
        {"not made by the population",
         [](EncountersTest&, int slot) { fg::PedField<uint8_t>(slot, fg::ped::Creator) = 2; }},
        {"a player's ped type", [](EncountersTest&, int slot) { fg::PedField<uint32_t>(slot, fg::ped::Type) = 3; }},
        {"ped type 24", [](EncountersTest&, int slot) { fg::PedField<uint32_t>(slot, fg::ped::Type) = 24; }},
        {"not bound to a person", [](EncountersTest&, int slot) { UnbindPed(static_cast<uint32_t>(slot)); }},
        {"behind a wall",
         [](EncountersTest&, int) { fg::Game().lineClear = [](FVec, FVec, int32_t) { return false; }; }},
        {"off the screen",
         [](EncountersTest&, int slot) {
             // The ped stays in reach, at about 7.92 from the player (7.9 and 0.5 on the two
             // axes). Moving the camera far to the right is what puts it off the screen, so
             // distance cannot be the reason for the refusal.
             fg::MovePed(slot, {-7.9f, 0.5f, 0});
             fg::SetCameraPosition({60, -10, 2});
         }},
        {"the game's conversation",
         [](EncountersTest&, int slot) {
             Mem<int32_t>(fg::at::TalkActive) = 1;
             Mem<uint32_t>(fg::at::TalkPartner) = fg::PedAddress(slot);
         }},
    };
    for (const auto& c : cases) {
        SetUp();
        const Someone s = Add({0, 5, 0});
        Focus();
        ASSERT_EQ(Target(), s.id) << c.name;
        c.change(*this, s.slot);
        // Makes a new search due, since some of these changes leave the reference to the held ped
        // intact and would not force one by themselves.
        Advance(100);
        Focus();
        EXPECT_EQ(Target(), 0u) << c.name;
        // The person id and the ped reference must be cleared together; a leftover reference would
        // name a ped without a target.
        EXPECT_EQ(encounterSession.focusPed, PedRef{}) << c.name;
        TearDown();
    }

    // Models are read as unsigned 16 bits: 312 and a negative model are both above 311.
    for (int16_t model : {int16_t{312}, int16_t{-1}}) {
        SetUp();
        // The ped is bound with this same model, so it does have a person and only the model limit
        // can refuse it. As unsigned 16 bits, -1 reads as 65535.
        Add({0, 5, 0}, model);
        Focus();
        EXPECT_EQ(Target(), 0u) << model;
        TearDown();
    }

    // The player's own ped, made to look like a street ped and bound to a person, is never focused.
    SetUp();
    // Type 7 and creator 1 are values an ordinary street ped may have. The player is at distance
    // zero from himself, so without a test for his own ped he would win the search.
    fg::PedField<uint32_t>(fg::kPlayerSlot, fg::ped::Type) = 7;
    fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ped::Creator) = 1;
    const uint32_t id = CreatePersonRecord(worldRecord, false).id;
    ASSERT_TRUE(BindPersonToPed(fg::kPlayerSlot, fg::PedSlotFlag(fg::kPlayerSlot), 0, id));
    Focus();
    EXPECT_EQ(Target(), 0u);
}

TEST_F(EncountersTest, TheGamesConversationClearsTheFocusAtOnce) {
    const Someone s = Add({0, 5, 0});
    Focus();
    ASSERT_EQ(Target(), s.id);
    // Kept to show that the conversation path neither searches nor moves the deadline of the next
    // search.
    const uint32_t searchTick = encounterSession.nextFocusSearchTick;
    Mem<int32_t>(fg::at::TalkActive) = 1;  // the player always takes part, whoever the partner is
    // Only 16 of the 100 ms have passed, so no search is due and the clearing must come from a
    // check made in each call.
    Advance(16);
    Focus();
    EXPECT_EQ(Target(), 0u);
    EXPECT_EQ(encounterSession.focusPed, PedRef{});
    EXPECT_EQ(encounterSession.nextFocusSearchTick, searchTick);
    EXPECT_EQ(fg::CallsOf("HostProjectToScreen").size(), 1u);  // only the first search looked
}

TEST_F(EncountersTest, AHeldTargetIsSearchedAgainEvery100MsOrAsSoonAsItsPedIsGone) {
    const Someone far = Add({0, 5, 0});
    Focus();
    ASSERT_EQ(Target(), far.id);
    EXPECT_EQ(encounterSession.nextFocusSearchTick, Now() + 100);

    const Someone near = Add({0, 2, 0});
    // One millisecond short of the deadline. The nearer ped would win at once, 4 against a limit
    // of 18, so keeping the far one shows that no comparison was made.
    Advance(99);
    Focus();
    EXPECT_EQ(Target(), far.id);  // no search yet
    // The deadline tick itself already counts as due.
    Advance(1);
    Focus();
    EXPECT_EQ(Target(), near.id);
    EXPECT_EQ(encounterSession.nextFocusSearchTick, Now() + 100);

    // Its ped leaves: the next frame searches at once.
    fg::FreePed(near.slot);
    // The search of the last step set a deadline 100 ms ahead. Finding the far person after 16 ms
    // shows that a dead reference overrides it.
    Advance(16);
    Focus();
    EXPECT_EQ(Target(), far.id);

    // A ped that takes the slot of the held one is another ped: searched at once too.
    Advance(16);
    fg::PedSpec desc;
    desc.position = {0, 1, 0};
    // The slot number stays the same but its generation changes, which is how the held reference
    // is seen to be dead. The far person no longer has a ped either, so nobody is left to focus.
    fg::ReusePedSlot(far.slot, desc);
    Focus();
    EXPECT_EQ(Target(), 0u);  // the new ped has no person yet
}

TEST_F(EncountersTest, WithoutATargetEveryFrameSearches) {
    Focus();
    EXPECT_EQ(Target(), 0u);
    // A search that finds nobody still sets the deadline, but the next frame ignores it: the
    // interval holds back searches only while there is a target.
    EXPECT_EQ(encounterSession.nextFocusSearchTick, Now() + 100);
    const Someone s = Add({0, 5, 0});
    Advance(16);
    Focus();
    EXPECT_EQ(Target(), s.id);
}

TEST_F(EncountersTest, AnUnseenTargetGivesWayToTheNearestVisiblePerson) {
    const Someone held = Add({0, 3, 0});
    const Someone other = Add({0, 7, 0});
    Focus();
    ASSERT_EQ(Target(), held.id);
    const uint32_t hidden = fg::PedAddress(held.slot);
    // Blocks the sight line by the y of its end point. This works because the two people stand at
    // different y, 3 and 7; the position is read on each call.
    game().lineClear = [hidden](FVec, FVec to, int32_t) { return to.y != fg::EntityPositionOf(hidden).y; };
    Advance(100);
    Focus();
    // Visibility comes before the distance margin. At 49 against 0.72 x 9 = 6.48 the other person
    // could never have displaced a visible target.
    EXPECT_EQ(Target(), other.id);
    game().lineClear = [](FVec, FVec, int32_t) { return false; };
    Advance(100);
    Focus();
    EXPECT_EQ(Target(), 0u);
}

// ---- Tracker -----------------------------------------------------------------------------------

TEST_F(EncountersTest, AnEntryGoesStaleOnceItsPersonIsOutOfReach) {
    // Every row starts with a tracked person 5 m away and makes one change before a single
    // pruning. The tracker's reach is 15 m, the limit included, wider than the 8 m of the focus,
    // so an encounter outlives the loss of focus when the person steps back a little.
    const struct {
        const char* name;
        std::function<void(const Someone&)> change;
        bool stale;
    } cases[] = {
        // clang-format off
        {"stays near", [](const Someone&) {}, false},
        {"15 m ahead", [](const Someone& s) { fg::MovePed(s.slot, {0, 15, 0}); }, false},
        {"15 m to the side", [](const Someone& s) { fg::MovePed(s.slot, {-15, 0, 0}); }, false},
        {"15 m above", [](const Someone& s) { fg::MovePed(s.slot, {0, 0, 15}); }, false},
        {"beyond 15 m", [](const Someone& s) { fg::MovePed(s.slot, {0, 15.01f, 0}); }, true},
        {"ped gone", [](const Someone& s) { fg::FreePed(s.slot); }, true},
        {"slot reused", [](const Someone& s) { fg::ReusePedSlot(s.slot, fg::PedSpec{}); }, true},
        {"other model", [](const Someone& s) { fg::PedField<int16_t>(s.slot, fg::ent::Model) = 21; }, true},
        {"unbound", [](const Someone& s) { UnbindPed(static_cast<uint32_t>(s.slot)); }, true},
        {"bound to somebody else",
         [](const Someone& s) {
             // Slot, generation and model all stay as the entry recorded them; only the person
             // behind the ped differs. Comparing the ped reference alone would miss this.
             UnbindPed(static_cast<uint32_t>(s.slot));
             const uint32_t other = CreatePersonRecord(worldRecord, false).id;
             BindPersonToPed(s.slot, fg::PedSlotFlag(s.slot), 20, other);
         },
         true},
        // clang-format on
    };
    for (const auto& c : cases) {
        SetUp();
        const Someone s = Add({0, 5, 0});
        EncounterState& entry = EncounterOf(s.id);
        entry.personId = s.id;
        // A new entry names no ped, so the test must fill this in or the entry would go stale in
        // every row.
        entry.ped = RefOf(s.slot);
        c.change(s);
        PruneEncounterTracker(Pool(), Player());
        // Pruning marks an entry but leaves it in the tracker, which is why the result of the
        // lookup can be dereferenced here.
        EXPECT_EQ(FindEncounter(s.id)->stale, c.stale) << c.name;
        TearDown();
    }

    // A slot beyond the pool, and a zero entry of a robbery that names no ped of the person.
    const Someone s = Add({0, 5, 0});
    EncounterOf(s.id).ped = {500, 0, 20};
    // Being over does not shield an entry: it goes stale like the others once no ped of its person
    // can be found.
    EncounterOf(999).over = true;
    PruneEncounterTracker(Pool(), Player());
    EXPECT_TRUE(FindEncounter(s.id)->stale);
    EXPECT_TRUE(FindEncounter(999)->stale);
}

TEST_F(EncountersTest, AStaleEntryStaysStaleWhenThePersonComesBack) {
    const Someone s = Add({0, 5, 0});
    // The reference is used across both prunings, which is possible because pruning does not
    // remove or move the entry.
    EncounterState& entry = EncounterOf(s.id);
    entry.ped = RefOf(s.slot);
    fg::MovePed(s.slot, {0, 16, 0});
    PruneEncounterTracker(Pool(), Player());
    ASSERT_TRUE(entry.stale);
    fg::MovePed(s.slot, {0, 5, 0});
    PruneEncounterTracker(Pool(), Player());
    // The mark is one-way: pruning sets it and does not take it back, even at 5 m.
    EXPECT_TRUE(entry.stale);
}

TEST_F(EncountersTest, LookingUpAnEntryForAnActionInsertsAZeroEntry) {
    EXPECT_EQ(FindEncounter(7), nullptr);
    // The failed lookup must not have inserted anything; only EncounterOf does that.
    EXPECT_TRUE(encounterSession.encounterTracker.empty());
    EncounterState& entry = EncounterOf(7);
    // Inserting does not record the person, so a caller that needs personId in the entry has to
    // write it.
    EXPECT_EQ(entry.personId, 0u);
    EXPECT_EQ(entry.turns, 0u);
    EXPECT_FALSE(entry.over || entry.closed || entry.stale);
    entry.turns = 2;
    EXPECT_EQ(&EncounterOf(7), &entry);
    EXPECT_EQ(FindEncounter(7)->turns, 2u);
    // The entry reference points into the tracker and must not be used from here on.
    ForgetEncounter(7);
    EXPECT_EQ(FindEncounter(7), nullptr);
    ForgetEncounter(8);  // nothing to forget
}

TEST_F(EncountersTest, AGreetingIsAnsweredUntilTheLastExchangeAfterTheEnd) {
    // A refusal blocks greeting in each row that has it. A closed encounter still allows one until
    // partingSaid is nonzero, and partingSaid has no effect while the encounter is open.
    const struct {
        bool refused, closed;
        uint32_t partingSaid;
        bool canGreet;
    } cases[] = {
        {false, false, 0, true}, {false, true, 0, true},  {false, true, 1, false},
        {false, false, 1, true}, {true, false, 0, false}, {true, true, 0, false},
    };
    for (const auto& c : cases) {
        EncounterState state;
        state.refused = c.refused;
        state.closed = c.closed;
        state.partingSaid = c.partingSaid;
        EXPECT_EQ(CanGreet(state), c.canGreet) << c.refused << c.closed << c.partingSaid;
    }
}

TEST_F(EncountersTest, ARecycledPersonIdForgetsItsEncounter) {
    EncounterState& entry = EncounterOf(42);
    entry.refused = true;  // the previous person did not want to talk
    entry.closed = true;
    // A second entry shows that recycling one id leaves the others alone.
    EncounterOf(43).turns = 1;
    RaisePersonRecycled(42);
    EXPECT_EQ(FindEncounter(42), nullptr);
    EXPECT_NE(FindEncounter(43), nullptr);
    // This lookup inserts a new zero entry, so the next person with the id starts without the
    // refusal.
    EXPECT_TRUE(CanGreet(EncounterOf(42)));
}

// ---- Where the running game reaches them ----------------------------------------------------------

class EncounterWiringTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        UseDataFolder();
    }
    // Time moves before the update, so the frame already sees the later tick. The steps of
    // successive calls add up.
    void Frame(uint32_t afterMs = 16) {
        AdvanceTicks(afterMs);
        UpdateFrame();
    }
    // Writes the session directly, with a reference to a ped that need not exist, so a test can
    // begin with a held focus without staging a search.
    void HoldFocus(uint32_t personId) {
        encounterSession.focusActive = 1;
        encounterSession.focusPersonId = personId;
        encounterSession.focusPed = {3, 1, 20};
    }
};

TEST_F(EncounterWiringTest, TheBindingStepPrunesTheTrackerEvery250Ms) {
    fg::PedSpec desc;
    desc.position = {0, 5, 0};
    const int slot = fg::AddPed(desc);
    Frame();  // the binding step gives the ped a person
    const uint32_t id = PersonIdOfPed(slot, fg::PedSlotFlag(slot), desc.model);
    ASSERT_NE(id, 0u);
    EncounterState& entry = EncounterOf(id);
    // The entry is tied to the ped by hand because the tracker is tested here without any greeting
    // having taken place.
    entry.ped = {static_cast<uint32_t>(slot), fg::PedSlotFlag(slot), desc.model};
    fg::MovePed(slot, {0, 20, 0});
    Frame(100);
    EXPECT_FALSE(entry.stale);  // the 250 ms step is not due
    // 100 + 150 ms makes exactly 250 since the first frame, in which the step last ran, so the
    // interval is due at its limit.
    Frame(150);
    EXPECT_TRUE(entry.stale);
}

TEST_F(EncounterWiringTest, TheResetForgetsEncountersFocusAndCooldownButNotTheRepliesOnTheirWay) {
    EncounterOf(5).turns = 3;
    HoldFocus(5);
    encounterSession.nextFocusSearchTick = 1234;
    encounterSession.interactionCooldownUntil = 5678;
    // Replies are kept in messagesProcess, apart from encounterSession, and so outlive a reset of
    // the session.
    messagesProcess.delayedReplies.push_back({5, "TXT_REPLY_BYE", 999});
    ResetSession();
    EXPECT_TRUE(encounterSession.encounterTracker.empty());
    EXPECT_EQ(encounterSession.focusActive, 0);
    EXPECT_EQ(encounterSession.focusPersonId, 0u);
    EXPECT_EQ(encounterSession.focusPed, PedRef{});
    EXPECT_EQ(encounterSession.nextFocusSearchTick, 0u);
    EXPECT_EQ(encounterSession.interactionCooldownUntil, 0u);
    ASSERT_EQ(messagesProcess.delayedReplies.size(), 1u);
    EXPECT_EQ(messagesProcess.delayedReplies[0].key, "TXT_REPLY_BYE");
}

TEST_F(EncounterWiringTest, PauseBackgroundDeathAndStoryDropTheFocus) {
    const struct {
        const char* name;
        std::function<void()> event;
        uint8_t focusActive;
    } cases[] = {
        {"pause", [] { OnPause(HostPedPool(), 1000); }, 0},
        {"background", [] { OnBackground(1000); }, 0},
        {"death", [] { OnPlayerDeath(1000); }, 0},
        {"story", [] { OnStoryStart(HostPedPool()); }, 0},
    };
    for (const auto& c : cases) {
        HoldFocus(9);
        c.event();
        EXPECT_EQ(encounterSession.focusActive, c.focusActive) << c.name;
        EXPECT_EQ(encounterSession.focusPersonId, 0u) << c.name;
    }

    // The game's own conversation drops the target in the frame pass; whether Focus is held is the
    // focus step's business: with the Focus key down it stays active, without a target.
    Frame();
    HoldFocus(9);
    // The key must be down during the frame. Otherwise the focus step would end the focus itself
    // and hide what the conversation does.
    subs->input.down.insert(0xA4);  // LALT, the Focus binding
    Mem<int32_t>(fg::at::TalkActive) = 1;
    Frame();
    EXPECT_EQ(encounterSession.focusPersonId, 0u);
    EXPECT_EQ(encounterSession.focusActive, 1);
    // Let go, and the focus step drops it.
    subs->input.down.erase(0xA4);
    Frame();
    // The conversation flag is still set, so releasing the key is the only change that can have
    // ended the focus.
    EXPECT_EQ(encounterSession.focusActive, 0);
}

}  // namespace
