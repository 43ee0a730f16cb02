// Where a contact is at which hour: the place the phone's routine tab and marker show.
#include <gtest/gtest.h>

#include "plugin/population/world.h"
#include "plugin/social/routines.h"

TEST(GetRoutinePlace, ByTheHourAndHomeWhileFamilyPlansLast) {
    PersonRecord r;
    r.homePoint = {1, 1, 1};
    r.workPoint = {2, 2, 2};
    r.hangoutPoint = {3, 3, 3};
    const struct {
        uint32_t minute;
        uint64_t worldMinutes;
        uint32_t busyUntil;
        Vec3 place;
    } cases[] = {
        {0, 0, 0, r.homePoint},          {7 * 60 + 59, 0, 0, r.homePoint}, {8 * 60, 0, 0, r.workPoint},
        {16 * 60 + 59, 0, 0, r.workPoint}, {17 * 60, 0, 0, r.hangoutPoint}, {21 * 60 + 59, 0, 0, r.hangoutPoint},
        {22 * 60, 0, 0, r.homePoint},    {23 * 60 + 59, 0, 0, r.homePoint},
        // The hour is taken modulo a day.
        {24 * 60 + 9 * 60, 0, 0, r.workPoint},
        // Family plans keep the person home until they have passed, not on their last minute.
        {12 * 60, 500, 501, r.homePoint}, {12 * 60, 501, 501, r.workPoint},
    };
    for (const auto& c : cases) {
        r.busyUntilMinute = c.busyUntil;
        Vec3 place;
        GetRoutinePlace(place, r, c.minute, c.worldMinutes);
        EXPECT_EQ(place, c.place) << "minute " << c.minute << " world " << c.worldMinutes;
    }
}
