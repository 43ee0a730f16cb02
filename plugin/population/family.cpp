/*
 * Derives a person's six-member family from the record's id, sex and household kind, and turns the
 * family of a person whose name is known into world records and links. BuildFamily is repeatable,
 * so names, ages and jobs need not be stored: a relative's record holds its origin and role, and
 * GetFamily rebuilds the origin's family to find its slot. Generation reads FamilyLookups, which
 * BuildLookups fills first and which must follow each record and link added. EnsureFamily and
 * EnsureKnownFamilies apply it to worldRecord and look after the grid cells of new records and
 * saveDirty.
 */
#include "plugin/population/family.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "plugin/host/position.h"
#include "plugin/population/connections.h"
#include "plugin/population/person_grid.h"
#include "plugin/core/lowbias32.h"
#include "plugin/core/notice.h"

namespace {

constexpr uint32_t kRoleCount = 6;
constexpr float kRelativeRadius = 52.0f;
constexpr double kRelativeAngleStep = 1.2566370;  // 72 degrees
constexpr float kFriendRangeSquared = 32400.0f;   // 180 units

void AppendName(std::string& out, const char* first, char initial, const char* surname) {
    out.append(first).append(" ").push_back(initial);
    out.append(". ").append(surname);
}

}  // namespace

// The result depends on id, isFemale and householdKind alone, which lets GetFamily pass a record
// with just these set. The archive holds no names, so changing a hash constant or a name table
// renames the persons of existing saves.
Family BuildFamily(const PersonRecord& record) {
    uint32_t id = record.id;
    if (id == 0 || id > kMaxPersons) throw std::runtime_error("Invalid family ID");
    uint32_t h = Lowbias32(id);
    // Eight ids per person keep families apart: person 5 has 40 to 45 and person 6 starts at 48.
    // These are slot ids, not person ids; with id at least 1 none of them is 0, which stands for
    // nobody.
    uint32_t base = id * 8;
    uint32_t a = h % 10;
    const char* surname = kSurnames[Lowbias32(h + 17) % 40];
    uint32_t off = Lowbias32(h + 5) % 36;
    // In the order self, mother, father, spouse, sibling, child. With a = 4 they are 46, 69, 71,
    // 45 and 43, and the child is 20 to 23 from the two low bits of h.
    const uint32_t ages[kRoleCount] = {42 + a, 65 + a, 67 + a, 41 + a, 39 + a, (h & 3) | 20};
    // The sibling has the person's own sex, the spouse the other. Generate repeats this choice for
    // the records it creates, so the two must change together or a relative's name no longer fits
    // its record.
    const bool female[kRoleCount] = {record.isFemale, true, false, !record.isFemale, record.isFemale, (h & 1) != 0};

    Family family;
    for (uint32_t k = 0; k < kRoleCount; ++k) {
        FamilySlot& slot = family.slots[k];
        slot.id = base + k;
        char initial = static_cast<char>('A' + Lowbias32(h + 3 + 29 * k) % 26);
        const char* const* names = female[k] ? kFemaleFirstNames : kMaleFirstNames;
        // One offset for the family and a different k per member give six different places in the
        // table; off = 34 gives 34, 35, 0, 1, 2 and 3.
        const char* first = names[(k + off) % 36];
        slot.name.reserve(32);
        AppendName(slot.name, first, initial, surname);
        slot.age = ages[k];
        slot.job = (k == 1 || k == 2) ? kRetiredJobKey : kJobKeys[Lowbias32(h + k) & 7];
    }

    FamilySlot& self = family[FamilyRole::Self];
    FamilySlot& mother = family[FamilyRole::Mother];
    FamilySlot& father = family[FamilyRole::Father];
    FamilySlot& spouse = family[FamilyRole::Spouse];
    FamilySlot& sibling = family[FamilyRole::Sibling];
    FamilySlot& child = family[FamilyRole::Child];
    const uint32_t b = base;
    self.motherId = b + 1;
    self.fatherId = b + 2;
    self.spouseId = b + 3;
    self.siblings.push_back(b + 4);
    self.children.push_back(b + 5);
    mother.spouseId = b + 2;
    mother.children.push_back(b);
    mother.children.push_back(b + 4);
    father.spouseId = b + 1;
    father.children.push_back(b);
    father.children.push_back(b + 4);
    spouse.spouseId = b;
    spouse.children.push_back(b + 5);
    sibling.motherId = b + 1;
    sibling.fatherId = b + 2;
    sibling.siblings.push_back(b);
    if (record.isFemale) {
        child.motherId = b;
        child.fatherId = b + 3;
    } else {
        child.motherId = b + 3;
        child.fatherId = b;
    }

    // The slots stay filled in every household; what goes is the ids that tie them together.
    // NoSpouse parts the couple and leaves the child with both, Single cuts the child's ties as
    // well.
    if (record.householdKind == HouseholdKind::Single || record.householdKind == HouseholdKind::NoSpouse) {
        self.spouseId = 0;
        spouse.spouseId = 0;
        if (record.householdKind == HouseholdKind::Single) {
            self.children.clear();
            spouse.children.clear();
            child.motherId = 0;
            child.fatherId = 0;
        }
    }
    return family;
}

