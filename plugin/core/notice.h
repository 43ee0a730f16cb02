// The one short message the plug-in shows at the top left of the screen. Any part of the plug-in
// puts a text into the slot; a newer notice replaces the older one at once, there is no queue. The
// UI pass draws the slot, translated and wrapped; nothing here translates.
#pragma once

#include <cstdint>
#include <string>

struct Notice {
    std::string text;       // a catalog key, a source sentence or an already translated text
    uint32_t startTick = 0;
    uint32_t endTick = 0;   // 0 = no notice; shown while the end tick has not passed
};

extern Notice notice;

// Shows the text now, for a time that grows with its length (3 to 7.5 s). A leading "Velmarra: "
// is dropped once.
void ShowNotice(const std::string& text);
// Ends a shown notice at once (the text stays, it is simply not drawn).
void EndNotice();
// The notice is showing at tick now.
bool IsNoticeShown(uint32_t now);
