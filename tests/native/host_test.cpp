// The host layer against the fake game: every wrapper reaches the right game function with the
// game's convention and arguments, results are read as the game returns them, and every accessor
// reads and writes the field the fake has at that offset.
#include <cmath>
#include <functional>

#include "fakegame/fixture.h"
#include "plugin/host/game.h"

using fakegame::FVec;
using fakegame::Word;
namespace fg = fakegame;

namespace {

// Runs the plugin's host wrappers and field accessors against a fake game that keeps its objects
// at fixed 32-bit addresses and logs the calls it receives. Tests go two ways: they call a wrapper
// and compare the logged function, object and argument words, or they write a field through one
// side and read it back through the other. Values are reduced to raw 32-bit words so that ints,
// floats and pointers can be compared in one list. The fixture's game() state is shared between a
// test and the fake, so a test clears its log or sets its hooks before the call it judges. Later
// tests check stack balance, pool bounds, globals and call sites.
uint32_t W(int32_t v) { return static_cast<uint32_t>(v); }
uint32_t W(float v) { return Word(v); }
uint32_t W(const void* p) { return Word(p); }
uint32_t Address(const void* p) { return Word(p); }
template <typename T>
T* At(uint32_t address) {
    // Casting a 32-bit integer straight to a pointer keeps its value because this program runs as
    // 32-bit x86, where both have the same width.
    return reinterpret_cast<T*>(address);
}

// Turns pool indices of the fake into the typed pointers the wrappers take. The address is
// computed afresh from the index, so a slot that is reused keeps giving the same pointer.
class HostTest : public FakeGameTest {
protected:
    HostPed* Ped(int index) { return At<HostPed>(fg::PedAddress(index)); }
    HostVehicle* Vehicle(int index) { return At<HostVehicle>(fg::VehicleAddress(index)); }
    // Goes through the accessor under test and not through the fake, so the result is null when
    // the ped's intelligence pointer is zero.
    HostTaskManager* Manager(int pedIndex) { return PedTaskManager(Ped(pedIndex)); }
};

// ---- Calls ---------------------------------------------------------------------------------------

struct CallCase {
    const char* name;
    // Deferred, so that the log can be cleared right before the call runs.
    std::function<void()> call;
    std::string function;  // the fake that must have been reached
    uint32_t self;         // the object of a method, 0 for a plain function
    // One entry per recorded word, in order: a vector counts as three floats, and a float is held
    // as its bit pattern, so 1.5f is 0x3FC00000.
    std::vector<uint32_t> args;
};

// Works from a table: a row makes one wrapper call and gives the function, object and words the
// fake must log for it. Words the wrapper adds by itself are listed too, which pins its fixed
// arguments.
TEST_F(HostTest, EveryWrapperReachesItsGameFunctionWithItsArguments) {
    const int ped = fg::AddPed({});
    const int other = fg::AddPed({});
    const int car = fg::AddVehicle({});
    // Serves as raw memory for the comply constructor row; its address is what that row expects as
    // the object.
    HostTask* task = HostAllocTask(0x80);
    ASSERT_NE(task, nullptr);
    const uint32_t taskAddress = Address(task);
    // Static, so the lambdas without captures can still name these arrays. The rows compare the
    // address of the text and not its letters, so call and expectation must use the same array.
    static const char kAnim[] = "EAT_Burger";
    static const char kBlock[] = "FOOD";
    static const char kText[] = "HELLO";
    const float rect[4] = {1, 2, 3, 4};
    // Handed over by address in the rect and sprite rows, so it has to outlive the loop that runs
    // them.
    const uint32_t colour = 0x11223344;
    uint8_t out = 0;
    const uint32_t camera = fg::at::Camera;
    const uint32_t menu = fg::at::MenuManager;
    const uint32_t pedAddress = fg::PedAddress(ped);
    const uint32_t otherAddress = fg::PedAddress(other);
    const uint32_t carAddress = fg::VehicleAddress(car);
    auto* menuManager = At<HostMenuManager>(menu);
    // Fetched once here; the two rows that set a task expect this address as the object.
    HostTaskManager* manager = Manager(ped);
    const uint32_t managerAddress = Address(manager);
    // Stands for a sprite object; the row compares its address with the logged object.
    static uint8_t sprite[16];

    // Example of a fixed argument: the first row passes 17 and expects {17, 0}, the 0 being added
    // by the wrapper. The wanted level row logs two calls, since its argument is itself a wrapper
    // call that must finish first.
    const CallCase cases[] = {
        {"request model", [] { HostRequestModel(17); }, "HostRequestModel", 0, {17, 0}},
        {"request area", [] { HostRequestAreaAt({1, 2, 3}); }, "HostRequestAreaAt", 0, {W(1.f), W(2.f), W(3.f)}},
        {"load area", [] { HostLoadAreaAt({4, 5, 6}); }, "HostLoadAreaAt", 0, {W(4.f), W(5.f), W(6.f)}},
        {"heading", [&] { HostSetEntityHeading(Ped(ped), 1.5f); }, "HostSetEntityHeading", pedAddress, {W(1.5f)}},
        {"story", [] { HostIsStoryRunning(); }, "HostIsStoryRunning", 0, {}},
        {"comply", [&] { HostConstructComplyTask(task); }, "HostConstructComplyTask", taskAddress, {4000}},
        {"anim block", [] { HostFindAnimBlock(kBlock); }, "HostFindAnimBlock", 0, {W(kBlock)}},
        {"animation", [] { HostFindAnimation(kAnim, nullptr); }, "HostFindAnimation", 0, {W(kAnim), 0}},
        {"fade", [] { HostCameraFade(0.7f, 1); }, "HostCameraFade", camera, {W(0.7f), 1}},
        {"reset camera", [] { HostResetCamera(); }, "HostResetCamera", camera, {}},
        {"advance days", [] { HostAdvanceGameDays(); }, "HostAdvanceGameDays", 0, {1}},
        {"set clock", [] { HostSetGameClock(21, 45); }, "HostSetGameClock", 0, {21, 45, 0}},
        {"pad", [] { HostGetPad(); }, "HostGetPad", 0, {0}},
        {"stat", [] { HostGetStat(225); }, "HostGetStat", 0, {225}},
        {"wanted level", [] { HostSetWantedLevel(HostGetPlayerWanted(), 2); }, "HostSetWantedLevel",
         fg::WantedAddress(), {2}},
        {"blocking", [&] { HostFindBlockingEntity({7, 8, 9}, 0.45f, Ped(ped)); }, "HostFindBlockingEntity", 0,
         {W(7.f), W(8.f), W(9.f), W(0.45f), pedAddress, 1, 1, 1, 1, 1, 0}},
        {"line", [] { HostIsLineClear({1, 2, 3}, {4, 5, 6}, 0); }, "HostIsLineClear", 0,
         {W(1.f), W(2.f), W(3.f), W(4.f), W(5.f), W(6.f), 1, 0, 0, 1, 1, 0, 0}},
        {"player vehicle", [] { HostGetPlayerVehicle(); }, "HostGetPlayerVehicle", 0, {0, 0}},
        {"player ped", [] { HostGetPlayerPed(); }, "HostGetPlayerPed", 0, {0}},
        {"player wanted", [] { HostGetPlayerWanted(); }, "HostGetPlayerWanted", 0, {0}},
        {"region", [] { HostGetRegionAt({-1, -2, -3}); }, "HostGetRegionAt", 0, {W(-1.f), W(-2.f), W(-3.f)}},
        {"menu input", [&] { HostMenuHandleInput(menuManager, -1, &out, 1); }, "HostMenuHandleInput", menu,
         {W(-1), W(&out), 1}},
        {"menu draw", [&] { HostMenuDraw(menuManager, 5); }, "HostMenuDraw", menu, {5}},
        {"blip index", [] { HostGetBlipIndex(77); }, "HostGetBlipIndex", 0, {77}},
        {"coord blip", [] { HostAddCoordBlip({1, 2, 3}, 2); }, "HostAddCoordBlip", 0,
         {4, W(1.f), W(2.f), W(3.f), 0, 2, 0}},
        {"entity blip", [&] { HostAddEntityBlip(fg::PedHandle(ped)); }, "HostAddEntityBlip", 0,
         {2, W(fg::PedHandle(ped)), 0, 3}},
        {"radar blip", [] { HostDrawRadarBlip(3, 9); }, "HostDrawRadarBlip", 0, {3, 9}},
        {"stats key", [] { HostIsStatsKeyDown(); }, "HostIsStatsKeyDown", 0, {}},
        {"face", [&] { HostPedFaceEntity(Ped(ped), Ped(other)); }, "HostPedFaceEntity", pedAddress,
         {otherAddress, 1, 0}},
        {"face time", [&] { HostPedSetFaceTime(Ped(ped)); }, "HostPedSetFaceTime", pedAddress, {1800}},
        {"reserved", [&] { HostIsPedReserved(Ped(ped)); }, "HostIsPedReserved", 0, {pedAddress}},
        {"female", [] { HostIsModelFemale(93); }, "HostIsModelFemale", 0, {93}},
        {"alloc", [] { HostAllocTask(0x40); }, "HostAllocTask", 0, {0x40}},
        {"project", [] {
             // These three are outputs. The row's expected words hold the point and two ones, but
             // no addresses of these locals.
             Vec3 s;
             float w, h;
             HostProjectToScreen({1, 2, 3}, s, w, h);
         },
         "HostProjectToScreen", 0, {W(1.f), W(2.f), W(3.f), 1, 1}},
        {"font scale", [] { HostSetFontScale(0.5f, 1.25f); }, "HostSetFontScale", 0, {W(0.5f), W(1.25f)}},
        {"font colour", [] { HostSetFontColour(0xD2000000); }, "HostSetFontColour", 0, {0xD2000000}},
        {"font wrap", [] { HostSetFontWrapX(1272.0f); }, "HostSetFontWrapX", 0, {W(1272.0f)}},
        {"option 1", [] { HostSetFontOption1(); }, "HostSetFontOption1", 0, {2}},
        {"option 2", [] { HostSetFontOption2(); }, "HostSetFontOption2", 0, {1}},
        {"option 3", [] { HostSetFontOption3(); }, "HostSetFontOption3", 0, {0, 0}},
        {"option 4", [] { HostSetFontOption4(); }, "HostSetFontOption4", 0, {0}},
        {"option 5", [] { HostSetFontOption5(); }, "HostSetFontOption5", 0, {1}},
        {"option 6", [] { HostSetFontOption6(); }, "HostSetFontOption6", 0, {0}},
        {"option 7", [] { HostSetFontOption7(); }, "HostSetFontOption7", 0, {0}},
        {"option 8", [] { HostSetFontOption8(); }, "HostSetFontOption8", 0, {0}},
        {"option 9", [] { HostSetFontOption9(); }, "HostSetFontOption9", 0, {W(255.0f)}},
        {"text width", [] { HostGetTextWidth(kText); }, "HostGetTextWidth", 0, {W(kText), 1, 0}},
        {"flush", [] { HostFlushText(); }, "HostFlushText", 0, {}},
        {"print", [] { HostPrintText(10.5f, 20.5f, kText); }, "HostPrintText", 0, {W(10.5f), W(20.5f), W(kText)}},
        {"rect", [&] { HostDrawRect(rect, &colour); }, "HostDrawRect", 0, {W(rect), W(&colour)}},
        {"sprite", [&] { HostDrawSprite(reinterpret_cast<HostSprite*>(sprite), rect, &colour); }, "HostDrawSprite",
         W(sprite), {W(rect), W(&colour)}},
        {"teleport", [&] { HostEntityTeleport(Vehicle(car), {11, 12, 13}); }, "HostEntityTeleport", carAddress,
         {W(11.f), W(12.f), W(13.f), 0}},
        {"set primary", [&] { HostSetPrimaryTask(manager, nullptr); }, "HostSetPrimaryTask", managerAddress,
         {0, 3, 0}},
        {"set secondary", [&] { HostSetSecondaryTask(manager, nullptr); }, "HostSetSecondaryTask", managerAddress,
         {0, 4}},
    };
    // Rows run in order against the same fake, so the state one row leaves behind is still there
    // for the next.
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a wrapper that reached nothing could pass on a call left by the setup or
        // by the row before.
        game().calls.clear();
        c.call();
        // Has to stop the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(game().calls.empty());
        // The last call is the one judged: for the wanted level row the log holds
        // HostGetPlayerWanted first and HostSetWantedLevel after it.
        const fg::Call& last = game().calls.back();
        EXPECT_EQ(last.function, c.function);
        EXPECT_EQ(last.self, c.self);
        // Compares length as well as values, so a missing or extra word fails even when the others
        // agree.
        EXPECT_EQ(last.args, c.args);
    }
}

