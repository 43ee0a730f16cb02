// The frame pass: the plug-in's heartbeat. The game calls FrameHook once per game frame from its
// redirected per-frame call; after the game's own function it runs UpdateFrame, which decides
// whether the plug-in may act this frame at all, keeps the population bound to the game's peds,
// advances the world clock, flushes the archive and reads the keys. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/core/ticks.h"

// An entrance of the game's entry/exit pool, named by slot and the slot's flag byte.
struct EntranceRef {
    uint32_t slot = 0;
    uint32_t generation = 0;
};

// State of the frame pass (ticks are GetTickCount milliseconds; 0 = none or due at once).
extern uint32_t lastFrameTick;           // previous pass; also set by the early returns
extern uint32_t lastHostGameMs;          // the game's running time at the previous frame
extern int32_t lastGameMinute;           // minute of the game's day at the previous frame; -1 unknown
extern uint8_t storySuspended;           // story play has suspended social play
extern uint8_t gameplayInitDone;         // the first-active-frame block ran since start-up or reset
extern uint32_t nextPopulationTick;      // 250 ms binding step
extern uint32_t nextAmbientRestoreTick;  // 15 s natural return
extern uint32_t ambientRestoreRotation;  // start offset of the natural-return scan
extern uint32_t nextAutosaveTick;
extern uint32_t nextRecordCountLogTick;
extern uint32_t talkTakeoverTick;        // when the pass cleared the game's conversation partner
extern uint8_t saveKeyLatch;             // edge test of the Save binding
extern uint8_t reunionKeyWasDown;        // the raw reunion key at the last poll
// Radar marker on the ped of the running side scene (-1 = none), and that ped.
extern int32_t eventMarkerBlip;
extern PedRef eventMarkerPed;
// Entrances whose visit bit is cleared once the player is outdoors.
extern std::vector<EntranceRef> pendingDoorResets;

// Settings read at each first active frame.
extern bool batteryEventsEnabled;
extern bool sideEventsEnabled;
extern bool modTalkOverNative;

// The raw key that brings back the reunion person.
inline constexpr int kReunionKey = 0x78;

extern "C" void FrameHook();
void UpdateFrame();
// Runs a frame pass so that nothing it throws reaches the game. Any exception switches the plug-in
// off for the rest of the process; a standard exception's message is logged as the whole line.
void RunGuardedFramePass(void (*pass)());

// A story mission or cutscene runs.
bool IsStoryActive();
// Takes the time since the last pass out of the running scenes' timers (pause, menus, loading or a
// window in the background do not count against them) and makes now the last pass's tick.
void ExcludePausedTime(uint32_t now);
