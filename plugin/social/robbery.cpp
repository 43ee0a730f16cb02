/*
 * Plays out a robbery of the focused person and, for a victim who gives in, the delayed flight
 * after it. AttemptRobbery passes through its gates, measures the threat, lets RollRobberyOutcome
 * mark the person and choose an answer, then gives the matching speech, clip and ped task and
 * records the consequences. The comply and empty-pockets answers add an entry to
 * robberySession.fleeQueue, which UpdateScheduledFlees works off and ExcludeFleePausedTime shifts
 * after a pause. The gates must come before the roll, because the roll changes the person's record
 * whatever the answer.
 */
#include "plugin/social/robbery.h"

#include <algorithm>
#include <array>
#include <string>

#include "plugin/core/log.h"
#include "plugin/core/lowbias32.h"
#include "plugin/core/notice.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/audio.h"
#include "plugin/media/phone_state.h"
#include "plugin/platform/platform.h"
#include "plugin/population/family.h"
#include "plugin/population/registry.h"
#include "plugin/population/save.h"
#include "plugin/social/battery.h"
#include "plugin/social/consequences.h"
#include "plugin/social/directions.h"
#include "plugin/social/encounters.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/replies.h"
#include "plugin/social/speech.h"

RobberySession robberySession;

namespace {

// Squared to match DistanceSq, so the test compares against 14.44 and needs no square root.
constexpr float kRobReachSq = 3.8f * 3.8f;
// The four waits go into the session's shared interactionCooldownUntil. A gate that returns
// silently sets none of them.
constexpr uint32_t kReachCooldownMs = 1500;
constexpr uint32_t kBusyCooldownMs = 1800;
constexpr uint32_t kAlreadyRobbedCooldownMs = 2800;
constexpr uint32_t kRobberyCooldownMs = 3000;
constexpr int32_t kRobberyHonor = -2;
constexpr int32_t kGestureRefused = 0x90;
constexpr int kAimKey = 0x02;  // the right mouse button
constexpr uint32_t kAimThreat = 8;
// Valid slots are 0 to 12; PlayerWeaponThreat checks this before it reads a slot.
constexpr uint32_t kWeaponSlots = 13;

// The first two texts are shown as notices to the player; the rest are spoken by the person.
const char* const kTooFarNotice = "Soymak icin kisiye biraz daha yaklas (4 metreden az).";
const char* const kBusyNotice = "Bu kisi su an mesgul.";
const char* const kAlreadyRobbedLine = "Sana verecek baska bir seyim yok. Uzak dur benden!";
const char* const kNothingTakenLine = "Ustume gelme! Benden bir sey alamazsin.";
const char* const kEmptyPocketsLine = "Bak, ceplerim bos! Param yok, ne olur birak beni.";
const char* const kFightLine = "Yanlis kisiye bulastin! Simdi goreceksin!";
const char* const kNoFightLine = "Beni rahat birak! Burada durmayacagim!";
const char* const kFleeLine = "Imdat! Uzak dur benden!";
const char* const kRefuseLine = "Sana tek kurus yok! Git isine!";

// The game's own tasks that leave a ped free to be robbed: standing about and the like.
bool IsInterruptibleTask(int32_t type) { return type == 412 || type == 413 || type == 601 || (type >= 908 && type <= 911); }

void SayClip(VoiceClipCategory category, uint32_t now) { PlayVoiceClip(DealVoiceClip(category, now)); }

// The victim pays what it can, as far as the player's money has room for it.
void TakeMoney(PersonRecord& person, HostPed* ped, HostPed* player, uint32_t money, uint32_t amount) {
    // Stays 0 both when there is no cash and when the player's money has no room, so both cases
    // end in the line that nothing was taken.
    uint32_t taken = 0;
    if (money >= 1) {
        taken = AddPlayerMoney(player, std::min(amount, money));
        // The ped loses what the player really received, not what was asked. With 500 in cash and
        // an amount of 350 fully accepted, 150 is left. The caller's money comes from a 16-bit
        // field, so the remainder fits back into it.
        PedCash(ped) = static_cast<int16_t>(money - taken);
    }
    if (taken > 0) {
        const std::string sum = std::to_string(taken);
        SaySpeechLine(person, "Tamam! Al " + sum + " dolar. Yeter ki zarar verme!");
        ShowNotice(sum + " dolar aldin.");
    } else {
        SaySpeechLine(person, kNothingTakenLine);
    }
}

// A victim who gave in raises its hands and runs a little later.
void ComplyAndScheduleFlight(HostPed* ped, const PedRef& ref, uint32_t now) {
    GiveComplyTask(ped);
    // The queue keeps a PedRef and not the pointer, because the ped may disappear during the wait;
    // the reference can be tested for that when the flight is due.
    robberySession.fleeQueue.push_back({ref, DeadlineAfter(now, kRobberyFleeDelayMs)});
}

}  // namespace

