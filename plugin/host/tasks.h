// Steering pedestrians with the game's own task objects. The plug-in installs its tasks in primary
// slot 3 and its gestures (and the meal animation) in secondary slot 4, remembers the ones it gave
// and takes them back only while the slot still holds that very task, so a task the game replaced
// is never touched.
//
// A task object comes from the game's task allocator and belongs to the game once installed; the
// game offers no way to free one that was built and never installed. Every operation here therefore
// makes all the checks that could refuse a gift before it allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"

// A task given in primary slot 3 for a limited time.
struct TimedTaskEntry {
    PedRef ped;
    HostTask* task = nullptr;
    uint32_t expiry = 0;   // tick
    bool hostile = false;  // an attack: the Defuse action may withdraw it
};

// A gesture (or the meal animation) given in secondary slot 4.
struct GestureEntry {
    PedRef ped;
    HostTask* task = nullptr;
    uint32_t expiry = 0;  // tick
};

inline constexpr size_t kMaxGestures = 8;
inline constexpr uint32_t kGestureMs = 1300;
inline constexpr uint32_t kFleeMs = 15000;
inline constexpr uint32_t kAttackMs = 15000;
inline constexpr uint32_t kComplyMs = 4000;
inline constexpr uint32_t kWaitTroubleMs = 6000;

// What the plug-in gave and still tracks, for the running game: a session reset withdraws all of it
// (ExpireTimedTasks and ExpireGestures with all) before it starts the lists anew.
struct TasksSession {
    std::vector<TimedTaskEntry> timedTasks;
    std::vector<GestureEntry> gestures;
};
extern TasksSession tasksSession;

// The ped is an object of the game's ped pool (a slot start inside the pool's array).
bool IsPedPoolObject(HostPed* ped);
// The ped has a task manager and its primary slot 3 is empty.
bool HasFreeTaskSlot(HostPed* ped);

// Installs a task the caller built in slot 3 and tracks it until now + durationMs. False when the
// ped is not an object of the ped pool or has no task manager; the task is then not installed, so a
// caller checks IsPedPoolObject before it allocates.
bool GivePedTimedTask(HostPed* ped, HostTask* task, uint32_t durationMs, bool hostile);
// Walk to the point; not tracked: the caller keeps the task and takes it back itself. Null when the
// ped is busy, slot 3 is taken or the game gives no task.
HostTask* GiveGoToPointTask(HostPed* ped, float x, float y, float z);
bool GiveFleeTask(HostPed* ped, HostPed* threat);
// typeTest: the ped must be of a type that fights back; otherwise it must be one that can talk. The
// attack lasts durationMs (the mugging's runs 45 s, every other 15 s).
bool GiveAttackTask(HostPed* ped, HostPed* target, bool typeTest, uint32_t durationMs = kAttackMs);
bool GiveComplyTask(HostPed* ped);
// Keeps a scene's ped standing by with a wait task in *slot. True while all is well and for the
// first 6 s of trouble (busy, slot 3 taken by another task, no task to be had); *troubleSince holds
// when the trouble began (0 = none).
bool KeepPedWaiting(HostPed* ped, HostTask** slot, uint32_t* troubleSince, uint32_t waitMs);
// A gesture for 1.3 s in slot 4 of a live ped that has a render object (PlaySecondaryTask).
void PlayGesture(const HostPool* pool, uint32_t poolIndex, uint32_t generation, int32_t model, int32_t gesture);
// Builds a task of taskSize with construct(task, context) and installs it in secondary slot 4 of the
// referenced ped, tracked in the gesture list until now + durationMs (gestures, the meal animation).
// Every refusal comes before the task is allocated: the pool not usable, the reference not live,
// the list full, no task manager, slot 4 taken, or no task from the game; then false.
bool PlaySecondaryTask(const HostPool* pool, const PedRef& ped, uint32_t taskSize, uint32_t durationMs,
                       void (*construct)(HostTask* task, const void* context), const void* context);
// Empties slot 3 when the referenced ped still holds the referenced task; the task becomes null in
// every case.
void CancelGivenTask(PedTaskRef* ref);
// The Defuse action: withdraws a hostile timed task of that ped while slot 3 still holds it. True
// when an entry was found.
bool WithdrawHostileTask(const HostPool* pool, const PedRef& ped);

void ExpireTimedTasks(const HostPool* pool, bool all);
void ExpireGestures(const HostPool* pool, bool all);

// No task manager, or primary slot 3 holds a task.
bool IsTaskSlotTaken(HostPed* ped);
// Held by the game, in the game's own conversation with the player, or running a task of its own
// (primary slots 0..2).
bool IsPedBusy(HostPed* ped);
// A civilian of a talking type with empty hands and no weapon carried.
bool CanPedTalk(HostPed* ped);
// Ped types that may be robbed and fight back: 4, 5, 7..17, 20..22, and not held by the game.
bool IsEligiblePedType(HostPed* ped);
