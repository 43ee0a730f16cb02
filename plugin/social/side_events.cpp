/*
 * Decides when the next street scene starts and which kind is tried. CountActiveTime advances a
 * clock of free play, UpdateSideEventStarts compares it with nextEventAt, and TryStartSideEvent
 * goes through the ambushes and then the offers until one accepts. A start and a failed try both
 * move nextEventAt, but only a start moves eventsStarted, which selects the slot of the rotation.
 * Whether a scene is running is not stored here but asked of the battery, directions, LIFE and
 * ambush code. The marker functions keep one blip in step with the ped of the current scene.
 */
#include "plugin/social/side_events.h"

#include <algorithm>

#include "plugin/core/lowbias32.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/population/world.h"
#include "plugin/social/ambush.h"
#include "plugin/social/battery.h"
#include "plugin/social/directions.h"
#include "plugin/social/encounters.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/life_offers.h"

SideEventsProcess sideEventsProcess;
SideEventsSession sideEventsSession;

namespace {

constexpr uint32_t kFirstEventMinSeconds = 15;
constexpr uint32_t kFirstEventMaxSeconds = 300;
constexpr uint32_t kRotationLength = 7;
constexpr int32_t kMarkerColour = 4;

// Night calls are made from 21:00 to 04:59.
bool IsNightHour(uint8_t hour) { return hour < 5 || hour > 20; }

// Two chances in five, on foot: a pickpocket, a mugging or a hothead, starting from a rolled kind.
bool TryAmbush(const HostPool* pool, HostPed* player, uint32_t tick) {
    // The roll to try at all hashes tick * 31, the roll for the first kind hashes the plain tick,
    // so one does not simply follow from the other. Remainders 0 and 1 of 5 pass.
    if (Lowbias32(tick * 31u) % 5 >= 2) return false;
    const uint32_t r = Lowbias32(tick) % 3;
    // The kinds 1 to 3 are tried in a ring, each once: r = 2 gives the order 3, 1, 2.
    for (uint32_t i = 0; i < 3; ++i) {
        if (StartAmbush(pool, player, static_cast<AmbushKind>((r + i) % 3 + 1))) return true;
    }
    return false;
}

// The rotation's offers, each tried only while nothing was offered yet.
bool TryOffers(const HostPool* pool, HostPed* player, bool onFoot) {
    // Slots 3 to 6 are cast straight to SideEventKind below, so the numeric values of that enum
    // are part of the rotation.
    const uint32_t k = sideEventsProcess.scheduler.eventsStarted % kRotationLength;
    if (PlayerVehicleDrivenBy(player) != nullptr && OfferLifeAsk(pool, player, SideEventKind::Ride)) return true;
    if (onFoot && OfferLifeAsk(pool, player, SideEventKind::Visit)) return true;
    if (k >= 3 && OfferLifeAsk(pool, player, static_cast<SideEventKind>(k))) return true;
    // In a vehicle only the Ride offer and the kinds of slots 3 to 6 can come up; everything below
    // needs a player on foot.
    if (!onFoot) return false;
    if (k == 0 && OfferBatteryEvent(pool, player)) return true;
    // Both kinds are tried on foot in every slot that gets this far; slot 2 only puts the bus fare
    // first.
    const SideEventKind first = k == 2 ? SideEventKind::BusFare : SideEventKind::Directions;
    const SideEventKind second = k == 2 ? SideEventKind::Directions : SideEventKind::BusFare;
    if (OfferSideEvent(pool, player, first) || OfferSideEvent(pool, player, second)) return true;
    return OfferLifeAsk(pool, player, SideEventKind::Beggar) || OfferLifeAsk(pool, player, SideEventKind::Addict) ||
           OfferLifeAsk(pool, player, SideEventKind::Visit);
}

// The person the marker belongs over: the battery scene's, else the directions scene's, else that of
// a LIFE offer still waiting for an answer.
bool MarkerTarget(PedRef& target) {
    if (BatteryScenePersonId() != 0) {
        target = BatteryScenePed();
    } else if (DirectionsScenePersonId() != 0) {
        target = DirectionsScenePed();
    } else if (LifeEncounterPersonId() != 0 && LifeEncounterStage() == LifeStage::Offered) {
        target = LifeEncounterCompanion();
    } else {
        // Also reached by a LIFE encounter past its Offered stage and by a lone ambush, so no
        // marker is shown while those run.
        return false;
    }
    return true;
}

}  // namespace

void StartSideEventScheduler(uint32_t firstEventSeconds) {
    SideEventScheduler& s = sideEventsProcess.scheduler;
    s.activeMs = 0;
    s.eventsStarted = 0;
    s.nextEventAt = uint64_t{std::clamp(firstEventSeconds, kFirstEventMinSeconds, kFirstEventMaxSeconds)} * 1000u;
}

