#include "plugin/runtime/reset.h"

#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/core/notice.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/runtime/frame.h"
#include "plugin/runtime/restart.h"

void ResetSession() {
    // Ending the shared activity (without its failure penalties) and the routine walks goes here.
    frameSession.lastGameMinute = -1;  // the world clock skips the next frame's difference
    // Closing the phone with its pad lock, clearing the meeting runtimes and releasing the voice and
    // honor players go here.
    if (frameSession.eventMarkerBlip != -1) HostRemoveBlip(frameSession.eventMarkerBlip);
    frameSession.eventMarkerBlip = -1;
    frameSession.eventMarkerPed = PedRef{};
    // Ending the ambush, the LIFE encounter, the battery and the directions scenes goes here.
    HostPool* pool = HostPedPool();
    ExpireTimedTasks(pool, true);
    ExpireGestures(pool, true);
    // Emptying the robbery flee queue goes here.
    ClearPedRegistry();
    restoreSession.spawnedPersons.clear();
    ClearPendingRestore();
    // Emptying the encounter tracker and the LIFE offer cooldowns, and the night-offer and LIFE ask
    // timers, go here.
    // Dropping the focus, the interaction cooldown and the focus search timer goes here.
    frameSession.lastFrameTick = 0;
    frameSession.nextAmbientRestoreTick = 0;
    frameSession.nextPopulationTick = 0;
    frameSession.lastHostGameMs = 0;
    frameSession.gameplayInitDone = 0;  // the next active frame reads the social settings again and shows its notices
    // Ending the subtitle goes here.
    EndNotice();
}

void RunRestartWork() {
    if (saveDirty) SaveArchive();  // a failure is logged by the save and leaves the world dirty
    ResetSession();
}
