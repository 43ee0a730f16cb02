#pragma once

#include <cmath>

// A position the game can hold: finite, within 30000 units in the plane and 10000 in height.
inline bool IsValidWorldPosition(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::fabs(x) < 30000.0f &&
           std::fabs(y) < 30000.0f && std::fabs(z) < 10000.0f;
}
