// Layouts of the game's objects: every offset the plug-in reads or writes, written once, and a typed
// accessor for each. Accessors return references into the game's memory, so a field is read and
// written the same way: `PedHealth(ped) = 100.0f`.
#pragma once

#include <cstdint>

#include "plugin/host/addresses.h"
#include "plugin/host/types.h"

namespace hostoff {

// Pools.
inline constexpr uint32_t PedStride = 0x7C4;
// Strides are in bytes and scale the index, so vehicle slot 2 starts at 2 * 0xA18 = 0x1430. A
// wrong stride would misplace every slot except 0.
inline constexpr uint32_t VehicleStride = 0xA18;
// The last field used, the 4-byte link at 0x38, ends exactly at this size.
inline constexpr uint32_t EntryExitStride = 0x3C;
inline constexpr int32_t PoolMaxSize = 9999;  // a pool is usable with 1 to this many slots
// Keeps the low seven bits of a flag byte and drops the top one, which marks a free slot.
inline constexpr uint8_t PoolGenerationMask = 0x7F;

// Entity (peds and vehicles).
inline constexpr uint32_t EntityVtable = 0x00;
inline constexpr uint32_t EntityPlacement = 0x04;  // vec3, used when there is no matrix
// A pointer that may be null; EntityPosition then falls back to the placement above.
inline constexpr uint32_t EntityMatrix = 0x14;
inline constexpr uint32_t EntityRenderObject = 0x18;  // must be non-null before a gesture is given
inline constexpr uint32_t EntityModel = 0x22;         // i16
inline constexpr uint32_t EntityArea = 0x2F;          // u8, 0 = outdoors
inline constexpr uint32_t EntityVelocity = 0x44;      // vec3

// Matrix.
inline constexpr uint32_t MatrixForwardX = 0x10;
inline constexpr uint32_t MatrixForwardY = 0x14;
inline constexpr uint32_t MatrixPosition = 0x30;

// Ped.
inline constexpr uint32_t PedStateFlags = 0x46D;  // bit 0: in a vehicle
inline constexpr uint8_t PedInVehicleBit = 0x01;
inline constexpr uint32_t PedIntelligence = 0x47C;
// The manager lies inside the intelligence object at this offset, so its address is computed and
// not loaded from a pointer.
inline constexpr uint32_t IntelligenceTaskManager = 0x04;
inline constexpr uint32_t PedCreator = 0x484;  // u8, 1 = the street population
inline constexpr uint32_t PedHealth = 0x540;
inline constexpr uint32_t PedMaxHealth = 0x544;
inline constexpr uint32_t PedHeading = 0x558;
inline constexpr uint32_t PedHeadingTarget = 0x55C;
inline constexpr uint32_t PedVehicle = 0x58C;
inline constexpr uint32_t PedType = 0x598;  // u32
inline constexpr uint32_t PedWeapons = 0x5A0;
// 13 slots of 28 bytes take 0x16C bytes, so the array runs from 0x5A0 up to 0x70C, short of the
// current slot byte at 0x718.
inline constexpr uint32_t PedWeaponStride = 28;
inline constexpr uint32_t PedWeaponSlotCount = 13;
inline constexpr uint32_t WeaponType = 0x00;
inline constexpr uint32_t WeaponAmmo = 0x0C;
inline constexpr uint32_t PedCurrentWeaponSlot = 0x718;  // u8
// Signed 16 bits hold at most 32767, which is also the ceiling TransferCash keeps.
inline constexpr uint32_t PedCash = 0x756;               // i16
inline constexpr uint32_t PedLastDamager = 0x764;

// Vehicle.
inline constexpr uint32_t VehicleEngineFlags = 0x428;
inline constexpr uint8_t VehicleEngineRunningBit = 0x10;
inline constexpr uint32_t VehicleBlockFlags = 0x42A;
inline constexpr uint8_t VehicleBlockedBit = 0x02;
inline constexpr uint32_t VehicleDisableFlags = 0x42D;
inline constexpr uint8_t VehicleEngineDisabledBit = 0x02;
inline constexpr uint32_t VehicleDriver = 0x460;
inline constexpr uint32_t VehiclePassengers = 0x464;  // 8 pointers
// Eight 4-byte pointers from 0x464 end at 0x484, where the occupants byte begins, so this bound
// must hold for each seat index.
inline constexpr uint32_t VehicleMaxPassengers = 8;
inline constexpr uint32_t VehicleOccupants = 0x484;       // u8
inline constexpr uint32_t VehiclePassengerSeats = 0x488;  // u8
inline constexpr uint32_t VehicleCreationKind = 0x4A4;    // u8
inline constexpr uint32_t VehicleHealth = 0x4C0;
inline constexpr uint32_t VehicleKind = 0x590;  // u32

// Task manager, tasks.
inline constexpr uint32_t TaskManagerPrimary = 0x00;    // primary slots 0..4
// Five primary pointers of 4 bytes fill 0x00..0x13, so the secondary slots follow directly.
inline constexpr uint32_t TaskManagerSecondary = 0x14;  // secondary slots; slot 4 at +0x24
inline constexpr int32_t TaskPrimaryCount = 5;
inline constexpr int32_t TaskSecondaryCount = 5;  // the slots the plug-in reaches (0..4)
inline constexpr uint32_t TaskAnimAssociation = 0x08;
inline constexpr uint32_t AnimAssociationFlags = 0x2E;  // u16

// Entry/exit record.
inline constexpr uint32_t EntryExitName = 0x00;  // char[8]
// The name fills the bytes right up to the area at 0x08. One that uses all 8 has no terminator, so
// reads must stop at this length.
inline constexpr uint32_t EntryExitNameLength = 8;
// Four floats, ending at 0x18 where the height starts.
inline constexpr uint32_t EntryExitArea = 0x08;  // x1, y1, x2, y2
inline constexpr uint32_t EntryExitZ = 0x18;
inline constexpr uint32_t EntryExitInside = 0x20;  // vec3
inline constexpr uint32_t EntryExitFlags = 0x30;   // u16
inline constexpr uint32_t EntryExitInterior = 0x32;  // u8
inline constexpr uint32_t EntryExitLinked = 0x38;

// Other objects.
inline constexpr uint32_t PadLockWord = 0x10E;  // u16
inline constexpr uint32_t WantedState = 0x2C;   // u32, the wanted level; non-zero = wanted
inline constexpr uint32_t MenuManagerPage = 0x15D;  // u8
inline constexpr uint32_t MenuManagerRow = 0x54;    // i32
inline constexpr uint32_t ModelStateStride = 20;
// Counted from the start of the model's own 20-byte entry, not from the table.
inline constexpr uint32_t ModelStateLoad = 0x10;  // u8, 1 = loaded
inline constexpr uint32_t AnimBlockLoaded = 0x10;  // u8

// Font state (at HostFontState).
inline constexpr uint32_t FontStateSize = 124;
// This and the next three offsets lie inside the 124 bytes, so restoring a full copy of the state
// also undoes changes to them.
inline constexpr uint32_t FontColour = 0x0C;  // u32 RGBA
inline constexpr uint32_t FontScale = 0x14;   // f32
inline constexpr uint32_t FontCentred = 0x25;        // u8
inline constexpr uint32_t FontRightAligned = 0x26;   // u8

// Pause-menu page table (at HostMenuPageTable).
inline constexpr uint32_t MenuPageStride = 226;
// Row 3 of page 2 has its key at 2 * 226 + 3 * 18 = 506 bytes into the table. HostMenuRowAction
// uses the byte before it, 505.
inline constexpr uint32_t MenuRowStride = 18;

// Path node store.
inline constexpr uint32_t PathAreaCount = 64;
// Three parallel tables share the area number as index. Area 3 has its node pointer at 0x810, its
// node count at 0xFB0 and its first-node entry at 0x10D0.
inline constexpr uint32_t PathAreaNodes = 0x804;      // + 4 × area: node array pointer
inline constexpr uint32_t PathAreaNodeCount = 0xFA4;  // + 4 × area
inline constexpr uint32_t PathAreaFirstNode = 0x10C4;  // + 4 × area
inline constexpr uint32_t PathMaxNodeCount = 0xFFFF;
inline constexpr uint32_t PathNodeStride = 28;
// Signed 16-bit eighths cover -4096 to 4095.875 units on each axis.
inline constexpr uint32_t PathNodeX = 0x08;  // i16, eighths of a unit
inline constexpr uint32_t PathNodeY = 0x0A;
inline constexpr uint32_t PathNodeZ = 0x0C;
inline constexpr uint32_t PathNodeFlagsA = 0x18;
inline constexpr uint32_t PathNodeFlagsB = 0x19;

}  // namespace hostoff

