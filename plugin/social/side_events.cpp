#include "plugin/social/side_events.h"

SideEventsProcess sideEventsProcess;

void EndSideEvents() {
    // To build: ClearEventMarker, EndAmbush, EndLifeEncounter, EndBatteryEvent(false) and
    // EndDirectionsEvent, in this order.
}
