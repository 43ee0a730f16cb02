// The phone's pages of one contact and of the messages: ContactDetails with its eight tabs, Inbox,
// Conversation, Compose and the choice pages ContactActions, PlanActivity and ActivityTalk, drawn
// into the phone's list between the title and the footer, and the layout of a conversation thread,
// which the Conversation page's keys use to know how far it scrolls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/media/draw_list.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/world.h"

// One line of a conversation thread.
struct ThreadLine {
    std::string text;    // one wrapped line, already translated
    bool outgoing = false;
    bool isGap = false;  // the empty line between two messages
};

// The conversation with the contact, oldest first, each message wrapped at 26 characters with a gap
// line between messages; while a reply is on its way (typing), the translated "MAIL_TYPING" last.
std::vector<ThreadLine> BuildThreadLines(const WorldRecord& world, uint32_t contactId, bool typing);

// The thread's lines visible for the scroll: the last 8 before the scrolled-back end, as [first, end).
struct ThreadWindow {
    size_t first = 0;
    size_t end = 0;
};
ThreadWindow VisibleThreadLines(size_t lineCount, uint32_t threadScroll);
inline constexpr uint32_t kVisibleThreadLines = 8;

// The contact's newest message is an invitation to him: Select on the conversation plans it.
bool IsInvitationWaiting(const WorldRecord& world, uint32_t contactId);

// The shared activity runs with the phone's very contact.
bool IsActivityWithContact(const PhoneState& phone);

// The rows of a choice page (catalog keys); no rows for any other page. ContactActions has its
// fourth row, ending the shared activity, only while the activity runs with the contact.
struct ChoiceRows {
    const char* const* keys = nullptr;
    uint32_t count = 0;
};
ChoiceRows ChoiceRowsOf(const PhoneState& phone);

// The body of ContactDetails, Inbox, Conversation, Compose, ContactActions, PlanActivity or
// ActivityTalk; nothing for any other page.
void AddContactPageBody(DrawList& list, const WorldRecord& world, const PhoneState& phone);
