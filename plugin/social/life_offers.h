// The LIFE layer's street offers (a beggar, an addict, a ride, a night call, the partner's
// invitation home) and the romance predicates that the talk keys, the meetings and the phone use.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

// The running game's: the session reset starts it anew.
struct LifeOffersSession {
    // Person id -> tick before which that person makes no further night call; at most 256 entries.
    std::unordered_map<uint32_t, uint32_t> lifeAskCooldowns;
};
extern LifeOffersSession lifeOffersSession;
inline constexpr size_t kMaxLifeAskCooldowns = 256;

// A nearby person asks the player: a beggar for $10, an addict for $20, a pedestrian for a ride in
// the car the player drives, or at night a woman calls him over (Visit). True when the offer was
// made: the person waits with the LIFE encounter in its offered stage. The caller makes sure no
// side scene runs.
bool OfferLifeAsk(const HostPool* pool, HostPed* player, SideEventKind kind);
// The person may not make another night call before the tick: the entry is written over, or, in a
// full map, room is made by dropping the expired entries, else the one that ends first.
void SetLifeAskCooldown(uint32_t personId, uint32_t until, uint32_t now);

// The LIFE encounter is a night call of this person that is still waiting for an answer.
bool IsPendingNightCall(uint32_t personId);
// The partner invites the player home; true when the offer was made.
bool OfferRomanceHome(const HostPool* pool, HostPed* player, PersonRecord& partner, const PedRef& partnerPed);

// The person can be the player's partner: female, no generated relative, no spouse in her own
// family, alive and not blocked.
bool IsRomanceCandidate(const PersonRecord& record);
// The person can be the player's partner and no other living person is his partner already: an
// outing with her counts as a date.
bool IsRomanceAvailable(const std::vector<PersonRecord>& persons, const PersonRecord& record);
// The partner may invite the player home: a candidate at the last romance stage with four good
// dates, fond of the player (60), calm (anger and grudge below 20), and a date since the last visit.
bool CanOfferRomanceHome(const PersonRecord& record);
