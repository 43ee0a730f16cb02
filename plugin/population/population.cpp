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
// While peds wait for a person the index is rebuilt at least this often: it catches records that
// changed by some path the pass does not see (a name learned without a ped, social state cleared).
constexpr uint32_t kIndexRefreshMs = 30000;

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

// ---- The index of the world that the binding pass keeps --------------------------------------------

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
    PersonBits knownMark;
    std::vector<uint32_t> known;  // persons whose name the player knows (may hold some that no longer do)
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

void AddKnown(PopulationIndex& index, uint32_t id) {
    if (!index.knownMark.test(id)) {
        index.knownMark.set(id);
        index.known.push_back(id);
    }
}

void RebuildIndex(PopulationIndex& index, const WorldRecord& world, uint32_t now) {
    index.clean.reset();
    index.referenced.reset();
    index.knownMark.reset();
    index.known.clear();
    for (const PersonRecord& record : world.persons) {
        if (record.disclosures & kDisclosureName) AddKnown(index, record.id);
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

struct KnownCandidate {
    uint32_t id;
    int32_t model;
    int32_t pedType;
    uint32_t area;
    float x, y, z;
};

struct PassState {
    std::vector<uint8_t> slotKind;
    std::vector<UnboundEntry> unbound;
    // The reattachment candidates of this pass, grouped by model: those of model m are
    // candidates[modelStart[m] .. modelStart[m + 1]).
    std::vector<KnownCandidate> candidates;
    std::vector<KnownCandidate> gathered;
    uint32_t modelStart[kMaxStreetModel + 2] = {};
    bool candidatesBuilt = false;
    bool recycleExhausted = false;
};

PassState& Pass() {
    static PassState pass;
    return pass;
}

bool IsEligible(HostPed* ped, HostPed* player) { return IsAmbientPed(ped, player) && PedHealth(ped) > 0.0f; }

bool Near(float ax, float ay, float az, float bx, float by, float bz) {
    return PlaneDistanceSq({ax, ay, az}, {bx, by, bz}) <= kReattachRadius * kReattachRadius &&
           std::fabs(az - bz) <= kReattachHeight;
}

void BuildCandidates(PassState& pass, PopulationIndex& index, const WorldRecord& world) {
    pass.gathered.clear();
    uint32_t perModel[kMaxStreetModel + 1] = {};
    for (uint32_t id : index.known) {
        if (id > PersonCount(world)) continue;
        const PersonRecord& r = world.persons[id - 1];
        if (!(r.disclosures & kDisclosureName) || !r.alive || !r.hasPresence || IsPersonBound(id)) continue;
        if (r.model < 0 || r.model > kMaxStreetModel) continue;  // no ped of such a model is ever eligible
        pass.gathered.push_back({id, r.model, r.pedType, r.area, r.position.x, r.position.y, r.position.z});
        ++perModel[r.model];
    }
    pass.modelStart[0] = 0;
    for (int32_t m = 0; m <= kMaxStreetModel; ++m) pass.modelStart[m + 1] = pass.modelStart[m] + perModel[m];
    pass.candidates.resize(pass.gathered.size());
    uint32_t next[kMaxStreetModel + 1];
    std::copy(pass.modelStart, pass.modelStart + kMaxStreetModel + 1, next);
    for (const KnownCandidate& c : pass.gathered) pass.candidates[next[c.model]++] = c;
    pass.candidatesBuilt = true;
}

// The one known person this ped may be, or 0: exactly one unbound match near it, and no other unbound
// ped of its kind near that person's last position.
uint32_t FindReattachment(PassState& pass, const UnboundEntry& self) {
    const KnownCandidate* match = nullptr;
    const KnownCandidate* first = pass.candidates.data() + pass.modelStart[self.model];
    const KnownCandidate* last = pass.candidates.data() + pass.modelStart[self.model + 1];
    for (const KnownCandidate* it = first; it != last; ++it) {
        const KnownCandidate& c = *it;
        if (c.pedType != self.pedType || c.area != self.area) continue;
        if (!Near(c.x, c.y, c.z, self.x, self.y, self.z) || IsPersonBound(c.id)) continue;
        if (match != nullptr) return 0;
        match = &c;
    }
    if (match == nullptr) return 0;
    uint32_t near = 0;
    for (const UnboundEntry& e : pass.unbound) {
        if (e.model == match->model && e.pedType == match->pedType && e.area == match->area &&
            Near(e.x, e.y, e.z, match->x, match->y, match->z)) {
            ++near;
        }
    }
    return near == 1 ? match->id : 0;
}

uint32_t RecycleForPass(PassState& pass, PopulationIndex& index, WorldRecord& world) {
    if (pass.recycleExhausted) return 0;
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

    if (!IndexMatches(index, world)) RebuildIndex(index, world, now);
    // Persons that lost their ped may be known ones that can be reattached now.
    for (uint32_t id : pedRegistry.released) {
        if (id != 0 && id <= PersonCount(world) && (world.persons[id - 1].disclosures & kDisclosureName)) {
            AddKnown(index, id);
        }
    }
    pedRegistry.released.clear();

    const uint32_t size = static_cast<uint32_t>(pool->size);
    pass.slotKind.assign(size, kOther);
    pass.unbound.clear();
    pass.candidatesBuilt = false;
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

    uint32_t created = 0;
    size_t unboundAt = 0;
    for (uint32_t slot = 0; slot < size; ++slot) {
        const uint8_t kind = pass.slotKind[slot];
        if (kind == kOther) continue;
        HostPed* ped = PoolPed(pool, slot);
        if (kind == kBound) {
            const uint32_t personId = pedRegistry.bySlot[slot].personId;
            if (PedCreator(ped) == 1 && personId <= PersonCount(world)) {
                PersonRecord& record = world.persons[personId - 1];
                CapturePedState(record, ped);
                if (record.disclosures & kDisclosureName) AddKnown(index, record.id);
            }
            continue;
        }

        const UnboundEntry& self = pass.unbound[unboundAt++];
        if (!pass.candidatesBuilt) {
            if (now - index.builtAt >= kIndexRefreshMs) RebuildIndex(index, world, now);
            BuildCandidates(pass, index, world);
        }
        uint32_t id = FindReattachment(pass, self);
        if (id != 0) {
            WriteLogLine("Reattached known contact id=" + std::to_string(id));
        } else {
            const bool isFemale = IsModelFemale(self.model);
            if (PersonCount(world) >= kRecycleFromPersons) {
                id = RecycleForPass(pass, index, world);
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
    pedRegistry.released.clear();  // bindings replaced within this pass were seen by it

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
