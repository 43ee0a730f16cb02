/*
 * Ties ped pool slots to person ids through two tables and a count that change together, so either
 * side is found by index without a search. Binding tests the person first, then releases whatever
 * the slot held. Unbinding and pruning share one erase step. Lookups by ped also compare
 * generation and model, so a reused slot that differs in either yields 0 even before pruning.
 */
#include "plugin/population/registry.h"

#include "plugin/host/layout.h"
#include "plugin/population/world.h"

PedRegistry pedRegistry;

namespace {

// The slot must hold a binding, which both callers test first; otherwise the unsigned count could
// wrap below zero.
void Erase(uint32_t poolIndex) {
    PedBinding& binding = pedRegistry.bySlot[poolIndex];
    const uint32_t personId = binding.personId;
    if (personId < pedRegistry.byPerson.size() && pedRegistry.byPerson[personId] == poolIndex + 1) {
        pedRegistry.byPerson[personId] = 0;
    }
    binding = PedBinding{};
    --pedRegistry.count;
}

}  // namespace

bool IsPersonBound(uint32_t personId) {
    return personId < pedRegistry.byPerson.size() && pedRegistry.byPerson[personId] != 0;
}

uint32_t PersonIdOfPed(uint32_t poolIndex, uint32_t generation, int32_t model) {
    if (poolIndex >= pedRegistry.bySlot.size()) return 0;
    const PedBinding& binding = pedRegistry.bySlot[poolIndex];
    if (binding.personId == 0 || binding.ped.generation != generation || binding.ped.model != model) return 0;
    return binding.personId;
}

bool FindPedOfPerson(uint32_t personId, PedRef& out) {
    if (!IsPersonBound(personId)) return false;
    const uint32_t slot = pedRegistry.byPerson[personId] - 1;
    if (slot >= pedRegistry.bySlot.size() || pedRegistry.bySlot[slot].personId != personId) return false;
    out = pedRegistry.bySlot[slot].ped;
    return true;
}

void UnbindPed(uint32_t poolIndex) {
    if (poolIndex < pedRegistry.bySlot.size() && pedRegistry.bySlot[poolIndex].personId != 0) Erase(poolIndex);
}

bool BindPersonToPed(uint32_t poolIndex, uint32_t generation, int32_t model, uint32_t personId) {
    if (personId == 0 || personId > kMaxPersons) return false;
    // Binding the same ped to the same person again passes, but a person whose old binding is
    // stale is refused until that is dropped.
    if (IsPersonBound(personId) && PersonIdOfPed(poolIndex, generation, model) != personId) return false;
    UnbindPed(poolIndex);
    if (pedRegistry.byPerson.empty()) pedRegistry.byPerson.assign(kMaxPersons + 1, 0);
    if (poolIndex >= pedRegistry.bySlot.size()) pedRegistry.bySlot.resize(poolIndex + 1);
    pedRegistry.bySlot[poolIndex] = {PedRef{poolIndex, generation, model}, personId};
    // Slot 0 is stored as 1, since 0 means not bound.
    pedRegistry.byPerson[personId] = poolIndex + 1;
    ++pedRegistry.count;
    return true;
}

void PrunePedRegistry(const HostPool* pool) {
    // A pool that cannot be read says nothing about the peds: the bindings wait for one that can.
    if (pedRegistry.count == 0 || !IsPoolUsable(pool)) return;
    const uint32_t size = static_cast<uint32_t>(pool->size);
    for (uint32_t slot = 0; slot < pedRegistry.bySlot.size(); ++slot) {
        const PedBinding& binding = pedRegistry.bySlot[slot];
        if (binding.personId == 0) continue;
        // The bounds test comes first so that no slot past the pool's end is read.
        const bool stale = slot >= size || !IsPoolSlotInUse(pool, slot) || PoolSlotFlag(pool, slot) != binding.ped.generation ||
                           EntityModel(PoolPed(pool, slot)) != binding.ped.model;
        if (stale) Erase(slot);
    }
}

void ClearPedRegistry() {
    pedRegistry.bySlot.clear();
    // Zeroed at full size, because binding allocates this table only when it is empty.
    if (!pedRegistry.byPerson.empty()) std::fill(pedRegistry.byPerson.begin(), pedRegistry.byPerson.end(), 0);
    pedRegistry.count = 0;
}
