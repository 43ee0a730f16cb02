// The scenes of the frame pass: what runs in the street while the player plays freely.
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/audio.h"
#include "plugin/media/phone_state.h"
#include "plugin/runtime/frame_phases.h"
#include "plugin/social/activity.h"
#include "plugin/social/ambush.h"
#include "plugin/social/battery.h"
#include "plugin/social/directions.h"
#include "plugin/social/encounters.h"
#include "plugin/social/feuds.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/meetings.h"
#include "plugin/social/routines.h"
#include "plugin/social/side_events.h"
#include "plugin/social/speech.h"

namespace {

// Free play: no game conversation, the player outdoors, on foot or driving a car of kind 0, not
// busy, the phone closed and no wanted level. Only free play brings the next side event closer.
bool IsFreePlay(HostPed* player) {
    if (HostTalkActive() != 0 || EntityArea(player) != 0) return false;
    if (PedIsInVehicle(player) && PlayerVehicleDrivenBy(player) == nullptr) return false;
    if (IsPedBusy(player) || phoneSession.phoneOpen != 0) return false;
    HostWantedRecord* wanted = HostGetPlayerWanted();
    return wanted == nullptr || WantedState(wanted) == 0;
}

}  // namespace

bool UpdateScenePhase(const FrameContext& frame) {
    // The game's own conversation: the plug-in's voice does not talk over it.
    if (HostTalkActive() != 0) {
        ClosePhone();
        StopVoicePlayers(audioSession);
        EndSpeechLine();
        ClearFocusTarget();
    }
    UpdateBatteryEvent(frame.pool, frame.player);
    UpdateDirectionsEvent(frame.pool, frame.player);
    const bool freePlay = IsFreePlay(frame.player);
    // The time since the previous active frame, not capped here.
    const uint32_t dt = frameSession.lastFrameTick == 0 ? 0 : frame.now - frameSession.lastFrameTick;
    UpdateLifeEncounter(frame.pool, frame.player, dt);
    // The night's fade: nothing else runs until the encounter has faded back in.
    if (LifeEncounterIsNight() && LifeEncounterStage() >= LifeStage::NightStarted) {
        DropFocus();
        frameSession.lastFrameTick = frame.now;
        return false;
    }
    UpdateEventMarker(frame.pool);
    UpdateFeudAttacks(frame.pool, frame.player);
    UpdateAmbush(frame.pool, frame.player);
    if (freePlay) CountActiveTime(dt);
    frameSession.lastFrameTick = frame.now;
    UpdateMeetings(frame.pool, frame.player, dt);
    UpdateRoutinesAndMessages(frame.pool, frame.player);  // the shared activity first
    UpdateSideEventStarts(frame.pool, frame.player, frame.now, freePlay);
    return true;
}
