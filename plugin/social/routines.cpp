#include "plugin/social/routines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "plugin/core/lowbias32.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/core/ticks.h"
#include "plugin/host/entity.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/archive_rules.h"
#include "plugin/population/family.h"
#include "plugin/population/population.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/social/activity.h"
#include "plugin/social/battery.h"
#include "plugin/social/directions.h"
#include "plugin/social/encounters.h"
#include "plugin/social/invitations.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/messages.h"
#include "plugin/social/venues.h"

RoutinesProcess routinesProcess;
RoutinesSession routinesSession;

namespace {

constexpr float kHomeSearchRangeSq = 350.0f * 350.0f;
constexpr float kNoVenueSq = 1e12f;
constexpr float kPlaceRangeSq = 120.0f * 120.0f;  // farther from the player: no routine
constexpr float kTargetSidewalkRadius = 65.0f;
constexpr float kMoveBeyondSq = 80.0f * 80.0f;  // farther from its target, unseen: moved there
constexpr float kWalkBeyondSq = 4.0f * 4.0f;
constexpr float kWalkLevel = 2.0f;
constexpr float kFleeRangeSq = 8.0f * 8.0f;
constexpr int32_t kTroubledAffinity = -10;
constexpr uint32_t kTroubledGrudge = 25;
constexpr uint32_t kAngerLimit = 30;
constexpr uint32_t kGrudgeLimit = 40;
constexpr int32_t kMessageAffinity = 35;
constexpr uint32_t kFirstMessageMinute = 9 * 60;
constexpr uint32_t kLastMessageMinute = 21 * 60;
constexpr uint32_t kMinutesPerDay = 1440;


// The game's conversation involves the player: the player always takes part in one.
bool PlayerInHostTalk(HostPed* player) {
    return HostTalkActive() != 0 &&
           (HostTalkPartner() == player || static_cast<int32_t>(PedType(player)) < kFirstStreetPedType);
}

void CancelRuntimeTask(RoutineRuntime& runtime) {
    PedTaskRef ref{runtime.ped, runtime.task};
    CancelGivenTask(&ref);
    runtime.task = nullptr;
}

// A person another scene holds, or the one the player has turned to: the routine leaves it alone,
// and it does not run from him either.
bool IsHeldElsewhere(uint32_t id, uint32_t partnerId) {
    return id == partnerId || id == LifeEncounterPersonId() || id == BatteryScenePersonId() ||
           id == DirectionsScenePersonId() || id == encounterSession.focusPersonId;
}

bool IsTroubled(const PersonRecord& p) {
    return p.feud == 0 && (p.robbed != 0 || (p.affinity < kTroubledAffinity && p.grudge >= kTroubledGrudge));
}

// A robbed or resentful person runs from the player it meets in the street, at most once in two
// minutes.
void FleeIfTroubled(const HostPool* pool, HostPed* player, const Vec3& playerAt, const PersonRecord& p, uint32_t now) {
    if (!IsTroubled(p)) return;
    auto& cooldowns = routinesProcess.troubledFleeCooldowns;
    if (const auto found = cooldowns.find(p.id); found != cooldowns.end() && !IsDeadlinePassed(now, found->second)) {
        return;
    }
    PedRef ref;
    if (!FindPedOfPerson(p.id, ref) || !IsPedRefLive(pool, ref)) return;
    HostPed* ped = PedOfRef(pool, ref);
    if (!IsAmbientPed(ped, player) || PedIsInVehicle(ped) || IsPedBusy(ped) || !HasFreeTaskSlot(ped)) return;
    if (!(DistanceSq(EntityPosition(ped), playerAt) < kFleeRangeSq)) return;
    if (GiveFleeTask(ped, player)) cooldowns[p.id] = DeadlineAfter(now, kTroubledFleeCooldownMs);
}

// Nothing of the routine applies to the person now: its walk, if any, is withdrawn.
bool IsOffRoutine(const WorldRecord& world, const PersonRecord& p, bool heldElsewhere) {
    return !p.alive || !p.hasPresence || p.blocked != 0 || p.robbed != 0 || p.anger >= kAngerLimit ||
           p.grudge >= kGrudgeLimit || !p.hasRoutine || heldElsewhere || HasLiveAppointment(world, p.id);
}

// The person's live ped, usable for a walk: kept at (or moved near) its target and walked there.
void SteerPed(const HostPool* pool, HostPed* player, PersonRecord& p, const PedRef& ref, const Vec3& place,
              RoutineBucket bucket) {
    HostPed* ped = PedOfRef(pool, ref);
    auto& runtimes = routinesSession.routineRuntimes;
    auto found = runtimes.find(p.id);
    Vec3 target;
    if (found != runtimes.end() && found->second.bucket == bucket) {
        target = found->second.target;
    } else {
        // No point on a sidewalk: tried again at the next pass, the walk of the hour before kept.
        if (!FindSidewalkPoint(place.x, place.y, place.z, player, &target, kTargetSidewalkRadius)) return;
        if (found != runtimes.end()) ReleaseRoutinePed(p.id);  // the walk to the place of the hour before
    }
    RoutineRuntime& runtime = runtimes[p.id];
    if (!(runtime.ped == ref)) CancelRuntimeTask(runtime);  // the walk of the ped this one replaces
    runtime.ped = ref;
    runtime.bucket = bucket;
    runtime.target = target;
    HostTaskManager* manager = PedTaskManager(ped);
    if (runtime.task != nullptr && TaskPrimarySlot(manager, HostPlugInPrimarySlot) != runtime.task) {
        runtime.task = nullptr;
    }
    if (DistanceSq(EntityPosition(ped), target) > kMoveBeyondSq && !IsVisibleToCamera(ped) &&
        TaskPrimarySlot(manager, HostPlugInPrimarySlot) == nullptr) {
        Vec3 spot;
        if (FindHiddenSpawnPoint(target.x, target.y, target.z, player, &spot, false)) {
            HostEntityTeleport(ped, spot);
            CapturePedState(p, ped);
        }
    }
    const Vec3 at = EntityPosition(ped);
    if (TaskPrimarySlot(manager, HostPlugInPrimarySlot) == nullptr && runtime.task == nullptr &&
        DistanceSq(at, target) > kWalkBeyondSq && std::fabs(at.z - target.z) < kWalkLevel) {
        runtime.task = GiveGoToPointTask(ped, target.x, target.y, target.z);
    }
}

// The person has no ped: it is brought back out of the player's sight near its target, as one of
// the few the plug-in creates.
void RestoreNear(const HostPool* pool, HostPed* player, const PersonRecord& p, const Vec3& place, uint32_t now) {
    if (!plugin.autoRestoreEnabled || restoreSession.pendingRestore.personId != 0 || !HasSpawnBudget(pool, false)) {
        return;
    }
    // Asked for not long ago: the restore would refuse it, so the searches are spared.
    if (IsRestoreRetryWaiting(p.id, now)) return;
    Vec3 target, spot;
    if (FindSidewalkPoint(place.x, place.y, place.z, player, &target, kTargetSidewalkRadius) &&
        FindHiddenSpawnPoint(target.x, target.y, target.z, player, &spot, false)) {
        RequestRestore(p.id, spot.x, spot.y, spot.z, false, false);
    }
}

void UpdateRoutineOf(const HostPool* pool, HostPed* player, const Vec3& playerAt, PersonRecord& p, uint32_t partnerId,
                     uint32_t minuteOfDay, uint32_t now) {
    const WorldRecord& world = worldRecord;
    BuildRoutinePoints(p, player);
    const bool heldElsewhere = IsHeldElsewhere(p.id, partnerId);
    if (!heldElsewhere && !HasLiveAppointment(world, p.id)) FleeIfTroubled(pool, player, playerAt, p, now);
    if (IsOffRoutine(world, p, heldElsewhere)) {
        ReleaseRoutinePed(p.id);
        return;
    }
    const RoutineBucket bucket = GetRoutineBucket(p, minuteOfDay, world.worldMinutes);
    Vec3 place;
    GetRoutinePlace(place, p, minuteOfDay, world.worldMinutes);
    if (DistanceSq(playerAt, place) > kPlaceRangeSq) {
        ReleaseRoutinePed(p.id);
        return;
    }
    // The sidewalk point near the place is sought only where it is used: for a new walk, or for a
    // restore that may be asked for now.
    PedRef ref;
    if (FindPedOfPerson(p.id, ref) && IsPedRefLive(pool, ref)) {
        HostPed* ped = PedOfRef(pool, ref);
        if (!IsAmbientPed(ped, player) || PedIsInVehicle(ped) || IsPedBusy(ped) || EntityArea(ped) != 0) {
            ReleaseRoutinePed(p.id);
            return;
        }
        SteerPed(pool, player, p, ref, place, bucket);
    } else {
        RestoreNear(pool, player, p, place, now);
    }
}

bool QualifiesForMessage(const PersonRecord& p, uint32_t minuteOfDay, uint64_t worldMinutes, uint32_t today) {
    return p.alive && p.hasPresence && p.blocked == 0 && p.robbed == 0 && p.anger < kAngerLimit &&
           p.grudge < kGrudgeLimit && p.isContact && p.affinity >= kMessageAffinity &&
           p.busyUntilMinute <= worldMinutes && minuteOfDay >= kFirstMessageMinute &&
           minuteOfDay <= kLastMessageMinute && p.lastDailyMessageDay != today;
}

// One contact, searched from the rotation on, writes the player today's message: an invitation or,
// one day in five for a person who is not itself a relative, word of its family plans.
void SendDailyMessage(uint32_t minuteOfDay, uint32_t partnerId, uint32_t now) {
    RoutinesProcess& routines = routinesProcess;
    if (!IsDeadlinePassed(now, routines.dailyMessageDeadline)) return;
    WorldRecord& world = worldRecord;
    const std::vector<uint32_t> ids = ListContacts(world.persons);
    const uint32_t n = static_cast<uint32_t>(ids.size());
    const uint32_t today = static_cast<uint32_t>(world.worldMinutes / kMinutesPerDay + 1);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = ids[(routines.dailyMessageRotation + i) % n];
        if (id == partnerId || HasLiveAppointment(world, id)) continue;
        PersonRecord& p = world.persons[id - 1];
        if (!QualifiesForMessage(p, minuteOfDay, world.worldMinutes, today)) continue;
        const bool familyPlans = Lowbias32(today + id) % 5 == 0 && p.familyOrigin == 0;
        // A message the mailbox refuses leaves the person's day unspent and tells the player nothing.
        if (AddMail(world, id, familyPlans ? "MAIL_FAMILY_PLANS" : "MAIL_INVITATION", false,
                    familyPlans ? MailKind::FamilyPlans : MailKind::Invitation, 0, false) == 0) {
            return;
        }
        p.lastDailyMessageDay = today;
        if (familyPlans) {
            p.busyUntilMinute =
                static_cast<uint32_t>(std::min<uint64_t>(world.worldMinutes + kFamilyPlansMinutes, kMaxWorldMinute));
        }
        routines.dailyMessageDeadline = DeadlineAfter(now, kDailyMessageGapMs);
        routines.dailyMessageRotation += i + 1;
        ShowNotice("MAIL_NEW_MESSAGE");
        saveDirty = 1;
        phoneSession.phoneRedraw = 1;
        return;
    }
}

}  // namespace

