// The gender of each pedestrian model, read once at start-up from the game's "peds.ide" into
// modelFemaleTable (runtime/globals.h). A model the file does not settle gets the game's answer.
#pragma once

#include <cstdint>
#include <istream>

// Fills modelFemaleTable from the lines of the stream; a line that does not parse changes nothing.
void ReadPedsIde(std::istream& in);
// The table's entry for the model when it is known, else the game's own model test.
bool IsModelFemale(int32_t model);
