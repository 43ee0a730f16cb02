// What happens on each event of the plug-in's life, in one place: the frame pass, the hooks and
// the restart call these, and each lists its steps in the order they must run.
#pragma once

#include <cstdint>

#include "plugin/host/types.h"

// Connects the events the lower layers raise to their handlers above. Start-up calls it once,
// before anything can raise one.
void ConnectLayerEvents();

// The pause menu or another menu is up: the time does not count against the running scenes, and
// gestures are taken back.
void OnPause(const HostPool* pool, uint32_t now);
// The game's window lost the foreground.
void OnBackground(uint32_t now);
// The player's ped is dead.
void OnPlayerDeath(uint32_t now);
// A story mission or cutscene began: everything the plug-in drives in the world is let go once and
// a dirty world is saved, so that a mission never meets a half-run scene.
void OnStoryStart(const HostPool* pool);
// An exception escaped the frame pass (message null when it was not a standard exception): the
// plug-in lets go of what it runs and switches itself off for the rest of the process.
void OnFramePassFailure(const char* message);
// An exception escaped the UI pass: what it left on screen is taken away; the plug-in stays on.
void OnUiPassFailure(const char* message);

// The running game starts anew (the restart hook, or the game's running time going backwards).
// The world record, the settings and the process state are never reset: what the session holds of
// the game is let go first, then every session struct starts anew.
void ResetSession();

// A person id whose record was recycled: every owner of run-time state about persons forgets it.
void ForgetPerson(uint32_t personId);
