// The phone's state of the running game, shared by the rules that open or close it and the screens
// that draw it.
#pragma once

#include <cstdint>
#include <string>

// The page the phone shows.
enum class PhonePage : uint32_t {
    Contacts = 0, MeetingsList = 1, Settings = 2, ContactDetails = 3, MeetingDetails = 4, Inbox = 5,
    Conversation = 6, Compose = 7, ContactActions = 8, PlanActivity = 9, ActivityTalk = 10, Controls = 11,
};

// What the phone shows and where the player is in it; kept for the whole process (the phone reopens
// where it was) and never saved.
struct PhoneState {
    PhonePage page = PhonePage::Contacts;
    uint32_t row = 0;             // selected row of a list page, or selected choice
    uint32_t contact = 0;         // person id the contact pages, the conversation and the invitation refer to
    uint32_t tab = 0;             // the contact tab; the selected button on MeetingDetails
    uint32_t distance = 0;        // whole metres to the selected appointment's point
    uint32_t networkScroll = 0;   // first connection shown on the Network tab
    std::string notice;           // result of the last phone action, shown instead of the page body
    uint32_t plannedActivity = 0; // activity of the next invitation
    uint32_t activityContact = 0; // the contact, while the shared activity runs with that very contact
    uint32_t threadScroll = 0;    // lines scrolled back from the end of the conversation
    uint8_t typing = 0;           // a reply of the contact is pending
    uint8_t sideEventsShown = 1;  // copy of the side-events setting, for display
    uint32_t scaleShown = 100;    // copy of the interface scale in percent, for display
    uint8_t capturingKey = 0;     // the Controls page waits for a key to bind
};
extern PhoneState phoneState;

struct PhoneSession {
    uint8_t phoneOpen = 0;
    // The phone's draw list must be rebuilt on the next UI pass. Every change that the phone shows sets
    // it, also changes made outside the phone (the interface language, a finished scene).
    uint8_t phoneRedraw = 0;
    // Tick at which the phone was opened or last got a phone key.
    uint32_t phoneLastInputTick = 0;
    // The phone has locked the player's controls, through this lock word of the player's pad.
    uint8_t phonePadLocked = 0;
    uint16_t* phonePadWord = nullptr;
};
extern PhoneSession phoneSession;

// Shows the phone without locking the player's controls (a reunion the player asked for is ready).
void OpenPhoneUnlocked(uint32_t now);

// Closes the phone and gives the player the controls back, clearing only the lock bit the phone set.
// The page, the selection and the phone's notice stay, so the phone reopens where it was.
void ClosePhone();
