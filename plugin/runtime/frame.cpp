/*
 * Runs the plug-in's work once per frame, after the function the hook replaced. FrameHook calls
 * UpdateFrame through a guarded pass, and UpdateFrame hands one FrameContext from phase to phase
 * until a gate or the scene phase ends the pass.
 */
#include "plugin/runtime/frame.h"

#include "plugin/host/game.h"
#include "plugin/runtime/frame_phases.h"
#include "plugin/runtime/guarded_pass.h"
#include "plugin/runtime/hooks.h"
#include "plugin/runtime/lifecycle.h"
#include "plugin/social/ambush.h"
#include "plugin/social/battery.h"
#include "plugin/social/directions.h"
#include "plugin/social/feuds.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/robbery.h"

FrameProcess frameProcess;
FrameSession frameSession;

bool IsStoryActive() { return HostStoryFlag() != 0 || HostIsStoryRunning(); }

void ExcludePausedTime(uint32_t now) {
    // The first pass after a reset has no earlier tick and removes nothing. Unsigned subtraction
    // survives the tick counter's wrap: 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t dt = frameSession.lastFrameTick == 0 ? 0 : now - frameSession.lastFrameTick;
    ExcludeBatteryPausedTime(dt, now);
    ExcludeDirectionsPausedTime(dt);
    ExcludeAmbushPausedTime(dt);
    ExcludeFleePausedTime(dt, now);
    ExcludeFeudPausedTime(dt, now);
    frameSession.lastFrameTick = now;
    ExcludeLifePausedTime(dt);
}

void UpdateFrame() {
    FrameContext frame;
    if (!PassFrameGates(frame)) return;
    UpdatePopulationPhase(frame);
    // Population work comes before this gate, so it runs even when the gate ends the pass.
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
