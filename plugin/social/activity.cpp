/*
 * Runs the one outing the player can share with a person after a meeting: a walk, a meal, a drive
 * or a pool game. StartActivity fills the single ActivityState, UpdateActivity advances it by
 * elapsed time, distance and replies, and the player's choices arrive through
 * ChooseActivityAction. A personId of 0 means that no activity runs, and the other functions test
 * this before they touch the partner's record. EndActivity wipes the whole state, so its callers
 * speak their lines before it and return soon after it.
 */
#include "plugin/social/activity.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "plugin/core/lowbias32.h"
#include "plugin/core/notice.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/audio.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/social/invitations.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/meal_scene.h"
#include "plugin/social/meetings.h"
#include "plugin/social/messages.h"
#include "plugin/social/routines.h"
#include "plugin/social/speech.h"

ActivitySession activitySession;

namespace {

constexpr uint32_t kMaxAnger = 30;   // ends from this much on
constexpr uint32_t kMaxGrudge = 40;
constexpr uint32_t kPoolStatA = 196, kPoolStatB = 197;
constexpr uint32_t kFirstChatMs = 22000;
constexpr uint32_t kChatEveryMs = 25000;
constexpr uint32_t kFollowEveryMs = 3000;
constexpr uint32_t kRestoreRetryMs = 3000;
// The most one update adds to the activity's time, however long the gap since the last one.
constexpr uint32_t kMaxStepMs = 250;
constexpr uint32_t kReplyGapMs = 2800;
constexpr uint32_t kLeaveVehicleMs = 10000;
constexpr int32_t kReplyGesture = 0x0C;
// The limits ending in Sq are squares, to be compared with DistanceSq without taking a root: 150
// units apart is 22500 here.
constexpr float kLeftBehindSq = 150.0f * 150.0f;
constexpr float kFollowBeyondSq = 16.0f;
constexpr float kChatRangeSq = 25.0f * 25.0f;
constexpr float kDoneRangeSq = 10.0f * 10.0f;
// A speed of 0.03, squared.
constexpr float kStandingSpeedSq = 0.0009f;
constexpr float kMaxDriveStep = 20.0f;
constexpr float kDriveGoal = 500.0f;
constexpr uint32_t kDriveMinMs = 45000;
constexpr float kMaxWalkStep = 5.0f;
constexpr float kWalkGoal = 150.0f;
constexpr uint32_t kDoneMinMs = 30000;
constexpr uint32_t kDoneReplies = 2;

ActivityState& State() { return activitySession.activityState; }

// Person ids start at 1 and index the list at id - 1, so this may be called only while an activity
// runs; an id of 0 would index outside the list.
PersonRecord& Partner() { return worldRecord.persons[State().personId - 1]; }

bool IsStanding(HostEntity* entity) {
    const Vec3 v = EntityVelocity(entity);
    return v.x * v.x + v.y * v.y + v.z * v.z < kStandingSpeedSq;
}

float Distance(const Vec3& a, const Vec3& b) { return std::sqrt(DistanceSq(a, b)); }

// The activity ends quietly when the partner's meeting is over or the partner has turned against
// the player, or its time is up.
bool MustEndQuietly(const PersonRecord& person, const ActivityState& s) {
    const uint32_t limit = s.kind == ActivityKind::Pool ? kPoolActivityLimitMs : kActivityLimitMs;
    return !HasLiveAppointment(worldRecord, s.personId) || !person.alive || !person.hasPresence || person.blocked != 0 ||
           person.robbed != 0 || person.anger >= kMaxAnger || person.grudge >= kMaxGrudge || s.elapsedMs > limit;
}

// The player takes part in a conversation of the game's own.
bool PlayerInHostTalk(HostPed* player) {
    return HostTalkActive() != 0 &&
           (HostTalkPartner() == player || static_cast<int32_t>(PedType(player)) < kFirstStreetPedType);
}

// A lost partner: the ped the person is bound to now, or a restore near the player (a search at most
// every 3 s: it walks the path network).
void FindPartnerAgain(const HostPool* pool, HostPed* player, uint32_t now) {
    ActivityState& s = State();
    PedRef ref;
    // When the person is already bound to a live ped, that ped becomes the partner and the next
    // update goes on with it.
    if (FindPedOfPerson(s.personId, ref) && IsPedRefLive(pool, ref)) {
        s.partner = ref;
        return;
    }
    // A restore that is already pending, for this person or another, is not replaced.
    if (restoreSession.pendingRestore.personId != 0 || !IsDeadlinePassed(now, s.nextRestoreTick)) return;
    // Set before the search, so that a search that finds no place also waits the full 3 s.
    s.nextRestoreTick = DeadlineAfter(now, kRestoreRetryMs);
    const Vec3 at = EntityPosition(player);
    Vec3 spot;
    if (FindHiddenSpawnPoint(at.x, at.y, at.z, player, &spot, false)) {
        RequestRestore(s.personId, spot.x, spot.y, spot.z, false, true);
    }
}

// Both on foot and apart: the partner walks to the player, every 3 s anew.
void Follow(HostPed* player, HostPed* partner, float d2, uint32_t now) {
    ActivityState& s = State();
    // Closer than 4 units the partner is left alone: 3 apart gives 9, which is not above 16, while
    // 5 apart gives 25 and starts a walk.
    if (PedIsInVehicle(player) || PedIsInVehicle(partner) || !(d2 > kFollowBeyondSq)) return;
    if (!IsDeadlinePassed(now, s.nextFollowTick)) return;
    // The state remembers one task only, so the old one is cancelled before its pointer is
    // overwritten below.
    CancelActivityPartnerTask();
    const Vec3 at = EntityPosition(player);
    // The goal is where the player stands at this moment, not the player, which is why the task
    // has to be renewed.
    s.task = GiveGoToPointTask(partner, at.x, at.y, at.z);
    s.nextFollowTick = DeadlineAfter(now, kFollowEveryMs);
}

// Now and then the partner says something: a memory of the player, or a plain line.
void Chat(HostPed* player, float d2, uint32_t now) {
    ActivityState& s = State();
    // The deadline moves on only when a line is spoken. A partner who was out of range when it
    // passed therefore speaks as soon as they are near again.
    if (!IsDeadlinePassed(now, s.nextChatTick) || !(d2 < kChatRangeSq) || PlayerInHostTalk(player)) return;
    s.nextChatTick = DeadlineAfter(now, kChatEveryMs);
    const PersonRecord& person = Partner();
    const char* memory = GetMemoryKey(person);
    SaySpeechLine(person, memory[0] != '\0' ? memory : "ACT_COMPANION_CHAT");
}

// The drive: the partner boards the player's standing car, the distance driven together counts, and
// the drive is done once far enough and long enough with the car standing or left. Before boarding
// and after leaving the car the partner follows on foot as in every other activity.
void UpdateDrive(HostPed* player, HostPed* partner, float d2, uint32_t now) {
    ActivityState& s = State();
    const Vec3 playerAt = EntityPosition(player);
    HostVehicle* driven = PlayerVehicleDrivenBy(player);
    // Boarding waits until no task of the activity is left, so a walk given by Follow finishes or
    // is dropped first.
    if (driven != nullptr && !PedIsInVehicle(partner) && IsStanding(driven) && FindFreePassengerSeat(driven) >= 0 &&
        s.task == nullptr) {
        const HostPool* vehicles = HostVehiclePool();
        if (!IsPoolUsable(vehicles)) return;
        const int32_t index = VehiclePoolIndex(vehicles, driven);
        if (index < 0) return;
        HostTask* task = HostAllocTask(HostEnterAsPassengerTaskSize);
        if (task == nullptr) return;
        HostConstructEnterAsPassengerTask(task, driven, FindFreePassengerSeat(driven));
        HostSetPrimaryTask(PedTaskManager(partner), task);
        s.task = task;
        s.vehicle = MakeVehicleRef(vehicles, static_cast<uint32_t>(index));
        // Set when the boarding task is given, not when the partner sits. The position is taken
        // here too, so that the distance starts at the car and not where the activity began.
        s.stage = ActivityStage::Boarded;
        s.lastPosition = playerAt;
        return;
    }
    // Also the path while the partner is still getting in. Follow does nothing as long as the
    // player is in a vehicle, so it does not cancel the boarding task; once the player steps out,
    // the partner walks to them instead.
    if (s.stage == ActivityStage::Running || !PedIsInVehicle(partner)) {
        Follow(player, partner, d2, now);
        Chat(player, d2, now);
        return;
    }
    const HostPool* vehicles = HostVehiclePool();
    if (!IsVehicleHandleValid(vehicles, s.vehicle) || PedVehicle(partner) != VehicleOfRef(vehicles, s.vehicle)) {
        EndActivity(true);  // in another car, or the car is gone
        return;
    }
    HostVehicle* car = VehicleOfRef(vehicles, s.vehicle);
    if (driven == car) {
        const float step = Distance(playerAt, s.lastPosition);
        // A jump of 20 units or more between two updates is not driving and is left out, but the
        // position still moves on, so only that jump is lost: steps of 3, 25 and 4 add 7.
        if (step < kMaxDriveStep) s.travelled += step;
        s.lastPosition = playerAt;
    }
    // Reached only with the partner in the car. A null driven means the player has left the wheel,
    // which ends the drive even if the car still rolls.
    if (s.travelled >= kDriveGoal && s.elapsedMs > kDriveMinMs && (driven == nullptr || IsStanding(car))) {
        CompleteActivity(player);
        return;
    }
    Chat(player, d2, now);
}

}  // namespace

