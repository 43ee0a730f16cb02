// The shared activity with a contact after a meeting (a meal, pool, a drive, a walk): what the talk
// keys and the interaction card ask of it.
#pragma once

#include <cstdint>

// The partner of the running activity, 0 while none runs.
uint32_t ActivityPartnerId();
// The player's talk key during the activity (0 Greet, 1 Provoke, 2 Defuse): false when the person
// is not the partner (the caller goes on as usual), true when the activity took the key.
bool ChooseActivityAction(uint32_t personId, uint32_t choice);
