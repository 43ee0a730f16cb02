// The phone's process-wide state of the running game.
#pragma once

#include <cstdint>

// The phone is open.
extern uint8_t phoneOpen;
// The phone's draw list must be rebuilt on the next UI pass. Every change that the phone shows sets
// it, also changes made outside the phone (the interface language, a finished scene).
extern uint8_t phoneRedraw;
// Tick at which the phone was opened or last got a phone key.
extern uint32_t phoneLastInputTick;

// Shows the phone without locking the player's controls (a reunion the player asked for is ready).
void OpenPhoneUnlocked(uint32_t now);