// Sizes of the task objects, passed to HostAllocTask.
inline constexpr uint32_t HostGestureTaskSize = 0x20;
// Each size belongs with the construct call for the same kind of task: HostAllocTask receives only
// a byte count, and the constructor then builds in that block. Too small a value would let it
// write past the end.
inline constexpr uint32_t HostWaitTaskSize = 0x20;
inline constexpr uint32_t HostComplyTaskSize = 0x34;
inline constexpr uint32_t HostLeaveVehicleTaskSize = 0x34;
inline constexpr uint32_t HostAttackTaskSize = 0x38;
inline constexpr uint32_t HostFleeTaskSize = 0x40;
inline constexpr uint32_t HostEnterAsPassengerTaskSize = 0x50;
inline constexpr uint32_t HostGoToPointTaskSize = 0x60;
inline constexpr uint32_t HostAnimTaskSize = 0x64;

// The plug-in's task slots.
inline constexpr int32_t HostPlugInPrimarySlot = 3;
// Both slots are below the counts of 5 above: primary 3 is at +0x0C in the manager, secondary 4 at
// +0x24. HostSetPrimaryTask and HostSetSecondaryTask pass these on, so changing one moves every
// task installed through them.
inline constexpr int32_t HostPlugInSecondarySlot = 4;

