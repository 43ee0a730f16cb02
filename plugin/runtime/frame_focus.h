// The focus step of the key phase: while Focus is held (and allowed) the target is kept up to date
// and the first talk key pressed this frame acts on it.
#pragma once

#include "plugin/runtime/frame.h"

// The talk and Rob bindings pressed this frame.
struct TalkKeys {
    bool greet = false;
    bool provoke = false;
    bool defuse = false;
    bool rob = false;
};

// Focus may be held: the phone is not open at a text being written, and the player is on foot or
// in the driver's seat of a car (kind 0) that stands.
bool IsFocusAllowed(HostPed* player);
// Rob first, then Defuse, Greet and Provoke; releasing Focus (or losing the right to it) drops the
// target.
void UpdateFocusStep(const FrameContext& frame, const TalkKeys& keys);
