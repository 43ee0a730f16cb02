#include "plugin/social/side_events.h"

#include "plugin/social/battery.h"
#include "plugin/social/directions.h"
#include "plugin/social/life_encounter.h"

SideEventsProcess sideEventsProcess;
SideEventsSession sideEventsSession;

bool IsSideEventActive() {
    // To build: a running ambush counts too.
    return BatteryScenePersonId() != 0 || DirectionsScenePersonId() != 0 || LifeEncounterPersonId() != 0;
}

void EndSideEvents() {
    // To build: ClearEventMarker, EndAmbush, EndLifeEncounter, EndBatteryEvent(false) and
    // EndDirectionsEvent, in this order.
}
