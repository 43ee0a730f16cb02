// The meeting runtime: brings an invited contact to the meeting point and starts the shared
// activity. Every active frame it counts each live appointment down, moves the meeting point onto a
// sidewalk once the player comes near, keeps a radar blip on the point, walks the contact there
// (moving it out of sight when it is far or stuck, having it restored when it has no ped), tells the
// player when the contact waits, and starts the activity when both stand together at the point. A
// meeting nobody comes to in time ends as missed. Nothing of the runtime is saved.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

// The transient state of one appointment, by the person it is with.
struct MeetingRuntime {
    PedRef contact;                  // the contact's ped last used
    HostTask* task = nullptr;        // the walk or wait task given to the contact (slot 3)
    int32_t blip = -1;               // radar blip of the meeting point, -1 none
    uint32_t nextSpawnTick = 0;      // no spawn attempt before it
    uint8_t arrivedShown = 0;        // the arrival notice was shown
    uint8_t waiting = 0;             // the task given is the wait task (else the walk task)
    uint8_t pointResolved = 0;       // the point was moved onto a sidewalk
    uint8_t started = 0;             // the activity was started for this appointment
    uint32_t bestTick = 0;           // when the contact last came clearly closer to the point
    uint32_t nextResolveTick = 0;    // no sidewalk search before it
    uint32_t spawnFailures = 0;      // spawn-point searches that failed in a row
    float bestDistanceSq = 1e9f;     // smallest squared distance contact to point seen
    uint32_t nextMoveTick = 0;       // no search for a hidden spot to move the contact to before it
};

// The running game's: the reset withdraws what the runtimes gave the game (ClearMeetingRuntimes),
// then starts the map anew.
struct MeetingsSession {
    // Person id -> runtime. An entry stays once made (holding no task and no blip once its
    // appointment has finished); the radar hooks walk it to recognise the meeting blips.
    std::unordered_map<uint32_t, MeetingRuntime> meetingRuntimes;
};
extern MeetingsSession meetingsSession;

// The per-frame step over every appointment; frameMs is the time since the previous active frame.
void UpdateMeetings(const HostPool* pool, HostPed* player, uint32_t frameMs);

// Records the outcome of an outing on the appointment and the person: Met with the rewards (and a
// date when romantic and the person qualifies), or Ended with the penalties. False, changing
// nothing, when the appointment is not Due. Neither marks the world changed nor saves.
bool FinishMeeting(WorldRecord& world, Appointment& appointment, PersonRecord& person, bool success, bool romantic);

// Withdraws every runtime's task and blip and empties the map.
void ClearMeetingRuntimes();

// A new appointment of the person: the runtime's task and blip are withdrawn and its flags start
// afresh.
void ResetMeetingRuntime(uint32_t personId);
