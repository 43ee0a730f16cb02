#include "plugin/population/population.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/core/notice.h"
#include "plugin/population/family.h"
#include "plugin/population/genders.h"
#include "plugin/population/events.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/core/log.h"
#include "plugin/core/ticks.h"

namespace {

constexpr float kMaxHealth = 10000.0f;
// While peds wait for a recycled person the index is rebuilt at least this often: it catches
// records whose social state was cleared by some path the pass does not see.
constexpr uint32_t kIndexRefreshMs = 30000;
// No record stands beyond this in the plane (the bounds of a valid world position): a ped farther
// out than the reattachment radius beyond it can match nobody, and has no cell to search.
constexpr float kWorldBound = 30000.0f;
constexpr float kCellReach = kReattachRadius + 1.0f;
static_assert(2 * kCellReach < kPersonCellSize, "the cells a search reaches lie within the nine around the ped");

// ---- A bit per person id -------------------------------------------------------------------------

constexpr size_t kBitWords = (kMaxPersons + 1 + 63) / 64;

struct PersonBits {
    uint64_t words[kBitWords] = {};
    bool test(uint32_t id) const { return (words[id >> 6] >> (id & 63)) & 1u; }
    void set(uint32_t id) { words[id >> 6] |= uint64_t{1} << (id & 63); }
    void clear(uint32_t id) { words[id >> 6] &= ~(uint64_t{1} << (id & 63)); }
    void reset() { std::fill(std::begin(words), std::end(words), 0); }
};

bool HasNoSocialState(const PersonRecord& r) {
    return r.familyOrigin == 0 && r.familyRole == FamilyRole::Self && r.timesMet == 0 && r.disclosures == 0 &&
           r.affinity == 0 && r.anger == 0 && r.encounters == 0 && r.lastResult == ReplyResult::None && r.talks == 0 &&
           r.meetings == 0 && r.batteryHelps == 0 && r.lastInteraction == InteractionKind::None && !r.isContact &&
           r.robbed == 0 && r.helpsGiven == 0 && r.grudge == 0 && r.newsSubject == 0 && r.newsKind == NewsKind::None &&
           r.provocations == 0 && r.blocked == 0 && r.feud == 0 && r.romanceStage == 0 && r.goodDates == 0 &&
           r.homeVisits == 0 && r.childStage == ChildStage::None;
}

void MarkReference(PersonBits& bits, uint32_t id) {
    if (id != 0 && id <= kMaxPersons) bits.set(id);
}

// Ids that a connection, an appointment, a message or another person refers to.
void CollectReferences(const WorldRecord& world, PersonBits& referenced) {
    for (const ConnectionRecord& link : world.connections) {
        MarkReference(referenced, link.a);
        MarkReference(referenced, link.b);
    }
    for (const Appointment& appointment : world.appointments) MarkReference(referenced, appointment.personId);
    for (const MailRecord& mail : world.mail) {
        MarkReference(referenced, mail.from);
        MarkReference(referenced, mail.subject);
    }
}

// ---- The index of the world that the recycling search keeps ------------------------------------------

struct PopulationIndex {
    bool valid = false;
    const PersonRecord* base = nullptr;  // the person storage the index describes
    uint32_t count = 0;                  // persons seen by the last pass
    size_t connections = 0;
    size_t mailCount = 0;
    uint32_t mailFront = 0;
    uint32_t nextMailId = 0;
    uint64_t appointments = 0;
    uint32_t builtAt = 0;
    // Records without social state; a superset of the truth (a set bit is checked against the record
    // before use). Records made elsewhere start clear, which only delays their recycling.
    PersonBits clean;
    PersonBits referenced;  // exact while the fingerprint above holds
};

PopulationIndex& Index() {
    static PopulationIndex index;
    return index;
}

uint64_t AppointmentsFingerprint(const WorldRecord& world) {
    uint64_t h = world.appointments.size();
    for (const Appointment& appointment : world.appointments) h = h * 0x100000001B3ull + appointment.personId + 1;
    return h;
}

bool IndexMatches(const PopulationIndex& index, const WorldRecord& world) {
    return index.valid && index.base == world.persons.data() && PersonCount(world) >= index.count &&
           index.connections == world.connections.size() && index.mailCount == world.mail.size() &&
           index.mailFront == (world.mail.empty() ? 0 : world.mail.front().id) &&
           index.nextMailId == world.nextMailId && index.appointments == AppointmentsFingerprint(world);
}

void RebuildIndex(PopulationIndex& index, const WorldRecord& world, uint32_t now) {
    index.clean.reset();
    index.referenced.reset();
    for (const PersonRecord& record : world.persons) {
        if (HasNoSocialState(record)) index.clean.set(record.id);
        MarkReference(index.referenced, record.familyOrigin);
        MarkReference(index.referenced, record.newsSubject);
    }
    CollectReferences(world, index.referenced);
    index.valid = true;
    index.base = world.persons.data();
    index.count = PersonCount(world);
    index.connections = world.connections.size();
    index.mailCount = world.mail.size();
    index.mailFront = world.mail.empty() ? 0 : world.mail.front().id;
    index.nextMailId = world.nextMailId;
    index.appointments = AppointmentsFingerprint(world);
    index.builtAt = now;
}

// The first qualifying id among ids first..last (inclusive, 1-based), or 0.
uint32_t ScanRecyclable(PopulationIndex& index, const WorldRecord& world, uint32_t first, uint32_t last) {
    for (uint32_t w = first >> 6; w <= (last >> 6); ++w) {
        uint64_t bits = index.clean.words[w] & ~index.referenced.words[w];
        if (w == (first >> 6)) bits &= ~uint64_t{0} << (first & 63);
        if (w == (last >> 6) && (last & 63) != 63) bits &= (uint64_t{1} << ((last & 63) + 1)) - 1;
        while (bits != 0) {
            const uint32_t id = w * 64 + static_cast<uint32_t>(std::countr_zero(bits));
            bits &= bits - 1;
            if (IsPersonBound(id)) continue;
            if (!HasNoSocialState(world.persons[id - 1])) {
                index.clean.clear(id);
                continue;
            }
            return id;
        }
    }
    return 0;
}

// The same search as FindRecyclableIdentity, over the index.
uint32_t FindRecyclableIndexed(PopulationIndex& index, WorldRecord& world) {
    const uint32_t count = PersonCount(world);
    if (count == 0) return 0;
    const uint32_t start = world.recycleCursor % count;  // index of the first record looked at
    uint32_t id = ScanRecyclable(index, world, start + 1, count);
    if (id == 0 && start > 0) id = ScanRecyclable(index, world, 1, start);
    if (id != 0) world.recycleCursor = id;  // index id - 1, plus one
    return id;
}

// ---- The working lists of one pass ---------------------------------------------------------------

enum SlotKind : uint8_t { kOther = 0, kBound = 1, kUnbound = 2 };

struct UnboundEntry {
    int32_t model;
    int32_t pedType;
    float x, y, z;
    uint32_t area;
};

// A person a ped may be reattached to: known by name, alive, with presence, not bound, of a street
// model. A cell's candidates are sorted by kind (model, ped type, area), so that a ped looks only at
// those of its own kind.
struct KnownCandidate {
    uint32_t kind;
    uint32_t id;
    int32_t model;
    int32_t pedType;
    uint32_t area;
    float x, y, z;
};

// The candidates of one grid cell, read from the records once per pass: candidates[begin, end).
struct CellCandidates {
    uint64_t cell = 0;
    uint32_t begin = 0, end = 0;
    uint32_t pass = 0;  // the pass that filled the entry; an entry of another pass is free
};

struct PassState {
    std::vector<uint8_t> slotKind;
    std::vector<UnboundEntry> unbound;
    // The cells the reattachment searches of this pass looked at, in an open-addressing table whose
    // size is a power of two and at least twice the cells a pass can look at.
    std::vector<CellCandidates> cellTable;
    std::vector<KnownCandidate> candidates;
    uint32_t pass = 0;
    bool indexChecked = false;
    bool recycleExhausted = false;
};

PassState& Pass() {
    static PassState pass;
    return pass;
}

bool IsEligible(HostPed* ped, HostPed* player) { return IsAmbientPed(ped, player) && PedHealth(ped) > 0.0f; }

uint32_t KindKey(int32_t model, int32_t pedType, uint32_t area) {
    // Values out of their ranges may share a key; the search compares the fields themselves.
    return (static_cast<uint32_t>(model) << 16) | ((static_cast<uint32_t>(pedType) & 0xFFu) << 8) | (area & 0xFFu);
}

bool Near(float ax, float ay, float az, float bx, float by, float bz) {
    return PlaneDistanceSq({ax, ay, az}, {bx, by, bz}) <= kReattachRadius * kReattachRadius &&
           std::fabs(az - bz) <= kReattachHeight;
}

// Readies the cell table for a pass whose searches look at up to four cells around each of `peds`.
void StartCellSearches(PassState& pass, size_t peds) {
    size_t size = 64;
    while (size < peds * 4 * 2) size *= 2;
    if (pass.cellTable.size() < size) pass.cellTable.assign(size, CellCandidates{});
    if (++pass.pass == 0) {  // the stamps wrapped: free every entry
        std::fill(pass.cellTable.begin(), pass.cellTable.end(), CellCandidates{});
        pass.pass = 1;
    }
    pass.candidates.clear();
}

// The cell's candidates, read from the records at the first look of the pass. Binding within the
// pass only ever takes candidates away, which the search checks for itself. The range stays valid
// until the next call.
std::pair<const KnownCandidate*, const KnownCandidate*> CandidatesInCell(PassState& pass, const WorldRecord& world,
                                                                          PersonCell cell) {
    const uint64_t key = PackPersonCell(cell);
    const size_t mask = pass.cellTable.size() - 1;
    size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (pass.cellTable[i].pass == pass.pass && pass.cellTable[i].cell != key) i = (i + 1) & mask;
    CellCandidates& entry = pass.cellTable[i];
    if (entry.pass != pass.pass) {
        entry.cell = key;
        entry.pass = pass.pass;
        entry.begin = static_cast<uint32_t>(pass.candidates.size());
        if (const std::vector<uint32_t>* ids = PersonsInCell(personGrid, cell)) {
            for (uint32_t id : *ids) {
                if (id == 0 || id > PersonCount(world)) continue;
                const PersonRecord& r = world.persons[id - 1];
                if (!(r.disclosures & kDisclosureName) || !r.alive || !r.hasPresence || IsPersonBound(id)) continue;
                if (r.model < 0 || r.model > kMaxStreetModel) continue;  // no ped of such a model is ever eligible
                pass.candidates.push_back({KindKey(r.model, r.pedType, r.area), id, r.model, r.pedType, r.area,
                                           r.position.x, r.position.y, r.position.z});
            }
        }
        entry.end = static_cast<uint32_t>(pass.candidates.size());
        std::sort(pass.candidates.begin() + entry.begin, pass.candidates.end(),
                  [](const KnownCandidate& a, const KnownCandidate& b) { return a.kind < b.kind; });
    }
    const KnownCandidate* data = pass.candidates.data();
    return {data + entry.begin, data + entry.end};
}

// The one known person this ped may be, or 0: exactly one unbound match near it, and no other unbound
// ped of its kind near that person's last position. The persons near the ped are found through the
// person grid and read live from their records, so a name learned while the person had no ped
// counts at the next pass. Of the nine cells around the ped only those that the reattachment radius
// reaches (with a margin for rounding) can hold a match: at most two in each direction, since a
// cell is wider than the radius.
uint32_t FindReattachment(PassState& pass, const WorldRecord& world, const UnboundEntry& self) {
    constexpr float kReach = kWorldBound + kReattachRadius;
    if (!(std::fabs(self.x) < kReach && std::fabs(self.y) < kReach)) return 0;
    const PersonCell low = PersonCellAt(self.x - kCellReach, self.y - kCellReach);
    const PersonCell high = PersonCellAt(self.x + kCellReach, self.y + kCellReach);
    const uint32_t kind = KindKey(self.model, self.pedType, self.area);
    auto kindLess = [](const KnownCandidate& c, uint32_t k) { return c.kind < k; };
    KnownCandidate match{};
    bool matched = false;
    for (int32_t cy = low.cy; cy <= high.cy; ++cy) {
        for (int32_t cx = low.cx; cx <= high.cx; ++cx) {
            const auto [first, last] = CandidatesInCell(pass, world, {cx, cy});
            for (const KnownCandidate* it = std::lower_bound(first, last, kind, kindLess); it != last && it->kind == kind;
                 ++it) {
                const KnownCandidate& c = *it;
                if (c.model != self.model || c.pedType != self.pedType || c.area != self.area) continue;
                if (!Near(c.x, c.y, c.z, self.x, self.y, self.z) || IsPersonBound(c.id)) continue;
                if (matched) return 0;
                match = c;
                matched = true;
            }
        }
    }
    if (!matched) return 0;
    uint32_t near = 0;
    for (const UnboundEntry& e : pass.unbound) {
        if (e.model == match.model && e.pedType == match.pedType && e.area == match.area &&
            Near(e.x, e.y, e.z, match.x, match.y, match.z)) {
            ++near;
        }
    }
    return near == 1 ? match.id : 0;
}

uint32_t RecycleForPass(PassState& pass, PopulationIndex& index, WorldRecord& world, uint32_t now) {
    if (pass.recycleExhausted) return 0;
    if (!pass.indexChecked) {
        // Rebuilt when the world was replaced or its connections, appointments or messages changed,
        // and now and then for what the pass cannot see.
        if (!IndexMatches(index, world) || now - index.builtAt >= kIndexRefreshMs) RebuildIndex(index, world, now);
        pass.indexChecked = true;
    }
    const uint32_t id = FindRecyclableIndexed(index, world);
    // Within one pass records only ever lose their eligibility, so one failed search stands.
    if (id == 0) pass.recycleExhausted = true;
    return id;
}

bool KilledByPlayer(HostPed* ped) {
    HostEntity* damager = PedLastDamager(ped);
    if (damager == nullptr) return false;
    if (damager == static_cast<HostEntity*>(HostGetPlayerPed())) return true;
    HostVehicle* vehicle = HostGetPlayerVehicle();
    return vehicle != nullptr && damager == static_cast<HostEntity*>(vehicle);
}

}  // namespace

