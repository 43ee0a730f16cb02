// The reply engine: what a person answers when the player greets, provokes or calms it, and what
// the exchange does to the person's relationship with the player and to the current encounter. It
// keeps no state and draws no random numbers: every choice comes from Lowbias32 of the person's id
// and counters, so the same person in the same situation answers the same way. Every line it gives
// is a key of the translation table (a Turkish source sentence, a catalog key, or a sentence that
// matches one of the table's template rows), translated when drawn.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/population/world.h"
#include "plugin/social/encounters.h"

enum class TalkKind : uint32_t { Greet = 0, Provoke = 1, Defuse = 2 };
// The speaker's class, from the ped type.
enum class VoiceClass : uint32_t { Civilian = 0, Police = 1, Gang = 2, Street = 3, Emergency = 4 };
// Fixed per person.
enum class Temperament : uint32_t { Warm = 0, Easy = 1, Reserved = 2, Hothead = 3 };

struct ConversationReply {
    std::string line;  // the person's line: a source sentence or a catalog key
    ReplyResult result = ReplyResult::None;
    bool over = false;             // the conversation ended with this reply
    bool newlyAcquainted = false;  // the person became a phone contact
    bool newlyFriend = false;      // the person passed the friend test for the first time
    uint32_t lineTone = 0;         // 0 plain, 1 first greeting, 2 farewell, 3..8 moods of small talk
    bool calmed = false;           // a calming brought the anger below 46
    bool arrest = false;           // a police officer arrests the player
    bool contactLost = false;      // the person broke with the player and left the contacts
};

// The person's answer to the action. Changes the record and the encounter in place; the caller
// saves. mayAttack: the ped could attack when provoked (an unarmed street ped of a talking type).
// Throws what GetFamily throws for a record with an invalid family link, before changing anything.
ConversationReply BuildConversationReply(PersonRecord& person, EncounterState& encounter, TalkKind kind, bool mayAttack,
                                         int32_t pedType);

VoiceClass VoiceClassOfPedType(int32_t pedType);
// affinity >= 55, meetings >= 3, talks >= 8, anger < 45 and grudge < 40.
bool IsFriend(const PersonRecord& person);
Temperament GetTemperament(const PersonRecord& person);
// "Sevgili", "Ilgi duyuyor", "Arkadas", "Araniz gergin", "Tanidik" or "Yabanci".
const char* GetRelationshipLabel(const PersonRecord& person);

// The line tables, by index (each is a key of the translation table).
extern const char* const FarewellLines[16];
extern const char* const StrangerGreetings[6];
extern const char* const KnownGreetings[4];
extern const char* const FriendGreetings[4];
extern const char* const PartnerGreetings[3];
extern const char* const SmallTalkLines[12];
extern const uint32_t SmallTalkTones[12];
extern const char* const CalmLines[4];
extern const char* const InsultLines[6];
extern const char* const AttackLines[3];
// By VoiceClass; a class with a single line has it twice, a class with none has nulls.
extern const char* const ClassGreetings[5][2];
extern const char* const ClassSmallTalk[5][2];
extern const char* const FirstProvokeLines[5][2];
extern const char* const ProvokeWarnings[5][2];
extern const char* const BreakLines[5][2];
extern const char* const RefusalLines[5][2];
inline constexpr const char* kArrestLine = "Yeter! Tutuklaniyorsun. Eller basinin ustune!";
inline constexpr const char* kLastWarningLine = "Uzak dur benden! Son kez soyluyorum.";
inline constexpr const char* kFirstTurnRefusalLine = "Seninle konusmak istemiyorum.";
inline constexpr const char* kPartnerFarewellKey = "ROMANCE_GOODBYE";
inline constexpr const char* kFamilyAllToldLine = "Aileyi de tanidin artik! Bir gun daha uzun otururuz.";
