/*
 * Stages a roadside scene in which a pedestrian near a parked car asks the player to help with its
 * flat battery. OfferBatteryEvent finds a suitable pair, makes the pedestrian wait and disables
 * the engine; the pair is kept in batterySession.scene, where a personId of 0 means no scene.
 * UpdateBatteryEvent then checks each frame that the scene still holds and counts how long the
 * player keeps the repair control held in front of the car. A full count leads through
 * CompleteRepair to ResolveBatteryHelp, which updates the person's record. Success and failure
 * both finish in EndBatteryEvent, which releases the car and the pedestrian.
 */
#include "plugin/social/battery.h"

#include <algorithm>
#include <string>

#include "plugin/core/bindings.h"
#include "plugin/core/log.h"
#include "plugin/core/notice.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/audio.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/archive_rules.h"
#include "plugin/population/family.h"
#include "plugin/population/registry.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/social/consequences.h"
#include "plugin/social/replies.h"
#include "plugin/social/speech.h"

BatteryProcess batteryProcess;
BatterySession batterySession;

namespace {

constexpr float kAskerMinSq = 4.0f * 4.0f;
constexpr float kAskerMaxSq = 32.0f * 32.0f;
constexpr uint32_t kAskerAngerLimit = 40;
constexpr uint8_t kParkedCreationKind = 3;
constexpr float kCarMinHealth = 800.0f;
// The square of 0.02, compared with the horizontal velocity only.
constexpr float kParkedSpeedSq = 0.0004f;
constexpr float kCarNearAskerSq = 8.0f * 8.0f;
constexpr float kCarNearPlayerSq = 40.0f * 40.0f;
// Five above the limit for asking, so an asker who starts at 39 survives a small rise in anger;
// reaching 45 ends the scene.
constexpr uint32_t kSceneAngerLimit = 45;
// 100 below the health needed at the offer, so a car picked at 800 can take some damage before the
// scene fails.
constexpr float kCarKeepHealth = 700.0f;
constexpr float kPlayerNearCarSq = 80.0f * 80.0f;
constexpr float kRepairPointAhead = 2.2f;
constexpr float kRepairReachSq = 2.5f * 2.5f;
constexpr uint32_t kHoldStepMaxMs = 250;

const char* const kRequestLine = "Arabanin akusu bitti! Bir el atabilir misin?";
const char* const kOfferNotice = "Yakininda arabasina yardim bekleyen biri var. ALT + G ile konus.";
const char* const kDoneNotice = "Yardimlasman gunlugune eklendi.";
const char* const kAlreadyHelpedLine = "Sag ol CJ, o isi zaten hallettik.";

// Packs slot and generation into one number: slot 5 with generation 3 gives 1283. A later car in
// the same slot with another generation byte therefore does not count as used.
uint32_t CarHandle(const PedRef& car) { return car.poolIndex * 256u + (car.generation & 0xFFu); }

// Ids count from 1, so id 1 is persons[0]. Returns null for 0 and for an id beyond the current
// count.
PersonRecord* RecordOf(uint32_t id) {
    if (id == 0 || id > PersonCount(worldRecord)) return nullptr;
    return &worldRecord.persons[id - 1];
}

// A street ped who may ask: bound to a person the player has not fixed a car for, never robbed,
// calm, not blocked, alive, free, unarmed, able to talk, in sight, 4 to 32 units away, slot 3 empty.
uint32_t AskerOf(const HostPool* pool, uint32_t slot, HostPed* player, const Vec3& playerAt) {
    const PedRef ref = MakePedRef(pool, slot);
    const uint32_t id = PersonIdOfPed(ref);
    const PersonRecord* person = RecordOf(id);
    if (person == nullptr) return 0;
    HostPed* ped = PoolPed(pool, slot);
    if (!IsAmbientPed(ped, player) || PedIsInVehicle(ped) || EntityArea(ped) != 0) return 0;
    if (!(PedHealth(ped) > 0.0f) || !person->alive || person->blocked != 0) return 0;
    if (IsPedBusy(ped) || PedHasWeapon(ped)) return 0;
    if (person->batteryHelps != 0 || person->robbed != 0 || person->anger >= kAskerAngerLimit) return 0;
    if (!CanPedTalk(ped) || !HasFreeTaskSlot(ped)) return 0;
    const float d2 = DistanceSq(EntityPosition(ped), playerAt);
    if (d2 < kAskerMinSq || d2 > kAskerMaxSq) return 0;
    if (!IsVisibleToCamera(ped)) return 0;
    return id;
}

// The first parked car beside the asker that has not had a flat battery yet: made by the street
// traffic, of kind 0, empty, engine off and not blocked, sound, standing still, within 8 units of
// the asker and 40 of the player. -1 when none.
int32_t ParkedCarNear(const HostPool* vehicles, const Vec3& askerAt, const Vec3& playerAt) {
    const uint32_t size = static_cast<uint32_t>(vehicles->size);
    for (uint32_t slot = 0; slot < size; ++slot) {
        if (!IsPoolSlotInUse(vehicles, slot)) continue;
        if (batteryProcess.batteryCarsUsed.contains(CarHandle(MakeVehicleRef(vehicles, slot)))) continue;
        HostVehicle* car = PoolVehicle(vehicles, slot);
        if (VehicleCreationKind(car) != kParkedCreationKind || VehicleKind(car) != 0) continue;
        if (VehicleDriver(car) != nullptr || VehicleOccupants(car) != 0) continue;
        if (VehicleBlocked(car) || VehicleEngineDisabled(car) || VehicleEngineRunning(car)) continue;
        // Written as a negated comparison so that a NaN health is refused as well; the speed test
        // below does the same.
        if (!(VehicleHealth(car) >= kCarMinHealth)) continue;
        const Vec3 v = EntityVelocity(car);
        if (!(v.x * v.x + v.y * v.y <= kParkedSpeedSq)) continue;
        const Vec3 at = EntityPosition(car);
        if (DistanceSq(at, askerAt) > kCarNearAskerSq || DistanceSq(at, playerAt) > kCarNearPlayerSq) continue;
        return static_cast<int32_t>(slot);
    }
    return -1;
}

// Every check of the running scene; false ends it as a failure.
bool SceneHolds(const HostPool* pool, HostPed* player, uint32_t now) {
    // The order matters: the pool, the ped reference and the car handle are checked before any
    // pointer is taken from them, because either entity may have been removed since the last
    // frame.
    BatteryScene& s = batterySession.scene;
    if (!IsPoolUsable(pool) || !IsPedRefLive(pool, s.person)) return false;
    const HostPool* vehicles = HostVehiclePool();
    if (!IsVehicleHandleValid(vehicles, s.car)) return false;
    if (now - s.startTick > kBatteryWaitMs) return false;
    HostPed* ped = PedOfRef(pool, s.person);
    if (!IsAmbientPed(ped, player)) return false;
    const PersonRecord* person = RecordOf(s.personId);
    if (person == nullptr || !person->alive || !(PedHealth(ped) > 0.0f)) return false;
    if (!KeepPedWaiting(ped, &s.task, &s.waitSince, kBatteryWaitMs)) return false;
    if (person->anger >= kSceneAngerLimit) return false;
    HostVehicle* car = VehicleOfRef(vehicles, s.car);
    // Anyone at the wheel ends the scene, the player included.
    if (VehicleDriver(car) != nullptr || !(VehicleHealth(car) >= kCarKeepHealth)) return false;
    return DistanceSq(EntityPosition(player), EntityPosition(car)) <= kPlayerNearCarSq;
}

void CompleteRepair(uint32_t now) {
    // Copied first, because EndBatteryEvent clears the scene and the log line still needs the id.
    const uint32_t id = batterySession.scene.personId;
    PersonRecord* person = RecordOf(id);
    if (person != nullptr) {
        const BatteryHelpReply reply = ResolveBatteryHelp(*person);
        SaySpeechLine(*person, reply.line);
    }
    saveDirty = 1;
    phoneSession.phoneRedraw = 1;
    PlayVoiceClip(DealVoiceClip(VoiceClipCategory::Relieved, now));
    ChangeHonor(1);
    EndBatteryEvent(true);
    SaveArchive();
    ShowNotice(kDoneNotice);
    WriteLogLine("BATTERY completed; identity=" + std::to_string(id));
}

}  // namespace

