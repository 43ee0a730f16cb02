// The plug-in reaches the game only through call instructions of the game's code that it points at
// functions of its own. This is the check of the executable and the one place where every
// redirection is installed, at start-up, in a fixed order.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/runtime/patch.h"

// What the installation found and did; set once at start-up, kept to unload.
struct HooksProcess {
    // What the frame and the drawing call sites called before they were redirected, whatever it was.
    // (The restart site's old target is kept beside the restart hook, where its assembly reads it.)
    uintptr_t savedFrameTarget = 0;
    uintptr_t savedUiTarget = 0;
    // The statistics-key call site is redirected (the status panel is offered only then).
    uint8_t vitalsHookInstalled = 0;
    // The plug-in's language row was added to the pause menu, and the address of its row record.
    uint8_t languageRowInstalled = 0;
    uintptr_t languageRowEntry = 0;
};
extern HooksProcess hooksProcess;

// The whole installation: the executable and module checks, the required frame and drawing hooks,
// the optional HUD and menu hooks and the optional restart hook. False = refused: the plug-in must
// stay inert. Every outcome of an optional hook is logged.
bool InstallHooks();

// The HUD and menu features, each on or off on its own. True when the language row was added.
bool InstallHudAndMenuHooks();
bool InstallMeetingSpriteHooks();
// Off without touching the game when [Interface] ModernMenu is 0.
bool InstallModernMenuHooks();

// The rows of the two all-or-nothing batches, in their installation order.
std::vector<HookPatch> MeetingSpriteBatch();
std::vector<HookPatch> ModernMenuBatch();

// The replacement of the drawing call site: the game's own function, then the UI pass.
extern "C" void UiFrameHook();
// Runs a UI pass so that nothing it throws reaches the game: the phone is closed, the notice ended
// and a standard exception's message logged after "UI: ". The plug-in stays on.
void RunGuardedUiPass(void (*pass)());
