// The functions the game calls in place of single calls inside its radar, statistics and pause-menu
// drawing. Each has exactly the convention of the call it replaces (plain functions cdecl, methods
// thiscall with the object in ECX and the arguments removed by the callee), realigns the stack,
// since the game's code keeps it aligned to 4 bytes only, and hands over to a plain function of the
// feature behind it (radar_icons.h, menu_theme.h, menu_language_row.h). Nothing the plug-in throws
// leaves them: an exception unwinding into the game's frames would end the game.
#pragma once

#include <cstdint>

#include "plugin/host/types.h"

#define VM_GAME_ENTRY __attribute__((force_align_arg_pointer))
#define VM_GAME_METHOD __attribute__((thiscall, force_align_arg_pointer))

// What the hook installation found for these entries; set once at start-up, kept to unload.
struct UiEntriesProcess {
    // The statistics-key call site is redirected (the status panel is offered only then).
    uint8_t vitalsHookInstalled = 0;
    // The plug-in's language row was added to the pause menu, and the address of its row record
    // (the row's action byte, right before its text key).
    uint8_t languageRowInstalled = 0;
    uintptr_t languageRowEntry = 0;
};
extern UiEntriesProcess uiEntriesProcess;

// Radar: the per-blip step (two sites) and one sprite draw inside it.
VM_GAME_ENTRY void RadarBlipOwnerHook(int32_t blipIndex, int32_t arg);
VM_GAME_METHOD void RadarHeartSpriteHook(HostSprite* sprite, const float* rect, const uint32_t* colour);
// The game's test of its statistics-display key; a game bool (only AL counts).
VM_GAME_ENTRY uint8_t VitalsKeyHook();

// Pause menu: the background rectangle, one sprite draw (skipped: only its two arguments are
// removed, as the game's method would) and 25 text prints.
VM_GAME_ENTRY void ModernMenuBackgroundHook(const float* rect, const uint32_t* colour);
VM_GAME_METHOD void SkipMenuSpriteHook(HostSprite* sprite, const float* rect, const uint32_t* colour);
VM_GAME_ENTRY void ModernMenuTextHook(float x, float y, const char* text);

// Pause menu: the drawing step and the per-row input step (two sites).
VM_GAME_METHOD void MenuLanguageRowDrawHook(HostMenuManager* menu, int32_t arg);
VM_GAME_METHOD void MenuLanguageRowInputHook(HostMenuManager* menu, int8_t direction, uint8_t* out, uint8_t select);
