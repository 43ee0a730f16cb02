#include "plugin/social/directions.h"

#include <algorithm>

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

bool ApplyHelpBonus(PersonRecord& person, SideEventKind kind) {
    constexpr uint32_t kMaxCount = 1000000;
    const uint32_t bit = 1u << static_cast<uint32_t>(kind);
    if ((person.helpsGiven & bit) != 0) return false;
    person.disclosures |= kDisclosureName;
    person.helpsGiven |= bit;
    person.affinity = std::min(person.affinity + (kind == SideEventKind::BusFare ? 18 : 16), 100);
    person.meetings = std::min(person.meetings + 1, kMaxCount);
    person.talks = std::min(person.talks + 3, kMaxCount);
    person.lastInteraction = kind == SideEventKind::BusFare ? InteractionKind::PaidFare : InteractionKind::Helped;
    if (person.batteryHelps != 0 || (person.talks >= 3 && person.affinity >= 16)) person.isContact = true;
    return true;
}
