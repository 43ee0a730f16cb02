#include "plugin/social/life_encounter.h"

#include "plugin/core/lowbias32.h"

// To build: the LIFE encounter record, its acceptance, per-frame progress and end. Until it exists
// there is never an encounter, which is what these report.
uint32_t LifeEncounterPersonId() { return 0; }
PedRef LifeEncounterCompanion() { return PedRef{}; }
HostTask* LifeEncounterCompanionTask() { return nullptr; }
SideEventKind LifeEncounterKind() { return SideEventKind::Beggar; }
LifeStage LifeEncounterStage() { return LifeStage::Offered; }
bool LifeEncounterIsNight() { return false; }
bool LifeEncounterIsOwnHome() { return false; }

bool AcceptLifeOffer(HostPed* player) {
    // To build: the acceptance of the waiting offer by kind.
    return false;
}

void EndLifeEncounter() {
    // To build: take back the companion's task, remove the blip, put the doors back, fade in.
}

std::string GetChildName(const PersonRecord& record) {
    return (Lowbias32(record.id + 1709) & 1) == 0 ? "Morgan Johnson" : "Alex Johnson";
}
