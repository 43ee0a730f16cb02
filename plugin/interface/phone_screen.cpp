/*
 * Builds the complete picture of the phone for one frame as a DrawList in the handset's own fixed
 * coordinates. BuildPhoneScreen lays down the handset, the title, then either a notice or the
 * page's body, and last the footer and keypad; the order matters because later rectangles cover
 * earlier ones. AddBody draws the lists, the meeting details, the settings and the key bindings
 * here and passes other pages to AddContactPageBody. The longer lists share one scheme: normalise
 * phone.row, find the first visible row from it, then draw the few rows that fit. Nothing here
 * changes the world or the phone state.
 */
#include "plugin/interface/phone_screen.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "plugin/core/bindings.h"
#include "plugin/core/catalog.h"
#include "plugin/core/process.h"
#include "plugin/core/text.h"
#include "plugin/interface/phone_pages.h"
#include "plugin/population/family.h"
#include "plugin/social/messages.h"
#include "plugin/social/venues.h"

namespace {

// Spelled out as UTF-8 bytes so that the marks don't depend on the encoding the compiler assumes
// for the source. The space is part of each mark.
constexpr std::string_view kLeftMark = "\xE2\x80\xB9 ";   // "‹ "
constexpr std::string_view kRightMark = " \xE2\x80\xBA";  // " ›"
constexpr const char* kSoftKeyGlyph = "\xE2\x80\x94";     // "—"
constexpr const char* kMoreMark = "\xE2\x80\xBA";         // "›"

constexpr uint32_t kNoticeWrapChars = 30;
constexpr size_t kNoticeMaxLines = 6;
constexpr uint32_t kContactRows = 5;
constexpr uint32_t kMeetingRows = 3;
constexpr uint32_t kControlRows = 6;
// The reset row has the index kControlActionCount, one past the last action, so only entries below
// that may be cast to ControlAction.
constexpr uint32_t kControlEntries = kControlActionCount + 1;  // the bindings, then the reset row

const char* const kKeypadLabels[12] = {"1",      "2 abc", "3 def",  "4 ghi", "5 jkl", "6 mno",
                                       "7 pqrs", "8 tuv", "9 wxyz", "*",     "0",     "#"};

// The pages whose title gets the side marks; a page opened from one of these shows its title
// plain.
bool IsTopPage(PhonePage page) {
    return page == PhonePage::Contacts || page == PhonePage::Inbox || page == PhonePage::MeetingsList ||
           page == PhonePage::Settings;
}

const char* TitleKey(PhonePage page) {
    switch (page) {
    case PhonePage::Contacts: return "PHONE_CONTACTS";
    case PhonePage::MeetingsList:
    case PhonePage::MeetingDetails: return "PHONE_MEETINGS";
    case PhonePage::Settings: return "PHONE_SETTINGS";
    case PhonePage::ContactDetails: return "PHONE_CONTACT";
    case PhonePage::Inbox:
    case PhonePage::Conversation: return "PHONE_MESSAGES";
    case PhonePage::Compose: return "PHONE_WRITE";
    case PhonePage::ContactActions: return "PHONE_ACTIONS";
    case PhonePage::PlanActivity:
    case PhonePage::ActivityTalk: return "PHONE_ACTIVITIES";
    case PhonePage::Controls: return "PHONE_SET_CONTROLS";
    }
    // Reached by a page that has no case above; its title line is then empty, but the rule under
    // it is still drawn.
    return "";
}

// Ids start at 1, so both ends are checked before 1 is subtracted. An id that names nobody gives a
// catalog key instead of a name.
std::string PersonName(const WorldRecord& world, uint32_t personId) {
    if (personId == 0 || personId > PersonCount(world)) return "PHONE_UNKNOWN";
    return DisplayName(world.persons[personId - 1]);
}

// Seconds still to go, a started second counted whole: 1 ms shows as 1 s.
std::string SecondsLeft(uint32_t ms) { return std::to_string(ms / 1000 + (ms % 1000 != 0 ? 1 : 0)); }

// Painted from back to front: each shadow or rim comes before the smaller area that leaves its
// edge visible. Swapping two of these calls would hide the inner one.
void AddHandset(DrawList& list, const std::string& clockText) {
    list.AddRect(274, 0, 14, 67, PhoneShadow);
    list.AddRect(269, 7, 24, 11, PhoneRim);
    list.AddRect(6, 41, 320, 597, PhoneShadow);
    list.AddRect(0, 48, 332, 577, PhoneBody);
    list.AddRect(12, 47, 308, 584, PhoneRim);
    list.AddRect(18, 52, 296, 573, PhoneBody);
    for (int i = 0; i < 5; ++i) list.AddRect(124.0f + 17.0f * i, 70, 10, 3, PhoneRim);
    list.AddRect(23, 111, 286, 274, PhoneShadow);
    // Leaves 6 units of the shadow visible on every side. Page content has to stay inside this
    // area, x 29 to 303 and y 117 to 379.
    list.AddRect(29, 117, 274, 262, PhoneScreen);
    // Each bar starts 3 higher and is 3 taller than the one before, so all stand on y 139: the
    // first is 136 + 3, the last 127 + 12.
    for (int i = 0; i < 4; ++i) list.AddRect(37.0f + 5.0f * i, 136.0f - 3.0f * i, 3, 3.0f + 3.0f * i, PhoneInk);
    list.AddRect(274, 127, 19, 9, PhoneInk);
    list.AddRect(293, 130, 2, 3, PhoneInk);
    // Covers the middle of the dark rectangle drawn two calls earlier, leaving only its outline,
    // so it must come after it.
    list.AddRect(276, 129, 14, 5, PhoneScreen);
    list.AddRect(37, 148, 258, 1, PhoneHighlight);
    list.AddText(30, 87, 272, 15, "SA CELL", TextAlign::Centre, PhoneBrand);
    list.AddText(70, 125, 188, 12, clockText, TextAlign::Centre, PhoneInk);
}

void AddTitle(DrawList& list, const WorldRecord& world, PhonePage page) {
    // Translated before anything is added, as the unread count and the side marks would break the
    // catalog key. The count is appended before the framing, so it ends up between the marks.
    std::string title = Translate(TitleKey(page));
    if (page == PhonePage::Inbox) {
        const uint32_t unread = CountUnreadMessages(world);
        if (unread > 0) title += " (" + std::to_string(unread) + ")";
    }
    if (IsTopPage(page)) title = FramedTitle(title);
    list.AddText(38, 157, 256, 18, title, TextAlign::Centre, PhoneInk);
    list.AddRect(37, 185, 258, 1, PhoneHighlight);
}

// A notice longer than six wrapped lines is cut without a mark. The sixth line starts at 198 + 5 *
// 23 = 313, which keeps it above the footer rule at 352.
void AddNoticeBody(DrawList& list, const std::string& notice) {
    std::vector<std::string> lines = WrapUtf8Lines(Translate(notice), kNoticeWrapChars);
    if (lines.size() > kNoticeMaxLines) lines.resize(kNoticeMaxLines);
    for (size_t i = 0; i < lines.size(); ++i)
        list.AddText(41, 198.0f + 23.0f * static_cast<float>(i), 248, 15, lines[i], TextAlign::Left, PhoneInk);
}

// phone.row is a position in the order given by ListContacts, not a person id; the id is what the
// list holds at that position.
void AddContactsBody(DrawList& list, const WorldRecord& world, const PhoneState& phone) {
    const std::vector<uint32_t> contacts = ListContacts(world.persons);
    const uint32_t n = static_cast<uint32_t>(contacts.size());
    if (n == 0) {
        list.AddText(41, 227, 248, 17, "PHONE_EMPTY", TextAlign::Centre, PhoneInk);
        return;
    }
    const uint32_t selected = NormalisedRow(phone.row, n);
    // Five rows fit: the last starts at 309 and its highlight ends at 334, above the footer rule.
    const uint32_t first = FirstVisibleRow(selected, kContactRows);
    for (uint32_t i = 0; i < kContactRows && first + i < n; ++i) {
        const float y = 197.0f + 28.0f * static_cast<float>(i);
        const bool isSelected = first + i == selected;
        if (isSelected) list.AddRect(36, y - 1, 260, 26, PhoneHighlight);
        list.AddText(44, y, 244, 16, PersonName(world, contacts[first + i]), TextAlign::Left, RowInk(isSelected));
    }
}

void AddMeetingsListBody(DrawList& list, const WorldRecord& world, const PhoneState& phone) {
    const uint32_t n = static_cast<uint32_t>(world.appointments.size());
    if (n == 0) {
        list.AddText(41, 227, 248, 17, "PHONE_NO_MEETINGS", TextAlign::Centre, PhoneInk);
        return;
    }
    const uint32_t selected = NormalisedRow(phone.row, n);
    const uint32_t first = FirstVisibleRow(selected, kMeetingRows);
    for (uint32_t i = 0; i < kMeetingRows && first + i < n; ++i) {
        const Appointment& appointment = world.appointments[first + i];
        const float y = 197.0f + 45.0f * static_cast<float>(i);
        const bool isSelected = first + i == selected;
        const UiColour ink = RowInk(isSelected);
        if (isSelected) list.AddRect(36, y - 1, 260, 43, PhoneHighlight);
        list.AddText(44, y, 244, 15, PersonName(world, appointment.personId), TextAlign::Left, ink);
        std::string state;
        // The list gives a countdown only for a scheduled meeting; one that is due just says
        // PHONE_ON_WAY, and the details page shows how long the wait still lasts.
        switch (appointment.state) {
        case AppointmentState::Scheduled: state = TranslateFormat("PHONE_IN_SECONDS", SecondsLeft(appointment.msUntilDue)); break;
        case AppointmentState::Due: state = "PHONE_ON_WAY"; break;
        case AppointmentState::Met: state = "PHONE_MET"; break;
        default: state = "PHONE_CANCELLED"; break;
        }
        list.AddText(44, y + 20, 244, 12, state, TextAlign::Left, ink);
    }
}

void AddMeetingDetailsBody(DrawList& list, const WorldRecord& world, const PhoneState& phone) {
    // The list can shrink under the page (a meeting ended elsewhere); the keys then lead back to it.
    if (phone.row >= world.appointments.size()) return;
    // The row is checked against the size but not normalised, unlike in the lists: here it names
    // the one meeting that was opened, and an adjusted row would show a different one.
    const Appointment& appointment = world.appointments[phone.row];
    list.AddText(41, 197, 248, 16, PersonName(world, appointment.personId), TextAlign::Left, PhoneInk);
    const char* venue = GetVenueKeyNear(appointment.x, appointment.y);
    // The first character is read without a null test, so GetVenueKeyNear has to return a string
    // in every case. An empty one leaves the line out.
    if (venue[0] != '\0') list.AddText(41, 210, 248, 12, venue, TextAlign::Left, PhoneInk);
    list.AddText(41, 224, 248, 13, TranslateFormat("PHONE_DISTANCE", std::to_string(phone.distance)), TextAlign::Left,
                 PhoneInk);
    std::string state;
    switch (appointment.state) {
    case AppointmentState::Scheduled: state = TranslateFormat("PHONE_IN_SECONDS", SecondsLeft(appointment.msUntilDue)); break;
    // Once the meeting is due the countdown switches to another counter, msWaitWindow. With 1,500
    // ms left it shows 2 seconds.
    case AppointmentState::Due: state = TranslateFormat("PHONE_WAIT_LEFT", SecondsLeft(appointment.msWaitWindow)); break;
    case AppointmentState::Met: state = "PHONE_MET"; break;
    default: state = "PHONE_CANCELLED"; break;
    }
    list.AddText(41, 247, 248, 13, state, TextAlign::Left, PhoneInk);
    // The advice shows only while the meeting can still take place, not after it was met or
    // cancelled.
    if (appointment.state == AppointmentState::Scheduled || appointment.state == AppointmentState::Due)
        list.AddText(41, 267, 248, 11, "PHONE_MEET_OUTSIDE", TextAlign::Left, PhoneInk);
    list.AddRect(37, 279, 258, 1, PhoneHighlight);
    const char* const buttons[2] = {"PHONE_ROUTE", "PHONE_CANCEL"};
    for (uint32_t i = 0; i < 2; ++i) {
        const float y = 289.0f + 27.0f * static_cast<float>(i);
        // On this page phone.tab holds the chosen button, 0 for the route and 1 for cancelling,
        // while phone.row keeps naming the meeting. Any other value highlights neither.
        const bool isSelected = phone.tab == i;
        if (isSelected) list.AddRect(37, y - 1, 258, 25, PhoneHighlight);
        list.AddText(44, y, 244, 14, buttons[i], TextAlign::Left, RowInk(isSelected));
    }
}

void AddSettingsBody(DrawList& list, const PhoneState& phone) {
    const char* const labels[4] = {"PHONE_LANGUAGE", "PHONE_SET_EVENTS", "PHONE_SET_SCALE", "PHONE_SET_CONTROLS"};
    // Must stay in the order of labels, since both are read with the same index. Keys and finished
    // texts are mixed here.
    const std::string values[4] = {
        LanguageDisplayName(static_cast<int32_t>(plugin.uiLanguage)),
        phone.sideEventsShown ? "PHONE_ON" : "PHONE_OFF",
        std::to_string(phone.scaleShown) + "%",
        kMoreMark,
    };
    for (uint32_t i = 0; i < 4; ++i) {
        const float y = 196.0f + 31.0f * static_cast<float>(i);
        // The mask wraps the row over the four settings, so row 5 selects the second. It works
        // only because 4 is a power of two; a fifth setting would need another way.
        const bool isSelected = (phone.row & 3u) == i;
        const UiColour ink = RowInk(isSelected);
        if (isSelected) list.AddRect(36, y - 2, 260, 29, PhoneHighlight);
        list.AddText(44, y, 244, 11, labels[i], TextAlign::Left, ink);
        list.AddText(44, y + 13, 244, 12, values[i], TextAlign::Right, ink);
    }
    list.AddText(41, 331, 248, 11, "PHONE_SET_HINT", TextAlign::Centre, PhoneInk);
}

void AddControlsBody(DrawList& list, const PhoneState& phone) {
    const uint32_t selected = NormalisedRow(phone.row, kControlEntries);
    const uint32_t first = FirstVisibleRow(selected, kControlRows);
    for (uint32_t i = 0; i < kControlRows && first + i < kControlEntries; ++i) {
        const uint32_t entry = first + i;
        const float y = 196.0f + 21.0f * static_cast<float>(i);
        const bool isSelected = entry == selected;
        const UiColour ink = RowInk(isSelected);
        if (isSelected) list.AddRect(36, y - 2, 260, 20, PhoneHighlight);
        // Has to be handled before the cast below, because this index belongs to no action.
        if (entry == kControlActionCount) {
            list.AddText(44, y, 244, 12, "CTRL_RESET", TextAlign::Left, ink);
            continue;
        }
        const auto action = static_cast<ControlAction>(entry);
        list.AddText(44, y, 150, 11, ActionNameKey(action), TextAlign::Left, ink);
        // Only the selected row asks for a key during a capture; the others keep showing their
        // bindings.
        const std::string value =
            isSelected && phone.capturingKey ? Translate("CTRL_PRESS") : BindingDisplayText(action);
        list.AddText(150, y, 140, 11, value, TextAlign::Right, ink);
    }
    list.AddText(41, 331, 248, 11, phone.capturingKey ? "CTRL_PRESS_HINT" : "CTRL_HINT", TextAlign::Centre, PhoneInk);
}

void AddBody(DrawList& list, const WorldRecord& world, const PhoneState& phone) {
    switch (phone.page) {
    case PhonePage::Contacts: AddContactsBody(list, world, phone); break;
    case PhonePage::MeetingsList: AddMeetingsListBody(list, world, phone); break;
    case PhonePage::MeetingDetails: AddMeetingDetailsBody(list, world, phone); break;
    case PhonePage::Settings: AddSettingsBody(list, phone); break;
    case PhonePage::Controls: AddControlsBody(list, phone); break;
    // A page that AddContactPageBody doesn't know either leaves the body empty between title and
    // footer.
    default: AddContactPageBody(list, world, phone); break;
    }
}

void AddFooterAndKeypad(DrawList& list, bool noticeShown) {
    list.AddRect(37, 352, 258, 1, PhoneHighlight);
    list.AddText(40, 358, 120, 13, noticeShown ? "PHONE_OK" : "PHONE_SELECT", TextAlign::Left, PhoneInk);
    list.AddText(163, 358, 130, 13, "PHONE_BACK", TextAlign::Right, PhoneInk);
    list.AddRect(36, 401, 86, 29, PhoneRim);
    list.AddRect(211, 401, 86, 29, PhoneRim);
    list.AddText(38, 405, 82, 15, kSoftKeyGlyph, TextAlign::Centre, PhoneSoftKey);
    list.AddText(213, 405, 82, 15, kSoftKeyGlyph, TextAlign::Centre, PhoneSoftKey);
    list.AddRect(135, 394, 63, 50, PhoneShadow);
    list.AddText(139, 404, 55, 16, "OK", TextAlign::Centre, PhoneCentreKey);
    for (int i = 0; i < 12; ++i) {
        // Three keys to a row: for i = 10, the "0", the column is 1 and the row 3, which gives x
        // 126 and y 565.
        const float x = 38.0f + 88.0f * static_cast<float>(i % 3), y = 457.0f + 36.0f * static_cast<float>(i / 3);
        list.AddRect(x, y, 78, 28, PhoneRim);
        list.AddText(x + 3, y + 5, 72, 15, kKeypadLabels[i], TextAlign::Centre, PhoneKeyLabel);
    }
    list.AddRect(126, 615, 80, 2, PhoneRim);
    list.AddRect(286, 93, 6, 4, PhoneLed);
}

}  // namespace

// Expects text that is already translated, since a key between the marks would no longer be found
// in the catalog. The contact's tab titles use it as well.
std::string FramedTitle(const std::string& text) {
    std::string framed;
    framed.reserve(text.size() + kLeftMark.size() + kRightMark.size());
    framed.append(kLeftMark).append(text).append(kRightMark);
    return framed;
}

DrawList BuildPhoneScreen(const WorldRecord& world, const PhoneState& phone, const std::string& clockText) {
    DrawList list;
    // Room set aside to avoid repeated growth, not a limit: the lists can grow beyond these
    // numbers.
    list.rects.reserve(64);
    list.texts.reserve(48);
    AddHandset(list, clockText);
    AddTitle(list, world, phone.page);
    const bool noticeShown = !phone.notice.empty();
    // A notice takes the place of the body only. The title, phone.page and the selection stay as
    // they are, so the same page shows again once the notice is cleared.
    if (noticeShown) {
        AddNoticeBody(list, phone.notice);
    } else {
        AddBody(list, world, phone);
    }
    AddFooterAndKeypad(list, noticeShown);
    return list;
}
