#include "plugin/social/consequences.h"

#include <algorithm>

#include "plugin/core/ticks.h"
#include "plugin/media/audio.h"
#include "plugin/social/feuds.h"
#include "plugin/social/messages.h"

namespace {
constexpr int32_t kKillHonor = -4;
// A contact who has just written about a subject writes again about it only after this long.
constexpr uint64_t kNewsMailGapMinutes = 30;

// The newest stored message is this person's word about the same subject, at most 30 minutes old.
bool HasFreshNewsMail(const WorldRecord& world, uint32_t personId, uint32_t subject) {
    if (world.mail.empty()) return false;
    const MailRecord& newest = world.mail.back();
    return newest.from == personId && newest.subject == subject &&
           world.worldMinutes <= newest.time + kNewsMailGapMinutes;
}
}  // namespace

void HandlePersonKilledByPlayer(uint32_t personId) {
    if (personId == 0 || personId > PersonCount(worldRecord)) return;
    SpreadNetworkNews(worldRecord, personId, true, true);
    const PersonRecord& dead = worldRecord.persons[personId - 1];
    if (dead.disclosures & kDisclosureName) StartFeuds(dead);
    ChangeHonor(kKillHonor);
}

void ChangeHonor(int32_t delta) {
    if (delta == 0) return;
    const int32_t step = delta > 0 ? 4 * delta : 2 * delta;
    worldRecord.honor = std::clamp(worldRecord.honor + step, -100, 100);
    // Cued even when the clamp left honor where it was: the player did the deed all the same.
    CueHonorSound(audioSession, delta, NowTick());
    saveDirty = 1;
}

void SpreadNetworkNews(WorldRecord& world, uint32_t subject, bool bad, bool severe) {
    const uint32_t count = PersonCount(world);
    severe = bad && severe;  // only bad news can be severe
    for (const ConnectionRecord& link : world.connections) {
        uint32_t other = 0;
        if (link.a == subject) other = link.b;
        else if (link.b == subject) other = link.a;
        if (other == 0 || other > count) continue;
        PersonRecord& person = world.persons[other - 1];
        if (!person.alive) continue;
        int32_t d = bad ? (severe ? -25 : -8) : 6;
        if (link.kind == ConnectionKind::Rival) d = -(d / 2);
        person.affinity = std::clamp(person.affinity + d, -100, 100);
        person.newsSubject = subject;
        if (d < 0) {
            person.grudge = std::min<uint32_t>(person.grudge + static_cast<uint32_t>(-d), 100);
            person.anger = std::min<uint32_t>(person.anger + (severe ? 18 : 4), 100);
            person.newsKind = severe ? NewsKind::SeverelyHarmed : NewsKind::Harmed;
        } else {
            person.newsKind = NewsKind::Helped;
        }
        if (person.isContact && !HasFreshNewsMail(world, other, subject)) {
            AddMail(world, other, d >= 0 ? "MAIL_NETWORK_THANKS" : "MAIL_NETWORK_WARNING", false, MailKind::NetworkNews,
                    subject, false);
        }
    }
}
