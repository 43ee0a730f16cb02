// The phone's screen: an old-style handset with a green monochrome display, built as a draw list
// in the phone's own frame of 332 by 645 units (x to the right, y downwards, (0, 0) at the top left
// of the handset). The pages of one contact and the messages are drawn by phone_pages.h into the
// same list with the same rules.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/media/draw_list.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/world.h"

inline constexpr UiColour PhoneShadow{15, 17, 19, 255};      // antenna, outline, bezel, centre key
inline constexpr UiColour PhoneBody{40, 43, 46, 255};        // handset body and face
inline constexpr UiColour PhoneRim{67, 71, 73, 255};         // rim, speaker slots, keys
inline constexpr UiColour PhoneScreen{174, 190, 139, 255};   // screen; text of the selected row
inline constexpr UiColour PhoneInk{30, 45, 29, 255};         // every other screen text, status icons
inline constexpr UiColour PhoneHighlight{58, 78, 44, 255};   // selection bar, rules, the player's bubbles
inline constexpr UiColour PhoneBubble{150, 166, 118, 255};   // the contact's bubbles
inline constexpr UiColour PhoneBrand{190, 193, 185, 255};
inline constexpr UiColour PhoneSoftKey{205, 209, 200, 255};
inline constexpr UiColour PhoneCentreKey{210, 213, 203, 255};
inline constexpr UiColour PhoneKeyLabel{221, 222, 209, 255};
inline constexpr UiColour PhoneLed{108, 204, 119, 255};

// The row as every list page uses it, on the screen and for its keys alike: row mod n, 0 for an
// empty list. A list can shrink while the phone is closed, so the stored row may lie past its end.
inline uint32_t NormalisedRow(uint32_t row, uint32_t n) { return n == 0 ? 0 : row % n; }
// The first entry shown of a list whose selected row is `row` with `visible` rows: the selection
// stays in the last visible row while it moves down.
inline uint32_t FirstVisibleRow(uint32_t row, uint32_t visible) { return row >= visible ? row - (visible - 1) : 0; }
// The text colour of a list row: the selected row's text lies on the highlight bar.
inline UiColour RowInk(bool selected) { return selected ? PhoneScreen : PhoneInk; }

// "‹ " text " ›": the sign on the top pages that Left and Right lead on.
std::string FramedTitle(const std::string& text);

// The screen for the phone's state, with `clockText` ("HH:MM") in its status bar. Changes nothing.
DrawList BuildPhoneScreen(const WorldRecord& world, const PhoneState& phone, const std::string& clockText);
