/*
 * Checks that a saved slot, flag byte and model still name the same pool object, and answers small
 * questions about peds, vehicles, entrances and the screen by reading game memory through typed
 * accessors. A reference is made from a slot, tested by a live check on later use, and only then
 * turned back into a pointer, since that conversion tests nothing. The cash, money, blip and fade
 * functions act on the game at once; blip handles stay in the caller's variable.
 */
#include "plugin/host/entity.h"

#include <algorithm>

#include "plugin/host/game.h"

namespace {

constexpr uint8_t kStreetPopulationCreator = 1;
constexpr uint32_t kFirstWeapon = 2;
constexpr uint32_t kLastWeapon = 39;
constexpr uint32_t kMaxPedCash = 32767;
constexpr float kFadeSeconds = 0.7f;

// The bound test comes first because the flag reads index the array unchecked. A saved flag byte
// of 5 against a present 6 gives false. The pool must be usable, or the cast of size could turn a
// negative into a huge bound.
bool IsSlotLive(const HostPool* pool, uint32_t index, uint32_t generation) {
    if (index >= static_cast<uint32_t>(pool->size)) return false;
    if (!IsPoolSlotInUse(pool, index)) return false;
    return PoolSlotFlag(pool, index) == generation;
}

}  // namespace

PedRef MakePedRef(const HostPool* pedPool, uint32_t poolIndex) {
    return {poolIndex, PoolSlotFlag(pedPool, poolIndex), EntityModel(PoolPed(pedPool, poolIndex))};
}

PedRef MakeVehicleRef(const HostPool* vehiclePool, uint32_t poolIndex) {
    return {poolIndex, PoolSlotFlag(vehiclePool, poolIndex), EntityModel(PoolVehicle(vehiclePool, poolIndex))};
}

HostPed* PedOfRef(const HostPool* pedPool, const PedRef& ref) { return PoolPed(pedPool, ref.poolIndex); }

HostVehicle* VehicleOfRef(const HostPool* vehiclePool, const PedRef& ref) {
    return PoolVehicle(vehiclePool, ref.poolIndex);
}

bool IsPedRefLive(const HostPool* pedPool, uint32_t poolIndex, uint32_t generation, int32_t model) {
    // The model is read only once the slot is known to be in use; it catches a slot whose flag
    // byte has come round to the saved value.
    return IsSlotLive(pedPool, poolIndex, generation) && EntityModel(PoolPed(pedPool, poolIndex)) == model;
}

bool IsVehicleHandleValid(const HostPool* vehiclePool, uint32_t poolIndex, uint32_t generation, int32_t model) {
    // Usability goes first, since the slot test dereferences the pool and its flags.
    return IsPoolUsable(vehiclePool) && IsSlotLive(vehiclePool, poolIndex, generation) &&
           EntityModel(PoolVehicle(vehiclePool, poolIndex)) == model;
}

bool IsAmbientPed(HostPed* ped, HostPed* playerPed) {
    if (ped == playerPed) return false;
    const int32_t type = static_cast<int32_t>(PedType(ped));
    if (type < kFirstStreetPedType || type > kLastStreetPedType) return false;
    if (PedCreator(ped) != kStreetPopulationCreator) return false;
    // Through uint16_t a negative model becomes large, so -1 turns into 65535 and fails this
    // single comparison.
    if (static_cast<uint16_t>(EntityModel(ped)) > kMaxStreetModel) return false;
    return !HostIsPedReserved(ped);
}

bool IsPedReserved(HostPed* ped) {
    return static_cast<int32_t>(PedType(ped)) >= kFirstStreetPedType && HostIsPedReserved(ped);
}

HostVehicle* PlayerVehicleDrivenBy(HostPed* ped) {
    HostVehicle* vehicle = HostGetPlayerVehicle();
    if (vehicle == nullptr || VehicleDriver(vehicle) != ped || VehicleKind(vehicle) != 0) return nullptr;
    return vehicle;
}

int32_t FindFreePassengerSeat(HostVehicle* vehicle) {
    // The seat count is a byte and may exceed the pointer array: with 10 seats only 0..7 are
    // scanned.
    const uint32_t seats = std::min<uint32_t>(VehiclePassengerSeats(vehicle), hostoff::VehicleMaxPassengers);
    for (uint32_t seat = 0; seat < seats; ++seat) {
        if (VehiclePassenger(vehicle, seat) == nullptr) return static_cast<int32_t>(seat);
    }
    return -1;
}

Vec3 EntityPosition(HostEntity* entity) {
    HostMatrix* matrix = EntityMatrix(entity);
    return matrix != nullptr ? MatrixPosition(matrix) : EntityPlacement(entity);
}

