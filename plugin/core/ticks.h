// Tick arithmetic shared by every timer of the plug-in. Ticks are the unsigned 32-bit milliseconds
// of the system clock; they wrap after about 49.7 days, so deadlines are compared by difference.
#pragma once

#include <cstdint>

#include "plugin/platform/platform.h"

// True when the deadline is 0 (due at once) or lies at or before now, across the wrap.
inline bool IsDeadlinePassed(uint32_t now, uint32_t deadline) {
    return deadline == 0 || static_cast<int32_t>(now - deadline) >= 0;
}

inline uint32_t NowTick() { return platform::Sys().clock->TickCount(); }
