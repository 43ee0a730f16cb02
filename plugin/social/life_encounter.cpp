/*
 * Drives the single encounter kept in lifeEncounterSession as a state machine. AcceptLifeOffer
 * takes it out of Offered, UpdateLifeEncounter moves it on with each frame pass, and
 * EndLifeEncounter gives back what it holds of the game and resets the state. Money asks are
 * settled and ended within the acceptance itself, while rides, nights and the visit to the
 * partner's home run through stages over many frames. Almost every helper works on the shared
 * state through Encounter(), so once EndLifeEncounter has run, a caller must return without
 * relying on it. The two entrance searches and the child's name at the end do not touch the
 * encounter.
 */
#include "plugin/social/life_encounter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "plugin/core/catalog.h"
#include "plugin/core/log.h"
#include "plugin/core/lowbias32.h"
#include "plugin/core/notice.h"
#include "plugin/core/ticks.h"
#include "plugin/host/entity.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/audio.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/archive_rules.h"
#include "plugin/population/family.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/social/consequences.h"
#include "plugin/social/directions.h"
#include "plugin/social/encounters.h"
#include "plugin/social/life_offers.h"
#include "plugin/social/speech.h"

LifeEncounterSession lifeEncounterSession;
LifeEncounterEvents lifeEncounterEvents;

