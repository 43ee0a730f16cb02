// The scenes of the frame pass: what runs in the street while the player plays freely.
#include "plugin/host/game.h"
#include "plugin/media/audio.h"
#include "plugin/media/phone_state.h"
#include "plugin/runtime/frame_phases.h"
#include "plugin/social/activity.h"
#include "plugin/social/encounters.h"
#include "plugin/social/feuds.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/meetings.h"
#include "plugin/social/speech.h"

bool UpdateScenePhase(const FrameContext& frame) {
    // The game's own conversation: the plug-in's voice does not talk over it.
    if (HostTalkActive() != 0) {
        ClosePhone();
        StopVoicePlayers(audioSession);
        EndSpeechLine();
        ClearFocusTarget();
    }
    // To build: UpdateBatteryEvent(pool, player).
    // To build: the directions scene's upkeep (EndDirectionsEvent unless its ped still qualifies).
    // To build: free play = no game conversation, the player outdoors, on foot or driving a kind-0
    // vehicle, not busy, the phone closed, not wanted.
    // The time since the previous active frame, not capped here.
    const uint32_t dt = frameSession.lastFrameTick == 0 ? 0 : frame.now - frameSession.lastFrameTick;
    UpdateLifeEncounter(frame.pool, frame.player, dt);
    // The night's fade: nothing else runs until the encounter has faded back in.
    if (LifeEncounterIsNight() && LifeEncounterStage() >= LifeStage::NightStarted) {
        DropFocus();
        frameSession.lastFrameTick = frame.now;
        return false;
    }
    // To build: the event marker on the running side scene's ped.
    UpdateFeudAttacks(frame.pool, frame.player);
    // To build: UpdateAmbush(pool, player).
    // To build: in free play the side-event scheduler's activeMs grows by min(dt, 250).
    frameSession.lastFrameTick = frame.now;
    UpdateMeetings(frame.pool, frame.player, dt);
    UpdateActivity(frame.pool, frame.player);
    // To build: the rest of UpdateRoutinesAndMessages(pool, player); it runs UpdateActivity first, so
    // it takes over the call above.
    // To build: with sideEventsEnabled, the night offer and then a new side event.
    return true;
}
