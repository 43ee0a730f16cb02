// The population upkeep of the frame pass: binding every 250 ms, what expires every frame, the
// pending restore and the natural return of a known person.
#include <cmath>
#include <vector>

#include "plugin/core/process.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/population.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/world.h"
#include "plugin/runtime/frame_phases.h"
#include "plugin/social/encounters.h"
#include "plugin/social/robbery.h"
#include "plugin/social/invitations.h"

namespace {

constexpr uint32_t kPopulationStepMs = 250;
constexpr uint32_t kNaturalReturnMs = 15000;
// The natural return brings a person back 35 to 85 units away in the plane, at about the player's
// height, so that it walks in from outside the player's view.
constexpr float kNaturalReturnMinDistanceSq = 35.0f * 35.0f;
constexpr float kNaturalReturnMaxDistanceSq = 85.0f * 85.0f;
constexpr float kNaturalReturnMaxHeight = 12.0f;

// One person known to the world comes back near the player, walking in from outside his view.
void NaturalReturn(uint32_t now, const Vec3& player) {
    frameSession.nextAmbientRestoreTick = now + kNaturalReturnMs;
    static std::vector<uint32_t> ids;  // scratch of one scan: no allocation once it has grown
    ids.clear();
    CollectPersonsAround(personGrid, player.x, player.y, ids);
    const size_t n = ids.size();
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t id = ids[(frameProcess.ambientRestoreRotation + i) % n];
        if (id == 0 || id > PersonCount(worldRecord)) continue;
        if (HasLiveAppointment(worldRecord, id)) continue;
        if (IsRestoreRetryWaiting(id, now)) continue;
        const PersonRecord& person = worldRecord.persons[id - 1];
        if (!person.hasPresence || !person.alive || person.area != 0) continue;
        if (IsPersonBound(id)) continue;
        const float planeSq = PlaneDistanceSq(person.position, player);
        if (planeSq < kNaturalReturnMinDistanceSq || planeSq > kNaturalReturnMaxDistanceSq) continue;
        if (std::fabs(person.position.z - player.z) >= kNaturalReturnMaxHeight) continue;
        RequestRestore(id, person.position.x, person.position.y, person.position.z, false, false);
        break;
    }
    ++frameProcess.ambientRestoreRotation;
}

}  // namespace

void UpdatePopulationPhase(const FrameContext& frame) {
    if (IsDeadlinePassed(frame.now, frameSession.nextPopulationTick)) {
        SyncPopulation(frame.pool, frame.player);
        PruneEncounterTracker(frame.pool, frame.player);
        frameSession.nextPopulationTick = frame.now + kPopulationStepMs;
    }
    ExpireGestures(frame.pool, false);
    ExpireTimedTasks(frame.pool, false);
    UpdateScheduledFlees(frame.pool, frame.player);
    if (RestorePendingPerson(frame.pool, frame.player, false)) OpenPhoneUnlocked(frame.now);

    if (plugin.autoRestoreEnabled && restoreSession.pendingRestore.personId == 0 &&
        IsDeadlinePassed(frame.now, frameSession.nextAmbientRestoreTick) && EntityArea(frame.player) == 0 &&
        HasSpawnBudget(frame.pool, false)) {
        NaturalReturn(frame.now, frame.playerPosition);
    }
}
