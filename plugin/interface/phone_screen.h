// The phone's screen: an old-style handset with a green monochrome display, built as a draw list
// in the phone's own frame of 332 by 645 units.
#pragma once

#include <string>

#include "plugin/media/draw_list.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/world.h"

// The screen for the phone's state, with `clockText` ("HH:MM") in its status bar. Changes nothing.
DrawList BuildPhoneScreen(const WorldRecord& world, const PhoneState& phone, const std::string& clockText);
