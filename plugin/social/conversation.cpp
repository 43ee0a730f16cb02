/*
 * Takes one key press from the gates to a saved result. HandleConversationAction checks the
 * focused ped, renews its encounter entry, offers the key to running scenes, then to news, memory,
 * parting and busy lines, and asks BuildConversationReply only if none of these used it. The reply
 * then drives clip, honor, news, subtitle, gesture and attack, in that order. The helpers above it
 * only choose a clip or a text, or carry out one effect. The person's lasting state lives in
 * worldRecord, while focus and cooldown live in encounterSession; a path that changes the record
 * sets saveDirty before it calls SaveArchive.
 */
#include "plugin/social/conversation.h"

#include <string>

#include "plugin/core/catalog.h"
#include "plugin/core/log.h"
#include "plugin/core/lowbias32.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/core/ticks.h"
#include "plugin/host/entity.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/audio.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/family.h"
#include "plugin/population/registry.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/social/activity.h"
#include "plugin/social/battery.h"
#include "plugin/social/consequences.h"
#include "plugin/social/directions.h"
#include "plugin/social/encounters.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/life_offers.h"
#include "plugin/social/messages.h"
#include "plugin/social/routines.h"
#include "plugin/social/speech.h"

ConversationProcess conversationProcess;

// Picks mask a hash with 3, which gives 0 to 3, so this table and BusyLines must keep four entries
// each: a fifth would never be said and a missing one would be read past the end.
const char* const PartingLines[4] = {
    "Simdi gitmem gerekiyor. Sonra konusuruz.",
    "Kendine iyi bak CJ. Ben gideyim.",
    "Sonra devam ederiz dostum.",
    "Bugunluk bu kadar. Gorusuruz!",
};

const char* const BusyLines[4] = {
    "Su an mesgulum, sonra konusalim.",
    "Biraz acelem var. Sonra olur mu?",
    "Simdi kafam dolu, musade et.",
    "Bir isi halletmem gerekiyor. Gorusuruz.",
};

