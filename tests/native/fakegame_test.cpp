// The fake game itself: what it lays out where, and that its records, checks and reset work. These
// tests use only the fake's own statement of the game, never the plug-in's headers.
#include <set>

#include "fakegame/fixture.h"

using namespace fakegame;

namespace {

uint8_t Byte(uint32_t address) { return Mem<uint8_t>(address); }
// Reads the four bytes after a one-byte opcode. The operand can start at an unaligned address, so
// it is copied out with memcpy rather than read through an int32_t pointer.
int32_t Displacement(uint32_t site) {
    int32_t d;
    std::memcpy(&d, reinterpret_cast<const void*>(site + 1), 4);
    return d;
}

TEST_F(FakeGameTest, CodeSignatureAndImageRange) {
    EXPECT_EQ(Mem<uint32_t>(at::CodeSignature), 0x53EC8B55u);
    // The test program itself lies outside the game's range.
    const uint32_t self = Word(reinterpret_cast<const void*>(&Reset));
    // The range is half open: kRangeEnd itself already counts as outside.
    EXPECT_TRUE(self < kRangeBegin || self >= kRangeEnd);
}

TEST_F(FakeGameTest, ThirtySevenCallSitesCallTheirTargets) {
    ASSERT_EQ(kCallSites.size(), 37u);
    std::set<uint32_t> sites;
    for (const CallSite& c : kCallSites) {
        SCOPED_TRACE(testing::Message() << std::hex << c.site);
        // The set drops duplicates, so the size check after the loop fails if two table entries
        // name the same site, which the count of kCallSites alone would not show.
        sites.insert(c.site);
        EXPECT_EQ(Byte(c.site), 0xE8);
        EXPECT_EQ(CallTarget(c.site), c.target);
        // 0xE8 is the x86 near call and 0xE9 the near jump, so a call from a site lands on a jump
        // at the target address.
        EXPECT_EQ(Byte(c.target), 0xE9);  // every target is a function of the fake
    }
    EXPECT_EQ(sites.size(), 37u);
}

TEST_F(FakeGameTest, LanguageGuardSitesHoldTheExactDisplacements) {
    // Such a displacement counts from the end of the five-byte instruction. Here 0x57BA58 + 5 -
    // 0x25BD gives 0x5794A0. The two sites below hold different values but reach one address:
    // 0x57B674 - 0x4694 and 0x57B707 - 0x4727 are both 0x576FE0.
    EXPECT_EQ(static_cast<uint32_t>(Displacement(0x57BA58)), 0xFFFFDA43u);
    EXPECT_EQ(static_cast<uint32_t>(Displacement(0x57B66F)), 0xFFFFB96Cu);
    EXPECT_EQ(static_cast<uint32_t>(Displacement(0x57B702)), 0xFFFFB8D9u);
}

TEST_F(FakeGameTest, ArgumentlessSitesRunTheirTargets) {
    // The frame site runs twice and the others once, so a site wired to the wrong counter shows up
    // in the totals.
    RunFrameSite();
    RunFrameSite();
    RunRenderSite();
    RunRestartSite();
    EXPECT_EQ(game().frameCalls, 2);
    EXPECT_EQ(game().renderCalls, 1);
    EXPECT_EQ(game().restartCalls, 1);
}

TEST_F(FakeGameTest, ChangedBytesShowPatchesUntilReset) {
    EXPECT_TRUE(ChangedBytes().empty());
    // XOR with 0xFF flips every bit, so the byte differs whatever it held. It is the low byte of
    // the call's displacement, which is why the test ends by checking that the call reaches its
    // target again.
    Mem<uint8_t>(at::FrameSite + 1) ^= 0xFF;
    const std::vector<ByteChange> changes = ChangedBytes();
    // This must be an ASSERT, since changes[0] is read next and an empty list has no such element.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].address, at::FrameSite + 1);
    EXPECT_EQ(changes[0].after, static_cast<uint8_t>(changes[0].before ^ 0xFF));
    Reset();
    EXPECT_TRUE(ChangedBytes().empty());
    EXPECT_EQ(CallTarget(at::FrameSite), at::FrameTarget);
}

TEST_F(FakeGameTest, PoolsAtTheirGlobals) {
    struct Case {
        uint32_t global;
        PoolHeader* header;
        int32_t size;
    };
    const Case cases[] = {{at::PedPool, PedPool(), pool::PedCapacity},
                          {at::VehiclePool, VehiclePool(), pool::VehicleCapacity},
                          {at::EntryExitPool, EntryExitPool(), pool::EntryExitCapacity}};
    for (const Case& c : cases) {
        // The global holds the address of the pool header, not the header itself.
        EXPECT_EQ(Mem<uint32_t>(c.global), Word(c.header));
        EXPECT_NE(c.header->objects, 0u);
        EXPECT_NE(c.header->flags, 0u);
        EXPECT_EQ(c.header->size, c.size);
    }
    EXPECT_EQ(VehicleAddress(1) - VehicleAddress(0), pool::VehicleStride);
    EXPECT_EQ(EntryExitAddress(1) - EntryExitAddress(0), pool::EntryExitStride);
    EXPECT_EQ(PedAddress(1) - PedAddress(0), pool::PedStride);
}

TEST_F(FakeGameTest, PlayerInSlotZero) {
    // A slot's flag byte has 0x80 set while the slot is free and keeps the generation in the low 7
    // bits. A value of 1 therefore means occupied, first generation.
    EXPECT_EQ(PedSlotFlag(kPlayerSlot), 1);
    EXPECT_EQ(Mem<uint32_t>(at::PlayerInfoPed), PedAddress(kPlayerSlot));
    EXPECT_EQ(PedField<uint32_t>(kPlayerSlot, ped::Type), 0u);
    EXPECT_EQ(AddPed({}), 1);
}

TEST_F(FakeGameTest, SlotsFreeAndComeBackWithANewGeneration) {
    const int slot = AddPed({});
    EXPECT_EQ(PedSlotFlag(slot), 1);
    FreePed(slot);
    // Freeing keeps the generation and only adds the free bit: 1 becomes 0x81. The next AddPed
    // clears that bit and counts on, giving 2.
    EXPECT_EQ(PedSlotFlag(slot), 0x81);
    EXPECT_EQ(AddPed({}), slot);  // the first free slot is taken again
    EXPECT_EQ(PedSlotFlag(slot), 2);
    // Reuse swaps the occupant without a free state in between, yet the generation still moves
    // from 2 to 3. A handle holds slot and flag byte, so for slot 1 it changes from 0x102 to 0x103
    // and the old one no longer matches.
    EXPECT_EQ(ReusePedSlot(slot, {}), slot);
    EXPECT_EQ(PedSlotFlag(slot), 3);
    EXPECT_EQ(PedHandle(slot), (slot << 8) | 3);
    // The generation wraps within 7 bits.
    reinterpret_cast<uint8_t*>(PedPool()->flags)[slot] = 0x7F;
    ReusePedSlot(slot, {});
    // Plain counting would turn 0x7F into 0x80, which reads as a free slot. Wrapping to 0 keeps
    // the slot occupied.
    EXPECT_EQ(PedSlotFlag(slot), 0);

    // Some slots are taken already, so the pool fills before the loop ends and the last rounds
    // find no room. A full pool answers -1.
    for (int i = 0; i < pool::PedCapacity; ++i) AddPed({});
    EXPECT_EQ(AddPed({}), -1);
}

TEST_F(FakeGameTest, EntitiesCarryVirtualTablesWithTeleportAtSlot14) {
    const int p = AddPed({});
    const uint32_t table = PedField<uint32_t>(p, ent::Vtable);
    ASSERT_NE(table, 0u);
    using Teleport = void(__attribute__((thiscall)) *)(uint32_t self, float x, float y, float z, uint8_t arg);
    // Table entries are 4 bytes wide, so the method's address is read at 4 times its slot number,
    // and the entity goes in as the thiscall self.
    reinterpret_cast<Teleport>(Mem<uint32_t>(table + 4 * ent::TeleportSlot))(PedAddress(p), 5, 6, 7, 0);
    EXPECT_EQ(EntityPositionOf(PedAddress(p)).y, 6.0f);
    ASSERT_EQ(game().teleports.size(), 1u);

    // Any other slot is a fault.
    using Other = void(__attribute__((thiscall)) *)(uint32_t self);
    reinterpret_cast<Other>(Mem<uint32_t>(table + 4 * 3))(PedAddress(p));
    ASSERT_EQ(game().faults.size(), 1u);
    EXPECT_NE(game().faults[0].find("virtual slot 3"), std::string::npos);
    game().faults.clear();
}

TEST_F(FakeGameTest, BoolsComeWithJunkAboveAl) {
    using Raw = uint32_t (*)();
    const Raw story = reinterpret_cast<Raw>(0x464D50);
    std::set<uint32_t> seen;
    for (int i = 0; i < 8; ++i) {
        const uint32_t eax = story();
        // Only the low byte carries the bool. A caller that tests all of eax would take 0xFFFFFF00
        // for true.
        EXPECT_EQ(eax & 0xFF, 0u);
        seen.insert(eax);
    }
    EXPECT_TRUE(seen.count(0xFFFFFF00u));
    // More than two distinct values in eight calls show that the upper bytes vary from call to
    // call and are not one fixed pattern.
    EXPECT_GT(seen.size(), 2u);
    game().storyRunning = true;
    EXPECT_EQ(story() & 0xFF, 1u);
}

TEST_F(FakeGameTest, MethodsCheckTheirObject) {
    using Fade = void(__attribute__((thiscall)) *)(uint32_t self, float seconds, int32_t direction);
    const Fade fade = reinterpret_cast<Fade>(0x50AC20);
    fade(at::Camera, 0.7f, 1);
    EXPECT_TRUE(game().faults.empty());
    fade(at::Camera + 4, 0.7f, 1);
    ASSERT_EQ(game().faults.size(), 1u);
    // The count is still 1 from the first call: a call on the wrong object records a fault and no
    // fade.
    EXPECT_EQ(game().fades.size(), 1u);
    game().faults.clear();

    using SetPrimary = void(__attribute__((thiscall)) *)(uint32_t self, uint32_t task, int32_t slot, int32_t arg);
    const SetPrimary setPrimary = reinterpret_cast<SetPrimary>(0x681AF0);
    const int p = AddPed({});
    setPrimary(PedAddress(p), 0, 3, 0);  // the ped, not its task manager
    const uint32_t manager = PedField<uint32_t>(p, ped::Intelligence) + ped::IntelligenceTaskManager;
    setPrimary(manager, 0x1234, 3, 0);  // not a task
    // One fault for each bad call: the first has the wrong self, the second a task pointer that
    // was never allocated. Neither leaves a task event.
    EXPECT_EQ(game().faults.size(), 2u);
    EXPECT_TRUE(game().taskEvents.empty());
    game().faults.clear();
}

TEST_F(FakeGameTest, TasksNeedTheirSizeAndAllocation) {
    using Alloc = uint32_t (*)(uint32_t size);
    using Flee = void(__attribute__((thiscall)) *)(uint32_t self, uint32_t threat, int32_t a, float radius,
                                                   int32_t ms, int32_t b, float c);
    const Alloc alloc = reinterpret_cast<Alloc>(0x61A5A0);
    const Flee flee = reinterpret_cast<Flee>(0x65C430);
    const uint32_t small = alloc(0x20);
    // The block is 0x20, or 32, bytes long while the constructor needs 64, so it reports a fault.
    flee(small, PedAddress(kPlayerSlot), 1, 45.0f, 15000, 1000, 1.0f);
    ASSERT_EQ(game().faults.size(), 1u);
    EXPECT_NE(game().faults[0].find("needs 64"), std::string::npos);
    // The list has to be emptied here, because the well-sized construction below is judged by it
    // staying empty.
    game().faults.clear();

    const uint32_t right = alloc(0x40);
    flee(right, PedAddress(kPlayerSlot), 1, 45.0f, 15000, 1000, 1.0f);
    EXPECT_TRUE(game().faults.empty());
    EXPECT_EQ(FindTask(right)->type, task::Flee);

    game().failAllocTask = true;
    EXPECT_EQ(alloc(0x40), 0u);
}

TEST_F(FakeGameTest, CallLogKnowsEveryRecordedNameAndNoOther) {
    // A name some fake records, found before any call: functions at their addresses and the
    // virtual methods, which sit in no address table.
    for (const char* name : {"HostSetEntityHeading", "HostIsPedReserved", "HostConstructFleeTask",
                             "HostDrawSprite", "HostEntityTeleport", "HostTaskGetType"}) {
        SCOPED_TRACE(name);
        // An unknown name ends the process, so getting an empty list back proves that the name is
        // known even though nothing has called it yet.
        EXPECT_TRUE(CallsOf(name).empty());
    }
    const uint32_t task = MakeTask(task::Wait);
    using GetType = int32_t(__attribute__((thiscall)) *)(uint32_t self);
    // The first word of a task is the address of its virtual table, the only way to reach its type
    // method.
    const uint32_t table = Mem<uint32_t>(task);
    EXPECT_EQ(reinterpret_cast<GetType>(Mem<uint32_t>(table + 4 * task::TypeSlot))(task), task::Wait);
    EXPECT_EQ(CallsOf("HostTaskGetType").size(), 1u);

    // A misspelt name must not read as "never called".
    for (const char* name : {"HostSetEntityHeadng", "SetEntityHeading", "hostSetEntityHeading",
                             "HostSetEntityHeading ", "", "HostGameProcess"}) {
        SCOPED_TRACE(name);
        // EXPECT_DEATH runs the call in a child process, so the loop can go on to the next name.
        // The names must match exactly, including case and trailing spaces.
        EXPECT_DEATH(CallsOf(name), "no fake function records calls under this name");
    }
    EXPECT_DEATH(CallsOf("HostSetEntityHeadng"), "CallsOf\\(\"HostSetEntityHeadng\"\\)");
}

TEST_F(FakeGameTest, ResetGivesAFreshGame) {
    AddPed({});
    game().storyRunning = true;
    Mem<int32_t>(at::PlayerMoney) = 1;
    RunFrameSite();
    Fault("left over");
    game().faults.clear();
    Reset();
    EXPECT_FALSE(game().storyRunning);
    EXPECT_EQ(game().frameCalls, 0);
    EXPECT_EQ(Mem<int32_t>(at::PlayerMoney), 5000);
    // After Reset the slot is free with generation 0. FreePed would have left 0x81, so this tells
    // a fresh pool from one that was merely emptied.
    EXPECT_EQ(PedSlotFlag(1), 0x80);
    EXPECT_TRUE(game().calls.empty());
}

}  // namespace
