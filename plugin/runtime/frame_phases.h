// The phases of one frame pass, in the order UpdateFrame runs them. Each lives in a file of its own
// (frame_<phase>.cpp), where the subsystem whose steps it runs adds them. A phase that returns false
// ends the pass for this frame.
#pragma once

#include "plugin/runtime/frame.h"

// Disabled, the phone's close key, pause or menu, player and pool, door resets, death, the pad lock,
// a game restart, story play and the first active frame. Fills the context; false ends the pass.
bool PassFrameGates(FrameContext& frame);
// The 250 ms binding step, the per-frame expiries, flights and restore, and the natural return.
void UpdatePopulationPhase(const FrameContext& frame);
// Only while the game's window is in front does the pass go on; false ends it.
bool PassForegroundGate(const FrameContext& frame);
// The world clock and audio.
void UpdateWorldPhase(const FrameContext& frame);
// The game's own conversation, the side scenes, the LIFE encounter (false when a night has begun),
// the event marker, feuds, ambushes, meetings, routines, night offers and side events.
bool UpdateScenePhase(const FrameContext& frame);
// The autosave, the record-count line and the takeover of the game's conversations.
void UpdateUpkeepPhase(const FrameContext& frame);
// The key polls and what they do: focus and its actions, the phone, Save and the reunion.
void UpdateKeyPhase(const FrameContext& frame);