// Fills slot k with the source member that has this slot id. For 0 or an id not found, the target
// keeps its own slot and just a parent's age is fitted to slot 0, which must be set before: 42
// gives a mother of 65 and a father of 67.
void CopyFamilyMember(const Family& source, Family& target, uint32_t k, uint32_t memberId) {
    if (memberId != 0) {
        for (const FamilySlot& slot : source.slots) {
            if (slot.id == memberId) {
                target.slots[k] = slot;
                return;
            }
        }
    }
    if (k == 1) target.slots[1].age = target.slots[0].age + 23;
    else if (k == 2) target.slots[2].age = target.slots[0].age + 25;
}

// A person without an origin is slot 0 of its own family. For a relative, the origin's slot for
// its role replaces slot 0. Throws when the origin is not an earlier id or the role is outside 1
// to 5.
Family GetFamily(const PersonRecord& record) {
    Family result = BuildFamily(record);
    uint32_t origin = record.familyOrigin;
    if (origin == 0) return result;
    uint32_t role = static_cast<uint32_t>(record.familyRole);
    if (origin >= record.id || role < 1 || role > 5) throw std::runtime_error("Invalid family origin");
    PersonRecord originRecord;
    originRecord.id = origin;
    originRecord.isFemale = record.originFemale;
    originRecord.householdKind = HouseholdKind::Unset;  // the origin's full family
    Family originFamily = BuildFamily(originRecord);
    result.slots[0] = originFamily.slots[role];
    const FamilySlot& self = result.slots[0];
    const uint32_t ids[kRoleCount] = {0, self.motherId, self.fatherId, self.spouseId, self.siblings.front(),
                                      self.children.front()};
    for (uint32_t k = 1; k < kRoleCount; ++k) CopyFamilyMember(originFamily, result, k, ids[k]);
    return result;
}

bool HasChild(const PersonRecord& record) { return !GetFamily(record).slots[0].children.empty(); }

bool HasSpouse(const PersonRecord& record) { return GetFamily(record).slots[0].spouseId != 0; }

