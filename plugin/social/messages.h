// Messages and texts. The world keeps the phone's last 256 messages: news of the player's deeds
// from the persons' network, invitations and family plans, thanks after an outing, and the texts the
// player and his contacts exchange. The player texts a contact one of six fixed texts; the contact
// answers a few seconds later (a DelayedReply), and a rude or an apologetic text changes how the
// contact feels about the player. None of these operations sets saveDirty except
// DeliverDelayedReplies: their callers mark the world changed and save. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/population/world.h"

// The six texts the player can send, by row of the Compose page.
enum class TextKind : uint32_t { Hello = 0, Check = 1, Memory = 2, Sorry = 3, Insult = 4, Bye = 5 };
inline constexpr uint32_t kTextKindCount = 6;
inline constexpr const char* TextMessageKeys[kTextKindCount] = {"TXT_HELLO", "TXT_CHECK",  "TXT_MEMORY",
                                                                "TXT_SORRY", "TXT_INSULT", "TXT_BYE"};

// What a text does to the relationship.
enum class TextEffect : uint32_t { None = 0, Rude = 1, Reconcile = 2 };

// A contact's answer on its way; "" status means the text was sent.
struct TextReply {
    const char* status = "";
    const char* reply = "";
};

// An answer waiting to arrive.
struct DelayedReply {
    uint32_t personId = 0;  // the contact who answers
    std::string key;        // the reply ReplyToText chose
    uint32_t dueTick = 0;   // when it arrives
};

// Kept from load to unload, never saved: replies still pending when the game ends are lost, and the
// session reset leaves them on their way.
struct MessagesProcess {
    std::vector<DelayedReply> delayedReplies;  // in the order of sending
};
extern MessagesProcess messagesProcess;

// Stores a message (text sanitised: control bytes become blanks, cut to 768 bytes on a character
// boundary), dropping the oldest of 256; the new id, or 0 when refused (no such sender or subject,
// kind above 6, the ids used up, or a text that is empty once sanitised).
uint32_t AddMail(WorldRecord& world, uint32_t from, const std::string& text, bool outgoing, MailKind kind,
                 uint32_t subject, bool isCall);
// The text as shown: translated when incoming or one of the player's texts, with "{0}" naming the
// subject.
std::string FormatMessageText(const std::vector<PersonRecord>& persons, const MailRecord& message);
// Incoming messages, newest first. The pointers are into the world's list: AddMail invalidates them,
// so no list is kept across one.
std::vector<const MailRecord*> ListInboxMessages(const WorldRecord& world);
// The messages of one contact, both directions, oldest first; invalidated by AddMail as above.
std::vector<const MailRecord*> ListPersonMessages(const WorldRecord& world, uint32_t personId);
uint32_t CountUnreadMessages(const WorldRecord& world);
// Sends the player's text (a TextKind) to the contact: the refusal status ("PHONE_UNAVAILABLE",
// "MAIL_BLOCKED", "TXT_WAIT") and nothing changed, or status "" with the contact's reply key, the
// text stored and its effect on the relationship applied.
TextReply ReplyToText(WorldRecord& world, uint32_t personId, uint32_t textKind);
// A rude or reconciling text's effect, at most one every 31 world minutes per person; true when it
// took effect.
bool ApplyTextInteraction(WorldRecord& world, uint32_t personId, TextEffect effect);
// The replies that are due arrive: stored, read at once when their conversation is open on the
// phone or else announced, and the world saved for each. A reply of a person who has died in the
// meantime is dropped.
void DeliverDelayedReplies();
// The memory a person recalls of the player ("MEM_ROBBERY", "MEM_BATTERY", "MEM_ARGUMENT",
// "MEM_OUTING"), or "".
const char* GetMemoryKey(const PersonRecord& record);
