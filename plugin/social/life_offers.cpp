#include "plugin/social/life_offers.h"

bool IsRomanceCandidate(const PersonRecord& record) {
    // To build: isFemale, familyOrigin 0, no spouse id in the self member of GetFamily, alive and
    // not blocked. Until then nobody qualifies.
    (void)record;
    return false;
}
