/*
 * Runs the appointments between the player and known persons from countdown to result. On each
 * update a live appointment counts down, its point is moved onto a sidewalk once the player is
 * near, and a blip marks it; then the person's ped is brought to the point, or the person is
 * restored near it if no ped exists. When both stand together at the due time, the activity starts
 * and the countdown pauses until FinishMeeting settles the outcome. Appointments live in the saved
 * world record, while tasks, blips, retry times and progress sit in a per-person runtime that must
 * release its task and blip before it is dropped.
 */
#include "plugin/social/meetings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "plugin/core/catalog.h"
#include "plugin/core/log.h"
#include "plugin/core/notice.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/archive_rules.h"
#include "plugin/population/family.h"
#include "plugin/population/population.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/social/activity.h"
#include "plugin/social/invitations.h"
#include "plugin/social/messages.h"
#include "plugin/social/venues.h"

MeetingsSession meetingsSession;

namespace {

// Caps the time one frame can take off a countdown, so a 2000 ms hitch costs an appointment 250
// ms.
constexpr uint32_t kMaxCountdownStepMs = 250;
constexpr float kResolveRangeSq = 120.0f * 120.0f;  // the player this near: the point goes onto a sidewalk
constexpr float kVenueNearPointSq = 150.0f * 150.0f;
constexpr float kPointSidewalkRadius = 65.0f;
constexpr uint32_t kResolveRetryMs = 1000;
constexpr uint32_t kMoveRetryMs = 1000;
constexpr uint32_t kSpawnRetryMs = 3000;
constexpr float kMoveRangeSq = 80.0f * 80.0f;    // the player this near the point: a far contact is moved
constexpr float kFarContactSq = 40.0f * 40.0f;
constexpr float kSpawnRangeSq = 60.0f * 60.0f;
constexpr float kStuckNearSq = 16.0f;
constexpr uint32_t kStuckMs = 20000;
constexpr float kCloserByMarginSq = 4.0f;
constexpr float kOffLevel = 3.0f;
constexpr float kTaskLevel = 2.0f;
constexpr float kWalkBeyondSq = 9.0f;
constexpr float kArrivedSq = 16.0f;
constexpr float kStartContactSq = 49.0f;
constexpr float kStartPlayerSq = 64.0f;
constexpr float kStartTogetherSq = 25.0f;
constexpr uint32_t kFarSpawnAfterFailures = 3;
constexpr uint32_t kSpawnFailureLogEvery = 20;
constexpr int32_t kBlipDisplay = 2;
constexpr int32_t kBlipColour = 2;
constexpr int32_t kRomanceBlipIcon = 21;
constexpr int32_t kMeetingBlipIcon = 37;
constexpr int32_t kAffinityPenalty = 6;
constexpr uint32_t kGrudgePenalty = 6;
constexpr int32_t kAffinityReward = 5;
constexpr uint32_t kGrudgeRelief = 5;
constexpr uint32_t kTalksReward = 2;
constexpr uint32_t kContactTalks = 3;
constexpr int32_t kContactAffinity = 16;
constexpr int32_t kDateAffinity = 45;


// The task is cancelled on the ped stored in runtime.contact, so this has to run before contact is
// pointed at another ped.
void CancelRuntimeTask(MeetingRuntime& runtime) {
    PedTaskRef ref{runtime.contact, runtime.task};
    CancelGivenTask(&ref);
    runtime.task = nullptr;
}

// The value -1 means no blip, which makes a second call harmless.
void RemoveRuntimeBlip(MeetingRuntime& runtime) {
    if (runtime.blip != -1) HostRemoveBlip(runtime.blip);
    runtime.blip = -1;
}

// The game's conversation involves the player: the player always takes part in one.
bool PlayerInHostTalk(HostPed* player) {
    return HostTalkActive() != 0 &&
           (HostTalkPartner() == player || static_cast<int32_t>(PedType(player)) < kFirstStreetPedType);
}

std::string IdentityLine(const char* what, uint32_t personId) { return std::string(what) + std::to_string(personId); }

// Counts a live appointment down: Scheduled until due, then Due until its window has run out (missed).
void CountDown(Appointment& a, const PersonRecord& person, uint32_t frameMs) {
    const uint32_t step = std::min(frameMs, kMaxCountdownStepMs);
    if (a.state == AppointmentState::Scheduled) {
        // A step equal to the time left already makes the appointment Due. The surplus is dropped:
        // with 100 ms left and a 250 ms step, the wait window still starts whole on the next
        // update.
        if (step < a.msUntilDue) {
            a.msUntilDue -= step;
        } else {
            a.msUntilDue = 0;
            a.state = AppointmentState::Due;
            saveDirty = 1;
        }
    } else if (a.state == AppointmentState::Due) {
        // The window shrinks only in the Due state, so time spent waiting early does not use it
        // up.
        if (step < a.msWaitWindow) {
            a.msWaitWindow -= step;
        } else {
            a.msWaitWindow = 0;
            a.state = AppointmentState::Ended;
            saveDirty = 1;
            ShowNotice(TranslateFormat("PHONE_MEETING_MISSED", DisplayName(person)));
        }
    }
}

// Once the player comes near, the point moves onto the sidewalk of the venue it lies near, or of the
// point itself.
void ResolveSidewalk(Appointment& a, MeetingRuntime& runtime, HostPed* player, const Vec3& playerAt, uint32_t now) {
    const Vec3 point{a.x, a.y, a.z};
    // Done once per runtime. The negated comparison also turns away a NaN distance, which a plain
    // >= test would let through.
    if (runtime.pointResolved || EntityArea(player) != 0 || !(DistanceSq(playerAt, point) < kResolveRangeSq)) return;
    if (!IsDeadlinePassed(now, runtime.nextResolveTick)) return;
    // Set before the search, so a failed search also waits a second before the next one.
    runtime.nextResolveTick = DeadlineAfter(now, kResolveRetryMs);
    Vec3 centre = point;
    float radius = kPointSidewalkRadius;
    float venueSq = 0.0f;
    if (const Venue* venue = FindNearestVenue(a.x, a.y, venueSq); venue != nullptr && venueSq < kVenueNearPointSq) {
        centre = {venue->x, venue->y, venue->z};
        radius = kVenueRadius;  // so that the point keeps the venue's name
    }
    Vec3 sidewalk;
    if (!FindSidewalkPoint(centre.x, centre.y, centre.z, player, &sidewalk, radius)) return;
    // The walk task and the blip were made for the old coordinates. KeepBlip adds a new blip in
    // the same update, and BringContact gives a new task when it next runs.
    CancelRuntimeTask(runtime);
    RemoveRuntimeBlip(runtime);
    a.x = sidewalk.x;
    a.y = sidewalk.y;
    a.z = sidewalk.z;
    saveDirty = 1;
    runtime.pointResolved = 1;
    char coordinates[96];
    std::snprintf(coordinates, sizeof coordinates, " x=%f y=%f z=%f", sidewalk.x, sidewalk.y, sidewalk.z);
    WriteLogLine(IdentityLine("MEETING sidewalk resolved identity=", a.personId) + coordinates);
}

void KeepBlip(const Appointment& a, MeetingRuntime& runtime, const PersonRecord& person) {
    // The game can drop a blip by itself. Its handle then has no index any more and is forgotten,
    // so that the next line adds a new one.
    if (runtime.blip != -1 && HostGetBlipIndex(runtime.blip) == -1) runtime.blip = -1;
    if (runtime.blip == -1) runtime.blip = HostAddCoordBlip(Vec3{a.x, a.y, a.z}, kBlipDisplay);
    // Adding can fail; the next update tries again.
    if (runtime.blip == -1) return;
    HostSetBlipColour(runtime.blip, kBlipColour);
    HostSetBlipFlag(runtime.blip);
    // Set on every update, so the icon follows a romance that begins while the appointment is
    // pending.
    HostSetBlipIcon(runtime.blip, person.romanceStage != 0 ? kRomanceBlipIcon : kMeetingBlipIcon);
}

// A wait task for the rest of the window, in slot 3.
HostTask* GiveWaitTask(HostPed* ped, uint32_t waitMs) {
    HostTask* task = HostAllocTask(HostWaitTaskSize);
    if (task == nullptr) return nullptr;
    HostConstructWaitTask(task, static_cast<int32_t>(waitMs));
    HostSetPrimaryTask(PedTaskManager(ped), task);
    return task;
}

// The contact's live, usable ped: moved near when far, walked to the point or kept waiting there,
// and the activity started once the player stands with it.
void BringContact(const HostPool* pool, HostPed* player, const Vec3& playerAt, Appointment& a, MeetingRuntime& runtime,
                  PersonRecord& person, const PedRef& ref, uint32_t now) {
    HostPed* ped = PedOfRef(pool, ref);
    HostTaskManager* manager = PedTaskManager(ped);
    if (manager == nullptr) return;
    // The person may have come back as a different ped. The old ped's task is released first, as
    // the runtime remembers one ped and one task.
    if (!(ref == runtime.contact)) {
        CancelRuntimeTask(runtime);  // the old ped's
        runtime.contact = ref;
        runtime.task = nullptr;
        runtime.waiting = 0;
    }
    const Vec3 point{a.x, a.y, a.z};
    Vec3 at = EntityPosition(ped);
    float d2 = DistanceSq(at, point);
    // Progress counts only when the squared distance falls by more than 4, so small shuffles do
    // not reset the stuck clock: from a best of 400 the contact must get below 396. A zero tick
    // means nothing was measured yet.
    if (runtime.bestTick == 0 || d2 + kCloserByMarginSq < runtime.bestDistanceSq) {
        runtime.bestDistanceSq = d2;
        runtime.bestTick = now;
    }
    // More than 4 units from the point and no real progress for 20 seconds.
    const bool stuck = d2 > kStuckNearSq && now - runtime.bestTick > kStuckMs;
    const bool offLevel = std::fabs(at.z - point.z) > kOffLevel;
    const bool held = runtime.task != nullptr && TaskPrimarySlot(manager, HostPlugInPrimarySlot) == runtime.task;

    const bool slotFree = TaskPrimarySlot(manager, HostPlugInPrimarySlot) == nullptr;
    // The ped is moved only where the player cannot see it, and only if its primary slot is empty
    // or holds the task given here, so that the game's own tasks are not disturbed. Being far, on
    // another level or stuck is each reason enough.
    if (DistanceSq(playerAt, point) < kMoveRangeSq && (d2 > kFarContactSq || offLevel || stuck) &&
        IsDeadlinePassed(now, runtime.nextMoveTick) && !IsVisibleToCamera(ped) && !IsPedBusy(ped) && (slotFree || held)) {
        // The search walks the path network: at most one a second.
        runtime.nextMoveTick = DeadlineAfter(now, kMoveRetryMs);
        Vec3 spot;
        if (FindHiddenSpawnPoint(point.x, point.y, point.z, player, &spot, false)) {
            // The walk was planned from the old place. With the task gone, the step further down
            // can give a new one from the new spot.
            CancelRuntimeTask(runtime);
            HostEntityTeleport(ped, spot);
            // Restarts the stuck clock from the new place; otherwise the contact could be judged
            // stuck again right after the move.
            runtime.bestTick = now;
            runtime.bestDistanceSq = DistanceSq(spot, point);
            CapturePedState(person, ped);
            WriteLogLine(IdentityLine("MEETING moved distant contact identity=", a.personId));
        }
    }
    // If the slot holds something else, the game has finished or replaced the task, so the pointer
    // is dropped. It is compared here and not read through, since the task may be gone.
    if (runtime.task != nullptr && TaskPrimarySlot(manager, HostPlugInPrimarySlot) != runtime.task) runtime.task = nullptr;

    // Measured again because the contact may just have been moved.
    at = EntityPosition(ped);
    d2 = DistanceSq(at, point);
    // More than 3 units away the contact walks; closer than that it waits for the rest of the
    // window. When a walk ends and its slot empties, a later update passes here again and gives
    // the wait.
    if (!IsPedBusy(ped) && TaskPrimarySlot(manager, HostPlugInPrimarySlot) == nullptr && runtime.task == nullptr &&
        std::fabs(at.z - point.z) <= kTaskLevel) {
        if (d2 > kWalkBeyondSq) {
            runtime.task = GiveGoToPointTask(ped, point.x, point.y, point.z);
            runtime.waiting = 0;
        } else {
            runtime.task = GiveWaitTask(ped, a.msWaitWindow);
            runtime.waiting = 1;
        }
    }
    // Within 4 units counts as arrived, and the mark keeps the notice from repeating if the
    // contact steps away and back.
    if (d2 <= kArrivedSq && !runtime.arrivedShown) {
        runtime.arrivedShown = 1;
        ShowNotice(TranslateFormat("PHONE_ARRIVED", DisplayName(person)));
    }
    // On foot and on the point's level, with the contact within 7 units of the point, the player
    // within 8, and the two within 5 of each other. The last test matters because both could stand
    // on opposite sides of the point.
    const bool together = !PedIsInVehicle(player) && std::fabs(at.z - point.z) <= kTaskLevel &&
                          std::fabs(playerAt.z - point.z) <= kTaskLevel && d2 <= kStartContactSq &&
                          DistanceSq(playerAt, point) <= kStartPlayerSq && DistanceSq(playerAt, at) <= kStartTogetherSq;
    // Arriving early starts nothing: the two can stand together while the appointment is
    // Scheduled, and the activity begins once it is Due.
    if (together && a.state == AppointmentState::Due && !runtime.started && IsVisibleToCamera(ped)) {
        // The wait is ended first so that the activity finds the ped without it. If the start
        // fails, a later update gives a new task and tries again.
        CancelRuntimeTask(runtime);
        runtime.started = StartActivity(a, person, ref) ? 1 : 0;
        if (runtime.started) {
            saveDirty = 1;
            phoneSession.phoneRedraw = 1;
            SaveArchive();
        }
    }
}

// No live ped: once the player is near the point, the person is restored at a spot hidden from him,
// at most every 3 s, from the third failed search on farther away.
void SpawnContact(HostPed* player, const Vec3& playerAt, const Appointment& a, MeetingRuntime& runtime, uint32_t now) {
    const Vec3 point{a.x, a.y, a.z};
    // There is one pending restore for all persons, so a contact waits while another person's is
    // still open.
    if (restoreSession.pendingRestore.personId != 0 || !(DistanceSq(playerAt, point) < kSpawnRangeSq)) return;
    if (!IsDeadlinePassed(now, runtime.nextSpawnTick)) return;
    runtime.nextSpawnTick = DeadlineAfter(now, kSpawnRetryMs);
    // The first three searches look near the point; after three failures the fourth and later ones
    // may look farther away.
    const bool far = runtime.spawnFailures >= kFarSpawnAfterFailures;
    Vec3 spot;
    if (!FindHiddenSpawnPoint(point.x, point.y, point.z, player, &spot, far)) {
        ++runtime.spawnFailures;
        // Logs the 1st, 20th, 40th failure and so on, not one line per attempt.
        if (runtime.spawnFailures == 1 || runtime.spawnFailures % kSpawnFailureLogEvery == 0) {
            WriteLogLine(IdentityLine("MEETING no safe arrival point identity=", a.personId));
        }
        return;
    }
    if (far) WriteLogLine(IdentityLine("MEETING arrival point relaxed identity=", a.personId));
    RequestRestore(a.personId, spot.x, spot.y, spot.z, false, true);
    runtime.spawnFailures = 0;
}

}  // namespace

