// The fake game's world: the mapped range, globals, pools and their objects, and the test API.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fakegame/internal.h"
#include "fakegame/memory.h"

namespace fakegame {
namespace detail {

// Built on the first call, so other code can use the world without depending on the order in which
// static objects are initialised.
World& W() {
    static World world;
    return world;
}

// The world owns the block and the caller gets a plain pointer. Growth of the vector moves the
// owning pointers, not the arrays, so earlier results stay valid until Reset clears the list.
uint8_t* NewBlock(size_t size) {
    W().blocks.push_back(std::make_unique<uint8_t[]>(size));  // value-initialised: zero
    W().blockBytes += size;
    return W().blocks.back().get();
}

namespace {

// Copies bytes, so a field may sit at any alignment. The size written is that of T, which is why
// callers spell the type out: a bare int literal would write four bytes over a one-byte field.
template <typename T>
void Put(uint8_t* object, uint32_t offset, T value) {
    std::memcpy(object + offset, &value, sizeof value);
}
template <typename T>
T Get(const uint8_t* object, uint32_t offset) {
    T value;
    std::memcpy(&value, object + offset, sizeof value);
    return value;
}
uint32_t Addr(const void* p) { return Word(p); }

// Counts in the low seven bits and leaves the top bit clear, which marks the slot as used. 0x80
// becomes 0x01, 0x81 becomes 0x02, and 0x7F or 0xFF wraps to 0x00.
uint8_t NextGeneration(uint8_t flag) { return static_cast<uint8_t>(((flag & 0x7F) + 1) & 0x7F); }

// A set top bit means free, and it makes the signed value negative: 0x80 reads as -128, while 0x00
// to 0x7F count as used.
bool InUse(const uint8_t* flags, int index) { return static_cast<int8_t>(flags[index]) >= 0; }

// Accepts only the exact start of an object; an address inside one, below the array or past its
// end gives -1. The check against base comes first because the unsigned subtraction would
// otherwise wrap.
int IndexIn(uint32_t address, const uint8_t* objects, uint32_t stride, int capacity) {
    const uint32_t base = Addr(objects);
    if (address < base) return -1;
    const uint32_t offset = address - base;
    if (offset % stride != 0 || offset / stride >= static_cast<uint32_t>(capacity)) return -1;
    return static_cast<int>(offset / stride);
}

// Leaves the byte arrays uninitialised. Reset and ResetPools fill the objects, flags, model states
// and path store on each run; matrices and intelligence blocks are filled by the Init functions
// when a spec asks for them.
void AllocateOnce() {
    World& w = W();
    w.pedPool = new PoolHeader{};
    w.vehiclePool = new PoolHeader{};
    w.entryExitPool = new PoolHeader{};
    w.pedObjects = new uint8_t[pool::PedCapacity * pool::PedStride];
    w.pedFlags = new uint8_t[pool::PedCapacity];
    w.pedMatrices = new uint8_t[pool::PedCapacity * ent::MatrixSize];
    w.pedIntelligence = new uint8_t[pool::PedCapacity * ped::IntelligenceSize];
    w.vehicleObjects = new uint8_t[pool::VehicleCapacity * pool::VehicleStride];
    w.vehicleFlags = new uint8_t[pool::VehicleCapacity];
    w.vehicleMatrices = new uint8_t[pool::VehicleCapacity * ent::MatrixSize];
    w.entryExitObjects = new uint8_t[pool::EntryExitCapacity * pool::EntryExitStride];
    w.entryExitFlags = new uint8_t[pool::EntryExitCapacity];
    w.modelStates = new uint8_t[20000 * 20];
    w.pathStore = new uint8_t[path::StoreSize];
}

// Filling the flags with 0x80 makes each slot free at generation 0, so the first object put in a
// slot after a Reset gets generation 1 and handles come out the same in each test.
void ResetPools() {
    World& w = W();
    std::memset(w.pedObjects, 0, pool::PedCapacity * pool::PedStride);
    std::memset(w.pedFlags, 0x80, pool::PedCapacity);
    std::memset(w.vehicleObjects, 0, pool::VehicleCapacity * pool::VehicleStride);
    std::memset(w.vehicleFlags, 0x80, pool::VehicleCapacity);
    std::memset(w.entryExitObjects, 0, pool::EntryExitCapacity * pool::EntryExitStride);
    std::memset(w.entryExitFlags, 0x80, pool::EntryExitCapacity);
    *w.pedPool = {Addr(w.pedObjects), Addr(w.pedFlags), pool::PedCapacity};
    *w.vehiclePool = {Addr(w.vehicleObjects), Addr(w.vehicleFlags), pool::VehicleCapacity};
    *w.entryExitPool = {Addr(w.entryExitObjects), Addr(w.entryExitFlags), pool::EntryExitCapacity};
    w.pedReserved.fill(false);
}

// Goes through memcpy so that the address need not be a multiple of four.
void WriteCodeWord(uint32_t address, uint32_t value) {
    std::memcpy(reinterpret_cast<void*>(address), &value, 4);
}

// Builds an unrotated matrix: right is +X, forward is +Y, up is +Z. The memset supplies the zero
// components that are not written out.
void InitMatrix(uint8_t* matrix, FVec position) {
    std::memset(matrix, 0, ent::MatrixSize);
    Put<float>(matrix, 0x00, 1.0f);  // right
    Put<float>(matrix, ent::MatrixForwardX, 0.0f);
    Put<float>(matrix, ent::MatrixForwardY, 1.0f);
    Put<float>(matrix, 0x28, 1.0f);  // up
    Put<FVec>(matrix, ent::MatrixPos, position);
}

// Fills the object only; the caller has already marked the slot as used with Take. The position
// goes into both the placement and the matrix, so the two agree until the entity is moved.
void InitPed(int i, const PedSpec& s) {
    World& w = W();
    uint8_t* p = w.pedObjects + i * pool::PedStride;
    // Clears what the slot's last occupant left, such as its vehicle pointer. It also leaves the
    // matrix and intelligence pointers null when the spec does not want them.
    std::memset(p, 0, pool::PedStride);
    Put<uint32_t>(p, ent::Vtable, Addr(w.pedVtable.data()));
    Put<FVec>(p, ent::Placement, s.position);
    if (s.withMatrix) {
        uint8_t* m = w.pedMatrices + i * ent::MatrixSize;
        InitMatrix(m, s.position);
        Put<uint32_t>(p, ent::Matrix, Addr(m));
    }
    Put<uint32_t>(p, ent::RenderObject, Addr(w.renderObject));
    Put<int16_t>(p, ent::Model, s.model);
    Put<uint8_t>(p, ent::Area, s.area);
    if (s.withIntelligence) {
        uint8_t* intelligence = w.pedIntelligence + i * ped::IntelligenceSize;
        // The block belongs to the slot and is reused, so without this a new ped would inherit the
        // task pointers of the previous one.
        std::memset(intelligence, 0, ped::IntelligenceSize);
        Put<uint32_t>(p, ped::Intelligence, Addr(intelligence));
    }
    Put<uint8_t>(p, ped::Creator, s.creator);
    Put<float>(p, ped::Health, s.health);
    Put<float>(p, ped::MaxHealth, 100.0f);
    Put<uint32_t>(p, ped::Type, s.type);
    w.pedReserved[i] = s.reserved;
}

// Works as InitPed does, without an intelligence block. Clearing the object also empties the
// driver and passenger seats, but peds that pointed at the old vehicle are not touched.
void InitVehicle(int i, const VehicleSpec& s) {
    World& w = W();
    uint8_t* v = w.vehicleObjects + i * pool::VehicleStride;
    std::memset(v, 0, pool::VehicleStride);
    Put<uint32_t>(v, ent::Vtable, Addr(w.vehicleVtable.data()));
    Put<FVec>(v, ent::Placement, s.position);
    if (s.withMatrix) {
        uint8_t* m = w.vehicleMatrices + i * ent::MatrixSize;
        InitMatrix(m, s.position);
        Put<uint32_t>(v, ent::Matrix, Addr(m));
    }
    Put<uint32_t>(v, ent::RenderObject, Addr(w.renderObject));
    Put<int16_t>(v, ent::Model, s.model);
    Put<uint8_t>(v, veh::PassengerSeats, s.passengerSeats);
    Put<uint8_t>(v, veh::CreationKind, s.creationKind);
    Put<float>(v, veh::Health, s.health);
    Put<uint32_t>(v, veh::Kind, s.kind);
}

void InitEntryExit(int i, const EntryExitSpec& s) {
    uint8_t* r = W().entryExitObjects + i * pool::EntryExitStride;
    std::memset(r, 0, pool::EntryExitStride);
    // Takes at most seven characters, so "ABCDEFGHI" is stored as "ABCDEFG". No terminator is
    // copied; a shorter name is ended by the zeros from the memset.
    std::memcpy(r + ee::Name, s.name.c_str(), std::min<size_t>(s.name.size(), 7));
    Put<float>(r, ee::Area + 0, s.x1);
    Put<float>(r, ee::Area + 4, s.y1);
    Put<float>(r, ee::Area + 8, s.x2);
    Put<float>(r, ee::Area + 12, s.y2);
    Put<float>(r, ee::Z, s.z);
    Put<FVec>(r, ee::Inside, s.inside);
    Put<uint16_t>(r, ee::Flags, s.flags);
    Put<uint8_t>(r, ee::Interior, s.interior);
}

// Returns the lowest free index at or above from, or -1 when there is none. A freed low slot is
// therefore filled again before higher ones.
int FirstFree(const uint8_t* flags, int capacity, int from) {
    for (int i = from; i < capacity; ++i) {
        if (!InUse(flags, i)) return i;
    }
    return -1;
}

// Marks the slot used and advances its generation in one write, so a handle to the previous
// occupant stops matching. The count has 128 values, so an old handle matches again after that
// many takes.
void Take(uint8_t* flags, int index) { flags[index] = NextGeneration(flags[index]); }

// Needs the pools and stores to be allocated, since it publishes their addresses, and must follow
// the clearing of the range in Reset, which would wipe these values.
void LayOutGlobals() {
    World& w = W();
    WriteCodeWord(at::ModelStateTablePointer, Addr(w.modelStates));
    WriteCodeWord(at::PathNodeStorePointer, Addr(w.pathStore));
    Mem<uint32_t>(at::PedPool) = Addr(w.pedPool);
    Mem<uint32_t>(at::VehiclePool) = Addr(w.vehiclePool);
    Mem<uint32_t>(at::EntryExitPool) = Addr(w.entryExitPool);
    Mem<int32_t>(at::ScreenWidth) = 1280;
    Mem<int32_t>(at::ScreenHeight) = 720;
    Mem<FVec>(at::CameraPosition) = {0.0f, -10.0f, 2.0f};
    Mem<uint8_t>(at::ClockHour) = 12;
    Mem<uint8_t>(at::ClockMinute) = 0;
    Mem<uint32_t>(at::GameTimeMs) = 60000;
    Mem<int32_t>(at::PlayerMoney) = 5000;
    Mem<uint8_t>(at::SfxVolume) = 64;
    Mem<uint32_t>(at::FontState + font::Colour) = 0xFFFFFFFF;
    Mem<float>(at::FontState + font::ScaleX) = 1.0f;
    Mem<float>(at::FontState + font::ScaleY) = 1.0f;
    // The action byte of the pause-menu row after the language row's place (page 33, row 4).
    Mem<uint8_t>(at::MenuPageTable + 33 * menu::PageStride + 4 * menu::RowStride - 1) = 2;
}

}  // namespace

// The index is checked first, because -1 must not be used to read the flags.
bool IsLivePed(uint32_t address) {
    int i = IndexIn(address, W().pedObjects, pool::PedStride, pool::PedCapacity);
    return i >= 0 && InUse(W().pedFlags, i);
}

bool IsLiveVehicle(uint32_t address) {
    int i = IndexIn(address, W().vehicleObjects, pool::VehicleStride, pool::VehicleCapacity);
    return i >= 0 && InUse(W().vehicleFlags, i);
}

// The manager lies inside the intelligence block, so each used ped's block address plus the fixed
// offset is compared with the argument. Returns -1 when no ped matches.
int PedIndexOfTaskManager(uint32_t manager) {
    World& w = W();
    for (int i = 0; i < pool::PedCapacity; ++i) {
        // Freeing a ped leaves its object bytes in place, so a free slot can still hold an
        // intelligence pointer and would match here.
        if (!InUse(w.pedFlags, i)) continue;
        const uint32_t intelligence = Get<uint32_t>(w.pedObjects + i * pool::PedStride, ped::Intelligence);
        if (intelligence != 0 && intelligence + ped::IntelligenceTaskManager == manager) return i;
    }
    return -1;
}

// An entity with a matrix keeps its position there, and its placement is left at the old value.
// EntityPositionOf reads by the same rule, so the two must change together.
void SetEntityPosition(uint32_t entity, FVec position) {
    uint8_t* e = reinterpret_cast<uint8_t*>(entity);
    const uint32_t matrix = Get<uint32_t>(e, ent::Matrix);
    if (matrix != 0) {
        Put<FVec>(reinterpret_cast<uint8_t*>(matrix), ent::MatrixPos, position);
    } else {
        Put<FVec>(e, ent::Placement, position);
    }
}

}  // namespace detail

using namespace detail;

State& Game() {
    static State state;
    return state;
}

// Only records the text and lets the run go on; the list lasts until the next Reset.
void Fault(const std::string& what) { Game().faults.push_back(what); }

std::vector<Call> CallsOf(const std::string& function) {
    // A name no fake records would always answer "no calls", so a misspelt check could never fail.
    if (!RecordsCallsOf(function)) {
        std::fprintf(stderr, "fake game: CallsOf(\"%s\"): no fake function records calls under this name\n",
                     function.c_str());
        std::abort();
    }
    // The matches are copied in the order the calls were recorded, so the result does not change
    // with later calls or a Reset.
    std::vector<Call> out;
    for (const Call& c : Game().calls) {
        if (c.function == function) out.push_back(c);
    }
    return out;
}

// Must run before anything else here, as it maps the range and allocates the pools on its first
// call. Later calls reuse both and rebuild the contents, which makes addresses kept from an
// earlier test point at new data.
void Reset() {
    World& w = W();
    if (!w.mapped) {
        if (MapFixedRange(kRangeBegin, kRangeEnd - kRangeBegin) == nullptr) {
            std::fprintf(stderr, "fake game: cannot map 0x%X..0x%X\n", kRangeBegin, kRangeEnd);
            std::abort();
        }
        w.mapped = true;
        AllocateOnce();
    }
    // Stray jumps into the code part hit int3.
    std::memset(reinterpret_cast<void*>(kRangeBegin), 0xCC, kCodeEnd - kRangeBegin);
    std::memset(reinterpret_cast<void*>(kCodeEnd), 0, kRangeEnd - kCodeEnd);

    // Replaces the whole state, which leaves the blip list at its default size, so it is sized
    // again right after.
    Game() = State{};
    Game().blips.resize(kBlipCount);
    w.tasks.clear();
    w.blockers.clear();
    // Frees the per-test blocks. This has to come before the NewBlock calls below, or the new pad
    // and the others would be freed with the old ones.
    w.blocks.clear();
    w.blockBytes = 0;
    w.blipVersions.fill(0);

    w.pad = NewBlock(0x200);
    w.wanted = NewBlock(0x40);
    w.foodBlock = NewBlock(0x20);
    w.foodBlock[0x10] = 1;
    w.eatAnimation = NewBlock(0x20);
    w.renderObject = NewBlock(0x40);
    std::memset(w.modelStates, 0, 20000 * 20);
    std::memset(w.pathStore, 0, path::StoreSize);
    // The path store was zeroed just above, so no node pointer into these vectors is left behind.
    for (auto& nodes : w.pathNodes) nodes.clear();
    InitEntityVtable(w.pedVtable);
    InitEntityVtable(w.vehicleVtable);
    InitTaskVtable(w.taskVtable);
    // The flags must be reset before AddPed below, so that the player is the first ped taken and
    // lands in slot 0.
    ResetPools();

    InstallCode();
    LayOutGlobals();

    PedSpec player;
    player.type = 0;
    player.model = 0;
    player.creator = 2;
    AddPed(player);  // slot 0
    Mem<uint32_t>(at::PlayerInfoPed) = PedAddress(kPlayerSlot);

    // Taken last, so that the stubs, globals and player pointer written above count as the
    // starting state and do not show up in ChangedBytes.
    w.pristine.assign(reinterpret_cast<const uint8_t*>(kRangeBegin), reinterpret_cast<const uint8_t*>(kRangeEnd));
}

// Compares the half-open range from begin to end with the copy Reset made; both ends must lie
// within the mapped range. A byte that was changed and then put back is not reported.
std::vector<ByteChange> ChangedBytes(uint32_t begin, uint32_t end) {
    std::vector<ByteChange> out;
    const World& w = W();
    for (uint32_t a = begin; a < end; ++a) {
        const uint8_t now = Mem<uint8_t>(a);
        const uint8_t then = w.pristine[a - kRangeBegin];
        if (now != then) out.push_back({a, then, now});
    }
    return out;
}

// Decodes a five-byte relative call, opcode 0xE8, and returns 0 for any other opcode. The
// displacement counts from the next instruction: a site at 0x1000 with displacement 0x20 gives
// 0x1025, and -0x10 gives 0xFF5 through unsigned wrap-around.
uint32_t CallTarget(uint32_t site) {
    if (Mem<uint8_t>(site) != 0xE8) return 0;
    int32_t displacement;
    std::memcpy(&displacement, reinterpret_cast<const void*>(site + 1), 4);
    return site + 5 + static_cast<uint32_t>(displacement);
}

// Runs whatever machine code is at the site at that moment, so a test sees the effect of a patch
// made there after Reset.
void RunFrameSite() { reinterpret_cast<void (*)()>(at::FrameSite)(); }
void RunRenderSite() { reinterpret_cast<void (*)()>(at::RenderSite)(); }
void RunRestartSite() { reinterpret_cast<void (*)()>(at::RestartSite)(); }

// ---- Peds ----------------------------------------------------------------------------------------
PoolHeader* PedPool() { return W().pedPool; }

// Returns the slot index, or -1 with nothing changed when the pool is full.
int AddPed(const PedSpec& desc) {
    int i = FirstFree(W().pedFlags, pool::PedCapacity, 0);
    if (i < 0) return -1;
    Take(W().pedFlags, i);
    InitPed(i, desc);
    return i;
}

// Puts a new ped at the same address under a new generation: a flag of 0x01 becomes 0x81 when
// freed and 0x02 when taken, so an old pointer still resolves but an old handle does not match.
// The index is not checked.
int ReusePedSlot(int index, const PedSpec& desc) {
    if (InUse(W().pedFlags, index)) FreePed(index);
    Take(W().pedFlags, index);
    InitPed(index, desc);
    return index;
}

// Sets only the free bit. The generation stays for the next Take to advance, and the object's
// bytes stay readable.
void FreePed(int index) { W().pedFlags[index] |= 0x80; }
void SetPedReserved(int index, bool reserved) { W().pedReserved[index] = reserved; }
uint32_t PedAddress(int index) { return Addr(W().pedObjects + index * pool::PedStride); }
int PedIndexOf(uint32_t address) {
    return IndexIn(address, W().pedObjects, pool::PedStride, pool::PedCapacity);
}
uint8_t PedSlotFlag(int index) { return W().pedFlags[index]; }
// The slot index sits above a low byte with the generation: slot 3 at generation 2 gives 0x302.
// The free bit is masked off, so a freed slot still gives its last occupant's handle.
int32_t PedHandle(int index) { return (W().pedFlags[index] & 0x7F) | (index << 8); }

void MovePed(int index, FVec position) { SetEntityPosition(PedAddress(index), position); }

FVec EntityPositionOf(uint32_t entity) {
    const uint8_t* e = reinterpret_cast<const uint8_t*>(entity);
    const uint32_t matrix = Get<uint32_t>(e, ent::Matrix);
    return matrix != 0 ? Get<FVec>(reinterpret_cast<const uint8_t*>(matrix), ent::MatrixPos)
                       : Get<FVec>(e, ent::Placement);
}

namespace {
// Returns 0 for a ped made without intelligence, which the task readers below turn into "no task".
uint32_t TaskManagerOf(int pedIndex) {
    const uint32_t intelligence = PedField<uint32_t>(pedIndex, ped::Intelligence);
    return intelligence == 0 ? 0 : intelligence + ped::IntelligenceTaskManager;
}
}  // namespace

uint32_t PrimaryTask(int pedIndex, int slot) {
    const uint32_t manager = TaskManagerOf(pedIndex);
    return manager == 0 ? 0 : Mem<uint32_t>(manager + ped::PrimarySlots + 4 * slot);
}
uint32_t SecondaryTask(int pedIndex, int slot) {
    const uint32_t manager = TaskManagerOf(pedIndex);
    return manager == 0 ? 0 : Mem<uint32_t>(manager + ped::SecondarySlots + 4 * slot);
}
// The ped must have an intelligence block, as there is no null check here, unlike in the readers.
// The slot stores only the address; the task stays owned by the world's blocks.
void SetPrimaryTaskSlot(int pedIndex, int slot, uint32_t task) {
    Mem<uint32_t>(TaskManagerOf(pedIndex) + ped::PrimarySlots + 4 * slot) = task;
}

// ---- Vehicles --------------------------------------------------------------------------------------
PoolHeader* VehiclePool() { return W().vehiclePool; }

int AddVehicle(const VehicleSpec& desc) {
    int i = FirstFree(W().vehicleFlags, pool::VehicleCapacity, 0);
    if (i < 0) return -1;
    Take(W().vehicleFlags, i);
    InitVehicle(i, desc);
    return i;
}

// Same address, next generation, as with ReusePedSlot. The index is used unchecked.
int ReuseVehicleSlot(int index, const VehicleSpec& desc) {
    if (InUse(W().vehicleFlags, index)) FreeVehicle(index);
    Take(W().vehicleFlags, index);
    InitVehicle(index, desc);
    return index;
}

void FreeVehicle(int index) { W().vehicleFlags[index] |= 0x80; }
uint32_t VehicleAddress(int index) { return Addr(W().vehicleObjects + index * pool::VehicleStride); }
uint8_t VehicleSlotFlag(int index) { return W().vehicleFlags[index]; }

// Links both sides, vehicle to ped and ped to vehicle. A negative pedIndex clears the vehicle's
// side only; the ped who sat there keeps its own pointer and flag.
void SetDriver(int vehicle, int pedIndex) {
    VehicleField<uint32_t>(vehicle, veh::Driver) = pedIndex < 0 ? 0 : PedAddress(pedIndex);
    if (pedIndex >= 0) {
        PedField<uint32_t>(pedIndex, ped::Vehicle) = VehicleAddress(vehicle);
        // Sets the lowest bit alone, so the other state bits in the byte survive.
        PedField<uint8_t>(pedIndex, ped::StateFlags) |= 0x01;
    }
}

// Seats are four-byte pointers, so seat 2 lies 8 bytes past the first. The seat is not compared
// with the vehicle's seat count.
void SetPassenger(int vehicle, int seat, int pedIndex) {
    VehicleField<uint32_t>(vehicle, veh::Passengers + 4 * seat) = pedIndex < 0 ? 0 : PedAddress(pedIndex);
    if (pedIndex >= 0) {
        PedField<uint32_t>(pedIndex, ped::Vehicle) = VehicleAddress(vehicle);
        PedField<uint8_t>(pedIndex, ped::StateFlags) |= 0x01;
    }
}

// ---- Entrances -------------------------------------------------------------------------------------
PoolHeader* EntryExitPool() { return W().entryExitPool; }

int AddEntryExit(const EntryExitSpec& desc) {
    int i = FirstFree(W().entryExitFlags, pool::EntryExitCapacity, 0);
    if (i < 0) return -1;
    Take(W().entryExitFlags, i);
    InitEntryExit(i, desc);
    return i;
}

int ReuseEntryExitSlot(int index, const EntryExitSpec& desc) {
    if (InUse(W().entryExitFlags, index)) FreeEntryExit(index);
    Take(W().entryExitFlags, index);
    InitEntryExit(index, desc);
    return index;
}

void FreeEntryExit(int index) { W().entryExitFlags[index] |= 0x80; }
uint32_t EntryExitAddress(int index) { return Addr(W().entryExitObjects + index * pool::EntryExitStride); }
uint8_t EntryExitSlotFlag(int index) { return W().entryExitFlags[index]; }

// ---- Tasks -----------------------------------------------------------------------------------------
uint32_t MakeTask(int32_t type) {
    // Only the vtable pointer is written into the block. The type is kept in the TaskInfo record,
    // keyed by the block's address, where FindTask looks it up.
    uint8_t* block = NewBlock(0x80);
    Put<uint32_t>(block, 0, Addr(W().taskVtable.data()));
    TaskInfo info;
    info.address = Addr(block);
    info.size = 0x80;
    info.type = type;
    info.constructor = "test";
    W().tasks[info.address] = info;
    return info.address;
}

// Gives null for an address that was not registered. Map entries do not move when others are
// added, so the pointer holds until the entry is removed, as Reset does.
const TaskInfo* FindTask(uint32_t address) {
    auto it = W().tasks.find(address);
    return it == W().tasks.end() ? nullptr : &it->second;
}

// ---- Other objects -----------------------------------------------------------------------------------
uint32_t PadAddress() { return Addr(W().pad); }
uint32_t WantedAddress() { return Addr(W().wanted); }
uint32_t FoodAnimBlockAddress() { return Addr(W().foodBlock); }
uint8_t* ModelStateTable() { return W().modelStates; }
// Entries are 20 bytes with the state at 0x10, so model 3 uses byte 76. The table has room for
// models 0 to 19999.
void SetModelLoaded(int32_t model, bool loaded) { W().modelStates[model * 20 + 0x10] = loaded ? 1 : 0; }

void SetClock(int hour, int minute) {
    Mem<uint8_t>(at::ClockHour) = static_cast<uint8_t>(hour);
    Mem<uint8_t>(at::ClockMinute) = static_cast<uint8_t>(minute);
}
void SetPaused(bool a, bool b) {
    Mem<uint8_t>(at::PauseFlagA) = a ? 1 : 0;
    Mem<uint8_t>(at::PauseFlagB) = b ? 1 : 0;
}
void SetMenuPosition(uint8_t page, int32_t row) {
    Mem<uint8_t>(at::MenuManager + menu::Page) = page;
    Mem<int32_t>(at::MenuManager + menu::Row) = row;
}

// Points straight into the mapped range, so writes through it appear in ChangedBytes. Neither page
// nor row is checked.
char* MenuRowKey(int page, int row) {
    return &Mem<char>(at::MenuPageTable + page * menu::PageStride + row * menu::RowStride);
}

// The action is the byte just before the key, so for page 0, row 0 it lies one byte ahead of the
// table's address.
uint8_t& MenuRowAction(int page, int row) { return reinterpret_cast<uint8_t*>(MenuRowKey(page, row))[-1]; }

// The field is cleared first so a shorter key leaves no old tail. A key that fills the field has
// no terminating zero.
void SetMenuRowKey(int page, int row, const std::string& key) {
    char* at = MenuRowKey(page, row);
    std::memset(at, 0, menu::KeyLength);
    std::memcpy(at, key.data(), std::min<size_t>(key.size(), menu::KeyLength));
}

void SetScreenSize(int32_t width, int32_t height) {
    Mem<int32_t>(at::ScreenWidth) = width;
    Mem<int32_t>(at::ScreenHeight) = height;
}
void SetCameraPosition(FVec position) { Mem<FVec>(at::CameraPosition) = position; }

// The returned address identifies this blocker in results; its zeroed block is freed by the next
// Reset.
uint32_t AddBlocker(FVec centre, float radius) {
    uint8_t* entity = NewBlock(0x40);
    W().blockers.push_back({centre, radius, Addr(entity)});
    return Addr(entity);
}

// Coordinates are stored as whole eighths in 16 bits: 12.3 becomes 98, which reads back as 12.25,
// and values must stay within about 4096 either way. The area indexes 64 lists and is not checked.
void AddPathNode(int area, FVec position, uint8_t flagsA, uint8_t flagsB) {
    World& w = W();
    std::vector<uint8_t>& nodes = w.pathNodes[area];
    const size_t at = nodes.size();
    nodes.resize(at + path::NodeSize, 0);
    Put<int16_t>(nodes.data() + at, 0x08, static_cast<int16_t>(std::lround(position.x * 8.0f)));
    Put<int16_t>(nodes.data() + at, 0x0A, static_cast<int16_t>(std::lround(position.y * 8.0f)));
    Put<int16_t>(nodes.data() + at, 0x0C, static_cast<int16_t>(std::lround(position.z * 8.0f)));
    nodes[at + 0x18] = flagsA;
    nodes[at + 0x19] = flagsB;
    // Growing the vector can move its buffer, so the address is published again after each added
    // node, together with the new count.
    Put<uint32_t>(w.pathStore, path::Nodes + 4 * area, Addr(nodes.data()));
    Put<uint32_t>(w.pathStore, path::Counts + 4 * area, static_cast<uint32_t>(nodes.size() / path::NodeSize));
}

// Estimates the memory held by objects made since Reset: the block bytes, the list that owns them
// and the task records. It is meant for comparing growth, as allocator overhead is not counted.
size_t MadeObjectBytes() {
    const World& w = W();
    size_t bytes = w.blockBytes + w.blocks.capacity() * sizeof(w.blocks[0]);
    for (const auto& [address, info] : w.tasks) {
        // The record and its tree node (about four pointers), with what its members hold.
        bytes += sizeof(address) + sizeof(info) + 4 * sizeof(void*) + info.args.capacity() * sizeof(uint32_t);
        // Common standard libraries keep up to 15 characters inside the string itself; a longer
        // one has a heap buffer with one extra byte for the terminator.
        if (info.constructor.capacity() > 15) bytes += info.constructor.capacity() + 1;
    }
    return bytes;
}

void SetPathAreaFirst(int area, uint32_t first) { Put<uint32_t>(W().pathStore, path::First + 4 * area, first); }

// Nulls the pointer only; the store itself stays allocated, and the next Reset writes its address
// back through LayOutGlobals.
void RemovePathNodeStore() { WriteCodeWord(at::PathNodeStorePointer, 0); }

}  // namespace fakegame