// Builds each task in memory of its own size, then looks up what the fake stored for that address.
// This ties together the constructor reached, its full argument list and the type the finished
// object reports.
TEST_F(HostTest, TaskConstructorsReachTheGameWithTheirFixedArguments) {
    const int ped = fg::AddPed({});
    const int car = fg::AddVehicle({});
    struct Case {
        const char* name;
        // The size constant of the wrapper layer, used for the allocation so that the constructor
        // runs in the block real callers would give it.
        uint32_t size;
        std::function<void(HostTask*)> build;
        std::string function;
        // Signed 32 bits, to match what HostTaskGetType is compared with.
        int32_t type;
        std::vector<uint32_t> args;
    };
    const uint32_t pedAddress = fg::PedAddress(ped);
    const uint32_t carAddress = fg::VehicleAddress(car);
    static const char kAnim[] = "EAT_Burger";
    static const char kBlock[] = "FOOD";
    // The builders pass just the variable part. The wait row gives 120000 and expects {120000, 0,
    // 0, W(4.0f)}, so the other three words are constants of the wrapper. In the go-to row W(-1)
    // is the word 0xFFFFFFFF.
    const Case cases[] = {
        {"gesture", HostGestureTaskSize, [](HostTask* t) { HostConstructGestureTask(t, 0x87); },
         "HostConstructGestureTask", fg::task::Gesture, {0, 0x87, W(4.0f), 0}},
        {"anim", HostAnimTaskSize, [](HostTask* t) { HostConstructAnimTask(t, kAnim, kBlock); },
         "HostConstructAnimTask", fg::task::Anim, {W(kAnim), W(kBlock), 0, W(4.0f), 3500, 0, 0, 0, 0}},
        {"attack", HostAttackTaskSize, [&](HostTask* t) { HostConstructAttackTask(t, Ped(ped), 45000); },
         "HostConstructAttackTask", fg::task::Attack, {pedAddress, 45000, 0, 0, 100, 0}},
        {"wait", HostWaitTaskSize, [](HostTask* t) { HostConstructWaitTask(t, 120000); }, "HostConstructWaitTask",
         fg::task::Wait, {120000, 0, 0, W(4.0f)}},
        {"comply", HostComplyTaskSize, [](HostTask* t) { HostConstructComplyTask(t); }, "HostConstructComplyTask",
         fg::task::Comply, {4000}},
        {"leave", HostLeaveVehicleTaskSize, [&](HostTask* t) { HostConstructLeaveVehicleTask(t, Vehicle(car)); },
         "HostConstructLeaveVehicleTask", fg::task::LeaveVehicle, {carAddress, 0, 0, 1, 0}},
        {"enter", HostEnterAsPassengerTaskSize,
         [&](HostTask* t) { HostConstructEnterAsPassengerTask(t, Vehicle(car), 2); },
         "HostConstructEnterAsPassengerTask", fg::task::EnterAsPassenger, {carAddress, 2, 1}},
        {"flee", HostFleeTaskSize, [&](HostTask* t) { HostConstructFleeTask(t, Ped(ped)); }, "HostConstructFleeTask",
         fg::task::Flee, {pedAddress, 1, W(45.0f), 15000, 1000, W(1.0f)}},
        {"go to", HostGoToPointTaskSize, [](HostTask* t) { HostConstructGoToPointTask(t, {5, 6, 7}); },
         "HostConstructGoToPointTask", fg::task::GoToPoint,
         {4, W(5.f), W(6.f), W(7.f), W(2.0f), W(3.0f), W(2.0f), 0, W(-1), 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new block per row keeps the address unique, so the lookup below can't find the task of
        // an earlier row.
        HostTask* task = HostAllocTask(c.size);
        ASSERT_NE(task, nullptr);
        c.build(task);
        // Null when the fake has no task at this address, which would mean the constructor got
        // another object or wasn't reached.
        const fg::TaskInfo* info = fg::FindTask(Address(task));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->constructor, c.function);
        EXPECT_EQ(info->args, c.args);
        EXPECT_EQ(HostTaskGetType(task), c.type);  // through the virtual table the constructor set
    }
}

// Sets tasks through the wrappers and reads the slots from both sides, so a wrong slot number in
// the wrapper and a wrong offset in the accessor show up separately.
TEST_F(HostTest, TaskSlotsAreTheOnesTheGameFills) {
    const int ped = fg::AddPed({});
    HostTaskManager* manager = Manager(ped);
    ASSERT_NE(manager, nullptr);
    // The manager lies inside the intelligence object, 4 bytes from its start, so its address is
    // computed from the pointer and not loaded from memory.
    EXPECT_EQ(Address(manager), fg::PedField<uint32_t>(ped, fg::ped::Intelligence) + 4);

    HostTask* wait = HostAllocTask(HostWaitTaskSize);
    HostConstructWaitTask(wait, 1000);
    // The wrapper supplies slot 3 itself; the two checks below read that slot through the fake and
    // through the accessor.
    HostSetPrimaryTask(manager, wait);
    EXPECT_EQ(fg::PrimaryTask(ped, 3), Address(wait));
    EXPECT_EQ(TaskPrimarySlot(manager, 3), wait);

    HostTask* gesture = HostAllocTask(HostGestureTaskSize);
    HostConstructGestureTask(gesture, 0x0C);
    // Secondary tasks have slots of their own, and the wrapper picks number 4 here.
    HostSetSecondaryTask(manager, gesture);
    EXPECT_EQ(fg::SecondaryTask(ped, 4), Address(gesture));
    EXPECT_EQ(TaskSecondarySlot(manager, 4), gesture);

    // The flag word of the animation the gesture holds.
    HostAnimAssociation* association = TaskAnimAssociation(gesture);
    // An assertion, because the next line writes through this pointer.
    ASSERT_EQ(Address(association), fg::FindTask(Address(gesture))->association);
    // The accessor yields a reference, so this edits the flag word in place: bit 0x0002 is
    // cleared, 0x0018 is set. The cast is needed because the arithmetic is done in int.
    AnimAssociationFlags(association) = static_cast<uint16_t>((AnimAssociationFlags(association) & ~0x0002) | 0x0018);
    // Exactly 0x0018 means no other bit was set beforehand. A start value of 0x0002, for example,
    // would give (0x0002 & ~0x0002) | 0x0018 = 0x0018.
    EXPECT_EQ(fg::Mem<uint16_t>(Address(association) + fg::task::AssociationFlags), 0x0018);

    // A task the game gave in another slot reads with its type.
    const uint32_t foreign = fg::MakeTask(412);
    // Written straight into the slot by the fake, so it leaves no entry in taskEvents.
    fg::SetPrimaryTaskSlot(ped, 1, foreign);
    EXPECT_EQ(HostTaskGetType(TaskPrimarySlot(manager, 1)), 412);

    // Null is a valid argument and empties slot 3.
    HostSetPrimaryTask(manager, nullptr);
    EXPECT_EQ(fg::PrimaryTask(ped, 3), 0u);
    // The three entries are the wait task, the gesture and the null; index 2 is the clearing,
    // whose previous task must be the wait task.
    ASSERT_EQ(game().taskEvents.size(), 3u);
    EXPECT_EQ(game().taskEvents[2].previous, Address(wait));

    // With a zero pointer the accessor must return null. Adding the offset without a test would
    // give 4, which looks like a valid object.
    fg::PedField<uint32_t>(ped, fg::ped::Intelligence) = 0;
    EXPECT_EQ(PedTaskManager(Ped(ped)), nullptr);
}

// A game function that returns a byte-sized bool defines just the low byte of the result register;
// the upper bytes can hold anything.
TEST_F(HostTest, GameBoolsReadOnlyTheLowByte) {
    // The fake returns 0xFFFFFF00, 0xABCDEF00, 0x00000100 and 0x7F7F7F00 in turn for false.
    const int ped = fg::AddPed({});
    // Both values are tried, so a wrapper that returns a constant can't pass.
    for (bool value : {false, true}) {
        game().storyRunning = value;
        game().statsKeyDown = value;
        game().femaleModel[50] = value;
        // The hook copies the value, since it is stored in the fake and called later in the loop.
        game().lineClear = [value](FVec, FVec, int32_t) { return value; };
        // Fills the screen point in the false case too, so the bool is the sole difference between
        // the two outcomes.
        game().project = [value](FVec, FVec& s) {
            s = {1, 1, 1};
            return value;
        };
        // The reserved flag belongs to the ped and not to the game state, so the slot is filled
        // again for each value. The index stays the same, and Ped(ped) below still points to it.
        fg::ReusePedSlot(ped, {.position = {}, .reserved = value});
        // Six calls a round over eight rounds make 48 results per value, which leaves room to go
        // through the four patterns. Tested as a whole 32-bit word, those patterns would all count
        // as true.
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(testing::Message() << "value " << value << " round " << round);
            EXPECT_EQ(HostIsStoryRunning(), value);
            EXPECT_EQ(HostIsStatsKeyDown(), value);
            EXPECT_EQ(HostIsModelFemale(50), value);
            EXPECT_EQ(HostIsPedReserved(Ped(ped)), value);
            EXPECT_EQ(HostIsLineClear({0, 0, 0}, {1, 1, 1}, 1), value);
            Vec3 screen;
            float w, h;
            EXPECT_EQ(HostProjectToScreen({0, 0, 0}, screen, w, h), value);
        }
    }
}

