// The two-way binding between the game's ped pool slots and person ids. A person is bound to at
// most one ped and a ped to at most one person; a binding whose ped is gone (slot freed or reused,
// other model) is stale and dropped by the next PrunePedRegistry.
//
// Both directions are held as tables indexed directly by pool slot and by person id: lookups are
// the hot path of the 250 ms binding pass and of every scene.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/host/entity.h"

struct PedBinding {
    PedRef ped;
    uint32_t personId = 0;  // 0 = the slot holds no binding
};

struct PedRegistry {
    std::vector<PedBinding> bySlot;  // indexed by pool index
    std::vector<uint32_t> byPerson;  // indexed by person id: pool index + 1, 0 = not bound
    uint32_t count = 0;              // bindings held
};

extern PedRegistry pedRegistry;

// False for person 0 and for a person already bound to another ped.
bool BindPersonToPed(uint32_t poolIndex, uint32_t generation, int32_t model, uint32_t personId);
void UnbindPed(uint32_t poolIndex);
bool IsPersonBound(uint32_t personId);
// The person bound to exactly this slot reference; 0 when none.
uint32_t PersonIdOfPed(uint32_t poolIndex, uint32_t generation, int32_t model);
inline uint32_t PersonIdOfPed(const PedRef& ref) { return PersonIdOfPed(ref.poolIndex, ref.generation, ref.model); }
// The stored reference of the person's ped; it may be stale (test it with IsPedRefLive).
bool FindPedOfPerson(uint32_t personId, PedRef& out);
// Drops every binding whose ped is no longer the one bound. Reads nothing of a pool that is not
// usable, and then keeps every binding.
void PrunePedRegistry(const HostPool* pool);
// Empties both directions (the reset of the running game).
void ClearPedRegistry();
