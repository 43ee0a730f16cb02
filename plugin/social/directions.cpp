#include "plugin/social/directions.h"

// To build: the directions and bus-fare scenes (offer, upkeep, answer, reward). Until they exist no
// scene ever runs, which is what these report.
uint32_t DirectionsScenePersonId() { return 0; }
PedRef DirectionsScenePed() { return PedRef{}; }
HostTask* DirectionsSceneTask() { return nullptr; }
SideEventKind DirectionsSceneKind() { return SideEventKind::Directions; }
bool DirectionsSceneAsked() { return false; }

bool AnswerDirectionsRequest(HostPed* player) {
    // To build: the question, the fare and the thanks of the scene's person.
    return false;
}

void EndDirectionsEvent() {
    // To build: clear the wait task, reset the scene.
}