namespace hostoff {
// T must have the exact width of the game's field. Reading a one-byte field as uint32_t would mix
// in three neighbours, and writing it would overwrite them.
template <typename T>
HOST_INLINE T& Field(const void* object, uint32_t offset) {
    // The offset counts bytes from the object's address. Null is not tested, so a null object
    // yields a reference to a low address that must not be used. The const of the parameter is
    // dropped, so the result can be written.
    return *reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(object) + offset);
}
}  // namespace hostoff

// ---- Pools -------------------------------------------------------------------------------------
// Usable: both pointers non-null and 1 to 9999 slots.
HOST_INLINE bool IsPoolUsable(const HostPool* pool) {
    // The null test must precede the member reads. The lower bound of 1 also rules out negative
    // sizes, which is what lets the slot checks cast size to unsigned.
    return pool != nullptr && pool->objects != nullptr && pool->flags != nullptr && pool->size >= 1 &&
           pool->size <= hostoff::PoolMaxSize;
}
// The raw byte, with its top bit. The index is not checked here, so the caller must have tested it
// against size.
HOST_INLINE uint8_t PoolSlotFlag(const HostPool* pool, uint32_t index) { return pool->flags[index]; }
HOST_INLINE bool IsPoolSlotInUse(const HostPool* pool, uint32_t index) {
    // Read as signed, a byte with the top bit set is negative: 0x05 means in use, 0x85 becomes
    // -123 and means free.
    return static_cast<int8_t>(pool->flags[index]) >= 0;
}
HOST_INLINE HostPed* PoolPed(const HostPool* pool, uint32_t index) {
    // Only computes an address: slot 3 lies 3 * 0x7C4 = 0x174C bytes in. It neither checks the
    // bound nor whether the slot is in use, so a free slot gives a non-null pointer too.
    return reinterpret_cast<HostPed*>(pool->objects + index * hostoff::PedStride);
}
// The pool must be the vehicle pool; with another pool the stride would point into the middle of
// some object.
HOST_INLINE HostVehicle* PoolVehicle(const HostPool* pool, uint32_t index) {
    return reinterpret_cast<HostVehicle*>(pool->objects + index * hostoff::VehicleStride);
}
// As with peds and vehicles, bound and use are the caller's to check.
HOST_INLINE HostEntryExitRecord* PoolEntryExit(const HostPool* pool, uint32_t index) {
    return reinterpret_cast<HostEntryExitRecord*>(pool->objects + index * hostoff::EntryExitStride);
}
// The slot index of an object of a pool with the given stride, -1 when the pointer is not a slot.
int32_t PoolIndexOf(const HostPool* pool, const void* object, uint32_t stride);
// The inverse of PoolPed. The flag bytes are not consulted, so a pointer to a free slot also gets
// its index; callers that need a live ped must test the slot as well.
HOST_INLINE int32_t PedPoolIndex(const HostPool* pool, const HostPed* ped) {
    return PoolIndexOf(pool, ped, hostoff::PedStride);
}
// The stride must match the pool, because the remainder test is what rejects pointers into the
// middle of a vehicle.
HOST_INLINE int32_t VehiclePoolIndex(const HostPool* pool, const HostVehicle* vehicle) {
    return PoolIndexOf(pool, vehicle, hostoff::VehicleStride);
}
// The game's own handle of a ped slot, as entity blips take it.
HOST_INLINE int32_t HostPedHandle(const HostPool* pool, uint32_t index) {
    // Slot 5 with flag byte 0x03 gives 0x503. The masked top bit means a free slot with 0x83 gives
    // the same handle, so this does not show that the slot is in use.
    return static_cast<int32_t>((pool->flags[index] & hostoff::PoolGenerationMask) | (index << 8));
}

