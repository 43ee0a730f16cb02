/*
 * Runs one street ambush at a time, held wholly in ambushSession. StartAmbush refuses unsuitable
 * moments and hands over to one starter per kind, which picks pedestrians around the player, gives
 * the culprit a flee or attack task, and only then records the state, blip and notice.
 * UpdateAmbush works out once per frame whether the culprit is still there, dead or too far off,
 * and the outcome for that kind pays the player or just closes the scene. Whatever the result,
 * EndAmbush resets the state, which is what lets the next ambush start.
 */
#include "plugin/social/ambush.h"

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/core/catalog.h"
#include "plugin/core/log.h"
#include "plugin/core/lowbias32.h"
#include "plugin/core/notice.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/audio.h"
#include "plugin/population/population.h"
#include "plugin/population/registry.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/social/consequences.h"
#include "plugin/social/speech.h"

AmbushSession ambushSession;

namespace {

constexpr int32_t kPickpocketMinMoney = 10;
constexpr float kPickpocketNear = 1.5f, kPickpocketFar = 9.0f;
constexpr float kMuggingNear = 10.0f, kMuggingFar = 40.0f;
constexpr float kMuggerReachSq = 8.0f * 8.0f;
constexpr float kHotheadNear = 4.0f, kHotheadFar = 15.0f;
constexpr float kCatchSq = 2.5f * 2.5f;
constexpr float kPickpocketRangeSq = 150.0f * 150.0f;
constexpr float kMuggingRangeSq = 120.0f * 120.0f;
constexpr float kHotheadRangeSq = 100.0f * 100.0f;
// Larger than every squared range above, so a culprit who is no longer live never counts as near
// or in range.
constexpr float kNotLiveSq = 1e9f;
constexpr int32_t kMuggingAffinity = 15;

// The candidates of the last search; kept so that a search allocates nothing once warm.
std::vector<PedRef>& Candidates() {
    // All three starters fill this one list and the next search reuses it, so anything that must
    // outlast the search is copied out as a PedRef.
    static std::vector<PedRef> list;
    return list;
}

// Replaces the whole state, so nothing of an earlier ambush lingers. The blip goes back to -1
// here, which is why the starters set theirs only after this call; set before, it would be
// forgotten and EndAmbush could not remove it.
void Begin(AmbushKind kind, const PedRef& attacker, const PedRef& victim, uint32_t tick, int32_t amount) {
    AmbushState& a = ambushSession.ambush;
    a = AmbushState{};
    a.kind = kind;
    a.attacker = attacker;
    a.victim = victim;
    a.startTick = tick;
    a.amount = amount;
}

// The thief must accept the flee task before any money moves, so an empty search or a refused task
// costs the player nothing.
bool StartPickpocket(const HostPool* pool, HostPed* player, uint32_t tick) {
    if (HostPlayerInfoPed() != player || HostPlayerMoney() < kPickpocketMinMoney) return false;
    std::vector<PedRef>& found = Candidates();
    FindCandidatePeds(found, pool, player, kPickpocketNear, kPickpocketFar, false);
    if (found.empty()) return false;
    const PedRef thief = found.front();  // only the nearest is tried
    if (!GiveFleeTask(PedOfRef(pool, thief), player)) return false;
    int32_t& money = HostPlayerMoney();
    // 10 to 60 dollars, capped at what the player holds: a remainder of 40 gives 50, but a player
    // with 35 loses 35. The cap keeps the balance from going below zero.
    const int32_t amount = std::min(static_cast<int32_t>(Lowbias32(tick) % 51 + 10), money);
    Begin(AmbushKind::Pickpocket, thief, PedRef{}, tick, amount);
    money -= amount;
    SetAmbushBlip(pool, thief.poolIndex, ambushSession.ambush.blip);
    PlayVoiceClip(DealVoiceClip(VoiceClipCategory::Surprised, tick));
    ShowNotice(TranslateFormat("AMB_PICKPOCKET", std::to_string(amount)));
    WriteLogLine("AMBUSH pickpocket stole=" + std::to_string(amount));
    return true;
}

// Tries the candidates in ordered pairs until one accepts an attack on another. The 10 to 40 units
// are searched around the player, the 8 units lie between mugger and victim. A single candidate
// makes no pair, so nothing starts.
bool StartMugging(const HostPool* pool, HostPed* player, uint32_t tick) {
    std::vector<PedRef>& found = Candidates();
    FindCandidatePeds(found, pool, player, kMuggingNear, kMuggingFar, false);
    for (const PedRef& attacker : found) {
        HostPed* mugger = PedOfRef(pool, attacker);
        for (const PedRef& victim : found) {
            if (victim == attacker) continue;
            HostPed* target = PedOfRef(pool, victim);
            if (!CanPedTalk(mugger) || DistanceSq(EntityPosition(mugger), EntityPosition(target)) > kMuggerReachSq) {
                continue;
            }
            if (IsPedBusy(mugger) || !HasFreeTaskSlot(mugger)) continue;
            if (!GiveAttackTask(mugger, target, false, kMuggingAttackMs)) continue;
            Begin(AmbushKind::Mugging, attacker, victim, tick, 0);
            SetAmbushBlip(pool, attacker.poolIndex, ambushSession.ambush.blip);
            ShowNotice("AMB_MUGGING");
            WriteLogLine("AMBUSH mugging started");
            return true;
        }
    }
    return false;
}

bool StartHothead(const HostPool* pool, HostPed* player, uint32_t tick) {
    std::vector<PedRef>& found = Candidates();
    FindCandidatePeds(found, pool, player, kHotheadNear, kHotheadFar, true);
    for (const PedRef& ref : found) {
        HostPed* ped = PedOfRef(pool, ref);
        if (!CanPedTalk(ped) || IsPedBusy(ped) || !HasFreeTaskSlot(ped)) continue;
        if (!GiveAttackTask(ped, player, false, kHotheadAttackMs)) continue;
        Begin(AmbushKind::Hothead, ref, PedRef{}, tick, 0);
        SetAmbushBlip(pool, ref.poolIndex, ambushSession.ambush.blip);
        // Person ids count from 1, and 0 means no person. A hothead without a record still
        // attacks, only without a spoken line.
        const uint32_t id = PersonIdOfPed(ref);
        if (id != 0 && id <= PersonCount(worldRecord)) SaySpeechLine(worldRecord.persons[id - 1], "AMB_HOTHEAD_LINE");
        ShowNotice("AMB_HOTHEAD");
        PlayVoiceClip(DealVoiceClip(VoiceClipCategory::Fight, tick));
        WriteLogLine("AMBUSH hothead started");
        return true;
    }
    return false;
}

// The catch is tested before the limits, so a thief reached in the very frame his time runs out
// still gives the money back. His death returns it too, but only a catch on foot while he lives
// earns honor.
void UpdatePickpocket(HostPed* player, bool live, bool dead, float d2, uint32_t elapsed) {
    const AmbushState& a = ambushSession.ambush;
    const bool caughtAlive = live && !dead && d2 < kCatchSq && !PedIsInVehicle(player);
    if (dead || caughtAlive) {
        // The amount is read through a reference to the running state, so it must be used before
        // EndAmbush clears it.
        AddPlayerMoney(player, static_cast<uint32_t>(a.amount));
        ShowNotice(TranslateFormat("AMB_PICKPOCKET_CAUGHT", std::to_string(a.amount)));
        if (caughtAlive) ChangeHonor(1);
        EndAmbush();
        SaveArchive();
        return;
    }
    if (live && d2 <= kPickpocketRangeSq && elapsed <= kPickpocketRunMs) return;
    ShowNotice("AMB_PICKPOCKET_LOST");
    EndAmbush();
}

// The victim's death is tested first: if both have died by this frame, the rescue is too late and
// pays nothing. A victim who is no longer live ends the scene without a notice.
void UpdateMugging(const HostPool* pool, HostPed* player, bool live, bool dead, float d2, uint32_t elapsed,
                   uint32_t now) {
    const AmbushState& a = ambushSession.ambush;
    const bool victimLive = IsPoolUsable(pool) && IsPedRefLive(pool, a.victim);
    if (victimLive && !(PedHealth(PedOfRef(pool, a.victim)) > 0.0f)) {
        ShowNotice("AMB_MUGGING_LATE");
        EndAmbush();
        return;
    }
    if (dead && victimLive) {
        // 20 to 80 dollars: a remainder of 35 pays 55. It is paid even when the victim has no
        // person record; a record adds the affinity and the disclosed name.
        const uint32_t reward = Lowbias32(now) % 61 + 20;
        AddPlayerMoney(player, reward);
        const uint32_t id = PersonIdOfPed(a.victim);
        if (id != 0 && id <= PersonCount(worldRecord)) {
            PersonRecord& person = worldRecord.persons[id - 1];
            saveDirty = 1;
            person.affinity = std::min(person.affinity + kMuggingAffinity, 100);
            person.disclosures |= kDisclosureName;
        }
        // The clip first: the honor chime is cued to follow the clip that plays.
        PlayVoiceClip(DealVoiceClip(VoiceClipCategory::WhatsUp, now));
        ChangeHonor(2);
        ShowNotice(TranslateFormat("AMB_MUGGING_THANKS", std::to_string(reward)));
        EndAmbush();
        SaveArchive();
        return;
    }
    if (live && victimLive && d2 <= kMuggingRangeSq && elapsed <= kMuggingRunMs) return;
    EndAmbush();
}

}  // namespace

