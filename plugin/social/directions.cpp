/*
 * Runs one street request at a time, for directions or for a bus fare. OfferSideEvent picks the
 * nearest suitable ped, gives it a wait task and fills directionsSession; UpdateDirectionsEvent
 * ends the scene when its conditions fail. AnswerDirectionsRequest, called by the Greet action,
 * leads through the question or the payment to CompleteHelp and its reward. Every ending goes
 * through EndDirectionsEvent, which takes the wait task back before it clears the scene. A
 * personId of 0 means that no scene runs.
 */
#include "plugin/social/directions.h"

#include <algorithm>
#include <string>

#include "plugin/core/log.h"
#include "plugin/core/lowbias32.h"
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
#include "plugin/social/encounters.h"
#include "plugin/social/speech.h"

DirectionsSession directionsSession;

namespace {

constexpr uint32_t kAskerAngerLimit = 30;
constexpr float kAskerMinSq = 3.0f * 3.0f;
constexpr float kAskerMaxSq = 25.0f * 25.0f;
// Higher than the limit for asking: somebody who asked at anger 29 and rises to 35 stays, and the
// scene ends at 40.
constexpr uint32_t kSceneAngerLimit = 40;
constexpr float kSceneRangeSq = 100.0f * 100.0f;
constexpr int32_t kNewArrivalRegion = 2;
constexpr uint32_t kAnswerCooldownMs = 2800;
// The largest value of the int16_t in which a ped's cash is written.
constexpr int32_t kMaxPedCash = 32767;

const char* const kRequestLines[2][3] = {
    {
        "Hey dostum, buraya yabanciyim. Bir yer sorabilir miyim?",
        "Bir dakikani alabilir miyim? Yolumu kaybettim galiba.",
        "Buralari biliyor musun? Bir yere nasil gidecegimi soracaktim.",
    },
    {
        "Dostum, cuzdanimi evde unutmusum. Otobus icin 20 dolar verebilir misin?",
        "Vardiyaya yetismem lazim ama yol param eksik. 20 dolar yardim eder misin?",
        "Eve donmem gerekiyor. Bilet icin 20 dolarim eksik, el atar misin?",
    },
};
const char* const kOfferNotice = "Yakininda yardim isteyen biri var. ALT ile odaklan, G ile konus.";
const char* const kNewArrivalQuestion = "San Fierro'ya yeni geldim. Tabelalari takip edersem ana yola cikar miyim?";
const char* const kQuestion = "Ana yola cikmam gerekiyor. Su tabelalari takip etsem olur mu?";
const char* const kFareDeclinedLine = "Sorun degil dostum. Belki baska biri yardimci olur.";
const char* const kFarePaidNotice = "Yol parasi icin 20 dolar verdin.";

// One bit per kind in the person's helpsGiven: a kind of value 2 gives 4. The values must stay
// below 32 and keep their meaning, as the bits stay in the record.
uint32_t KindBit(SideEventKind kind) { return 1u << static_cast<uint32_t>(kind); }

PersonRecord* RecordOf(uint32_t id) {
    if (id == 0 || id > PersonCount(worldRecord)) return nullptr;
    return &worldRecord.persons[id - 1];
}

// A street ped who may ask for this kind of help, and its squared distance; 0 when it may not.
uint32_t AskerOf(const HostPool* pool, uint32_t slot, HostPed* player, const Vec3& playerAt, SideEventKind kind,
                 float& d2) {
    const uint32_t id = PersonIdOfPed(MakePedRef(pool, slot));
    const PersonRecord* person = RecordOf(id);
    if (person == nullptr) return 0;
    HostPed* ped = PoolPed(pool, slot);
    // Only peds on foot in area 0 may ask.
    if (ped == player || !IsAmbientPed(ped, player) || PedIsInVehicle(ped) || EntityArea(ped) != 0) return 0;
    if (!(PedHealth(ped) > 0.0f) || !person->alive) return 0;
    if (IsPedBusy(ped) || !HasFreeTaskSlot(ped) || PedHasWeapon(ped) || !CanPedTalk(ped)) return 0;
    if (person->anger >= kAskerAngerLimit || person->robbed != 0 || person->blocked != 0) return 0;
    // Help of the other kind does not count, so one person can ask once for directions and once
    // for the fare.
    if ((person->helpsGiven & KindBit(kind)) != 0) return 0;
    d2 = DistanceSq(EntityPosition(ped), playerAt);
    // Squared limits: 2 units give 4, below 9, and are too near; 30 units give 900, above 625, and
    // are too far. The caller reads d2 only when an id comes back.
    if (d2 < kAskerMinSq || d2 > kAskerMaxSq) return 0;
    if (!IsVisibleToCamera(ped)) return 0;
    return id;
}

// The thanks, the reward and the end of a scene whose help was given.
void CompleteHelp(PersonRecord& person, SideEventKind kind, uint32_t now) {
    // Comes first because it discloses the name that the thanks below speak. False means this kind
    // was rewarded before, and then honor does not rise again.
    const bool rewarded = ApplyHelpBonus(person, kind);
    PlayVoiceClip(DealVoiceClip(VoiceClipCategory::WhatsUp, now));
    const std::string name = GetFamily(person)[FamilyRole::Self].name;
    if (kind == SideEventKind::BusFare) {
        SaySpeechLine(person, "Cok sag ol CJ! Ben " + name + ". Yetismemi sagladin.");
    } else {
        SaySpeechLine(person, "Tabelalari takip edecegim. Ben " + name + ". Sag ol CJ, iyi ki sordum.");
    }
    if (rewarded) ChangeHonor(1);
    saveDirty = 1;
    phoneSession.phoneRedraw = 1;
    const uint32_t id = person.id;
    EndDirectionsEvent();
    SaveArchive();
    WriteLogLine("SIDE completed identity=" + std::to_string(id));
}

// The fare: true when it was paid; a player who cannot pay hears that it does not matter and the
// scene ends without anything changed.
bool PayFare(HostPed* player, PersonRecord& person) {
    const DirectionsScene& s = directionsSession.scene;
    const HostPool* pool = HostPedPool();
    HostPed* ped = IsPoolUsable(pool) && IsPedRefLive(pool, s.person) ? PedOfRef(pool, s.person) : nullptr;
    // The money counter is used only when the game's player record belongs to this very ped.
    const bool moneyUsable = HostPlayerInfoPed() == player;
    const int32_t money = moneyUsable ? HostPlayerMoney() : 0;
    // Negative cash counts as 0, so a ped at -5 holds exactly the fare afterwards.
    const int32_t cash = ped != nullptr ? std::max<int32_t>(PedCash(ped), 0) : 0;
    // All conditions are tested before either side is written, so a failed payment moves no money.
    // The last one keeps the sum in range: with a fare of 20, cash of 32747 is accepted and 32748
    // is not.
    if (ped == nullptr || !moneyUsable || money < kBusFare || cash > kMaxPedCash - kBusFare) {
        PlayVoiceClip(DealVoiceClip(VoiceClipCategory::Resigned, NowTick()));
        SaySpeechLine(person, kFareDeclinedLine);
        EndDirectionsEvent();
        return false;
    }
    HostPlayerMoney() = money - kBusFare;
    PedCash(ped) = static_cast<int16_t>(std::min(cash + kBusFare, kMaxPedCash));
    ShowNotice(kFarePaidNotice);
    return true;
}

}  // namespace