// ---- Entity ------------------------------------------------------------------------------------
HOST_INLINE Vec3& EntityPlacement(HostEntity* e) { return hostoff::Field<Vec3>(e, hostoff::EntityPlacement); }
// A reference to the pointer itself: assigning replaces the entity's matrix, and the pointer must
// be tested before MatrixPosition or the forward accessors use it.
HOST_INLINE HostMatrix*& EntityMatrix(HostEntity* e) { return hostoff::Field<HostMatrix*>(e, hostoff::EntityMatrix); }
HOST_INLINE void*& EntityRenderObject(HostEntity* e) { return hostoff::Field<void*>(e, hostoff::EntityRenderObject); }
// Signed, so a negative model stays negative when widened to int32_t; IsAmbientPed relies on its
// own cast to reject one.
HOST_INLINE int16_t& EntityModel(HostEntity* e) { return hostoff::Field<int16_t>(e, hostoff::EntityModel); }
HOST_INLINE uint8_t& EntityArea(HostEntity* e) { return hostoff::Field<uint8_t>(e, hostoff::EntityArea); }
HOST_INLINE Vec3& EntityVelocity(HostEntity* e) { return hostoff::Field<Vec3>(e, hostoff::EntityVelocity); }
HOST_INLINE Vec3& MatrixPosition(HostMatrix* m) { return hostoff::Field<Vec3>(m, hostoff::MatrixPosition); }
HOST_INLINE float& MatrixForwardX(HostMatrix* m) { return hostoff::Field<float>(m, hostoff::MatrixForwardX); }
HOST_INLINE float& MatrixForwardY(HostMatrix* m) { return hostoff::Field<float>(m, hostoff::MatrixForwardY); }

