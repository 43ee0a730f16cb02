// The plug-in's drawing pass, run once per drawn frame after the game's own interface: the status
// panel while the Vitals key is held, the phone while it is open, the street panel with the
// interaction card and the subtitle while it is closed, and the notice. It changes nothing of the
// simulation beyond closing the phone (on the pause menu and after the idle time) and the phone's
// rebuild bookkeeping, and puts the game's text state back as it found it.
#pragma once

#include <cstdint>

#include "plugin/media/draw_list.h"

struct UiPassProcess {
    // The phone's screen as last built, drawn in every frame until the next rebuild.
    DrawList phoneList;
    uint32_t nextRebuild = 0;  // tick of the next rebuild while the phone shows
};
extern UiPassProcess uiPassProcess;

// The reference frames of a screen of w × h pixels: the base scale of the 1280 × 720 interface,
// the phone's scale (the ScalePercent setting within 75 to 125 %, never above h / 680) and the
// phone's origin at the right edge, centred in height.
struct UiFrame {
    float base;
    float scale;
    float phoneX, phoneY;
};
UiFrame ComputeUiFrame(float w, float h, float uiScale);

// The pass itself; UiFrameHook runs it inside its exception guard.
void DrawInterfaceFrame();