// Takes the first asker in slot order who has a fitting car, not the nearest one. The ped and the
// car are left untouched until the wait task has been allocated, so a refusal leaves nothing to
// undo.
bool OfferBatteryEvent(const HostPool* pool, HostPed* player) {
    if (!batteryProcess.batteryEventsEnabled || batterySession.scene.personId != 0) return false;
    if (EntityArea(player) != 0 || PedIsInVehicle(player)) return false;
    const HostPool* vehicles = HostVehiclePool();
    if (!IsPoolUsable(vehicles) || !IsPoolUsable(pool)) return false;
    const Vec3 playerAt = EntityPosition(player);
    const uint32_t size = static_cast<uint32_t>(pool->size);
    for (uint32_t slot = 0; slot < size; ++slot) {
        if (!IsPoolSlotInUse(pool, slot)) continue;
        const uint32_t id = AskerOf(pool, slot, player, playerAt);
        if (id == 0) continue;
        HostPed* ped = PoolPed(pool, slot);
        const int32_t carSlot = ParkedCarNear(vehicles, EntityPosition(ped), playerAt);
        if (carSlot < 0) continue;

        // The first pair found is the one: a refused task ends the search.
        HostTask* task = HostAllocTask(HostWaitTaskSize);
        if (task == nullptr) return false;
        // The wait is as long as the scene may last, the same limit that SceneHolds applies.
        HostConstructWaitTask(task, static_cast<int32_t>(kBatteryWaitMs));
        HostSetPrimaryTask(PedTaskManager(ped), task);

        const uint32_t now = NowTick();
        HostVehicle* car = PoolVehicle(vehicles, static_cast<uint32_t>(carSlot));
        BatteryScene& s = batterySession.scene;
        s = BatteryScene{};
        s.personId = id;
        s.person = MakePedRef(pool, slot);
        s.car = MakeVehicleRef(vehicles, static_cast<uint32_t>(carSlot));
        s.task = task;
        s.startTick = s.lastTick = now;
        // Read before the two setters below; read after them, EndBatteryEvent would restore the
        // flat-battery state instead of the real one.
        s.savedRunning = VehicleEngineRunning(car);
        s.savedDisabled = VehicleEngineDisabled(car);
        SetVehicleEngineDisabled(car, true);
        SetVehicleEngineRunning(car, false);
        // Marked at the offer and not at the repair, so a scene that fails uses the car up too.
        batteryProcess.batteryCarsUsed.insert(CarHandle(s.car));

        // Needs no range check: AskerOf returns only ids that RecordOf has accepted.
        SaySpeechLine(worldRecord.persons[id - 1], kRequestLine);
        ShowNotice(kOfferNotice);
        WriteLogLine("BATTERY offered; identity=" + std::to_string(id));
        return true;
    }
    return false;
}

