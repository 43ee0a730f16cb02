// The dice of every social decision: the published lowbias32 integer hash of ids, counters or
// ticks, reduced by the caller with a modulo or a mask. No generator state is kept, so a person
// answers the same way for the same inputs.
#pragma once

#include <cstdint>

// The lowbias32 integer hash. Lowbias32(0) == 0.
constexpr uint32_t Lowbias32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}
