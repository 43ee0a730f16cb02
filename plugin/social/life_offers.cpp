/*
 * Picks one pedestrian near the player for a requested kind of street offer and turns that ped
 * into the companion of the shared life encounter. A request passes the player's own tests, then a
 * scan of the ped pool, then the search for a destination or door, and last the wait task. The
 * encounter record and the night-call gaps are written after the last step that can fail, so a
 * refused offer leaves them as they were. The record is overwritten without a look at its old
 * content, so nothing else may be using it. The romance tests at the end decide who can be a
 * partner and when an invitation home, which fills the same record, is due.
 */
#include "plugin/social/life_offers.h"

#include <algorithm>
#include <cmath>

#include "plugin/core/lowbias32.h"
#include "plugin/core/notice.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/population/family.h"
#include "plugin/population/registry.h"
#include "plugin/social/activity.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/side_events.h"
#include "plugin/social/speech.h"

LifeOffersSession lifeOffersSession;

namespace {

// Ranges are kept squared so that they compare directly with DistanceSq, without a square root for
// each ped.
constexpr float kAskRangeSq = 625.0f;  // 25 units
constexpr float kAskNearSq = 9.0f;     // 3 units: closer than that nobody asks (but a night call)
constexpr uint32_t kAngerLimit = 30;
constexpr uint32_t kWaitMs = 150000;
constexpr uint32_t kNightCallCooldownMs = 600000;
constexpr uint32_t kNightCallGapMs = 90000;
constexpr uint32_t kMinCallerAge = 18;
constexpr uint32_t kPartnerStage = 3;
constexpr int32_t kBeggarType = 21;
constexpr int32_t kNightWorkerType = 22;
constexpr float kRideMinSq = 40000.0f;   // 200 units
constexpr float kRideMaxSq = 1.44e6f;    // 1200 units
constexpr float kRideHeight = 35.0f;
constexpr uint32_t kBaseFare = 35;
constexpr uint32_t kFareRoll = 91;
constexpr uint32_t kFareUnitsPerDollar = 20;
constexpr uint32_t kMaxDistanceFare = 100;
constexpr float kMaxFareDistance = 1.0e9f;

// Night calls come from 21:00 to 04:59.
bool IsNightHour(uint8_t hour) { return hour < 5 || hour > 20; }

// Type 22 is left out, so such a ped can make a night call but asks for neither money nor a ride.
bool IsStreetType(int32_t type) { return type == 4 || type == 5 || type == kBeggarType; }

// Scheduled and Due block a night call; an appointment that was met or has ended does not.
bool HasPendingAppointment(uint32_t personId) {
    for (const Appointment& a : worldRecord.appointments) {
        if (a.personId == personId && (a.state == AppointmentState::Scheduled || a.state == AppointmentState::Due)) {
            return true;
        }
    }
    return false;
}

// An expired entry may stay in the map for a long time, so being present is not enough: the
// deadline is compared too. A person without an entry is free to call.
bool IsCoolingDown(uint32_t personId, uint32_t now) {
    const auto it = lifeOffersSession.lifeAskCooldowns.find(personId);
    return it != lifeOffersSession.lifeAskCooldowns.end() && !IsDeadlinePassed(now, it->second);
}

// A woman who calls the player over at night: no relative, not his partner, grown up, working the
// street (ped type 22, or one in twelve of type 5), free of meetings and of the running activity,
// and past her own gap since her last call.
bool IsNightCaller(const PersonRecord& person, int32_t pedType, uint32_t now) {
    if (!person.isFemale || person.familyOrigin != 0 || !person.alive || person.romanceStage >= kPartnerStage) {
        return false;
    }
    // The hash depends on the id alone, so a given person of type 5 either qualifies on every
    // night or on none. The added 919 keeps this draw apart from the addict draw, which hashes the
    // bare id.
    if (pedType != kNightWorkerType && !(pedType == 5 && Lowbias32(person.id + 919) % 12 == 0)) return false;
    if (GetFamily(person)[FamilyRole::Self].age < kMinCallerAge) return false;
    return !HasPendingAppointment(person.id) && ActivityPartnerId() != person.id && !IsCoolingDown(person.id, now);
}

// The person fits the kind of offer, besides the tests every asker passes.
bool FitsKind(SideEventKind kind, const PersonRecord& person, int32_t pedType, uint32_t now) {
    switch (kind) {
        case SideEventKind::Beggar:
            return pedType == kBeggarType;
        case SideEventKind::Addict:
            // The low two bits of the hash are zero for about one id in four, and the result stays
            // the same for that person.
            return IsStreetType(pedType) && (Lowbias32(person.id) & 3) == 0;
        case SideEventKind::Ride:
            return IsStreetType(pedType);
        case SideEventKind::Visit:
            return IsNightCaller(person, pedType, now);
        default:
            return false;
    }
}

// A known person last seen outdoors 200 to 1200 units away at about the player's height: the first
// in record order is where the passenger wants to go.
bool FindRideDestination(const Vec3& from, Vec3* destination) {
    // Record order decides, not distance, so the same person tends to be picked while the player
    // stays in one area. Both distance limits are exclusive, and the destination is left untouched
    // when nobody fits.
    for (const PersonRecord& p : worldRecord.persons) {
        if (!p.alive || !p.hasPresence || p.area != 0) continue;
        const float d = DistanceSq(p.position, from);
        if (d <= kRideMinSq || d >= kRideMaxSq || std::fabs(p.position.z - from.z) >= kRideHeight) continue;
        *destination = p.position;
        return true;
    }
    return false;
}

// The fare is 35, plus a roll of 0 to 90, plus one dollar per 20 whole units up to 100. A trip of
// 600 units adds 30, which gives 65 to 155; the distance part stops growing at 2000 units, so no
// fare exceeds 225.
uint32_t Fare(const Vec3& from, const Vec3& to, uint32_t now, uint32_t personId) {
    const float distance = std::sqrt(DistanceSq(from, to));
    // The cap comes before the cast because converting a float too large for uint32_t is
    // undefined. A NaN distance fails the comparison and counts as zero.
    const uint32_t units = distance > 0.0f ? static_cast<uint32_t>(std::min(distance, kMaxFareDistance)) : 0;
    return kBaseFare + Lowbias32(now + personId) % kFareRoll + std::min(units / kFareUnitsPerDollar, kMaxDistanceFare);
}

const char* AskLine(SideEventKind kind) {
    switch (kind) {
        case SideEventKind::Beggar:
            return "LIFE_ASK_BEGGAR";
        case SideEventKind::Addict:
            return "LIFE_ASK_ADDICT";
        case SideEventKind::Ride:
            return "LIFE_ASK_RIDE";
        default:
            return "NIGHT_CALL";
    }
}

// A 150 s wait task in the ped's slot 3; false when the game gives no task.
HostTask* GiveWaitTask(HostPed* ped) {
    // The task is allocated first and the ped's slot touched only on success, so a failed call
    // leaves the ped's current behaviour alone.
    HostTask* task = HostAllocTask(HostWaitTaskSize);
    if (task == nullptr) return nullptr;
    HostConstructWaitTask(task, static_cast<int32_t>(kWaitMs));
    HostSetPrimaryTask(PedTaskManager(ped), task);
    return task;
}

}  // namespace

