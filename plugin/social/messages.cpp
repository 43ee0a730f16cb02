/*
 * Keeps the phone's message list, works out a contact's answer to a text of the player, and brings
 * that answer in later. ReplyToText chooses a reply key from the person's present mood, stores the
 * player's own text through AddMail and lets ApplyTextInteraction change the relationship. The
 * reply itself is only returned there; it enters the list when DeliverDelayedReplies finds it due
 * in messagesProcess.delayedReplies. Lists handed out hold pointers into world.mail, so they must
 * be used up before the next AddMail.
 */
#include "plugin/social/messages.h"

#include <algorithm>
#include <string_view>

#include "plugin/core/catalog.h"
#include "plugin/core/lowbias32.h"
#include "plugin/core/notice.h"
#include "plugin/core/text.h"
#include "plugin/core/ticks.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/family.h"
#include "plugin/population/save.h"
#include "plugin/social/consequences.h"

MessagesProcess messagesProcess;

namespace {

// AddMail refuses once nextMailId reaches this, so the highest id given out is 999999999.
constexpr uint32_t kMailIdLimit = 1000000000;
// A text and its reply each take an id.
constexpr uint32_t kTextIdLimit = kMailIdLimit - 1;
// AddMail refuses a kind above this, so a MailKind added past it needs this raised too.
constexpr uint32_t kHighestMailKind = 6;
// Counted from the newest text sent to the same person: one sent at minute 100 holds back the next
// until minute 105.
constexpr uint64_t kTextWaitMinutes = 5;
// textEffectMinute holds the minute of the last effect plus 1: a new effect waits 31 minutes.
constexpr uint64_t kTextEffectGapMinutes = 30;
// Caps the minute before it is narrowed to the 32-bit textEffectMinute.
constexpr uint64_t kMinuteLimit = 1000000000;
constexpr uint32_t kColdAnger = 25;
constexpr uint32_t kColdGrudge = 35;
// Refuses texts for as long as the anger lasts, without setting blocked.
constexpr uint32_t kBlockingAnger = 60;
// Shared by the answer to an apology and by its effect, so that a person who writes that it won't
// forgive isn't calmed either.
constexpr uint32_t kUnforgivingGrudge = 55;

// Ids start at 1 and a person sits at index id - 1. Every use of persons[id - 1] here relies on
// this test having passed.
bool IsPersonId(const WorldRecord& world, uint32_t id) { return id != 0 && id <= PersonCount(world); }

bool IsTextMessageKey(std::string_view text) {
    return std::find(std::begin(TextMessageKeys), std::end(TextMessageKeys), text) != std::end(TextMessageKeys);
}

// The newest message the player sent to the person, or null.
const MailRecord* NewestSentTo(const WorldRecord& world, uint32_t personId) {
    // AddMail appends, so the first match from the back is the newest. The field from names the
    // contact in both directions; outgoing alone tells who wrote.
    for (auto it = world.mail.rbegin(); it != world.mail.rend(); ++it) {
        if (it->from == personId && it->outgoing) return &*it;
    }
    return nullptr;
}

bool IsConversationOpenWith(uint32_t personId) {
    return phoneSession.phoneOpen && phoneState.page == PhonePage::Conversation && phoneState.contact == personId;
}

}  // namespace

uint32_t AddMail(WorldRecord& world, uint32_t from, const std::string& text, bool outgoing, MailKind kind,
                 uint32_t subject, bool isCall) {
    const uint32_t count = PersonCount(world);
    // A sender is required, while subject 0 stands for a message about nobody.
    if (from == 0 || from > count || subject > count) return 0;
    if (static_cast<uint32_t>(kind) > kHighestMailKind || world.nextMailId >= kMailIdLimit) return 0;
    // Tested once cleaned: a text that cleans to nothing must never be stored, the archive refuses it.
    std::string stored = SanitizeText(text, kMaxMailTextBytes);
    if (stored.empty()) return 0;
    // Done only after every refusal, so a refused message doesn't cost the oldest one its place.
    if (world.mail.size() >= kMaxMail) world.mail.erase(world.mail.begin());
    MailRecord& mail = world.mail.emplace_back();
    mail.id = world.nextMailId;
    mail.from = from;
    mail.subject = subject;
    mail.kind = kind;
    mail.time = world.worldMinutes;
    mail.outgoing = outgoing;
    // What the player wrote himself is never unread.
    mail.unread = !outgoing;
    mail.isCall = isCall;
    mail.text = std::move(stored);
    world.nextMailId += 1;
    return mail.id;
}

