// The daily routines of the contacts: their walks between home, work and hangout.
#pragma once

#include <cstdint>

// A person the player turns to stops its routine walk: the walk task is taken back while the ped
// still holds it, and the person's routine runtime goes.
void ReleaseRoutinePed(uint32_t personId);
