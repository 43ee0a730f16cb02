// The side-event scheduler: when the next unplanned street scene (an ambush, a flat battery, a
// person asking the way or for the fare, a LIFE offer) is due, the marker over the person of the
// scene that waits for the player, and ending every side scene at once. Game thread only.
#pragma once

#include <cstdint>

// Kept from load to unload.
struct SideEventsProcess {
    // The [World] SideEvents setting: side events, ambushes and LIFE offers may start. Read at every
    // first active frame; the phone's settings page switches it.
    bool sideEventsEnabled = true;
};
extern SideEventsProcess sideEventsProcess;

// The running game's: the session reset starts it anew.
struct SideEventsSession {
    uint32_t lifeAskGapUntil = 0;  // tick before which nobody makes a night call
};
extern SideEventsSession sideEventsSession;

// A side scene runs: the battery scene, the directions scene, the LIFE encounter or an ambush.
bool IsSideEventActive();

// Ends every running side scene: the event marker, the ambush, the LIFE encounter, the battery scene
// (not repaired) and the directions scene, in this order.
void EndSideEvents();