// Expects that no scene runs, because a new one overwrites the old without taking back its wait
// task. Until a person is found and a task allocated, nothing is changed, so false leaves
// everything as it was.
bool OfferSideEvent(const HostPool* pool, HostPed* player, SideEventKind kind) {
    if (kind != SideEventKind::Directions && kind != SideEventKind::BusFare) return false;
    if (!IsPoolUsable(pool)) return false;
    const Vec3 playerAt = EntityPosition(player);
    uint32_t bestId = 0;
    uint32_t bestSlot = 0;
    float bestD2 = 0.0f;
    const uint32_t size = static_cast<uint32_t>(pool->size);
    for (uint32_t slot = 0; slot < size; ++slot) {
        if (!IsPoolSlotInUse(pool, slot)) continue;
        float d2 = 0.0f;
        const uint32_t id = AskerOf(pool, slot, player, playerAt, kind, d2);
        if (id == 0 || (bestId != 0 && !(d2 < bestD2))) continue;  // equal distances: the earlier slot stays
        bestId = id;
        bestSlot = slot;
        bestD2 = d2;
    }
    if (bestId == 0) return false;
    HostPed* ped = PoolPed(pool, bestSlot);
    HostTask* task = HostAllocTask(HostWaitTaskSize);
    if (task == nullptr) return false;
    HostConstructWaitTask(task, static_cast<int32_t>(kDirectionsWaitMs));
    // The scene keeps the pointer as well, so that it can later recognise its own task in the
    // ped's slot.
    HostSetPrimaryTask(PedTaskManager(ped), task);

    DirectionsScene& s = directionsSession.scene;
    s = DirectionsScene{};
    s.startTick = NowTick();
    s.newArrival = HostGetRegionAt(playerAt) == kNewArrivalRegion;
    s.personId = bestId;
    s.person = MakePedRef(pool, bestSlot);
    s.kind = kind;
    s.task = task;

    // Hashing only the id gives 0, 1 or 2 and lets the same person open with the same line each
    // time.
    const uint32_t line = Lowbias32(bestId) % 3;
    SaySpeechLine(worldRecord.persons[bestId - 1], kRequestLines[kind == SideEventKind::BusFare ? 1 : 0][line]);
    ShowNotice(kOfferNotice);
    WriteLogLine("SIDE offered kind=" + std::to_string(static_cast<uint32_t>(kind)) +
                 " identity=" + std::to_string(bestId));
    return true;
}

