// Robbery and flight: the Rob binding demands money from the focused person.
#pragma once

#include "plugin/host/types.h"

void AttemptRobbery(const HostPool* pool, HostPed* player);
