// The LIFE layer's street offers (a beggar, an addict, a ride, a night call, the partner's
// invitation home) and the romance predicates that the meetings and the phone use.
#pragma once

#include "plugin/population/world.h"

// The person can be the player's partner: female, no generated relative, no spouse in her own
// family, alive and not blocked.
bool IsRomanceCandidate(const PersonRecord& record);
