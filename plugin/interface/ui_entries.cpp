#include "plugin/interface/ui_entries.h"

#include "plugin/host/game.h"

void DrawInterfaceFrame() {
    // The interface drawn over the game goes here: the status panel, the phone, the street panel
    // with the interaction card and the subtitle, and the notice.
}

void RadarBlipOwnerHook(int32_t blipIndex, int32_t arg) {
    // Marking the blip of a running meeting (heart or meeting icon) goes around this call.
    HostDrawRadarBlip(blipIndex, arg);
}

void RadarHeartSpriteHook(HostSprite* sprite, const float* rect, const uint32_t* colour) {
    // The heart and meeting icons in place of a meeting contact's blip sprite go here.
    HostDrawSprite(sprite, rect, colour);
}

uint8_t VitalsKeyHook() {
    // The Vitals binding answering for the game's statistics key goes here.
    return HostIsStatsKeyDown() ? 1 : 0;
}

void ModernMenuBackgroundHook(const float* rect, const uint32_t* colour) {
    // The themed menu background (picture, shade bands, frame) goes here.
    HostDrawRect(rect, colour);
}

void SkipMenuSpriteHook(HostSprite* sprite, const float* rect, const uint32_t* colour) {
    // With the themed background this sprite is no longer drawn.
    HostDrawSprite(sprite, rect, colour);
}

void ModernMenuTextHook(float x, float y, const char* text) {
    // Menu texts drawn as texture text go here.
    HostPrintText(x, y, text);
}

void MenuLanguageRowDrawHook(HostMenuManager* menu, int32_t arg) {
    // The language row's label and the missing-language notice are drawn around this call.
    HostMenuDraw(menu, arg);
}

void MenuLanguageRowInputHook(HostMenuManager* menu, int8_t direction, uint8_t* out, uint8_t select) {
    // The guard against game languages without a text file and the language row's input go here.
    HostMenuHandleInput(menu, direction, out, select);
}
