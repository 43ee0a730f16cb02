// The gates of the frame pass, in their order: each may end the pass for this frame.
#include <string>

#include "plugin/core/log.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/core/settings.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/media/phone_state.h"
#include "plugin/runtime/frame_phases.h"
#include "plugin/runtime/lifecycle.h"
#include "plugin/social/battery.h"
#include "plugin/social/side_events.h"

namespace {

bool IsPausedOrInMenu() { return HostPauseFlagA() != 0 || HostPauseFlagB() != 0 || HostMenuActive() != 0; }

// Entrances whose visit bit a LIFE visit left set are put back once the player is outdoors.
void ResetPendingDoors(HostPed* player) {
    if (EntityArea(player) != 0 || frameProcess.pendingDoorResets.empty()) return;
    HostPool* entrances = HostEntryExitPool();
    for (const EntranceRef& ref : frameProcess.pendingDoorResets) {
        if (!IsEntryExitSlotLive(ref.slot, ref.generation)) continue;
        uint16_t& flags = EntryExitFlags(PoolEntryExit(entrances, ref.slot));
        flags = static_cast<uint16_t>(flags & ~HostEntryExitVisitFlag);
    }
    frameProcess.pendingDoorResets.clear();
}

// The first active frame after start-up or a reset: the social settings are read again and the
// player is told what he can do, and what start-up found.
void StartGameplay(uint32_t now) {
    frameSession.gameplayInitDone = 1;
    frameSession.lastFrameTick = now;
    const FirstFrameSettings settings = ReadFirstFrameSettings(SettingsPath());
    batteryProcess.batteryEventsEnabled = settings.batteryEvents;
    sideEventsProcess.sideEventsEnabled = settings.sideEvents;
    frameSession.modTalkOverNative = settings.modTalkOverNative;
    StartSideEventScheduler(settings.firstEventSeconds);
    ShowNotice("ALT: odaklan / G-H-J-R: etkilesim / F6: gunluk");
    WriteLogLine("GAMEPLAY active; social/robbery/side events enabled.");
    if (plugin.recoveredFromBackup) {
        ShowNotice("SAVE_RECOVERED");
    } else if (plugin.missedMeetingsAtStart != 0) {
        ShowNotice("PHONE_OLD_MEETINGS");
    }
}

}  // namespace

bool PassFrameGates(FrameContext& frame) {
    if (plugin.pluginDisabled) return false;
    ApplyPhoneCloseKey();

    frame.pool = HostPedPool();
    if (IsPausedOrInMenu()) {
        OnPause(frame.pool, NowTick());
        return false;
    }

    frame.player = HostGetPlayerPed();
    if (frame.player == nullptr || !IsPoolUsable(frame.pool)) {
        // Loading screens and the like: that time does not count against the running scenes either.
        ExcludePausedTime(NowTick());
        return false;
    }

    ResetPendingDoors(frame.player);

    if (PedHealth(frame.player) <= 0.0f) {
        OnPlayerDeath(NowTick());
        return false;
    }

    KeepPadUnlockedWhileClosed();

    const uint32_t gameTime = HostGameTimeMs();
    if (gameTime < frameSession.lastHostGameMs) ResetSession();  // a new game: no save, the old state is meaningless
    frameSession.lastHostGameMs = gameTime;

    frame.now = NowTick();
    if (IsStoryActive()) {
        if (!frameProcess.storySuspended) OnStoryStart(frame.pool);
        frameSession.lastFrameTick = frame.now;
        return false;
    }
    if (frameProcess.storySuspended) {
        frameProcess.storySuspended = 0;
        frameSession.lastFrameTick = frame.now;
        WriteLogLine("STORY resumed free roam.");
    }
    if (!frameSession.gameplayInitDone) StartGameplay(frame.now);
    frame.playerPosition = EntityPosition(frame.player);
    return true;
}

bool PassForegroundGate(const FrameContext& frame) {
    if (platform::Sys().input->IsOwnProcessInForeground()) return true;
    OnBackground(frame.now);
    return false;
}
