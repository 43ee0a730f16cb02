// The phone's keys: the six phone bindings turned into page changes and actions on the world
// (texts, invitations, the shared activity, the family plan, the routine marker, the settings and
// the key bindings), and the contacts' replies delivered as they fall due. Game thread only, inside
// the frame pass.
#pragma once

#include <cstdint>

#include "plugin/host/types.h"

// Kept from load to unload.
struct PhoneKeysProcess {
    // The held state of PhoneUp, PhoneDown, PhoneLeft, PhoneRight, PhoneSelect and PhoneBack at the
    // last poll. They follow the keys also while the phone is closed, so that a key held while the
    // phone opens does not act until it is pressed again.
    uint8_t phoneKeyLatch[6] = {};
    // The first frame of a key capture only records the keys already down.
    uint8_t captureArmed = 0;
    uint8_t captureKeyState[256] = {};
};
extern PhoneKeysProcess phoneKeysProcess;

// The frame pass calls it once in every frame that reaches its key actions, unless the Phone key
// opened or closed the phone in that frame.
void HandlePhoneKeys(HostPed* player);
