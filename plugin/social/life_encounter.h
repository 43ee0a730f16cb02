// The LIFE encounter: the one running beggar, addict, ride or night scene with a person, from the
// accepted offer to its end, and the player's child with his partner.
#pragma once

#include <string>

#include "plugin/population/world.h"

// The name of the player's child with this partner, as the phone shows it.
std::string GetChildName(const PersonRecord& record);
