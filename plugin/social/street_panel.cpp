#include "plugin/social/street_panel.h"

void DrawStreetPanel(float w, float h) {
    // To build: the interaction card of the focused person, the focus marker and the speech
    // subtitle (BuildInteractionCard and its drawing).
}
