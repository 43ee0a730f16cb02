// The two lasting consequences of a deed against or for a person: the player's honor moves, and the
// persons linked to the person concerned hear of it, and those among them who are the player's
// contacts write to him about it.
#pragma once

#include <cstdint>

#include "plugin/population/world.h"

// Gains count four times, losses twice; honor stays within -100..100. Cues the high or low honor
// sound after the voice clip that plays now. Marks the world dirty.
void ChangeHonor(int32_t delta);
// The player killed the person (on foot or by car): news spreads, the relatives of a person he knew
// by name start feuds, and his honor falls.
void HandlePersonKilledByPlayer(uint32_t personId);

// Every living person linked to the subject changes its affinity towards the player (bad news:
// -8, severe -25; good news +6; a rival takes the opposite half) and remembers the news. A contact
// among them texts the player ("MAIL_NETWORK_THANKS" or "MAIL_NETWORK_WARNING"), unless the newest
// stored message is already its own about the same subject and at most 30 world minutes old.
void SpreadNetworkNews(WorldRecord& world, uint32_t subject, bool bad, bool severe);
