// The phone's state of the running game, shared by the rules that open or close it and the screens
// that draw it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/population/world.h"

// The page the phone shows.
enum class PhonePage : uint32_t {
    Contacts = 0, MeetingsList = 1, Settings = 2, ContactDetails = 3, MeetingDetails = 4, Inbox = 5,
    Conversation = 6, Compose = 7, ContactActions = 8, PlanActivity = 9, ActivityTalk = 10, Controls = 11,
};

// The tab of the ContactDetails page. RomanceFamily exists only for a partner (romanceStage 3 or
// more) or a contact with a child stage; otherwise the tab steps over it.
enum class ContactTab : uint32_t {
    Info = 0, Family = 1, Memories = 2, Network = 3, RomanceFamily = 4, Actions = 5, Messages = 6, Routine = 7,
};

// The rows of the Settings page.
enum class SettingsRow : uint32_t { Language = 0, SideEvents = 1, Scale = 2, Controls = 3 };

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
    // The PhoneClose key ended a key capture, or was held when one ended: it closes the phone only
    // once it has been let go, so the Esc that cancels a capture does not also close the phone.
    uint8_t closeKeyBlocked = 0;
};
extern PhoneSession phoneSession;

// The Phone key on a closed phone: opens it and locks the player's controls, only while the game
// runs no conversation of its own and the player's pad has no lock set; empties the phone's notice.
// False when the phone stays closed.
bool OpenPhone(uint32_t now);

// Shows the phone without locking the player's controls (a reunion the player asked for is ready).
void OpenPhoneUnlocked(uint32_t now);

// Closes the phone and gives the player the controls back, clearing only the lock bit the phone set.
// The page, the selection and the phone's notice stay, so the phone reopens where it was; a key
// capture waiting on the Controls page ends, so that no later key is bound behind the player's back.
void ClosePhone();

// Either PhoneClose key held closes an open phone, except while a key is being captured (and, after
// a capture, until the key has been let go).
void ApplyPhoneCloseKey();
// While the phone is closed the lock bit is cleared in every frame, so that it can never outlive the
// phone.
void KeepPadUnlockedWhileClosed();

// The Contacts or Meetings key on an open phone: that top page, its first row; a capture ends.
void SwitchPhonePage(PhonePage page);

// The ids of every person record with the isContact flag, in id order.
std::vector<uint32_t> ListContacts(const std::vector<PersonRecord>& persons);
// The next tab (direction >= 0) or the previous one, passing over RomanceFamily unless the record
// is a partner or has a child stage.
void StepContactTab(const PersonRecord& record, int direction);
// The Conversation page with the person: the thread from its end, the person's messages read, the
// world marked changed. Does not open the phone.
void OpenConversation(uint32_t personId);
