// The ranges of the world record that the save archive holds it to, each stated once. The reader
// refuses an archive that breaks one with its own message and the writer refuses the world with
// its own, so a world the writer takes always reads back. Every rule is a plain predicate; the
// messages stay with the reader and the writer, which also check what only concerns the text
// (a token that is no number, a flag token above 1, a count in a header, the order of ids).
//
// The rules of a person and of a link are inline: they run for every one of up to 32,768 persons
// and 65,536 links, and the reader checks a person's social ranges after every group of tokens.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "plugin/host/entity.h"
#include "plugin/host/position.h"
#include "plugin/population/world.h"

// The bounds beside the enumerations' kMax* (world.h). The minima are 0 unless one is named.
inline constexpr uint32_t kMaxCounter = 1000000;         // timesMet, encounters, talks, meetings, ...
inline constexpr uint32_t kMaxWorldDay = 1000000;        // lastDailyMessageDay
inline constexpr uint32_t kMaxWorldMinute = 1000000000;  // worldMinutes, and the minutes stored from it
inline constexpr uint32_t kMaxNextMailId = 1000000000;
inline constexpr uint64_t kMaxSavedAt = 4102444800ull;   // Unix seconds: 2100-01-01
inline constexpr uint32_t kMaxMsUntilDue = 3600000;
inline constexpr uint32_t kMaxMsWaitWindow = 600000;
inline constexpr float kMaxHealth = 10000.0f;
inline constexpr uint32_t kMaxArea = 255;
inline constexpr int32_t kMinAffinity = -100, kMaxAffinity = 100;
inline constexpr int32_t kMinHonor = -100, kMaxHonor = 100;
inline constexpr uint32_t kMaxAnger = 100;
inline constexpr uint32_t kMaxGrudge = 100;
inline constexpr uint32_t kMaxProvocations = 255;
inline constexpr uint32_t kMaxRomanceStage = 3;
inline constexpr uint32_t kMaxMemoryFlags = 255;
inline constexpr uint32_t kAllHelpsGiven = (2u << static_cast<uint32_t>(kMaxSideEventKind)) - 1;  // a bit per kind

// A counter of a person grown by amount, kept within what the archive accepts.
inline uint32_t AddToCounter(uint32_t value, uint32_t amount) { return std::min(value + amount, kMaxCounter); }

inline bool IsValidPoint(const Vec3& p) { return IsValidWorldPosition(p.x, p.y, p.z); }

// A person record, in parts, in the order the reader meets its fields. `personCount` is the
// number of persons of the archive (at most kMaxPersons).

// The id is the index + 1; timesMet is a counter.
inline bool IsIdentityInRange(const PersonRecord& p, uint32_t index) {
    return p.id == index + 1 && p.timesMet <= kMaxCounter;
}

// Position, heading, health and area; model and pedType both -1 for a person never seen and
// without presence, else a street model and a street ped type.
inline bool IsPresenceInRange(const PersonRecord& p) {
    if (!IsValidPoint(p.position) || !std::isfinite(p.heading)) return false;
    if (!(p.health >= 0.0f && p.health <= kMaxHealth) || p.area > kMaxArea) return false;
    if (!p.hasPresence && p.model == -1) return p.pedType == -1;
    return p.model >= 0 && p.model <= kMaxStreetModel && p.pedType >= kFirstStreetPedType && p.pedType <= kLastStreetPedType;
}

// The counters, enumerations and bit sets from disclosures to householdKind. A field not read yet
// holds its default, which is in range, so the reader checks this after every group of tokens.
inline bool IsSocialInRange(const PersonRecord& p, uint32_t personCount) {
    return p.disclosures <= kDisclosureAll && p.affinity >= kMinAffinity && p.affinity <= kMaxAffinity &&
           p.anger <= kMaxAnger && p.encounters <= kMaxCounter && p.lastResult <= kMaxReplyResult &&
           p.talks <= kMaxCounter && p.meetings <= kMaxCounter && p.batteryHelps <= kMaxCounter &&
           p.lastInteraction <= kMaxInteractionKind && p.robbed <= 1 && p.helpsGiven <= kAllHelpsGiven &&
           p.grudge <= kMaxGrudge && p.newsSubject <= personCount && p.newsKind <= kMaxNewsKind &&
           p.provocations <= kMaxProvocations && p.blocked <= 1 && p.feud <= 1 && p.romanceStage <= kMaxRomanceStage &&
           p.goodDates <= kMaxCounter && p.homeVisits <= kMaxCounter && p.datesAtLastVisit <= p.goodDates &&
           p.childStage <= kMaxChildStage && p.childWaitMinutes <= kChildWaitMinutes &&
           p.householdKind <= kMaxHouseholdKind;
}

// A contact has told the player its name.
inline bool IsContactInRange(const PersonRecord& p) { return !p.isContact || HasDisclosure(p, kDisclosureName); }

// No origin and no role; or an earlier origin that is no relative itself, and a role from Mother
// to Child. `persons` begins with every record before p, and p's id is in range.
inline bool IsFamilyInRange(const PersonRecord& p, const std::vector<PersonRecord>& persons) {
    if (p.familyOrigin == 0) return p.familyRole == FamilyRole::Self;
    return p.familyOrigin < p.id && p.familyRole >= FamilyRole::Mother && p.familyRole <= kMaxFamilyRole &&
           persons[p.familyOrigin - 1].familyOrigin == 0;
}

// One relative per role in an origin's family: Take is false for a relative whose origin and role
// were taken before. A person without an origin always passes.
struct RelativeSlots {
    explicit RelativeSlots(uint32_t personCount);
    bool Take(const PersonRecord& p);
    std::vector<bool> taken;
};

// The fields of the routine line: three valid points and its counters.
inline bool IsRoutineInRange(const PersonRecord& p) {
    return IsValidPoint(p.homePoint) && IsValidPoint(p.workPoint) && IsValidPoint(p.hangoutPoint) &&
           p.lastDailyMessageDay <= kMaxWorldDay && p.textEffectMinute <= kMaxWorldMinute &&
           p.goodOutings <= kMaxCounter && p.memoryFlags <= kMaxMemoryFlags && p.busyUntilMinute <= kMaxWorldMinute;
}

bool IsAppointmentInRange(const Appointment& a, uint32_t personCount);
// At most one appointment per person: none of the earlier ones is for this person.
bool IsFirstAppointmentOf(std::span<const Appointment> earlier, uint32_t personId);

// 1 <= a < b <= personCount and a known kind. A pair twice: HasDuplicatePair (connections.h).
inline bool IsConnectionInRange(const ConnectionRecord& c, uint32_t personCount) {
    return c.a != 0 && c.a < c.b && c.b <= personCount && c.kind <= kMaxConnectionKind;
}

// A message that follows the one with id `previousId` (0 before the first).
bool IsMailInRange(const MailRecord& m, uint32_t previousId, uint32_t nextMailId, uint32_t personCount);
// 1 to kMaxMailTextBytes bytes, none below 0x20: a text that SanitizeText (core/text.h) leaves as
// it is, told without making the sanitised copy.
bool IsMailTextInRange(const std::string& text);

// The values of the WORLD line.
bool IsWorldStateInRange(int32_t honor, uint64_t savedAt);
// The values of the LIFE line.
bool IsSocialWorldInRange(uint64_t worldMinutes, uint32_t nextMailId);
