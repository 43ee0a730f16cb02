/*
 * Checks how person records are created, stored, named and found by place. CreatePersonRecord
 * appends to a list reserved to its full size up front, so addresses of stored records stay valid
 * while more are added, and this must survive reading, copying and assigning a world. The grid
 * keeps person ids by square cell and has to be updated after a position changes; a search around
 * a point then gathers the ids from the nine cells about it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "plugin/population/archive.h"
#include "plugin/population/person_grid.h"
#include "plugin/core/lowbias32.h"
#include "plugin/population/family.h"
#include "plugin/population/world.h"

TEST(WorldRecord, FreshlyBuilt) {
    WorldRecord w;
    EXPECT_TRUE(w.persons.empty());
    EXPECT_TRUE(w.appointments.empty());
    EXPECT_TRUE(w.connections.empty());
    EXPECT_TRUE(w.mail.empty());
    EXPECT_EQ(w.nextMailId, 1u);
    EXPECT_EQ(w.honor, 0);
    EXPECT_EQ(w.worldMinutes, 0u);
    EXPECT_EQ(w.savedAt, 0u);
    EXPECT_EQ(w.persons.capacity(), kMaxPersons);
    // The global world needs the same reservation as a local one.
    EXPECT_EQ(worldRecord.persons.capacity(), kMaxPersons);
}

TEST(WorldRecord, CreatePersonRecord) {
    WorldRecord w;
    PersonRecord& first = CreatePersonRecord(w, true);
    EXPECT_EQ(first.id, 1u);
    EXPECT_TRUE(first.isFemale);
    EXPECT_EQ(first.model, -1);
    EXPECT_EQ(first.pedType, -1);
    EXPECT_EQ(first.health, 100.0f);
    EXPECT_TRUE(first.alive);
    EXPECT_FALSE(first.hasPresence);
    // The household follows from a hash instead of a random draw. The two low bits are both zero
    // in about one case of four, which is where the share checked further down comes from.
    EXPECT_EQ(first.householdKind, (Lowbias32(812) & 3) == 0 ? HouseholdKind::Family : HouseholdKind::Single);
    // Comparing whole records catches a field that was set unexpectedly. The household is copied
    // because it depends on the hash.
    PersonRecord blank;
    blank.id = 1;
    blank.isFemale = true;
    blank.householdKind = first.householdKind;
    EXPECT_EQ(first, blank);  // every other field 0

    // Appending never moves the stored records.
    const PersonRecord* address = &w.persons[0];
    while (PersonCount(w) < kMaxPersons) CreatePersonRecord(w, false);
    EXPECT_EQ(&w.persons[0], address);
    EXPECT_EQ(w.persons.back().id, kMaxPersons);
    // Caught by hand so that the message can be checked along with the type. The failed call must
    // also leave the count as it was.
    try {
        CreatePersonRecord(w, false);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Archive full");
    }
    EXPECT_EQ(PersonCount(w), kMaxPersons);
    // About one household in four has a spouse and a child.
    uint32_t families = 0;
    for (const PersonRecord& p : w.persons) families += p.householdKind == HouseholdKind::Family;
    EXPECT_NEAR(families / double(kMaxPersons), 0.25, 0.02);
}

TEST(WorldRecord, ReplacedByAReadWorldKeepsTheReservation) {
    std::string text;
    WorldRecord small;
    CreatePersonRecord(small, false);
    WriteArchive(small, text);
    WorldRecord target;
    std::istringstream in(text);
    // Assignment can bring in the buffer of a list with a single person, so the reservation must
    // be made for the result.
    target = ReadArchive(in);
    EXPECT_GE(target.persons.capacity(), kMaxPersons);
    const PersonRecord* address = &target.persons[0];
    CreatePersonRecord(target, true);
    EXPECT_EQ(&target.persons[0], address);
    // A copy reserves too.
    WorldRecord copy = target;
    EXPECT_GE(copy.persons.capacity(), kMaxPersons);
    WorldRecord assigned;
    // Copy assignment is a separate path from the copy construction above, and copying a vector
    // does not promise to keep its capacity.
    assigned = copy;
    EXPECT_GE(assigned.persons.capacity(), kMaxPersons);
    EXPECT_EQ(assigned.persons, target.persons);
}

TEST(WorldRecord, DisplayNameAndDisclosures) {
    WorldRecord w;
    PersonRecord& p = CreatePersonRecord(w, false);
    EXPECT_EQ(DisplayName(p), "Yabanci");
    p.disclosures = kDisclosureName;
    std::string name = DisplayName(p);
    EXPECT_NE(name, "Yabanci");
    EXPECT_EQ(DisplayName(p), name);
    EXPECT_EQ(name, "Ivan Z. Ramirez");
    p.disclosures = kDisclosureFather;
    // One of the asked bits is enough: the mask holds mother and father, the record just the
    // father.
    EXPECT_TRUE(HasDisclosure(p, kDisclosureMother | kDisclosureFather));
    EXPECT_FALSE(HasDisclosure(p, kDisclosureMother));
    EXPECT_EQ(FamilyDisclosure(FamilyRole::Child), kDisclosureChild);
    EXPECT_EQ(FamilyDisclosure(FamilyRole::Mother), kDisclosureMother);
}

TEST(PersonGrid, CellsOf128Units) {
    EXPECT_EQ(PersonCellAt(0, 0), (PersonCell{0, 0}));
    EXPECT_EQ(PersonCellAt(127.9f, 128.0f), (PersonCell{0, 1}));
    // Cells are rounded down, not towards zero: -0.5 belongs to cell -1. Cutting the fraction off
    // would make cell 0 twice as wide.
    EXPECT_EQ(PersonCellAt(-0.5f, -128.0f), (PersonCell{-1, -1}));
    EXPECT_EQ(PersonCellAt(-128.5f, 29999.0f), (PersonCell{-2, 234}));

    PersonGrid grid;
    PersonRecord p;
    p.id = 5;
    p.position = {10, 10, 0};
    UpdatePersonCell(grid, p);  // no presence: not added
    EXPECT_TRUE(grid.cells.empty());
    p.hasPresence = true;
    UpdatePersonCell(grid, p);
    PersonRecord q = p;
    q.id = 6;
    UpdatePersonCell(grid, q);
    EXPECT_EQ(grid.cells.size(), 1u);
    EXPECT_EQ(grid.cells.at(PackPersonCell({0, 0})).size(), 2u);
    UpdatePersonCell(grid, p);  // same cell: nothing changes
    EXPECT_EQ(grid.cells.at(PackPersonCell({0, 0})).size(), 2u);
    p.position = {-300, 10, 0};
    UpdatePersonCell(grid, p);
    EXPECT_EQ(grid.cellOf.at(5), (PersonCell{-3, 0}));
    EXPECT_EQ(grid.cells.at(PackPersonCell({0, 0})), std::vector<uint32_t>{6});
    q.position = {500, 500, 0};
    UpdatePersonCell(grid, q);
    EXPECT_EQ(grid.cells.count(PackPersonCell({0, 0})), 0u);  // emptied cells are erased
    EXPECT_EQ(grid.cells.size(), 2u);
    // Losing presence does not move a record.
    q.hasPresence = false;
    q.position = {0, 0, 0};
    UpdatePersonCell(grid, q);
    // It stays in cell 3, since 500 / 128 is 3.9, although its position is now in cell 0.
    EXPECT_EQ(grid.cellOf.at(6), (PersonCell{3, 3}));
    // An impossible position is never indexed.
    PersonRecord bad = p;
    bad.id = 9;
    // The presence copied from p is still set, so the position alone keeps this record out.
    // Converting NaN to a whole number is undefined in C++.
    bad.position.x = NAN;
    UpdatePersonCell(grid, bad);
    EXPECT_EQ(grid.cellOf.count(9), 0u);
}

TEST(PersonGrid, NineCellsAroundAPoint) {
    PersonGrid grid;
    // Pairs on either side of a cell edge: 255 is in cell 1 and 256 in cell 2, -128 in cell -1 and
    // -129 in cell -2.
    const float spots[][2] = {{0, 0}, {-1, -1}, {255, 255}, {256, 0}, {-129, 0}, {-128, 100}, {60, -129}, {60, -128}};
    uint32_t id = 0;
    for (auto& s : spots) {
        PersonRecord p;
        p.id = 20 - id++;  // ids out of order
        p.hasPresence = true;
        p.position = {s[0], s[1], 0};
        UpdatePersonCell(grid, p);
    }
    // An entry already present shows that results are appended: 99 stays in front, and the ids
    // after it are in rising order.
    std::vector<uint32_t> out{99};
    // Cells decide, not distance: (255, 255) is found at about 346 units, while (-129, 0) is left
    // out at about 139.
    CollectPersonsAround(grid, 10, 10, out);
    // Cells x -1..1, y -1..1 around (0, 0): everything but (256, 0), (-129, 0) and (60, -129).
    EXPECT_EQ(out, (std::vector<uint32_t>{99, 13, 15, 18, 19, 20}));
}