uint32_t ActivityPartnerId() { return State().personId; }

void CancelActivityPartnerTask() {
    ActivityState& s = State();
    // The task is named together with the ped it was given to, and forgotten here whatever the
    // cancelling did, so no old pointer stays in the state.
    PedTaskRef ref{s.partner, s.task};
    CancelGivenTask(&ref);
    s.task = nullptr;
}

bool StartActivity(const Appointment& appointment, PersonRecord& person, const PedRef& partner) {
    // One activity at a time, and none during a LIFE encounter. Every refusal comes before the
    // first change, so a false return leaves the routine walk, the state and the phone as they
    // were.
    if (State().personId != 0 || LifeEncounterPersonId() != 0) return false;
    if (!person.alive || !person.hasPresence || person.blocked != 0 || person.robbed != 0 || person.anger >= kMaxAnger ||
        person.grudge >= kMaxGrudge) {
        return false;
    }
    ReleaseRoutinePed(person.id);
    const uint32_t now = NowTick();
    ActivityState& s = State();
    s = ActivityState{};
    s.personId = person.id;
    s.partner = partner;
    s.kind = appointment.activity;
    s.startTick = now;
    s.lastTick = now;
    s.nextChatTick = DeadlineAfter(now, kFirstChatMs);
    // The sum of both stats at the start. UpdateActivity completes a pool game once the sum is
    // higher: 4 + 7 gives a goal of 11, and 12 completes it.
    s.poolGoal = HostGetStat(kPoolStatA) + HostGetStat(kPoolStatB);
    if (HostPed* player = HostGetPlayerPed()) s.lastPosition = EntityPosition(player);
    phoneState.contact = person.id;
    const char* opening = "ACT_WALK_START";
    if (s.kind == ActivityKind::Meal) opening = "ACT_MEAL_START";
    if (s.kind == ActivityKind::Pool) opening = "ACT_POOL_START";
    if (s.kind == ActivityKind::Drive) opening = "ACT_DRIVE_START";
    SaySpeechLine(person, opening);
    ShowNotice("ACT_CONTROLS");
    return true;
}