namespace {

constexpr uint32_t kOfferLimitMs = 600000;   // an encounter since its offer
constexpr uint32_t kWaitLimitMs = 150000;    // a waiting offer
constexpr float kWaitRangeSq = 10000.0f;     // 100 units from a waiting person
constexpr uint32_t kCompanionAngerLimit = 40;
constexpr uint32_t kPartnerAngerLimit = 30;
// Holds off the next interaction after any greeting used for an offer, including one refused for
// lack of a car or money.
constexpr uint32_t kAcceptCooldownMs = 2800;
constexpr int32_t kNightPrice = 80;
constexpr uint32_t kBeggarPrice = 10;
constexpr uint32_t kAddictPrice = 20;
constexpr uint32_t kNightFadeOutMs = 900;    // the fade-out has finished
constexpr uint32_t kNightMorningMs = 700;    // the morning shows before the fade in
constexpr uint32_t kInsideFadeOutMs = 900;
// Squared speed, so the limit is 0.03 per axis combined; IsStanding compares squares and needs no
// root.
constexpr float kStandingSpeedSq = 0.0009f;
constexpr float kArrivalRangeSq = 225.0f;    // the car within 15 units of the destination
// One long frame adds no more than this to the ride timer, so a stall cannot use up a boarding or
// ride limit at once.
constexpr uint32_t kFrameStepCapMs = 250;
constexpr uint32_t kBoardingLimitMs = 30000;
constexpr uint32_t kRideLimitMs = 600000;
constexpr float kInsideRangeSq = 900.0f;     // within 30 units of the house's inside point
constexpr float kAtDoorSq = 9.0f;
constexpr float kSpotRadius = 12.0f;
constexpr int32_t kMinutesPerDay = 1440;
constexpr int32_t kMorningHour = 8;
constexpr int32_t kMorningMinute = kMorningHour * 60;
constexpr int32_t kVisitHours = 6;
constexpr uint32_t kVisitMinutes = kVisitHours * 60;
constexpr int32_t kHoursPerDay = 24;
constexpr float kRestedHealth = 100.0f;
constexpr uint32_t kLeaveVehicleMs = 10000;
constexpr int32_t kRideIcon = 53;
constexpr int32_t kHomeIcon = 31;
constexpr uint8_t kStreetPopulationCreator = 1;
constexpr uint8_t kMinHouseInterior = 1;
constexpr uint8_t kMaxHouseInterior = 18;
constexpr float kNearestHomeRangeSq = 122500.0f;  // 350 units
constexpr float kNearestHomeHeight = 8.0f;
constexpr float kPickHomeRangeSq = 1.0e6f;        // 1000 units
// The game's house entrances without the home flag: exactly this name for the nearest one, this
// name as a prefix for the night's pick. Compared within the record's 8 name bytes.
constexpr char kHouseName[8] = {'B', 'U', 'R', 'H', 'O', 'U', 'S', '\0'};
constexpr size_t kHousePrefixLength = 7;

LifeEncounter& Encounter() { return lifeEncounterSession.lifeEncounter; }

// Ids start at 1 and index the list directly: id 1 is persons[0], and with 5 persons id 6 gives
// null. Id 0 means no encounter and gives null too.
PersonRecord* PersonOf(uint32_t id) {
    if (id == 0 || id > worldRecord.persons.size()) return nullptr;
    return &worldRecord.persons[id - 1];
}

// The returned reference is the caller's own storage, so that string must live as long as the
// result is used.
const std::string& FullName(const PersonRecord& person, std::string& storage) {
    storage = GetFamily(person)[FamilyRole::Self].name;
    return storage;
}

void Say(const PersonRecord& person, const std::string& line) { SaySpeechLine(person, line); }

void SayMyName(const PersonRecord& person) {
    std::string name;
    Say(person, TranslateFormat("LIFE_MY_NAME", FullName(person, name)));
}

bool IsStanding(HostEntity* entity) {
    const Vec3 v = EntityVelocity(entity);
    return v.x * v.x + v.y * v.y + v.z * v.z < kStandingSpeedSq;
}

// A night or a visit leaves the player rested: at least full health up to 100.
void Rest(HostPed* player) { PedHealth(player) = std::max(PedHealth(player), std::min(PedMaxHealth(player), kRestedHealth)); }

void MarkDirty() {
    saveDirty = 1;
    phoneSession.phoneRedraw = 1;
}

// The door's record while its slot is still the one the encounter named.
HostEntryExitRecord* LiveEntrance(const EntranceRef& ref) {
    if (!IsEntryExitSlotLive(ref)) return nullptr;
    return PoolEntryExit(HostEntryExitPool(), ref.slot);
}

// Sets the record's visit flag; true when this call set it (it was clear).
bool MarkVisited(HostEntryExitRecord* record) {
    // A reference into the game's record, so the assignment below changes the entrance itself.
    uint16_t& flags = EntryExitFlags(record);
    const bool wasClear = (flags & HostEntryExitVisitFlag) == 0;
    flags = static_cast<uint16_t>(flags | HostEntryExitVisitFlag);
    return wasClear;
}

// With length 8 the terminator is compared too, so "BURHOUS" matches and "BURHOUS2" does not; with
// length 7 both match.
bool IsHouseName(HostEntryExitRecord* record, size_t length) {
    return std::memcmp(EntryExitName(record), kHouseName, length) == 0;
}

// A house entrance whose linked (or own) record has a house interior. A link that names no record
// of the pool counts as none.
bool IsHouseEntrance(const HostPool* pool, HostEntryExitRecord* record, size_t nameLength) {
    // The name is only tested when the home flag is clear; a flagged entrance passes under any
    // name.
    if ((EntryExitFlags(record) & HostEntryExitHomeFlag) == 0 && !IsHouseName(record, nameLength)) return false;
    HostEntryExitRecord* linked = LinkedEntryExit(pool, record, nullptr);
    const uint8_t interior = EntryExitInterior(linked != nullptr ? linked : record);
    return interior >= kMinHouseInterior && interior <= kMaxHouseInterior;
}

// The player is in the house of the door: in the area of its inside record (the linked one when
// there is one), not outdoors, and within 30 units of the record's inside point.
bool IsPlayerInside(HostPed* player, const EntranceRef& door) {
    HostEntryExitRecord* record = LiveEntrance(door);
    if (record == nullptr) return false;
    HostEntryExitRecord* linked = LinkedEntryExit(HostEntryExitPool(), record, nullptr);
    HostEntryExitRecord* inside = linked != nullptr ? linked : record;
    const uint8_t area = EntityArea(player);
    // Area 0 is outdoors. Without the first test a record whose interior is 0 would count the
    // player as inside while still on the street.
    return area != 0 && area == EntryExitInterior(inside) &&
           DistanceSq(EntityPosition(player), EntryExitInside(inside)) < kInsideRangeSq;
}

// Installs a task the caller built in the companion's slot 3, remembering it.
void GiveCompanionTask(HostPed* ped, HostTask* task) {
    // The pointer is remembered because CancelLifeCompanionTask can only take back the task stored
    // in the encounter.
    HostSetPrimaryTask(PedTaskManager(ped), task);
    Encounter().task = task;
}

// The wait task withdrawn, the companion gets the next one only into a free slot 3: a task the game
// put there meanwhile is never overwritten. Null when the slot is taken or the game gives no task.
HostTask* AllocCompanionTask(HostPed* ped, uint32_t size) {
    // Has to come before the slot test, or the encounter's own task would make the slot count as
    // taken. The old task is gone even when null is returned, which is why the callers end the
    // encounter then.
    CancelLifeCompanionTask();
    if (IsTaskSlotTaken(ped)) return nullptr;
    return HostAllocTask(size);
}

void AddChildMinutes(uint32_t minutes) { AdvanceExpectedChildren(worldRecord, minutes); }

// Asked twice for one night: when the offer is accepted and again after the fade-out, since the
// player may have spent money or moved in between.
bool CanPayNight(HostPed* player) {
    return !PedIsInVehicle(player) && EntityArea(player) == 0 && HostPlayerInfoPed() == player &&
           HostPlayerMoney() >= kNightPrice;
}

// The beggar or the addict takes the money from the player's hand.
void AcceptMoneyAsk(HostPed* player, HostPed* ped, PersonRecord& person, SideEventKind kind) {
    const uint32_t price = kind == SideEventKind::Beggar ? kBeggarPrice : kAddictPrice;
    // A negative amount on the ped counts as 0. The sum is worked out in this copy and written
    // back only after the transfer succeeded.
    int32_t cash = std::max<int32_t>(PedCash(ped), 0);
    // The transfer is not tried unless the player record belongs to this ped. A failed payment
    // ends the encounter, so unlike a night or ride that cannot start yet, the offer cannot be
    // accepted again.
    if (HostPlayerInfoPed() != player || !TransferCash(&HostPlayerMoney(), &cash, price)) {
        Say(person, "LIFE_NO_CASH");
        EndLifeEncounter();
        return;
    }
    PedCash(ped) = static_cast<int16_t>(cash);
    const bool rewarded = ApplyHelpBonus(person, kind);
    std::string name;
    Say(person, Translate(kind == SideEventKind::Beggar ? "LIFE_THANK_BEGGAR" : "LIFE_THANK_ADDICT") + " " +
                    TranslateFormat("LIFE_MY_NAME", FullName(person, name)));
    // Honor moves only when ApplyHelpBonus reported a reward: up by 1 for the beggar, down by 1
    // for the addict.
    if (rewarded) ChangeHonor(kind == SideEventKind::Beggar ? 1 : -1);
    const uint32_t id = person.id;
    EnsureFamily(id);
    SpreadNetworkNews(worldRecord, id, kind == SideEventKind::Addict, false);
    MarkDirty();
    EndLifeEncounter();
    SaveArchive();
}

// Without a standing car of the pool, driven by the player and with a free seat, only a notice
// appears and the offer stays open, so the player can fetch a car and greet again. Once the wait
// task has been withdrawn there is no way back to waiting, and a failure ends the encounter.
void AcceptRide(HostPed* player, HostPed* ped, PersonRecord& person, uint32_t now) {
    LifeEncounter& e = Encounter();
    HostVehicle* vehicle = PlayerVehicleDrivenBy(player);
    const HostPool* vehicles = HostVehiclePool();
    const int32_t seat = vehicle != nullptr ? FindFreePassengerSeat(vehicle) : -1;
    // The null test stands first because the later tests use the vehicle; seat is already -1
    // without one.
    if (vehicle == nullptr || !IsPoolUsable(vehicles) || VehiclePoolIndex(vehicles, vehicle) < 0 || !IsStanding(vehicle) ||
        seat < 0) {
        ShowNotice("LIFE_NEED_CAR");
        return;
    }
    HostTask* task = AllocCompanionTask(ped, HostEnterAsPassengerTaskSize);
    if (task == nullptr) {
        EndLifeEncounter();
        return;
    }
    HostConstructEnterAsPassengerTask(task, vehicle, seat);
    GiveCompanionTask(ped, task);
    // Kept as a pool reference instead of a pointer, so UpdateRide can tell when the car no longer
    // exists.
    e.vehicle = MakeVehicleRef(vehicles, static_cast<uint32_t>(VehiclePoolIndex(vehicles, vehicle)));
    e.stage = LifeStage::Accepted;
    e.rideStage = RideStage::Boarding;
    e.rideMs = 0;
    SetLifeDestinationBlip(e.destination, kRideIcon, false, e.destinationBlip);
    PlayVoiceClip(DealVoiceClip(VoiceClipCategory::RideOffer, now));
    Say(person, "LIFE_BOARDING");
}

void AcceptHomeVisit(PersonRecord& person, uint32_t now) {
    LifeEncounter& e = Encounter();
    HostEntryExitRecord* door = LiveEntrance(e.door);
    // The offer is left open here; nothing has been marked or cancelled yet.
    if (door == nullptr) {
        ShowNotice("LIFE_VISIT_UNAVAILABLE");
        return;
    }
    // Remembers whether this call set the flag. A flag that was already set is not the
    // encounter's, and EndLifeEncounter then leaves it alone.
    e.doorMarked = MarkVisited(door) ? 1 : 0;
    const HostPool* entrances = HostEntryExitPool();
    uint32_t slot = 0;
    if (LinkedEntryExit(entrances, door, &slot) != nullptr) {
        e.linkedDoor = {slot, PoolSlotFlag(entrances, slot)};
        if (HostEntryExitRecord* linked = LiveEntrance(e.linkedDoor)) e.linkedDoorMarked = MarkVisited(linked) ? 1 : 0;
    }
    // The waiting ends here; UpdateHomeVisit sends her walking to the door from the next pass on.
    CancelLifeCompanionTask();
    e.stage = LifeStage::Accepted;
    SetLifeDestinationBlip(e.destination, kHomeIcon, true, e.destinationBlip);
    PlayVoiceClip(DealVoiceClip(VoiceClipCategory::Flirt, now));
    Say(person, "LIFE_WALK_HOME");
    ShowNotice("LIFE_HOME_MARKER");
}

// The fade-out of an accepted night has finished: the night passes and the player wakes at 08:00
// outside, charged only once a safe spot near the house was found.
void PassTheNight(HostPed* player, PersonRecord& person, uint32_t now) {
    // Runs behind the black screen. The order matters: conditions, then the spot, then the money,
    // and only after that the clock and the player's position change, so a night that fails costs
    // nothing.
    LifeEncounter& e = Encounter();
    if (!person.alive || !CanPayNight(player)) {
        EndLifeEncounter();
        return;
    }
    HostRequestAreaAt(e.destination);
    HostLoadAreaAt(e.destination);
    Vec3 spot;
    // The first search fills the spot and the second one works on that same point; the night goes
    // ahead only when both succeed. On failure the area around the player is loaded again, because
    // the destination's was loaded above.
    if (!FindSidewalkPoint(e.destination.x, e.destination.y, e.destination.z, player, &spot, kSpotRadius) ||
        !FindSpawnSpot(&spot, player, false)) {
        const Vec3 here = EntityPosition(player);
        HostRequestAreaAt(here);
        HostLoadAreaAt(here);
        EndLifeEncounter();
        ShowNotice("NIGHT_NO_EXIT");
        return;
    }
    HostPlayerMoney() -= kNightPrice;
    const int32_t hour = HostClockHour();
    const int32_t minuteOfDay = static_cast<int32_t>(GameMinuteOfDay());
    // Minutes from now to the next 08:00, read before the clock is set. At 23:30 this is (480 +
    // 1440 - 1410) % 1440 = 510; at 03:00 it is (480 + 1440 - 180) % 1440 = 300.
    const uint32_t skip = static_cast<uint32_t>((kMorningMinute + kMinutesPerDay - minuteOfDay) % kMinutesPerDay);
    // From 08:00 on, the next morning belongs to the following day; a night begun at 03:00 ends on
    // the same date.
    if (hour >= kMorningHour) HostAdvanceGameDays();
    HostSetGameClock(kMorningHour, 0);
    HostEntityTeleport(player, spot);
    HostResetCamera();
    AddChildMinutes(skip);
    if (lifeEncounterEvents.gameClockSet != nullptr) lifeEncounterEvents.gameClockSet(kMorningMinute);
    ApplyHelpBonus(person, SideEventKind::Visit);
    Rest(player);
    // faded stays 1, so the screen remains black until UpdateLifeEncounter ends the encounter 700
    // ms later and EndLifeEncounter fades it in.
    e.stage = LifeStage::NightOver;
    e.stageTick = now;
    MarkDirty();
    SaveArchive();
    ShowNotice("NIGHT_MORNING");
    WriteLogLine("NIGHT completed identity=" + std::to_string(person.id));
}

// The partner's home, past the offer: the walk to her door, six hours inside, and the way out.
void UpdateHomeVisit(const HostPool* pool, HostPed* player, PersonRecord& person, uint32_t now) {
    LifeEncounter& e = Encounter();
    const bool inside = IsPlayerInside(player, e.door);
    switch (e.stage) {
        case LifeStage::Accepted: {
            // While the game is still busy with an entrance the stage does not change, and the
            // next pass tries again.
            if (inside && HostEntryExitBusy() == 0) {
                e.stage = LifeStage::Inside;
                e.stageTick = now;
                e.faded = 1;
                FadeScreen(true);
            } else if (!inside && EntityArea(player) != 0) {
                // The player went into some interior other than her house.
                EndLifeEncounter();
                return;
            }
            // A companion whose ped has gone does not end the visit. Only her walk is skipped, and
            // the player can still enter the house.
            if (e.stage != LifeStage::Accepted || !IsPoolUsable(pool) || !IsPedRefLive(pool, e.companion)) return;
            HostPed* ped = PedOfRef(pool, e.companion);
            if (!IsAmbientPed(ped, player) || PedHealth(ped) <= 0.0f) {
                EndLifeEncounter();
                return;
            }
            // Beyond 3 units from the door the walk is asked for on every pass. A null answer
            // leaves the remembered task as it was.
            if (DistanceSq(EntityPosition(ped), e.destination) > kAtDoorSq) {
                if (HostTask* task = GiveGoToPointTask(ped, e.destination.x, e.destination.y, e.destination.z)) {
                    e.task = task;
                }
            }
            return;
        }
        case LifeStage::Inside: {
            // The hours pass only once the fade-out has had its 900 ms, so the jump of the clock
            // is not seen.
            if (now - e.stageTick <= kInsideFadeOutMs) return;
            if (!inside) {
                EndLifeEncounter();
                return;
            }
            // At 20:15 this gives 26, so the day advances and the clock becomes 02:15; the minute
            // is kept.
            const int32_t hour = HostClockHour() + kVisitHours;
            if (hour >= kHoursPerDay) HostAdvanceGameDays();
            HostSetGameClock(hour % kHoursPerDay, HostClockMinute());
            // The visit is counted only if it is still on offer at this moment. The hours, the
            // rest and the save happen either way.
            if (CanOfferRomanceHome(person)) {
                person.datesAtLastVisit = person.goodDates;
                person.homeVisits = AddToCounter(person.homeVisits, 1);
            }
            AddChildMinutes(kVisitMinutes);
            MarkDirty();
            Rest(player);
            SaveArchive();
            ShowNotice("LIFE_SIX_HOURS");
            SayMyName(person);
            FadeScreen(false);
            // Cleared together with the fade-in, so EndLifeEncounter does not fade again and
            // ExcludeLifePausedTime stops moving stageTick.
            e.faded = 0;
            e.stage = LifeStage::Done;
            return;
        }
        case LifeStage::Done:
            // The encounter is held until the player is outdoors, because ending it puts the visit
            // flags of the doors back.
            if (EntityArea(player) == 0) EndLifeEncounter();
            return;
        default:
            return;
    }
}

// The passenger has left the car near the destination: the fare, and the thanks.
void PayFare(HostPed* player, PersonRecord& person) {
    LifeEncounter& e = Encounter();
    const int32_t money = HostPlayerMoney();
    // With the money negative or already at the maximum, the ride ends without fare, bonus or
    // honor.
    if (HostPlayerInfoPed() != player || money < 0 || money >= kMaxPlayerMoney) {
        EndLifeEncounter();
        return;
    }
    ApplyHelpBonus(person, SideEventKind::Ride);
    // The notice shows the returned amount, which is what was really added, and not e.fare.
    const uint32_t paid = AddPlayerMoney(player, e.fare);
    ChangeHonor(1);
    const uint32_t id = person.id;
    EnsureFamily(id);
    SpreadNetworkNews(worldRecord, id, false, false);
    ShowNotice(TranslateFormat("LIFE_RIDE_PAID", std::to_string(paid)));
    std::string name;
    Say(person, TranslateFormat("LIFE_RIDE_THANK", FullName(person, name)));
    MarkDirty();
    SaveArchive();
    // Comes last because the reset also clears the fare and the destination.
    EndLifeEncounter();
}

void CancelRide() {
    ShowNotice("LIFE_RIDE_CANCEL");
    EndLifeEncounter();
}

// A car that no longer exists ends the ride silently, while a player who is no longer driving it
// gets the cancel notice. After that the ride stage follows from three facts: the passenger is
// aboard, the car is near the destination, the car stands still.
void UpdateRide(HostPed* player, HostPed* ped, PersonRecord& person, uint32_t frameMs) {
    LifeEncounter& e = Encounter();
    const HostPool* vehicles = HostVehiclePool();
    if (!IsVehicleHandleValid(vehicles, e.vehicle)) {
        EndLifeEncounter();
        return;
    }
    HostVehicle* vehicle = VehicleOfRef(vehicles, e.vehicle);
    if (PlayerVehicleDrivenBy(player) != vehicle) {
        CancelRide();
        return;
    }
    // Sitting in some other car does not count as aboard.
    const bool aboard = PedIsInVehicle(ped) && PedVehicle(ped) == vehicle;
    const bool near = DistanceSq(EntityPosition(vehicle), e.destination) < kArrivalRangeSq;
    const bool stopped = IsStanding(vehicle);
    e.rideMs += std::min(frameMs, kFrameStepCapMs);
    switch (e.rideStage) {
        case RideStage::Boarding:
            if (aboard) {
                // If the car already stands at the destination, Riding is skipped and the
                // passenger is told to get out in this same pass.
                e.rideStage = near && stopped ? RideStage::Arrived : RideStage::Riding;
                // The count starts again here and not on arrival, so the 600 seconds cover the
                // drive and the getting out together, apart from the 30 seconds for boarding.
                e.rideMs = 0;
            } else if (e.rideMs > kBoardingLimitMs) {
                e.rideStage = RideStage::Over;
            }
            break;
        case RideStage::Riding:
            if (aboard && near && stopped) {
                e.rideStage = RideStage::Arrived;
            } else if (!aboard) {
                // The passenger got out before the destination was reached, so no fare is due.
                e.rideStage = RideStage::Over;
            }
            break;
        case RideStage::Arrived:
            // The fare needs the passenger out and the car still within 15 units. If the player
            // drives off first, the stage stays Arrived until he returns or the ride limit runs
            // out.
            if (!aboard && near) {
                PayFare(player, person);
                return;
            }
            break;
        default:
            break;
    }
    if (e.rideMs > kRideLimitMs) e.rideStage = RideStage::Over;
    // Stage Done marks that the order to leave the car was given, so it is given once and not on
    // every frame spent in Arrived.
    if (e.rideStage == RideStage::Arrived && e.stage != LifeStage::Done) {
        HostTask* task = AllocCompanionTask(ped, HostLeaveVehicleTaskSize);
        if (task == nullptr) {
            EndLifeEncounter();
            return;
        }
        HostConstructLeaveVehicleTask(task, vehicle);
        GiveCompanionTask(ped, task);
        e.stage = LifeStage::Done;
    }
    if (e.rideStage == RideStage::Over) CancelRide();
}

// A ride's passenger still in a car when the encounter ends gets out on a timed task of its own.
void SendPassengerOut() {
    const LifeEncounter& e = Encounter();
    const HostPool* pool = HostPedPool();
    if (!IsPoolUsable(pool) || !IsPedRefLive(pool, e.companion)) return;
    HostPed* ped = PedOfRef(pool, e.companion);
    HostVehicle* vehicle = PedVehicle(ped);
    if (!PedIsInVehicle(ped) || vehicle == nullptr || PedCreator(ped) != kStreetPopulationCreator ||
        IsPedReserved(ped) || IsPedBusy(ped) || !HasFreeTaskSlot(ped) || !IsPedPoolObject(ped)) {
        return;
    }
    HostTask* task = HostAllocTask(HostLeaveVehicleTaskSize);
    if (task == nullptr) return;
    HostConstructLeaveVehicleTask(task, vehicle);
    GivePedTimedTask(ped, task, kLeaveVehicleMs, false);
}

}  // namespace

