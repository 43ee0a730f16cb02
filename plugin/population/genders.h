// The gender of each pedestrian model, read once at start-up from the game's "peds.ide" into
// modelFemaleTable. A model the file does not settle gets the game's answer.
#pragma once

#include <cstdint>
#include <istream>

// Per model: -1 unknown, 0 male, 1 female.
extern int8_t modelFemaleTable[312];

// Fills modelFemaleTable from the lines of the stream; a line that does not parse changes nothing.
void ReadPedsIde(std::istream& in);
// The table's entry for the model when it is known, else the game's own model test.
bool IsModelFemale(int32_t model);