void UpdateMeetings(const HostPool* pool, HostPed* player, uint32_t frameMs) {
    WorldRecord& world = worldRecord;
    const Vec3 playerAt = EntityPosition(player);
    const uint32_t partnerId = ActivityPartnerId();
    // Appointments added during the loop wait for the next update, and the second test in the loop
    // guards against the list becoming shorter.
    const size_t end = world.appointments.size();
    for (size_t i = 0; i < end && i < world.appointments.size(); ++i) {
        Appointment& a = world.appointments[i];
        // Ids count from 1, so zero and ids beyond the records are skipped before the id is used
        // as an index.
        if (a.personId == 0 || a.personId > PersonCount(world)) continue;
        // The lookup creates a default runtime on first use, so no separate setup step is needed.
        MeetingRuntime& runtime = meetingsSession.meetingRuntimes[a.personId];
        PersonRecord& person = world.persons[a.personId - 1];
        const uint32_t now = NowTick();
        // A dead person's appointment ends here without a missed notice, because CountDown then
        // finds it already Ended.
        if (!person.alive && IsAppointmentLive(a)) {
            a.state = AppointmentState::Ended;
            saveDirty = 1;
        }
        const bool isPartner = partnerId != 0 && a.personId == partnerId;
        // While the activity runs its window stands still. Otherwise it could end as missed during
        // the outing, and FinishMeeting accepts only a Due appointment.
        if (!isPartner) CountDown(a, person, frameMs);
        if (!IsAppointmentLive(a)) {
            CancelRuntimeTask(runtime);
            RemoveRuntimeBlip(runtime);
            continue;
        }
        // The point is settled before the blip, so a blip removed by the move is added again at
        // the new place in the same update.
        ResolveSidewalk(a, runtime, player, playerAt, now);
        KeepBlip(a, runtime, person);

        // Countdown and blip go on while the player is indoors or talking, but no ped is moved or
        // created then. The activity's partner is left to the activity.
        if (EntityArea(player) != 0 || !runtime.pointResolved || PlayerInHostTalk(player) || isPartner) continue;
        PedRef ref;
        if (FindPedOfPerson(a.personId, ref) && IsPedRefLive(pool, ref)) {
            HostPed* ped = PedOfRef(pool, ref);
            // The person does have a ped, only not a usable one, so the task is released and no
            // second ped is requested.
            if (!IsAmbientPed(ped, player) || PedIsInVehicle(ped) || EntityArea(ped) != 0 || PedHealth(ped) <= 0.0f) {
                CancelRuntimeTask(runtime);
                continue;
            }
            BringContact(pool, player, playerAt, a, runtime, person, ref, now);
        } else {
            SpawnContact(player, playerAt, a, runtime, now);
        }
    }
}