void UpdateRoutinesAndMessages(const HostPool* pool, HostPed* player) {
    UpdateActivity(pool, player);
    RoutinesProcess& routines = routinesProcess;
    const uint32_t now = NowTick();
    if (routines.routineRouteBlip != -1 && IsDeadlinePassed(now, routines.routineRouteBlipUntil)) {
        HostRemoveBlip(routines.routineRouteBlip);
        routines.routineRouteBlip = -1;
    }
    if (!IsDeadlinePassed(now, routines.routinePassDeadline)) return;
    routines.routinePassDeadline = DeadlineAfter(now, kRoutinePassMs);
    if (EntityArea(player) != 0 || PlayerInHostTalk(player)) {
        StopRoutineWalks();
        return;
    }
    const Vec3 playerAt = EntityPosition(player);
    const uint32_t minuteOfDay = GameMinuteOfDay();
    const uint32_t partnerId = ActivityPartnerId();
    for (PersonRecord& p : worldRecord.persons) {
        if (!p.isContact && !p.hasRoutine) continue;
        UpdateRoutineOf(pool, player, playerAt, p, partnerId, minuteOfDay, now);
    }
    SendDailyMessage(minuteOfDay, partnerId, now);
}

void BuildRoutinePoints(PersonRecord& record, HostPed* player) {
    if (record.hasRoutine || !record.isContact || !record.hasPresence || record.area != 0) return;
    Vec3 home = record.position;
    EntranceRef entrance;
    Vec3 door;
    if (DistanceSq(record.position, EntityPosition(player)) < kHomeSearchRangeSq &&
        FindNearestHomeEntrance(record.position.x, record.position.y, record.position.z, &entrance, &door)) {
        home = door;
    }
    Vec3 hangout = home;
    float venueSq = kNoVenueSq;
    if (const Venue* venue = FindNearestVenue(home.x, home.y, venueSq); venue != nullptr) {
        hangout = {venue->x, venue->y, venue->z};
    }
    Vec3 work = hangout;
    if (GetFamily(record)[FamilyRole::Self].job == "Tamirci") {
        float best = DistanceSq(kMechanicWorkPlaces[0], home);
        work = kMechanicWorkPlaces[0];
        for (const Vec3& garage : kMechanicWorkPlaces) {
            const float d = DistanceSq(garage, home);
            if (d < best) {
                best = d;
                work = garage;
            }
        }
    }
    record.homePoint = home;
    record.workPoint = work;
    record.hangoutPoint = hangout;
    record.hasRoutine = true;
    saveDirty = 1;
}

