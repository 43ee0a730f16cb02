// The status panel shown while the player holds the Vitals key with the phone closed: the player's
// honor as a bar centred on zero with its number, and five of the game's body statistics as bars,
// at the left edge of the screen in its lower half.
#pragma once

#include <array>
#include <cstdint>

#include "plugin/media/draw_list.h"

// The game's statistics shown, in the order of the rows: stamina, muscle, fat, lung capacity, sex
// appeal, each on the game's scale of 0 to 1000.
inline constexpr std::array<uint32_t, 5> kStatusPanelStats = {22, 23, 21, 225, 25};

// The panel in screen pixels for a screen of w × h, drawn at scale 1 without text shadows.
DrawList BuildStatusPanel(int32_t honor, const std::array<float, 5>& stats, float w, float h);