bool FinishMeeting(WorldRecord& world, Appointment& appointment, PersonRecord& person, bool success, bool romantic) {
    // Because both outcomes leave the Due state, a second call for the same appointment changes
    // nothing and returns false.
    if (appointment.state != AppointmentState::Due) return false;
    if (!success) {
        appointment.state = AppointmentState::Ended;
        person.affinity = std::max(person.affinity - kAffinityPenalty, -100);
        person.grudge = std::min(person.grudge + kGrudgePenalty, 100u);
        person.memoryFlags |= kMemoryArgument;
        return true;
    }
    appointment.state = AppointmentState::Met;
    person.affinity = std::min(person.affinity + kAffinityReward, 100);
    person.meetings = AddToCounter(person.meetings, 1);
    person.timesMet = AddToCounter(person.timesMet, 1);
    person.lastInteraction = InteractionKind::Outing;
    // The grudge is unsigned: 8 drops to 3, while 3 goes to 0 and does not wrap to a huge value.
    person.grudge = person.grudge > kGrudgeRelief ? person.grudge - kGrudgeRelief : 0;
    person.talks = AddToCounter(person.talks, kTalksReward);
    // Tested after the rewards, so this meeting counts: 1 talk and affinity 11 become 3 and 16,
    // which is just enough. Knowing the name is required either way, but one battery help replaces
    // both thresholds.
    if (HasDisclosure(person, kDisclosureName) &&
        (person.batteryHelps != 0 || (person.talks >= kContactTalks && person.affinity >= kContactAffinity))) {
        person.isContact = true;
    }
    // Uses the affinity already raised by 5, so a person at 40 reaches the needed 45 with this
    // very outing. Below that, the meeting still counts as a good outing but not as a date.
    if (romantic && person.isFemale && person.familyOrigin == 0 && !HasSpouse(person) &&
        person.affinity >= kDateAffinity) {
        person.goodDates = AddToCounter(person.goodDates, 1);
        person.romanceStage = std::min(person.romanceStage + 1, kMaxRomanceStage);
    }
    person.goodOutings = AddToCounter(person.goodOutings, 1);
    person.memoryFlags |= kMemoryGoodOuting;
    AddMail(world, person.id, "MAIL_GOOD_OUTING", false, MailKind::Outing, 0, false);
    return true;
}

void ClearMeetingRuntimes() {
    // The game's tasks and blips are released before the map is cleared, since the map holds the
    // handles needed to remove them.
    for (auto& [personId, runtime] : meetingsSession.meetingRuntimes) {
        CancelRuntimeTask(runtime);
        RemoveRuntimeBlip(runtime);
    }
    meetingsSession.meetingRuntimes.clear();
}

void ResetMeetingRuntime(uint32_t personId) {
    const auto entry = meetingsSession.meetingRuntimes.find(personId);
    if (entry == meetingsSession.meetingRuntimes.end()) return;
    CancelRuntimeTask(entry->second);
    RemoveRuntimeBlip(entry->second);
    // The entry stays in the map with default values, so the next appointment resolves its point
    // anew and can show its arrival notice again.
    entry->second = MeetingRuntime{};
}