RoutineBucket GetRoutineBucket(const PersonRecord& record, uint32_t minuteOfDay, uint64_t worldMinutes) {
    if (record.busyUntilMinute > worldMinutes) return RoutineBucket::Home;
    const uint32_t hour = minuteOfDay / 60 % 24;
    if (hour < 8 || hour >= 22) return RoutineBucket::Home;
    return hour <= 16 ? RoutineBucket::Work : RoutineBucket::Hangout;
}

void GetRoutinePlace(Vec3& place, const PersonRecord& record, uint32_t minuteOfDay, uint64_t worldMinutes) {
    switch (GetRoutineBucket(record, minuteOfDay, worldMinutes)) {
        case RoutineBucket::Home: place = record.homePoint; break;
        case RoutineBucket::Work: place = record.workPoint; break;
        case RoutineBucket::Hangout: place = record.hangoutPoint; break;
    }
}

void ReleaseRoutinePed(uint32_t personId) {
    auto& runtimes = routinesSession.routineRuntimes;
    const auto found = runtimes.find(personId);
    if (found == runtimes.end()) return;
    CancelRuntimeTask(found->second);
    runtimes.erase(found);
}

void StopRoutineWalks() {
    for (auto& [personId, runtime] : routinesSession.routineRuntimes) CancelRuntimeTask(runtime);
    routinesSession.routineRuntimes.clear();
    RoutinesProcess& routines = routinesProcess;
    if (routines.routineRouteBlip != -1) HostRemoveBlip(routines.routineRouteBlip);
    routines.routineRouteBlip = -1;
}
