/*
 * Maps a horizontal position to a row of a constant table: the first within the naming radius, the
 * nearest of all, or a seeded draw among the closest few in a distance band. The activity picker
 * tries its own choice first and falls back to that draw. No state is kept between calls, and the
 * pointers and keys handed out refer to static data, so they stay valid for the whole run.
 */
#include "plugin/social/venues.h"

#include <algorithm>
#include <cstring>

#include "plugin/core/lowbias32.h"

namespace {

constexpr VenueTable kVenues = {{
    {"VENUE_ALHAMBRA", 1832.0f, -1682.0f, 13.4f},
    {"VENUE_PIGPEN", 2421.0f, -1220.0f, 25.4f},
    {"VENUE_BOTTLES", 2310.0f, -1643.0f, 14.5f},
    {"VENUE_PIZZA", 2105.0f, -1806.0f, 13.5f},
    {"VENUE_GYM", 2229.0f, -1722.0f, 13.5f},
    {"VENUE_CLUCKIN", 2397.0f, -1898.0f, 13.5f},
    {"VENUE_GROVE", 2495.0f, -1688.0f, 13.5f},
    {"VENUE_ZERO", -2240.0f, 128.0f, 35.3f},
    {"VENUE_JIZZY", -2630.0f, 1452.0f, 7.1f},
    {"VENUE_BURGER", -2336.0f, -166.0f, 35.5f},
    {"VENUE_COMEALOT", 2036.0f, 1008.0f, 10.7f},
    {"VENUE_CALIGULA", 2196.0f, 1677.0f, 12.4f},
    {"VENUE_HORSES", 1134.0f, 2060.0f, 10.8f},
}};

constexpr float kNamingRadiusSq = kVenueRadius * kVenueRadius;
constexpr float kBandNearSq = 120.0f * 120.0f;
constexpr float kBandFarSq = 4000.0f * 4000.0f;
constexpr uint32_t kRandomChoices = 3;
// Where every search for the nearest venue starts: a row must be strictly nearer to win.
constexpr float kSearchStartSq = 1e12f;

float HorizontalDistanceSq(const Venue& venue, float x, float y) {
    const float dx = venue.x - x, dy = venue.y - y;
    return dx * dx + dy * dy;
}

bool HasKey(const Venue& venue, const char* key) { return std::strcmp(venue.key, key) == 0; }

}  // namespace

const VenueTable& GetVenues() { return kVenues; }

const char* GetVenueKeyNear(float x, float y) {
    for (const Venue& venue : kVenues) {
        // Row order, not distance, decides where two circles overlap: (2269.5, -1682.5) has 3200.5
        // to both the BOTTLES and the GYM row, under 3600, and gets VENUE_BOTTLES.
        if (HorizontalDistanceSq(venue, x, y) < kNamingRadiusSq) return venue.key;
    }
    return "";
}

const Venue* PickRandomVenue(float x, float y, uint32_t seed) {
    struct Candidate {
        const Venue* venue;
        float distanceSq;
    };
    std::array<Candidate, kVenues.size()> candidates;
    size_t count = 0;
    for (const Venue& venue : kVenues) {
        const float d = HorizontalDistanceSq(venue, x, y);
        // The array has one slot per row, so count cannot run past its end; slots from count on
        // stay uninitialized and must not be read.
        if (d >= kBandNearSq && d <= kBandFarSq) candidates[count++] = {&venue, d};
    }
    if (count == 0) return nullptr;
    // Stable: equal distances keep their row order on every library.
    std::stable_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count),
                     [](const Candidate& a, const Candidate& b) { return a.distanceSq < b.distanceSq; });
    // count is at least 1 here, so the modulo never divides by zero. With two candidates k is 2,
    // and a hash of 7 takes index 1, the farther one.
    const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(count), kRandomChoices);
    return candidates[Lowbias32(seed) % k].venue;
}

const Venue* PickVenueForActivity(float x, float y, uint32_t seed, ActivityKind activity) {
    if (activity == ActivityKind::Pool) {
        for (const Venue& venue : kVenues) {
            if (HasKey(venue, "VENUE_BOTTLES")) return &venue;
        }
    } else if (activity == ActivityKind::Meal) {
        // Unlike the random pick, this search has no distance band, so an eatery right beside the
        // point can win.
        const Venue* best = nullptr;
        float bestSq = kSearchStartSq;
        for (const Venue& venue : kVenues) {
            if (!HasKey(venue, "VENUE_PIZZA") && !HasKey(venue, "VENUE_CLUCKIN") && !HasKey(venue, "VENUE_BURGER")) {
                continue;
            }
            const float d = HorizontalDistanceSq(venue, x, y);
            if (d < bestSq) {
                best = &venue;
                bestSq = d;
            }
        }
        if (best != nullptr) return best;
    }
    return PickRandomVenue(x, y, seed);
}

const Venue* FindNearestVenue(float x, float y, float& distanceSq) {
    const Venue* best = nullptr;
    // Doubles as the running best, so a null result leaves 1e12 in it.
    distanceSq = kSearchStartSq;
    for (const Venue& venue : kVenues) {
        const float d = HorizontalDistanceSq(venue, x, y);
        if (d < distanceSq) {
            best = &venue;
            distanceSq = d;
        }
    }
    return best;
}