void UpdateDirectionsEvent(const HostPool* pool, HostPed* player) {
    DirectionsScene& s = directionsSession.scene;
    if (s.personId == 0) return;
    const uint32_t now = NowTick();
    // The checks run left to right, so the ped is looked up below only for a live reference. The
    // unsigned difference stays right when the tick counter wraps.
    bool holds = IsPoolUsable(pool) && IsPedRefLive(pool, s.person) && now - s.startTick <= kDirectionsWaitMs;
    if (holds) {
        HostPed* ped = PedOfRef(pool, s.person);
        const PersonRecord* person = RecordOf(s.personId);
        // KeepPedWaiting stands last because it receives the addresses of the scene's task and
        // wait tick and may change them; it runs only when all else holds.
        holds = person != nullptr && IsAmbientPed(ped, player) && PedHealth(ped) > 0.0f &&
                EntityArea(ped) == EntityArea(player) && person->anger < kSceneAngerLimit &&
                DistanceSq(EntityPosition(player), EntityPosition(ped)) <= kSceneRangeSq &&
                KeepPedWaiting(ped, &s.task, &s.waitSince, kDirectionsWaitMs);
    }
    if (!holds) EndDirectionsEvent();
}

void ExcludeDirectionsPausedTime(uint32_t dt) {
    // Moving the start keeps the elapsed time the same: a start at 1000 with a pause of 5000
    // becomes 6000.
    if (directionsSession.scene.personId != 0) directionsSession.scene.startTick += dt;
}

bool ApplyHelpBonus(PersonRecord& person, SideEventKind kind) {
    if ((person.helpsGiven & KindBit(kind)) != 0) return false;
    person.disclosures |= kDisclosureName;
    person.helpsGiven |= KindBit(kind);
    const bool fare = kind == SideEventKind::BusFare;
    // Only the upper end needs a limit, as the bonus is positive: 90 plus 18 stays at 100.
    person.affinity = std::min(person.affinity + (fare ? 18 : 16), 100);
    person.meetings = AddToCounter(person.meetings, 1);
    person.talks = AddToCounter(person.talks, 3);
    person.lastInteraction = fare ? InteractionKind::PaidFare : InteractionKind::Helped;
    // This help alone adds the three talks, so affinity usually decides: directions take a person
    // from 0 to 16 and make a contact, from -1 only to 15. A past battery help is enough by
    // itself.
    if (person.batteryHelps != 0 || (person.talks >= 3 && person.affinity >= 16)) person.isContact = true;
    return true;
}

uint32_t DirectionsScenePersonId() { return directionsSession.scene.personId; }
PedRef DirectionsScenePed() { return directionsSession.scene.person; }
HostTask* DirectionsSceneTask() { return directionsSession.scene.task; }
SideEventKind DirectionsSceneKind() { return directionsSession.scene.kind; }
bool DirectionsSceneAsked() { return directionsSession.scene.asked != 0; }

// True means the key is used up, false lets the greeting go on. Directions need two presses, one
// for the question and one for the answer; a fare needs one.
bool AnswerDirectionsRequest(HostPed* player) {
    DirectionsScene& s = directionsSession.scene;
    if (s.personId == 0 || s.personId != encounterSession.focusPersonId) return false;
    PersonRecord* person = RecordOf(s.personId);
    if (person == nullptr) return false;
    const uint32_t now = NowTick();
    // Set before the branches, so each way of handling the key has the cooldown.
    encounterSession.interactionCooldownUntil = DeadlineAfter(now, kAnswerCooldownMs);
    if ((person->helpsGiven & KindBit(s.kind)) != 0) {
        EndDirectionsEvent();
        return true;
    }
    if (s.kind == SideEventKind::Directions && s.asked == 0) {
        s.asked = 1;
        PlayVoiceClip(DealVoiceClip(s.newArrival ? VoiceClipCategory::AskWay : VoiceClipCategory::Puzzled, now));
        SaySpeechLine(*person, s.newArrival ? kNewArrivalQuestion : kQuestion);
        return true;
    }
    // PayFare has then already spoken and ended the scene, but the key still counts as used.
    if (s.kind == SideEventKind::BusFare && !PayFare(player, *person)) return true;
    CompleteHelp(*person, s.kind, now);
    return true;
}

void EndDirectionsEvent() {
    DirectionsScene& s = directionsSession.scene;
    if (s.personId == 0) return;
    const HostPool* pool = HostPedPool();
    if (s.task != nullptr && IsPoolUsable(pool) && IsPedRefLive(pool, s.person)) {
        HostTaskManager* manager = PedTaskManager(PedOfRef(pool, s.person));
        // The slot is cleared only if it still holds the scene's own task; anything else put there
        // since must keep running.
        if (manager != nullptr && TaskPrimarySlot(manager, HostPlugInPrimarySlot) == s.task) {
            HostSetPrimaryTask(manager, nullptr);
        }
    }
    // Last, since the task and the ped reference are needed above. With personId back at 0, a
    // second call does nothing.
    s = DirectionsScene{};
}