namespace {

// Squared, because it is compared with DistanceSq: 8 units become 64 and no square root is needed.
constexpr float kTalkRangeSq = 8.0f * 8.0f;
// A stale encounter starts afresh once this long has passed since its last action.
constexpr uint32_t kEncounterRenewMs = 300000;
constexpr uint32_t kStaleGrudgeRelief = 5;
constexpr int32_t kPolicePedType = 6;
constexpr int32_t kStreetWomanPedType = 22;
constexpr int32_t kFlirtAffinity = 25;
// The game's own wanted level an arrest asks for.
constexpr uint32_t kArrestWantedLevel = 2;
constexpr int32_t kGestureRefused = 0x90;
constexpr int32_t kGestureEnded = 0x87;
constexpr int32_t kGestureTalk = 0x0C;
constexpr uint32_t kEasterSongOdds = 150;

const char* const kBatteryHintLine = "Kaputun altindaki aku baglantisina bakabilir misin? Burada kaldim.";
const char* const kNewFriendNotice = "Artik seni arkadasi olarak goruyor. F6 ile gunlugune bak.";
const char* const kNewContactNotice = "Gunlugune bir tanidik eklendi. F6 ile oku.";

// A ped counts as taking part when it is the partner the game reports, or when its type lies below
// the street types, whoever the partner is. The caller asks this for the player and for the
// focused ped, and one yes is enough to drop the focus.
bool InHostTalk(HostPed* ped) {
    return ped == HostTalkPartner() || static_cast<int32_t>(PedType(ped)) < kFirstStreetPedType;
}

// A provocation cancels the person's scheduled and due meetings, unless the person is out with the
// player right now.
void CancelMeetingsOnProvocation(const PersonRecord& person) {
    if (ActivityPartnerId() == person.id) return;
    bool changed = false;
    for (Appointment& a : worldRecord.appointments) {
        if (a.personId != person.id) continue;
        // Meetings in other states are left as they are.
        if (a.state != AppointmentState::Scheduled && a.state != AppointmentState::Due) continue;
        a.state = AppointmentState::Ended;
        changed = true;
    }
    // Several cancelled meetings give one notice. Without an open meeting nothing is marked dirty
    // and no notice appears, so repeated provocations stay quiet.
    if (!changed) return;
    saveDirty = 1;
    ShowNotice(TranslateFormat("MEET_CANCEL_PROVOKE", DisplayName(person)));
}

// The news the person has heard of the player's deed towards somebody it knows, told at the first
// greeting of an encounter.
void SayNetworkNews(PersonRecord& person) {
    const uint32_t subjectId = person.newsSubject;
    // Ids count from 1 and person n sits at index n - 1. Id 0 or one beyond the count leaves
    // subject null, and the line then speaks of "someone".
    const bool valid = subjectId >= 1 && subjectId <= PersonCount(worldRecord);
    const PersonRecord* subject = valid ? &worldRecord.persons[subjectId - 1] : nullptr;
    // The subject's name is told only if the player has already learned it; news must not give it
    // away.
    const std::string name = subject != nullptr && HasDisclosure(*subject, kDisclosureName) ? DisplayName(*subject)
                                                                                            : Translate("NET_SOMEONE");
    // The order matters: thanks are given even if the subject has died since, a loss needs a known
    // subject who is dead, and the rest, an unknown subject included, becomes a warning.
    const char* key = person.newsKind == NewsKind::Helped     ? "NET_THANKS"
                      : subject != nullptr && !subject->alive ? "NET_LOSS"
                                                              : "NET_WARNING";
    SaySpeechLine(person, TranslateFormat(key, name));
}

// The first memory that applies, as the memory key picks it; 0 for none.
uint32_t MemoryToRecall(const PersonRecord& person) {
    // The first match hides those below it, even when it has been told before: the caller tests
    // only the returned bit. The order has to agree with GetMemoryKey, which picks the text while
    // this picks the bit that marks it as told.
    if (person.robbed != 0) return kMemoryRobberyRecalled;
    if (person.batteryHelps != 0) return kMemoryBatteryRecalled;
    if ((person.memoryFlags & kMemoryArgument) != 0) return kMemoryArgumentRecalled;
    if (person.goodOutings != 0) return kMemoryOutingRecalled;
    return 0;
}

// Runs after the reply has been built, but wasFriend was read before it, so somebody who becomes a
// friend through this very reply is still greeted as an acquaintance.
VoiceClipCategory GreetingCategory(const PersonRecord& person, const EncounterState& entry,
                                   const ConversationReply& reply, bool wasFriend, int32_t pedType) {
    // A reply that ends the encounter gets a goodbye clip whatever its result, so this test stands
    // before the one for refusals.
    if (reply.over) return person.isFemale ? VoiceClipCategory::ByeLady : VoiceClipCategory::ByeGuy;
    if (reply.result != ReplyResult::Accepted) return VoiceClipCategory::Okay;
    if (entry.turns == 1) {
        // Stands before the friend test: a friend of this ped type with affinity 25 or more gets
        // the flirt clip, at 24 the friend's greeting.
        if (pedType == kStreetWomanPedType && person.affinity >= kFlirtAffinity) return VoiceClipCategory::Flirt;
        if (wasFriend) return VoiceClipCategory::GreetFriend;
        return person.isFemale ? VoiceClipCategory::GreetLady : VoiceClipCategory::GreetGuy;
    }
    switch (reply.lineTone) {
        case 3: return VoiceClipCategory::Laugh;
        case 4: return VoiceClipCategory::Surprised;
        case 5: return VoiceClipCategory::Resigned;
        case 6: return VoiceClipCategory::Agree;
        case 7: return VoiceClipCategory::Puzzled;
        case 8: return person.isFemale ? VoiceClipCategory::Helpful : VoiceClipCategory::Brotherly;
        default: return VoiceClipCategory::Okay;
    }
}

// An arrest outranks an attack when the reply reports both.
VoiceClipCategory ProvocationCategory(const ConversationReply& reply, int32_t pedType) {
    if (reply.arrest) return VoiceClipCategory::Dismay;
    if (reply.result == ReplyResult::Attacks) return VoiceClipCategory::Fight;
    return pedType == kPolicePedType ? VoiceClipCategory::TauntPolice : VoiceClipCategory::Taunt;
}

// A provocation now and then gets CJ's curse in the interface language instead; English has none.
std::u16string_view LanguageProvocationClip() {
    switch (static_cast<UiLanguage>(plugin.uiLanguage)) {
        case UiLanguage::Turkish: return kTurkishProvocationClip;
        case UiLanguage::Russian: return kRussianProvocationClip;
        case UiLanguage::Spanish: return kSpanishProvocationClip;
        case UiLanguage::English: break;
    }
    // Also reached by a setting outside the enum. The empty result tells the caller to keep the
    // clip it has already dealt.
    return {};
}

// The arrest puts the player under a wanted level of at least two: a higher one the game already
// gave him stays.
void Arrest() {
    HostWantedRecord* wanted = HostGetPlayerWanted();
    if (wanted == nullptr) return;
    // Level 0 or 1 is raised to 2, level 3 is left alone. The notice appears in both cases, but
    // not without a wanted record.
    if (WantedState(wanted) < kArrestWantedLevel) HostSetWantedLevel(wanted, static_cast<int32_t>(kArrestWantedLevel));
    ShowNotice("POLICE_ARREST");
}

}  // namespace

