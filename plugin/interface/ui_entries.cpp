#include "plugin/interface/ui_entries.h"

#include "plugin/host/game.h"

UiEntriesProcess uiEntriesProcess;

void RadarBlipOwnerHook(int32_t blipIndex, int32_t arg) {
    // Marking the blip of a running meeting (heart or meeting icon) goes around this call.
    HostDrawRadarBlip(blipIndex, arg);
}

void RadarHeartSpriteHook(HostSprite* sprite, const float* rect, const uint32_t* colour) {
    // To build: the heart and meeting icons in place of a meeting contact's blip sprite.
    HostDrawSprite(sprite, rect, colour);
}

bool DrawMeetingSprite(float x, float y, float w, float h, uint8_t alpha) {
    // To build: the meeting icon (assets/meeting.png) drawn with DrawIconSprite on HostD3DDevice.
    return false;
}

uint8_t VitalsKeyHook() {
    // To build: the Vitals binding answering for the game's statistics key.
    return HostIsStatsKeyDown() ? 1 : 0;
}

void ModernMenuBackgroundHook(const float* rect, const uint32_t* colour) {
    // To build: the themed menu background (picture, shade bands, frame).
    HostDrawRect(rect, colour);
}

void SkipMenuSpriteHook(HostSprite* sprite, const float* rect, const uint32_t* colour) {
    // With the themed background this sprite is no longer drawn.
    HostDrawSprite(sprite, rect, colour);
}

void ModernMenuTextHook(float x, float y, const char* text) {
    // To build: menu texts drawn as texture text.
    HostPrintText(x, y, text);
}

void MenuLanguageRowDrawHook(HostMenuManager* menu, int32_t arg) {
    // The language row's label and the missing-language notice are drawn around this call.
    HostMenuDraw(menu, arg);
}

void MenuLanguageRowInputHook(HostMenuManager* menu, int8_t direction, uint8_t* out, uint8_t select) {
    // To build: the guard against game languages without a text file, and the language row's input.
    HostMenuHandleInput(menu, direction, out, select);
}
