#include "plugin/social/life_offers.h"

#include "plugin/population/family.h"
#include "plugin/social/life_encounter.h"

bool IsPendingNightCall(uint32_t personId) {
    return personId != 0 && LifeEncounterPersonId() == personId && LifeEncounterIsNight() &&
           LifeEncounterStage() == LifeStage::Offered;
}

bool OfferRomanceHome(const HostPool* pool, HostPed* player, PersonRecord& partner, const PedRef& partnerPed) {
    // To build: the partner's invitation home (its conditions, the nearest home entrance, the wait
    // task and the encounter it opens).
    return false;
}

bool IsRomanceCandidate(const PersonRecord& record) {
    if (!record.isFemale || record.familyOrigin != 0 || !record.alive || record.blocked != 0) return false;
    return GetFamily(record)[FamilyRole::Self].spouseId == 0;
}