// Check this one before the others: without an encounter they return the defaults, and kind Beggar
// with stage Offered looks like a real offer.
uint32_t LifeEncounterPersonId() { return Encounter().personId; }
PedRef LifeEncounterCompanion() { return Encounter().companion; }
HostTask* LifeEncounterCompanionTask() { return Encounter().task; }
SideEventKind LifeEncounterKind() { return Encounter().kind; }
LifeStage LifeEncounterStage() { return Encounter().stage; }
bool LifeEncounterIsNight() { return Encounter().night != 0; }
bool LifeEncounterIsOwnHome() { return Encounter().ownHome != 0; }

void CancelLifeCompanionTask() {
    LifeEncounter& e = Encounter();
    PedTaskRef ref{e.companion, e.task};
    CancelGivenTask(&ref);
    // Cleared whether or not the slot still held the task, so a later call cannot name an old one.
    e.task = nullptr;
}

void ExcludeLifePausedTime(uint32_t ms) {
    LifeEncounter& e = Encounter();
    if (e.personId == 0) return;
    // Moving the start forward keeps the age unchanged: an offer made at 1000 with a pause of 5000
    // is 4000 old at tick 10000, not 9000. The ride timer needs no such step, as it adds up frame
    // times.
    e.startTick += ms;
    if (e.faded != 0) e.stageTick += ms;
}

