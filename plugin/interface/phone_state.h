// The phone's process-wide state of the running game.
#pragma once

#include <cstdint>

// The phone's draw list must be rebuilt on the next UI pass. Every change that the phone shows sets
// it, also changes made outside the phone (the interface language, a finished scene).
extern uint8_t phoneRedraw;
