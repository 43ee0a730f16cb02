// Routines and daily messages: each contact's home, work and hangout, where it is at which hour,
// its walks between them, the flight of the troubled from the player, and the contacts' messages of
// the day.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "plugin/core/point.h"
#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

// Which of its three places a person keeps at an hour: Home 22 to 7, Work 8 to 16, Hangout 17 to 21.
enum class RoutineBucket : uint32_t { Home = 0, Work = 1, Hangout = 2 };

// The walk of a person whose ped the routine steers.
struct RoutineRuntime {
    PedRef ped;                                  // the person's ped
    HostTask* task = nullptr;                    // the walk task given (slot 3), null none
    RoutineBucket bucket = RoutineBucket::Home;  // the place the entry was made for
    // The sidewalk point found near that place when the entry was made. Kept for the entry's life:
    // the place does not move, and a ped standing on the point it reached must not make the next
    // search pick another point and send it there.
    Vec3 target;
};

inline constexpr uint32_t kRoutinePassMs = 1500;
inline constexpr uint32_t kDailyMessageGapMs = 90000;
inline constexpr uint32_t kTroubledFleeCooldownMs = 120000;
inline constexpr uint32_t kFamilyPlansMinutes = 180;
// The three garages a "Tamirci" works at.
inline constexpr Vec3 kMechanicWorkPlaces[3] = {
    {1041.0f, -1025.0f, 31.7f}, {-2025.0f, 143.0f, 28.8f}, {2386.0f, 1048.0f, 10.8f}};

// Kept from load to unload.
struct RoutinesProcess {
    // The radar marker of a contact's usual place that the phone set (-1 none: a handle of 0 is one
    // the game may have given somebody else), and when it is removed.
    int32_t routineRouteBlip = -1;
    uint32_t routineRouteBlipUntil = 0;
    // The next routine pass; no daily message before the message deadline; where the next search
    // for a writer starts in the contact list. Not reset: a new game goes on with the same rhythm.
    uint32_t routinePassDeadline = 0;
    uint32_t dailyMessageDeadline = 0;
    uint32_t dailyMessageRotation = 0;
    // Person id -> tick before which a troubled person does not flee again (never cleared: a
    // restart of the game does not let somebody run off twice in two minutes).
    std::unordered_map<uint32_t, uint32_t> troubledFleeCooldowns;
};
extern RoutinesProcess routinesProcess;

// The running game's: the reset withdraws the walks (StopRoutineWalks) and starts the map anew.
struct RoutinesSession {
    // Person id -> the walk of its ped.
    std::unordered_map<uint32_t, RoutineRuntime> routineRuntimes;
};
extern RoutinesSession routinesSession;

// The step of the frame pass: the shared activity first, then the routine marker's expiry and,
// every 1500 ms, the routines of every contact and the daily message.
void UpdateRoutinesAndMessages(const HostPool* pool, HostPed* player);

// Gives a contact seen outdoors its three places, once: home at its house entrance (or where it was
// seen), its hangout at the venue nearest home, its work at the hangout (a "Tamirci" at the garage
// nearest home).
void BuildRoutinePoints(PersonRecord& record, HostPed* player);

// The place a person keeps at this minute of the day, given the world minutes: home while its
// family plans last, else by the hour.
RoutineBucket GetRoutineBucket(const PersonRecord& record, uint32_t minuteOfDay, uint64_t worldMinutes);
// Where the person is at this minute of the day, given the world minutes: home while its family
// plans last, else by the hour: home before 8 and from 22, work from 8 to 16, the hangout from 17
// to 21.
void GetRoutinePlace(Vec3& place, const PersonRecord& record, uint32_t minuteOfDay, uint64_t worldMinutes);

// A person the player turns to stops its routine walk: the walk task is taken back while the ped
// still holds it, and the person's routine runtime goes.
void ReleaseRoutinePed(uint32_t personId);
// Every walk released as ReleaseRoutinePed does, and the phone's routine marker removed.
void StopRoutineWalks();
