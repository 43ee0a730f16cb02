// The plug-in reaches the game only through call instructions of the game's code that it points at
// functions of its own. This is the check of the executable, the one table of every redirected
// call site, and the installation that goes through that table at start-up, batch by batch.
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
    // (Whether the statistics-key site was redirected and the language row added is kept beside
    // the interface's entries, which read it.)
};
extern HooksProcess hooksProcess;

// The sites that go in together or not at all, in their installation order.
enum class HookBatch : uint8_t { Frame, Ui, MeetingSprite, Vitals, ModernMenu, LanguageGuard, Restart };

// One redirected call site. A row whose expected target is 0 takes the site whatever it calls and
// keeps the old target in *savedTarget; every other row needs the site to call exactly that game
// function, which its replacement calls by its known address where it wants the game's own work.
struct HookRow {
    const char* name;            // the replacement, as the log and the tests name it
    uintptr_t site;
    uintptr_t expectedTarget;
    uintptr_t replacement;
    HookBatch batch;
    uintptr_t* savedTarget;      // rows with expected target 0 only
};

// Every row, batch by batch in installation order, the rows of a batch in the order they are
// written: 37 sites.
const std::vector<HookRow>& HookTable();
// The rows of one batch as patches.
std::vector<HookPatch> BatchPatches(HookBatch batch);

// The whole installation: the executable and module checks, the required frame and drawing hooks,
// the optional HUD and menu hooks and the optional restart hook. False = refused: the plug-in must
// stay inert. Every outcome of an optional hook is logged.
bool InstallHooks();

// The HUD and menu features, each on or off on its own. True when the language row was added.
bool InstallHudAndMenuHooks();
bool InstallMeetingSpriteHooks();
// Off without touching the game when [Interface] ModernMenu is 0.
bool InstallModernMenuHooks();

// The replacement of the drawing call site: the game's own function, then the UI pass.
extern "C" void UiFrameHook();