namespace {

// Lookups that the generation needs over the whole world: each person's link count, whether it
// has a friend or rival, the linked pairs, each origin's relatives, and optionally the candidates
// for a friend by cell. Built once from the world and kept current as links and records are added,
// so a pass over many persons does not rescan the world for each of them.
struct FamilyLookups {
    std::vector<uint32_t> links;          // by id - 1
    std::vector<uint8_t> friendOrRival;   // by id - 1
    ConnectionPairSet pairs;
    std::vector<uint32_t> relatives;      // (origin - 1) * 5 + role - 1 -> first relative's id
    bool byCell = false;
    // Not extended during generation: the records added then are relatives, which
    // IsFriendCandidate refuses.
    std::vector<std::pair<uint64_t, uint32_t>> candidates;  // (packed cell, id), sorted
};

// `id` is the record's place (index + 1).
void NoteRelative(FamilyLookups& look, const PersonRecord& p, uint32_t id) {
    uint32_t role = static_cast<uint32_t>(p.familyRole);
    if (p.familyOrigin == 0 || p.familyOrigin >= id || role < 1 || role > 5) return;
    // Five places per origin, so origin 3 with role 2 has key 11. The first relative noted keeps
    // the place when origin and role occur twice.
    size_t key = static_cast<size_t>(p.familyOrigin - 1) * 5 + role - 1;
    if (look.relatives.size() <= key) look.relatives.resize(key + 1, 0);
    if (look.relatives[key] == 0) look.relatives[key] = id;
}

// An origin beyond the end of the table has no relative noted. Origin and role must be at least 1,
// or the key names a wrong place.
uint32_t RelativeOf(const FamilyLookups& look, uint32_t origin, uint32_t role) {
    size_t key = static_cast<size_t>(origin - 1) * 5 + role - 1;
    return key < look.relatives.size() ? look.relatives[key] : 0;
}

bool IsFriendCandidate(const PersonRecord& q) {
    return q.familyOrigin == 0 && q.alive && q.hasPresence &&
           IsValidWorldPosition(q.position.x, q.position.y, q.position.z);
}

void BuildLookups(const WorldRecord& world, FamilyLookups& look, bool byCell) {
    uint32_t n = PersonCount(world);
    look.links.assign(n, 0);
    look.friendOrRival.assign(n, 0);
    look.pairs.Reset(world.connections.size() + 64);
    for (const ConnectionRecord& c : world.connections) {
        bool social = c.kind == ConnectionKind::Friend || c.kind == ConnectionKind::Rival;
        for (uint32_t end : {c.a, c.b}) {
            if (end == 0 || end > n) continue;
            ++look.links[end - 1];
            if (social) look.friendOrRival[end - 1] = 1;
        }
        look.pairs.Insert(c.a, c.b);
    }
    look.relatives.clear();
    for (uint32_t i = 0; i < n; ++i) NoteRelative(look, world.persons[i], i + 1);
    look.byCell = byCell;
    look.candidates.clear();
    if (byCell) {
        for (uint32_t i = 0; i < n; ++i) {
            const PersonRecord& q = world.persons[i];
            if (IsFriendCandidate(q)) look.candidates.push_back({PackPersonCell(PersonCellAt(q.position.x, q.position.y)), i + 1});
        }
        std::sort(look.candidates.begin(), look.candidates.end());
    }
}

// The rule of AddConnection, answered from the lookups.
bool MayLink(const WorldRecord& world, const FamilyLookups& look, uint32_t a, uint32_t b, ConnectionKind kind) {
    return CanAddConnection(
        world, a, b, kind, [&look](uint32_t id) { return look.links[id - 1]; },
        [&look](uint32_t x, uint32_t y) { return look.pairs.Contains(x, y); });
}

// Adds the link when the rule allows it; the lookups follow the new link.
bool Link(WorldRecord& world, FamilyLookups& look, uint32_t a, uint32_t b, ConnectionKind kind) {
    if (!MayLink(world, look, a, b, kind)) return false;
    world.connections.push_back({std::min(a, b), std::max(a, b), kind});
    look.pairs.Insert(a, b);
    ++look.links[a - 1];
    ++look.links[b - 1];
    // Marked at both ends, so a person picked by somebody else gets no search of its own in
    // Generate.
    if (kind == ConnectionKind::Friend || kind == ConnectionKind::Rival) {
        look.friendOrRival[a - 1] = 1;
        look.friendOrRival[b - 1] = 1;
    }
    return true;
}

PersonRecord& AddRelative(WorldRecord& world, FamilyLookups& look, const PersonRecord& origin, uint32_t originId,
                          uint32_t role, bool female, Vec3 position) {
    // The origin is read after this call has added a record, so it must not refer into
    // world.persons; Generate passes its own copy.
    PersonRecord& r = CreatePersonRecord(world, female);
    r.area = origin.area;
    r.hasPresence = origin.hasPresence;
    r.alive = true;
    r.familyOrigin = originId;
    r.familyRole = static_cast<FamilyRole>(role);
    r.originFemale = origin.isFemale;
    r.position = position;
    r.heading = origin.heading;
    r.health = 100.0f;
    r.model = role == 1 ? 10 : role == 2 ? 14 : female ? 41 : 17;
    r.pedType = female ? 5 : 4;
    // These tables are indexed by id - 1 and must grow with the persons before Link looks up the
    // new id.
    look.links.push_back(0);
    look.friendOrRival.push_back(0);
    NoteRelative(look, r, r.id);
    return r;
}

// The nearest stranger in the plane within 180 units whom the rule of links lets the person be
// linked to; on equal distance the lowest id. 0 = none.
uint32_t FindFriend(const WorldRecord& world, const FamilyLookups& look, const PersonRecord& p, uint32_t self) {
    uint32_t best = 0;
    float bestDistance = kFriendRangeSquared;
    auto consider = [&](uint32_t id) {
        const PersonRecord& q = world.persons[id - 1];
        if (id == self || !IsFriendCandidate(q) || q.area != p.area) return;
        // Friend and Rival are both allowed kinds: the rule reads the same for either.
        if (!MayLink(world, look, self, id, ConnectionKind::Friend)) return;
        const float d = PlaneDistanceSq(q.position, p.position);
        // Written as a negation, so a NaN distance is refused as well as one of exactly 180 units.
        if (!(d < kFriendRangeSquared)) return;
        // The cell search does not visit persons in id order; the tie rule makes it pick the same
        // person as the plain scan.
        if (best == 0 || d < bestDistance || (d == bestDistance && id < best)) {
            best = id;
            bestDistance = d;
        }
    };
    if (!look.byCell) {
        for (uint32_t id = 1; id <= PersonCount(world); ++id) consider(id);
        return best;
    }
    // 180 units reach at most two cells of 128 beyond the person's own.
    PersonCell centre = PersonCellAt(p.position.x, p.position.y);
    for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dx = -2; dx <= 2; ++dx) {
            uint64_t key = PackPersonCell({centre.cx + dx, centre.cy + dy});
            // Ids start at 1, so a pair with id 0 sorts before the cell's first candidate.
            auto it = std::lower_bound(look.candidates.begin(), look.candidates.end(), std::make_pair(key, 0u));
            for (; it != look.candidates.end() && it->first == key; ++it) consider(it->second);
        }
    }
    return best;
}

