// What the player sees of street life while the phone is closed: the interaction card of the
// focused person, the marker over that person's head, and the speech subtitle.
#pragma once

// Draws all of it for a screen of w × h pixels; called by the UI pass in every drawn frame in which
// the phone is not shown.
void DrawStreetPanel(float w, float h);