// ---- Ped ---------------------------------------------------------------------------------------
HOST_INLINE uint8_t& PedStateFlags(HostPed* p) { return hostoff::Field<uint8_t>(p, hostoff::PedStateFlags); }
// Masks a single bit, so other flags in the same byte do not affect the answer.
HOST_INLINE bool PedIsInVehicle(HostPed* p) { return (PedStateFlags(p) & hostoff::PedInVehicleBit) != 0; }
HOST_INLINE void*& PedIntelligence(HostPed* p) { return hostoff::Field<void*>(p, hostoff::PedIntelligence); }
// The ped's task manager, null when it has no intelligence.
HOST_INLINE HostTaskManager* PedTaskManager(HostPed* p) {
    // The null test has to come before the offset is added: null + 4 would be a non-null pointer
    // and would pass a caller's own null test.
    void* intelligence = PedIntelligence(p);
    return intelligence == nullptr ? nullptr
                                   : reinterpret_cast<HostTaskManager*>(static_cast<uint8_t*>(intelligence) +
                                                                        hostoff::IntelligenceTaskManager);
}
HOST_INLINE uint8_t& PedCreator(HostPed* p) { return hostoff::Field<uint8_t>(p, hostoff::PedCreator); }
HOST_INLINE float& PedHealth(HostPed* p) { return hostoff::Field<float>(p, hostoff::PedHealth); }
HOST_INLINE float& PedMaxHealth(HostPed* p) { return hostoff::Field<float>(p, hostoff::PedMaxHealth); }
HOST_INLINE float& PedHeading(HostPed* p) { return hostoff::Field<float>(p, hostoff::PedHeading); }
HOST_INLINE float& PedHeadingTarget(HostPed* p) { return hostoff::Field<float>(p, hostoff::PedHeadingTarget); }
HOST_INLINE HostVehicle*& PedVehicle(HostPed* p) { return hostoff::Field<HostVehicle*>(p, hostoff::PedVehicle); }
// Unsigned in memory, while the street type bounds are signed, so comparisons with them cast it
// first.
HOST_INLINE uint32_t& PedType(HostPed* p) { return hostoff::Field<uint32_t>(p, hostoff::PedType); }
HOST_INLINE uint32_t& PedWeaponType(HostPed* p, uint32_t slot) {
    // Slot 2 has its type at 0x5A0 + 2 * 28 = 0x5D8. The slot must be below PedWeaponSlotCount, as
    // nothing here checks it.
    return hostoff::Field<uint32_t>(p, hostoff::PedWeapons + slot * hostoff::PedWeaponStride + hostoff::WeaponType);
}
HOST_INLINE uint32_t& PedWeaponAmmo(HostPed* p, uint32_t slot) {
    // Same slot arithmetic with 0x0C added, so the ammo of slot 2 is at 0x5E4.
    return hostoff::Field<uint32_t>(p, hostoff::PedWeapons + slot * hostoff::PedWeaponStride + hostoff::WeaponAmmo);
}
HOST_INLINE uint8_t& PedCurrentWeaponSlot(HostPed* p) {
    return hostoff::Field<uint8_t>(p, hostoff::PedCurrentWeaponSlot);
}
// TransferCash takes int32_t pointers, so a ped's cash has to pass through an int32_t copy and be
// stored back; this field's address does not fit.
HOST_INLINE int16_t& PedCash(HostPed* p) { return hostoff::Field<int16_t>(p, hostoff::PedCash); }
HOST_INLINE HostEntity*& PedLastDamager(HostPed* p) {
    return hostoff::Field<HostEntity*>(p, hostoff::PedLastDamager);
}

// ---- Vehicle -----------------------------------------------------------------------------------
HOST_INLINE uint8_t& VehicleEngineFlags(HostVehicle* v) {
    return hostoff::Field<uint8_t>(v, hostoff::VehicleEngineFlags);
}
HOST_INLINE uint8_t& VehicleBlockFlags(HostVehicle* v) {
    return hostoff::Field<uint8_t>(v, hostoff::VehicleBlockFlags);
}
HOST_INLINE uint8_t& VehicleDisableFlags(HostVehicle* v) {
    return hostoff::Field<uint8_t>(v, hostoff::VehicleDisableFlags);
}
HOST_INLINE bool VehicleEngineRunning(HostVehicle* v) {
    return (VehicleEngineFlags(v) & hostoff::VehicleEngineRunningBit) != 0;
}
HOST_INLINE void SetVehicleEngineRunning(HostVehicle* v, bool on) {
    // Only bit 0x10 changes: 0x43 becomes 0x53 when on and 0x43 again when off. The cast narrows
    // the int that the bit operators produce.
    VehicleEngineFlags(v) = static_cast<uint8_t>(on ? VehicleEngineFlags(v) | hostoff::VehicleEngineRunningBit
                                                    : VehicleEngineFlags(v) & ~hostoff::VehicleEngineRunningBit);
}
HOST_INLINE bool VehicleBlocked(HostVehicle* v) { return (VehicleBlockFlags(v) & hostoff::VehicleBlockedBit) != 0; }
// This bit lives in a different byte from the running bit, so setting either one leaves the other
// as it was.
HOST_INLINE bool VehicleEngineDisabled(HostVehicle* v) {
    return (VehicleDisableFlags(v) & hostoff::VehicleEngineDisabledBit) != 0;
}
HOST_INLINE void SetVehicleEngineDisabled(HostVehicle* v, bool on) {
    // Changes bit 0x02 alone: 0x01 becomes 0x03 when on, and the rest of the byte survives either
    // way.
    VehicleDisableFlags(v) = static_cast<uint8_t>(on ? VehicleDisableFlags(v) | hostoff::VehicleEngineDisabledBit
                                                     : VehicleDisableFlags(v) & ~hostoff::VehicleEngineDisabledBit);
}
HOST_INLINE HostPed*& VehicleDriver(HostVehicle* v) { return hostoff::Field<HostPed*>(v, hostoff::VehicleDriver); }
HOST_INLINE HostPed*& VehiclePassenger(HostVehicle* v, uint32_t seat) {
    // Seat 7 is at 0x480. Seat 8 would read the occupants and seat count bytes as a pointer, so
    // seat must stay below VehicleMaxPassengers.
    return hostoff::Field<HostPed*>(v, hostoff::VehiclePassengers + seat * 4);
}
HOST_INLINE uint8_t& VehicleOccupants(HostVehicle* v) { return hostoff::Field<uint8_t>(v, hostoff::VehicleOccupants); }
// A byte that can state more than 8 seats; clamp it before using it to bound VehiclePassenger, as
// FindFreePassengerSeat does.
HOST_INLINE uint8_t& VehiclePassengerSeats(HostVehicle* v) {
    return hostoff::Field<uint8_t>(v, hostoff::VehiclePassengerSeats);
}
HOST_INLINE uint8_t& VehicleCreationKind(HostVehicle* v) {
    return hostoff::Field<uint8_t>(v, hostoff::VehicleCreationKind);
}
HOST_INLINE float& VehicleHealth(HostVehicle* v) { return hostoff::Field<float>(v, hostoff::VehicleHealth); }
HOST_INLINE uint32_t& VehicleKind(HostVehicle* v) { return hostoff::Field<uint32_t>(v, hostoff::VehicleKind); }