void UpdateActivity(const HostPool* pool, HostPed* player) {
    ActivityState& s = State();
    if (s.personId == 0) return;
    // From this stage on the meal scene has its own update; the time limit and the partner checks
    // below no longer run.
    if (s.stage >= ActivityStage::MealScene) {
        UpdateMealScene(pool, player);
        return;
    }
    const uint32_t now = NowTick();
    // The unsigned difference stays right when the tick counter wraps. A gap of 4000 ms counts as
    // 250, so a stall does not use up the activity's time.
    s.elapsedMs += std::min(now - s.lastTick, kMaxStepMs);
    s.lastTick = now;
    if (MustEndQuietly(Partner(), s)) {
        EndActivity(false);
        return;
    }
    // Tested before the area and partner checks, so a finished game counts even when the partner's
    // ped is lost or the player is in another area.
    if (s.kind == ActivityKind::Pool && HostGetStat(kPoolStatB) + HostGetStat(kPoolStatA) > s.poolGoal) {
        CompleteActivity(player);  // a game at the pool table was played
        return;
    }
    // Nothing is done with the partner here, but the time above has already gone on, so the limits
    // still apply.
    if (EntityArea(player) != 0) return;
    if (!IsPedRefLive(pool, s.partner)) {
        FindPartnerAgain(pool, player, now);
        return;
    }
    HostPed* partner = PedOfRef(pool, s.partner);
    if (!IsAmbientPed(partner, player) || IsPedReserved(partner)) {
        EndActivity(false);  // the game has taken the partner
        return;
    }
    HostTaskManager* manager = PedTaskManager(partner);
    // The task counts as the activity's own only while it is still in the plug-in's slot. The
    // remembered pointer is compared, never followed, since the game may have freed the task.
    const bool held = s.task != nullptr && manager != nullptr && TaskPrimarySlot(manager, HostPlugInPrimarySlot) == s.task;
    if (!held) s.task = nullptr;
    // A partner occupied by something else pauses following, talk and progress without ending the
    // activity.
    if (IsPedBusy(partner) || (IsTaskSlotTaken(partner) && !held)) return;

    const Vec3 playerAt = EntityPosition(player);
    const float d2 = DistanceSq(playerAt, EntityPosition(partner));
    if (d2 > kLeftBehindSq) {
        EndActivity(true);
        ShowNotice("ACT_LEFT_BEHIND");
        return;
    }
    if (s.kind == ActivityKind::Drive) {
        UpdateDrive(player, partner, d2, now);
        return;
    }
    if (s.kind == ActivityKind::Walk && !PedIsInVehicle(player)) {
        const float step = Distance(playerAt, s.lastPosition);
        // Counts only with the partner within 25 units, and not for steps of 5 or more, so running
        // ahead alone or being moved by the game adds nothing.
        if (step < kMaxWalkStep && d2 < kChatRangeSq) s.travelled += step;
        s.lastPosition = playerAt;
    }
    Follow(player, partner, d2, now);
    // Each kind of reply has one bit, so this counts different replies, not how often the player
    // spoke.
    const uint32_t replies = static_cast<uint32_t>(std::popcount(s.repliesUsed));
    const bool done = replies >= kDoneReplies && d2 < kDoneRangeSq && s.elapsedMs >= kDoneMinMs;
    // A pool game is missing here because only the stats above complete it.
    if ((s.kind == ActivityKind::Meal && done) || (s.kind == ActivityKind::Walk && done && s.travelled >= kWalkGoal)) {
        CompleteActivity(player);
        return;
    }
    Chat(player, d2, now);
}

