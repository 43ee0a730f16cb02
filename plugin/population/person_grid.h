// The spatial index of persons with presence: square cells of 128 units in the plane, each holding
// the ids of the persons last seen there. Start-up puts every person of the archive in; every code
// that gives a record its presence or moves it (capturing a pedestrian's state, creating relatives)
// calls UpdatePersonCell afterwards. The natural return reads the nine cells around the player.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "plugin/population/world.h"

inline constexpr float kPersonCellSize = 128.0f;

struct PersonCell {
    int32_t cx = 0, cy = 0;
    bool operator==(const PersonCell&) const = default;
};

struct PersonGrid {
    // Cell (packed with PackPersonCell) -> the ids in it, in no particular order. An empty cell is
    // erased.
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
    // Person id -> its cell.
    std::unordered_map<uint32_t, PersonCell> cellOf;
};

// The process-wide grid over worldRecord.
extern PersonGrid personGrid;

// (floor(x / 128), floor(y / 128)). The position must be a valid world position.
PersonCell PersonCellAt(float x, float y);
uint64_t PackPersonCell(PersonCell cell);

// Moves the person into the cell of its recorded position. A record without presence, or whose
// position is not a valid world position, is neither added nor moved.
void UpdatePersonCell(PersonGrid& grid, const PersonRecord& record);
void UpdatePersonCell(const PersonRecord& record);  // on personGrid
// The ids in one cell, in no particular order; null for an empty cell.
const std::vector<uint32_t>* PersonsInCell(const PersonGrid& grid, PersonCell cell);
// Appends to `out` the ids of the cell around (x, y) and its eight neighbours, sorted ascending.
void CollectPersonsAround(const PersonGrid& grid, float x, float y, std::vector<uint32_t>& out);
// Takes the person out of its cell (a recycled record starts without presence).
void RemovePersonFromGrid(PersonGrid& grid, uint32_t personId);
// Empties the grid (for a world replaced as a whole).
void ClearPersonGrid(PersonGrid& grid);