// Greet and Defuse can end early on many conditions below. Provoke, once past the gates and the
// activity check, reaches the reply engine every time. The tick is read once, so cooldowns, line
// picks and clip seeds of one action agree.
void HandleConversationAction(const HostPool* pool, HostPed* player, TalkKind kind) {
    EncounterSession& session = encounterSession;
    const uint32_t now = NowTick();
    const uint32_t id = session.focusPersonId;

    // Gates: the focus is a live, bound person, the cooldown is over, no game conversation, an
    // ambient ped alive, near and in sight. A gate that fails ends the action without an effect.
    HostPed* ped = FocusedPedForAction(pool, now);
    if (ped == nullptr) return;
    // A copy, so the gesture and the withdrawn attack further down go to this ped even if the
    // session's focus changes in between.
    const PedRef focusPed = session.focusPed;
    if (HostTalkActive() != 0 && (InHostTalk(player) || InHostTalk(ped))) {
        ClearFocusTarget();
        return;
    }
    EncounterState& entry = EncounterOf(id);
    if (!IsAmbientPed(ped, player) || PedHealth(ped) <= 0.0f) return;
    if (DistanceSq(EntityPosition(player), EntityPosition(ped)) > kTalkRangeSq) return;
    if (!IsVisibleToCamera(ped)) return;
    PersonRecord& person = worldRecord.persons[id - 1];

    // Encounter upkeep. A stale encounter renewed at last takes some of the grudge away: a change of
    // the record that a later save must not miss.
    const bool renewed = entry.stale && now - entry.lastTick >= kEncounterRenewMs;
    // An unused entry and a stale one of at least five minutes are both reset, but only the stale
    // one eases the grudge. The unsigned difference stays right when the tick counter wraps.
    if (entry.personId == 0 || renewed) {
        if (renewed && person.grudge > 0) {
            // The value is unsigned, so it must not be reduced below zero: 12 becomes 7, while 3
            // becomes 0.
            person.grudge = person.grudge > kStaleGrudgeRelief ? person.grudge - kStaleGrudgeRelief : 0;
            saveDirty = 1;
        }
        // Carried over the reset, because some paths below, such as the news line, return without
        // setting lastTick and should leave the time of the last action in place.
        const uint32_t lastTick = entry.lastTick;
        entry = EncounterState{};
        entry.personId = id;
        entry.lastTick = lastTick;
    }
    entry.ped = focusPed;
    ReleaseRoutinePed(id);

    // Comes before the activity check, so the meetings are cancelled even when
    // ChooseActivityAction then uses up the key.
    if (kind == TalkKind::Provoke) CancelMeetingsOnProvocation(person);

    // Running scenes of this person take the key first.
    if (ChooseActivityAction(id, static_cast<uint32_t>(kind))) return;
    // Must precede the Defuse conditions further down: they ignore a person without anger, and a
    // night call could then not be declined.
    if (kind == TalkKind::Defuse && IsPendingNightCall(id)) {
        SaySpeechLine(person, "NIGHT_DECLINED");
        EndLifeEncounter();
        session.interactionCooldownUntil = DeadlineAfter(now, kReplyCooldownMs);
        return;
    }
    // The directions request is tried only when no life offer took the key. It sets its own
    // cooldown, so none is set here.
    if (kind == TalkKind::Greet && (AcceptLifeOffer(player) || AnswerDirectionsRequest(player))) return;
    // The hint leaves entry.turns alone, so it does not use up the first greeting of the
    // encounter.
    if (kind == TalkKind::Greet && BatteryScenePersonId() == id) {
        SaySpeechLine(person, kBatteryHintLine);
        session.interactionCooldownUntil = DeadlineAfter(now, kReplyCooldownMs);
        return;
    }

    if (kind == TalkKind::Greet) {
        if (!CanGreet(entry)) return;
        if (LifeEncounterPersonId() == 0 && OfferRomanceHome(pool, player, person, focusPed)) return;
        if (person.newsKind != NewsKind::None && entry.turns == 0) {
            SayNetworkNews(person);
            session.interactionCooldownUntil = DeadlineAfter(now, kNewsCooldownMs);
            // Cleared only after the line, because SayNetworkNews chooses its text by newsKind.
            // Clearing it makes the news be told once.
            person.newsKind = NewsKind::None;
            saveDirty = 1;
            SaveArchive();
            return;
        }
        // Neither news nor memory raises entry.turns here. A person known by name with both
        // pending can tell the news on the first Greet, the memory on the second and give an
        // ordinary answer on the third.
        if (person.newsKind == NewsKind::None && entry.turns == 0 && HasDisclosure(person, kDisclosureName)) {
            const uint32_t memory = MemoryToRecall(person);
            if (memory != 0 && (person.memoryFlags & memory) == 0) {
                person.memoryFlags |= memory;
                SaySpeechLine(person, GetMemoryKey(person));
                session.interactionCooldownUntil = DeadlineAfter(now, kMemoryCooldownMs);
                saveDirty = 1;
                SaveArchive();
                return;
            }
        }
        if (entry.over) {
            // After a farewell the person has one last word; an encounter that ended otherwise (a
            // calming, a robbery) gets no answer at all.
            if (entry.closed && entry.partingSaid == 0) {
                // Set once per encounter, so later greetings end here in silence.
                entry.partingSaid = 1;
                SaySpeechLine(person, PartingLines[Lowbias32(id + now) & 3]);
                PlayVoiceClip(DealVoiceClip(VoiceClipCategory::ByeGuy, now));
                entry.lastTick = now;
                session.interactionCooldownUntil = DeadlineAfter(now, kPartingCooldownMs);
            }
            return;
        }
        if (IsPedBusy(ped) || IsTaskSlotTaken(ped)) {
            // Only the encounter changes, not the record, so nothing is saved. As closed is set
            // and partingSaid is not, a later Greet that passes CanGreet gets the parting line.
            entry.over = entry.refused = entry.closed = true;
            entry.lastTick = now;
            SaySpeechLine(person, BusyLines[Lowbias32(id + now) & 3]);
            session.interactionCooldownUntil = DeadlineAfter(now, kMemoryCooldownMs);
            return;
        }
    } else if (kind == TalkKind::Defuse) {
        // Such a key press is ignored without a line or a cooldown. A grudge of 54 can still be
        // calmed, 55 cannot.
        if (entry.defused || entry.provokedAfterDefuse || person.grudge >= 55 || person.anger == 0) return;
    } else {
        // A provocation reopens an ended encounter. The person's scenes end before the reply, so
        // their wait task is gone by the time an attack task may be given.
        entry.over = false;
        if (LifeEncounterPersonId() == id) EndLifeEncounter();
        if (BatteryScenePersonId() == id) EndBatteryEvent(false);
        if (DirectionsScenePersonId() == id) EndDirectionsEvent();
    }

    // The reply.
    const int32_t affinityBefore = person.affinity;
    const bool wasFriend = IsFriend(person);
    const std::string nameBefore = DisplayName(person);
    const int32_t pedType = static_cast<int32_t>(PedType(ped));
    const ConversationReply reply = BuildConversationReply(person, entry, kind, CanPedTalk(ped), pedType);

    VoiceClipCategory category;
    switch (kind) {
        case TalkKind::Defuse:
            category = PedHasWeapon(ped) ? VoiceClipCategory::Fearful : VoiceClipCategory::Calm;
            if (reply.calmed) WithdrawHostileTask(pool, focusPed);  // the person's attack is called off
            break;
        case TalkKind::Provoke: category = ProvocationCategory(reply, pedType); break;
        case TalkKind::Greet:
        default: category = GreetingCategory(person, entry, reply, wasFriend, pedType); break;
    }
    std::u16string clip = DealVoiceClip(category, id + conversationProcess.voiceSeedCounter + now);
    conversationProcess.voiceSeedCounter += 1;
    if (kind == TalkKind::Greet && Lowbias32(now * 7 + id) % kEasterSongOdds == 0) clip = kEasterSongClip;
    // About one provocation in four swaps the dealt clip for the curse. An arrest keeps its own
    // clip.
    if (kind == TalkKind::Provoke && !reply.arrest && (Lowbias32(now + id * 3) & 3) == 0) {
        const std::u16string_view curse = LanguageProvocationClip();
        if (!curse.empty()) clip = curse;
    }
    PlayVoiceClip(clip);

    int32_t honor = 0;
    // A provocation costs honor only if affinity really fell, so a person already at -100 costs
    // nothing. ChangeHonor turns -1 into a loss of 2 and +1 into a gain of 4, and ignores 0.
    if (kind == TalkKind::Provoke && person.affinity < affinityBefore) {
        honor = -1;
    } else if (reply.newlyAcquainted || reply.newlyFriend) {
        honor = 1;
    }
    ChangeHonor(honor);
    if (HasDisclosure(person, kDisclosureName)) EnsureFamily(id);
    // Ordinary news: an insult costs 8 affinity with each living person linked to this one and
    // wins 4 with a rival. A good deed earns 6 and costs 3.
    if (honor != 0) SpreadNetworkNews(worldRecord, id, honor < 0, false);

    entry.lastTick = now;
    session.interactionCooldownUntil = DeadlineAfter(now, kReplyCooldownMs);
    SaySpeechLine(person, reply.line);
    saveDirty = 1;
    phoneSession.phoneRedraw = 1;
    if (reply.contactLost) ShowNotice(TranslateFormat("PHONE_CONTACT_REMOVED", nameBefore));
    if (reply.arrest) Arrest();

    HostPedFaceEntity(ped, player);
    HostPedSetFaceTime(ped);
    // An attacker gets its attack task below instead, and a person whose task slot is taken keeps
    // what it is doing.
    if (reply.result != ReplyResult::Attacks && !IsTaskSlotTaken(ped)) {
        const int32_t gesture = reply.result == ReplyResult::Refused ? kGestureRefused
                                : reply.result == ReplyResult::Ended ? kGestureEnded
                                                                     : kGestureTalk;
        PlayGesture(pool, focusPed.poolIndex, focusPed.generation, focusPed.model, gesture);
    }
    if (reply.newlyFriend) {
        ShowNotice(kNewFriendNotice);
    } else if (reply.newlyAcquainted) {
        ShowNotice(kNewContactNotice);
    }
    if (reply.result == ReplyResult::Attacks) {
        // Provoke has already ended the scene and Greet has stopped at the hint, so this serves a
        // Defuse that is answered with an attack. It goes first because ending the scene takes
        // back the wait task.
        if (BatteryScenePersonId() == id) EndBatteryEvent(false);
        GiveAttackTask(ped, player, false);
    }
    // Last, so that one save holds the reply, the honor and the news together.
    SaveArchive();
    WriteLogLine("WALK SOCIAL identity=" + std::to_string(id) + " journal=" + (person.isContact ? "1" : "0"));
}
