// Ambushes: unplanned street trouble that the side-event scheduler starts instead of a friendly
// side event while the player is on foot. A pickpocket takes money and runs, a mugger attacks
// another pedestrian whom the player may save, a hothead attacks the player. Each has a radar blip
// on the culprit, a notice, and an outcome tested every active frame. Game thread only.
#pragma once

#include <cstdint>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"

enum class AmbushKind : uint32_t { None = 0, Pickpocket = 1, Mugging = 2, Hothead = 3 };

// The one ambush; kind None = none.
struct AmbushState {
    AmbushKind kind = AmbushKind::None;
    PedRef attacker;           // the thief, mugger or hothead
    PedRef victim;             // the mugged pedestrian (Mugging only)
    uint32_t startTick = 0;    // moved on by paused time
    int32_t amount = 0;        // Pickpocket: the dollars stolen
    int32_t blip = -1;         // blip on the attacker, -1 = none
};

// The running game's: the reset ends the ambush (removing its blip) and starts it anew.
struct AmbushSession {
    AmbushState ambush;
};
extern AmbushSession ambushSession;

inline constexpr uint32_t kPickpocketRunMs = 35000;
inline constexpr uint32_t kMuggingRunMs = 60000;
inline constexpr uint32_t kHotheadRunMs = 45000;
inline constexpr uint32_t kMuggingAttackMs = 45000;
inline constexpr uint32_t kHotheadAttackMs = 15000;

// Starts an ambush of that kind now; true when it started. Refused while one runs and while the
// player is in a vehicle or indoors.
bool StartAmbush(const HostPool* pool, HostPed* player, AmbushKind kind);
// The outcome of the running ambush, every active frame after the feud attacks.
void UpdateAmbush(const HostPool* pool, HostPed* player);
// Removes the blip and forgets the ambush; a pickpocket's loot is not returned.
void EndAmbush();
// Paused time does not run the ambush's time limits on.
void ExcludeAmbushPausedTime(uint32_t dt);
// The running ambush's kind.
AmbushKind RunningAmbush();
