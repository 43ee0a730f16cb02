/*
 * Range and uniqueness checks for archive records. The Is functions keep no state and only return
 * a verdict, so the caller raises the error. RelativeSlots does keep state: one flag per family
 * origin and role, set as persons are taken in turn.
 */
#include "plugin/population/archive_rules.h"

namespace {

constexpr size_t kRoles = static_cast<size_t>(kMaxFamilyRole) + 1;

}  // namespace

RelativeSlots::RelativeSlots(uint32_t personCount) : taken((static_cast<size_t>(personCount) + 1) * kRoles) {}

bool RelativeSlots::Take(const PersonRecord& p) {
    if (p.familyOrigin == 0) return true;
    // One row of kRoles flags per origin id. The index is unchecked, so origin and role must have
    // passed their range checks before.
    const size_t slot = static_cast<size_t>(p.familyOrigin) * kRoles + static_cast<size_t>(p.familyRole);
    if (taken[slot]) return false;
    taken[slot] = true;
    return true;
}

bool IsAppointmentInRange(const Appointment& a, uint32_t personCount) {
    return a.personId != 0 && a.personId <= personCount && a.state <= kMaxAppointmentState &&
           a.msUntilDue <= kMaxMsUntilDue && a.msWaitWindow <= kMaxMsWaitWindow && IsValidWorldPosition(a.x, a.y, a.z) &&
           a.activity <= kMaxActivityKind;
}

bool IsFirstAppointmentOf(std::span<const Appointment> earlier, uint32_t personId) {
    for (const Appointment& other : earlier) {
        if (other.personId == personId) return false;
    }
    return true;
}

bool IsMailInRange(const MailRecord& m, uint32_t previousId, uint32_t nextMailId, uint32_t personCount) {
    // Ids rise strictly: after 4, with nextMailId 9, only 5 to 8 pass. Subject may be 0, from may
    // not.
    return m.id > previousId && m.id < nextMailId && m.from != 0 && m.from <= personCount && m.subject <= personCount &&
           m.kind <= kMaxMailKind && m.time <= kMaxWorldMinute && IsMailTextInRange(m.text);
}

bool IsMailTextInRange(const std::string& text) {
    if (text.empty() || text.size() > kMaxMailTextBytes) return false;
    for (char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and
        // rejected.
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

bool IsWorldStateInRange(int32_t honor, uint64_t savedAt) {
    return honor >= kMinHonor && honor <= kMaxHonor && savedAt <= kMaxSavedAt;
}

bool IsSocialWorldInRange(uint64_t worldMinutes, uint32_t nextMailId) {
    return worldMinutes <= kMaxWorldMinute && nextMailId != 0 && nextMailId <= kMaxNextMailId;
}
