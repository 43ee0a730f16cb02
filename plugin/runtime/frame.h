// The frame pass: the plug-in's heartbeat. The game calls FrameHook once per game frame from its
// redirected per-frame call; after the game's own function it runs UpdateFrame, which decides
// whether the plug-in may act this frame at all, keeps the population bound to the game's peds,
// advances the world clock and the scenes, flushes the archive and reads the keys. UpdateFrame is a
// short list of phases (frame_phases.h), each in a file of its own, so that every subsystem adds
// its steps at its place. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/core/ticks.h"

// State of the frame pass (ticks are GetTickCount milliseconds; 0 = none or due at once).

// Kept from load to unload: the session reset leaves these alone, so a story suspension, the
// natural-return rotation, the autosave and count timers, the keys' last state and the door resets
// still queued all outlive a restart of the game.
struct FrameProcess {
    uint8_t storySuspended = 0;           // story play has suspended social play
    uint32_t ambientRestoreRotation = 0;  // start offset of the natural-return scan
    uint32_t nextAutosaveTick = 0;
    uint32_t nextRecordCountLogTick = 0;
    uint32_t talkTakeoverTick = 0;        // when the pass cleared the game's conversation partner
    uint8_t phoneKeyLatch = 0;            // edge tests of the Phone, Contacts and Meetings bindings
    uint8_t contactsKeyLatch = 0;
    uint8_t meetingsKeyLatch = 0;
    uint8_t saveKeyLatch = 0;             // edge test of the Save binding
    uint8_t reunionKeyWasDown = 0;        // the raw reunion key at the last poll
    // Edge tests of the talk and Rob bindings.
    uint8_t greetKeyLatch = 0;
    uint8_t provokeKeyLatch = 0;
    uint8_t defuseKeyLatch = 0;
    uint8_t robKeyLatch = 0;
    // Entrances whose visit bit is cleared once the player is outdoors.
    std::vector<EntranceRef> pendingDoorResets;
};

// The running game's: a session reset starts these anew, so the
// first active frame after it runs again, the 250 ms step and the natural return are due at once,
// the game-time check starts over and the world clock skips the next difference.
struct FrameSession {
    uint32_t lastFrameTick = 0;           // previous pass; also set by the early returns
    uint32_t lastHostGameMs = 0;          // the game's running time at the previous frame
    int32_t lastGameMinute = -1;          // minute of the game's day at the previous frame; -1 unknown
    uint8_t gameplayInitDone = 0;         // the first-active-frame block ran since start-up or reset
    uint32_t nextPopulationTick = 0;      // 250 ms binding step
    uint32_t nextAmbientRestoreTick = 0;  // 15 s natural return
    // Settings read at each first active frame (SideEvents and BatteryEvents go to the side events').
    bool modTalkOverNative = true;
};

extern FrameProcess frameProcess;
extern FrameSession frameSession;

// The raw key that brings back the reunion person.
inline constexpr int kReunionKey = 0x78;

// What every phase of one frame pass works on: the game's ped pool, the player's ped and position,
// and the tick the pass took after its gates.
struct FrameContext {
    HostPool* pool = nullptr;
    HostPed* player = nullptr;
    Vec3 playerPosition;
    uint32_t now = 0;
};

extern "C" void FrameHook();
// One frame pass: the gates, then the phases in their order; a phase that ends the pass returns
// false.
void UpdateFrame();

// A story mission or cutscene runs.
bool IsStoryActive();
// Takes the time since the last pass out of the running scenes' timers (pause, menus, loading or a
// window in the background do not count against them) and makes now the last pass's tick.
void ExcludePausedTime(uint32_t now);