void SetLifeAskCooldown(uint32_t personId, uint32_t until, uint32_t now) {
    auto& cooldowns = lifeOffersSession.lifeAskCooldowns;
    // Room is needed only for a new id: overwriting an entry that exists does not grow the map.
    if (cooldowns.size() >= kMaxLifeAskCooldowns && cooldowns.find(personId) == cooldowns.end()) {
        std::erase_if(cooldowns, [now](const auto& entry) { return IsDeadlinePassed(now, entry.second); });
        if (cooldowns.size() >= kMaxLifeAskCooldowns) {
            // Every entry is still ahead of now: the one that ends first goes.
            const auto earliest = std::min_element(cooldowns.begin(), cooldowns.end(), [now](const auto& a, const auto& b) {
                // The time left is compared, not the raw tick, because ticks wrap at 2^32. With
                // now at 4294967000, an end at 4294967200 has 200 ms left and an end at 100 has
                // 396 ms, so the first goes although its number is larger.
                return a.second - now < b.second - now;
            });
            cooldowns.erase(earliest);
        }
    }
    cooldowns[personId] = until;
}

bool OfferLifeAsk(const HostPool* pool, HostPed* player, SideEventKind kind) {
    if (!IsPoolUsable(pool) || player == nullptr) return false;
    const uint32_t now = NowTick();
    // A ride needs the player at the wheel with a seat to spare; the other kinds need him on foot.
    if (kind == SideEventKind::Ride) {
        HostVehicle* vehicle = PlayerVehicleDrivenBy(player);
        if (vehicle == nullptr || FindFreePassengerSeat(vehicle) < 0) return false;
    } else if (PedIsInVehicle(player)) {
        return false;
    }
    // This gap is shared by all callers, while the cooldown map holds each caller's own. Both must
    // have passed.
    if (kind == SideEventKind::Visit &&
        (!IsNightHour(HostClockHour()) || !IsDeadlinePassed(now, sideEventsSession.lifeAskGapUntil))) {
        return false;
    }

    const Vec3 at = EntityPosition(player);
    // One bit per kind: a person whose bit is set in helpsGiven is passed over for that kind but
    // may still ask for another.
    const uint32_t kindBit = 1u << static_cast<uint32_t>(kind);
    // Starts as the range limit and shrinks to the nearest match so far, so one comparison serves
    // both. On equal distances the later pool slot wins.
    float best = kAskRangeSq;
    int32_t chosen = -1;
    uint32_t chosenId = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(pool->size); ++i) {
        if (!IsPoolSlotInUse(pool, i)) continue;
        const PedRef ref = MakePedRef(pool, i);
        const uint32_t id = PersonIdOfPed(ref);
        // Ids count from 1 and index the records at id - 1. Zero would wrap below the array and a
        // larger id would run past its end.
        if (id == 0 || id > worldRecord.persons.size()) continue;
        HostPed* ped = PoolPed(pool, i);
        if (ped == player || !IsAmbientPed(ped, player)) continue;
        const float d = DistanceSq(EntityPosition(ped), at);
        if (d > best || (kind != SideEventKind::Visit && d < kAskNearSq)) continue;
        if (PedIsInVehicle(ped) || EntityArea(ped) != 0 || IsPedBusy(ped) || !HasFreeTaskSlot(ped) || PedHasWeapon(ped)) {
            continue;
        }
        const PersonRecord& person = worldRecord.persons[id - 1];
        if ((person.helpsGiven & kindBit) != 0 || person.robbed != 0 || person.anger >= kAngerLimit ||
            person.blocked != 0) {
            continue;
        }
        if (!FitsKind(kind, person, static_cast<int32_t>(PedType(ped)), now)) continue;
        // A night caller may be out of view, since she calls from a distance; the others must be
        // on screen when they speak.
        if (kind != SideEventKind::Visit && !IsVisibleToCamera(ped)) continue;
        best = d;
        chosen = static_cast<int32_t>(i);
        chosenId = id;
    }
    if (chosen < 0) return false;

    Vec3 destination;
    EntranceRef door;
    // The place is settled before the ped gets a task, so a failed search does not leave a
    // pedestrian standing still for nothing.
    if (kind == SideEventKind::Visit) {
        if (!PickHomeEntrance(at.x, at.y, at.z, &door, &destination)) return false;
    } else if (kind == SideEventKind::Ride) {
        if (!FindRideDestination(at, &destination)) return false;
    }
    HostPed* ped = PoolPed(pool, static_cast<uint32_t>(chosen));
    HostTask* task = GiveWaitTask(ped);
    if (task == nullptr) return false;

    LifeEncounter& e = lifeEncounterSession.lifeEncounter;
    // Starts from defaults so that no door, night mark or other field of an earlier encounter
    // carries over.
    e = LifeEncounter{};
    e.personId = chosenId;
    e.kind = kind;
    e.companion = MakePedRef(pool, static_cast<uint32_t>(chosen));
    e.task = task;
    e.destination = destination;
    e.startTick = now;
    if (kind == SideEventKind::Visit) {
        e.door = door;
        e.night = 1;
        // The caller herself rests for 10 minutes, and the line below holds back every night call
        // for 90 seconds.
        SetLifeAskCooldown(chosenId, now + kNightCallCooldownMs, now);
        sideEventsSession.lifeAskGapUntil = now + kNightCallGapMs;
    }
    e.fare = Fare(at, destination, now, chosenId);
    SaySpeechLine(worldRecord.persons[chosenId - 1], AskLine(kind));
    ShowNotice(kind == SideEventKind::Visit ? "NIGHT_HINT" : "LIFE_NEARBY");
    return true;
}

