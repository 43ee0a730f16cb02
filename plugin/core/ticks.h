// Tick arithmetic shared by every timer of the plug-in. Ticks are the unsigned 32-bit milliseconds
// of the system clock; they wrap after about 49.7 days, so deadlines are compared by difference.
#pragma once

#include <cstdint>

#include "plugin/platform/platform.h"

// True when the deadline is 0 (due at once) or lies at or before now, across the wrap.
inline bool IsDeadlinePassed(uint32_t now, uint32_t deadline) {
    return deadline == 0 || static_cast<int32_t>(now - deadline) >= 0;
}

// The tick ms after now, as a deadline. A sum that wraps exactly onto 0, which reads as "due at
// once", becomes 1: a deadline set on that one tick still waits its time.
inline uint32_t DeadlineAfter(uint32_t now, uint32_t ms) {
    const uint32_t deadline = now + ms;
    return deadline != 0 ? deadline : 1;
}

inline uint32_t NowTick() { return platform::Sys().clock->TickCount(); }
