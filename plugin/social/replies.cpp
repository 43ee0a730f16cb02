/*
 * Works out what a person in the street answers to one turn of talk and how that turn changes its
 * feelings. BuildConversationReply is the way in: it turns the ped type into a voice class, lets a
 * blocked person refuse, and hands the turn to Defuse, Provoke or Greet, which fill one
 * ConversationReply while changing the PersonRecord and the EncounterState. Lines come from fixed
 * tables by a hashed seed, so equal state gives equal lines. The EncounterState must be kept
 * through the encounter, because turns, the turn limit and the once-only flags build up in it.
 */
#include "plugin/social/replies.h"

#include <algorithm>

#include "plugin/core/lowbias32.h"
#include "plugin/population/archive_rules.h"
#include "plugin/population/family.h"

// Picked with seed & 15, so the table must keep exactly 16 entries.
const char* const FarewellLines[16] = {
    "Ocakta yemek var, yakmadan eve yetiseyim. Gorusuruz!",
    "Muhabbet guzel de ise gec kaldim. Sonra devam ederiz.",
    "Cocugu almaya gidecegim. Kendine iyi bak.",
    "Otobusu kacirmayayim. Bir ara yine konusuruz.",
    "Market kapanmadan yetismem lazim. Gorusuruz.",
    "Annem beni bekliyor. Simdilik musade isteyeyim.",
    "Vardiyam basliyor. Yine denk geliriz.",
    "Basim agriyor, bugun pek konusasim yok.",
    "Komsuya soz verdim, ona bir ugrayacagim.",
    "Karnim zil caliyor. Bir seyler yiyip geleyim.",
    "Eve misafir gelecek. Hazirlik yapmam lazim.",
    "Bir arkadasi bekletiyorum. Sonra gorusuruz.",
    "Faturalari yatirmam gerekiyor. Gec kalmayayim.",
    "Bugun biraz yalniz yurusem iyi olacak.",
    "Camasirlar makinede kaldi. Kosayim ben.",
    "Randevum var. Muhabbeti baska zaman tamamlayalim.",
};

// For a civilian whose name the player hasn't been told; the other classes greet from
// ClassGreetings.
const char* const StrangerGreetings[6] = {
    "Selam dostum. Nasil gidiyor?",
    "Iyi gunler! Mahallede bir tur mu atiyorsun?",
    "Selam. Bugun sokaklar hareketli.",
    "Hey, nasil gidiyor?",
    "Merhaba. Bir sey mi soracaktin?",
    "Selam dostum. Hava almaya mi ciktin?",
};

// Picked with s & 3, as are FriendGreetings and CalmLines: a change of their size needs a change
// of the mask.
const char* const KnownGreetings[4] = {
    "CJ, yine denk geldik! Nasilsin?",
    "Hey CJ! Uzun zaman oldu.",
    "CJ, mahallede haber var mi?",
    "Bak kim gelmis! Nasil gidiyor CJ?",
};

const char* const FriendGreetings[4] = {
    "CJ! Dostum, seni gormek iyi geldi!",
    "Kardesim CJ! Keyfin yerinde mi?",
    "CJ, iyi ki denk geldik. Neler yapiyorsun?",
    "Hey dostum! Bugun nasil gidiyor?",
};

const char* const PartnerGreetings[3] = {
    "Askim! Seni gormek ne guzel.",
    "Hey yakisikli! Seni ozledim.",
    "CJ, bugun de gelmissin. Cok sevindim.",
};

// SmallTalk relies on two positions: entry 11 is kept for friends, and entry 6 takes its place for
// the rest.
const char* const SmallTalkLines[12] = {
    "Sen de benim gibi mahallede tur atiyorsun galiba.",
    "Dun komsu kedisini ariyordu. Kedi de adamin arabasinda uyuyormus!",
    "Az once birinin arabasi kendi kendine kaydi. Adam pesinden kostu!",
    "Is bitiyor, evde yine is cikiyor. Her gun ayni kosturmaca.",
    "Buralarda her gun bir tuhaflik. Sen de alistin mi?",
    "Bir sey soracak gibisin CJ. Ne oldu?",
    "Benim gibi sakin bir gun isteyen cok kisi vardir.",
    "Mahalledeki dukkan yine el degistirmis. Duydun mu?",
    "Sen de hava almaya cikmissin. Ben de onu yapiyorum.",
    "Otobuse yetisecegim diye kostum, yanlis yone gidiyormusum!",
    "Bazen gune hic baslamasam diyorum. Isler birikiyor.",
    "Bir gun isim duserse sana sorabilir miyim, dostum?",  // friends only
};
// The tone of the SmallTalkLines entry at the same index; both tables must be reordered together.
const uint32_t SmallTalkTones[12] = {6, 3, 4, 5, 5, 7, 0, 4, 6, 3, 5, 8};