void UpdateBatteryEvent(const HostPool* pool, HostPed* player) {
    BatteryScene& s = batterySession.scene;
    if (s.personId == 0) return;
    const uint32_t now = NowTick();
    if (!SceneHolds(pool, player, now)) {
        EndBatteryEvent(false);
        return;
    }
    const uint32_t dt = now - s.lastTick;
    s.lastTick = now;
    HostVehicle* car = VehicleOfRef(HostVehiclePool(), s.car);
    // The player must be on foot, outdoors and within 2.5 units of a point ahead of the car, not
    // of the car itself.
    const bool near = !PedIsInVehicle(player) && EntityArea(player) == 0 &&
                      DistanceSq(EntityPosition(player), PointInFrontOf(car)) < kRepairReachSq;
    if (near && IsActionHeld(ControlAction::Repair)) {
        // One update adds at most 250 ms, so a stalled frame cannot finish the repair by itself:
        // held updates of 100, 400 and 50 ms count as 400.
        s.progress = std::min(s.progress + std::min(dt, kHoldStepMaxMs), kBatteryRepairMs);
    } else {
        s.progress = 0;  // letting go or stepping away starts the count again
    }
    if (s.progress >= kBatteryRepairMs) CompleteRepair(now);
}

// Counts once per person: a repeated call returns the already-helped line and changes nothing in
// the record.
BatteryHelpReply ResolveBatteryHelp(PersonRecord& person) {
    BatteryHelpReply reply;
    // Taken before the record changes, so the end of the method can tell whether this help made
    // the contact or the friendship.
    reply.wasContact = person.isContact;
    reply.wasFriend = IsFriend(person);
    if (person.batteryHelps != 0) {
        reply.line = kAlreadyHelpedLine;
        return reply;
    }
    person.helpsGiven |= 1u << static_cast<uint32_t>(SideEventKind::Battery);
    person.disclosures |= kDisclosureName;
    person.batteryHelps = 1;
    person.affinity = std::min(person.affinity + 20, 100);
    // The comparison guards the unsigned subtraction: a grudge of 8 or less becomes 0 instead of
    // wrapping to a huge value.
    person.grudge = person.grudge > 8 ? person.grudge - 8 : 0;
    // Anger drops by 20, but ends no lower than three fifths of the grudge just reduced. A grudge
    // of 30 is now 22, which gives a floor of 13: anger 50 becomes 30, anger 25 becomes 13, and
    // anger 5 is raised to 13.
    person.anger = std::max(person.grudge * 3 / 5, person.anger > 20 ? person.anger - 20 : 0u);
    person.meetings = AddToCounter(person.meetings, 1);
    person.lastInteraction = InteractionKind::Battery;
    // One repair weighs as much as three talks.
    person.talks = AddToCounter(person.talks, 3);
    person.isContact = true;  // the name is known now
    reply.line = "Calisti! Cok sag ol CJ. Ben " + GetFamily(person)[FamilyRole::Self].name + ". Bunu unutmam.";
    reply.becameContact = !reply.wasContact && person.isContact;
    reply.becameFriend = !reply.wasFriend && IsFriend(person);
    return reply;
}

