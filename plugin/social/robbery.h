// Robbery and flight: the Rob binding, pressed while Focus is held, demands money from the focused
// person. How the person answers depends on how threatening the player looks (the weapon in hand,
// whether he aims), on its temperament and whether it is armed, and on a roll fixed by the person:
// it hands over its cash (at most $350), shows empty pockets, refuses, runs away or fights back.
// Whatever the answer, the person is marked as robbed for good, the player's honor falls, the
// person's links hear severe bad news and the world is saved at once. A victim who paid or had
// nothing runs away 4.2 s later, from the flee queue that the frame pass works off. Game thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

// Logged by its number.
enum class RobberyOutcome : uint32_t { Comply = 0, Refuse = 1, Fight = 2, Flee = 3, EmptyPockets = 4 };

struct RobberyRoll {
    RobberyOutcome outcome = RobberyOutcome::Refuse;
    uint32_t amount = 0;  // what a complying victim offers: min(its cash, 350)
};

// A victim's flight, due at a tick.
struct FleeEntry {
    PedRef ped;
    uint32_t dueTick = 0;
    bool operator==(const FleeEntry&) const = default;
};

// The running game's flights still to come, in the order they were scheduled; a story suspension
// empties the queue and the session reset starts it anew.
struct RobberySession {
    std::vector<FleeEntry> fleeQueue;
};
extern RobberySession robberySession;

inline constexpr uint32_t kRobberyFleeDelayMs = 4200;
inline constexpr uint32_t kRobberyMaxTake = 350;
inline constexpr uint32_t kRobberyMaxThreat = 95;

// How threatening the weapon in the player's current slot looks, 5 (bare hands) to 85; aiming is
// not counted here.
uint32_t PlayerWeaponThreat(HostPed* player);
// The ped's task slots let it hand over its money: primary slot 0 is empty and each of slots 1..3
// is empty or runs one of the game's own tasks that a robbery may interrupt. Slot 3 also counts as
// free while it holds one of `sceneTasks`, the tasks of the person's running scenes, which the
// robbery ends once it knows the person is not busy.
bool IsBusyForRobbery(HostPed* ped, std::span<HostTask* const> sceneTasks);
// Marks the person robbed (for good), angers it, and decides its answer.
RobberyRoll RollRobberyOutcome(PersonRecord& person, uint32_t threat, int32_t money, bool armed, bool mayFight);

// The Rob key went down this frame while Focus is held.
void AttemptRobbery(const HostPool* pool, HostPed* player);
// Every frame: the flights that are due, and entries whose ped is gone, leave the queue; a due
// victim still fit for it runs from the player.
void UpdateScheduledFlees(const HostPool* pool, HostPed* player);
// Paused time: a flight still to come keeps the wait it had left (dt ms ending at now).
void ExcludeFleePausedTime(uint32_t dt, uint32_t now);