std::string FormatMessageText(const std::vector<PersonRecord>& persons, const MailRecord& message) {
    // An outgoing text that is none of the fixed keys is shown as stored, without a translation.
    std::string text = !message.outgoing || IsTextMessageKey(message.text) ? Translate(message.text) : message.text;
    if (message.subject != 0 && message.subject <= persons.size()) {
        // Only the first "{0}" is replaced. Without a valid subject the mark stays in the text.
        const size_t at = text.find("{0}");
        if (at != std::string::npos) text.replace(at, 3, Translate(DisplayName(persons[message.subject - 1])));
    }
    return text;
}

std::vector<const MailRecord*> ListInboxMessages(const WorldRecord& world) {
    std::vector<const MailRecord*> list;
    for (auto it = world.mail.rbegin(); it != world.mail.rend(); ++it) {
        if (!it->outgoing) list.push_back(&*it);
    }
    return list;
}

std::vector<const MailRecord*> ListPersonMessages(const WorldRecord& world, uint32_t personId) {
    std::vector<const MailRecord*> list;
    for (const MailRecord& mail : world.mail) {
        if (mail.from == personId) list.push_back(&mail);
    }
    return list;
}

uint32_t CountUnreadMessages(const WorldRecord& world) {
    return static_cast<uint32_t>(std::count_if(world.mail.begin(), world.mail.end(),
                                               [](const MailRecord& m) { return m.unread && !m.outgoing; }));
}

TextReply ReplyToText(WorldRecord& world, uint32_t personId, uint32_t textKind) {
    // All refusals come before the first change, so a refused text leaves the world as it was.
    if (!IsPersonId(world, personId) || textKind >= kTextKindCount) return {"PHONE_UNAVAILABLE", ""};
    PersonRecord& person = world.persons[personId - 1];
    if (!person.alive || !person.isContact) return {"PHONE_UNAVAILABLE", ""};
    if (person.blocked != 0 || person.anger >= kBlockingAnger) return {"MAIL_BLOCKED", ""};
    const MailRecord* sent = NewestSentTo(world, personId);
    if (sent != nullptr && world.worldMinutes < sent->time + kTextWaitMinutes) return {"TXT_WAIT", ""};
    if (world.nextMailId >= kTextIdLimit) return {"PHONE_UNAVAILABLE", ""};

    // Reads nextMailId before AddMail raises it. The same world state gives the same variant, and
    // each stored message shifts the draw.
    const uint32_t variant = Lowbias32(world.nextMailId + personId) % 3;
    // Any one of the three is enough: a robbed person stays cold even with no anger and no grudge.
    const bool cold = person.anger >= kColdAnger || person.grudge >= kColdGrudge || person.robbed != 0;
    static const char* const kHello[3] = {"TXT_REPLY_HELLO_0", "TXT_REPLY_HELLO_1", "TXT_REPLY_HELLO_2"};
    static const char* const kCheck[3] = {"TXT_REPLY_CHECK_0", "TXT_REPLY_CHECK_1", "TXT_REPLY_CHECK_2"};
    const char* reply = "";
    TextEffect effect = TextEffect::None;
    // The answer is chosen before the effect is applied, so it shows the mood from before this
    // text.
    switch (static_cast<TextKind>(textKind)) {
        case TextKind::Hello: reply = cold ? "TXT_REPLY_COLD" : kHello[variant]; break;
        case TextKind::Check:
            if (cold) {
                reply = "TXT_REPLY_COLD";
            } else if (person.busyUntilMinute > world.worldMinutes) {
                reply = "MAIL_FAMILY_PLANS";  // with its family
            } else {
                reply = kCheck[variant];
            }
            break;
        case TextKind::Memory: {
            const char* memory = GetMemoryKey(person);
            reply = memory[0] != '\0' ? memory : "TXT_REPLY_NO_MEMORY";
            break;
        }
        case TextKind::Sorry:
            if (person.grudge >= kUnforgivingGrudge) {
                reply = "TXT_REPLY_NO_FORGIVE";
            } else {
                reply = cold ? "TXT_REPLY_SORRY" : "TXT_REPLY_FINE";
            }
            effect = TextEffect::Reconcile;
            break;
        case TextKind::Insult:
            reply = "TXT_REPLY_INSULT";
            effect = TextEffect::Rude;
            break;
        case TextKind::Bye: reply = "TXT_REPLY_BYE"; break;
    }
    // The pointer sent is dead from here on, as storing may move or drop messages; person lies in
    // another list and stays usable.
    AddMail(world, personId, TextMessageKeys[textKind], true, MailKind::Text, 0, false);
    // The result is ignored on purpose of the flow: a second insult within the gap is still sent
    // and answered but leaves the mood alone.
    ApplyTextInteraction(world, personId, effect);
    return {"", reply};
}