bool IsVisibleToCamera(HostEntity* entity) {
    // This is a copy, so raising it does not move the entity.
    Vec3 point = EntityPosition(entity);
    point.z += 1.0f;
    Vec3 screen;
    float w = 0.0f;
    float h = 0.0f;
    if (!HostProjectToScreen(point, screen, w, h)) return false;
    if (screen.x < 0.0f || screen.y < 0.0f) return false;
    if (screen.x > static_cast<float>(HostScreenWidth()) || screen.y > static_cast<float>(HostScreenHeight())) {
        return false;
    }
    const Vec3 camera = HostCameraPosition();
    return HostIsLineClear(camera, point, 1);
}

bool IsEntryExitSlotLive(uint32_t index, uint32_t generation) {
    const HostPool* pool = HostEntryExitPool();
    return IsPoolUsable(pool) && IsSlotLive(pool, index, generation);
}

HostEntryExitRecord* LinkedEntryExit(const HostPool* pool, HostEntryExitRecord* record, uint32_t* slot) {
    HostEntryExitRecord* linked = EntryExitLinked(record);
    // A null link or unusable pool also yields -1 here, and then *slot keeps its old value.
    const int32_t index = PoolIndexOf(pool, linked, hostoff::EntryExitStride);
    if (index < 0) return nullptr;
    if (slot != nullptr) *slot = static_cast<uint32_t>(index);
    return linked;
}

Vec3 EntryExitDoorPoint(HostEntryExitRecord* record) {
    const float* area = EntryExitArea(record);
    // An area of 10, 20, 14, 22 gives 12, 21, whichever corner is stored first.
    return {(area[0] + area[2]) * 0.5f, (area[1] + area[3]) * 0.5f, EntryExitZ(record)};
}

bool PedHasWeapon(HostPed* ped) {
    for (uint32_t slot = 0; slot < hostoff::PedWeaponSlotCount; ++slot) {
        const uint32_t type = PedWeaponType(ped, slot);
        if (type >= kFirstWeapon && type <= kLastWeapon) return true;
    }
    return false;
}

bool TransferCash(int32_t* from, int32_t* to, uint32_t amount) {
    // Negative balances are refused before the casts below, and the cap on amount keeps
    // kMaxPedCash - amount from wrapping.
    if (*from < 0 || *to < 0 || amount > kMaxPedCash) return false;
    if (static_cast<uint32_t>(*from) < amount) return false;
    // With 32000 in *to and an amount of 800, the limit is 31967, so the transfer is refused
    // whole.
    if (static_cast<uint32_t>(*to) > kMaxPedCash - amount) return false;
    *from -= static_cast<int32_t>(amount);
    *to += static_cast<int32_t>(amount);
    return true;
}

uint32_t AddPlayerMoney(HostPed* player, uint32_t amount) {
    if (HostPlayerInfoPed() != player) return 0;
    int32_t& money = HostPlayerMoney();
    if (money < 0 || money > kMaxPlayerMoney) return 0;
    // With 999,999,990 held and an amount of 50, only 9 is added. The range test above keeps the
    // subtraction from going negative.
    const uint32_t added = std::min(amount, static_cast<uint32_t>(kMaxPlayerMoney - money));
    money += static_cast<int32_t>(added);
    return added;
}

void FadeScreen(bool toBlack) { HostCameraFade(kFadeSeconds, toBlack ? 0 : 1); }

void SetLifeDestinationBlip(const Vec3& point, int32_t icon, bool ownHome, int32_t& marker) {
    // The old blip goes first, because its handle is lost once marker is overwritten.
    if (marker != -1) HostRemoveBlip(marker);
    marker = HostAddCoordBlip(point, ownHome ? 2 : 3);
    if (marker == -1) return;
    HostSetBlipIcon(marker, icon);
    HostSetBlipFlag(marker);
}

void SetAmbushBlip(const HostPool* pedPool, uint32_t poolIndex, int32_t& blip) {
    // The handle is built from the slot's flag byte: never read past the pool.
    if (!IsPoolUsable(pedPool) || poolIndex >= static_cast<uint32_t>(pedPool->size)) return;
    blip = HostAddEntityBlip(HostPedHandle(pedPool, poolIndex));
    if (blip != -1) HostSetBlipColour(blip, 0);
}

void DrawFilledRect(float x, float y, float w, float h, uint32_t colour) {
    // Screen y grows downwards, so y + h is the bottom: 10, 20, 100, 30 gives {10, 50, 110, 20}.
    const float rect[4] = {x, y + h, x + w, y};
    HostDrawRect(rect, &colour);
}

uint32_t GameMinuteOfDay() { return uint32_t{HostClockHour()} * 60 + uint32_t{HostClockMinute()}; }
