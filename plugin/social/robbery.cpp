#include "plugin/social/robbery.h"

void AttemptRobbery(const HostPool* pool, HostPed* player) {
    // To build: the robbery of the focus target, its gates, the demand, the person's answer and flight.
}
