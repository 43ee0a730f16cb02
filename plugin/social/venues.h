// The meeting places: thirteen well-known places of the game's map, each named by a catalog key,
// and the lookups over them. Invitations pick a venue that suits the planned activity, the meeting
// runtime moves a meeting point near a venue onto its sidewalk, the routines take the venue nearest
// a person's home as its hangout, and the phone names the venue of a meeting point. Every distance
// here is horizontal (x and y; the height is left out), compared squared; every lookup walks the
// table in row order.
#pragma once

#include <array>
#include <cstdint>

#include "plugin/population/world.h"

struct Venue {
    const char* key;  // catalog key naming the place
    float x, y, z;
};
using VenueTable = std::array<Venue, 13>;

// How near a point must lie to a venue to bear its name, and how far from the venue the meeting
// point on its sidewalk may be sought: one radius for both, so that a meeting placed at a venue is
// always shown as that venue's.
inline constexpr float kVenueRadius = 60.0f;

// The fixed table; never changed.
const VenueTable& GetVenues();
// The key of the first venue less than kVenueRadius (60 units) away, else "".
const char* GetVenueKeyNear(float x, float y);
// One of the (up to) three nearest venues 120 to 4000 units away (both ends included), chosen by
// Lowbias32(seed); venues at equal distances keep their row order. Null when none is in that band.
const Venue* PickRandomVenue(float x, float y, uint32_t seed);
// Pool: the Ten Green Bottles bar; Meal: the nearest of the three eateries; any other activity, or
// when those find nothing, PickRandomVenue. The same inputs always give the same venue.
const Venue* PickVenueForActivity(float x, float y, uint32_t seed, ActivityKind activity);
// The venue nearest to (x, y), the earlier row on equal distances, with its squared distance in
// distanceSq. Null only when every venue is 1e6 units away or more.
const Venue* FindNearestVenue(float x, float y, float& distanceSq);