// True means that the choice belonged to this activity, even when nothing came of it, as during
// the meal scene or when a reply was refused.
bool ChooseActivityAction(uint32_t personId, uint32_t choice) {
    ActivityState& s = State();
    if (personId == 0 || personId != s.personId) return false;
    if (s.stage >= ActivityStage::MealScene) return true;
    const uint32_t now = NowTick();
    // Only a meal gives choice 0 this meaning; in the other activities it falls through to the
    // replies below.
    if (s.kind == ActivityKind::Meal && choice == 0) {
        s.stage = ActivityStage::MealScene;
        s.mealTick = now;
        const HostPool* pool = HostPedPool();
        PlayEatAnimation(pool, s.partner);
        if (HostPed* player = HostGetPlayerPed(); player != nullptr && IsPoolUsable(pool)) {
            const int32_t index = PedPoolIndex(pool, player);
            if (index >= 0) PlayEatAnimation(pool, MakePedRef(pool, static_cast<uint32_t>(index)));
        }
        SaySpeechLine(Partner(), "ACT_MEAL_SCENE");
        PlayVoiceClip(DealVoiceClip(VoiceClipCategory::GreetFriend, now));
        return true;
    }
    // The line comes first because EndActivity clears the person id that Partner needs. The save
    // follows at once, so the broken-off meeting is on disk.
    if (choice == 1) {
        SaySpeechLine(Partner(), "ACT_ABORT_ARGUMENT");
        EndActivity(true);
        SaveArchive();
        return true;
    }
    // Choices other than 1 and 2 give the catch-up first and the joke once that has been said.
    const bool catchUpSaid = (s.repliesUsed & (1u << static_cast<uint32_t>(ActivityReplyKind::CatchUp))) != 0;
    const ActivityReplyKind reply = choice == 2     ? ActivityReplyKind::Listen
                                    : catchUpSaid ? ActivityReplyKind::Joke
                                                  : ActivityReplyKind::CatchUp;
    SayActivityReply(static_cast<uint32_t>(reply));
    return true;
}