uint32_t PlayerWeaponThreat(HostPed* player) {
    const uint8_t slot = PedCurrentWeaponSlot(player);
    if (slot >= kWeaponSlots) return 5;
    const uint32_t type = PedWeaponType(player, slot);
    const bool loaded = PedWeaponAmmo(player, slot) != 0;
    // Tested before the wider range 2..15, which contains these three types and would otherwise
    // rate them 28.
    if (type == 4 || type == 8 || type == 9) return 42;
    if (type >= 2 && type <= 15) return 28;
    // An empty gun still threatens, but less: 38 against 70 here, and 30 against 85 in the next
    // group.
    if (type >= 22 && type <= 34) return loaded ? 70 : 38;
    if ((type >= 16 && type <= 18) || (type >= 35 && type <= 39)) return loaded ? 85 : 30;
    return 5;  // bare hands, brass knuckles, the gifts (19..21) and whatever else
}

bool IsBusyForRobbery(HostPed* ped, std::span<HostTask* const> sceneTasks) {
    HostTaskManager* manager = PedTaskManager(ped);
    // Without a task manager the slots can't be examined, so the ped counts as busy.
    if (manager == nullptr || TaskPrimarySlot(manager, 0) != nullptr) return true;
    for (int32_t slot = 1; slot <= HostPlugInPrimarySlot; ++slot) {
        HostTask* task = TaskPrimarySlot(manager, slot);
        if (task == nullptr) continue;
        // The exemption holds for this one slot. A scene task found in another slot must pass the
        // type test like any other. Null entries in sceneTasks do no harm, since empty slots were
        // skipped above.
        if (slot == HostPlugInPrimarySlot && std::find(sceneTasks.begin(), sceneTasks.end(), task) != sceneTasks.end()) {
            continue;
        }
        if (!IsInterruptibleTask(HostTaskGetType(task))) return true;
    }
    return false;
}

RobberyRoll RollRobberyOutcome(PersonRecord& person, uint32_t threat, int32_t money, bool armed, bool mayFight) {
    person.robbed = 1;
    person.lastInteraction = InteractionKind::Robbed;
    // The changes saturate: affinity stops at -100, grudge and anger at 100. A grudge of 50
    // becomes 100, not 110.
    person.affinity = std::max(person.affinity - 45, -100);
    person.grudge = std::min<uint32_t>(person.grudge + 60, 100);
    person.anger = std::min<uint32_t>(person.anger + 45, 100);

    const bool hothead = GetTemperament(person) == Temperament::Hothead;
    // A value from 0 to 99 that depends on nothing but the id and the encounter count, so equal
    // values of both repeat the same roll.
    const uint32_t r = Lowbias32(person.encounters * 13u + person.id * 719u) % 100u;
    // The percentage chance that the victim gives in. A threat of 70 gives 70 * 3 / 4 = 52 in
    // whole numbers, plus 25 makes 77 for an unarmed, calm person; an armed hothead loses 54 of
    // that and is left with 23. A threat of 95 would reach 96 and is held at 92, while low threats
    // never fall under 8, so neither answer is ever certain. The threat is capped while unsigned
    // and cast before the subtractions, which may go negative.
    const int32_t p = std::clamp(static_cast<int32_t>(std::min(threat, kRobberyMaxThreat) * 3 / 4) - (hothead ? 24 : 0) -
                                     (armed ? 30 : 0) + 25,
                                 8, 92);
    if (static_cast<int32_t>(r) < p) {
        if (money < 1) return {RobberyOutcome::EmptyPockets, 0};
        return {RobberyOutcome::Comply, std::min(static_cast<uint32_t>(money), kRobberyMaxTake)};
    }
    // Reached when r is at least p. An unarmed person of another temperament fights only on 89 to
    // 99; whoever does not fight refuses on an even r and flees on an odd one.
    if (mayFight && (armed || hothead || r >= 89)) return {RobberyOutcome::Fight, 0};
    return {(r & 1) == 0 ? RobberyOutcome::Refuse : RobberyOutcome::Flee, 0};
}

