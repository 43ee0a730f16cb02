// The one point type of the plug-in: three consecutive floats, laid out as the game's own vector, so
// a position read from the game, stored in a person record or handed back to the game is the same
// value throughout.
#pragma once

static_assert(sizeof(float) == 4);

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Vec3&) const = default;
};
static_assert(sizeof(Vec3) == 12);

// Squared distances; the callers compare them with squared limits, so no root is ever taken.
inline float DistanceSq(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
// In the plane: the height is left out.
inline float PlaneDistanceSq(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