void SayActivityReply(uint32_t kind) {
    ActivityState& s = State();
    const uint32_t now = NowTick();
    // The range check comes before the shifts below, which use kind as a bit number.
    if (s.personId == 0 || kind > static_cast<uint32_t>(ActivityReplyKind::Listen)) return;
    // Each kind works once per activity, with at least 2.8 s between two replies; anything else is
    // dropped without a word.
    if (now - s.lastReplyTick < kReplyGapMs || (s.repliesUsed & (1u << kind)) != 0) return;
    s.lastReplyTick = now;
    s.repliesUsed |= 1u << kind;
    const PersonRecord& person = Partner();
    const ActivityReplyKind reply = static_cast<ActivityReplyKind>(kind);
    // The same person with the same number of good outings always takes the joke the same way.
    const bool good = reply != ActivityReplyKind::Joke || Lowbias32(person.goodOutings + person.id) % 4 != 0;
    // Catching up, listening and a bad joke give 2 + 2 - 1 = 3.
    s.score += good ? 2 : -1;
    const char* line = "ACT_REPLY_CATCHUP";
    if (reply == ActivityReplyKind::Listen) line = "ACT_REPLY_LISTEN";
    if (reply == ActivityReplyKind::Joke) line = good ? "ACT_REPLY_JOKE" : "ACT_REPLY_BAD_JOKE";
    SaySpeechLine(person, line);
    const HostPool* pool = HostPedPool();
    if (IsPoolUsable(pool) && IsPedRefLive(pool, s.partner) && !PedIsInVehicle(PedOfRef(pool, s.partner))) {
        PlayGesture(pool, s.partner.poolIndex, s.partner.generation, s.partner.model, kReplyGesture);
    }
    const VoiceClipCategory category = reply == ActivityReplyKind::Joke ? VoiceClipCategory::Laugh : VoiceClipCategory::Brotherly;
    PlayVoiceClip(DealVoiceClip(category, now));
}

// Safe to call with no activity running. When failed is true the meeting is closed as well and the
// world marked dirty, but saving is left to the caller.
void EndActivity(bool failed) {
    ActivityState& s = State();
    if (s.personId == 0) return;
    // The screen was faded out by the meal scene and the stage that tells so is wiped below, so it
    // must come back here.
    if (s.stage == ActivityStage::MealSceneFaded) FadeScreen(false);
    // Needs the partner and task still in the state, and frees the task slot that the
    // leave-vehicle check below looks at.
    CancelActivityPartnerTask();
    WorldRecord& world = worldRecord;
    if (failed && s.personId <= PersonCount(world)) {
        PersonRecord& person = world.persons[s.personId - 1];
        for (Appointment& a : world.appointments) {
            if (a.personId == s.personId) FinishMeeting(world, a, person, false, false);  // Due ones only
        }
        saveDirty = 1;
    }
    const HostPool* pool = HostPedPool();
    if (IsPoolUsable(pool) && IsPedRefLive(pool, s.partner)) {
        HostPed* partner = PedOfRef(pool, s.partner);
        // A partner left sitting in a car is told to get out, unless the game or another task has
        // hold of them.
        if (PedIsInVehicle(partner) && PedVehicle(partner) != nullptr && !IsPedBusy(partner) &&
            !IsTaskSlotTaken(partner) && !IsPedReserved(partner)) {
            if (HostTask* task = HostAllocTask(HostLeaveVehicleTaskSize)) {
                HostConstructLeaveVehicleTask(task, PedVehicle(partner));
                GivePedTimedTask(partner, task, kLeaveVehicleMs, false);
            }
        }
    }
    // Last, because every step above reads the state; from here on personId is 0 and a second call
    // does nothing.
    s = ActivityState{};
}