void Generate(WorldRecord& world, FamilyLookups& look, uint32_t id) {
    if (id == 0 || id > PersonCount(world)) return;
    // A copy: creating records must not be able to pull the person from under us.
    const PersonRecord p = world.persons[id - 1];

    // Relatives get no relatives of their own, and a person without presence or outside area 0
    // gets no new ones.
    if (p.familyOrigin == 0 && HasDisclosure(p, kDisclosureName) && p.hasPresence && p.area == 0) {
        const FamilySlot self = GetFamily(p).slots[0];
        static constexpr ConnectionKind kLinkOfRole[kRoleCount] = {
            ConnectionKind::Friend, ConnectionKind::Mother, ConnectionKind::Father,
            ConnectionKind::Spouse, ConnectionKind::Sibling, ConnectionKind::Child};
        for (uint32_t role = 1; role <= 5; ++role) {
            // A full world ends the loop. Roles that already exist are skipped below, so a later
            // call adds just the missing ones.
            if (PersonCount(world) >= kMaxPersons) break;
            if (role == 3 && self.spouseId == 0) continue;
            if (role == 5 && self.children.empty()) break;
            if (RelativeOf(look, id, role) != 0) continue;
            bool female = role == 1 ? true : role == 2 ? false : role == 3 ? !p.isFemale : role == 4 ? p.isFemale
                                                                                              : (Lowbias32(id) & 1) != 0;
            // Role 1 stands at 72 degrees and role 5 at 360, which is 52 units along x from the
            // person.
            double angle = role * kRelativeAngleStep;
            Vec3 at = p.position;
            at.x += static_cast<float>(std::cos(angle) * kRelativeRadius);
            at.y += static_cast<float>(std::sin(angle) * kRelativeRadius);
            // Near the edge of the map the circle can leave it; such a record could never be saved.
            if (!IsValidWorldPosition(at.x, at.y, at.z)) continue;
            uint32_t relative = AddRelative(world, look, p, id, role, female, at).id;
            // The new id is the higher one, so the person becomes a and the kind tells what the
            // relative is to it. When Link refuses, for example because the person has 8 links,
            // the relative's record stays all the same.
            Link(world, look, id, relative, kLinkOfRole[role]);
        }
    }

    if (p.familyOrigin == 0) {
        // Also for a person who is now indoors or unseen: relatives it already has (an archive may
        // hold them without their links) are tied to each other.
        struct Pair { uint32_t first, second; ConnectionKind kind; };
        // The parents with each other, each parent with the sibling, and the spouse with the
        // child. Roles are created in rising order, so within one pass the parent has the lower
        // id, the end from which Child reads as child.
        static constexpr Pair kRelativeLinks[] = {
            {1, 2, ConnectionKind::Spouse}, {1, 4, ConnectionKind::Child},
            {2, 4, ConnectionKind::Child}, {3, 5, ConnectionKind::Child}};
        for (const Pair& pair : kRelativeLinks) {
            uint32_t x = RelativeOf(look, id, pair.first), y = RelativeOf(look, id, pair.second);
            if (x == 0 || y == 0 || x == y) continue;
            Link(world, look, std::min(x, y), std::max(x, y), pair.kind);
        }
    }

    // Friend or rival: once per person, and only for one who stands somewhere.
    if (!p.alive || !p.hasPresence || look.friendOrRival[id - 1]) return;
    if (!IsValidWorldPosition(p.position.x, p.position.y, p.position.z)) return;
    uint32_t q = FindFriend(world, look, p, id);
    if (q == 0) return;
    // Hashing both ids makes the choice repeatable for the same two persons in the same order; one
    // remainder out of five gives a rival.
    ConnectionKind kind = Lowbias32((q * 317u) ^ id) % 5 == 0 ? ConnectionKind::Rival : ConnectionKind::Friend;
    Link(world, look, id, q, kind);
}