// ---- Task manager and tasks --------------------------------------------------------------------
HOST_INLINE HostTask*& TaskPrimarySlot(HostTaskManager* m, int32_t slot) {
    // Slots 0..4 only: 5 would land on secondary slot 0, and a negative slot would wrap in the
    // cast to a wrong offset.
    return hostoff::Field<HostTask*>(m, hostoff::TaskManagerPrimary + static_cast<uint32_t>(slot) * 4);
}
HOST_INLINE HostTask*& TaskSecondarySlot(HostTaskManager* m, int32_t slot) {
    // Secondary slot 4 is at 0x14 + 4 * 4 = 0x24. The slot is not checked here either.
    return hostoff::Field<HostTask*>(m, hostoff::TaskManagerSecondary + static_cast<uint32_t>(slot) * 4);
}
// Follow this pointer only after a null test, since AnimAssociationFlags adds its offset without
// one.
HOST_INLINE HostAnimAssociation*& TaskAnimAssociation(HostTask* t) {
    return hostoff::Field<HostAnimAssociation*>(t, hostoff::TaskAnimAssociation);
}
HOST_INLINE uint16_t& AnimAssociationFlags(HostAnimAssociation* a) {
    return hostoff::Field<uint16_t>(a, hostoff::AnimAssociationFlags);
}

// ---- Entry/exit record -------------------------------------------------------------------------
HOST_INLINE char* EntryExitName(HostEntryExitRecord* r) { return &hostoff::Field<char>(r, hostoff::EntryExitName); }
HOST_INLINE float* EntryExitArea(HostEntryExitRecord* r) {  // x1, y1, x2, y2
    // Indices 0 to 3 are the corners; index 4 would already be the height.
    return &hostoff::Field<float>(r, hostoff::EntryExitArea);
}
HOST_INLINE float& EntryExitZ(HostEntryExitRecord* r) { return hostoff::Field<float>(r, hostoff::EntryExitZ); }
HOST_INLINE Vec3& EntryExitInside(HostEntryExitRecord* r) { return hostoff::Field<Vec3>(r, hostoff::EntryExitInside); }
HOST_INLINE uint16_t& EntryExitFlags(HostEntryExitRecord* r) {
    return hostoff::Field<uint16_t>(r, hostoff::EntryExitFlags);
}
HOST_INLINE uint8_t& EntryExitInterior(HostEntryExitRecord* r) {
    return hostoff::Field<uint8_t>(r, hostoff::EntryExitInterior);
}
// The link exactly as stored, unvalidated. LinkedEntryExit checks it against the pool before it is
// followed.
HOST_INLINE HostEntryExitRecord*& EntryExitLinked(HostEntryExitRecord* r) {
    return hostoff::Field<HostEntryExitRecord*>(r, hostoff::EntryExitLinked);
}
inline constexpr uint16_t HostEntryExitHomeFlag = 0x1000;
// Shares the flags word with the home flag but not its bit (0x1000 against 0x4000), so set it with
// OR and clear it with a mask to keep the other flags.
inline constexpr uint16_t HostEntryExitVisitFlag = 0x4000;  // set by the plug-in while a home visit uses it

