// References to game peds and vehicles, and the world queries and actions built on the host layer.
#include <cmath>
#include <limits>

#include "fakegame/fixture.h"
#include "plugin/host/entity.h"
#include "plugin/host/game.h"

using fakegame::FVec;
namespace fg = fakegame;

namespace {

// Checks the helpers that read and change game entities by laying out fake game memory, calling
// one helper and comparing its result with the memory and with the calls the fake recorded.
// References are tested by freeing and reusing slots, since a slot's generation is what tells an
// old occupant from a new one. Most rules are tables of cases around their limits, and many tables
// reuse one fixed slot so that each row starts with a newly made ped or vehicle. Where the number
// of game calls matters, the record is cleared after the setup and before the call under test.
uint32_t Address(const void* p) { return fakegame::Word(p); }

class EntityTest : public FakeGameTest {
protected:
    HostPed* Ped(int index) { return reinterpret_cast<HostPed*>(fg::PedAddress(index)); }
    HostVehicle* Vehicle(int index) { return reinterpret_cast<HostVehicle*>(fg::VehicleAddress(index)); }
    // Leaves all but the model at the spec's defaults, so a test shows only the values it depends
    // on.
    fg::PedSpec Street(int16_t model = 20) {
        fg::PedSpec desc;
        desc.model = model;
        return desc;
    }
};

// ---- References ------------------------------------------------------------------------------------

TEST_F(EntityTest, ReferenceToAReusedSlotIsNotLive) {
    HostPool* pool = HostPedPool();
    const int slot = fg::AddPed(Street(50));
    // The reference holds the slot number, the slot's flag byte as generation, and the model. It
    // holds no pointer, so keeping it after the ped is gone is harmless and liveness can be tested
    // later.
    const PedRef ref = MakePedRef(pool, slot);
    EXPECT_EQ(ref.poolIndex, static_cast<uint32_t>(slot));
    EXPECT_EQ(ref.generation, fg::PedSlotFlag(slot));
    EXPECT_EQ(ref.model, 50);
    EXPECT_TRUE(IsPedRefLive(pool, ref));

    // Freed: the flag byte is negative.
    fg::FreePed(slot);
    EXPECT_FALSE(IsPedRefLive(pool, ref));

    // Another ped of the same model on the same spot, in the same slot: a new generation.
    fg::ReusePedSlot(slot, Street(50));
    // PoolPed goes by slot number alone and returns the new occupant. Only the liveness test can
    // tell that the old reference means another ped.
    EXPECT_EQ(Address(PoolPed(pool, slot)), fg::PedAddress(slot));
    EXPECT_FALSE(IsPedRefLive(pool, ref));
    EXPECT_TRUE(IsPedRefLive(pool, MakePedRef(pool, slot)));
    // The slot and the model are equal, so the two references differ in the generation alone.
    EXPECT_NE(MakePedRef(pool, slot), ref);
}

TEST_F(EntityTest, ReferenceComparesGenerationModelAndSlotBounds) {
    HostPool* pool = HostPedPool();
    const int slot = fg::AddPed(Street(-3));  // the game's i16, widened with its sign
    const PedRef ref = MakePedRef(pool, slot);
    EXPECT_EQ(ref.model, -3);
    EXPECT_TRUE(IsPedRefLive(pool, ref));
    // 0xFFFD is 65533, the same 16 bits as -3 read without a sign. The stored model is compared
    // after sign extension, so a caller must pass it widened in the same way.
    EXPECT_FALSE(IsPedRefLive(pool, ref.poolIndex, ref.generation, 0xFFFD));  // not the unsigned reading
    EXPECT_FALSE(IsPedRefLive(pool, ref.poolIndex, ref.generation + 1, ref.model));
    // The top bit marks a free slot, which is what makes the flag byte negative. A generation
    // carrying it cannot match an occupied slot.
    EXPECT_FALSE(IsPedRefLive(pool, ref.poolIndex, ref.generation | 0x80, ref.model));

    // The model changed under the same slot and generation.
    fg::PedField<int16_t>(slot, fg::ent::Model) = 21;
    EXPECT_FALSE(IsPedRefLive(pool, ref));

    // Slots at and past the pool's size are never live, whatever their flag byte says.
    const int last = fg::AddPed(Street());
    const PedRef lastRef = MakePedRef(pool, last);
    // With the size equal to the slot number, the highest valid index is one below it. The slot's
    // contents are untouched, so only the bounds test can refuse the reference.
    fg::PedPool()->size = last;
    EXPECT_FALSE(IsPedRefLive(pool, lastRef));
    // One more makes the slot the last valid one, and the same reference is live again.
    fg::PedPool()->size = last + 1;
    EXPECT_TRUE(IsPedRefLive(pool, lastRef));
}

TEST_F(EntityTest, VehicleHandleTestsThePoolItself) {
    const int car = fg::AddVehicle({});
    HostPool* pool = HostVehiclePool();
    const PedRef ref = MakeVehicleRef(pool, car);
    EXPECT_EQ(ref.model, 400);
    EXPECT_TRUE(IsVehicleHandleValid(pool, ref));

    fg::PoolHeader* header = fg::VehiclePool();
    // A copy to restore from, as each row overwrites the real header in fake memory.
    const fg::PoolHeader original = *header;
    struct Case {
        const char* name;
        fg::PoolHeader header;
    };
    // Each row spoils one field and keeps the other two good, so every check is proved separately.
    // A size of 10000 is refused as 0 is: the test also guards against an implausibly large pool.
    const Case unusable[] = {{"no objects", {0, original.flags, original.size}},
                             {"no flags", {original.objects, 0, original.size}},
                             {"size 0", {original.objects, original.flags, 0}},
                             {"size 10000", {original.objects, original.flags, 10000}}};
    for (const Case& c : unusable) {
        SCOPED_TRACE(c.name);
        *header = c.header;
        EXPECT_FALSE(IsVehicleHandleValid(pool, ref));
    }
    *header = original;
    // The header is whole again here, so only the null pool pointer can be the cause.
    EXPECT_FALSE(IsVehicleHandleValid(nullptr, ref));

    EXPECT_FALSE(IsVehicleHandleValid(pool, ref.poolIndex, ref.generation, 401));
    fg::ReuseVehicleSlot(car, {});
    EXPECT_FALSE(IsVehicleHandleValid(pool, ref));
    EXPECT_TRUE(IsVehicleHandleValid(pool, MakeVehicleRef(pool, car)));
    // VehicleOfRef does not compare generations: given the outdated reference it returns the car
    // now in the slot. A caller has to check the handle first.
    EXPECT_EQ(Address(VehicleOfRef(pool, ref)), fg::VehicleAddress(car));
}

TEST_F(EntityTest, EntranceSlots) {
    const int e = fg::AddEntryExit({});
    const uint32_t generation = fg::EntryExitSlotFlag(e);
    EXPECT_TRUE(IsEntryExitSlotLive(e, generation));
    // Unlike the ped and vehicle tests, this one is given no pool and finds it through the game's
    // own pointer, which is why the last steps below change that pointer.
    EXPECT_FALSE(IsEntryExitSlotLive(e, generation + 1));
    EXPECT_FALSE(IsEntryExitSlotLive(e + 1, 0));  // free slot
    // The capacity is one past the last index, so this must be refused by the bounds test.
    EXPECT_FALSE(IsEntryExitSlotLive(fg::pool::EntryExitCapacity, 0));

    fg::ReuseEntryExitSlot(e, {});
    EXPECT_FALSE(IsEntryExitSlotLive(e, generation));
    EXPECT_TRUE(IsEntryExitSlotLive(e, fg::EntryExitSlotFlag(e)));

    fg::EntryExitPool()->size = 0;
    EXPECT_FALSE(IsEntryExitSlotLive(e, fg::EntryExitSlotFlag(e)));
    // The size is restored before the pointer is cleared, so the last check fails for the missing
    // pool and not for its size.
    fg::EntryExitPool()->size = fg::pool::EntryExitCapacity;
    fg::Mem<uint32_t>(fg::at::EntryExitPool) = 0;
    EXPECT_FALSE(IsEntryExitSlotLive(e, fg::EntryExitSlotFlag(e)));
}

// ---- Street population -----------------------------------------------------------------------------

TEST_F(EntityTest, AmbientPedRules) {
    struct Case {
        const char* name;
        uint32_t type;
        int16_t model;
        uint8_t creator;
        bool reserved;
        bool ambient;
        bool askedReserved;  // whether the game is asked at all
    };
    // Accepted types run from 4 to 23 and accepted models up to 311, with both limits included.
    // 0xFFFFFFF0 is -16 as a signed number and fails; a model of -1 becomes 65535 as unsigned 16
    // bits and fails too. The creator must be 1.
    const Case cases[] = {
        {"street ped", 7, 20, 1, false, true, true},
        {"lowest street type", 4, 20, 1, false, true, true},
        {"highest street type", 23, 20, 1, false, true, true},
        {"player type", 3, 20, 1, false, false, false},
        {"type 24", 24, 20, 1, false, false, false},
        {"type negative as signed", 0xFFFFFFF0u, 20, 1, false, false, false},
        {"mission ped", 7, 20, 2, false, false, false},
        {"model 311", 7, 311, 1, false, true, true},
        {"model 312", 7, 312, 1, false, false, false},
        {"model negative as i16", 7, -1, 1, false, false, false},
        {"reserved by the game", 7, 20, 1, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fg::PedSpec desc;
        desc.type = c.type;
        desc.model = c.model;
        desc.creator = c.creator;
        desc.reserved = c.reserved;
        const int slot = fg::ReusePedSlot(5, desc);
        // Cleared after the ped is made, so that only calls from the function under test are
        // counted.
        game().calls.clear();
        EXPECT_EQ(IsAmbientPed(Ped(slot), HostGetPlayerPed()), c.ambient);
        // The count fixes the order of the tests: the game is asked only about a ped that has
        // passed all the field checks, and then once.
        EXPECT_EQ(fg::CallsOf("HostIsPedReserved").size(), c.askedReserved ? 1u : 0u);
    }
    EXPECT_FALSE(IsAmbientPed(HostGetPlayerPed(), HostGetPlayerPed()));
    // Even a ped that would pass is not ambient when it is the given player ped.
    const int street = fg::AddPed(Street());
    // The second argument is compared as a pointer, so whichever ped is given as the player is
    // excluded, even one with street values.
    EXPECT_FALSE(IsAmbientPed(Ped(street), Ped(street)));
}

TEST_F(EntityTest, ReservedOnlyFromType4) {
    struct Case {
        uint32_t type;
        bool reserved;
        bool result;
        bool asked;
    };
    // There is a lower limit of 4 but no upper one: type 30 is still asked about, though it could
    // not be ambient. 0xFFFFFFFF counts as -1, below 4, so the comparison is signed. Below the
    // limit the answer is false without a call, even for a ped marked as reserved.
    const Case cases[] = {{3, true, false, false},      {4, true, true, true},   {4, false, false, true},
                          {23, true, true, true},       {30, true, true, true},  {0xFFFFFFFFu, true, false, false},
                          {0, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        fg::PedSpec desc;
        desc.type = c.type;
        desc.reserved = c.reserved;
        const int slot = fg::ReusePedSlot(6, desc);
        game().calls.clear();
        EXPECT_EQ(IsPedReserved(Ped(slot)), c.result);
        EXPECT_EQ(fg::CallsOf("HostIsPedReserved").size(), c.asked ? 1u : 0u);
    }
}

// ---- Vehicles --------------------------------------------------------------------------------------

TEST_F(EntityTest, PlayerVehicleDrivenBy) {
    HostPed* player = HostGetPlayerPed();
    const int friendSlot = fg::AddPed(Street());
    EXPECT_EQ(PlayerVehicleDrivenBy(player), nullptr);  // on foot

    const int car = fg::AddVehicle({});
    fg::SetDriver(car, fg::kPlayerSlot);
    EXPECT_EQ(PlayerVehicleDrivenBy(player), Vehicle(car));
    // The same car, asked about for a ped that is not in it: having a driver is not enough, it
    // must be this one.
    EXPECT_EQ(PlayerVehicleDrivenBy(Ped(friendSlot)), nullptr);

    // A vehicle of any kind but 0 would be a different case; with kind 1 the player is still at
    // the wheel and yet gets no vehicle.
    fg::VehicleField<uint32_t>(car, fg::veh::Kind) = 1;
    EXPECT_EQ(PlayerVehicleDrivenBy(player), nullptr);
    fg::VehicleField<uint32_t>(car, fg::veh::Kind) = 0;

    // The player sits in a car that another ped drives.
    const int bus = fg::AddVehicle({});
    fg::SetDriver(bus, friendSlot);
    fg::SetPassenger(bus, 0, fg::kPlayerSlot);
    EXPECT_EQ(PlayerVehicleDrivenBy(player), nullptr);
    // The function works for any ped handed to it, not just for the player.
    EXPECT_EQ(PlayerVehicleDrivenBy(Ped(friendSlot)), Vehicle(bus));
}

TEST_F(EntityTest, FreePassengerSeat) {
    const int a = fg::AddPed(Street());
    struct Case {
        const char* name;
        uint8_t seats;
        std::vector<int> taken;
        int32_t expected;
    };
    // The search covers the smaller of the seat count and 8, and -1 means that none is free. With
    // 200 seats and 0 to 6 taken, the eighth seat is returned as index 7; with 12 seats and 0 to 7
    // taken the result is -1, although the count promises more.
    const Case cases[] = {
        {"no seats", 0, {}, -1},
        {"first free", 3, {}, 0},
        {"skips taken seats", 3, {0, 2}, 1},
        {"all taken", 3, {0, 1, 2}, -1},
        {"a taken seat beyond the count does not matter", 1, {1}, 0},
        {"seat beyond the count is not offered", 1, {0}, -1},
        {"more than 8 seats: only the first 8", 12, {0, 1, 2, 3, 4, 5, 6, 7}, -1},
        {"more than 8 seats, the eighth free", 200, {0, 1, 2, 3, 4, 5, 6}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fg::VehicleSpec desc;
        desc.passengerSeats = c.seats;
        // Remaking the car in the same slot empties its seats, so passengers of one row do not
        // carry over to the next.
        const int car = fg::ReuseVehicleSlot(0, desc);
        // The same ped can fill several seats, because only whether a seat is taken matters here.
        for (int seat : c.taken) fg::SetPassenger(car, seat, a);
        EXPECT_EQ(FindFreePassengerSeat(Vehicle(car)), c.expected);
    }
}

// ---- Position and view -----------------------------------------------------------------------------

TEST_F(EntityTest, PositionFromMatrixOrPlacement) {
    const int withMatrix = fg::AddPed(Street());
    fg::MovePed(withMatrix, {10, 20, 30});
    fg::PedField<FVec>(withMatrix, fg::ent::Placement) = {-1, -1, -1};  // stale, not used
    const Vec3 a = EntityPosition(Ped(withMatrix));
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.y, 20);
    EXPECT_EQ(a.z, 30);

    fg::PedSpec desc = Street();
    // Without a matrix the position has to come from the placement, which the first half of the
    // test showed to be ignored when a matrix is there.
    desc.withMatrix = false;
    desc.position = {4, 5, 6};
    const int bare = fg::AddPed(desc);
    const Vec3 b = EntityPosition(Ped(bare));
    EXPECT_EQ(b.x, 4);
    EXPECT_EQ(b.y, 5);
    EXPECT_EQ(b.z, 6);

    fg::VehicleSpec carSpec;
    carSpec.position = {7, 8, 9};
    // Vehicles go through the same function as peds.
    const Vec3 c = EntityPosition(Vehicle(fg::AddVehicle(carSpec)));
    EXPECT_EQ(c.z, 9);
}

TEST_F(EntityTest, VisibleToCameraScreenEdges) {
    fg::SetScreenSize(1280, 720);
    fg::SetCameraPosition({1, 2, 3});
    fg::PedSpec desc = Street();
    desc.position = {10, 20, 5};
    HostPed* ped = Ped(fg::AddPed(desc));
    struct Case {
        const char* name;
        bool projectable;
        float x, y;
        bool lineClear;
        bool visible;
    };
    // Both edges belong to the screen: 0 and 1280 across, 0 and 720 down. A hundredth of a pixel
    // beyond any of them is already outside. The last two rows keep the point in the centre, so
    // that only the projection's answer or the sight line can decide.
    const Case cases[] = {
        {"centre", true, 640, 360, true, true},
        {"top left corner", true, 0, 0, true, true},
        {"exactly on the right edge", true, 1280, 100, true, true},
        {"exactly on the bottom edge", true, 100, 720, true, true},
        {"bottom right corner", true, 1280, 720, true, true},
        {"past the right edge", true, 1280.01f, 100, true, false},
        {"past the bottom edge", true, 100, 720.01f, true, false},
        {"left of the screen", true, -0.01f, 100, true, false},
        {"above the screen", true, 100, -0.01f, true, false},
        {"not projectable", false, 640, 360, true, false},
        {"hidden behind something", true, 640, 360, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FVec projected{}, lineFrom{}, lineTo{};
        // Stands for a line test that never ran. The function passes 1, so the two cannot be
        // confused.
        int32_t lineB = -1;
        // Captures this round's variables by reference, so it must be installed anew in each
        // round.
        game().project = [&](FVec world, FVec& screen) {
            projected = world;
            screen = {c.x, c.y, 5.0f};
            return c.projectable;
        };
        game().lineClear = [&](FVec from, FVec to, int32_t b) {
            lineFrom = from;
            lineTo = to;
            lineB = b;
            return c.lineClear;
        };
        // All three must hold: the point can be projected, it lies on the screen, and the line
        // from the camera to it is clear.
        EXPECT_EQ(IsVisibleToCamera(ped), c.visible);
        // The point tested is one unit above the entity, seen from the camera.
        EXPECT_EQ(projected.z, 6.0f);
        // The line may not be asked for once the projection has already ruled the ped out, so its
        // arguments are checked only if it was.
        if (lineB != -1) {
            EXPECT_EQ(lineB, 1);
            // The line runs from the camera at {1, 2, 3} to the same raised point that was
            // projected, not to the ped's own position.
            EXPECT_EQ(lineFrom.x, 1.0f);
            EXPECT_EQ(lineFrom.z, 3.0f);
            EXPECT_EQ(lineTo.x, 10.0f);
            EXPECT_EQ(lineTo.z, 6.0f);
        }
    }
}

TEST_F(EntityTest, VisibleToCameraWithTheDefaultProjection) {
    // The fake's camera at (0, -10, 2) looks along +y: a ped ahead is on screen, one behind is not.
    fg::PedSpec ahead = Street();
    ahead.position = {0, 10, 1};
    fg::PedSpec behind = Street();
    behind.position = {0, -20, 1};
    fg::PedSpec aside = Street();
    aside.position = {64.01f, 10, 1};  // x = 640 + 640.1 pixels: just past the right edge
    EXPECT_TRUE(IsVisibleToCamera(Ped(fg::AddPed(ahead))));
    EXPECT_FALSE(IsVisibleToCamera(Ped(fg::AddPed(behind))));
    EXPECT_FALSE(IsVisibleToCamera(Ped(fg::AddPed(aside))));
    // At 64.0 the point falls at 640 + 640 = 1280 pixels, exactly on the right edge, and counts as
    // visible.
    aside.position = {64.0f, 10, 1};
    EXPECT_TRUE(IsVisibleToCamera(Ped(fg::AddPed(aside))));
}

TEST_F(EntityTest, WorldPositionSanity) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(IsValidWorldPosition(2488.5f, -1666.0f, 13.3f));
    // Just inside the limits, which are 30000 for x and y and 10000 for z, on both sides of zero.
    // The limits themselves are refused by the checks that follow.
    EXPECT_TRUE(IsValidWorldPosition(-29999.9f, 29999.9f, -9999.9f));
    EXPECT_FALSE(IsValidWorldPosition(30000.0f, 0, 0));
    EXPECT_FALSE(IsValidWorldPosition(0, -30000.0f, 0));
    EXPECT_FALSE(IsValidWorldPosition(0, 0, 10000.0f));
    // A comparison with NaN is false, so the test must ask whether a value is inside the limits.
    // Asking whether it is outside would let NaN through.
    EXPECT_FALSE(IsValidWorldPosition(nan, 0, 0));
    EXPECT_FALSE(IsValidWorldPosition(0, inf, 0));
    EXPECT_FALSE(IsValidWorldPosition(0, 0, -inf));
}

// ---- Weapons and cash ------------------------------------------------------------------------------

TEST_F(EntityTest, WeaponTypesTwoToThirtyNine) {
    struct Case {
        uint32_t slot, type;
        bool armed;
    };
    // A weapon counts by the type stored in a slot, from 2 to 39 with both ends included. Slot 12
    // is tried with an accepted and a refused type, which shows that the search reaches that far
    // and applies the same range there.
    const Case cases[] = {{0, 0, false}, {0, 1, false},  {1, 2, true},   {5, 39, true},
                          {5, 40, false}, {12, 22, true}, {12, 46, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " type " << c.type);
        // A new ped for each row; a weapon left from an earlier row in another slot would make a
        // later one armed.
        const int slot = fg::ReusePedSlot(3, Street());
        fg::PedField<uint32_t>(slot, fg::ped::Weapons + c.slot * fg::ped::WeaponStride) = c.type;
        EXPECT_EQ(PedHasWeapon(Ped(slot)), c.armed);
    }
    // Ammunition alone is no weapon.
    const int slot = fg::ReusePedSlot(3, Street());
    fg::PedField<uint32_t>(slot, fg::ped::Weapons + 0x0C) = 25;
    EXPECT_FALSE(PedHasWeapon(Ped(slot)));
}

TEST_F(EntityTest, TransferCashBounds) {
    struct Case {
        const char* name;
        int32_t from, to;
        uint32_t amount;
        bool ok;
    };
    // The target may end at 32767, the largest signed 16-bit value: 32760 + 7 is accepted, 32760 +
    // 8 is not. An amount of zero does not skip the checks, so a target at 40000 or a negative
    // balance is still refused. The amount is unsigned and has its own limit of 32767; read as
    // signed, 0xFFFFFFFF would be -1 and look small.
    const Case cases[] = {
        {"ordinary", 100, 50, 30, true},
        {"all of it", 30, 0, 30, true},
        {"zero", 0, 0, 0, true},
        {"zero into a full target", 5, 32767, 0, true},
        {"target reaches the limit", 10, 32760, 7, true},
        {"target would pass the limit", 10, 32760, 8, false},
        {"target already over the limit", 10, 40000, 0, false},
        {"not enough", 29, 0, 30, false},
        {"amount over 32767", 100000, 0, 32768, false},
        {"largest amount", 40000, 0, 32767, true},
        {"negative source", -1, 0, 0, false},
        {"negative target", 10, -1, 0, false},
        {"huge amount", 100, 0, 0xFFFFFFFFu, false},
        {"large source", 999999999, 0, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t from = c.from, to = c.to;
        EXPECT_EQ(TransferCash(&from, &to, c.amount), c.ok);
        if (c.ok) {
            EXPECT_EQ(from, c.from - static_cast<int32_t>(c.amount));
            EXPECT_EQ(to, c.to + static_cast<int32_t>(c.amount));
        } else {
            // A refused transfer leaves both sides as they were, so a caller need not undo
            // anything.
            EXPECT_EQ(from, c.from);
            EXPECT_EQ(to, c.to);
        }
    }
}

TEST_F(EntityTest, TransferCashIntoAPedsCash) {
    // A caller widens the ped's 16-bit cash, transfers and writes it back.
    const int slot = fg::AddPed(Street());
    HostPed* ped = Ped(slot);
    PedCash(ped) = 32000;
    // The transfer works on 32-bit amounts through pointers, so the ped's 16-bit field cannot be
    // passed directly.
    int32_t cash = PedCash(ped);
    EXPECT_TRUE(TransferCash(&HostPlayerMoney(), &cash, 767));
    // The narrowing loses nothing: after a successful transfer the target is at most 32767, here
    // 32000 + 767.
    PedCash(ped) = static_cast<int16_t>(cash);
    EXPECT_EQ(fg::PedField<int16_t>(slot, fg::ped::Cash), 32767);
    EXPECT_EQ(fg::Mem<int32_t>(fg::at::PlayerMoney), 5000 - 767);
    // The target is full, so even 1 is refused although the player has enough.
    EXPECT_FALSE(TransferCash(&HostPlayerMoney(), &cash, 1));
}

TEST_F(EntityTest, PlayerGainsStopAtTheMoneyLimit) {
    struct Case {
        const char* name;
        bool recordHoldsPlayer;
        int32_t money;
        uint32_t amount;
        uint32_t added;
    };
    // The gain is cut to the room left below 999999999, where a transfer to a ped would be refused
    // whole: from 999999900 only 99 of 350 are added. Money already negative or above the limit is
    // left as it is, and the return value tells the caller how much really arrived.
    const Case cases[] = {
        {"ordinary", true, 5000, 350, 350},
        {"nothing", true, 5000, 0, 0},
        {"up to the limit exactly", true, 999999990, 9, 9},
        {"cut at the limit", true, 999999900, 350, 99},
        {"at the limit", true, 999999999, 1, 0},
        {"from zero, all of it", true, 0, 999999999, 999999999},
        {"an amount beyond any money", true, 0, 0xFFFFFFFFu, 999999999},
        {"money below zero", true, -1, 10, 0},
        {"money above the limit", true, 1000000000, 10, 0},
        {"the player record holds another ped", false, 5000, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole fake is reset, as a row may change the player record, which making a new ped
        // would not restore.
        fg::Reset();
        const int other = fg::AddPed(Street());
        // The money belongs to the player record, so nothing is added when that record names a
        // different ped from the one passed in.
        if (!c.recordHoldsPlayer) fg::Mem<uint32_t>(fg::at::PlayerInfoPed) = fg::PedAddress(other);
        fg::Mem<int32_t>(fg::at::PlayerMoney) = c.money;
        EXPECT_EQ(AddPlayerMoney(Ped(fg::kPlayerSlot), c.amount), c.added);
        // The cast cannot overflow, because at most 999999999 is added and that fits in 32 signed
        // bits.
        EXPECT_EQ(fg::Mem<int32_t>(fg::at::PlayerMoney), c.money + static_cast<int32_t>(c.added));
    }
}

// ---- Screen, blips, drawing ------------------------------------------------------------------------

TEST_F(EntityTest, FadeScreenBothWays) {
    // True fades with direction 0 and false with direction 1; the duration is the same both ways.
    FadeScreen(true);
    FadeScreen(false);
    ASSERT_EQ(game().fades.size(), 2u);
    EXPECT_EQ(game().fades[0].seconds, 0.7f);
    EXPECT_EQ(game().fades[0].direction, 0);
    EXPECT_EQ(game().fades[1].seconds, 0.7f);
    EXPECT_EQ(game().fades[1].direction, 1);
}

TEST_F(EntityTest, LifeDestinationBlipReplacesTheMarker) {
    using Op = fg::BlipEvent::Op;
    // The marker is passed by reference as input and output. -1 means that there is no old blip to
    // remove.
    int32_t marker = -1;
    SetLifeDestinationBlip({100, 200, 10}, 53, false, marker);
    ASSERT_NE(marker, -1);
    const int32_t first = marker;
    // The blip must exist before its icon and flag can be set, so the order of the events is
    // checked as well as their number.
    ASSERT_EQ(game().blipEvents.size(), 3u);
    EXPECT_EQ(game().blipEvents[0].op, Op::AddCoord);
    EXPECT_EQ(game().blipEvents[0].value, 3);  // not the companion's own home
    EXPECT_EQ(game().blipEvents[1].op, Op::Icon);
    EXPECT_EQ(game().blipEvents[1].value, 53);
    EXPECT_EQ(game().blipEvents[2].op, Op::Flag);
    // A handle is not an index into the blips; it has to be translated first.
    const fg::Blip& blip = game().blips[HostGetBlipIndex(marker)];
    EXPECT_EQ(blip.point.y, 200.0f);
    EXPECT_EQ(blip.icon, 53);
    EXPECT_EQ(blip.flag, 1);

    game().blipEvents.clear();
    SetLifeDestinationBlip({1, 2, 3}, 31, true, marker);
    ASSERT_EQ(game().blipEvents.size(), 4u);
    // The old blip goes before the new one is made, so at no time do two destination markers
    // exist.
    EXPECT_EQ(game().blipEvents[0].op, Op::Remove);
    EXPECT_EQ(game().blipEvents[0].handle, first);
    EXPECT_EQ(game().blipEvents[1].op, Op::AddCoord);
    EXPECT_EQ(game().blipEvents[1].value, 2);  // own home
    EXPECT_NE(marker, first);
    // A removed handle no longer resolves, so keeping it after the call would be of no use.
    EXPECT_EQ(HostGetBlipIndex(first), -1);
    EXPECT_NE(HostGetBlipIndex(marker), -1);

    // The game gives no blip: the marker is -1 and nothing more is asked of it.
    game().blipEvents.clear();
    game().blipsFull = true;
    SetLifeDestinationBlip({1, 2, 3}, 31, true, marker);
    EXPECT_EQ(marker, -1);
    // The old blip has already been removed when adding fails, so the result is no marker at all
    // and not the previous one.
    ASSERT_EQ(game().blipEvents.size(), 2u);
    EXPECT_EQ(game().blipEvents[0].op, Op::Remove);
    EXPECT_EQ(game().blipEvents[1].op, Op::AddCoord);
    SetLifeDestinationBlip({1, 2, 3}, 31, true, marker);
    // The events were not cleared after the last call: its two plus a single attempt to add make
    // three.
    EXPECT_EQ(game().blipEvents.size(), 3u);  // no removal of -1
}

TEST_F(EntityTest, AmbushBlipOnThePedsGameHandle) {
    using Op = fg::BlipEvent::Op;
    const int slot = fg::AddPed(Street());
    fg::ReusePedSlot(slot, Street());  // generation 2: the handle carries it
    int32_t blip = -1;
    SetAmbushBlip(HostPedPool(), slot, blip);
    ASSERT_NE(blip, -1);
    ASSERT_EQ(game().blipEvents.size(), 2u);
    EXPECT_EQ(game().blipEvents[0].op, Op::AddEntity);
    // The handle holds the slot above the low eight bits and the generation in them. Slot 1 in
    // generation 2, for example, would give 256 + 2 = 258. A handle built from the slot alone
    // would not name this occupant.
    EXPECT_EQ(game().blipEvents[0].value, (slot << 8) | 2);
    EXPECT_EQ(game().blipEvents[1].op, Op::Colour);
    EXPECT_EQ(game().blipEvents[1].value, 0);
    EXPECT_EQ(game().blips[HostGetBlipIndex(blip)].colour, 0);

    game().calls.clear();
    game().blipsFull = true;
    SetAmbushBlip(HostPedPool(), slot, blip);
    EXPECT_EQ(blip, -1);
    EXPECT_EQ(fg::CallsOf("HostAddEntityBlip").size(), 1u);
    // A failed blip has no handle, so its colour must not be set.
    EXPECT_TRUE(fg::CallsOf("HostSetBlipColour").empty());

    // A slot outside the pool is never read.
    game().calls.clear();
    // An arbitrary value that shows whether the call writes to the variable. It stays, unlike the
    // failed blip above, which sets -1.
    blip = 9;
    SetAmbushBlip(HostPedPool(), fg::pool::PedCapacity, blip);
    EXPECT_EQ(blip, 9);
    EXPECT_TRUE(game().calls.empty());
}

TEST_F(EntityTest, FilledRectangleIsLeftBottomRightTop) {
    // The arguments are x, y, width and height, while the game wants edges: 20 + 40 gives the
    // bottom at 60 and 10 + 300 the right side at 310. Swapping top and bottom would go unnoticed
    // by a test of the width alone.
    DrawFilledRect(10, 20, 300, 40, 0xD2000000);
    ASSERT_EQ(game().rects.size(), 1u);
    const fg::RectDraw& r = game().rects[0];
    EXPECT_EQ(r.rect[0], 10.0f);   // left
    EXPECT_EQ(r.rect[1], 60.0f);   // bottom = y + h
    EXPECT_EQ(r.rect[2], 310.0f);  // right = x + w
    EXPECT_EQ(r.rect[3], 20.0f);   // top = y
    EXPECT_EQ(r.colour, 0xD2000000u);
    // Colour bytes in memory: R, G, B, A.
    uint8_t bytes[4];
    // The lowest byte comes first in memory on this little-endian platform, so the 0xD2 at the top
    // of the value lands in the last byte, the alpha.
    std::memcpy(bytes, &r.colour, 4);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[3], 0xD2);
}

}  // namespace