void InvalidatePopulationIndex() { Index().valid = false; }

void CapturePedState(PersonRecord& record, HostPed* ped) {
    const Vec3 position = EntityPosition(ped);
    const int32_t pedType = static_cast<int32_t>(PedType(ped));
    const float heading = PedHeading(ped);
    const int32_t model = EntityModel(ped);
    const uint32_t area = EntityArea(ped);
    const float health = std::clamp(PedHealth(ped), 0.0f, kMaxHealth);

    if (!IsValidWorldPosition(position.x, position.y, position.z) || !std::isfinite(heading) ||
        !std::isfinite(health) || !(health >= 0.0f && health <= kMaxHealth) || model < 0 || model > kMaxStreetModel ||
        pedType < kFirstStreetPedType || pedType > kLastStreetPedType) {
        return;
    }

    const bool aliveNow = record.alive && health > 0.0f;
    const bool died = record.alive && !aliveNow;

    record.isFemale = IsModelFemale(model);
    record.position = {position.x, position.y, position.z};
    record.heading = heading;
    record.alive = aliveNow;
    record.pedType = pedType;
    record.model = model;
    record.health = health;
    record.area = area;
    record.hasPresence = true;

    if (died && KilledByPlayer(ped)) RaisePersonKilledByPlayer(record.id);

    UpdatePersonCell(record);
    saveDirty = 1;
}