bool AcceptLifeOffer(HostPed* player) {
    LifeEncounter& e = Encounter();
    // Only an open offer uses up the greeting. Greeting the passenger of an accepted ride returns
    // false, and the normal conversation goes on.
    if (e.personId == 0 || encounterSession.focusPersonId != e.personId || e.stage != LifeStage::Offered) return false;
    const HostPool* pool = HostPedPool();
    PersonRecord* person = PersonOf(e.personId);
    if (!IsPoolUsable(pool) || !IsPedRefLive(pool, e.companion) || person == nullptr) {
        EndLifeEncounter();
        return false;
    }
    HostPed* ped = PedOfRef(pool, e.companion);
    const uint32_t now = NowTick();
    encounterSession.interactionCooldownUntil = DeadlineAfter(now, kAcceptCooldownMs);
    // Tested before the kind, so a night call takes the fade whatever its kind says.
    if (e.night != 0) {
        if (!CanPayNight(player)) {
            // The offer stays open, but the greeting counts as used.
            ShowNotice("NIGHT_NO_CASH");
            return true;
        }
        CancelLifeCompanionTask();
        e.stage = LifeStage::NightStarted;
        e.stageTick = now;
        // Set along with the fade, so that any end of the encounter from here on brings the
        // picture back.
        e.faded = 1;
        ClosePhone();
        FadeScreen(true);
        return true;
    }
    switch (e.kind) {
        case SideEventKind::Beggar:
        case SideEventKind::Addict:
            // The kind goes by value because AcceptMoneyAsk ends the encounter, which resets e.
            AcceptMoneyAsk(player, ped, *person, e.kind);
            break;
        case SideEventKind::Ride:
            AcceptRide(player, ped, *person, now);
            break;
        case SideEventKind::Visit:
            AcceptHomeVisit(*person, now);
            break;
        default:
            break;
    }
    return true;
}