// Moves 2.2 units along the horizontal part of the forward direction and leaves the height alone:
// a car at (100, 50) facing (0, 1) gives (100, 52.2). Without a matrix the result is the entity's
// own placement, with no offset.
Vec3 PointInFrontOf(HostEntity* entity) {
    HostMatrix* matrix = EntityMatrix(entity);
    if (matrix == nullptr) return EntityPlacement(entity);
    Vec3 point = MatrixPosition(matrix);
    point.x += MatrixForwardX(matrix) * kRepairPointAhead;
    point.y += MatrixForwardY(matrix) * kRepairPointAhead;
    return point;
}

// Shifting startTick keeps the pause out of the scene's time limit; setting lastTick to now keeps
// the next update from counting the pause as time the control was held.
void ExcludeBatteryPausedTime(uint32_t dt, uint32_t now) {
    BatteryScene& s = batterySession.scene;
    if (s.personId == 0) return;
    s.startTick += dt;
    s.lastTick = now;
}

// Without a scene these return the defaults of BatteryScene, so test the person id for 0 before
// relying on the others.
uint32_t BatteryScenePersonId() { return batterySession.scene.personId; }
PedRef BatteryScenePed() { return batterySession.scene.person; }
PedRef BatterySceneCar() { return batterySession.scene.car; }
HostTask* BatterySceneTask() { return batterySession.scene.task; }
uint32_t BatterySceneProgress() { return batterySession.scene.progress; }

void EndBatteryEvent(bool repaired) {
    BatteryScene& s = batterySession.scene;
    if (s.personId == 0) return;
    const HostPool* vehicles = HostVehiclePool();
    if (IsVehicleHandleValid(vehicles, s.car)) {
        HostVehicle* car = VehicleOfRef(vehicles, s.car);
        // The disabled flag goes back to its saved value in both cases. The engine is started
        // after a repair and otherwise returns to its state at the offer.
        SetVehicleEngineDisabled(car, s.savedDisabled);
        // A car somebody has got into since keeps whatever the game did to its engine.
        if (VehicleDriver(car) == nullptr) SetVehicleEngineRunning(car, repaired || s.savedRunning);
    }
    const HostPool* pool = HostPedPool();
    if (IsPoolUsable(pool) && IsPedRefLive(pool, s.person)) {
        HostTaskManager* manager = PedTaskManager(PedOfRef(pool, s.person));
        // Only the scene's own task is cleared. If another task has taken the slot meanwhile,
        // clearing it would cancel something this scene did not start.
        if (s.task != nullptr && manager != nullptr && TaskPrimarySlot(manager, HostPlugInPrimarySlot) == s.task) {
            HostSetPrimaryTask(manager, nullptr);
        }
    }
    // Must come last, since the steps above still read the car, the person and the task from the
    // scene.
    s = BatteryScene{};
}
