/*
 * Installs tasks on peds, records what it gave, and later takes it back by comparing pointers. A
 * giving function runs its checks, allocates, constructs, installs and, for timed tasks and
 * gestures, appends an entry with a ped reference and a deadline to tasksSession. The expire
 * functions walk those lists, drop entries whose ped or slot no longer matches, and empty the slot
 * of those that are due. Walk and wait tasks stay out of the lists, so their callers hold the
 * pointer themselves. The predicates at the end decide which peds qualify.
 */
#include "plugin/host/tasks.h"

#include "plugin/host/game.h"
#include "plugin/core/ticks.h"

TasksSession tasksSession;

namespace {

constexpr uint32_t kWeaponSlots = 13;
// Valid slots are 0..12, so 13 is the first index past the end.
constexpr uint8_t kNoWeaponSlot = 13;
constexpr uint32_t kBareHandsMax = 1;
constexpr uint32_t kFirstWeapon = 2;
constexpr uint32_t kLastCarriedWeapon = 46;
constexpr uint16_t kGestureClearBits = 0x0002;
constexpr uint16_t kGestureSetBits = 0x0018;

HostTask*& PlugInPrimary(HostTaskManager* manager) { return TaskPrimarySlot(manager, HostPlugInPrimarySlot); }
HostTask*& PlugInSecondary(HostTaskManager* manager) { return TaskSecondarySlot(manager, HostPlugInSecondarySlot); }

// Every check that could refuse a tracked gift, made before anything is allocated.
bool CanTrackTask(HostPed* ped) { return IsPedPoolObject(ped) && PedTaskManager(ped) != nullptr; }

// Call only after CanTrackTask has passed: a negative pool index would turn into a huge unsigned
// one here, and the manager is used without a null test. The pointer stored in the entry serves
// later as the task's identity.
void InstallTracked(HostPed* ped, HostTask* task, uint32_t durationMs, bool hostile) {
    const HostPool* pool = HostPedPool();
    const uint32_t index = static_cast<uint32_t>(PedPoolIndex(pool, ped));
    HostSetPrimaryTask(PedTaskManager(ped), task);
    tasksSession.timedTasks.push_back({MakePedRef(pool, index), task, DeadlineAfter(NowTick(), durationMs), hostile});
}

// The slot's ped when the entry still names it; null otherwise.
HostPed* LivePedOf(const HostPool* pool, bool poolUsable, const PedRef& ref) {
    // Callers work out poolUsable once, before their loops. It must be tested first because
    // IsPedRefLive reads the pool.
    if (!poolUsable || !IsPedRefLive(pool, ref)) return nullptr;
    return PedOfRef(pool, ref);
}

}  // namespace

bool IsPedPoolObject(HostPed* ped) {
    const HostPool* pool = HostPedPool();
    return ped != nullptr && IsPoolUsable(pool) && PedPoolIndex(pool, ped) >= 0;
}

bool HasFreeTaskSlot(HostPed* ped) {
    HostTaskManager* manager = PedTaskManager(ped);
    return manager != nullptr && PlugInPrimary(manager) == nullptr;
}

// Neither a busy ped nor an occupied slot 3 is refused here; callers that care must test both
// beforehand.
bool GivePedTimedTask(HostPed* ped, HostTask* task, uint32_t durationMs, bool hostile) {
    if (!CanTrackTask(ped)) return false;
    InstallTracked(ped, task, durationMs, hostile);
    return true;
}

HostTask* GiveGoToPointTask(HostPed* ped, float x, float y, float z) {
    // The null test comes first because the other two checks read the ped.
    if (ped == nullptr || IsPedBusy(ped) || !HasFreeTaskSlot(ped)) return nullptr;
    HostTask* task = HostAllocTask(HostGoToPointTaskSize);
    if (task == nullptr) return nullptr;
    HostConstructGoToPointTask(task, Vec3{x, y, z});
    HostSetPrimaryTask(PedTaskManager(ped), task);
    return task;
}

bool GiveFleeTask(HostPed* ped, HostPed* threat) {
    if (!CanTrackTask(ped) || IsPedBusy(ped) || !HasFreeTaskSlot(ped)) return false;
    HostTask* task = HostAllocTask(HostFleeTaskSize);
    if (task == nullptr) return false;
    HostConstructFleeTask(task, threat);
    InstallTracked(ped, task, kFleeMs, false);
    return true;
}

bool GiveAttackTask(HostPed* ped, HostPed* target, bool typeTest, uint32_t durationMs) {
    if (!CanTrackTask(ped)) return false;
    // With typeTest an armed ped of type 7 passes; without it CanPedTalk turns that ped away for
    // its type alone.
    if (typeTest ? !IsEligiblePedType(ped) : !CanPedTalk(ped)) return false;
    if (IsPedBusy(ped) || !HasFreeTaskSlot(ped)) return false;
    HostTask* task = HostAllocTask(HostAttackTaskSize);
    if (task == nullptr) return false;
    HostConstructAttackTask(task, target, static_cast<int32_t>(durationMs));
    // The duration goes both into the task and into the tracked deadline. The hostile mark is what
    // lets WithdrawHostileTask find this entry.
    InstallTracked(ped, task, durationMs, true);
    return true;
}

