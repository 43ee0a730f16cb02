#include "plugin/interface/ui_entries.h"

#include "plugin/host/game.h"
#include "plugin/interface/menu_language_row.h"
#include "plugin/interface/menu_theme.h"
#include "plugin/interface/radar_icons.h"

UiEntriesProcess uiEntriesProcess;

// Each entry catches what its feature throws (in practice only a failed allocation) and goes on as
// if the feature had done nothing more.

void RadarBlipOwnerHook(int32_t blipIndex, int32_t arg) {
    try {
        DrawRadarBlipNoted(blipIndex, arg);
    } catch (...) {
    }
}

void RadarHeartSpriteHook(HostSprite* sprite, const float* rect, const uint32_t* colour) {
    try {
        DrawRadarBlipSprite(sprite, rect, colour);
    } catch (...) {
    }
}

uint8_t VitalsKeyHook() {
    try {
        return IsVitalsKeyDown() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void ModernMenuBackgroundHook(const float* rect, const uint32_t* colour) {
    // The game's rectangle is not drawn: the theme covers the whole screen itself.
    try {
        DrawThemedMenuBackground();
    } catch (...) {
    }
}

void SkipMenuSpriteHook(HostSprite* sprite, const float* rect, const uint32_t* colour) {
    // The theme's background takes this sprite's place.
}

void ModernMenuTextHook(float x, float y, const char* text) {
    try {
        DrawMenuText(x, y, text);
    } catch (...) {
    }
}

void MenuLanguageRowDrawHook(HostMenuManager* menu, int32_t arg) {
    try {
        DrawMenuWithLanguageRow(menu, arg);
    } catch (...) {
    }
}

void MenuLanguageRowInputHook(HostMenuManager* menu, int8_t direction, uint8_t* out, uint8_t select) {
    try {
        HandleMenuRowInput(menu, direction, out, select);
    } catch (...) {
    }
}