const char* const CalmLines[4] = {
    "Tamam, uzatmayalim. Sen yoluna, ben yoluma.",
    "Peki CJ. Bir daha boyle konusma.",
    "Anlastik. Biraz sakinlik iyi gelir.",
    "Tamam, meseleyi burada kapatalim.",
};

// Used while the anger is still under 50; from 50 on the last warning is said instead.
const char* const InsultLines[6] = {
    "Derdin ne senin? Yoluna baksana!",
    "Tanimadigin insanla boyle konusma.",
    "Baska eglencen yok mu senin?",
    "Agzindan cikana dikkat et.",
    "Bugun benimle ugrasma!",
    "Hadi, isine bak. Basimi agritma.",
};

const char* const AttackLines[3] = {
    "Yeter artik! Sen kasindin!",
    "Gel buraya! Simdi hesaplasacagiz.",
    "O lafi sana yedirecegim!",
};

// Rows in VoiceClass order: Civilian, Police, Gang, Street, Emergency.
const char* const ClassGreetings[5][2] = {
    {nullptr, nullptr},
    {"Gunaydin. Bir sorun mu var?", "Sokaklar bugun sakin degil. Dikkatli ol."},
    {"Hey, kimsin sen? Burasi bizim mahalle.", "Ne ariyorsun burada?"},
    {"Merhaba. Bir sey mi lazim?", "Selam. Vaktin var mi?"},
    {"Gorev basindayiz. Bir sorun mu var?", "Yardim lazimsa soyle, isimizi yapiyoruz."},
};

// A null row means the class has no small talk of its own, and SmallTalk falls back to the shared
// lines. Where a class has a single line it stands twice, because both columns can be read.
const char* const ClassSmallTalk[5][2] = {
    {nullptr, nullptr},
    {"Devriye uzun suruyor. Sen burada ne yapiyorsun?", "Bir sey gorursen bana soyle. Bu mahalle emanet."},
    {"Mahallede gozum uzerinde. Bir sey olursa duyarim.", "Dikkat et, buralarda herkes birbirini tanir."},
    {"Sokakta gunler uzun. Insan yalniz kaliyor.", "Sokakta gunler uzun. Insan yalniz kaliyor."},
    {nullptr, nullptr},
};

// Every row is filled, as an acquaintance of any class can be puzzled by a first provocation.
const char* const FirstProvokeLines[5][2] = {
    {"CJ? Neyin var senin, ne oluyor boyle?", "Bu ne simdi? Seni anlayamiyorum."},
    {"CJ? Ciddi misin sen? Bunu bir daha yapma.", "CJ? Ciddi misin sen? Bunu bir daha yapma."},
    {"Ne bu simdi? Dalga mi geciyorsun benimle?", "Ne bu simdi? Dalga mi geciyorsun benimle?"},
    {"Neden boyle yapiyorsun? Sana bir sey yapmadim.", "Neden boyle yapiyorsun? Sana bir sey yapmadim."},
    {"Ciddi misin? Biz burada is yapiyoruz.", "Ciddi misin? Biz burada is yapiyoruz."},
};

// Provoke reads only the police and gang rows, so the null ones never reach a reply.
const char* const ProvokeWarnings[5][2] = {
    {nullptr, nullptr},
    {"Beni sinama. Bu son uyari.", "Polisle dalga gecilmez. Geri cekil."},
    {"Sabrimi tasirma. Bir daha deneme.", "Beni test etme. Pisman olursun."},
    {nullptr, nullptr},
    {nullptr, nullptr},
};

// A police officer arrests instead of breaking off.
const char* const BreakLines[5][2] = {
    {"Yeter artik. Seninle bir daha konusmak istemiyorum.", "Numarami sil, beni bir daha arama."},
    {nullptr, nullptr},
    {"Bitti. Seninle konusmuyorum artik.", "Bu mahallede sana yer yok. Uzak dur."},
    {"Yeter. Beni rahat birak.", "Yeter. Beni rahat birak."},
    {"Bu kadar yeter. Bizi rahat birak.", "Bu kadar yeter. Bizi rahat birak."},
};

