// A stand-in for gta_sa.exe 1.0 US inside a native 32-bit test process. It maps the game's address
// range (0x400000 up to 0xD00000) and lays out what the plug-in reaches there: the code signature,
// the redirected call sites, a jump at every function address into a fake with the game's calling
// convention, the globals, and pools of peds, vehicles and entrances with their objects.
//
// The layouts and signatures below are the fake's own statement of the game; they deliberately do
// not come from the plug-in's host headers, so that a wrong offset, width or convention on the
// plug-in's side fails a test instead of being copied.
//
// The fake records what the plug-in did (calls with their arguments, tasks, blips, fades, clock,
// spawned peds, draws, changed code bytes) and faults (a method called on the wrong object, a fixed
// argument with the wrong value, a handle that names nothing). Tests steer it through the State and
// the functions here. Everything runs on the test's thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fakegame {

struct FVec {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline constexpr uint32_t kRangeBegin = 0x400000;
inline constexpr uint32_t kRangeEnd = 0xD00000;
inline constexpr uint32_t kCodeEnd = 0x860000;  // the fake's code part of the range

// ---- Fixed addresses of the game -------------------------------------------------------------
namespace at {
inline constexpr uint32_t CodeSignature = 0x401000;
inline constexpr uint32_t CodeSignatureValue = 0x53EC8B55;
inline constexpr uint32_t ModelStateTablePointer = 0x408B25;  // operand inside the code, unaligned
inline constexpr uint32_t PathNodeStorePointer = 0x40CA27;    // operand inside the code, unaligned
inline constexpr uint32_t MenuPageTable = 0x8CE013;
inline constexpr uint32_t EntryExitBusy = 0x96A7CC;
inline constexpr uint32_t EntryExitPool = 0x96A7D8;
inline constexpr uint32_t TalkLastTime = 0x9691B4;
inline constexpr uint32_t TalkPartner = 0x9691C0;
inline constexpr uint32_t TalkActive = 0x969A20;
inline constexpr uint32_t StoryFlag = 0xB5F851;
inline constexpr uint32_t Camera = 0xB6F028;
inline constexpr uint32_t CameraPosition = 0xB6F9CC;
inline constexpr uint32_t ClockMinute = 0xB70152;
inline constexpr uint32_t ClockHour = 0xB70153;
inline constexpr uint32_t PedPool = 0xB74490;
inline constexpr uint32_t VehiclePool = 0xB74494;
inline constexpr uint32_t PauseFlagA = 0xB7CB48;
inline constexpr uint32_t PauseFlagB = 0xB7CB49;
inline constexpr uint32_t GameTimeMs = 0xB7CB84;
inline constexpr uint32_t PlayerInfoPed = 0xB7CD98;
inline constexpr uint32_t PlayerMoney = 0xB7CE50;
inline constexpr uint32_t SfxVolume = 0xBA6797;
inline constexpr uint32_t MenuActive = 0xBA67A4;
inline constexpr uint32_t StatsKeyFlag = 0xBAB1DE;
inline constexpr uint32_t ScreenWidth = 0xC17044;
inline constexpr uint32_t ScreenHeight = 0xC17048;
inline constexpr uint32_t FontState = 0xC71A54;  // 124 bytes
inline constexpr uint32_t D3DDevice = 0xC97C28;
// The fake's choice: the pause-menu manager lies where its volume and active bytes are.
inline constexpr uint32_t MenuManager = 0xBA6748;
// The fake's own code: what the frame, render and restart sites call before they are redirected.
inline constexpr uint32_t FrameTarget = 0x401100;
inline constexpr uint32_t RenderTarget = 0x401110;
inline constexpr uint32_t RestartTarget = 0x401120;
// Call sites.
inline constexpr uint32_t FrameSite = 0x53E981;
inline constexpr uint32_t RenderSite = 0x53EBB1;
inline constexpr uint32_t RestartSite = 0x748E48;
}  // namespace at

// One redirectable call site of the game and the function it calls.
struct CallSite {
    uint32_t site;
    uint32_t target;
};
// All 37, in the order: frame, render, restart, radar blips (2), radar sprite, stats key, menu
// background, menu sprite, 25 menu texts, menu draw, menu input (2).
extern const std::vector<CallSite> kCallSites;
// Where a site calls now: its E8 target, or 0 when the byte at the site is not 0xE8.
uint32_t CallTarget(uint32_t site);

// ---- Object layouts (the fake's statement) -----------------------------------------------------
namespace pool {
inline constexpr uint32_t PedStride = 0x7C4, VehicleStride = 0xA18, EntryExitStride = 0x3C;
inline constexpr int PedCapacity = 140, VehicleCapacity = 110, EntryExitCapacity = 64;
}  // namespace pool
struct PoolHeader {
    uint32_t objects;
    uint32_t flags;
    int32_t size;
};

namespace ent {
inline constexpr uint32_t Vtable = 0x00, Placement = 0x04, Matrix = 0x14, RenderObject = 0x18, Model = 0x22,
                          Area = 0x2F, Velocity = 0x44;
inline constexpr uint32_t MatrixSize = 0x48, MatrixForwardX = 0x10, MatrixForwardY = 0x14, MatrixPos = 0x30;
inline constexpr int TeleportSlot = 14;
}  // namespace ent

namespace ped {
inline constexpr uint32_t StateFlags = 0x46D, Intelligence = 0x47C, Creator = 0x484, Health = 0x540,
                          MaxHealth = 0x544, Heading = 0x558, HeadingTarget = 0x55C, Vehicle = 0x58C,
                          Type = 0x598, Weapons = 0x5A0, WeaponStride = 28, CurrentWeapon = 0x718,
                          Cash = 0x756, LastDamager = 0x764;
inline constexpr uint32_t IntelligenceTaskManager = 4, IntelligenceSize = 0x40;
inline constexpr uint32_t PrimarySlots = 0x00, SecondarySlots = 0x14;
}  // namespace ped

namespace veh {
inline constexpr uint32_t EngineFlags = 0x428, BlockFlags = 0x42A, DisableFlags = 0x42D, Driver = 0x460,
                          Passengers = 0x464, Occupants = 0x484, PassengerSeats = 0x488, CreationKind = 0x4A4,
                          Health = 0x4C0, Kind = 0x590;
}  // namespace veh

namespace ee {
inline constexpr uint32_t Name = 0x00, Area = 0x08, Z = 0x18, Inside = 0x20, Flags = 0x30, Interior = 0x32,
                          Linked = 0x38;
}  // namespace ee

namespace task {
inline constexpr int TypeSlot = 4;
inline constexpr uint32_t Association = 0x08, AssociationFlags = 0x2E;
// Types the fake's constructors give their tasks.
inline constexpr int32_t Gesture = 9001, Anim = 9002, Attack = 9003, Wait = 9004, LeaveVehicle = 9005,
                         EnterAsPassenger = 9006, Flee = 9007, GoToPoint = 9008, Comply = 9009;
}  // namespace task

namespace menu {
// The pause-menu manager and its page table: pages of 226 bytes, rows of 18, each row's 8-byte text
// key after its action byte.
inline constexpr uint32_t Page = 0x15D, Row = 0x54;
inline constexpr uint32_t PageStride = 226, RowStride = 18, KeyLength = 8;
}  // namespace menu

namespace font {
inline constexpr uint32_t Colour = 0x0C, ScaleX = 0x14, ScaleY = 0x18, Centred = 0x25, RightAligned = 0x26;
// Where the fake keeps the values of the ten text settings: its own choice inside the 124 bytes, so
// that setting them changes the state as the game's do.
inline constexpr uint32_t Option1 = 0x30, Option2 = 0x34, Option3 = 0x38, Option4 = 0x40, Option5 = 0x44,
                          Option6 = 0x48, Option7 = 0x4C, Option8 = 0x50, Option9 = 0x54, WrapX = 0x58;
}

namespace path {
inline constexpr uint32_t Nodes = 0x804, Counts = 0xFA4, First = 0x10C4, StoreSize = 0x11C4, NodeSize = 28;
}

template <typename T>
T& Mem(uint32_t address) {
    return *reinterpret_cast<T*>(address);
}

// ---- What the plug-in did ----------------------------------------------------------------------
// Floats are kept as their bit patterns; Word() makes one for a comparison.
struct Call {
    std::string function;
    uint32_t self = 0;  // the object of a method
    std::vector<uint32_t> args;
    std::string text;  // the text or name arguments, where the function takes one
};
inline uint32_t Word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
inline uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
inline float Float(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

struct TaskEvent {
    int pedIndex = -1;
    bool secondary = false;
    int32_t slot = 0;
    uint32_t task = 0;      // installed (0 = the slot was emptied)
    uint32_t previous = 0;  // what the slot held before
};

struct TaskInfo {
    uint32_t address = 0;
    uint32_t size = 0;
    int32_t type = -1;  // -1 until a constructor ran
    std::string constructor;
    std::vector<uint32_t> args;
    uint32_t association = 0;  // gesture and animation tasks
};

struct Blip {
    bool active = false;
    int32_t handle = -1;
    bool onEntity = false;
    FVec point;
    int32_t pedHandle = 0;
    int32_t display = 0;
    int32_t colour = -1;
    int32_t icon = -1;
    int32_t flag = 0;
};
struct BlipEvent {
    enum class Op { AddCoord, AddEntity, Remove, Colour, Icon, Flag };
    Op op;
    int32_t handle;
    int32_t value;  // display, colour, icon or flag
};

struct Fade {
    float seconds;
    int32_t direction;
};
struct ClockSet {
    int32_t hour;
    int32_t minute;
};
struct Spawn {
    uint32_t pedType, model;
    FVec position;
    int pedIndex;  // -1 when refused
};
struct RectDraw {
    float rect[4];
    uint32_t colour;
};
struct TextPrint {
    float x, y;
    std::string text;
    uint32_t colour;
    float scaleX, scaleY;
    uint8_t centred, rightAligned;  // the font state's alignment when the text was printed
};
struct SpriteDraw {
    uint32_t sprite;
    float rect[4];
    uint32_t colour;
};
struct Teleport {
    uint32_t entity;
    FVec position;
};
struct ByteChange {
    uint32_t address;
    uint8_t before, after;
};

struct State {
    std::vector<std::string> faults;
    std::vector<Call> calls;
    std::vector<TaskEvent> taskEvents;
    std::vector<BlipEvent> blipEvents;
    std::vector<Blip> blips;  // the blip table; index = the game's blip index
    std::vector<Fade> fades;
    int cameraResets = 0;
    std::vector<ClockSet> clockSets;
    int daysAdvanced = 0;
    std::vector<int32_t> wantedLevels;
    std::vector<int32_t> modelRequests;
    std::vector<Spawn> spawns;
    std::vector<RectDraw> rects;
    std::vector<TextPrint> prints;
    std::vector<SpriteDraw> sprites;
    std::vector<Teleport> teleports;
    int frameCalls = 0, renderCalls = 0, restartCalls = 0;

    // Steering.
    bool storyRunning = false;
    bool statsKeyDown = false;
    bool failAllocTask = false;
    bool failCreatePed = false;
    // HostCreatePed makes the ped but hands back a pointer 8 bytes into its slot (a broken game).
    bool createPedOffSlot = false;
    bool blipsFull = false;
    bool loadModelsOnRequest = true;
    std::map<uint32_t, float> stats;
    std::vector<bool> femaleModel = std::vector<bool>(20000, false);
    // World to screen. Default: the camera at CameraPosition looks along +y; points with a larger y
    // project to x = width/2 + 10 × (x − camera x), y = height/2 − 10 × (z − camera z) pixels.
    std::function<bool(FVec world, FVec& screen)> project;
    std::function<bool(FVec from, FVec to, int32_t b)> lineClear;              // default: clear
    std::function<bool(float x, float y, float z, float& height)> groundAt;     // default: flat at 0
    std::function<int32_t(FVec point)> regionAt;                                // default: 0
    bool noPlayerPed = false;  // HostGetPlayerPed answers null, as while the game loads
    bool noPad = false;        // HostGetPad answers null
    // Called by HostDrawRect after recording, e.g. to put the rectangle on a real device.
    std::function<void(const float* rect, uint32_t colour)> onDrawRect;
    // Called by HostDrawRadarBlip and HostMenuDraw after recording: what the game's drawing would do
    // meanwhile (draw a sprite, draw another blip, look at the menu table).
    std::function<void(int32_t index, int32_t arg)> onDrawRadarBlip;
    std::function<void()> onMenuDraw;
};
State& Game();

// The range is mapped on the first call; every call lays out a fresh game: an empty world with the
// player in ped slot 0, default globals, nothing recorded.
void Reset();

// Records a fault (also used by the fake's own checks).
void Fault(const std::string& what);
// The recorded calls of one function, in order. A name under which no fake records (a misspelt
// one) aborts the test program with that name.
std::vector<Call> CallsOf(const std::string& function);

// Bytes in [begin, end) that differ from the layout Reset made.
std::vector<ByteChange> ChangedBytes(uint32_t begin = kRangeBegin, uint32_t end = kCodeEnd);

// Execute a site as the game does (only the argument-less frame, render and restart sites).
void RunFrameSite();
void RunRenderSite();
void RunRestartSite();

// ---- Peds ----------------------------------------------------------------------------------------
struct PedSpec {
    uint32_t type = 7;
    int16_t model = 20;
    FVec position;
    uint8_t creator = 1;
    float health = 100.0f;
    bool withMatrix = true;
    bool withIntelligence = true;
    bool reserved = false;  // what HostIsPedReserved answers
    uint8_t area = 0;
};
inline constexpr int kPlayerSlot = 0;
PoolHeader* PedPool();
int AddPed(const PedSpec& desc);  // first free slot; -1 when full
// Takes slot `index` for a new ped with the next generation, freeing it first when in use.
int ReusePedSlot(int index, const PedSpec& desc);
void FreePed(int index);
// What HostIsPedReserved answers for the ped in the slot from now on.
void SetPedReserved(int index, bool reserved);
uint32_t PedAddress(int index);
int PedIndexOf(uint32_t address);  // -1 when not a ped slot
uint8_t PedSlotFlag(int index);
int32_t PedHandle(int index);  // the game's own handle of the slot
void MovePed(int index, FVec position);
FVec EntityPositionOf(uint32_t entity);
uint32_t PrimaryTask(int pedIndex, int slot);
uint32_t SecondaryTask(int pedIndex, int slot);
void SetPrimaryTaskSlot(int pedIndex, int slot, uint32_t task);
template <typename T>
T& PedField(int index, uint32_t offset) {
    return Mem<T>(PedAddress(index) + offset);
}

// ---- Vehicles --------------------------------------------------------------------------------------
struct VehicleSpec {
    int16_t model = 400;
    FVec position;
    uint8_t passengerSeats = 3;
    uint32_t kind = 0;
    float health = 1000.0f;
    uint8_t creationKind = 3;
    bool withMatrix = true;
};
PoolHeader* VehiclePool();
int AddVehicle(const VehicleSpec& desc);
int ReuseVehicleSlot(int index, const VehicleSpec& desc);
void FreeVehicle(int index);
uint32_t VehicleAddress(int index);
uint8_t VehicleSlotFlag(int index);
void SetDriver(int vehicle, int pedIndex);  // -1 = none; also sets the ped's vehicle fields
void SetPassenger(int vehicle, int seat, int pedIndex);
template <typename T>
T& VehicleField(int index, uint32_t offset) {
    return Mem<T>(VehicleAddress(index) + offset);
}

// ---- Entrances -------------------------------------------------------------------------------------
struct EntryExitSpec {
    std::string name = "BURHOUS";
    float x1 = 0, y1 = 0, x2 = 2, y2 = 2, z = 0;
    FVec inside;
    uint16_t flags = 0;
    uint8_t interior = 1;
};
PoolHeader* EntryExitPool();
int AddEntryExit(const EntryExitSpec& desc);
int ReuseEntryExitSlot(int index, const EntryExitSpec& desc);
void FreeEntryExit(int index);
uint32_t EntryExitAddress(int index);
uint8_t EntryExitSlotFlag(int index);

// ---- Tasks -----------------------------------------------------------------------------------------
// A built task of the given type, as if the game had given it.
uint32_t MakeTask(int32_t type);
const TaskInfo* FindTask(uint32_t address);
// The heap the fake holds for the objects it made for the plug-in (tasks, their records,
// associations, blockers), which the game would free itself and the fake keeps until Reset.
size_t MadeObjectBytes();

// ---- Other objects and globals ---------------------------------------------------------------------
uint32_t PadAddress();
uint32_t WantedAddress();
uint32_t FoodAnimBlockAddress();  // the "FOOD" block; its loaded byte is at +0x10
uint8_t* ModelStateTable();        // 20 bytes per model, +0x10 = loaded
void SetModelLoaded(int32_t model, bool loaded);
void SetClock(int hour, int minute);
void SetPaused(bool a, bool b);
void SetScreenSize(int32_t width, int32_t height);
// The pause-menu manager's current page and row.
void SetMenuPosition(uint8_t page, int32_t row);
// The 8-byte text key of a row of the pause-menu page table (null-padded; longer keys are cut), and
// its action byte, the byte before it.
void SetMenuRowKey(int page, int row, const std::string& key);
char* MenuRowKey(int page, int row);
uint8_t& MenuRowAction(int page, int row);
void SetCameraPosition(FVec position);
// Extra spheres that HostFindBlockingEntity reports (beside peds and vehicles).
uint32_t AddBlocker(FVec centre, float radius);
// Path nodes of an area; `first` is the index the scan starts at.
void AddPathNode(int area, FVec position, uint8_t flagsA, uint8_t flagsB);
void SetPathAreaFirst(int area, uint32_t first);
void RemovePathNodeStore();  // the store pointer becomes null

}  // namespace fakegame
