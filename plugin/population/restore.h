// Bringing back a person whose ped is gone: one queued restore waits for the game to stream the
// person's model in, finds a free spot on the ground, has the game create the ped, binds it to the
// person and copies the person's health and heading onto it. Also the spot searches that scenes use
// to place persons out of the player's sight or on the pedestrian path network, and the limit on
// how many peds the plug-in creates.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "plugin/host/types.h"

struct PendingRestore {
    uint32_t personId = 0;  // 0 = nothing pending
    float x = 0, y = 0, z = 0;
    uint32_t requestTick = 0;
    bool manual = false;   // the player asked for it (the reunion)
    bool relaxed = false;  // a scene asked for it: no retry wait, no limit of spawned persons
};

// The running game's: the queued restore and the persons whose ped the plug-in created and still
// tracks. A session reset starts both anew (the peds themselves are the game's and stay).
struct RestoreSession {
    PendingRestore pendingRestore;
    std::unordered_set<uint32_t> spawnedPersons;
};
// Kept across resets: when a person may be asked for again, and whom the reunion key brings back
// (the last one restored at the player's request).
struct RestoreProcess {
    // Person id -> tick before which a natural return or a routine does not ask for that person again
    // (the request's tick + kRestoreRetryMs). An entry found passed is erased.
    std::unordered_map<uint32_t, uint32_t> restoreRetryAt;
    uint32_t reunionPersonId = 0;
};
extern RestoreSession restoreSession;
extern RestoreProcess restoreProcess;

inline constexpr uint32_t kRestoreRetryMs = 360000;
inline constexpr uint32_t kRestoreTimeoutMs = 10000;
inline constexpr float kRestoreMaxDistance = 100.0f;
inline constexpr int32_t kSpawnMinFreeSlots = 16;
inline constexpr size_t kMaxSpawnedPersons = 8;

void RequestRestore(uint32_t personId, float x, float y, float z, bool manual, bool relaxed);
// Every frame: completes or drops the pending restore. True when a restore the player asked for
// completed (the caller then shows him the phone). Throws std::runtime_error when the game hands
// back a ped outside its pool or the person turns out to be bound already.
bool RestorePendingPerson(const HostPool* pool, HostPed* player, bool blocked);
void ClearPendingRestore();
// A natural return or a routine must not ask for the person yet: it was asked for less than
// kRestoreRetryMs ago. Wrap-proof: an entry from any time longer ago does not refuse (and is erased).
bool IsRestoreRetryWaiting(uint32_t personId, uint32_t now);
// Drops the retry time, the spawned mark, a pending restore and the reunion choice of a person id
// whose record now stands for somebody else.
void ForgetRestoreOf(uint32_t personId);
// At least 16 free ped slots, and (relaxed, or fewer than 8 tracked spawned persons).
bool HasSpawnBudget(const HostPool* pool, bool relaxed);
// Settles the point on the ground (z = ground + 1) and tests that a small sphere there is free.
// exact: the point must already lie about one unit above the ground.
bool FindSpawnSpot(Vec3* point, HostEntity* ignore, bool exact);
// A spot near (x, y, z) on the path network that the viewer does not see: near offsets 12 to 24
// units away that also see the place, or far ones 40 to 55 units away.
bool FindHiddenSpawnPoint(float x, float y, float z, HostEntity* viewer, Vec3* out, bool far);
// The nearest free pedestrian path node within radius, at least 3 units from the point.
bool FindSidewalkPoint(float x, float y, float z, HostEntity* ignore, Vec3* out, float radius);