// Zero is refused first, because it is also the id of an encounter that is not running.
bool IsPendingNightCall(uint32_t personId) {
    return personId != 0 && LifeEncounterPersonId() == personId && LifeEncounterIsNight() &&
           LifeEncounterStage() == LifeStage::Offered;
}

bool OfferRomanceHome(const HostPool* pool, HostPed* player, PersonRecord& partner, const PedRef& partnerPed) {
    // One side scene at a time: no invitation home while another scene, or an encounter, runs.
    if (LifeEncounterPersonId() != 0 || IsSideEventActive() || !CanOfferRomanceHome(partner)) return false;
    if (player == nullptr || PedIsInVehicle(player) || EntityArea(player) != 0) return false;
    if (!IsPoolUsable(pool) || !IsPedRefLive(pool, partnerPed)) return false;
    const Vec3 at = EntityPosition(player);
    EntranceRef door;
    Vec3 point;
    if (!FindNearestHomeEntrance(at.x, at.y, at.z, &door, &point)) return false;
    HostPed* ped = PedOfRef(pool, partnerPed);
    // The wait task goes into the ped's primary slot, so a ped that already has a task there is
    // not invited.
    if (IsPedBusy(ped) || IsTaskSlotTaken(ped)) return false;
    HostTask* task = GiveWaitTask(ped);
    if (task == nullptr) return false;

    LifeEncounter& e = lifeEncounterSession.lifeEncounter;
    e = LifeEncounter{};
    e.personId = partner.id;
    e.companion = partnerPed;
    e.door = door;
    e.destination = point;
    e.task = task;
    // Marks the visit as the partner's invitation; the night mark and the fare keep their
    // defaults, unlike in a street offer.
    e.ownHome = 1;
    e.kind = SideEventKind::Visit;
    e.startTick = NowTick();
    SaySpeechLine(partner, "ROMANCE_HOME_OFFER");
    return true;
}

bool IsRomanceCandidate(const PersonRecord& record) {
    if (!record.isFemale || record.familyOrigin != 0 || !record.alive || record.blocked != 0) return false;
    return GetFamily(record)[FamilyRole::Self].spouseId == 0;
}

bool IsRomanceAvailable(const std::vector<PersonRecord>& persons, const PersonRecord& record) {
    if (!IsRomanceCandidate(record)) return false;
    for (const PersonRecord& other : persons) {
        // The person asked about is skipped, so the current partner still counts as available
        // while anyone else does not.
        if (other.id != record.id && other.alive && other.romanceStage >= 3) return false;
    }
    return true;
}

bool CanOfferRomanceHome(const PersonRecord& record) {
    // The last test allows one visit per new good date: with 4 good dates noted at the last visit,
    // 4 < 4 fails until the fifth.
    return IsRomanceCandidate(record) && record.romanceStage >= 3 && record.goodDates >= 4 && record.affinity >= 60 &&
           record.anger < 20 && record.grudge < 20 && record.blocked == 0 && record.datesAtLastVisit < record.goodDates;
}