void AttemptRobbery(const HostPool* pool, HostPed* player) {
    EncounterSession& session = encounterSession;
    const uint32_t now = NowTick();
    const uint32_t id = session.focusPersonId;

    // Silent gates.
    HostPed* ped = FocusedPedForAction(pool, now);
    if (ped == nullptr) return;
    // A copy, so the flight, the gesture and the encounter entry below all name this ped whatever
    // happens to the session's focus meanwhile.
    const PedRef focusPed = session.focusPed;
    if (!IsAmbientPed(ped, player) || !IsEligiblePedType(ped)) return;
    if (PedIsInVehicle(ped) || PedHealth(ped) <= 0.0f) return;
    // Person ids start at 1, hence the index one lower.
    PersonRecord& person = worldRecord.persons[id - 1];

    if (DistanceSq(EntityPosition(player), EntityPosition(ped)) > kRobReachSq || !IsVisibleToCamera(ped)) {
        ShowNotice(kTooFarNotice);
        session.interactionCooldownUntil = DeadlineAfter(now, kReachCooldownMs);
        return;
    }
    // Stands before the busy test, so asking a robbed person again leaves its running scenes alone
    // and never reaches a second roll.
    if (person.robbed != 0) {
        SaySpeechLine(person, kAlreadyRobbedLine);
        session.interactionCooldownUntil = DeadlineAfter(now, kAlreadyRobbedCooldownMs);
        return;
    }

    // The person's running scenes hold slot 3 with their own task: that slot does not make the
    // person busy, and a busy person keeps its scene. Only then are the scenes ended.
    const bool inLife = LifeEncounterPersonId() == id;
    const bool inBattery = BatteryScenePersonId() == id;
    const bool inDirections = DirectionsScenePersonId() == id;
    // A scene that belongs to someone else contributes null, so its task can't excuse this
    // person's slot.
    const std::array<HostTask*, 3> sceneTasks = {inLife ? LifeEncounterCompanionTask() : nullptr,
                                                 inBattery ? BatterySceneTask() : nullptr,
                                                 inDirections ? DirectionsSceneTask() : nullptr};
    if (IsBusyForRobbery(ped, sceneTasks)) {
        ShowNotice(kBusyNotice);
        session.interactionCooldownUntil = DeadlineAfter(now, kBusyCooldownMs);
        return;
    }
    if (inLife) EndLifeEncounter();
    if (inBattery) EndBatteryEvent(false);
    if (inDirections) EndDirectionsEvent();

    // Cash is a signed 16-bit value; a negative one counts as empty pockets instead of turning
    // into a huge unsigned sum.
    const uint32_t money = static_cast<uint32_t>(std::max<int16_t>(PedCash(ped), 0));
    const bool armed = PedHasWeapon(ped);
    uint32_t threat = PlayerWeaponThreat(player);
    // The high bit tells that the key is down at this moment. A loaded gun rated 70 becomes 78
    // when aimed.
    if ((platform::Sys().input->AsyncKeyState(kAimKey) & 0x8000) != 0) threat += kAimThreat;
    threat = std::min(threat, kRobberyMaxThreat);

    const RobberyRoll roll = RollRobberyOutcome(person, threat, static_cast<int32_t>(money), armed, IsEligiblePedType(ped));
    switch (roll.outcome) {
        case RobberyOutcome::Comply:
            TakeMoney(person, ped, player, money, roll.amount);
            SayClip(VoiceClipCategory::RobDemand, now);
            ComplyAndScheduleFlight(ped, focusPed, now);
            break;
        case RobberyOutcome::EmptyPockets:
            SaySpeechLine(person, kEmptyPocketsLine);
            SayClip(VoiceClipCategory::Annoyed, now);
            ComplyAndScheduleFlight(ped, focusPed, now);
            break;
        case RobberyOutcome::Fight: {
            // The attack task may not be given, so the line and the clip follow the result and not
            // the roll.
            const bool attacked = GiveAttackTask(ped, player, true);
            SaySpeechLine(person, attacked ? kFightLine : kNoFightLine);
            SayClip(attacked ? VoiceClipCategory::Fight : VoiceClipCategory::Annoyed, now);
            break;
        }
        case RobberyOutcome::Refuse:
        case RobberyOutcome::Flee: {
            const bool flee = roll.outcome == RobberyOutcome::Flee;
            SaySpeechLine(person, flee ? kFleeLine : kRefuseLine);
            SayClip(VoiceClipCategory::Taunt, now);
            if (flee) {
                // This flight starts at once and does not go through the queue.
                GiveFleeTask(ped, player);
            } else {
                PlayGesture(pool, focusPed.poolIndex, focusPed.generation, focusPed.model, kGestureRefused);
            }
            break;
        }
    }

    // The encounter is over, but stays unclaimed: a stranger robbed without a word is greeted
    // afresh next time.
    EncounterState& entry = EncounterOf(id);
    entry.ped = focusPed;
    entry.over = true;
    entry.lastTick = now;
    // From here on every outcome costs the same, even a refusal that brought no money.
    ChangeHonor(kRobberyHonor);
    EnsureFamily(id);
    SpreadNetworkNews(worldRecord, id, true, true);
    saveDirty = 1;
    phoneSession.phoneRedraw = 1;
    session.interactionCooldownUntil = DeadlineAfter(now, kRobberyCooldownMs);
    SaveArchive();
    WriteLogLine("ROBBERY identity=" + std::to_string(id) + " outcome=" +
                 std::to_string(static_cast<uint32_t>(roll.outcome)));
}