// IsPedBusy is not consulted, so a ped running a task in primary slots 0..2 can still be made to
// comply.
bool GiveComplyTask(HostPed* ped) {
    if (!CanTrackTask(ped) || !HasFreeTaskSlot(ped)) return false;
    HostTask* task = HostAllocTask(HostComplyTaskSize);
    if (task == nullptr) return false;
    HostConstructComplyTask(task);
    InstallTracked(ped, task, kComplyMs, false);
    return true;
}

bool KeepPedWaiting(HostPed* ped, HostTask** slot, uint32_t* troubleSince, uint32_t waitMs) {
    HostTaskManager* manager = PedTaskManager(ped);
    if (manager == nullptr) return false;
    HostTask* held = PlugInPrimary(manager);
    if (held == *slot) {
        if (!IsPedBusy(ped)) {
            *troubleSince = 0;
            return true;
        }
    } else if (held == nullptr && !IsPedBusy(ped)) {
        // A failed allocation falls through to the trouble timer below instead of failing at once.
        if (HostTask* task = HostAllocTask(HostWaitTaskSize)) {
            HostConstructWaitTask(task, static_cast<int32_t>(waitMs));
            HostSetPrimaryTask(manager, task);
            *slot = task;
            *troubleSince = 0;
            return true;
        }
    }
    const uint32_t now = NowTick();
    if (*troubleSince == 0) *troubleSince = now;
    // Unsigned subtraction stays right when the tick counter wraps. With trouble since 10000, tick
    // 15999 still gives true and 16000 gives false; it then stays false until a good call zeroes
    // the timer.
    return now - *troubleSince < kWaitTroubleMs;
}

void PlayGesture(const HostPool* pool, uint32_t poolIndex, uint32_t generation, int32_t model, int32_t gesture) {
    const PedRef ref{poolIndex, generation, model};
    if (!IsPoolUsable(pool) || !IsPedRefLive(pool, ref)) return;
    if (EntityRenderObject(PoolPed(pool, poolIndex)) == nullptr) return;
    // The lambda captures nothing, so it converts to a plain function pointer, and the gesture
    // number travels through context. Passing the address of a parameter works because construct
    // runs before PlaySecondaryTask returns.
    PlaySecondaryTask(pool, ref, HostGestureTaskSize, kGestureMs,
                      [](HostTask* task, const void* id) { HostConstructGestureTask(task, *static_cast<const int32_t*>(id)); },
                      &gesture);
}

bool PlaySecondaryTask(const HostPool* pool, const PedRef& ped, uint32_t taskSize, uint32_t durationMs,
                       void (*construct)(HostTask* task, const void* context), const void* context) {
    if (!IsPoolUsable(pool) || !IsPedRefLive(pool, ped)) return false;
    // A gesture counts towards the limit of 8 until ExpireGestures drops its entry, even if the
    // game has already replaced it.
    if (tasksSession.gestures.size() >= kMaxGestures) return false;
    HostTaskManager* manager = PedTaskManager(PedOfRef(pool, ped));
    if (manager == nullptr || PlugInSecondary(manager) != nullptr) return false;
    HostTask* task = HostAllocTask(taskSize);
    if (task == nullptr) return false;
    construct(task, context);
    HostSetSecondaryTask(manager, task);
    tasksSession.gestures.push_back({ped, task, DeadlineAfter(NowTick(), durationMs)});
    return true;
}

void CancelGivenTask(PedTaskRef* ref) {
    const HostPool* pool = HostPedPool();
    // Without this test a null task would compare equal to an empty slot 3.
    if (ref->task != nullptr) {
        if (HostPed* ped = LivePedOf(pool, IsPoolUsable(pool), ref->ped)) {
            HostTaskManager* manager = PedTaskManager(ped);
            if (manager != nullptr && PlugInPrimary(manager) == ref->task) HostSetPrimaryTask(manager, nullptr);
        }
    }
    ref->task = nullptr;
}

bool WithdrawHostileTask(const HostPool* pool, const PedRef& ped) {
    const bool usable = IsPoolUsable(pool);
    for (auto it = tasksSession.timedTasks.begin(); it != tasksSession.timedTasks.end(); ++it) {
        if (!it->hostile || !(it->ped == ped)) continue;
        if (HostPed* live = LivePedOf(pool, usable, it->ped)) {
            HostTaskManager* manager = PedTaskManager(live);
            if (manager != nullptr && PlugInPrimary(manager) == it->task) HostSetPrimaryTask(manager, nullptr);
        }
        // Erasing invalidates the iterator, so the function returns at once; one call withdraws at
        // most one entry.
        tasksSession.timedTasks.erase(it);
        return true;
    }
    return false;
}

