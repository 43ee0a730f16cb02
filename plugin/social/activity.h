// The shared activity: the one meal, pool game, drive or walk the player and a contact do together
// after they have met. Its start, its per-frame rules (time limits, keeping the partner near, the
// drive and walk goals, the partner's chat lines, when it is done or lost), the three talk replies
// the player can choose during it, and its end. A goal reached goes to CompleteActivity
// (meal_scene.h), which decides whether the outing was good.
#pragma once

#include <cstdint>

#include "plugin/core/point.h"
#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

// Running; Boarded once the drive's partner was told to board (it stays so for the rest of the
// drive); from MealScene on the meal scene runs.
enum class ActivityStage : uint32_t { Running = 0, Boarded = 1, MealScene = 10, MealSceneFaded = 11 };
// Each may be said once per activity.
enum class ActivityReplyKind : uint32_t { CatchUp = 0, Joke = 1, Listen = 2 };

inline constexpr uint32_t kActivityLimitMs = 540000;      // 9 minutes
inline constexpr uint32_t kPoolActivityLimitMs = 2700000;  // 45 minutes

// The one running activity; all zero = none. Nothing of it is saved.
struct ActivityState {
    uint32_t personId = 0;  // the partner; 0 = no activity
    ActivityKind kind = ActivityKind::Meal;
    ActivityStage stage = ActivityStage::Running;
    uint32_t repliesUsed = 0;  // bits 1 << ActivityReplyKind already said
    int32_t score = 0;         // +2 per good reply, -1 for a failed joke
    PedRef partner;
    PedRef vehicle;            // the car the drive's partner boards
    HostTask* task = nullptr;  // the task given to the partner in slot 3
    uint32_t startTick = 0;
    uint32_t nextFollowTick = 0;
    uint32_t nextChatTick = 0;
    uint32_t lastReplyTick = 0;
    uint32_t elapsedMs = 0;  // at most 250 ms counted per update
    uint32_t lastTick = 0;
    Vec3 lastPosition;       // the player's position last sampled (walk, drive)
    float travelled = 0;     // distance travelled together (walk, drive)
    float poolGoal = 0;      // the pool statistics' sum at the start
    uint32_t mealTick = 0;   // when the meal scene began
    uint32_t nextRestoreTick = 0;  // no search for a spot to restore a lost partner at before it
    uint8_t noMoneyShown = 0;      // the player was told once that he cannot pay the meal
};

// The running game's: the reset ends the activity (EndActivity(false)) and starts it anew.
struct ActivitySession {
    ActivityState activityState;
};
extern ActivitySession activitySession;

// Starts the activity of the appointment with the person and its ped; false while an activity or a
// LIFE encounter runs, or when the person is dead, unseen, blocked, robbed, angry (30) or holds a
// grudge (40).
bool StartActivity(const Appointment& appointment, PersonRecord& person, const PedRef& partner);
// The per-frame step; nothing without an activity.
void UpdateActivity(const HostPool* pool, HostPed* player);

// The partner of the running activity, 0 while none runs.
uint32_t ActivityPartnerId();
// The player's talk key during the activity (0 Greet, 1 Provoke, 2 Defuse): false when the person
// is not the partner (the caller goes on as usual), true when the activity took the key.
bool ChooseActivityAction(uint32_t personId, uint32_t choice);
// One talk reply of the player (0 catch up, 1 joke, 2 listen): nothing without an activity, for a
// kind said already, or within 2.8 s of the last reply.
void SayActivityReply(uint32_t kind);
// Ends the running activity, with its failure penalties when failed; nothing without one. Does not
// save.
void EndActivity(bool failed);
// Takes back the task given to the partner while the partner still holds it.
void CancelActivityPartnerTask();