void ExcludeFleePausedTime(uint32_t dt, uint32_t now) {
    if (dt == 0) return;
    // The tick at which the pause began. Flights already due by then keep their tick; the others
    // move by dt. With dt 3000 and now 9000, a flight due at 10000 had 4000 ms left at tick 6000,
    // so it moves to 13000.
    const uint32_t before = now - dt;
    for (FleeEntry& entry : robberySession.fleeQueue) {
        if (!IsDeadlinePassed(before, entry.dueTick)) entry.dueTick = DeadlineAfter(entry.dueTick, dt);
    }
}

void UpdateScheduledFlees(const HostPool* pool, HostPed* player) {
    std::vector<FleeEntry>& queue = robberySession.fleeQueue;
    if (queue.empty()) return;
    const bool usable = IsPoolUsable(pool);
    const uint32_t now = NowTick();
    // Entries that stay are moved to the front in their old order. kept never passes i, so no
    // unread entry is overwritten, and the final resize cuts off the rest.
    size_t kept = 0;
    for (size_t i = 0; i < queue.size(); ++i) {
        const FleeEntry entry = queue[i];
        // An unusable pool makes every entry count as gone, which empties the queue.
        const bool live = usable && IsPedRefLive(pool, entry.ped);
        if (live && !IsDeadlinePassed(now, entry.dueTick)) {
            queue[kept++] = entry;
            continue;
        }
        if (!live) continue;  // the ped is gone
        HostPed* ped = PedOfRef(pool, entry.ped);
        // Checked once, at the due tick. A victim who is in a vehicle, dead or in another area
        // than the player loses its entry without running, and is not tried again.
        if (IsAmbientPed(ped, player) && EntityArea(ped) == EntityArea(player) && PedHealth(ped) > 0.0f &&
            !PedIsInVehicle(ped)) {
            GiveFleeTask(ped, player);
        }
    }
    queue.resize(kept);
}
