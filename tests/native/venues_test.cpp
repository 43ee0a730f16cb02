// The venue table and its lookups. The candidate lists and the picks by seed were worked out with a
// separate script (horizontal distances, lowbias32(seed) mod min(count, 3)).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "plugin/core/catalog.h"
#include "plugin/core/lowbias32.h"
#include "plugin/social/venues.h"

namespace {

const Venue& Row(const char* key) {
    for (const Venue& v : GetVenues()) {
        if (std::strcmp(v.key, key) == 0) return v;
    }
    ADD_FAILURE() << "no venue " << key;
    return GetVenues()[0];
}

std::string KeyOf(const Venue* venue) { return venue == nullptr ? "none" : venue->key; }

TEST(VenuesTest, TheTableHoldsThirteenPlacesInOrder) {
    const char* const keys[] = {"VENUE_ALHAMBRA", "VENUE_PIGPEN",   "VENUE_BOTTLES", "VENUE_PIZZA", "VENUE_GYM",
                                "VENUE_CLUCKIN",  "VENUE_GROVE",    "VENUE_ZERO",    "VENUE_JIZZY", "VENUE_BURGER",
                                "VENUE_COMEALOT", "VENUE_CALIGULA", "VENUE_HORSES"};
    const VenueTable& table = GetVenues();
    ASSERT_EQ(table.size(), 13u);
    for (size_t i = 0; i < table.size(); ++i) EXPECT_STREQ(table[i].key, keys[i]);
    EXPECT_EQ(table[0].x, 1832.0f);
    EXPECT_EQ(table[0].y, -1682.0f);
    EXPECT_EQ(table[0].z, 13.4f);
    EXPECT_EQ(table[12].x, 1134.0f);
    EXPECT_EQ(table[12].y, 2060.0f);
    EXPECT_EQ(table[12].z, 10.8f);
    EXPECT_EQ(&GetVenues(), &table);

    std::ifstream in(VELMARRA_SOURCE_DIR "/data/languages.tsv", std::ios::binary);
    LanguageCatalog catalog;
    LoadLanguageCatalog(catalog, in);
    for (const Venue& v : table) EXPECT_EQ(catalog.rows.count(v.key), 1u) << v.key;
}

TEST(VenuesTest, APlaceIsNamedWithinLessThan60Units) {
    const Venue& a = Row("VENUE_ALHAMBRA");
    const struct {
        float dx, dy;
        const char* key;
    } cases[] = {
        {59.9f, 0, "VENUE_ALHAMBRA"},
        {60, 0, ""},
        {0, 59.9f, "VENUE_ALHAMBRA"},
        {0, -60, ""},
        {-59.9f, 0, "VENUE_ALHAMBRA"},
        {0, 0, "VENUE_ALHAMBRA"},
        // The height plays no part, and the plane distance of (36, 48) is exactly 60.
        {36, 48, ""},
        {36, 47.9f, "VENUE_ALHAMBRA"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetVenueKeyNear(a.x + c.dx, a.y + c.dy), c.key) << c.dx << " " << c.dy;
    }
    EXPECT_STREQ(GetVenueKeyNear(0, 0), "");
}

TEST(VenuesTest, TheRandomPickKeepsToTheBandOf120To4000Units) {
    const Venue& horses = Row("VENUE_HORSES");
    // 4000 units north of the track: it is the only venue in the band.
    for (uint32_t seed : {0u, 1u, 14u}) {
        EXPECT_EQ(KeyOf(PickRandomVenue(horses.x, horses.y + 4000.0f, seed)), "VENUE_HORSES") << seed;
        EXPECT_EQ(KeyOf(PickRandomVenue(horses.x, horses.y + 4000.5f, seed)), "none") << seed;
    }
    // 120 units east of it the track is the nearest of the band (then Caligula's and Come-A-Lot);
    // at 119.9 it is out, and Caligula's, Come-A-Lot and the Pig Pen are the three nearest.
    const struct {
        float dx;
        uint32_t seed;  // lowbias32(seed) mod 3: 0 -> 0, 1 -> 1, 14 -> 2
        const char* key;
    } cases[] = {
        {120.0f, 0, "VENUE_HORSES"},   {120.0f, 1, "VENUE_CALIGULA"}, {120.0f, 14, "VENUE_COMEALOT"},
        {119.9f, 0, "VENUE_CALIGULA"}, {119.9f, 1, "VENUE_COMEALOT"}, {119.9f, 14, "VENUE_PIGPEN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyOf(PickRandomVenue(horses.x + c.dx, horses.y, c.seed)), c.key) << c.dx << " " << c.seed;
    }
    EXPECT_EQ(Lowbias32(0) % 3, 0u);
    EXPECT_EQ(Lowbias32(1) % 3, 1u);
    EXPECT_EQ(Lowbias32(14) % 3, 2u);
}

TEST(VenuesTest, OnlyTheThreeNearestCanBePicked) {
    // Ten venues of Los Santos and Las Venturas lie in the band around (2300, -1400); the three
    // nearest are the Pig Pen, the bar and the gym.
    std::set<std::string> picked;
    for (uint32_t seed = 0; seed < 200; ++seed) picked.insert(KeyOf(PickRandomVenue(2300, -1400, seed)));
    EXPECT_EQ(picked, (std::set<std::string>{"VENUE_PIGPEN", "VENUE_BOTTLES", "VENUE_GYM"}));

    // Two in the band, far to the west of San Fierro: lowbias32(seed) mod 2 decides.
    EXPECT_EQ(KeyOf(PickRandomVenue(-6000, -1000, 0)), "VENUE_BURGER");  // mod 2 = 0: the nearer
    EXPECT_EQ(KeyOf(PickRandomVenue(-6000, -1000, 2)), "VENUE_ZERO");    // mod 2 = 1
    EXPECT_EQ(Lowbias32(2) % 2, 1u);
}

TEST(VenuesTest, EqualDistancesKeepTheRowOrder) {
    // (-2386, 13) lies exactly as far from Zero's (row 8) as from the Burger Shot (row 10):
    // 146^2 + 115^2 = 50^2 + 179^2 = 34541, then Jizzy's.
    EXPECT_EQ(KeyOf(PickRandomVenue(-2386, 13, 0)), "VENUE_ZERO");
    EXPECT_EQ(KeyOf(PickRandomVenue(-2386, 13, 1)), "VENUE_BURGER");
    EXPECT_EQ(KeyOf(PickRandomVenue(-2386, 13, 14)), "VENUE_JIZZY");
    float d = 0;
    EXPECT_EQ(KeyOf(FindNearestVenue(-2386, 13, d)), "VENUE_ZERO");
    EXPECT_EQ(d, 34541.0f);
}

TEST(VenuesTest, EachActivityHasItsPlaces) {
    const Venue& horses = Row("VENUE_HORSES");
    const struct {
        const char* name;
        float x, y;
        ActivityKind activity;
        uint32_t seed;
        const char* key;
    } cases[] = {
        {"pool anywhere", -2386, 13, ActivityKind::Pool, 0, "VENUE_BOTTLES"},
        {"pool far away", horses.x, horses.y + 4000.5f, ActivityKind::Pool, 1, "VENUE_BOTTLES"},
        {"meal in Los Santos", 2300, -1400, ActivityKind::Meal, 0, "VENUE_PIZZA"},
        {"meal in San Fierro", -2386, 13, ActivityKind::Meal, 0, "VENUE_BURGER"},
        {"meal at any distance", horses.x, horses.y + 4000.5f, ActivityKind::Meal, 0, "VENUE_BURGER"},
        // 744^2 + 1852^2 = 452^2 + 1944^2: the pizza place comes first in the table.
        {"meal between two eateries", 2849, 46, ActivityKind::Meal, 0, "VENUE_PIZZA"},
        {"drive", 2300, -1400, ActivityKind::Drive, 1, "VENUE_BOTTLES"},
        {"walk", 2300, -1400, ActivityKind::Walk, 14, "VENUE_GYM"},
        {"drive with nothing in the band", horses.x, horses.y + 4000.5f, ActivityKind::Drive, 0, "none"},
        {"walk with nothing in the band", horses.x, horses.y + 4000.5f, ActivityKind::Walk, 0, "none"},
        {"an unknown activity picks at random", 2300, -1400, static_cast<ActivityKind>(7), 0, "VENUE_PIGPEN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyOf(PickVenueForActivity(c.x, c.y, c.seed, c.activity)), c.key) << c.name;
    }
}

TEST(VenuesTest, TheNearestVenueWithItsSquaredDistance) {
    float d = 0;
    EXPECT_EQ(KeyOf(FindNearestVenue(2300, -1400, d)), "VENUE_PIGPEN");
    EXPECT_EQ(d, 121.0f * 121.0f + 180.0f * 180.0f);
    const Venue& gym = Row("VENUE_GYM");
    EXPECT_EQ(FindNearestVenue(gym.x, gym.y, d), &gym);
    EXPECT_EQ(d, 0.0f);
    // Far out, the nearest is found all the same.
    EXPECT_EQ(KeyOf(FindNearestVenue(-29000, 29000, d)), "VENUE_JIZZY");
}

}  // namespace
