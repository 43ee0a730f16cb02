// Start-up: everything the plug-in keeps on disk is read into memory before the game is touched.
#pragma once

#include <cstdint>

#include "plugin/interface/menu_theme.h"
#include "plugin/population/world.h"

// The data folder beside the plug-in, the pedestrian genders, the settings (a default file when
// there is none), the translation catalog, the language, the key bindings, the menu pictures'
// folder and their generator's seed, the world from the save archive (from its backup when the
// archive does not read, with a copy of the unreadable one), the one-time pre-upgrade copy, the
// offline catch-up of the meeting timers, genders and cells of the stored persons, and the families
// of known persons. Throws on every fatal error; the caller keeps the plug-in inert then.
void StartPlugin();

// The meeting timers go on while the game is not running, at most one day's worth. Appointments
// whose waiting window ran out (or, in a world that was never saved, every live one) end. Sets
// savedAt to now; returns the number of appointments ended. Marks nothing dirty.
uint32_t CatchUpMeetingTimers(WorldRecord& world, int64_t nowUnixSeconds);

// The person the reunion key brings back until a manual restore completes: the living contact with
// a presence who has the most meetings with the player (the lowest id among equals); 0 when none.
uint32_t ChooseReunionPerson(const WorldRecord& world);

// The menu-picture generator's state mixed with the start time. Never 0, where xorshift32 would
// stay for ever.
uint32_t MixPictureSeed(uint32_t state, uint64_t tickCount64);