// ---- Other objects -----------------------------------------------------------------------------
HOST_INLINE uint16_t& PadLockWord(HostPad* pad) { return hostoff::Field<uint16_t>(pad, hostoff::PadLockWord); }
// A bit of PadLockWord. It equals the visit flag in value only; the two belong to different words.
inline constexpr uint16_t HostPadPhoneLockBit = 0x4000;
HOST_INLINE uint32_t& WantedState(HostWantedRecord* w) { return hostoff::Field<uint32_t>(w, hostoff::WantedState); }
HOST_INLINE uint8_t& MenuManagerPage(HostMenuManager* m) {
    return hostoff::Field<uint8_t>(m, hostoff::MenuManagerPage);
}
// Signed 32 bits, unlike the page, which is one unsigned byte.
HOST_INLINE int32_t& MenuManagerRow(HostMenuManager* m) { return hostoff::Field<int32_t>(m, hostoff::MenuManagerRow); }
HOST_INLINE uint8_t ModelLoadState(const uint8_t* table, uint32_t model) {
    // For model 3 this reads byte 3 * 20 + 16 = 76. The table must be non-null, which
    // HostModelStateTable does not promise, and the model is not range-checked.
    return table[model * hostoff::ModelStateStride + hostoff::ModelStateLoad];
}
HOST_INLINE uint8_t& AnimBlockLoaded(HostAnimBlock* b) { return hostoff::Field<uint8_t>(b, hostoff::AnimBlockLoaded); }

// ---- Path nodes --------------------------------------------------------------------------------
HOST_INLINE HostPathNode* PathAreaNodes(HostPathStore* s, uint32_t area) {
    // The area must be below PathAreaCount; 64 would read past this table's entries.
    return hostoff::Field<HostPathNode*>(s, hostoff::PathAreaNodes + area * 4);
}
// Returned by value, so unlike most accessors above this one cannot write the field.
HOST_INLINE uint32_t PathAreaNodeCount(HostPathStore* s, uint32_t area) {
    return hostoff::Field<uint32_t>(s, hostoff::PathAreaNodeCount + area * 4);
}
HOST_INLINE uint32_t PathAreaFirstNode(HostPathStore* s, uint32_t area) {
    return hostoff::Field<uint32_t>(s, hostoff::PathAreaFirstNode + area * 4);
}
HOST_INLINE HostPathNode* PathNodeAt(HostPathNode* nodes, uint32_t index) {
    // The cast to bytes makes the stride count bytes: node 2 starts 56 bytes in. The index is not
    // checked against the area's node count.
    return reinterpret_cast<HostPathNode*>(reinterpret_cast<uint8_t*>(nodes) + index * hostoff::PathNodeStride);
}
// A node's position in units (the game stores eighths).
HOST_INLINE Vec3 PathNodePosition(HostPathNode* n) {
    // Dividing by 8.0f keeps the fraction: a stored 1001 gives 125.125 and -4 gives -0.5, where
    // integer division would give 125 and 0.
    return {hostoff::Field<int16_t>(n, hostoff::PathNodeX) / 8.0f, hostoff::Field<int16_t>(n, hostoff::PathNodeY) / 8.0f,
            hostoff::Field<int16_t>(n, hostoff::PathNodeZ) / 8.0f};
}
// The whole byte, unmasked, so callers pick out the bits they need.
HOST_INLINE uint8_t PathNodeFlagsA(HostPathNode* n) { return hostoff::Field<uint8_t>(n, hostoff::PathNodeFlagsA); }
HOST_INLINE uint8_t PathNodeFlagsB(HostPathNode* n) { return hostoff::Field<uint8_t>(n, hostoff::PathNodeFlagsB); }