// No row may be null here: a blocked person of any class answers from this table.
const char* const RefusalLines[5][2] = {
    {"Seninle konusmuyorum.", "Beni rahat birak."},
    {"Seninle isim yok. Uzaklas.", "Seninle isim yok. Uzaklas."},
    {"Defol git.", "Seni duymuyorum bile."},
    {"Lutfen git.", "Lutfen git."},
    {"Isimize engel olma.", "Isimize engel olma."},
};

namespace {



// Converts before a subtraction, so that the result can go below zero instead of wrapping.
int32_t Signed(uint32_t value) { return static_cast<int32_t>(value); }

// The grudge keeps a floor under the anger.
uint32_t AngerFloor(const PersonRecord& person) { return person.grudge * 3 / 5; }

// Everything in signed arithmetic: a calming on anger 0 must stay 0, not wrap to the top.
void ApplyMoodChange(PersonRecord& person, int32_t da, int32_t dg) {
    // da moves the affinity and dg the anger; either may be negative.
    person.affinity = std::clamp(person.affinity + da, -100, 100);
    const int32_t anger = std::clamp(Signed(person.anger) + dg, 0, 100);
    // Anger 10 lowered by 25 is clamped to 0, but a grudge of 30 lifts it back to its floor of 18.
    // A caller that changes the grudge too must do so first, or the old floor is used.
    person.anger = std::max(AngerFloor(person), static_cast<uint32_t>(anger));
}

// Only ever grants the contact, never takes it away; Provoke does that. It has to run after the
// name, the talks or the affinity have changed, as it looks at their present values.
void ApplyContactRule(PersonRecord& person) {
    if (HasDisclosure(person, kDisclosureName) &&
        (person.batteryHelps != 0 || (person.talks >= 3 && person.affinity >= 16))) {
        person.isContact = true;
    }
}

void RecordTalk(PersonRecord& person, uint32_t points, InteractionKind kind) {
    person.talks = AddToCounter(person.talks, points);
    person.lastInteraction = kind;
    ApplyContactRule(person);
}

const char* PickFarewellExcuse(uint32_t seed) { return FarewellLines[seed & 15]; }

// The enum value is the row number, so the order of VoiceClass and that of all class tables must
// match.
uint32_t ClassIndex(VoiceClass voiceClass) { return static_cast<uint32_t>(voiceClass); }

const char* PickRefusalLine(VoiceClass voiceClass, uint32_t seed) {
    return RefusalLines[ClassIndex(voiceClass)][seed & 1];
}

// Taking the table by reference to its full type makes the compiler check the 5 by 2 shape. The
// result is null for an empty row, so callers must avoid or test those rows before using it as
// text.
const char* ClassLine(const char* const (&table)[5][2], VoiceClass voiceClass, uint32_t seed) {
    return table[ClassIndex(voiceClass)][seed & 1];
}

// Three stays for the police; the others break between 2 and 5 provocations by class and nature.
uint32_t BreakThreshold(const PersonRecord& person, VoiceClass voiceClass) {
    if (voiceClass == VoiceClass::Police) return 3;
    int32_t base = 3;
    if (voiceClass == VoiceClass::Gang) base = 2;
    if (voiceClass == VoiceClass::Street || voiceClass == VoiceClass::Emergency) base = 4;
    const Temperament temperament = GetTemperament(person);
    // The extra 0 or 1 is hashed from the id, so one person keeps the same threshold from one
    // provocation to the next.
    int32_t t = base + static_cast<int32_t>(Lowbias32(person.id * 7 + 3) & 1);
    if (temperament == Temperament::Hothead) t -= 1;
    if (temperament == Temperament::Warm) t += 1;
    // A hothead of a gang with no extra gets 2 - 1 = 1, raised to 2; a warm person of the street
    // with the extra gets 4 + 1 + 1 = 6, cut to 5. The lower bound also means that a first
    // provocation never breaks off.
    return static_cast<uint32_t>(std::clamp(t, 2, 5));
}

// Goes into the score of FirstGreeting, where 5 is needed to be accepted: this alone can decide a
// first meeting.
int32_t TemperamentBonus(Temperament temperament) {
    switch (temperament) {
        case Temperament::Warm: return 25;
        case Temperament::Easy: return 10;
        case Temperament::Reserved: return -6;
        case Temperament::Hothead: return -18;
    }
    return 0;
}

// Ends the encounter whether or not the person calms down enough. The defused mark it leaves makes
// a later provocation in the same encounter weigh much more.
void Defuse(PersonRecord& person, EncounterState& encounter, uint32_t s, ConversationReply& reply) {
    encounter.defused = true;
    // A grudge weakens the calming: with grudge 60 it takes off 24 - 10 = 14, so anger 50 falls to
    // 36, which is also the floor for that grudge. Even grudge 100 leaves 8 to take off.
    const int32_t r = 24 - Signed(person.grudge / 6);
    const int32_t anger = Signed(person.anger);
    person.anger = std::max(AngerFloor(person), static_cast<uint32_t>(anger > r ? anger - r : 0));
    reply.calmed = person.anger < 46;
    reply.line = CalmLines[s & 3];
    reply.result = ReplyResult::Ended;
    reply.over = true;
    encounter.over = true;
    // Set here because BuildConversationReply returns right after a calming and doesn't reach its
    // own assignment.
    person.lastResult = ReplyResult::Ended;
}

void Provoke(PersonRecord& person, EncounterState& encounter, VoiceClass voiceClass, bool mayAttack, uint32_t s,
             ConversationReply& reply) {
    // This and wasBlocked are read before anything changes, since a break further down clears the
    // disclosures and sets blocked.
    const bool nameKnown = HasDisclosure(person, kDisclosureName);
    const bool wasBlocked = person.blocked != 0;
    const bool pad = encounter.defused;  // provoked after being calmed
    if (pad) encounter.provokedAfterDefuse = true;
    person.provocations = std::min(person.provocations + 1, 255u);
    person.romanceStage = 0;
    // Raised before the mood change, which uses the new grudge for both amounts and for the floor.
    // From zero, a plain provocation gives grudge 14, affinity -17 and anger 25 + 2 = 27; after a
    // calming it gives grudge 36, affinity -19 and anger 47.
    person.grudge = std::min(person.grudge + (pad ? 36u : 14u), 100u);
    ApplyMoodChange(person, -(16 + Signed(person.grudge / 10)), (pad ? 40 : 25) + Signed(person.grudge / 5));
    person.lastInteraction = InteractionKind::Provoked;
    encounter.closed = true;
    encounter.partingSaid = 1;

    const Temperament temperament = GetTemperament(person);
    // A hothead attacks from anger 25, so the 27 of a first provocation is enough for a stranger
    // of that nature; others need 65, or 50 once calmed and provoked again.
    bool attacks = mayAttack && (person.anger >= 65 || (pad && person.anger >= 50) ||
                                 (temperament == Temperament::Hothead && person.anger >= 25));
    // The first provocation ever of an acquaintance only puzzles it.
    const bool first = nameKnown && !wasBlocked && person.provocations == 1;
    if (first) attacks = false;
    reply.result = attacks ? ReplyResult::Attacks : ReplyResult::Refused;

    // A person already blocked can't break a second time, so the contact is lost and the arrest
    // made only on the provocation that crosses the threshold.
    const bool broke = !wasBlocked && person.provocations >= BreakThreshold(person, voiceClass);
    if (broke && voiceClass == VoiceClass::Police) {
        reply.arrest = true;
        // Cleared along with the result, because the final encounter.over still looks at it.
        attacks = false;
        reply.result = ReplyResult::Refused;
    }
    if (broke) {
        person.blocked = 1;
        if (nameKnown) {
            // The person takes back everything it told; only a contact leaves the phone.
            person.disclosures = 0;
            // contactLost is reported only if there was a contact to lose.
            if (person.isContact) {
                person.isContact = false;
                reply.contactLost = true;
            }
        }
    }

    // The order matters: an arrest outranks all else, and a fresh break outranks an attack, so a
    // person who breaks off and attacks at once says the break line while the result stays
    // Attacks.
    if (reply.arrest) {
        reply.line = kArrestLine;
    } else if (wasBlocked) {
        reply.line = attacks ? AttackLines[s % 3] : PickRefusalLine(voiceClass, s);
    } else if (broke) {
        reply.line = ClassLine(BreakLines, voiceClass, s);
    } else if (attacks) {
        reply.line = AttackLines[s % 3];
    } else if (first) {
        reply.line = ClassLine(FirstProvokeLines, voiceClass, s);
    } else if (voiceClass == VoiceClass::Police || voiceClass == VoiceClass::Gang) {
        reply.line = ClassLine(ProvokeWarnings, voiceClass, s);
    } else {
        // Only civilians, street people and emergency crews get this far.
        reply.line = person.anger < 50 ? InsultLines[s % 6] : kLastWarningLine;
    }

    // Below anger 50, without a break, the reply leaves the talk open.
    reply.over = broke || wasBlocked || reply.arrest || person.anger >= 50;
    // An attack ends the encounter even where reply.over stays false, as with a hothead at anger
    // 27.
    encounter.over = reply.over || attacks;
}

// The person takes leave: the partner's goodbye, or an excuse.
void TakeLeave(const PersonRecord& person, uint32_t s, ConversationReply& reply) {
    // Stage 3 and above is the partner, the same bound as in the greetings and the label.
    reply.line = person.romanceStage >= 3 ? kPartnerFarewellKey : PickFarewellExcuse(s);
}

void FirstGreeting(PersonRecord& person, EncounterState& encounter, VoiceClass voiceClass, uint32_t s,
                   ConversationReply& reply) {
    // Signed throughout: an angry or disliking person must be able to fall below the bounds.
    const int32_t score =
        TemperamentBonus(GetTemperament(person)) + Signed(s % 31) - Signed(person.anger / 2) + person.affinity / 3 + 10;
    // With no anger and no affinity a hothead scores -18 + 10 = -8 plus a draw of 0 to 30, so it
    // accepts from a draw of 13. At anger 40 it starts from -28: draws up to 12 end in a refusal,
    // and higher ones in an excuse, as even 30 reaches only 2.
    if (score >= 5) {
        ApplyMoodChange(person, 7, -8);
        // Counts accepted first greetings only. IsFriend asks for three of them, and the seeds of
        // later lines use the count too.
        person.meetings = AddToCounter(person.meetings, 1);
        person.lastInteraction = InteractionKind::Talk;
        person.timesMet = AddToCounter(person.timesMet, 1);
        // The affinity has just risen by 7, which can be what a person with enough talks still
        // lacked.
        ApplyContactRule(person);
        reply.result = ReplyResult::Accepted;
        reply.lineTone = 1;
        // The name is tested first, so even a person with high affinity greets as a stranger until
        // it has introduced itself.
        if (!HasDisclosure(person, kDisclosureName)) {
            reply.line = voiceClass == VoiceClass::Civilian ? StrangerGreetings[s % 6]
                                                            : ClassLine(ClassGreetings, voiceClass, s);
        } else if (person.romanceStage >= 3) {
            reply.line = PartnerGreetings[s % 3];
        } else if (IsFriend(person)) {
            reply.line = FriendGreetings[s & 3];
        } else {
            reply.line = KnownGreetings[s & 3];
        }
        return;
    }
    // Between -15 and 4 the person leaves politely; below that it refuses. Both end the encounter.
    if (score >= -15) {
        TakeLeave(person, s, reply);
        reply.result = ReplyResult::Ended;
    } else {
        reply.line = kFirstTurnRefusalLine;
        reply.result = ReplyResult::Refused;
    }
    reply.over = true;
    encounter.over = true;
    encounter.closed = true;
}

struct FamilyStep {
    FamilyRole role;
    const char* prefix;
};
// The order in which a person tells of its relatives.
constexpr FamilyStep kFamilySteps[] = {
    // clang-format off
    {FamilyRole::Child, "Cocugumun adi "},
    {FamilyRole::Spouse, "Esimin adi "},
    {FamilyRole::Sibling, "Kardesimin adi "},
    {FamilyRole::Mother, "Annemin adi "},
    {FamilyRole::Father, "Babamin adi "},
    // clang-format on
};

// Tells of one relative per call, the first in the order of kFamilySteps not yet told, and
// remembers it in the disclosures. A person with neither spouse nor children starts with the
// sibling.
void TellOfFamily(PersonRecord& person, const Family& family, ConversationReply& reply) {
    const FamilySlot& self = family[FamilyRole::Self];
    for (const FamilyStep& step : kFamilySteps) {
        // Only spouse and child can be missing; the other roles are told of without a test.
        if (step.role == FamilyRole::Spouse && self.spouseId == 0) continue;
        if (step.role == FamilyRole::Child && self.children.empty()) continue;
        const uint32_t bit = FamilyDisclosure(step.role);
        if (HasDisclosure(person, bit)) continue;
        person.disclosures |= bit;
        reply.line = std::string(step.prefix) + family[step.role].name + ". Bir ara yine anlatirim.";
        RecordTalk(person, 2, InteractionKind::Family);
        return;
    }
    // Nothing new was told, so no talk is counted.
    reply.line = kFamilyAllToldLine;
}

void SmallTalk(PersonRecord& person, EncounterState& encounter, VoiceClass voiceClass, uint32_t s,
               ConversationReply& reply) {
    uint32_t i = s % 12;
    // The line of index 11 offers a favour among friends; anyone else gets index 6.
    if (i == 11 && !IsFriend(person)) i = 6;
    const char* classLine = ClassLine(ClassSmallTalk, voiceClass, s);
    // Even indices give way to the class's own line where there is one; odd ones keep the shared
    // line, so both kinds turn up.
    if (classLine != nullptr && i % 2 == 0) {
        reply.line = classLine;
        reply.lineTone = 0;
    } else {
        reply.line = SmallTalkLines[i];
        reply.lineTone = SmallTalkTones[i];
    }
    // Small talk counts once per encounter, so chatting on doesn't pile up the talks that contact
    // and friendship need.
    if ((encounter.flags & kEncounterSmallTalkCounted) == 0) {
        encounter.flags |= kEncounterSmallTalkCounted;
        RecordTalk(person, 1, InteractionKind::Talk);
    }
}

// Climbs one step per turn: name, job, a relative, age and background, and then small talk. A step
// already told, or one the affinity doesn't allow yet, is passed over.
void LaterGreeting(PersonRecord& person, EncounterState& encounter, VoiceClass voiceClass, uint32_t s,
                   const Family& family, ConversationReply& reply) {
    ApplyMoodChange(person, 5, -5);
    reply.result = ReplyResult::Accepted;
    const FamilySlot& self = family[FamilyRole::Self];
    if (!HasDisclosure(person, kDisclosureName)) {
        // Set before ApplyContactRule below, which grants nothing without the name.
        person.disclosures |= kDisclosureName;
        reply.line = "Bu arada, ben " + self.name + ". Memnun oldum CJ.";
        person.talks = AddToCounter(person.talks, 1);
        person.lastInteraction = InteractionKind::Talk;
        ApplyContactRule(person);
    } else if (!HasDisclosure(person, kDisclosureJob)) {
        person.disclosures |= kDisclosureJob;
        reply.line = std::string(self.job) + " olarak calisiyorum. Gecinip gidiyoruz.";
        // Name and job together give the three talks the contact rule asks for. From affinity 0,
        // an accepted greeting gives 7, the name turn 12 and the job turn 17, which passes 16: the
        // person becomes a contact on the third turn.
        person.talks = AddToCounter(person.talks, 2);
        person.lastInteraction = InteractionKind::Job;
        ApplyContactRule(person);
    } else if ((encounter.flags & kEncounterFamilyTold) == 0 && person.affinity >= 24) {
        // Set before the telling, so one encounter brings at most one relative and the next turn
        // moves on to age or small talk.
        encounter.flags |= kEncounterFamilyTold;
        TellOfFamily(person, family, reply);
    } else if (!HasDisclosure(person, kDisclosureAge) && person.affinity >= 35) {
        // Both are marked by the one sentence, which tells where the person grew up and how old it
        // is.
        person.disclosures |= kDisclosureAge | kDisclosureBackground;
        reply.line = "San Andreas'ta buyudum. " + std::to_string(self.age) + " yasindayim; daha yapacak cok is var.";
        RecordTalk(person, 2, InteractionKind::Talk);
    } else {
        SmallTalk(person, encounter, voiceClass, s, reply);
    }
}

void Greet(PersonRecord& person, EncounterState& encounter, VoiceClass voiceClass, uint32_t s, const Family& family,
           ConversationReply& reply) {
    // 0 means not drawn yet. The draw is kept for the encounter, since FirstGreeting raises
    // meetings and a new draw could give another limit.
    if (encounter.turnLimit == 0) {
        // Gives 2 to 5 turns, or 4 to 7 for a friend.
        encounter.turnLimit = (Lowbias32(person.meetings * 17 + person.id) & 3) + (IsFriend(person) ? 4 : 2);
    }
    // The turn in progress is already counted, so a limit of 2 means one real answer and then the
    // farewell. A grudge of 50 sends the person off even on the first turn.
    if (encounter.turns >= encounter.turnLimit || person.grudge >= 50) {
        TakeLeave(person, s, reply);
        reply.result = ReplyResult::Ended;
        reply.over = true;
        encounter.over = true;
        encounter.closed = true;
        return;
    }
    if (encounter.turns == 1) {
        FirstGreeting(person, encounter, voiceClass, s, reply);
    } else {
        LaterGreeting(person, encounter, voiceClass, s, family, reply);
    }
}

}  // namespace

