#include "plugin/runtime/frame.h"

#include "plugin/host/game.h"
#include "plugin/runtime/frame_phases.h"
#include "plugin/runtime/guarded_pass.h"
#include "plugin/runtime/hooks.h"
#include "plugin/runtime/lifecycle.h"
#include "plugin/social/life_encounter.h"

FrameProcess frameProcess;
FrameSession frameSession;

bool IsStoryActive() { return HostStoryFlag() != 0 || HostIsStoryRunning(); }

void ExcludePausedTime(uint32_t now) {
    const uint32_t paused = frameSession.lastFrameTick == 0 ? 0 : now - frameSession.lastFrameTick;
    // To build: the running battery and directions scenes move their start tick on by the time since
    // the last pass (the battery scene's last tick becomes now).
    frameSession.lastFrameTick = now;
    ExcludeLifePausedTime(paused);
}

void UpdateFrame() {
    FrameContext frame;
    if (!PassFrameGates(frame)) return;
    UpdatePopulationPhase(frame);
    if (!PassForegroundGate(frame)) return;
    UpdateWorldPhase(frame);
    if (!UpdateScenePhase(frame)) return;
    UpdateUpkeepPhase(frame);
    UpdateKeyPhase(frame);
}

extern "C" __attribute__((force_align_arg_pointer)) void FrameHook() {
    reinterpret_cast<void (*)()>(hooksProcess.savedFrameTarget)();
    RunGuardedPass(&UpdateFrame, &OnFramePassFailure);
}