uint32_t FindRecyclableIdentity(WorldRecord& world, bool (*isBound)(uint32_t personId)) {
    const uint32_t count = PersonCount(world);
    if (count == 0) return 0;
    static PersonBits referenced;
    referenced.reset();
    CollectReferences(world, referenced);
    for (const PersonRecord& record : world.persons) {
        MarkReference(referenced, record.familyOrigin);
        MarkReference(referenced, record.newsSubject);
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t i = static_cast<uint32_t>((uint64_t{world.recycleCursor} + k) % count);
        const PersonRecord& record = world.persons[i];
        if (referenced.test(record.id) || isBound(record.id) || !HasNoSocialState(record)) continue;
        world.recycleCursor = i + 1;
        return record.id;
    }
    return 0;
}

void ResetRecycledRecord(PersonRecord& record, bool isFemale) {
    const uint32_t id = record.id;
    record = PersonRecord{};
    record.id = id;
    record.isFemale = isFemale;
    record.model = -1;
    record.pedType = -1;
    record.health = 100;
    record.alive = true;
    record.householdKind = NewHouseholdKind(id);
}

void SyncPopulation(const HostPool* pool, HostPed* player) {
    WorldRecord& world = worldRecord;
    PopulationIndex& index = Index();
    PassState& pass = Pass();
    const uint32_t now = NowTick();

    PrunePedRegistry(pool);
    for (auto it = restoreSession.spawnedPersons.begin(); it != restoreSession.spawnedPersons.end();) {
        it = IsPersonBound(*it) ? std::next(it) : restoreSession.spawnedPersons.erase(it);
    }

    const uint32_t size = static_cast<uint32_t>(pool->size);
    pass.slotKind.assign(size, kOther);
    pass.unbound.clear();
    pass.indexChecked = false;
    pass.recycleExhausted = false;

    for (uint32_t slot = 0; slot < size; ++slot) {
        if (!IsPoolSlotInUse(pool, slot)) continue;
        HostPed* ped = PoolPed(pool, slot);
        if (PersonIdOfPed(slot, PoolSlotFlag(pool, slot), EntityModel(ped)) != 0) {
            pass.slotKind[slot] = kBound;
        } else if (IsEligible(ped, player)) {
            pass.slotKind[slot] = kUnbound;
            const Vec3 p = EntityPosition(ped);
            pass.unbound.push_back({EntityModel(ped), static_cast<int32_t>(PedType(ped)), p.x, p.y, p.z, EntityArea(ped)});
        }
    }

    if (!pass.unbound.empty()) StartCellSearches(pass, pass.unbound.size());
    uint32_t created = 0;
    size_t unboundAt = 0;
    for (uint32_t slot = 0; slot < size; ++slot) {
        const uint8_t kind = pass.slotKind[slot];
        if (kind == kOther) continue;
        HostPed* ped = PoolPed(pool, slot);
        if (kind == kBound) {
            const uint32_t personId = pedRegistry.bySlot[slot].personId;
            if (PedCreator(ped) == 1 && personId <= PersonCount(world)) CapturePedState(world.persons[personId - 1], ped);
            continue;
        }

        const UnboundEntry& self = pass.unbound[unboundAt++];
        uint32_t id = FindReattachment(pass, world, self);
        if (id != 0) {
            WriteLogLine("Reattached known contact id=" + std::to_string(id));
        } else {
            const bool isFemale = IsModelFemale(self.model);
            if (PersonCount(world) >= kRecycleFromPersons) {
                id = RecycleForPass(pass, index, world, now);
                if (id != 0) {
                    ResetRecycledRecord(world.persons[id - 1], isFemale);
                    RaisePersonRecycled(id);
                }
            }
            if (id == 0) {
                if (PersonCount(world) >= kMaxPersons) continue;  // left without a person
                id = CreatePersonRecord(world, isFemale).id;
                index.clean.set(id);
                ++created;
            }
        }

        const PedRef ref{slot, PoolSlotFlag(pool, slot), EntityModel(ped)};
        if (!IsPersonBound(id) || PersonIdOfPed(ref) == id) {
            BindPersonToPed(ref.poolIndex, ref.generation, ref.model, id);
        }
        CapturePedState(world.persons[id - 1], ped);
    }
    index.count = PersonCount(world);

    if (created > 0) {
        WriteLogLine("Registered " + std::to_string(created) + " ambient people; total=" +
                     std::to_string(PersonCount(world)));
    }
}