// The order of the checks decides what can end what. An accepted night returns before the general
// limits, an accepted visit before the companion's ped is needed, and an accepted ride only after
// the ped was found alive and not too angry.
void UpdateLifeEncounter(const HostPool* pool, HostPed* player, uint32_t frameMs) {
    LifeEncounter& e = Encounter();
    if (e.personId == 0) return;
    const uint32_t now = NowTick();
    PersonRecord* person = PersonOf(e.personId);
    if (person == nullptr) {
        EndLifeEncounter();
        return;
    }
    if (e.night != 0) {
        if (e.stage == LifeStage::NightOver) {
            if (now - e.stageTick > kNightMorningMs) EndLifeEncounter();
            return;
        }
        if (e.stage == LifeStage::NightStarted) {
            // The unsigned difference stays right when the tick counter wraps, as in the other
            // time tests here.
            if (now - e.stageTick >= kNightFadeOutMs) PassTheNight(player, *person, now);
            return;
        }
        // Getting into a car or an interior withdraws the night offer; both would also fail
        // CanPayNight.
        if (e.stage == LifeStage::Offered && (PedIsInVehicle(player) || EntityArea(player) != 0)) {
            EndLifeEncounter();
            return;
        }
    }
    // An accepted ride has a limit of its own, which tells the player it was cancelled.
    const bool acceptedRide = e.kind == SideEventKind::Ride && e.stage != LifeStage::Offered;
    // The partner's invitation is dropped at anger 30, sooner than the 40 that applies to other
    // companions, and also when the romance falls below stage 3 or she is blocked. It holds after
    // acceptance too.
    const bool partnerCooled =
        e.ownHome != 0 && (person->romanceStage < 3 || person->anger >= kPartnerAngerLimit || person->blocked != 0);
    // An accepted visit is still under the 600 seconds counted from its offer, including the time
    // spent in the house.
    if ((!acceptedRide && now - e.startTick > kOfferLimitMs) || !person->alive || partnerCooled) {
        EndLifeEncounter();
        return;
    }
    // Has to stand before the companion checks: the visit goes on without her ped, which those
    // checks would treat as the end.
    if (e.kind == SideEventKind::Visit && e.stage != LifeStage::Offered) {
        UpdateHomeVisit(pool, player, *person, now);
        return;
    }
    if (!IsPoolUsable(pool) || !IsPedRefLive(pool, e.companion)) {
        EndLifeEncounter();
        return;
    }
    HostPed* ped = PedOfRef(pool, e.companion);
    if (!IsAmbientPed(ped, player) || PedHealth(ped) <= 0.0f || person->anger >= kCompanionAngerLimit) {
        EndLifeEncounter();
        return;
    }
    if (acceptedRide) {
        UpdateRide(player, ped, *person, frameMs);
        return;
    }
    // An offer not yet taken up lapses after 150 seconds or when the player is more than 100 units
    // away.
    if (e.stage == LifeStage::Offered &&
        (DistanceSq(EntityPosition(ped), EntityPosition(player)) > kWaitRangeSq || now - e.startTick > kWaitLimitMs)) {
        EndLifeEncounter();
    }
}

