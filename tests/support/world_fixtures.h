// Worlds for the archive, save and family tests and the benchmarks: random but valid in every
// field, so that the writer accepts them and they read back unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/population/world.h"

struct WorldShape {
    uint32_t persons = 200;
    uint32_t connections = 300;
    uint32_t mail = 40;
    uint32_t appointments = 5;
    // Every person stands somewhere and has a routine line; every message is this long (0: random).
    bool full = false;
    uint32_t mailBytes = 0;
    // Values as play produces them (positions on the map with fractions, headings in radians,
    // health up to 100) instead of floats drawn over every magnitude.
    bool plausible = false;
};

// Deterministic for a seed. Floats are drawn over many magnitudes (integers, fractions, tiny and
// huge headings, negative zero) so the nine-digit format is exercised in all its forms.
WorldRecord MakeRandomWorld(uint32_t seed, const WorldShape& shape);
// The largest world the archive holds: 32,768 persons with presence and routine lines, 65,536
// connections, 256 messages of 768 bytes.
WorldRecord MakeFullWorld(uint32_t seed, bool plausible = false);

// Field-by-field comparison with floats compared by their bits; the first difference as text, empty
// when the worlds are the same (recycleCursor aside, which is not stored).
std::string DescribeWorldDifference(const WorldRecord& a, const WorldRecord& b);
