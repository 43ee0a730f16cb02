#include "plugin/social/routines.h"

RoutinesProcess routinesProcess;

void GetRoutinePlace(Vec3& place, const PersonRecord& record, uint32_t minuteOfDay, uint64_t worldMinutes) {
    // To build: home while the family plans last, else by the hour: home before 8 and from 22,
    // work from 8 to 16, the hangout from 17 to 21. Until then the person is taken to be at home.
    (void)minuteOfDay;
    (void)worldMinutes;
    place = record.homePoint;
}