bool StartAmbush(const HostPool* pool, HostPed* player, AmbushKind kind) {
    if (ambushSession.ambush.kind != AmbushKind::None || PedIsInVehicle(player) || EntityArea(player) != 0) {
        return false;
    }
    if (!IsPoolUsable(pool)) return false;
    const uint32_t tick = NowTick();
    switch (kind) {
        case AmbushKind::Pickpocket: return StartPickpocket(pool, player, tick);
        case AmbushKind::Mugging: return StartMugging(pool, player, tick);
        case AmbushKind::Hothead: return StartHothead(pool, player, tick);
        default: return false;
    }
}

void UpdateAmbush(const HostPool* pool, HostPed* player) {
    const AmbushState& a = ambushSession.ambush;
    if (a.kind == AmbushKind::None) return;
    const uint32_t now = NowTick();
    // Unsigned subtraction, so the result stays right when the tick counter wraps past zero.
    const uint32_t elapsed = now - a.startTick;
    const bool usable = IsPoolUsable(pool);
    const bool live = usable && IsPedRefLive(pool, a.attacker);
    HostPed* attacker = live ? PedOfRef(pool, a.attacker) : nullptr;
    // Dead implies live, so a culprit who has vanished is never taken for a killed one. The
    // negated test also counts a NaN health as dead.
    const bool dead = live && !(PedHealth(attacker) > 0.0f);
    const float d2 = live ? DistanceSq(EntityPosition(player), EntityPosition(attacker)) : kNotLiveSq;
    switch (a.kind) {
        case AmbushKind::Pickpocket: UpdatePickpocket(player, live, dead, d2, elapsed); break;
        case AmbushKind::Mugging: UpdateMugging(pool, player, live, dead, d2, elapsed, now); break;
        case AmbushKind::Hothead:
            // Nothing is paid or lost here: death, disappearance, more than 100 units or more than
            // 45 s simply close the scene. The attack task itself is given only 15 s.
            if (!(live && !dead && d2 <= kHotheadRangeSq && elapsed <= kHotheadRunMs)) EndAmbush();
            break;
        default: EndAmbush(); break;
    }
}

// Can be called with nothing running. The culprit's flee or attack task is not taken back.
void EndAmbush() {
    if (ambushSession.ambush.blip != -1) HostRemoveBlip(ambushSession.ambush.blip);
    ambushSession.ambush = AmbushState{};
}

// Moving the start keeps the elapsed time free of the pause: start 1000, pause 5000 and now 8000
// give 2000 ms.
void ExcludeAmbushPausedTime(uint32_t dt) {
    if (ambushSession.ambush.kind != AmbushKind::None) ambushSession.ambush.startTick += dt;
}

AmbushKind RunningAmbush() { return ambushSession.ambush.kind; }
