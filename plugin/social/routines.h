// Routines and daily messages: each contact's home, work and hangout, where it is at which hour,
// its walks between them, and the contacts' messages of the day.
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

// Where the person is at this minute of the day, given the world minutes: home while its family
// plans last, else by the hour: home before 8 and from 22, work from 8 to 16, the hangout from 17
// to 21.
void GetRoutinePlace(Vec3& place, const PersonRecord& record, uint32_t minuteOfDay, uint64_t worldMinutes);

// A person the player turns to stops its routine walk: the walk task is taken back while the ped
// still holds it, and the person's routine runtime goes.
void ReleaseRoutinePed(uint32_t personId);
