#include "plugin/social/life_offers.h"

#include "plugin/population/family.h"
#include "plugin/social/life_encounter.h"

bool IsPendingNightCall(uint32_t personId) {
    return personId != 0 && LifeEncounterPersonId() == personId && LifeEncounterIsNight() &&
           LifeEncounterStage() == LifeStage::Offered;
}

bool OfferLifeAsk(const HostPool* pool, HostPed* player, SideEventKind kind) {
    // To build: the beggar's, the addict's, the ride's and the night call's offers (the candidate,
    // the destination, the wait task, the encounter, the night call's gaps and the line).
    return false;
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

bool IsRomanceAvailable(const std::vector<PersonRecord>& persons, const PersonRecord& record) {
    if (!IsRomanceCandidate(record)) return false;
    for (const PersonRecord& other : persons) {
        if (other.id != record.id && other.alive && other.romanceStage >= 3) return false;
    }
    return true;
}

bool CanOfferRomanceHome(const PersonRecord& record) {
    return IsRomanceCandidate(record) && record.romanceStage >= 3 && record.goodDates >= 4 && record.affinity >= 60 &&
           record.anger < 20 && record.grudge < 20 && record.blocked == 0 && record.datesAtLastVisit < record.goodDates;
}