void FindCandidatePeds(std::vector<PedRef>& out, const HostPool* pool, HostPed* player, float minDistance,
                       float maxDistance, bool strict) {
    out.clear();
    struct Candidate {
        float distanceSq;
        PedRef ref;
    };
    if (!IsPoolUsable(pool)) return;
    static std::vector<Candidate> found;
    found.clear();
    const Vec3 origin = EntityPosition(player);
    const float minSq = minDistance * minDistance;
    const float maxSq = maxDistance * maxDistance;
    const uint32_t size = static_cast<uint32_t>(pool->size);
    for (uint32_t slot = 0; slot < size; ++slot) {
        if (!IsPoolSlotInUse(pool, slot)) continue;
        HostPed* ped = PoolPed(pool, slot);
        if (!IsAmbientPed(ped, player)) continue;
        if (PedIsInVehicle(ped) || EntityArea(ped) != 0 || IsPedBusy(ped) || IsTaskSlotTaken(ped) || PedHasWeapon(ped)) {
            continue;
        }
        const uint32_t type = PedType(ped);
        if (type != 4 && type != 5 && type != 20 && type != 21) continue;
        if (strict && !CanPedTalk(ped)) continue;
        if (!(PedHealth(ped) > 0.0f)) continue;
        const PedRef ref{slot, PoolSlotFlag(pool, slot), EntityModel(ped)};
        if (const uint32_t id = PersonIdOfPed(ref); id != 0 && id <= PersonCount(worldRecord)) {
            const PersonRecord& record = worldRecord.persons[id - 1];
            if (record.isContact || record.feud != 0) continue;
        }
        const float d2 = DistanceSq(EntityPosition(ped), origin);
        if (d2 < minSq || d2 > maxSq || !IsVisibleToCamera(ped)) continue;
        found.push_back({d2, ref});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distanceSq < b.distanceSq; });
    for (const Candidate& c : found) out.push_back(c.ref);
}
