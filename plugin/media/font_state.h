// The game's text state (colour, scale, alignment and the rest of its 124 bytes), copied aside for
// as long as the plug-in prints with the game's font, and written back when the scope ends, also
// when an exception leaves it. The game's own text drawing then finds it as it left it.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/host/game.h"

class SavedFontState {
public:
    SavedFontState() { std::memcpy(saved_, HostFontState(), sizeof saved_); }
    ~SavedFontState() { std::memcpy(HostFontState(), saved_, sizeof saved_); }
    SavedFontState(const SavedFontState&) = delete;
    SavedFontState& operator=(const SavedFontState&) = delete;

private:
    uint8_t saved_[hostoff::FontStateSize];
};
