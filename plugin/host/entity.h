// Naming game peds and vehicles across frames, and the small stateless queries and actions over the
// game that the population and the scenes share. The plug-in never owns a game object: it keeps a
// reference and validates it against the pool at each use.
#pragma once

#include <cstdint>

#include "plugin/host/position.h"
#include "plugin/host/types.h"

// The street population the plug-in adopts: ped types 4..23 (0..3 are the player's), models 0..311.
inline constexpr int32_t kFirstStreetPedType = 4;
inline constexpr int32_t kLastStreetPedType = 23;
inline constexpr int32_t kMaxStreetModel = 311;

// A ped or vehicle as {pool slot, the slot's flag byte when taken, the model when taken}. Live while
// the slot is in use with the same flag byte and model; poolIndex alone never names an entity.
struct PedRef {
    uint32_t poolIndex = 0;
    uint32_t generation = 0;
    int32_t model = 0;
    bool operator==(const PedRef&) const = default;
};

// A ped reference and the task the plug-in gave that ped (null = none).
struct PedTaskRef {
    PedRef ped;
    HostTask* task = nullptr;
    bool operator==(const PedTaskRef&) const = default;
};

// The reference to the ped or vehicle in a slot now (the caller knows the slot is in use).
PedRef MakePedRef(const HostPool* pedPool, uint32_t poolIndex);
PedRef MakeVehicleRef(const HostPool* vehiclePool, uint32_t poolIndex);

// The slot's entity, not checked: call only for a live reference.
HostPed* PedOfRef(const HostPool* pedPool, const PedRef& ref);
HostVehicle* VehicleOfRef(const HostPool* vehiclePool, const PedRef& ref);

// The caller has found the ped pool usable; this tests the slot only.
bool IsPedRefLive(const HostPool* pedPool, uint32_t poolIndex, uint32_t generation, int32_t model);
inline bool IsPedRefLive(const HostPool* pedPool, const PedRef& ref) {
    return IsPedRefLive(pedPool, ref.poolIndex, ref.generation, ref.model);
}

// Tests the vehicle pool's usability itself, then the slot.
bool IsVehicleHandleValid(const HostPool* vehiclePool, uint32_t poolIndex, uint32_t generation, int32_t model);
inline bool IsVehicleHandleValid(const HostPool* vehiclePool, const PedRef& ref) {
    return IsVehicleHandleValid(vehiclePool, ref.poolIndex, ref.generation, ref.model);
}

// A ped of the street population that the plug-in may adopt or pick for a scene.
bool IsAmbientPed(HostPed* ped, HostPed* playerPed);
// Held by the game for its own use; ped types below 4 never are.
bool IsPedReserved(HostPed* ped);
// The player's vehicle when the given ped drives it and it is of kind 0; else null.
HostVehicle* PlayerVehicleDrivenBy(HostPed* ped);
// The first free passenger seat among the first 8, or -1.
int32_t FindFreePassengerSeat(HostVehicle* vehicle);
// The matrix position, or the placement position of an entity without a matrix.
Vec3 EntityPosition(HostEntity* entity);
// A point one unit above the entity projects onto the screen (edges included) and the camera sees it.
bool IsVisibleToCamera(HostEntity* entity);
// An entrance of the game's entry/exit pool, named by slot and the slot's flag byte.
struct EntranceRef {
    uint32_t slot = 0;
    uint32_t generation = 0;
    bool operator==(const EntranceRef&) const = default;
};
bool IsEntryExitSlotLive(uint32_t index, uint32_t generation);
inline bool IsEntryExitSlotLive(const EntranceRef& ref) { return IsEntryExitSlotLive(ref.slot, ref.generation); }
// The record's linked (inside) record and its slot, when the link names a record of the usable
// pool: inside the pool's array, on a record boundary, at an index below the pool's size. Null for
// no link and for a link that names anything else; such a link is never followed. Every read of a
// linked record goes through here.
HostEntryExitRecord* LinkedEntryExit(const HostPool* pool, HostEntryExitRecord* record, uint32_t* slot);
// The midpoint of the record's entrance area at the record's height: where its door is.
Vec3 EntryExitDoorPoint(HostEntryExitRecord* record);
bool PedHasWeapon(HostPed* ped);
// Moves amount from *from to *to, keeping *to within 0..32767; false changes nothing.
bool TransferCash(int32_t* from, int32_t* to, uint32_t amount);
// Every gain of the player: adds up to amount to his money, never past 999,999,999, and only while
// the game's player record holds this ped and the money is within 0..999,999,999. What was added.
inline constexpr int32_t kMaxPlayerMoney = 999999999;
uint32_t AddPlayerMoney(HostPed* player, uint32_t amount);
// 0.7 s out to black, or back in.
void FadeScreen(bool toBlack);
// The LIFE encounter's one destination marker: replaces the blip in `marker` (-1 = none) with a
// coordinate blip, display 2 for the companion's own home, else 3.
void SetLifeDestinationBlip(const Vec3& point, int32_t icon, bool ownHome, int32_t& marker);
// The ambush's marker on the ped in a slot, stored in `blip` (-1 when the game gives none).
void SetAmbushBlip(const HostPool* pedPool, uint32_t poolIndex, int32_t& blip);
// A filled rectangle at x, y of size w, h; colour = R, G, B, A bytes from the low byte up.
void DrawFilledRect(float x, float y, float w, float h, uint32_t colour);

// The game clock's minute of the day, 0..1439.
uint32_t GameMinuteOfDay();
