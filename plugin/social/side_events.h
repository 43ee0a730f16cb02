// The side-event scheduler: when the next unplanned street scene (an ambush, a flat battery, a
// person asking the way or for the fare, a LIFE offer) is due and which one is tried, the marker
// over the person of the scene that waits for the player, and ending every side scene at once.
// Only one side scene runs at a time. The frame pass says when each step runs; the rules and the
// state are here. Game thread only.
#pragma once

#include <cstdint>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"

// When the next side event is due, counted in free play only.
struct SideEventScheduler {
    uint64_t activeMs = 0;       // milliseconds of free play since the first active frame
    uint64_t nextEventAt = 0;    // the value of activeMs from which the next side event is due
    uint32_t eventsStarted = 0;  // side events started since the first active frame; mod 7 picks the kind
};

// Kept from load to unload: the first active frame after load and after every reset starts the
// scheduler over.
struct SideEventsProcess {
    // The [World] SideEvents setting: side events, ambushes and LIFE offers may start. Read at every
    // first active frame; the phone's settings page switches it.
    bool sideEventsEnabled = true;
    SideEventScheduler scheduler;
};
extern SideEventsProcess sideEventsProcess;

// The running game's: the reset removes the marker first, then starts these anew.
struct SideEventsSession {
    // Radar marker on the ped of the side scene that waits for the player (-1 = none), and that ped.
    int32_t eventMarkerBlip = -1;
    PedRef eventMarkerPed;
    // No night call is tried before this tick.
    uint32_t nightOfferNextTick = 0;
    // Nobody makes a night call before this tick: the gap between night calls, which the night call
    // itself sets when it is made.
    uint32_t lifeAskGapUntil = 0;
};
extern SideEventsSession sideEventsSession;

inline constexpr uint32_t kActiveTimeStepMaxMs = 250;
inline constexpr uint32_t kNightOfferRetryMs = 1000;
inline constexpr uint32_t kSideEventRetryMs = 8000;
inline constexpr uint32_t kSideEventGapMs = 90000;
inline constexpr uint32_t kSideEventGapSpreadMs = 90000;
inline constexpr uint32_t kSideEventAfterCooldownMs = 5000;

// The first active frame: nothing counted yet, the first event due after the given seconds of free
// play (15..300).
void StartSideEventScheduler(uint32_t firstEventSeconds);
// A frame of free play: dt counts towards the next event, at most 250 ms of it.
void CountActiveTime(uint32_t dt);
// Books a start: the next event is due 90 to 180 s of free play later, and the rotation moves on.
void ScheduleNextSideEvent(SideEventScheduler& scheduler, uint32_t tick);
// Tries to start one side scene now: an ambush (two chances in five, on foot), else the rotation's
// offers. True when one started; a failed attempt is tried again 8 s of free play later with the
// same rotation slot.
bool TryStartSideEvent(const HostPool* pool, HostPed* player);
// A battery scene, a directions scene, a LIFE encounter or an ambush exists.
bool IsSideEventActive();
// Ends every running side scene: the event marker, the ambush, the LIFE encounter, the battery scene
// (not repaired) and the directions scene, in this order.
void EndSideEvents();
// Removes the marker (only while the game still knows its blip) and forgets it.
void ClearEventMarker();
// Every active frame after the LIFE encounter: the marker follows the person of the battery scene,
// else of the directions scene, else of a LIFE offer still waiting; without a live one it goes.
void UpdateEventMarker(const HostPool* pool);
// Near the end of each active frame, with the SideEvents setting on: the night call (once a second
// at night) and then a new side event when one is due, both only in free play, without a running
// side scene and while the player is not focusing anybody.
void UpdateSideEventStarts(const HostPool* pool, HostPed* player, uint32_t now, bool freePlay);