// Can be called at any stage, and a second call does nothing because the id is 0 by then. The task
// is withdrawn first to free the companion's slot for the order to leave the car, and the reset
// comes last because the steps before it read the state.
void EndLifeEncounter() {
    LifeEncounter& e = Encounter();
    if (e.personId == 0) return;
    CancelLifeCompanionTask();
    if (e.kind == SideEventKind::Ride && e.stage != LifeStage::Offered) SendPassengerOut();
    if (e.destinationBlip != -1) HostRemoveBlip(e.destinationBlip);
    // The door's own flag is cleared at once, provided the slot still holds the same entrance.
    if (e.doorMarked != 0) {
        if (HostEntryExitRecord* door = LiveEntrance(e.door)) {
            EntryExitFlags(door) = static_cast<uint16_t>(EntryExitFlags(door) & ~HostEntryExitVisitFlag);
        }
    }
    // The inside record is not cleared here but handed on, to be cleared when the player is
    // outdoors again.
    if (e.linkedDoorMarked != 0 && IsEntryExitSlotLive(e.linkedDoor) && lifeEncounterEvents.doorResetQueued != nullptr) {
        lifeEncounterEvents.doorResetQueued(e.linkedDoor);
    }
    if (e.faded != 0) FadeScreen(false);
    e = LifeEncounter{};
}

