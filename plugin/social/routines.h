// Routines and daily messages: each contact's home, work and hangout, where it is at which hour,
// and the contacts' messages of the day.
#pragma once

#include <cstdint>

#include "plugin/core/point.h"
#include "plugin/population/world.h"

// Kept from load to unload.
struct RoutinesProcess {
    // The radar marker of a contact's usual place that the phone set (-1 none: a handle of 0 is one
    // the game may have given somebody else), and when it is removed.
    int32_t routineRouteBlip = -1;
    uint32_t routineRouteBlipUntil = 0;
};
extern RoutinesProcess routinesProcess;

// Where the person is at this minute of the day, given the world minutes.
void GetRoutinePlace(Vec3& place, const PersonRecord& record, uint32_t minuteOfDay, uint64_t worldMinutes);
