// The directions and bus-fare side events: a nearby person asks the player the way, or for $20 for
// the bus, and waits to be greeted; the person thanks the player by name and the help is written
// into the record once per kind. Also the once-per-kind help reward that the LIFE offers share.
// Game thread only.
#pragma once

#include <cstdint>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

// The one directions or fare scene; person id 0 = none.
struct DirectionsScene {
    uint32_t personId = 0;
    uint32_t asked = 0;          // a Directions scene's person has put the actual question
    PedRef person;
    HostTask* task = nullptr;    // the wait task given to the person
    uint32_t startTick = 0;      // moved on by paused time
    SideEventKind kind = SideEventKind::Directions;
    bool newArrival = false;     // the player stood in region 2 at the offer: the San Fierro question
    uint32_t waitSince = 0;      // trouble tick of the wait task
};

// The running game's: the reset ends the scene and starts it anew.
struct DirectionsSession {
    DirectionsScene scene;
};
extern DirectionsSession directionsSession;

inline constexpr uint32_t kDirectionsWaitMs = 150000;
inline constexpr int32_t kBusFare = 20;

// Starts a Directions or BusFare scene with the nearest suitable person; true when one started.
bool OfferSideEvent(const HostPool* pool, HostPed* player, SideEventKind kind);
// Every active frame after the battery scene: the scene ends unless its person still waits (live,
// within 150 s, a street ped, alive, in the player's area, calm, within 100 units, standing by).
void UpdateDirectionsEvent(const HostPool* pool, HostPed* player);
// Paused time: the scene's 150 s do not run on.
void ExcludeDirectionsPausedTime(uint32_t dt);
// The once-per-kind help reward: the name told, the kind's help bit, affinity, meetings and talks,
// the last interaction, and a contact where the journal rule says so. False (nothing changed) when
// the person already had it for that kind.
bool ApplyHelpBonus(PersonRecord& person, SideEventKind kind);

// The asking person, 0 while no directions or fare scene runs.
uint32_t DirectionsScenePersonId();
// The person's ped, while a scene runs.
PedRef DirectionsScenePed();
// The wait task the scene gave its person, null while no scene runs.
HostTask* DirectionsSceneTask();
// Directions or BusFare.
SideEventKind DirectionsSceneKind();
// A Directions scene whose person has put the actual question.
bool DirectionsSceneAsked();
// The player greets the focused person: true when the scene's person is the focused one and the
// scene took the greeting (the conversation then does nothing else with it).
bool AnswerDirectionsRequest(HostPed* player);
// Takes back the person's wait task and ends the scene; nothing without one.
void EndDirectionsEvent();