bool FindNearestHomeEntrance(float x, float y, float z, EntranceRef* entrance, Vec3* doorPoint) {
    const HostPool* pool = HostEntryExitPool();
    if (!IsPoolUsable(pool)) return false;
    const Vec3 from{x, y, z};
    // Starts at the range limit, so one comparison serves both range and nearest. It is strict: a
    // door exactly 350 units away is out, and of two equally near the lower slot wins.
    float best = kNearestHomeRangeSq;
    int32_t found = -1;
    Vec3 foundPoint;
    for (uint32_t i = 0; i < static_cast<uint32_t>(pool->size); ++i) {
        if (!IsPoolSlotInUse(pool, i)) continue;
        HostEntryExitRecord* record = PoolEntryExit(pool, i);
        if (!IsHouseEntrance(pool, record, sizeof(kHouseName))) continue;
        const Vec3 point = EntryExitDoorPoint(record);
        // Keeps out doors on another level that are close on the map, before they can become the
        // best one.
        if (std::fabs(point.z - z) >= kNearestHomeHeight) continue;
        const float d = DistanceSq(point, from);
        if (d < best) {
            best = d;
            found = static_cast<int32_t>(i);
            foundPoint = point;
        }
    }
    // The outputs are written only on success; on false the caller's values are untouched.
    if (found < 0) return false;
    *entrance = {static_cast<uint32_t>(found), PoolSlotFlag(pool, static_cast<uint32_t>(found))};
    *doorPoint = foundPoint;
    return true;
}

