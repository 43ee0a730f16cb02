// The shared activity: the one meal, pool game, drive or walk the player and a contact do together
// after they have met; what the talk keys, the interaction card and the phone ask of it.
#pragma once

#include <cstdint>

// The partner of the running activity, 0 while none runs.
uint32_t ActivityPartnerId();
// The player's talk key during the activity (0 Greet, 1 Provoke, 2 Defuse): false when the person
// is not the partner (the caller goes on as usual), true when the activity took the key.
bool ChooseActivityAction(uint32_t personId, uint32_t choice);
// One talk reply of the player from the phone (0 catch up, 1 joke, 2 listen).
void SayActivityReply(uint32_t kind);
// Ends the running activity, with its failure penalties when failed; nothing without one. Does not
// save.
void EndActivity(bool failed);
