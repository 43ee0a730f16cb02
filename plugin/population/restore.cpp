#include "plugin/population/restore.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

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

// Node coordinates are whole eighths of a unit. The bounds, in eighths, of a band around a coordinate
// that holds every node nearer than reach to it, with a unit to spare for rounding; clamped to the
// range of the field so the conversion is defined for any finite reach.
struct EighthsBand {
    int32_t low, high;
};
EighthsBand BandAround(float at, float reach) {
    const float low = std::clamp((at - reach - 1.0f) * 8.0f, -40000.0f, 40000.0f);
    const float high = std::clamp((at + reach + 1.0f) * 8.0f, -40000.0f, 40000.0f);
    return {static_cast<int32_t>(std::floor(low)), static_cast<int32_t>(std::ceil(high))};
}

// Calls visit(node) for each node of the store, in the store's order, that lies nearer than reach to
// (x, y) in the plane, and perhaps for some a little farther: the band in whole eighths rules out
// most of the table before a coordinate is converted, and the callers' own distance test decides.
// reach must be a number above zero and x, y finite.
template <typename Visit>
void ForEachNodeNear(HostPathStore* store, float x, float y, float reach, Visit&& visit) {
    const EighthsBand bx = BandAround(x, reach), by = BandAround(y, reach);
    for (uint32_t area = 0; area < hostoff::PathAreaCount; ++area) {
        HostPathNode* nodes = PathAreaNodes(store, area);
        const uint32_t count = PathAreaNodeCount(store, area);
        const uint32_t first = PathAreaFirstNode(store, area);
        if (nodes == nullptr || count > hostoff::PathMaxNodeCount || first >= count) continue;
        for (uint32_t i = first; i < count; ++i) {
            HostPathNode* node = PathNodeAt(nodes, i);
            const int32_t ny = hostoff::Field<int16_t>(node, hostoff::PathNodeY);
            if (ny < by.low || ny > by.high) continue;
            const int32_t nx = hostoff::Field<int16_t>(node, hostoff::PathNodeX);
            if (nx < bx.low || nx > bx.high) continue;
            visit(node);
        }
    }
}

// A node near enough, of the right kind and height: it is taken if the ground below it is found and
// nothing stands on it. order is its place in the store's order.
struct SidewalkCandidate {
    float d2;
    uint32_t order;
    Vec3 point;
};

// The candidates of one search; kept between searches only for their capacity.
std::vector<SidewalkCandidate> sidewalkCandidates;

// The nearest free pedestrian node among those that forEach(visit) hands over in the store's order;
// the first of equally near ones wins. Every node that can lie within the search must be handed over.
// The candidates are settled on the ground and tested for blockers from the nearest on, so only the
// nodes nearer than the one taken cost the game those queries.
template <typename ForEach>
bool NearestSidewalkNode(ForEach&& forEach, float x, float y, float z, HostEntity* ignore, Vec3* out, float best) {
    const Vec3 from{x, y, z};
    std::vector<SidewalkCandidate>& candidates = sidewalkCandidates;
    candidates.clear();
    forEach([&](HostPathNode* node) {
        // Most nodes lie far off: their distance in the plane alone rules them out, before the rest
        // of the node is read.
        const float dx = x - hostoff::Field<int16_t>(node, hostoff::PathNodeX) / 8.0f;
        const float dy = y - hostoff::Field<int16_t>(node, hostoff::PathNodeY) / 8.0f;
        if (dx * dx + dy * dy >= best) return;
        const uint8_t a = PathNodeFlagsA(node);
        const uint8_t b = PathNodeFlagsB(node);
        if ((a & 0x0F) == 0 || (a & 0xA0) != 0 || (b & 0x0C) != 0) return;
        Vec3 p = PathNodePosition(node);
        p.z += 1.0f;
        const float d2 = DistanceSq(from, p);
        if (d2 < kMinSidewalkDistanceSq || !(d2 < best) || std::fabs(p.z - z) > kSidewalkMaxHeight) return;
        candidates.push_back({d2, static_cast<uint32_t>(candidates.size()), p});
    });
    std::sort(candidates.begin(), candidates.end(), [](const SidewalkCandidate& l, const SidewalkCandidate& r) {
        return l.d2 < r.d2 || (l.d2 == r.d2 && l.order < r.order);
    });
    for (SidewalkCandidate& candidate : candidates) {
        Vec3& p = candidate.point;
        float ground = 0.0f;
        if (!GroundBelow(p.x, p.y, p.z + 1.0f, ground) || std::fabs(ground + 1.0f - p.z) > 1.5f) continue;
        p.z = ground + 1.0f;
        if (HostFindBlockingEntity(p, kSidewalkRadius, ignore) != nullptr) continue;
        *out = p;
        return true;
    }
    return false;
}

// A search within radius finds nothing for a point or a radius that is no number, nor for a radius
// of zero (no node lies nearer than none); only for the others is the table scanned.
bool IsSearchable(float x, float y, float best) { return std::isfinite(x) && std::isfinite(y) && best > 0.0f; }

// The nodes near the place of one hidden-spot search, gathered once for its several offsets; kept
// between searches only for its capacity (the table itself changes as the game streams areas).
std::vector<HostPathNode*> nearbyNodes;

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
    const float radius = far ? 20.0f : 12.0f;
    const Offset* offsets = far ? kFarOffsets : kNearOffsets;
    const size_t count = far ? std::size(kFarOffsets) : std::size(kNearOffsets);
    HostPathStore* store = HostPathNodeStore();
    if (store == nullptr || !IsSearchable(x, y, radius * radius)) return false;
    // Every node within radius of an offset lies within the farthest offset plus radius of the
    // place: those are gathered in one scan, in the store's order, and each offset's search runs
    // over them alone, finding what a scan of the whole table would.
    float reach = 0.0f;
    for (size_t i = 0; i < count; ++i) reach = std::max(reach, std::hypot(offsets[i].dx, offsets[i].dy));
    nearbyNodes.clear();
    ForEachNodeNear(store, x, y, reach + radius + 1.0f, [](HostPathNode* node) { nearbyNodes.push_back(node); });
    const auto eachNearby = [](auto&& visit) {
        for (HostPathNode* node : nearbyNodes) visit(node);
    };
    for (size_t i = 0; i < count; ++i) {
        if (!NearestSidewalkNode(eachNearby, x + offsets[i].dx, y + offsets[i].dy, z, viewer, out, radius * radius)) {
            continue;
        }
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
    const float best = radius * radius;
    if (store == nullptr || !IsSearchable(x, y, best)) return false;
    const float reach = std::sqrt(best);
    const auto eachNear = [store, x, y, reach](auto&& visit) { ForEachNodeNear(store, x, y, reach, visit); };
    return NearestSidewalkNode(eachNear, x, y, z, ignore, out, best);
}
