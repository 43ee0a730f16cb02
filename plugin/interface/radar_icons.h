// The game's HUD where the plug-in changes it: the radar blip of a running meeting shows a heart
// for a partner, a heart with a question mark for an interested contact and the meeting icon for
// anyone else, in place of the game's sprite; and the game's statistics key answers to the
// plug-in's Vitals binding. The game's convention at each call site is ui_entries' business; these
// are the plain functions behind it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "plugin/host/types.h"

struct RadarIconsProcess {
    // While the game draws one radar blip: it is a running meeting's blip, and that person's romance
    // stage (0 none, 1 and 2 interested, 3 partner). Both 0 outside a blip draw.
    uint8_t blipIsContact = 0;
    uint32_t blipRomanceStage = 0;
    // The icon files, made from the data folder at their first use.
    std::filesystem::path heartPath, questionHeartPath, meetingPath;
};
extern RadarIconsProcess radarIconsProcess;

// The game's per-blip radar step, with the notes above set for the blip while it runs and put back
// as they were afterwards (a blip draw nested in another leaves the outer one's notes alone).
void DrawRadarBlipNoted(int32_t blipIndex, int32_t arg);

// One sprite of the blip drawing: the heart or meeting icon for a meeting's blip, 2 or 3 pixels
// larger on every side than the game's sprite, else (or where no icon can be drawn) the game's own.
// rect is {left, bottom, right, top} in screen pixels, colour the game's R, G, B, A bytes.
void DrawRadarBlipSprite(HostSprite* sprite, const float* rect, const uint32_t* colour);

// The meeting icon in screen pixels at the given alpha, on the game's current device; true when it
// was drawn. Used over the radar and on the phone's meeting pages.
bool DrawMeetingSprite(float x, float y, float w, float h, uint8_t alpha);

// Whether the statistics key counts as held: the Vitals binding, written to the game's statistics
// flag as well; the game's own test while the plug-in is off or a story mission runs.
bool IsVitalsKeyDown();
