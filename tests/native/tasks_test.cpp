/*
 * Gives tasks to the peds of a fake game and checks what lands in their task slots, what the
 * plug-in remembers and what it takes back. Timed gifts go into primary slot 3 and gestures into
 * secondary slot 4, and tasksSession records them with ped reference, task and expiry. The expiry
 * functions later compare record and slot, so a task the game has put into slot 3 since is left
 * alone. The tests move a substitute clock by hand and read the fake's slots and call records to
 * see the effect.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakegame/fixture.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/platform/substitute/substitute.h"
#include "tests/support/plugin_state.h"

namespace {

using fakegame::PedField;
using fakegame::PedSpec;
namespace fg = fakegame;

HostPed* Ped(int index) { return reinterpret_cast<HostPed*>(fg::PedAddress(index)); }
const HostPool* Pool() { return reinterpret_cast<const HostPool*>(fg::PedPool()); }
HostTask* Task(uint32_t address) { return reinterpret_cast<HostTask*>(address); }
uint32_t Addr(const void* p) { return fg::Word(p); }

struct TasksTest : FakeGameTest {
    platform::Substitutes& sys = platform::UseSubstitutes();
    void SetUp() override {
        FakeGameTest::SetUp();
        ResetPluginState();
        // The times in the tests count from this tick: a comply task of 4000 ends at 104000, a
        // flee or attack task of 15000 at 115000 and a gesture of 1300 at 101300.
        sys.clock.ticks = 100000;
    }
    void TearDown() override {
        ResetPluginState();
        FakeGameTest::TearDown();
    }
    int Civilian(uint32_t type = 4) {
        PedSpec desc;
        desc.type = type;
        desc.position = {10, 10, 0};
        return fg::AddPed(desc);
    }
    size_t Allocations() const { return fg::CallsOf("HostAllocTask").size(); }
    std::string Constructor(uint32_t task) {
        const fg::TaskInfo* info = fg::FindTask(task);
        return info == nullptr ? "" : info->constructor;
    }
};

TEST_F(TasksTest, GiftsGoIntoSlotThreeAndAreTracked) {
    const int a = Civilian(), b = Civilian(), c = Civilian();
    ASSERT_TRUE(GiveFleeTask(Ped(a), Ped(fg::kPlayerSlot)));
    ASSERT_TRUE(GiveAttackTask(Ped(b), Ped(fg::kPlayerSlot), false));
    ASSERT_TRUE(GiveComplyTask(Ped(c)));
    EXPECT_EQ(Constructor(fg::PrimaryTask(a, 3)), "HostConstructFleeTask");
    EXPECT_EQ(Constructor(fg::PrimaryTask(b, 3)), "HostConstructAttackTask");
    EXPECT_EQ(Constructor(fg::PrimaryTask(c, 3)), "HostConstructComplyTask");
    EXPECT_EQ(fg::CallsOf("HostConstructAttackTask")[0].args[1], 15000u);
    ASSERT_EQ(tasksSession.timedTasks.size(), 3u);
    struct Expect {
        int ped;
        uint32_t expiry;
        bool hostile;
    };
    // Only the attack is marked hostile, which is the mark WithdrawHostileTask goes by.
    const Expect expected[] = {{a, 115000, false}, {b, 115000, true}, {c, 104000, false}};
    for (size_t i = 0; i < 3; ++i) {
        const TimedTaskEntry& e = tasksSession.timedTasks[i];
        EXPECT_EQ(e.ped.poolIndex, static_cast<uint32_t>(expected[i].ped));
        EXPECT_EQ(e.ped.generation, fg::PedSlotFlag(expected[i].ped));
        EXPECT_EQ(e.ped.model, 20);
        EXPECT_EQ(Addr(e.task), fg::PrimaryTask(expected[i].ped, 3));
        EXPECT_EQ(e.expiry, expected[i].expiry);
        EXPECT_EQ(e.hostile, expected[i].hostile);
    }
    // Walking to a point is the caller's to take back: not tracked.
    const int d = Civilian();
    HostTask* walk = GiveGoToPointTask(Ped(d), 1, 2, 3);
    ASSERT_NE(walk, nullptr);
    // No entry is made that could expire, so the returned pointer is what the caller has to keep
    // for CancelGivenTask.
    EXPECT_EQ(fg::PrimaryTask(d, 3), Addr(walk));
    EXPECT_EQ(tasksSession.timedTasks.size(), 3u);
}

// Every refusal is decided before anything is allocated: a task that was built and never
// installed could not be given back to the game.
TEST_F(TasksTest, RefusalsAllocateNothing) {
    struct Case {
        const char* name;
        std::function<void(int)> arrange;
        bool comply;  // the comply gift does not test for busy peds
    };
    // The rows cover two kinds of refusal. A task in slot 1, a hold by the game or a game
    // conversation makes a ped busy, which the comply gift does not look at. A taken slot 3 or a
    // missing intelligence stops the comply gift as well.
    const std::vector<Case> cases = {
        {"busy with a task of its own", [](int p) { fg::SetPrimaryTaskSlot(p, 1, fg::MakeTask(200)); }, true},
        {"slot 3 taken", [](int p) { fg::SetPrimaryTaskSlot(p, 3, fg::MakeTask(200)); }, false},
        {"no intelligence", [](int p) { PedField<uint32_t>(p, fg::ped::Intelligence) = 0; }, false},
        {"held by the game", [](int p) { fg::SetPedReserved(p, true); }, true},
        {"the game's conversation partner",
         [](int p) {
             fg::Mem<int32_t>(fg::at::TalkActive) = 1;
             fg::Mem<uint32_t>(fg::at::TalkPartner) = fg::PedAddress(p);
         },
         true},
    };
    for (const Case& c : cases) {
        fg::Reset();
        const int p = Civilian();
        c.arrange(p);
        EXPECT_FALSE(GiveFleeTask(Ped(p), Ped(fg::kPlayerSlot))) << c.name;
        EXPECT_FALSE(GiveAttackTask(Ped(p), Ped(fg::kPlayerSlot), true)) << c.name;
        EXPECT_EQ(GiveGoToPointTask(Ped(p), 0, 0, 0), nullptr) << c.name;
        // Where the comply gift may go through it is not tried, because its allocation and its
        // entry would spoil the two checks below.
        if (!c.comply) {
            EXPECT_FALSE(GiveComplyTask(Ped(p))) << c.name;
        }
        EXPECT_EQ(Allocations(), 0u) << c.name;
        EXPECT_TRUE(tasksSession.timedTasks.empty()) << c.name;
    }
}

TEST_F(TasksTest, PedOutsideThePoolIsRefusedBeforeAllocation) {
    // A ped-shaped object that is not a slot of the pool: the pool check must come before the task.
    std::vector<uint8_t> object(0x7C4 + 0x40, 0);
    // The zeroed bytes behind the ped serve as its intelligence, so its task slots read as empty,
    // and type 4 is an accepted one. That leaves the pool test as the reason to refuse.
    uint8_t* intelligence = object.data() + 0x7C4;
    fg::Mem<uint32_t>(Addr(object.data()) + fg::ped::Intelligence) = Addr(intelligence);
    fg::Mem<uint32_t>(Addr(object.data()) + fg::ped::Type) = 4;
    HostPed* stray = reinterpret_cast<HostPed*>(object.data());
    EXPECT_FALSE(GiveComplyTask(stray));
    EXPECT_FALSE(GiveFleeTask(stray, Ped(fg::kPlayerSlot)));
    EXPECT_EQ(Allocations(), 0u);
    // A pointer into the pool that is not the start of a slot.
    const int p = Civilian();
    // Four bytes into a slot the address is still within the pool's memory, so a check of the
    // range alone would let it through.
    HostPed* inside = reinterpret_cast<HostPed*>(fg::PedAddress(p) + 4);
    EXPECT_FALSE(IsPedPoolObject(inside));
    EXPECT_TRUE(IsPedPoolObject(Ped(p)));
    EXPECT_FALSE(GivePedTimedTask(inside, Task(fg::MakeTask(5)), 1000, false));
    EXPECT_TRUE(fg::CallsOf("HostSetPrimaryTask").empty());
}

TEST_F(TasksTest, AttackTypeTestsAndFailedAllocation) {
    const int police = Civilian(6), worker = Civilian(7), talker = Civilian(5);
    // The last argument lifts the talk test but not the one for police: type 6 is refused even
    // with true, type 7 only with false.
    EXPECT_FALSE(GiveAttackTask(Ped(police), Ped(fg::kPlayerSlot), true));
    EXPECT_FALSE(GiveAttackTask(Ped(worker), Ped(fg::kPlayerSlot), false));  // type 7 cannot talk
    EXPECT_TRUE(GiveAttackTask(Ped(worker), Ped(fg::kPlayerSlot), true));
    EXPECT_EQ(Allocations(), 1u);
    game().failAllocTask = true;
    // Without a task from the game neither the slot nor the list changes, and the one entry left
    // is the worker's.
    EXPECT_FALSE(GiveAttackTask(Ped(talker), Ped(fg::kPlayerSlot), false));
    EXPECT_EQ(fg::PrimaryTask(talker, 3), 0u);
    EXPECT_EQ(tasksSession.timedTasks.size(), 1u);
}

TEST_F(TasksTest, ExpiryWithdrawsOnlyTheTaskThatIsStillThere) {
    // The four peds stand for the four outcomes: the task is due, the game has put another one in
    // slot 3, another ped has the pool slot, or time is left. The last one gets its task at
    // 101000, so it would run until 116000.
    const int expiring = Civilian(), replaced = Civilian(), reused = Civilian(), staying = Civilian();
    for (int p : {expiring, replaced, reused}) ASSERT_TRUE(GiveComplyTask(Ped(p)));
    sys.clock.ticks = 101000;
    ASSERT_TRUE(GiveFleeTask(Ped(staying), Ped(fg::kPlayerSlot)));
    const uint32_t other = fg::MakeTask(300);
    fg::SetPrimaryTaskSlot(replaced, 3, other);  // the game put its own task there
    fg::ReusePedSlot(reused, PedSpec{});          // another ped in the same slot
    game().taskEvents.clear();

    ExpireTimedTasks(Pool(), false);  // nothing due yet: the two stale entries go without a game call
    EXPECT_TRUE(game().taskEvents.empty());
    EXPECT_EQ(tasksSession.timedTasks.size(), 2u);

    sys.clock.ticks = 104000;  // the comply task's end
    ExpireTimedTasks(Pool(), false);
    EXPECT_EQ(fg::PrimaryTask(expiring, 3), 0u);
    EXPECT_EQ(fg::PrimaryTask(replaced, 3), other);
    ASSERT_EQ(tasksSession.timedTasks.size(), 1u);
    EXPECT_EQ(tasksSession.timedTasks[0].ped.poolIndex, static_cast<uint32_t>(staying));

    // With true, a task goes before its time: this one still had 12000 ticks left.
    ExpireTimedTasks(Pool(), true);
    EXPECT_EQ(fg::PrimaryTask(staying, 3), 0u);
    EXPECT_TRUE(tasksSession.timedTasks.empty());
}

TEST_F(TasksTest, ATaskWhoseEndFallsOnTickZeroStillRunsItsTime) {
    const int ped = Civilian();
    // In 32 bits the clock reads 0xFFFFF060, and 4000 more wraps to 0. A plain test of now >=
    // expiry would hold at once and end the task in the tick it was given. After 4001 ticks the
    // clock reads 1 and the task is due.
    sys.clock.ticks = 0x100000000ull - 4000;  // the comply task's 4 s end exactly at the wrap
    ASSERT_TRUE(GiveComplyTask(Ped(ped)));
    ExpireTimedTasks(Pool(), false);
    EXPECT_NE(fg::PrimaryTask(ped, 3), 0u);
    sys.clock.ticks += 4001;
    ExpireTimedTasks(Pool(), false);
    EXPECT_EQ(fg::PrimaryTask(ped, 3), 0u);
}

TEST_F(TasksTest, HeldByTheGameEndsATaskEarly) {
    const int p = Civilian(4);
    ASSERT_TRUE(GiveFleeTask(Ped(p), Ped(fg::kPlayerSlot)));
    ExpireTimedTasks(Pool(), false);
    EXPECT_EQ(tasksSession.timedTasks.size(), 1u);
    // The task would run until 115000 and the clock has not moved, so its withdrawal can only come
    // from the hold.
    fg::SetPedReserved(p, true);
    ExpireTimedTasks(Pool(), false);
    EXPECT_TRUE(tasksSession.timedTasks.empty());
    EXPECT_EQ(fg::PrimaryTask(p, 3), 0u);
}

TEST_F(TasksTest, DefuseWithdrawsOnlyHostileTasks) {
    const int a = Civilian(4), b = Civilian(4);
    ASSERT_TRUE(GiveAttackTask(Ped(a), Ped(fg::kPlayerSlot), true));
    ASSERT_TRUE(GiveFleeTask(Ped(b), Ped(fg::kPlayerSlot)));
    const PedRef refB{static_cast<uint32_t>(b), fg::PedSlotFlag(b), 20};
    // False says that the ped has no hostile entry; the flee task and its record stay.
    EXPECT_FALSE(WithdrawHostileTask(Pool(), refB));
    EXPECT_NE(fg::PrimaryTask(b, 3), 0u);
    const PedRef refA{static_cast<uint32_t>(a), fg::PedSlotFlag(a), 20};
    const uint32_t other = fg::MakeTask(300);
    fg::SetPrimaryTaskSlot(a, 3, other);
    // True says that a hostile entry was found and removed, not that slot 3 was cleared. The one
    // entry left is the flee task's.
    EXPECT_TRUE(WithdrawHostileTask(Pool(), refA));
    EXPECT_EQ(fg::PrimaryTask(a, 3), other);  // replaced by the game: left alone, entry gone
    EXPECT_EQ(tasksSession.timedTasks.size(), 1u);
}

TEST_F(TasksTest, CancelGivenTaskTouchesOnlyItsOwnTask) {
    const int p = Civilian();
    HostTask* walk = GiveGoToPointTask(Ped(p), 5, 5, 0);
    ASSERT_NE(walk, nullptr);
    // CancelGivenTask clears slot 3 only while the reference names the ped that is there and the
    // slot still holds the given task. In the three cases tried here it sets ref.task to null
    // whether it cleared the slot or not, so the caller is not left with a stale pointer.
    PedTaskRef ref{{static_cast<uint32_t>(p), fg::PedSlotFlag(p), 20}, walk};
    CancelGivenTask(&ref);
    EXPECT_EQ(fg::PrimaryTask(p, 3), 0u);
    EXPECT_EQ(ref.task, nullptr);

    walk = GiveGoToPointTask(Ped(p), 5, 5, 0);
    const uint32_t other = fg::MakeTask(300);
    fg::SetPrimaryTaskSlot(p, 3, other);
    ref.task = walk;
    CancelGivenTask(&ref);
    EXPECT_EQ(fg::PrimaryTask(p, 3), other);
    EXPECT_EQ(ref.task, nullptr);

    // This writes the fake's slot directly and is not recorded as a call of HostSetPrimaryTask,
    // which is why the total below stays at three.
    fg::SetPrimaryTaskSlot(p, 3, Addr(walk));
    ref.task = walk;
    fg::ReusePedSlot(p, PedSpec{});  // the reference no longer names this ped
    CancelGivenTask(&ref);
    EXPECT_EQ(ref.task, nullptr);
    EXPECT_EQ(fg::CallsOf("HostSetPrimaryTask").size(), 3u);  // two gifts and the first cancel
}

TEST_F(TasksTest, GesturesAreLimitedTimedAndMarked) {
    std::vector<int> peds;
    for (int i = 0; i < 9; ++i) peds.push_back(Civilian());
    for (int p : peds) PlayGesture(Pool(), p, fg::PedSlotFlag(p), 20, 0x87);
    ASSERT_EQ(tasksSession.gestures.size(), 8u);
    EXPECT_EQ(fg::SecondaryTask(peds[8], 4), 0u);  // the ninth was not played
    EXPECT_EQ(Allocations(), 8u);
    EXPECT_EQ(tasksSession.gestures[0].expiry, 101300u);
    EXPECT_EQ(fg::CallsOf("HostConstructGestureTask")[0].args[1], 0x87u);

    const fg::TaskInfo* info = fg::FindTask(fg::SecondaryTask(peds[0], 4));
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->association, 0u);
    uint16_t& flags = fg::Mem<uint16_t>(info->association + fg::task::AssociationFlags);
    // The value loses 0x0002 and gains 0x0018: 0x0001 + 0x0018 = 0x0019. As flags refers to the
    // fake's memory, the check reads what ExpireGestures wrote there, long before the gesture is
    // due.
    flags = 0x0003;
    ExpireGestures(Pool(), false);
    EXPECT_EQ(flags, 0x0019);  // 0x0002 cleared, 0x0018 set, every look
    EXPECT_EQ(tasksSession.gestures.size(), 8u);

    sys.clock.ticks = 101300;
    ExpireGestures(Pool(), false);
    EXPECT_TRUE(tasksSession.gestures.empty());
    EXPECT_EQ(fg::SecondaryTask(peds[0], 4), 0u);
}

TEST_F(TasksTest, GestureRefusals) {
    const int p = Civilian();
    PlayGesture(Pool(), p, fg::PedSlotFlag(p) ^ 1, 20, 0x0C);  // wrong generation
    PlayGesture(Pool(), p, fg::PedSlotFlag(p), 21, 0x0C);      // wrong model
    PlayGesture(Pool(), 500, 0, 20, 0x0C);                      // beyond the pool
    PedField<uint32_t>(p, fg::ent::RenderObject) = 0;
    PlayGesture(Pool(), p, fg::PedSlotFlag(p), 20, 0x0C);
    EXPECT_EQ(Allocations(), 0u);
    EXPECT_TRUE(tasksSession.gestures.empty());
    // The render object is put back so that the next refusal can only come from the taken slot.
    PedField<uint32_t>(p, fg::ent::RenderObject) = fg::PedAddress(p);
    const uint32_t held = fg::MakeTask(400);
    // This is the address of secondary slot 4: 16 bytes are four 32-bit slots past the first.
    fg::Mem<uint32_t>(PedField<uint32_t>(p, fg::ped::Intelligence) + 4 + fg::ped::SecondarySlots + 16) = held;
    PlayGesture(Pool(), p, fg::PedSlotFlag(p), 20, 0x0C);
    EXPECT_EQ(Allocations(), 0u);
    fg::Mem<uint32_t>(PedField<uint32_t>(p, fg::ped::Intelligence) + 4 + fg::ped::SecondarySlots + 16) = 0;
    game().failAllocTask = true;
    PlayGesture(Pool(), p, fg::PedSlotFlag(p), 20, 0x0C);
    EXPECT_TRUE(tasksSession.gestures.empty());
}

int constructed = 0;  // calls of the constructor handed to PlaySecondaryTask
void ConstructMeal(HostTask* task, const void*) {
    ++constructed;
    HostConstructAnimTask(task, "EAT_Burger", "FOOD");
}

// A secondary task (the meal animation) is built only once nothing can refuse it any more: a task
// built and then not installed could not be given back to the game, and one installed but not
// tracked would never be withdrawn.
TEST_F(TasksTest, SecondaryTasksAreRefusedBeforeTheyAreBuilt) {
    struct Case {
        const char* name;
        std::function<PedRef(int p)> arrange;  // returns the reference to play on
        std::function<const HostPool*()> pool;
        size_t allocations;                    // asked of the game: only a refused allocation itself
    };
    // Static, so that the header outlives the lambda that fills it and hands out its address. It
    // is a copy with size 0, which puts the ped's index out of range and leaves the fake's own
    // pool as it was.
    static fg::PoolHeader broken;
    auto ref = [](int p) { return PedRef{static_cast<uint32_t>(p), fg::PedSlotFlag(p), 20}; };
    const std::vector<Case> cases = {
        {"no pool", ref, [] { return static_cast<const HostPool*>(nullptr); }, 0},
        {"a pool of no slots",
         ref,
         [] {
             broken = *fg::PedPool();
             broken.size = 0;
             return reinterpret_cast<const HostPool*>(&broken);
         },
         0},
        {"another ped in the slot", [&](int p) { PedRef r = ref(p); r.generation ^= 1; return r; }, Pool, 0},
        {"eight tracked already",
         [&](int p) {
             // These eight gestures do allocate, so the row expects 8 allocations: the refused
             // call adds none to them.
             for (int i = 0; i < 8; ++i) {
                 const int other = Civilian();
                 PlayGesture(Pool(), other, fg::PedSlotFlag(other), 20, 0x90);
             }
             return ref(p);
         },
         Pool, 8},
        {"no task manager", [&](int p) { PedField<uint32_t>(p, fg::ped::Intelligence) = 0; return ref(p); }, Pool, 0},
        {"slot 4 taken",
         [&](int p) {
             fg::Mem<uint32_t>(PedField<uint32_t>(p, fg::ped::Intelligence) + 4 + fg::ped::SecondarySlots + 16) =
                 fg::MakeTask(400);
             return ref(p);
         },
         Pool, 0},
        {"no task from the game", [&](int p) { game().failAllocTask = true; return ref(p); }, Pool, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        const int p = Civilian();
        const PedRef target = c.arrange(p);
        // Taken after the arrangement, which may itself track gestures or fill slot 4, so that the
        // checks measure the refused call alone.
        const size_t tracked = tasksSession.gestures.size();
        const uint32_t held = fg::SecondaryTask(p, 4);
        constructed = 0;
        EXPECT_FALSE(PlaySecondaryTask(c.pool(), target, HostAnimTaskSize, 4000, ConstructMeal, nullptr)) << c.name;
        EXPECT_EQ(constructed, 0) << c.name;
        EXPECT_EQ(Allocations(), c.allocations) << c.name;
        EXPECT_EQ(fg::SecondaryTask(p, 4), held) << c.name;
        EXPECT_EQ(tasksSession.gestures.size(), tracked) << c.name;
    }
    // Nothing in the way: built, installed and tracked for its time.
    SetUp();
    const int p = Civilian();
    constructed = 0;
    // The size is passed on to the game's allocator, 0x64 bytes here, and the 4000 sets the expiry
    // to 100000 + 4000.
    ASSERT_TRUE(PlaySecondaryTask(Pool(), ref(p), HostAnimTaskSize, 4000, ConstructMeal, nullptr));
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(Constructor(fg::SecondaryTask(p, 4)), "HostConstructAnimTask");
    EXPECT_EQ(fg::CallsOf("HostAllocTask")[0].args[0], 0x64u);
    ASSERT_EQ(tasksSession.gestures.size(), 1u);
    EXPECT_EQ(tasksSession.gestures[0].ped, ref(p));
    EXPECT_EQ(Addr(tasksSession.gestures[0].task), fg::SecondaryTask(p, 4));
    EXPECT_EQ(tasksSession.gestures[0].expiry, 104000u);
    sys.clock.ticks = 104000;
    ExpireGestures(Pool(), false);
    EXPECT_EQ(fg::SecondaryTask(p, 4), 0u);
    EXPECT_TRUE(tasksSession.gestures.empty());
}

TEST_F(TasksTest, KeepPedWaitingGivesSixSecondsOfGrace) {
    const int p = Civilian();
    // Both variables belong to the caller and are updated through the pointers: wait is the task
    // last given, and since is the tick at which trouble began, or 0 for none.
    HostTask* wait = nullptr;
    uint32_t since = 0;
    // Nothing given and slot 3 empty counts as holding the (absent) task.
    EXPECT_TRUE(KeepPedWaiting(Ped(p), &wait, &since, 150000));
    EXPECT_EQ(Allocations(), 0u);
    // A task was given and the game dropped it: a new wait task is built.
    wait = Task(fg::MakeTask(500));
    // Slot 3 is empty and the ped is not busy, so the lost task is replaced at once and wait is
    // changed to the new one, without starting the trouble timer's grace.
    EXPECT_TRUE(KeepPedWaiting(Ped(p), &wait, &since, 150000));
    EXPECT_EQ(Addr(wait), fg::PrimaryTask(p, 3));
    EXPECT_EQ(Constructor(Addr(wait)), "HostConstructWaitTask");
    EXPECT_EQ(fg::CallsOf("HostConstructWaitTask")[0].args[0], 150000u);

    fg::SetPrimaryTaskSlot(p, 0, fg::MakeTask(600));  // busy now
    EXPECT_TRUE(KeepPedWaiting(Ped(p), &wait, &since, 150000));
    EXPECT_EQ(since, 100000u);
    // Trouble began at 100000, so 5999 ticks later is still within the grace and 6000 is past it.
    sys.clock.ticks = 105999;
    EXPECT_TRUE(KeepPedWaiting(Ped(p), &wait, &since, 150000));
    sys.clock.ticks = 106000;
    EXPECT_FALSE(KeepPedWaiting(Ped(p), &wait, &since, 150000));

    fg::SetPrimaryTaskSlot(p, 0, 0);  // free again: the trouble timer starts over next time
    EXPECT_TRUE(KeepPedWaiting(Ped(p), &wait, &since, 150000));
    EXPECT_EQ(since, 0u);
    sys.clock.ticks = 200000;
    fg::SetPrimaryTaskSlot(p, 3, fg::MakeTask(700));  // another task in slot 3
    // A foreign task in slot 3 counts as trouble just as being busy does, and the grace starts
    // anew at the current tick.
    EXPECT_TRUE(KeepPedWaiting(Ped(p), &wait, &since, 150000));
    EXPECT_EQ(since, 200000u);

    PedField<uint32_t>(p, fg::ped::Intelligence) = 0;
    // Without intelligence the answer is false at once, although the grace that began at this same
    // tick has not run out.
    EXPECT_FALSE(KeepPedWaiting(Ped(p), &wait, &since, 150000));
}

TEST_F(TasksTest, BusyAndTalkTests) {
    const int a = Civilian(4), b = Civilian(7);
    EXPECT_FALSE(IsPedBusy(Ped(a)));
    EXPECT_FALSE(IsTaskSlotTaken(Ped(a)));
    fg::Mem<int32_t>(fg::at::TalkActive) = 1;
    fg::Mem<uint32_t>(fg::at::TalkPartner) = fg::PedAddress(b);
    EXPECT_FALSE(IsPedBusy(Ped(a)));
    EXPECT_TRUE(IsPedBusy(Ped(b)));
    EXPECT_TRUE(IsPedBusy(Ped(fg::kPlayerSlot)));  // a player type during a game conversation
    fg::Mem<int32_t>(fg::at::TalkActive) = 0;
    fg::SetPrimaryTaskSlot(a, 2, fg::MakeTask(1));
    EXPECT_TRUE(IsPedBusy(Ped(a)));
    fg::SetPrimaryTaskSlot(a, 2, 0);
    fg::SetPrimaryTaskSlot(a, 3, fg::MakeTask(1));
    EXPECT_FALSE(IsPedBusy(Ped(a)));  // slot 3 is the plug-in's own
    EXPECT_TRUE(IsTaskSlotTaken(Ped(a)));

    struct Case {
        uint32_t type;
        uint8_t current;
        uint32_t slot;
        uint32_t weapon;
        bool talks;
    };
    // Types 4, 5, 21 and 22 talk, 7 and 20 do not. The weapon need not be in the current slot to
    // count: weapon 2 in slot 1 refuses while slot 0 is current. In slot 12, 46 refuses and 47
    // does not. A current slot number of 13 refuses even with weapon 0.
    const Case cases[] = {
        {4, 0, 0, 0, true},   {5, 0, 0, 1, true},  {21, 0, 0, 0, true}, {22, 0, 0, 0, true},
        {7, 0, 0, 0, false},  {20, 0, 0, 0, false}, {4, 13, 0, 0, false}, {4, 0, 0, 2, false},
        {4, 0, 12, 46, false}, {4, 0, 12, 47, true}, {4, 0, 1, 2, false},  {4, 3, 0, 0, true},
    };
    for (const Case& c : cases) {
        fg::Reset();
        const int p = Civilian(c.type);
        PedField<uint8_t>(p, fg::ped::CurrentWeapon) = c.current;
        PedField<uint32_t>(p, fg::ped::Weapons + c.slot * fg::ped::WeaponStride) = c.weapon;
        EXPECT_EQ(CanPedTalk(Ped(p)), c.talks) << c.type << " " << int(c.current) << " " << c.slot << " " << c.weapon;
    }
}

TEST_F(TasksTest, EligiblePedTypes) {
    for (uint32_t type = 0; type < 30; ++type) {
        fg::Reset();
        const int p = Civilian(type);
        // The gaps matter as much as the ranges: 6, 18 and 19 lie between accepted types, and the
        // loop also covers 0 to 3 below them and 23 to 29 above.
        const bool expected = type == 4 || type == 5 || (type >= 7 && type <= 17) || (type >= 20 && type <= 22);
        EXPECT_EQ(IsEligiblePedType(Ped(p)), expected) << type;
    }
    fg::Reset();
    // Type 5 is accepted in the loop above, so this refusal comes from the ped being reserved. The
    // lambda is called in place to fill the spec.
    const int held = fg::AddPed([] { PedSpec s; s.type = 5; s.reserved = true; return s; }());
    EXPECT_FALSE(IsEligiblePedType(Ped(held)));
}

}  // namespace
