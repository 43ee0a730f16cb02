// The LIFE layer's street offers and the romance predicates: what the talk keys ask of them.
#pragma once

#include <cstdint>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

// The LIFE encounter is a night call of this person that is still waiting for an answer.
bool IsPendingNightCall(uint32_t personId);
// The partner invites the player home; true when the offer was made.
bool OfferRomanceHome(const HostPool* pool, HostPed* player, PersonRecord& partner, const PedRef& partnerPed);
