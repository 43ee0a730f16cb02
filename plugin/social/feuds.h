// Blood feuds: the relatives of a person whose name the player knew, and whom the player killed,
// turn against him for good.
#pragma once

#include "plugin/population/world.h"

// Every living relative linked to the dead person (any link but Friend and Rival) gets the feud
// flag, is blocked and takes the worst relationship; "FEUD_START" with the dead person's name is
// shown when at least one relative changed.
void StartFeuds(const PersonRecord& dead);
