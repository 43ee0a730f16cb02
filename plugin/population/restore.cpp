#include "plugin/population/restore.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "plugin/host/entity.h"
#include "plugin/host/game.h"
#include "plugin/core/notice.h"
#include "plugin/population/population.h"
#include "plugin/population/registry.h"
#include "plugin/population/world.h"
#include "plugin/core/log.h"
#include "plugin/core/ticks.h"

RestoreSession restoreSession;
RestoreProcess restoreProcess;

namespace {

constexpr float kSpotRadius = 0.45f;
constexpr float kSidewalkRadius = 0.5f;
constexpr float kMinSidewalkDistanceSq = 9.0f;
constexpr float kSidewalkMaxHeight = 4.0f;
constexpr float kHiddenMaxHeight = 1.5f;
constexpr uint8_t kModelLoaded = 1;

struct Offset {
    float dx, dy;
};
constexpr Offset kNearOffsets[] = {{12, 0}, {0, 12}, {-12, 0}, {0, -12}, {22, 10}, {-22, 10}, {22, -10}, {-22, -10}};
constexpr Offset kFarOffsets[] = {{40, 0},   {0, 40},   {-40, 0}, {0, -40}, {30, 30}, {-30, 30},
                                  {30, -30}, {-30, -30}, {55, 0},  {0, 55},  {-55, 0}, {0, -55}};

// The ground below the point (probed from probeZ); false when the game finds none.
bool GroundBelow(float x, float y, float probeZ, float& ground) {
    bool found = false;
    ground = HostFindGroundZ(x, y, probeZ, found);
    return found && std::isfinite(ground);
}

}  // namespace

void ClearPendingRestore() { restoreSession.pendingRestore = PendingRestore{}; }

bool IsRestoreRetryWaiting(uint32_t personId, uint32_t now) {
    const auto retry = restoreProcess.restoreRetryAt.find(personId);
    if (retry == restoreProcess.restoreRetryAt.end()) return false;
    // The time left, read across the wrap of the tick: a deadline that lies in the future lies at
    // most one retry window ahead. Anything else has passed, however long ago (more than 24.8 days
    // would read as the future in a signed comparison), and is dropped here.
    const uint32_t left = retry->second - now;
    if (left != 0 && left <= kRestoreRetryMs) return true;
    restoreProcess.restoreRetryAt.erase(retry);
    return false;
}

void ForgetRestoreOf(uint32_t personId) {
    restoreProcess.restoreRetryAt.erase(personId);
    restoreSession.spawnedPersons.erase(personId);
    if (restoreSession.pendingRestore.personId == personId) ClearPendingRestore();
    if (restoreProcess.reunionPersonId == personId) restoreProcess.reunionPersonId = 0;
}

void RequestRestore(uint32_t personId, float x, float y, float z, bool manual, bool relaxed) {
    if (personId == 0 || personId > PersonCount(worldRecord) || restoreSession.pendingRestore.personId != 0 ||
        IsPersonBound(personId)) {
        return;
    }
    const uint32_t now = NowTick();
    if (!manual && !relaxed) {
        if (IsRestoreRetryWaiting(personId, now)) return;
    }
    const PersonRecord& record = worldRecord.persons[personId - 1];
    if (!record.hasPresence || !record.alive || record.area != 0 || record.model < 0 || record.model > kMaxStreetModel) return;

    restoreSession.pendingRestore = {personId, x, y, z, now, manual, relaxed};
    restoreProcess.restoreRetryAt[personId] = now + kRestoreRetryMs;
    HostRequestModel(record.model);
    // The key as the table holds it, without the plug-in's name in front.
    if (manual) ShowNotice("Kisi yukleniyor...");
}

bool RestorePendingPerson(const HostPool* pool, HostPed* player, bool blocked) {
    const PendingRestore pending = restoreSession.pendingRestore;
    if (pending.personId == 0) return false;
    const uint32_t now = NowTick();
    if (pending.personId > PersonCount(worldRecord)) {
        ClearPendingRestore();
        return false;
    }
    PersonRecord& record = worldRecord.persons[pending.personId - 1];
    const Vec3 point{pending.x, pending.y, pending.z};
    const bool keep = !blocked && EntityArea(player) == 0 && record.alive && !IsPersonBound(pending.personId) &&
                      now - pending.requestTick <= kRestoreTimeoutMs &&
                      DistanceSq(EntityPosition(player), point) <= kRestoreMaxDistance * kRestoreMaxDistance;
    if (!keep) {
        ClearPendingRestore();
        return false;
    }

    if (record.model < 0 || record.model > kMaxStreetModel) {
        ClearPendingRestore();
        return false;
    }
    const uint8_t* states = HostModelStateTable();
    if (states == nullptr || ModelLoadState(states, static_cast<uint32_t>(record.model)) != kModelLoaded) return false;

    Vec3 spot = point;
    HostPed* ped = nullptr;
    if (HasSpawnBudget(pool, pending.relaxed) && FindSpawnSpot(&spot, player, pending.relaxed || record.hasRoutine)) {
        ped = HostCreatePed(static_cast<uint32_t>(record.pedType), static_cast<uint32_t>(record.model), spot);
    }
    ClearPendingRestore();
    if (ped == nullptr) return false;

    const int32_t index = PedPoolIndex(pool, ped);
    if (index < 0) throw std::runtime_error("Spawn returned invalid pool actor");
    const uint32_t slot = static_cast<uint32_t>(index);
    if (!BindPersonToPed(slot, PoolSlotFlag(pool, slot), EntityModel(ped), pending.personId)) {
        throw std::runtime_error("Duplicate identity blocked");
    }
    if (!pending.relaxed) restoreSession.spawnedPersons.insert(pending.personId);

    PedHealth(ped) = std::clamp(record.health, 1.0f, 10000.0f);
    HostSetEntityHeading(ped, record.heading);
    PedHeading(ped) = record.heading;
    PedHeadingTarget(ped) = record.heading;
    CapturePedState(record, ped);
    WriteLogLine("RESTORED identity=" + std::to_string(pending.personId) + " model=" + std::to_string(record.model) +
                 (pending.manual ? " manual" : " natural"));

    if (!pending.manual) return false;
    restoreProcess.reunionPersonId = pending.personId;
    ShowNotice("Bulusma hazir.");
    return true;
}