void PlaceNewRecords(size_t from) {
    for (size_t i = from; i < worldRecord.persons.size(); ++i) UpdatePersonCell(worldRecord.persons[i]);
}

}  // namespace

void GenerateFamily(WorldRecord& world, uint32_t id) {
    if (id == 0 || id > PersonCount(world)) return;
    FamilyLookups look;
    BuildLookups(world, look, false);
    Generate(world, look, id);
}

// GenerateFamily works on whichever world it is given, so the grid and saveDirty are handled here.
// The count is taken first to tell the new records from the old, and the save is marked dirty even
// when nothing was added.
void EnsureFamily(uint32_t id) {
    size_t n = worldRecord.persons.size();
    GenerateFamily(worldRecord, id);
    PlaceNewRecords(n);
    saveDirty = 1;
}

void EnsureKnownFamilies() {
    // Fixed before the loop: relatives added during it are not visited, and PlaceNewRecords starts
    // with them.
    uint32_t n = PersonCount(worldRecord);
    FamilyLookups look;
    bool built = false;
    for (uint32_t id = 1; id <= n; ++id) {
        const PersonRecord& p = worldRecord.persons[id - 1];
        if (p.familyOrigin != 0 || !HasDisclosure(p, kDisclosureName)) continue;
        // One set of lookups, built for the first person who needs it, serves the whole pass;
        // without such a person nothing is built or marked for saving.
        if (!built) {
            BuildLookups(worldRecord, look, true);
            built = true;
        }
        Generate(worldRecord, look, id);
        saveDirty = 1;
    }
    PlaceNewRecords(n);
}

// For a person who has not told its name this is kStrangerKey, and no family is built.
std::string DisplayName(const PersonRecord& record) {
    if (!HasDisclosure(record, kDisclosureName)) return kStrangerKey;
    return std::move(GetFamily(record).slots[0].name);
}

void AdvanceExpectedChildren(WorldRecord& world, uint32_t minutes) {
    for (PersonRecord& person : world.persons) {
        if (!person.alive || person.childStage != ChildStage::Expecting) continue;
        // Adds no more than is left: with 10 minutes to go, a step of 60 adds 10. The stored wait
        // must not exceed kChildWaitMinutes, which the archive rules demand too, or the unsigned
        // difference wraps.
        person.childWaitMinutes += std::min(minutes, kChildWaitMinutes - person.childWaitMinutes);
        if (person.childWaitMinutes >= kChildWaitMinutes) {
            // Leaving Expecting makes later calls skip the person, so a birth is announced once.
            person.childStage = ChildStage::Born;
            ShowNotice("ROMANCE_BIRTH");
        }
    }
}
