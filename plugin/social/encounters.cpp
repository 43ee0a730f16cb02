#include "plugin/social/encounters.h"

#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/population/registry.h"
#include "plugin/population/world.h"

EncounterSession encounterSession;

namespace {

constexpr uint32_t kFocusSearchMs = 100;
constexpr float kFocusRangeSq = 8.0f * 8.0f;
constexpr float kEncounterReachSq = 15.0f * 15.0f;
// The held target is given up only for a person at most 0.72 (18 / 25) times its squared distance
// away (about 15 % nearer), so that two persons at nearly the same distance do not take turns.
constexpr double kKeepNumerator = 18.0;
constexpr double kKeepDenominator = 25.0;
constexpr uint8_t kStreetPopulationCreator = 1;

// best > 0.72 x current, decided exactly: a float times 18 or 25 is exact in double, so x87 and
// SSE arithmetic agree even at the bound itself.
bool KeepsCurrentTarget(float bestScore, float currentScore) {
    return static_cast<double>(bestScore) * kKeepDenominator > static_cast<double>(currentScore) * kKeepNumerator;
}

int32_t SignedPedType(HostPed* ped) { return static_cast<int32_t>(PedType(ped)); }

// The ped takes part in the game's own pedestrian conversation (the player always counts, his ped
// type being a player's).
bool InHostTalk(HostPed* ped) {
    return HostTalkActive() != 0 && (ped == HostTalkPartner() || SignedPedType(ped) < kFirstStreetPedType);
}

// The person bound to the ped in the slot, when the ped may be focused at all; 0 otherwise.
uint32_t FocusCandidate(const HostPool* pool, uint32_t slot, HostPed* ped, HostPed* player, const Vec3& playerPosition,
                        float& distanceSq) {
    if (InHostTalk(ped)) return 0;
    if (ped == player) return 0;
    const int32_t type = SignedPedType(ped);
    if (type >= kFirstStreetPedType && HostIsPedReserved(ped)) return 0;
    if (PedCreator(ped) != kStreetPopulationCreator) return 0;
    if (type < kFirstStreetPedType || type > kLastStreetPedType) return 0;
    if (static_cast<uint16_t>(EntityModel(ped)) > kMaxStreetModel) return 0;
    if (PedIsInVehicle(ped)) return 0;
    if (EntityArea(ped) != EntityArea(player)) return 0;
    if (PedHealth(ped) <= 0.0f) return 0;
    distanceSq = DistanceSq(EntityPosition(ped), playerPosition);
    if (distanceSq > kFocusRangeSq) return 0;
    return PersonIdOfPed(slot, PoolSlotFlag(pool, slot), EntityModel(ped));
}

}  // namespace

void UpdateFocusTarget(const HostPool* pool, HostPed* player) {
    EncounterSession& s = encounterSession;
    if (player != nullptr && InHostTalk(player)) {
        ClearFocusTarget();
        return;
    }
    const uint32_t now = NowTick();
    if (s.nextFocusSearchTick != 0 && static_cast<int32_t>(now - s.nextFocusSearchTick) < 0 && s.focusPersonId != 0 &&
        IsPedRefLive(pool, s.focusPed)) {
        return;
    }
    s.nextFocusSearchTick = DeadlineAfter(now, kFocusSearchMs);

    // One pass in pool order: the nearest visible candidate (the first on equal distances) and
    // whether the held target is still a visible candidate. Nothing is kept between searches.
    const Vec3 playerPosition = EntityPosition(player);
    uint32_t bestId = 0;
    float bestScore = 0.0f;
    PedRef bestPed;
    bool currentVisible = false;
    float currentScore = 0.0f;
    PedRef currentPed;
    const uint32_t size = static_cast<uint32_t>(pool->size);
    for (uint32_t slot = 0; slot < size; ++slot) {
        if (!IsPoolSlotInUse(pool, slot)) continue;
        HostPed* ped = PoolPed(pool, slot);
        float distanceSq = 0.0f;
        const uint32_t personId = FocusCandidate(pool, slot, ped, player, playerPosition, distanceSq);
        if (personId == 0) continue;
        if (!IsVisibleToCamera(ped)) continue;
        const PedRef ref = MakePedRef(pool, slot);
        if (bestId == 0 || distanceSq < bestScore) {
            bestId = personId;
            bestScore = distanceSq;
            bestPed = ref;
        }
        if (personId == s.focusPersonId && !currentVisible) {
            currentVisible = true;
            currentScore = distanceSq;
            currentPed = ref;
        }
    }

    if (s.focusPersonId != 0 && currentVisible && KeepsCurrentTarget(bestScore, currentScore)) {
        s.focusPed = currentPed;
    } else if (bestId != 0) {
        s.focusPersonId = bestId;
        s.focusPed = bestPed;
    } else {
        s.focusPersonId = 0;
        s.focusPed = PedRef{};
    }
}

void PruneEncounterTracker(const HostPool* pool, HostPed* player) {
    const Vec3 playerPosition = EntityPosition(player);
    for (auto& [personId, entry] : encounterSession.encounterTracker) {
        if (entry.stale) continue;  // only a conversation action makes an entry fresh again
        const PedRef& ref = entry.ped;
        if (!IsPedRefLive(pool, ref) || PersonIdOfPed(ref) != personId ||
            DistanceSq(EntityPosition(PedOfRef(pool, ref)), playerPosition) > kEncounterReachSq) {
            entry.stale = true;
        }
    }
}

bool CanGreet(const EncounterState& state) { return !state.refused && (!state.closed || state.partingSaid == 0); }

EncounterState& EncounterOf(uint32_t personId) { return encounterSession.encounterTracker[personId]; }

const EncounterState* FindEncounter(uint32_t personId) {
    const auto it = encounterSession.encounterTracker.find(personId);
    return it == encounterSession.encounterTracker.end() ? nullptr : &it->second;
}

void ForgetEncounter(uint32_t personId) { encounterSession.encounterTracker.erase(personId); }

void DropFocus() {
    encounterSession.focusActive = 0;
    ClearFocusTarget();
}

void ClearFocusTarget() {
    encounterSession.focusPersonId = 0;
    encounterSession.focusPed = PedRef{};
}

HostPed* FocusedPedForAction(const HostPool* pool, uint32_t now) {
    const EncounterSession& session = encounterSession;
    const uint32_t id = session.focusPersonId;
    if (id == 0 || id > PersonCount(worldRecord) || !IsPoolUsable(pool)) return nullptr;
    if (!IsPedRefLive(pool, session.focusPed) || PersonIdOfPed(session.focusPed) != id) return nullptr;
    if (!IsDeadlinePassed(now, session.interactionCooldownUntil)) return nullptr;
    return PedOfRef(pool, session.focusPed);
}