// Any type outside the listed ones, negative values included, speaks as a civilian.
VoiceClass VoiceClassOfPedType(int32_t pedType) {
    if (pedType == 6) return VoiceClass::Police;
    if ((pedType >= 7 && pedType <= 17) || pedType == 20) return VoiceClass::Gang;
    if (pedType == 21 || pedType == 22) return VoiceClass::Street;
    if (pedType == 18 || pedType == 19) return VoiceClass::Emergency;
    return VoiceClass::Civilian;
}

// Worked out afresh on each call and stored nowhere, so a friendship is gone as soon as anger
// reaches 45 or grudge 40.
bool IsFriend(const PersonRecord& person) {
    return person.affinity >= 55 && person.meetings >= 3 && person.talks >= 8 && person.anger < 45 &&
           person.grudge < 40;
}

// Derived from the id and never saved. A change to the constant or the hash would give existing
// persons another nature; the mask allows the values 0 to 3.
Temperament GetTemperament(const PersonRecord& person) {
    return static_cast<Temperament>(Lowbias32(person.id ^ 0xAC731u) & 3);
}

// The first match wins: a friend is shown as such before being a contact, and a strained contact
// as strained.
const char* GetRelationshipLabel(const PersonRecord& person) {
    if (person.romanceStage >= 3) return "Sevgili";
    if (person.romanceStage == 2) return "Ilgi duyuyor";
    if (IsFriend(person)) return "Arkadas";
    if (person.affinity < -20) return "Araniz gergin";
    if (person.isContact) return "Tanidik";
    return kStrangerKey;
}

