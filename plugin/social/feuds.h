// Blood feuds: the relatives of a person whose name the player knew, and whom the player killed,
// turn against him for good. Such a relative attacks the player on sight, in bouts: an attack lasts
// 15 s and the next attempt on the same relative comes 12 s after the previous one.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "plugin/host/types.h"
#include "plugin/population/world.h"

// Kept from load to unload, never saved: a reset of the game does not give a relative a fresh
// attack.
struct FeudsProcess {
    // Person id -> the earliest tick of its next attack attempt; a missing entry is no wait.
    std::unordered_map<uint32_t, uint32_t> feudCooldowns;
};
extern FeudsProcess feudsProcess;

inline constexpr uint32_t kFeudAttackGapMs = 12000;
inline constexpr float kFeudRangeSq = 50.0f * 50.0f;

// Every living relative linked to the dead person (any link but Friend and Rival) gets the feud
// flag, is blocked and takes the worst relationship; "FEUD_START" with the dead person's name is
// shown when at least one relative changed.
void StartFeuds(const PersonRecord& dead);

// Every active frame: each feuding relative whose ped is in the street near the player (50 m, the
// same area, on foot, alive) and whose gap is over attacks him when it is free to, with the feud
// line and a fighting clip.
void UpdateFeudAttacks(const HostPool* pool, HostPed* player);
// Paused time: a relative's gap still running keeps what it had left (dt ms ending at now).
void ExcludeFeudPausedTime(uint32_t dt, uint32_t now);
