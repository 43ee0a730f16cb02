// The pause menu's language page: the plug-in's own interface-language row (a row of the game's
// menu table taken over at start-up when the MenuLanguageRow setting is on), drawn and cycled here;
// and the guard that refuses a game language whose text file is missing from the game's "text"
// folder, with a notice on the menu. Both keep working after the plug-in has switched its frame
// pass off.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/host/types.h"

struct MenuLanguageRowProcess {
    std::string blockedLanguageFile;  // the text file of the last refused game language, e.g. "french.gxt"
    uint32_t menuNoticeEndTick = 0;   // the refusal's notice shows until this tick; 0 none
};
extern MenuLanguageRowProcess menuLanguageRowProcess;

// The language row's page and row in the game's menu table, and the action byte the row gets.
inline constexpr uint8_t kLanguageRowPage = 33;
inline constexpr int32_t kLanguageRowIndex = 3;
inline constexpr uint8_t kLanguageRowAction = 0x42;

// The game's menu drawing with the row's label left out, then the row and the notice over it.
void DrawMenuWithLanguageRow(HostMenuManager* menu, int32_t arg);
// The game's per-row input: the plug-in's row cycles the interface language (left back, right and
// select forward) and swallows every input; a refused game language swallows the selection; the
// rest goes to the game.
void HandleMenuRowInput(HostMenuManager* menu, int8_t direction, uint8_t* out, uint8_t select);
// True when the selected row is a game language whose text file is missing; notes the file, starts
// the notice and logs the refusal.
bool GuardMenuLanguageRow(HostMenuManager* menu);