bool PickHomeEntrance(float x, float y, float z, EntranceRef* entrance, Vec3* doorPoint) {
    const HostPool* pool = HostEntryExitPool();
    if (!IsPoolUsable(pool)) return false;
    const Vec3 from{x, y, z};
    const uint32_t size = static_cast<uint32_t>(pool->size);
    auto qualifies = [&](uint32_t i) {
        if (!IsPoolSlotInUse(pool, i)) return false;
        HostEntryExitRecord* record = PoolEntryExit(pool, i);
        return IsHouseEntrance(pool, record, kHousePrefixLength) &&
               DistanceSq(EntryExitDoorPoint(record), from) <= kPickHomeRangeSq;
    };
    // Counted first and walked again to the pick, so the search keeps no list.
    uint32_t count = 0;
    // The same test is used for counting and for picking, so the pick below stays within what the
    // second walk finds.
    for (uint32_t i = 0; i < size; ++i) count += qualifies(i) ? 1 : 0;
    if (count == 0) return false;
    // The number of qualifying entrances to pass over. With 5 of them and a hash of 13 it is 3, so
    // the fourth is taken. The same tick with the same entrances gives the same house.
    uint32_t pick = Lowbias32(NowTick()) % count;
    for (uint32_t i = 0; i < size; ++i) {
        if (!qualifies(i)) continue;
        if (pick-- != 0) continue;
        *entrance = {i, PoolSlotFlag(pool, i)};
        *doorPoint = EntryExitDoorPoint(PoolEntryExit(pool, i));
        return true;
    }
    return false;
}

std::string GetChildName(const PersonRecord& record) {
    // Chosen by the lowest bit of the hashed id, so a partner's child keeps its name without
    // anything being saved. Changing the added number or the hash would rename children in
    // existing games.
    return (Lowbias32(record.id + 1709) & 1) == 0 ? "Morgan Johnson" : "Alex Johnson";
}