bool HasSpawnBudget(const HostPool* pool, bool relaxed) {
    if (!IsPoolUsable(pool)) return false;
    int32_t free = 0;
    for (int32_t slot = 0; slot < pool->size; ++slot) {
        if (!IsPoolSlotInUse(pool, static_cast<uint32_t>(slot))) ++free;
    }
    return free >= kSpawnMinFreeSlots && (relaxed || restoreSession.spawnedPersons.size() < kMaxSpawnedPersons);
}

bool FindSpawnSpot(Vec3* point, HostEntity* ignore, bool exact) {
    float ground = 0.0f;
    if (!GroundBelow(point->x, point->y, point->z + (exact ? 1.0f : 3.0f), ground)) return false;
    if (exact ? std::fabs(ground + 1.0f - point->z) > 1.0f : std::fabs(ground - point->z) > 4.0f) return false;
    point->z = ground + 1.0f;
    return HostFindBlockingEntity(*point, kSpotRadius, ignore) == nullptr;
}

bool FindHiddenSpawnPoint(float x, float y, float z, HostEntity* viewer, Vec3* out, bool far) {
    if (viewer == nullptr) return false;
    const Vec3 place{x, y, z};
    const float minViewerDistance = far ? 30.0f : 8.0f;
    const Offset* offsets = far ? kFarOffsets : kNearOffsets;
    const size_t count = far ? std::size(kFarOffsets) : std::size(kNearOffsets);
    for (size_t i = 0; i < count; ++i) {
        if (!FindSidewalkPoint(x + offsets[i].dx, y + offsets[i].dy, z, viewer, out, far ? 20.0f : 12.0f)) continue;
        if (!(std::fabs(out->z - z) <= kHiddenMaxHeight)) continue;
        if (!far && !HostIsLineClear(*out, place, 0)) continue;
        if (!(DistanceSq(EntityPosition(viewer), *out) >= minViewerDistance * minViewerDistance)) continue;
        if (!far) {
            Vec3 screen;
            float w = 0, h = 0;
            if (HostProjectToScreen(*out, screen, w, h) && screen.x >= 0.0f &&
                screen.x < static_cast<float>(HostScreenWidth()) && screen.y >= 0.0f &&
                screen.y < static_cast<float>(HostScreenHeight())) {
                continue;
            }
        }
        float ground = 0.0f;
        if (!GroundBelow(out->x, out->y, out->z + 1.0f, ground) || std::fabs(ground + 1.0f - out->z) > 1.0f) continue;
        out->z = ground + 1.0f;
        if (HostFindBlockingEntity(*out, kSpotRadius, viewer) == nullptr) return true;
    }
    return false;
}

bool FindSidewalkPoint(float x, float y, float z, HostEntity* ignore, Vec3* out, float radius) {
    HostPathStore* store = HostPathNodeStore();
    if (store == nullptr) return false;
    const Vec3 from{x, y, z};
    float best = radius * radius;
    bool taken = false;
    for (uint32_t area = 0; area < hostoff::PathAreaCount; ++area) {
        HostPathNode* nodes = PathAreaNodes(store, area);
        const uint32_t count = PathAreaNodeCount(store, area);
        const uint32_t first = PathAreaFirstNode(store, area);
        if (nodes == nullptr || count > hostoff::PathMaxNodeCount || first >= count) continue;
        for (uint32_t i = first; i < count; ++i) {
            HostPathNode* node = PathNodeAt(nodes, i);
            // Most nodes lie far off: their distance in the plane alone rules them out, before the
            // rest of the node is read.
            const float dx = x - hostoff::Field<int16_t>(node, hostoff::PathNodeX) / 8.0f;
            const float dy = y - hostoff::Field<int16_t>(node, hostoff::PathNodeY) / 8.0f;
            if (dx * dx + dy * dy >= best) continue;
            const uint8_t a = PathNodeFlagsA(node);
            const uint8_t b = PathNodeFlagsB(node);
            if ((a & 0x0F) == 0 || (a & 0xA0) != 0 || (b & 0x0C) != 0) continue;
            Vec3 p = PathNodePosition(node);
            p.z += 1.0f;
            const float d2 = DistanceSq(from, p);
            if (d2 < kMinSidewalkDistanceSq || !(d2 < best) || std::fabs(p.z - z) > kSidewalkMaxHeight) continue;
            float ground = 0.0f;
            if (!GroundBelow(p.x, p.y, p.z + 1.0f, ground) || std::fabs(ground + 1.0f - p.z) > 1.5f) continue;
            p.z = ground + 1.0f;
            if (HostFindBlockingEntity(p, kSidewalkRadius, ignore) != nullptr) continue;
            best = d2;
            *out = p;
            taken = true;
        }
    }
    return taken;
}