ConversationReply BuildConversationReply(PersonRecord& person, EncounterState& encounter, TalkKind kind, bool mayAttack,
                                         int32_t pedType) {
    ConversationReply reply;
    const VoiceClass voiceClass = VoiceClassOfPedType(pedType);
    // A blocked person's refusal changes nothing, neither turns nor encounters, so asking again
    // gives the same line. Provoking goes on to the full path, where it may still lead to an
    // attack.
    if (person.blocked != 0 && kind != TalkKind::Provoke) {
        reply.line = PickRefusalLine(voiceClass, Lowbias32(person.id * 131 + person.encounters));
        reply.result = ReplyResult::Refused;
        return reply;
    }

    // Taken before the handlers run, so that the end can report only what this turn brought about.
    const bool wasContact = person.isContact;
    const bool wasFriend = IsFriend(person);
    // Read before turns and encounters are raised below; their rise gives the next turn a new
    // seed.
    const uint32_t s = Lowbias32(encounter.turns * 7 + person.meetings * 23 + person.id * 131 + person.encounters);
    const Family family = GetFamily(person);

    // A calming uses up no turn and isn't counted as an encounter.
    if (kind == TalkKind::Defuse) {
        Defuse(person, encounter, s, reply);
        return reply;
    }

    // Raised before Greet, which takes turn 1 as the first greeting.
    encounter.turns += 1;
    person.encounters = AddToCounter(person.encounters, 1);
    if (kind == TalkKind::Provoke) {
        Provoke(person, encounter, voiceClass, mayAttack, s, reply);
    } else {
        Greet(person, encounter, voiceClass, s, family, reply);
    }

    person.lastResult = reply.result;
    // Overrides whatever tone the greeting chose, for a farewell and a refusal alike.
    if (kind == TalkKind::Greet && reply.over) reply.lineTone = 2;
    reply.newlyAcquainted = !wasContact && person.isContact;
    reply.newlyFriend = !wasFriend && IsFriend(person);
    return reply;
}