// Compacts the list in place: kept never exceeds i, so no unread entry is overwritten. If the
// second of three entries is due, the third moves to index 1 and the list shrinks to 2. An
// unusable pool drops every entry without touching a ped.
void ExpireTimedTasks(const HostPool* pool, bool all) {
    const bool usable = IsPoolUsable(pool);
    const uint32_t now = NowTick();
    size_t kept = 0;
    for (size_t i = 0; i < tasksSession.timedTasks.size(); ++i) {
        const TimedTaskEntry entry = tasksSession.timedTasks[i];
        HostPed* ped = LivePedOf(pool, usable, entry.ped);
        if (ped == nullptr) continue;  // the ped is gone: nothing to withdraw
        HostTaskManager* manager = PedTaskManager(ped);
        if (manager == nullptr || PlugInPrimary(manager) != entry.task) continue;  // the game replaced it
        // A ped the game has reserved loses its task before the deadline.
        if (all || IsDeadlinePassed(now, entry.expiry) || IsPedReserved(ped)) {
            HostSetPrimaryTask(manager, nullptr);
            continue;
        }
        tasksSession.timedTasks[kept++] = entry;
    }
    tasksSession.timedTasks.resize(kept);
}

void ExpireGestures(const HostPool* pool, bool all) {
    const bool usable = IsPoolUsable(pool);
    const uint32_t now = NowTick();
    size_t kept = 0;
    for (size_t i = 0; i < tasksSession.gestures.size(); ++i) {
        const GestureEntry entry = tasksSession.gestures[i];
        HostPed* ped = LivePedOf(pool, usable, entry.ped);
        if (ped == nullptr) continue;
        HostTaskManager* manager = PedTaskManager(ped);
        // This comparison must precede any read through entry.task, since a replaced task may no
        // longer exist.
        if (manager == nullptr || PlugInSecondary(manager) != entry.task) continue;
        if (HostAnimAssociation* association = TaskAnimAssociation(entry.task)) {
            uint16_t& flags = AnimAssociationFlags(association);
            // Reapplied on every pass, including the last one before withdrawal, while the slot
            // still holds the task. Flags of 0x0003 become 0x0019.
            flags = static_cast<uint16_t>((flags & ~kGestureClearBits) | kGestureSetBits);
        }
        if (all || IsDeadlinePassed(now, entry.expiry)) {
            HostSetSecondaryTask(manager, nullptr);
            continue;
        }
        tasksSession.gestures[kept++] = entry;
    }
    tasksSession.gestures.resize(kept);
}

bool IsTaskSlotTaken(HostPed* ped) {
    HostTaskManager* manager = PedTaskManager(ped);
    // A missing manager counts as taken, which makes this the exact opposite of HasFreeTaskSlot.
    return manager == nullptr || PlugInPrimary(manager) != nullptr;
}

bool IsPedBusy(HostPed* ped) {
    if (IsPedReserved(ped)) return true;
    // While a conversation runs, its partner is busy, and so is every ped whose type lies below
    // kFirstStreetPedType.
    if (HostTalkActive() != 0 &&
        (HostTalkPartner() == ped || static_cast<int32_t>(PedType(ped)) < kFirstStreetPedType)) {
        return true;
    }
    HostTaskManager* manager = PedTaskManager(ped);
    if (manager == nullptr) return true;
    // Stops short of the plug-in's own slot, so a task given there does not make the ped busy;
    // hence the separate HasFreeTaskSlot test in the giving functions.
    for (int32_t slot = 0; slot < HostPlugInPrimarySlot; ++slot) {
        if (TaskPrimarySlot(manager, slot) != nullptr) return true;
    }
    return false;
}

bool CanPedTalk(HostPed* ped) {
    if (IsPedReserved(ped)) return false;
    const uint32_t type = PedType(ped);
    if (type != 4 && type != 5 && type != 21 && type != 22) return false;
    const uint8_t current = PedCurrentWeaponSlot(ped);
    // The range test guards the lookup after it, which would otherwise index past the last weapon
    // slot.
    if (current >= kNoWeaponSlot || PedWeaponType(ped, current) > kBareHandsMax) return false;
    for (uint32_t slot = 1; slot < kWeaponSlots; ++slot) {
        const uint32_t weapon = PedWeaponType(ped, slot);
        // Catches weapons carried but not drawn: bare hands in the current slot do not help a ped
        // with weapon 22 in another.
        if (weapon >= kFirstWeapon && weapon <= kLastCarriedWeapon) return false;
    }
    return true;
}

bool IsEligiblePedType(HostPed* ped) {
    if (IsPedReserved(ped)) return false;
    const uint32_t type = PedType(ped);
    // Types 6, 18 and 19 fall in the gaps. Weapons play no part here, unlike in CanPedTalk.
    return type == 4 || type == 5 || (type >= 7 && type <= 17) || (type >= 20 && type <= 22);
}