// A long frame, such as a stall of 2000 ms, counts as 250 ms, so it cannot bring the next event
// forward by its full length.
void CountActiveTime(uint32_t dt) { sideEventsProcess.scheduler.activeMs += std::min(dt, kActiveTimeStepMaxMs); }

void ScheduleNextSideEvent(SideEventScheduler& scheduler, uint32_t tick) {
    // Counted from activeMs, not from the tick, which only seeds the roll. The + 1 makes the full
    // spread reachable: 90000 to 180000 ms.
    scheduler.nextEventAt = scheduler.activeMs + kSideEventGapMs + Lowbias32(tick) % (kSideEventGapSpreadMs + 1);
    scheduler.eventsStarted += 1;
}

bool TryStartSideEvent(const HostPool* pool, HostPed* player) {
    if (IsSideEventActive()) return false;
    SideEventScheduler& scheduler = sideEventsProcess.scheduler;
    const uint32_t tick = NowTick();
    const bool onFoot = !PedIsInVehicle(player);
    if (onFoot && TryAmbush(pool, player, tick)) {
        ScheduleNextSideEvent(scheduler, tick);
        return true;
    }
    if (TryOffers(pool, player, onFoot)) {
        ScheduleNextSideEvent(scheduler, tick);
        return true;
    }
    // Nothing fitted: another try after 8 s of free play, from the same place in the rotation.
    scheduler.nextEventAt = scheduler.activeMs + kSideEventRetryMs;
    return false;
}

bool IsSideEventActive() {
    return BatteryScenePersonId() != 0 || DirectionsScenePersonId() != 0 || LifeEncounterPersonId() != 0 ||
           RunningAmbush() != AmbushKind::None;
}

void EndSideEvents() {
    ClearEventMarker();
    EndAmbush();
    EndLifeEncounter();
    EndBatteryEvent(false);
    EndDirectionsEvent();
}

void ClearEventMarker() {
    SideEventsSession& s = sideEventsSession;
    // A handle the game has already let go of may name another blip by now.
    if (s.eventMarkerBlip != -1 && HostGetBlipIndex(s.eventMarkerBlip) != -1) HostRemoveBlip(s.eventMarkerBlip);
    s.eventMarkerBlip = -1;
    s.eventMarkerPed = PedRef{};
}

void UpdateEventMarker(const HostPool* pool) {
    SideEventsSession& s = sideEventsSession;
    PedRef target;
    // The ref must be live before its pool index is turned into a handle below, since the index
    // alone does not tell whether the slot still holds the same ped.
    if (!MarkerTarget(target) || !IsPoolUsable(pool) || !IsPedRefLive(pool, target)) {
        ClearEventMarker();
        return;
    }
    // Without this return the blip would be removed and made again every frame.
    if (s.eventMarkerBlip != -1 && s.eventMarkerPed == target) return;
    ClearEventMarker();
    s.eventMarkerBlip = HostAddEntityBlip(HostPedHandle(pool, target.poolIndex));
    if (s.eventMarkerBlip == -1) return;  // tried again next frame
    HostSetBlipColour(s.eventMarkerBlip, kMarkerColour);
    HostSetBlipFlag(s.eventMarkerBlip);
    s.eventMarkerPed = target;
}

void UpdateSideEventStarts(const HostPool* pool, HostPed* player, uint32_t now, bool freePlay) {
    if (!sideEventsProcess.sideEventsEnabled || !freePlay || encounterSession.focusActive) return;
    SideEventsSession& s = sideEventsSession;
    SideEventScheduler& scheduler = sideEventsProcess.scheduler;
    if (!IsSideEventActive() && IsDeadlinePassed(now, s.nightOfferNextTick) &&
        IsDeadlinePassed(now, s.lifeAskGapUntil) && IsNightHour(HostClockHour())) {
        // Set before the try, so a refused call also waits the full second.
        s.nightOfferNextTick = DeadlineAfter(now, kNightOfferRetryMs);
        // A night call counts as a started event: it pushes the next one back and advances the
        // rotation.
        if (OfferLifeAsk(pool, player, SideEventKind::Visit)) ScheduleNextSideEvent(scheduler, now);
    }
    // Checked again: a night call made this frame is a running side event.
    if (IsSideEventActive() || scheduler.activeMs < scheduler.nextEventAt) return;
    // A cooldown of 0 means none was set. Otherwise an end at tick 100000 holds events back until
    // 105000; nextEventAt stays as it is, so the due event is tried as soon as the wait is over.
    const uint32_t cooldown = encounterSession.interactionCooldownUntil;
    if (cooldown != 0 && !IsDeadlinePassed(now, DeadlineAfter(cooldown, kSideEventAfterCooldownMs))) return;
    TryStartSideEvent(pool, player);
}
