// The phone's state of the running game, shared by the rules that open or close it and the screens
// that draw it.
#pragma once

#include <cstdint>

struct PhoneSession {
    uint8_t phoneOpen = 0;
    // The phone's draw list must be rebuilt on the next UI pass. Every change that the phone shows sets
    // it, also changes made outside the phone (the interface language, a finished scene).
    uint8_t phoneRedraw = 0;
    // Tick at which the phone was opened or last got a phone key.
    uint32_t phoneLastInputTick = 0;
};
extern PhoneSession phoneSession;

// Shows the phone without locking the player's controls (a reunion the player asked for is ready).
void OpenPhoneUnlocked(uint32_t now);