// On 32-bit x86 these conventions return a float in ST(0). A wrapper declared with an integer
// result would read EAX instead and leave a value on the FPU stack.
TEST_F(HostTest, FloatResultsComeBackOnTheFpuStack) {
    game().stats[21] = 12.5f;
    EXPECT_EQ(HostGetStat(21), 12.5f);
    // A stat nobody set reads as zero.
    EXPECT_EQ(HostGetStat(22), 0.0f);

    // Must come before the width call, because the width depends on the scale in force.
    HostSetFontScale(2.0f, 3.0f);
    // Four characters at a first scale of 2.0 give 80, which is 10 per character and unit of scale
    // in the fake.
    EXPECT_EQ(HostGetTextWidth("abcd"), 80.0f);

    // The hook reports two things, the height through the reference and success through the return
    // value, so the check can tell them apart.
    game().groundAt = [](float x, float, float, float& height) {
        height = x * 2.0f;
        return x > 0.0f;
    };
    bool found = false;
    // 3.5 * 2 = 7, and 3.5 is above zero, so the height comes back as the result and found becomes
    // true.
    EXPECT_EQ(HostFindGroundZ(3.5f, 0.0f, 10.0f, found), 7.0f);
    EXPECT_TRUE(found);
    // found is still true from the call before, so false afterwards shows that the wrapper writes
    // it on failure as well. The height isn't checked here.
    HostFindGroundZ(-1.0f, 0.0f, 10.0f, found);
    EXPECT_FALSE(found);
}

