/*
 * Keeps two maps in step: the ids in each cell, and the cell of each id. An update finds the old
 * cell through the second map, takes the id out there and adds it to the new cell. Searches read
 * only the first map, by packed cell key.
 */
#include "plugin/population/person_grid.h"

#include <algorithm>
#include <cmath>

#include "plugin/host/position.h"

PersonGrid personGrid;

PersonCell PersonCellAt(float x, float y) {
    // Floor, not a plain cast, keeps cells equally wide across zero: x = -1 gives cell -1, where
    // truncation would give 0.
    return {static_cast<int32_t>(std::floor(x / kPersonCellSize)), static_cast<int32_t>(std::floor(y / kPersonCellSize))};
}

uint64_t PackPersonCell(PersonCell cell) {
    // Making cy unsigned first stops a negative value from sign-extending over the half that holds
    // cx.
    return (static_cast<uint64_t>(static_cast<uint32_t>(cell.cx)) << 32) | static_cast<uint32_t>(cell.cy);
}

void RemovePersonFromGrid(PersonGrid& grid, uint32_t personId) {
    auto it = grid.cellOf.find(personId);
    if (it == grid.cellOf.end()) return;
    auto cell = grid.cells.find(PackPersonCell(it->second));
    if (cell != grid.cells.end()) {
        auto& ids = cell->second;
        auto pos = std::find(ids.begin(), ids.end(), personId);
        // Order within a cell is free, so the last id fills the gap and nothing is shifted.
        if (pos != ids.end()) {
            *pos = ids.back();
            ids.pop_back();
        }
        if (ids.empty()) grid.cells.erase(cell);
    }
    grid.cellOf.erase(it);
}

void UpdatePersonCell(PersonGrid& grid, const PersonRecord& record) {
    if (!record.hasPresence) return;
    const Vec3& p = record.position;
    if (!IsValidWorldPosition(p.x, p.y, p.z)) return;
    PersonCell cell = PersonCellAt(p.x, p.y);
    // For a person already in the grid try_emplace leaves the stored cell unchanged, so the old
    // cell can still be found below.
    auto [it, added] = grid.cellOf.try_emplace(record.id, cell);
    if (!added) {
        if (it->second == cell) return;
        auto old = grid.cells.find(PackPersonCell(it->second));
        if (old != grid.cells.end()) {
            auto& ids = old->second;
            auto pos = std::find(ids.begin(), ids.end(), record.id);
            if (pos != ids.end()) {
                *pos = ids.back();
                ids.pop_back();
            }
            if (ids.empty()) grid.cells.erase(old);
        }
        it->second = cell;
    }
    grid.cells[PackPersonCell(cell)].push_back(record.id);
}

void UpdatePersonCell(const PersonRecord& record) { UpdatePersonCell(personGrid, record); }

const std::vector<uint32_t>* PersonsInCell(const PersonGrid& grid, PersonCell cell) {
    auto it = grid.cells.find(PackPersonCell(cell));
    return it == grid.cells.end() ? nullptr : &it->second;
}

void CollectPersonsAround(const PersonGrid& grid, float x, float y, std::vector<uint32_t>& out) {
    if (!IsValidWorldPosition(x, y, 0.0f)) return;
    PersonCell centre = PersonCellAt(x, y);
    size_t first = out.size();
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (const std::vector<uint32_t>* ids = PersonsInCell(grid, {centre.cx + dx, centre.cy + dy})) {
                out.insert(out.end(), ids->begin(), ids->end());
            }
        }
    }
    // Only the ids appended by this call are sorted; what the caller already had in the list keeps
    // its place.
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

void ClearPersonGrid(PersonGrid& grid) {
    grid.cells.clear();
    grid.cellOf.clear();
}
