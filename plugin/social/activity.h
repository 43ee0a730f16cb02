// The shared activity: the one meal, pool game, drive or walk the player and a contact do together
// after they have met.
#pragma once

#include <cstdint>

// The partner of the running activity; 0 while none runs.
uint32_t ActivityPersonId();
// One talk reply of the player (0 catch up, 1 joke, 2 listen).
void SayActivityReply(uint32_t kind);
// Ends the running activity, with its failure penalties when failed; nothing without one. Does not
// save.
void EndActivity(bool failed);
