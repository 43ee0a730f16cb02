// The directions and bus-fare side events: a nearby person asks the player the way, or for $20 for
// the bus, and waits to be greeted. What the talk keys, the interaction card and the help marker
// read of the running scene, the greeting it takes, and its end.
#pragma once

#include <cstdint>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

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

// The once-per-kind reward of a person the player helped (a fare, the way, a ride, money, a night):
// the name told, fonder of the player, a meeting and talks counted, and a contact once they know
// each other well enough. False, changing nothing, when this person had it for this kind already.
bool ApplyHelpBonus(PersonRecord& person, SideEventKind kind);
