#include "plugin/social/routines.h"

RoutinesProcess routinesProcess;

void GetRoutinePlace(Vec3& place, const PersonRecord& record, uint32_t minuteOfDay, uint64_t worldMinutes) {
    if (record.busyUntilMinute > worldMinutes) {
        place = record.homePoint;
        return;
    }
    const uint32_t hour = minuteOfDay / 60 % 24;
    if (hour < 8 || hour >= 22) {
        place = record.homePoint;
    } else if (hour <= 16) {
        place = record.workPoint;
    } else {
        place = record.hangoutPoint;
    }
}

void ReleaseRoutinePed(uint32_t personId) {
    // To build: the routine runtimes; until they exist no person walks a routine.
}
