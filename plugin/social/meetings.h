// The meeting runtime: what the plug-in keeps, beyond the saved appointment, while it brings an
// invited contact to the meeting point. Nothing of it is saved.
//
// The runtime itself (counting the appointment down, the blip on the point, walking, moving or
// spawning the contact, starting the activity) is not part of the plug-in yet: until it is, the map
// stays empty, and the radar marks no blip as a meeting's.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"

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
};

struct MeetingsProcess {
    // Person id -> runtime. An entry stays once made; the radar hooks walk it to recognise the
    // meeting blips.
    std::unordered_map<uint32_t, MeetingRuntime> meetingRuntimes;
};
extern MeetingsProcess meetingsProcess;