// Compares returned pointers with the addresses where the fake keeps its objects, and covers the
// null results these getters can give.
TEST_F(HostTest, ResultsOfGettersAreTheGameObjects) {
    EXPECT_EQ(Address(HostGetPlayerPed()), fg::PedAddress(fg::kPlayerSlot));
    EXPECT_EQ(Address(HostPlayerInfoPed()), fg::PedAddress(fg::kPlayerSlot));
    EXPECT_EQ(Address(HostGetPad()), fg::PadAddress());
    EXPECT_EQ(Address(HostGetPlayerWanted()), fg::WantedAddress());
    // Has to run before the player gets a vehicle below; on foot the result is null.
    EXPECT_EQ(HostGetPlayerVehicle(), nullptr);
    const int car = fg::AddVehicle({});
    fg::SetDriver(car, fg::kPlayerSlot);
    EXPECT_EQ(Address(HostGetPlayerVehicle()), fg::VehicleAddress(car));

    HostAnimBlock* food = HostFindAnimBlock("FOOD");
    // Stops the test on a wrong block, since the next lines read its loaded state and search in
    // it.
    ASSERT_EQ(Address(food), fg::FoodAnimBlockAddress());
    EXPECT_EQ(AnimBlockLoaded(food), 1);
    EXPECT_NE(HostFindAnimation("EAT_Burger", food), nullptr);
    // The same name is found with the block and not without it, so the block argument really takes
    // part in the search.
    EXPECT_EQ(HostFindAnimation("EAT_Burger", nullptr), nullptr);
    EXPECT_EQ(HostFindAnimBlock("DANCE"), nullptr);

    // Gives different regions for positive and other x, so the result depends on the coordinate
    // that was passed.
    game().regionAt = [](FVec p) { return p.x > 0 ? 2 : 0; };
    EXPECT_EQ(HostGetRegionAt({5, 0, 0}), 2);
    EXPECT_EQ(HostGetRegionAt({-5, 0, 0}), 0);

    const int blocker = fg::AddPed({.position = {20, 20, 0}});
    // The point is 0.5 from the ped's position, more than the radius of 0.45, and the ped still
    // counts as blocking.
    EXPECT_EQ(Address(HostFindBlockingEntity({20, 20.5f, 0}, 0.45f, nullptr)), fg::PedAddress(blocker));
    // The same point with the ped as the entity to ignore gives null, which shows the last
    // argument is honoured.
    EXPECT_EQ(HostFindBlockingEntity({20, 20.5f, 0}, 0.45f, Ped(blocker)), nullptr);
}

// Follows a spawn from the model request to the slot in the pool, then the failure case.
TEST_F(HostTest, CreatePedGivesASlotOfThePedPool) {
    EXPECT_EQ(ModelLoadState(HostModelStateTable(), 101), 0);
    // The fake loads on request, so the state goes from 0 to 1 at once and the model is ready for
    // the creation below.
    HostRequestModel(101);
    EXPECT_EQ(ModelLoadState(HostModelStateTable(), 101), 1);
    HostPed* ped = HostCreatePed(7, 101, {3, 4, 5});
    ASSERT_NE(ped, nullptr);
    // Derived from the returned pointer; -1 would mean the pointer isn't the start of a slot.
    const int32_t index = PedPoolIndex(HostPedPool(), ped);
    ASSERT_GE(index, 0);
    EXPECT_EQ(EntityModel(ped), 101);
    EXPECT_EQ(PedType(ped), 7u);
    ASSERT_EQ(game().spawns.size(), 1u);
    // The fake's own record of the spawn must name the same slot that the pointer arithmetic
    // found.
    EXPECT_EQ(game().spawns[0].pedIndex, index);

    // From here the fake refuses to create peds, and the wrapper must pass the null on to its
    // caller.
    game().failCreatePed = true;
    EXPECT_EQ(HostCreatePed(7, 101, {3, 4, 5}), nullptr);
}

// An entity can keep its position in a matrix or, without one, in its own placement. The teleport
// is therefore tried on one ped of each sort.
TEST_F(HostTest, TeleportAndHeadingMoveTheEntity) {
    const int withMatrix = fg::AddPed({.position = {1, 1, 1}});
    const int without = fg::AddPed({.position = {2, 2, 2}, .withMatrix = false});
    HostEntityTeleport(Ped(withMatrix), {10, 20, 30});
    HostEntityTeleport(Ped(without), {-10, -20, -30});
    // Reads the position in whichever place the entity uses, so both peds can be checked alike.
    const FVec a = fg::EntityPositionOf(fg::PedAddress(withMatrix));
    const FVec b = fg::EntityPositionOf(fg::PedAddress(without));
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.z, 30);
    EXPECT_EQ(b.y, -20);

    HostSetEntityHeading(Ped(withMatrix), 0.0f);
    // At heading 0 the forward vector is (0, 1, 0), so its y is cos(0) = 1. The comparison allows
    // for rounding in the trigonometry.
    EXPECT_FLOAT_EQ(MatrixForwardY(EntityMatrix(Ped(withMatrix))), 1.0f);
}

