// The phone's state of the running game, shared by the rules that open or close it and the screens
// that draw it.
#pragma once

#include <cstdint>

enum class PhonePage : uint32_t {
    Contacts = 0,
    MeetingsList = 1,
    Settings = 2,
    ContactDetails = 3,
    MeetingDetails = 4,
    Inbox = 5,
    Conversation = 6,
    Compose = 7,
    ContactActions = 8,
    PlanActivity = 9,
    ActivityTalk = 10,
    Controls = 11,
};

// What the phone shows and what is selected there. Never saved, and the session reset leaves it as
// it is, so the phone reopens where it was.
struct PhoneState {
    PhonePage page = PhonePage::Contacts;
    uint32_t contact = 0;  // person id the contact pages, the conversation and the invitation refer to; 0 none
};
extern PhoneState phoneState;

struct PhoneSession {
    uint8_t phoneOpen = 0;
    // The phone's draw list must be rebuilt on the next UI pass. Every change that the phone shows sets
    // it, also changes made outside the phone (the interface language, a finished scene).
    uint8_t phoneRedraw = 0;
    // Tick at which the phone was opened or last got a phone key.
    uint32_t phoneLastInputTick = 0;
};
extern PhoneSession phoneSession;

// Shows the phone without locking the player's controls (a reunion the player asked for is ready).
void OpenPhoneUnlocked(uint32_t now);
