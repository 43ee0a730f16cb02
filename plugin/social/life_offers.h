// The LIFE layer's street offers (a beggar, an addict, a ride, a night call, the partner's
// invitation home) and the romance predicates that the talk keys, the meetings and the phone use.
#pragma once

#include <cstdint>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

// The LIFE encounter is a night call of this person that is still waiting for an answer.
bool IsPendingNightCall(uint32_t personId);
// The partner invites the player home; true when the offer was made.
bool OfferRomanceHome(const HostPool* pool, HostPed* player, PersonRecord& partner, const PedRef& partnerPed);

// The person can be the player's partner: female, no generated relative, no spouse in her own
// family, alive and not blocked.
bool IsRomanceCandidate(const PersonRecord& record);