// ---- Convention and stack --------------------------------------------------------------------------

// Sets `drift` to the change of ESP over `count` runs of `statement`, measured inside one function.
// The wrappers are always inlined, so a call whose declared convention differs from the game
// function's (who removes the arguments, how many) moves ESP on every run.
#define MEASURE_ESP_DRIFT(drift, count, statement)                 \
    int32_t drift = 0;                                             \
    {                                                              \
        uint32_t before_, after_;                                  \
        asm volatile("movl %%esp, %0" : "=r"(before_)::"memory");  \
        for (int run_ = 0; run_ < (count); ++run_) {               \
            statement;                                             \
        }                                                          \
        asm volatile("movl %%esp, %0" : "=r"(after_)::"memory");   \
        drift = static_cast<int32_t>(before_ - after_);            \
    }

// Repeats calls of several conventions and shapes and expects no net change of ESP. A wrong
// convention can return the right result and still shift the stack, which the argument checks
// alone wouldn't reveal.
TEST_F(HostTest, ManyCallsLeaveTheStackBalanced) {
    const int ped = fg::AddPed({});
    HostTaskManager* manager = Manager(ped);
    HostTask* task = HostAllocTask(HostWaitTaskSize);
    HostConstructWaitTask(task, 100);
    HostPed* p = Ped(ped);
    // Makes a small error plain: 4 bytes lost per call would add up to 40000.
    const int n = 10000;

    MEASURE_ESP_DRIFT(primary, n, HostSetPrimaryTask(manager, task));  // thiscall, 3 stack arguments
    MEASURE_ESP_DRIFT(fade, n, HostCameraFade(0.7f, 0));                // thiscall with a float
    // The callee has to remove 16 bytes here: three floats and the byte, which takes a full word
    // on the stack.
    MEASURE_ESP_DRIFT(teleport, n, HostEntityTeleport(p, {1, 2, 3}));   // virtual, vec3 by value + byte
    // Two wrappers run per turn, the inner one to fetch the player, so the drift covers both.
    MEASURE_ESP_DRIFT(face, n, HostPedFaceEntity(p, HostGetPlayerPed()));
    MEASURE_ESP_DRIFT(type, n, (void)HostTaskGetType(task));  // virtual without arguments
    // The nine arguments fill 13 words, since the two points take three each. That is 52 bytes for
    // the caller to remove.
    MEASURE_ESP_DRIFT(line, n, (void)HostIsLineClear({0, 0, 0}, {1, 1, 1}, 1));  // cdecl, 9 arguments
    MEASURE_ESP_DRIFT(blocking, n, (void)HostFindBlockingEntity({50, 50, 50}, 0.5f, p));
    MEASURE_ESP_DRIFT(stat, n, (void)HostGetStat(21));  // f32 result on the FPU stack
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(fade, 0);
    EXPECT_EQ(teleport, 0);
    EXPECT_EQ(face, 0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(blocking, 0);
    EXPECT_EQ(stat, 0);

    // The measure itself: a cdecl function called as a method leaves its 8 bytes on every call.
    using AsMethod = void(HOST_THISCALL*)(void* self, int32_t handle, int32_t colour);
    // As a method the callee is expected to remove its two stack arguments, while a cdecl function
    // leaves that to the caller, so nobody does. The object would travel in ECX and adds nothing
    // to the stack.
    AsMethod wrong = reinterpret_cast<AsMethod>(hostaddr::HostSetBlipColour.address);
    MEASURE_ESP_DRIFT(mismatch, 10, wrong(nullptr, 5, 0));
    // Two 4-byte arguments over 10 runs: 8 * 10 = 80. The sign is positive because the stack grows
    // downwards and the drift is before minus after.
    EXPECT_EQ(mismatch, 80);
    game().faults.clear();  // the fake saw no blip 5
}

// A method called as a plain function: the object goes on the stack instead of into ECX. Kept in
// a function of its own, whose frame pointer puts back the 4 bytes the game's cleanup takes too many.
[[gnu::noinline]] void CallCameraFadeAsPlainFunction() {
    using AsFunction = void (*)(void* camera, float seconds, int32_t direction);
    // The callee reads its two stack words as seconds and direction. The camera pointer therefore
    // lands in seconds, and the bits of 0.7f, 0x3F333333, land in direction.
    reinterpret_cast<AsFunction>(hostaddr::HostCameraFade.address)(HostCamera(), 0.7f, 0);
}

// Calls the same function first in the wrong way and then through the wrapper, so the second half
// has a proven contrast.
TEST_F(HostTest, MethodsPassTheirObjectInEcx) {
    // Whatever ECX holds then, the arguments are one slot off: the fake sees a wrong direction.
    CallCameraFadeAsPlainFunction();
    EXPECT_FALSE(game().faults.empty());
    game().faults.clear();
    // The misread call may have been logged as a fade; clearing it lets the count of one below
    // refer to the wrapper's call.
    game().fades.clear();

    HostCameraFade(0.7f, 0);
    EXPECT_TRUE(game().faults.empty());
    ASSERT_EQ(game().fades.size(), 1u);
    EXPECT_EQ(game().fades[0].seconds, 0.7f);
    EXPECT_EQ(game().fades[0].direction, 0);
}

// ---- Pools and layouts -----------------------------------------------------------------------------

TEST_F(HostTest, PoolUsableOnlyWithBothPointersAndOneToNineThousandNineHundredNinetyNineSlots) {
    // Points at the header inside the game's memory, so changes made here are what HostPedPool
    // shows.
    fg::PoolHeader* header = fg::PedPool();
    // A copy by value, used both to build the rows and to put the header back after the loop.
    const fg::PoolHeader original = *header;
    struct Case {
        const char* name;
        uint32_t objects, flags;
        int32_t size;
        bool usable;
    };
    // A row changes one property and keeps the others valid, so a failure points to a single
    // condition. The accepted sizes run from 1 to 9999; 0, 10000 and -1 lie just outside.
    const Case cases[] = {
        {"normal", original.objects, original.flags, original.size, true},
        {"null objects", 0, original.flags, 140, false},
        {"null flags", original.objects, 0, 140, false},
        {"size 0", original.objects, original.flags, 0, false},
        {"size 1", original.objects, original.flags, 1, true},
        {"size 9999", original.objects, original.flags, 9999, true},
        {"size 10000", original.objects, original.flags, 10000, false},
        {"negative size", original.objects, original.flags, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *header = {c.objects, c.flags, c.size};
        EXPECT_EQ(IsPoolUsable(HostPedPool()), c.usable);
    }
    *header = original;
    // Now the pointer to the pool is null, not a field in its header. IsPoolUsable has to test for
    // that before it reads the header.
    fg::Mem<uint32_t>(fg::at::PedPool) = 0;
    EXPECT_EQ(HostPedPool(), nullptr);
    EXPECT_FALSE(IsPoolUsable(HostPedPool()));
}

// Checks the arithmetic between slot index, object address and handle in both directions.
TEST_F(HostTest, PoolSlotsAndHandles) {
    HostPool* pool = HostPedPool();
    ASSERT_EQ(Address(pool), fg::Word(fg::PedPool()));
    const int a = fg::AddPed({});
    const int b = fg::AddPed({});
    EXPECT_EQ(Address(PoolPed(pool, a)), fg::PedAddress(a));
    EXPECT_EQ(PedPoolIndex(pool, Ped(b)), b);
    // Null isn't in the pool and gives -1, the same answer as for other pointers outside it.
    EXPECT_EQ(PedPoolIndex(pool, nullptr), -1);
    EXPECT_EQ(PedPoolIndex(pool, At<HostPed>(fg::PedAddress(b) + 4)), -1);  // inside a slot
    // One whole stride before slot 0: correctly aligned, so the lower bound has to reject it and
    // not the alignment.
    EXPECT_EQ(PedPoolIndex(pool, At<HostPed>(fg::PedAddress(0) - hostoff::PedStride)), -1);
    // One past the end: the pool has 140 slots, so the last valid index is 139.
    EXPECT_EQ(PedPoolIndex(pool, At<HostPed>(fg::PedAddress(0) + 140 * hostoff::PedStride)), -1);
    // The first vehicle added takes slot 0, because vehicles have a pool of their own that the
    // peds above don't use up.
    EXPECT_EQ(VehiclePoolIndex(HostVehiclePool(), Vehicle(fg::AddVehicle({}))), 0);

    // Filling the slot again changes its flag byte, which is what makes handles to the earlier
    // occupant differ from the new one.
    fg::ReusePedSlot(b, {});
    fg::ReusePedSlot(b, {});
    EXPECT_TRUE(IsPoolSlotInUse(pool, b));
    EXPECT_EQ(PoolSlotFlag(pool, b), fg::PedSlotFlag(b));
    EXPECT_EQ(HostPedHandle(pool, b), fg::PedHandle(b));
    // The index sits above the low byte and the slot's flag in it. For slot 2 with flag 3 the
    // handle is 2 * 256 + 3 = 515.
    EXPECT_EQ(HostPedHandle(pool, b), (b << 8) | 3);
    fg::FreePed(b);
    EXPECT_FALSE(IsPoolSlotInUse(pool, b));

    // No vehicle was added at index 3; the address follows from base and stride alone.
    EXPECT_EQ(Address(PoolVehicle(HostVehiclePool(), 3)), fg::VehicleAddress(3));
    EXPECT_EQ(Address(PoolEntryExit(HostEntryExitPool(), 5)), fg::EntryExitAddress(5));
}

// Reads start values through the accessors, then writes through them and reads the raw offsets, so
// both directions and the width of a field are covered.
TEST_F(HostTest, PedFieldsAreReadAndWrittenWhereTheGameKeepsThem) {
    // The values differ from one another so that mixed-up fields show. The model is negative
    // because it is a signed 16-bit field: read as unsigned, -7 would come out as 65529.
    const int i = fg::AddPed({.type = 9, .model = -7, .position = {1, 2, 3}, .creator = 1, .health = 80, .area = 5});
    HostPed* ped = Ped(i);
    EXPECT_EQ(PedType(ped), 9u);
    EXPECT_EQ(EntityModel(ped), -7);
    EXPECT_EQ(PedCreator(ped), 1);
    EXPECT_EQ(PedHealth(ped), 80.0f);
    // Not set above, so this is the fake's default.
    EXPECT_EQ(PedMaxHealth(ped), 100.0f);
    EXPECT_EQ(EntityArea(ped), 5);
    EXPECT_EQ(MatrixPosition(EntityMatrix(ped)).z, 3.0f);
    EXPECT_EQ(Address(EntityRenderObject(ped)), fg::PedField<uint32_t>(i, fg::ent::RenderObject));
    EXPECT_NE(EntityRenderObject(ped), nullptr);

    PedHealth(ped) = 55.5f;
    PedMaxHealth(ped) = 150.0f;
    PedHeading(ped) = 1.25f;
    PedHeadingTarget(ped) = -1.25f;
    // The lowest 16-bit value. A write of 32 bits would spill 0xFFFF into the next two bytes,
    // which the neighbour checks further down would catch.
    PedCash(ped) = -32768;
    // Sets all 32 bits, so a narrower write would leave part of the old type in place.
    PedType(ped) = 0xFFFFFFFF;
    PedCreator(ped) = 2;
    EntityModel(ped) = 311;
    EntityArea(ped) = 0;
    PedCurrentWeaponSlot(ped) = 4;
    // Uses a high slot so that a wrong stride adds up: an error of 4 bytes would already be 48
    // bytes off here.
    PedWeaponType(ped, 12) = 31;
    PedWeaponAmmo(ped, 12) = 500;
    PedLastDamager(ped) = HostGetPlayerPed();
    EntityVelocity(ped) = {0.5f, 0.25f, -1};
    EntityPlacement(ped) = {7, 8, 9};
    EXPECT_EQ(fg::PedField<float>(i, fg::ped::Health), 55.5f);
    EXPECT_EQ(fg::PedField<float>(i, fg::ped::MaxHealth), 150.0f);
    EXPECT_EQ(fg::PedField<float>(i, fg::ped::Heading), 1.25f);
    EXPECT_EQ(fg::PedField<float>(i, fg::ped::HeadingTarget), -1.25f);
    EXPECT_EQ(fg::PedField<int16_t>(i, fg::ped::Cash), -32768);
    EXPECT_EQ(fg::PedField<uint32_t>(i, fg::ped::Type), 0xFFFFFFFFu);
    EXPECT_EQ(fg::PedField<uint8_t>(i, fg::ped::Creator), 2);
    EXPECT_EQ(fg::PedField<int16_t>(i, fg::ent::Model), 311);
    EXPECT_EQ(fg::PedField<uint8_t>(i, fg::ent::Area), 0);
    EXPECT_EQ(fg::PedField<uint8_t>(i, fg::ped::CurrentWeapon), 4);
    EXPECT_EQ(fg::PedField<uint32_t>(i, fg::ped::Weapons + 12 * fg::ped::WeaponStride), 31u);
    // Ammo lies 0x0C bytes into the weapon record, so this checks the inner offset as well as the
    // stride.
    EXPECT_EQ(fg::PedField<uint32_t>(i, fg::ped::Weapons + 12 * fg::ped::WeaponStride + 0x0C), 500u);
    // The player has slot 0 of the ped pool, and the field holds the plain address.
    EXPECT_EQ(fg::PedField<uint32_t>(i, fg::ped::LastDamager), fg::PedAddress(0));
    // Offset 4 is y, the second float of the vector; the placement check below uses offset 8 for
    // z.
    EXPECT_EQ(fg::PedField<float>(i, fg::ent::Velocity + 4), 0.25f);
    EXPECT_EQ(fg::PedField<float>(i, fg::ent::Placement + 8), 9.0f);
    // Neighbours stay untouched.
    EXPECT_EQ(fg::PedField<uint16_t>(i, fg::ped::Cash + 2), 0);
    EXPECT_EQ(fg::PedField<uint16_t>(i, fg::ped::Cash - 2), 0);

    EXPECT_FALSE(PedIsInVehicle(ped));
    const int car = fg::AddVehicle({});
    fg::SetPassenger(car, 0, i);
    EXPECT_TRUE(PedIsInVehicle(ped));
    EXPECT_EQ(Address(PedVehicle(ped)), fg::VehicleAddress(car));
    // Bit 0 is masked out, so it may be set or clear; the other bits must be zero.
    EXPECT_EQ(PedStateFlags(ped) & ~1, 0);
}

TEST_F(HostTest, VehicleFieldsAreReadAndWrittenWhereTheGameKeepsThem) {
    // The numbers are distinct, so an accessor that reads a neighbouring field gives a visibly
    // wrong value.
    const int i = fg::AddVehicle({.model = 420, .position = {}, .passengerSeats = 9, .kind = 5, .health = 650, .creationKind = 3});
    HostVehicle* car = Vehicle(i);
    EXPECT_EQ(EntityModel(car), 420);
    EXPECT_EQ(VehiclePassengerSeats(car), 9);
    EXPECT_EQ(VehicleKind(car), 5u);
    EXPECT_EQ(VehicleHealth(car), 650.0f);
    EXPECT_EQ(VehicleCreationKind(car), 3);
    const int driver = fg::AddPed({});
    const int passenger = fg::AddPed({});
    fg::SetDriver(i, driver);
    fg::SetPassenger(i, 7, passenger);
    EXPECT_EQ(Address(VehicleDriver(car)), fg::PedAddress(driver));
    EXPECT_EQ(Address(VehiclePassenger(car, 7)), fg::PedAddress(passenger));
    // The seat next to the filled one stays empty, which rules out an index that is off by one.
    EXPECT_EQ(VehiclePassenger(car, 6), nullptr);
    fg::VehicleField<uint8_t>(i, fg::veh::Occupants) = 2;
    EXPECT_EQ(VehicleOccupants(car), 2);

    // 0xEF has every bit set except 0x10, the engine bit. That makes a setter that disturbs other
    // bits easy to spot.
    fg::VehicleField<uint8_t>(i, fg::veh::EngineFlags) = 0xEF;
    fg::VehicleField<uint8_t>(i, fg::veh::DisableFlags) = 0x02;
    fg::VehicleField<uint8_t>(i, fg::veh::BlockFlags) = 0x02;
    EXPECT_FALSE(VehicleEngineRunning(car));
    EXPECT_TRUE(VehicleEngineDisabled(car));
    EXPECT_TRUE(VehicleBlocked(car));
    SetVehicleEngineRunning(car, true);
    SetVehicleEngineDisabled(car, false);
    // 0xEF | 0x10 = 0xFF; switching off again further down must give back 0xEF exactly.
    EXPECT_EQ(fg::VehicleField<uint8_t>(i, fg::veh::EngineFlags), 0xFF);
    // 0x02 is the disable bit, and clearing it leaves nothing.
    EXPECT_EQ(fg::VehicleField<uint8_t>(i, fg::veh::DisableFlags), 0x00);
    SetVehicleEngineRunning(car, false);
    EXPECT_EQ(fg::VehicleField<uint8_t>(i, fg::veh::EngineFlags), 0xEF);
}

// Gathers the smaller layouts: entrance records, the pad, the wanted state and the menu.
TEST_F(HostTest, EntranceAndOtherObjectFields) {
    const int i = fg::AddEntryExit({.name = "BURHOUS", .x1 = 1, .y1 = 2, .x2 = 3, .y2 = 4, .z = 5,
                                    .inside = {6, 7, 8}, .flags = 0x1000, .interior = 12});
    HostEntryExitRecord* r = PoolEntryExit(HostEntryExitPool(), i);
    EXPECT_STREQ(EntryExitName(r), "BURHOUS");
    // The area is four floats in the order x1, y1, x2, y2, so index 2 is x2.
    EXPECT_EQ(EntryExitArea(r)[2], 3.0f);
    EXPECT_EQ(EntryExitZ(r), 5.0f);
    EXPECT_EQ(EntryExitInside(r).y, 7.0f);
    EXPECT_EQ(EntryExitFlags(r), HostEntryExitHomeFlag);
    EXPECT_EQ(EntryExitInterior(r), 12);
    // Adds a flag without losing the first: 0x1000 | 0x4000 = 0x5000.
    EntryExitFlags(r) |= HostEntryExitVisitFlag;
    EXPECT_EQ(fg::Mem<uint16_t>(fg::EntryExitAddress(i) + fg::ee::Flags), 0x5000);
    EntryExitLinked(r) = PoolEntryExit(HostEntryExitPool(), 2);
    // The link is stored as the address of the other record, not as its index.
    EXPECT_EQ(fg::Mem<uint32_t>(fg::EntryExitAddress(i) + fg::ee::Linked), fg::EntryExitAddress(2));

    // Sets one bit in a 16-bit word that starts at zero, so the raw read must show that bit alone.
    PadLockWord(HostGetPad()) |= HostPadPhoneLockBit;
    EXPECT_EQ(fg::Mem<uint16_t>(fg::PadAddress() + 0x10E), 0x4000);
    HostSetWantedLevel(HostGetPlayerWanted(), 2);
    EXPECT_EQ(WantedState(HostGetPlayerWanted()), 2u);

    auto* menu = At<HostMenuManager>(fg::at::MenuManager);
    // The page is a single byte while the row below is 32 bits wide; the fake is written with
    // those widths.
    fg::Mem<uint8_t>(fg::at::MenuManager + 0x15D) = 33;
    fg::Mem<int32_t>(fg::at::MenuManager + 0x54) = 3;
    EXPECT_EQ(MenuManagerPage(menu), 33);
    EXPECT_EQ(MenuManagerRow(menu), 3);
    // The key text starts one byte past the address compared here, hence the subtraction. Page and
    // row both enter the address, so a wrong stride for either would move it.
    EXPECT_EQ(Address(HostMenuRowKey(33, 3)) - 1, 0x8CFD6Au);
    EXPECT_EQ(Address(&HostMenuRowAction(33, 4)), 0x8CFD7Cu);
    EXPECT_EQ(HostMenuRowAction(33, 4), 2);
}

// Sets variables on one side and reads them on the other. Those the plugin changes itself are
// written through the accessor and read raw.
TEST_F(HostTest, GlobalsAreTheGameVariables) {
    fg::SetClock(23, 59);
    // The two flags get opposite values so that swapped accessors are noticed.
    fg::SetPaused(false, true);
    fg::SetScreenSize(1920, 1080);
    fg::SetCameraPosition({4, 5, 6});
    fg::Mem<uint32_t>(fg::at::GameTimeMs) = 123456;
    fg::Mem<uint8_t>(fg::at::StoryFlag) = 1;
    fg::Mem<uint8_t>(fg::at::MenuActive) = 1;
    fg::Mem<uint8_t>(fg::at::SfxVolume) = 33;
    fg::Mem<int32_t>(fg::at::EntryExitBusy) = 1;
    EXPECT_EQ(HostClockHour(), 23);
    EXPECT_EQ(HostClockMinute(), 59);
    EXPECT_EQ(HostPauseFlagA(), 0);
    EXPECT_EQ(HostPauseFlagB(), 1);
    EXPECT_EQ(HostScreenWidth(), 1920);
    EXPECT_EQ(HostScreenHeight(), 1080);
    EXPECT_EQ(HostCameraPosition().y, 5.0f);
    EXPECT_EQ(HostGameTimeMs(), 123456u);
    EXPECT_EQ(HostStoryFlag(), 1);
    EXPECT_EQ(HostMenuActive(), 1);
    EXPECT_EQ(HostSfxVolume(), 33);
    EXPECT_EQ(HostEntryExitBusy(), 1);
    EXPECT_EQ(HostD3DDevice(), nullptr);

    // The accessor returns a reference, so += works on the game's own variable. The fake starts
    // with 5000, and 5000 + 250 = 5250.
    HostPlayerMoney() += 250;
    EXPECT_EQ(fg::Mem<int32_t>(fg::at::PlayerMoney), 5250);
    HostStatsKeyFlag() = 1;
    EXPECT_EQ(fg::Mem<uint8_t>(fg::at::StatsKeyFlag), 1);
    HostTalkLastTime() = 99;
    HostTalkActive() = 7;
    HostTalkPartner() = HostGetPlayerPed();
    EXPECT_EQ(fg::Mem<uint32_t>(fg::at::TalkLastTime), 99u);
    EXPECT_EQ(fg::Mem<int32_t>(fg::at::TalkActive), 7);
    EXPECT_EQ(fg::Mem<uint32_t>(fg::at::TalkPartner), fg::PedAddress(0));

    // Goes through the game functions first; the accessors below then read the state those
    // functions stored.
    HostSetFontColour(0xD2000000);
    HostSetFontScale(0.75f, 1.5f);
    EXPECT_EQ(HostFontColour(), 0xD2000000u);
    EXPECT_EQ(HostFontScale(), 0.75f);
    EXPECT_EQ(Address(HostFontState()), fg::at::FontState);
    HostFontCentred() = 1;
    HostFontRightAligned() = 1;
    // The two flags are adjacent bytes, so the accessors must write one byte each.
    EXPECT_EQ(fg::Mem<uint8_t>(fg::at::FontState + 0x25), 1);
    EXPECT_EQ(fg::Mem<uint8_t>(fg::at::FontState + 0x26), 1);

    // Differs from the 23:59 set above, so the old time can't satisfy the checks.
    HostSetGameClock(6, 30);
    EXPECT_EQ(HostClockHour(), 6);
    EXPECT_EQ(HostClockMinute(), 30);
    HostAdvanceGameDays();
    EXPECT_EQ(game().daysAdvanced, 1);
}

// Covers tables whose address the plugin takes from the game's code and not from a constant of its
// own.
TEST_F(HostTest, PointersKeptInsideTheGameCode) {
    EXPECT_EQ(HostModelStateTable(), fg::ModelStateTable());
    fg::SetModelLoaded(290, true);
    EXPECT_EQ(ModelLoadState(HostModelStateTable(), 290), 1);
    // The neighbour of the loaded model stays 0, so the index into the table isn't off by one.
    EXPECT_EQ(ModelLoadState(HostModelStateTable(), 289), 0);

    // The coordinates are multiples of 1/8, which a float holds exactly, so they can be compared
    // for equality.
    fg::AddPathNode(3, {10, -20.5f, 4.125f}, 0x01, 0x00);
    fg::AddPathNode(3, {11, 21, 5}, 0xA1, 0x0C);
    // Must differ from the node count of 2, so that the two per-area values can't be confused.
    fg::SetPathAreaFirst(3, 1);
    HostPathStore* store = HostPathNodeStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(PathAreaNodeCount(store, 3), 2u);
    // An area without nodes counts zero.
    EXPECT_EQ(PathAreaNodeCount(store, 2), 0u);
    EXPECT_EQ(PathAreaFirstNode(store, 3), 1u);
    HostPathNode* first = PathNodeAt(PathAreaNodes(store, 3), 0);
    HostPathNode* second = PathNodeAt(PathAreaNodes(store, 3), 1);
    EXPECT_EQ(PathNodePosition(first).x, 10.0f);
    EXPECT_EQ(PathNodePosition(first).y, -20.5f);
    EXPECT_EQ(PathNodePosition(first).z, 4.125f);
    EXPECT_EQ(PathNodeFlagsA(second), 0xA1);
    EXPECT_EQ(PathNodeFlagsB(second), 0x0C);
    fg::RemovePathNodeStore();
    // The store can be missing, and callers get null for it.
    EXPECT_EQ(HostPathNodeStore(), nullptr);
}

// Checks that a call instruction is found at each listed site and, where a target is given, that
// it leads to the function the plugin expects there.
TEST_F(HostTest, CallSitesCallTheirExpectedTargets) {
    struct Case {
        uintptr_t site;
        uintptr_t target;  // 0: not checked, whatever the game calls there
    };
    std::vector<Case> cases = {{HostFrameCallSite, 0},
                               {HostRenderCallSite, 0},
                               {HostRestartCallSite, 0},
                               {HostRadarSpriteCallSite, hostaddr::HostDrawSprite.address},
                               {HostStatsKeyCallSite, hostaddr::HostIsStatsKeyDown.address},
                               {HostMenuBackgroundCallSite, hostaddr::HostDrawRect.address},
                               {HostMenuSpriteCallSite, hostaddr::HostDrawSprite.address},
                               {HostMenuDrawCallSite, hostaddr::HostMenuDraw.address}};
    // Groups of sites that share one target are added in loops, one entry per site.
    for (uintptr_t s : HostRadarBlipCallSites) cases.push_back({s, hostaddr::HostDrawRadarBlip.address});
    for (uintptr_t s : HostMenuTextCallSites) cases.push_back({s, hostaddr::HostPrintText.address});
    for (uintptr_t s : HostMenuInputCallSites) cases.push_back({s, hostaddr::HostMenuHandleInput.address});
    // The 8 entries above plus 29 from the three arrays. A site added or dropped there has to be
    // reflected in this number.
    ASSERT_EQ(cases.size(), 37u);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.site);
        const uint32_t target = fg::CallTarget(static_cast<uint32_t>(c.site));
        // Applies to the sites without a fixed target too: some call must be there.
        EXPECT_NE(target, 0u);
        if (c.target != 0) {
            EXPECT_EQ(target, c.target);
        }
    }
    // Compares the first word of the signature with the code the fake provides.
    EXPECT_EQ(fg::Mem<uint32_t>(HostCodeSignature), HostCodeSignatureValues[0]);
}

}  // namespace
