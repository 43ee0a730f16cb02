/*
 * Holds the process-wide world record and keeps its person storage at full capacity through
 * copying and appending. CreatePersonRecord relies on that reservation to hand out references that
 * later appends do not invalidate. Ids follow storage order, and the household is computed from
 * the id alone.
 */
#include "plugin/population/world.h"

#include <stdexcept>

#include "plugin/core/lowbias32.h"

WorldRecord worldRecord;
uint8_t saveDirty = 0;

// The copied members are listed by hand because a plain vector copy need not keep the reservation.
// A field added to WorldRecord must be added here and in the assignment below.
WorldRecord::WorldRecord(const WorldRecord& other)
    : appointments(other.appointments),
      connections(other.connections),
      mail(other.mail),
      worldMinutes(other.worldMinutes),
      nextMailId(other.nextMailId),
      honor(other.honor),
      savedAt(other.savedAt),
      recycleCursor(other.recycleCursor) {
    persons.reserve(kMaxPersons);
    persons = other.persons;
}

WorldRecord& WorldRecord::operator=(const WorldRecord& other) {
    if (this == &other) return *this;
    // Assigning into the reserved vector reuses its storage.
    if (persons.capacity() < kMaxPersons) persons.reserve(kMaxPersons);
    persons = other.persons;
    appointments = other.appointments;
    connections = other.connections;
    mail = other.mail;
    worldMinutes = other.worldMinutes;
    nextMailId = other.nextMailId;
    honor = other.honor;
    savedAt = other.savedAt;
    recycleCursor = other.recycleCursor;
    return *this;
}

HouseholdKind NewHouseholdKind(uint32_t id) {
    // Depends only on the id, so a recycled id gets the same household again.
    return (Lowbias32(id + 811) & 3) == 0 ? HouseholdKind::Family : HouseholdKind::Single;
}

PersonRecord& CreatePersonRecord(WorldRecord& world, bool isFemale) {
    uint32_t n = PersonCount(world);
    // The last person accepted has id 32768.
    if (n >= kMaxPersons) throw std::runtime_error("Archive full");
    if (world.persons.capacity() < kMaxPersons) world.persons.reserve(kMaxPersons);
    PersonRecord& record = world.persons.emplace_back();
    record.id = n + 1;
    record.isFemale = isFemale;
    record.householdKind = NewHouseholdKind(record.id);
    return record;
}

uint32_t PersonCount(const WorldRecord& world) { return static_cast<uint32_t>(world.persons.size()); }

// With several bits in the mask, one match is enough; an empty mask gives false.
bool HasDisclosure(const PersonRecord& record, uint32_t mask) { return (record.disclosures & mask) != 0; }
