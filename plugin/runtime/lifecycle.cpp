#include "plugin/runtime/lifecycle.h"

#include <string>

#include "plugin/core/log.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/audio.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/events.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/runtime/frame.h"
#include "plugin/social/activity.h"
#include "plugin/social/ambush.h"
#include "plugin/social/battery.h"
#include "plugin/social/directions.h"
#include "plugin/social/consequences.h"
#include "plugin/social/encounters.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/life_offers.h"
#include "plugin/social/robbery.h"
#include "plugin/social/meetings.h"
#include "plugin/social/routines.h"
#include "plugin/social/side_events.h"
#include "plugin/social/speech.h"

void ConnectLayerEvents() {
    populationEvents.personKilledByPlayer = &HandlePersonKilledByPlayer;
    populationEvents.personRecycled = &ForgetPerson;
    lifeEncounterEvents.doorResetQueued = [](const EntranceRef& entrance) {
        frameProcess.pendingDoorResets.push_back(entrance);
    };
    lifeEncounterEvents.gameClockSet = [](int32_t minuteOfDay) { frameSession.lastGameMinute = minuteOfDay; };
}

void OnPause(const HostPool* pool, uint32_t now) {
    ClosePhone();
    StopVoicePlayers(audioSession);
    DropFocus();
    ExcludePausedTime(now);
    ExpireGestures(pool, true);
}

void OnBackground(uint32_t now) {
    ClosePhone();
    StopVoicePlayers(audioSession);
    DropFocus();
    ExcludePausedTime(now);
}

void OnPlayerDeath(uint32_t now) {
    ClosePhone();
    StopVoicePlayers(audioSession);
    EndSideEvents();
    DropFocus();
    frameSession.lastFrameTick = now;
}

void OnStoryStart(const HostPool* pool) {
    frameProcess.storySuspended = 1;
    ClosePhone();
    StopVoicePlayers(audioSession);
    ExpireTimedTasks(pool, true);
    EndSideEvents();
    CancelActivityPartnerTask();
    // A pool game goes on through it: the game at the pool table may itself count as story play.
    if (ActivityPartnerId() != 0 && activitySession.activityState.kind != ActivityKind::Pool) EndActivity(false);
    StopRoutineWalks();
    ClearMeetingRuntimes();
    ExpireGestures(pool, true);
    robberySession.fleeQueue.clear();
    ClearPendingRestore();
    DropFocus();
    EndSpeechLine();
    EndNotice();
    if (saveDirty) SaveArchive();
    WriteLogLine("STORY suspended all social gameplay.");
}

void OnFramePassFailure(const char* message) {
    // Nothing the plug-in started keeps running without it.
    ClosePhone();
    StopVoicePlayers(audioSession);
    EndSideEvents();
    // An activity that fails during the faded meal scene must not leave the screen black for good.
    EndActivity(false);
    ClearMeetingRuntimes();
    plugin.pluginDisabled = 1;
    if (message != nullptr) WriteLogLine(message);
}

void OnUiPassFailure(const char* message) {
    ClosePhone();
    EndNotice();
    if (message != nullptr) WriteLogLine(std::string("UI: ") + message);
}

void ResetSession() {
    // What the session holds of the game, let go in this order.
    EndActivity(false);  // without its failure penalties
    StopRoutineWalks();
    ClosePhone();
    ClearMeetingRuntimes();
    StopVoicePlayers(audioSession);
    ClearEventMarker();
    EndAmbush();
    EndLifeEncounter();
    EndBatteryEvent(false);
    EndDirectionsEvent();
    const HostPool* pool = HostPedPool();
    ExpireTimedTasks(pool, true);
    ExpireGestures(pool, true);

    // Then every session struct anew: the world clock skips the next difference, the 250 ms step,
    // the natural return and the game-time check start at once, the first active frame runs again
    // (reading the social settings and showing its notices), the phone is closed, no ped is bound
    // to a person, no restore is pending, no spawned person is tracked, the notice is ended, and
    // every encounter, the focus, its search timer and the interaction cooldown are forgotten, no
    // subtitle shows and no robbed person is still to run.
    frameSession = FrameSession{};
    sideEventsSession = SideEventsSession{};  // no marker, night-call timers starting over
    ambushSession = AmbushSession{};
    batterySession = BatterySession{};
    directionsSession = DirectionsSession{};
    encounterSession = EncounterSession{};
    speechSession = SpeechSession{};
    phoneSession = PhoneSession{};
    audioSession = AudioSession{};
    tasksSession = TasksSession{};
    robberySession = RobberySession{};
    meetingsSession = MeetingsSession{};
    activitySession = ActivitySession{};
    routinesSession = RoutinesSession{};
    lifeEncounterSession = LifeEncounterSession{};
    lifeOffersSession = LifeOffersSession{};
    pedRegistry = PedRegistry{};
    restoreSession = RestoreSession{};
    notice = Notice{};
}

void ForgetPerson(uint32_t personId) {
    ForgetRestoreOf(personId);
    RemovePersonFromGrid(personGrid, personId);
    ForgetEncounter(personId);
}