bool ApplyTextInteraction(WorldRecord& world, uint32_t personId, TextEffect effect) {
    if (!IsPersonId(world, personId)) return false;
    PersonRecord& person = world.persons[personId - 1];
    if (!person.alive || person.blocked != 0) return false;
    // An effect at minute 100 stores 101, so minute 130 is refused and 131 accepted. The added 1
    // also keeps 0 free to mean that there was no effect yet, even for one at minute 0.
    if (person.textEffectMinute != 0 && world.worldMinutes < person.textEffectMinute + kTextEffectGapMinutes) {
        return false;
    }
    if (effect == TextEffect::None) return false;
    person.textEffectMinute = static_cast<uint32_t>(std::min(world.worldMinutes + 1, kMinuteLimit));
    if (effect == TextEffect::Reconcile) {
        // As a calming: the grudge keeps a floor under the anger.
        if (person.anger != 0 && person.grudge < kUnforgivingGrudge) {
            // Anger 30 with grudge 40: 30 - 8 is 22, but the floor is 40 * 3 / 5 = 24, so 24
            // remains.
            person.anger = std::max(person.grudge * 3 / 5, person.anger > 8 ? person.anger - 8 : 0u);
        }
        // Also true when there was nothing to calm; the minute is stamped by then and the gap
        // runs.
        return true;
    }
    person.affinity = std::max(person.affinity - 6, -100);
    person.anger = std::min(person.anger + 12, 100u);
    person.grudge = std::min(person.grudge + 8, 100u);
    person.provocations = std::min(person.provocations + 1, 255u);  // the count street provocations raise too
    person.memoryFlags |= kMemoryArgument;
    // A fixed count for every person, unlike BreakThreshold of the street talk, which raises the
    // same counter.
    if (person.provocations >= 3) {
        person.blocked = 1;
        person.romanceStage = 0;
    }
    SpreadNetworkNews(world, personId, true, false);
    return true;
}

void DeliverDelayedReplies() {
    std::vector<DelayedReply>& replies = messagesProcess.delayedReplies;
    const uint32_t now = NowTick();
    for (size_t i = 0; i < replies.size();) {
        // The whole queue is walked, since a later entry may be due before an earlier one.
        if (!IsDeadlinePassed(now, replies[i].dueTick)) {
            ++i;
            continue;
        }
        // Moved out before the erase destroys the entry. The next reply then slides into index i,
        // which is why i isn't raised on this path.
        const DelayedReply reply = std::move(replies[i]);
        replies.erase(replies.begin() + static_cast<std::ptrdiff_t>(i));
        phoneSession.phoneRedraw = 1;
        const bool named = IsPersonId(worldRecord, reply.personId);
        if (named && !worldRecord.persons[reply.personId - 1].alive) continue;  // the dead write no more

        AddMail(worldRecord, reply.personId, reply.key, false, MailKind::Text, 0, false);
        if (IsConversationOpenWith(reply.personId)) {
            // Marks all incoming messages of the contact as read, not just the one that has
            // arrived.
            for (MailRecord& mail : worldRecord.mail) {
                if (mail.from == reply.personId && !mail.outgoing) mail.unread = false;
            }
        } else if (named) {
            ShowNotice(TranslateFormat("MAIL_FROM", DisplayName(worldRecord.persons[reply.personId - 1])));
        }
        saveDirty = 1;
        SaveArchive();
    }
}

const char* GetMemoryKey(const PersonRecord& record) {
    // The order is the priority: a person both robbed and helped with a battery recalls the
    // robbery.
    if (record.robbed != 0) return "MEM_ROBBERY";
    if (record.batteryHelps != 0) return "MEM_BATTERY";
    if ((record.memoryFlags & kMemoryArgument) != 0) return "MEM_ARGUMENT";
    if (record.goodOutings != 0) return "MEM_OUTING";
    return "";
}
