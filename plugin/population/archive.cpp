/*
 * Turns a world into a line-based text archive and back, checking the same limits in both
 * directions so that what is written can be read again. ReadArchiveText moves one Cursor through
 * the sections in fixed order, fills fields that older versions lack from those they have, and
 * throws at the first broken rule. The writer emits version 11 and checks the world as it goes.
 * Given a cache, it copies the lines of unchanged persons and connections from the last complete
 * archive and switches to the new one at the very end. Both directions use number conversions
 * written for speed.
 */
#include "plugin/population/archive.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "plugin/host/entity.h"
#include "plugin/host/position.h"
#include "plugin/population/connections.h"
#include "plugin/core/text.h"

namespace {

// The upper limits here are applied by the reader and the writer alike. Lowering one makes
// existing archives with larger values unreadable.
constexpr uint32_t kCounterLimit = 1000000;
constexpr uint32_t kMinuteLimit = 1000000000;
constexpr uint64_t kSavedAtLimit = 4102444800ull;
constexpr uint32_t kMsUntilDueLimit = 3600000;
constexpr uint32_t kMsWaitWindowLimit = 600000;

// The only way the checks here report a fault. The world being read is then dropped whole.
[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// Indexed by the exponent. 10^19 is the last power that fits 64 bits.
constexpr uint64_t kPow10[20] = {1ull,
                                 10ull,
                                 100ull,
                                 1000ull,
                                 10000ull,
                                 100000ull,
                                 1000000ull,
                                 10000000ull,
                                 100000000ull,
                                 1000000000ull,
                                 10000000000ull,
                                 100000000000ull,
                                 1000000000000ull,
                                 10000000000000ull,
                                 100000000000000ull,
                                 1000000000000000ull,
                                 10000000000000000ull,
                                 100000000000000000ull,
                                 1000000000000000000ull,
                                 10000000000000000000ull};

// Gives enum values as plain numbers for the range checks.
uint32_t U(auto e) { return static_cast<uint32_t>(e); }

// ---------------------------------------------------------------------------------------------
// Reading. The cursor behaves like formatted extraction from a stream: every read first skips
// white space, numbers are taken from the current position up to the first character that cannot
// continue them, and after one failed read every later read fails too. Unlike a stream, reaching the
// end of the text right after a complete token is no failure, so the last line needs no line end.

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// Unlike the library's isdigit it depends on no locale and takes negative char values.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads from text it does not own, which must outlive it and the views that Word returns. Because
// failure sticks, a caller can read a whole group of fields and test ok once, before using them.
struct Cursor {
    const char* p;
    const char* end;
    bool failed = false;

    bool ok() const { return !failed; }
    // Returns false so that a reader can record the failure and leave in one statement.
    bool Stop() {
        failed = true;
        return false;
    }
    void SkipSpace() {
        while (p != end && IsSpace(*p)) ++p;
    }

    // Sign and magnitude of an integer token; false (and failed) without a digit or on overflow.
    bool Magnitude(bool& negative, uint64_t& magnitude) {
        if (failed) return false;
        SkipSpace();
        negative = false;
        if (p != end && (*p == '-' || *p == '+')) {
            negative = *p == '-';
            ++p;
        }
        if (p == end || !IsDigit(*p)) return Stop();
        // Nine digits always fit 32 bits; only longer numbers need the 64-bit steps.
        const char* q = p;
        uint32_t low = 0;
        // At most 999999999, which is below 2^32.
        for (int n = 0; n < 9 && q != end && IsDigit(*q); ++n, ++q) low = low * 10 + static_cast<uint32_t>(*q - '0');
        uint64_t v = low;
        for (; q != end && IsDigit(*q); ++q) {
            uint32_t digit = static_cast<uint32_t>(*q - '0');
            // Tests before multiplying whether v * 10 + digit still fits. With v =
            // 1844674407370955161 a digit of 5 gives exactly the largest 64-bit value and passes,
            // while a 6 is refused.
            if (v > (UINT64_MAX - digit) / 10) return Stop();
            v = v * 10 + digit;
        }
        magnitude = v;
        p = q;
        return true;
    }

    // Unsigned values take a minus sign the way the stream does: the magnitude is negated modulo
    // 2^bits (so such a value fails every range check but "-0").
    bool Read(uint32_t& value) {
        bool negative;
        uint64_t magnitude;
        if (!Magnitude(negative, magnitude)) return false;
        // Too large is a failure, not a cut: 4294967296 is refused and does not become 0.
        if (magnitude > std::numeric_limits<uint32_t>::max()) return Stop();
        // So "-1" gives 4294967295.
        value = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude)) : static_cast<uint32_t>(magnitude);
        return true;
    }
    bool Read(uint64_t& value) {
        bool negative;
        uint64_t magnitude;
        if (!Magnitude(negative, magnitude)) return false;
        value = negative ? 0ull - magnitude : magnitude;
        return true;
    }
    bool Read(int32_t& value) {
        bool negative;
        uint64_t magnitude;
        if (!Magnitude(negative, magnitude)) return false;
        // The negative side reaches one further: "-2147483648" is valid, "2147483648" is not. The
        // negation below is done in 64 bits because that magnitude has no positive int32_t.
        if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return Stop();
        value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
        return true;
    }

    bool Read(float& value) {
        if (failed) return false;
        SkipSpace();
        const char* next = ParseArchiveFloat(p, end, value);
        // Null means no valid number here; value is then unchanged.
        if (!next) return Stop();
        p = next;
        return true;
    }

    // A run of non-blank characters.
    bool Word(std::string_view& word) {
        if (failed) return false;
        SkipSpace();
        const char* start = p;
        while (p != end && !IsSpace(*p)) ++p;
        if (p == start) return Stop();
        // A view into the archive text, so no characters are copied.
        word = std::string_view(start, static_cast<size_t>(p - start));
        return true;
    }

    // The quoted-string form: a backslash takes the next character literally. A token that does not
    // start with a double quote is read as a plain word.
    bool Quoted(std::string& text) {
        if (failed) return false;
        SkipSpace();
        if (p == end) return Stop();
        text.clear();
        if (*p != '"') {
            std::string_view word;
            if (!Word(word)) return false;
            text.assign(word);
            return true;
        }
        ++p;
        while (true) {
            // The text ended before the closing quote. For a complete token such as "a\"b" the
            // result is the three characters a"b.
            if (p == end) return Stop();
            char c = *p++;
            if (c == '\\') {
                if (p == end) return Stop();
                c = *p++;
            } else if (c == '"') {
                return true;
            }
            text.push_back(c);
        }
    }
};

// Called again after each group of fields, while later fields still hold their defaults. It works
// because those defaults pass too, so a new field needs a default inside its range. The household
// kind is not covered and is checked by the callers.
bool RecordCheck(const Cursor& in, const PersonRecord& r) {
    return in.ok() && r.disclosures <= kDisclosureAll && r.affinity >= -100 && r.affinity <= 100 && r.anger <= 100 &&
           r.encounters <= kCounterLimit && U(r.lastResult) <= 4 && r.talks <= kCounterLimit &&
           r.meetings <= kCounterLimit && r.batteryHelps <= kCounterLimit && U(r.lastInteraction) <= 10 &&
           r.robbed <= 1 && r.helpsGiven <= 0x7F && r.grudge <= 100 && r.newsSubject <= kMaxPersons &&
           U(r.newsKind) <= 3 && r.provocations <= 255 && r.blocked <= 1 && r.feud <= 1 && r.romanceStage <= 3 &&
           r.goodDates <= kCounterLimit && r.homeVisits <= kCounterLimit && r.datesAtLastVisit <= r.goodDates &&
           U(r.childStage) <= 2 && r.childWaitMinutes <= kChildWaitMinutes;
}

bool PresenceRule(const PersonRecord& r) {
    if (!IsValidWorldPosition(r.position.x, r.position.y, r.position.z) || !std::isfinite(r.heading)) return false;
    // Written as a negated range so that a NaN health, for which both comparisons are false, is
    // refused.
    if (!(r.health >= 0.0f && r.health <= 10000.0f) || r.area > 255) return false;
    // Someone without a presence may lack a model, but then the ped type must be -1 as well. In
    // the other cases both must lie in the street ranges.
    if (!r.hasPresence && r.model == -1) return r.pedType == -1;
    return r.model >= 0 && r.model <= kMaxStreetModel && r.pedType >= kFirstStreetPedType && r.pedType <= kLastStreetPedType;
}

bool ValidPoint(const Vec3& p) { return IsValidWorldPosition(p.x, p.y, p.z); }

// Stores the number without a range check; the caller compares it with the last valid value
// through U.
template <typename E>
bool ReadEnum(Cursor& in, E& value) {
    uint32_t raw = 0;
    bool ok = in.Read(raw);
    value = static_cast<E>(raw);
    return ok;
}

// Keeps the raw number, so that the caller can refuse a 2 instead of taking it as true.
bool ReadFlag(Cursor& in, uint32_t& raw) { return in.Read(raw); }

// Reads one person of any supported version. The blocks follow the order of the fields in the
// file, each covering what one version added; an else branch derives values an older archive
// lacks. The person is appended last, so during the call world.persons holds exactly the persons
// with lower ids.
void ReadPerson(Cursor& in, uint32_t version, uint32_t index, uint32_t count, WorldRecord& world,
                std::vector<bool>& relativeKeys) {
    PersonRecord r;  // model and pedType -1, health 100, alive, everything else 0
    r.householdKind = HouseholdKind::Unset;
    uint32_t female = 0;
    in.Read(r.id);
    ReadFlag(in, female);
    in.Read(r.timesMet);
    // Ids must run 1, 2, 3 without gaps. That is why person id can be found at persons[id - 1]
    // everywhere below.
    if (!in.ok() || r.id != index + 1 || female > 1 || r.timesMet > kCounterLimit) Fail("Corrupt person record");
    r.isFemale = female != 0;

    if (version >= 2) {
        uint32_t presence = 0, alive = 0;
        in.Read(r.model);
        in.Read(r.pedType);
        in.Read(r.position.x);
        in.Read(r.position.y);
        in.Read(r.position.z);
        in.Read(r.heading);
        in.Read(r.health);
        in.Read(r.area);
        ReadFlag(in, presence);
        ReadFlag(in, alive);
        if (!in.ok() || presence > 1 || alive > 1) Fail("Corrupt presence record");
        r.hasPresence = presence != 0;
        r.alive = alive != 0;
        if (!PresenceRule(r)) Fail("Invalid presence data");
    }

    if (version >= 3) {
        in.Read(r.disclosures);
        in.Read(r.affinity);
        in.Read(r.anger);
        in.Read(r.encounters);
        ReadEnum(in, r.lastResult);
        if (!RecordCheck(in, r)) Fail("Corrupt social data");
    } else {
        // Old archives store no disclosures: having met someone counts as knowing the name.
        r.disclosures = r.timesMet != 0 ? kDisclosureName : 0;
    }

    if (version >= 4) {
        uint32_t contact = 0;
        in.Read(r.talks);
        in.Read(r.meetings);
        in.Read(r.batteryHelps);
        ReadEnum(in, r.lastInteraction);
        ReadFlag(in, contact);
        if (contact > 1 || !RecordCheck(in, r)) Fail("Corrupt journal data");
        r.isContact = contact != 0;
        // Holds on writing as well, so a contact has a known name in any archive that is accepted.
        if (r.isContact && !HasDisclosure(r, kDisclosureName)) Fail("Journal entry without a learned name");
    } else {
        // Each disclosure besides the name counts as one talk: the name and two others give 2.
        r.talks = static_cast<uint32_t>(std::popcount(r.disclosures & ~kDisclosureName));
        r.meetings = r.timesMet;
        r.isContact = HasDisclosure(r, kDisclosureName) && r.talks != 0;
    }

    if (version >= 5) {
        in.Read(r.robbed);
        in.Read(r.helpsGiven);
        if (!RecordCheck(in, r)) Fail("Corrupt encounter memory");
    } else {
        // helpsGiven is a bit set indexed by the event kind, so a past battery help sets just the
        // bit of that kind.
        r.helpsGiven = r.batteryHelps != 0 ? 1u << U(SideEventKind::Battery) : 0;
    }

    if (version >= 6) {
        in.Read(r.grudge);
        if (!RecordCheck(in, r)) Fail("Corrupt relationship memory");
    }

    if (version >= 7) {
        in.Read(r.newsSubject);
        ReadEnum(in, r.newsKind);
        // The subject may stand later in the file than this person, so it is compared with the
        // total count and not with the persons read so far.
        if (!RecordCheck(in, r) || r.newsSubject > count) Fail("Corrupt social news");
        uint32_t originFemale = 0;
        in.Read(r.familyOrigin);
        ReadEnum(in, r.familyRole);
        ReadFlag(in, originFemale);
        bool ok = in.ok() && originFemale <= 1;
        // Someone with no origin must have the role Self. Anyone else names an origin with a lower
        // id that itself has none, so families are one level deep. The lower id also means that
        // the origin has been read already and the index is valid.
        if (ok && r.familyOrigin == 0) {
            ok = r.familyRole == FamilyRole::Self;
        } else if (ok) {
            ok = r.familyOrigin < r.id && U(r.familyRole) >= 1 && U(r.familyRole) <= 5 &&
                 world.persons[r.familyOrigin - 1].familyOrigin == 0;
        }
        if (!ok) Fail("Corrupt family origin");
        r.originFemale = originFemale != 0;
    }

    if (version >= 8) {
        in.Read(r.provocations);
        in.Read(r.blocked);
        if (!RecordCheck(in, r)) Fail("Corrupt provocation memory");
    }

    if (version >= 9) {
        in.Read(r.feud);
        in.Read(r.romanceStage);
        if (!RecordCheck(in, r)) Fail("Corrupt feud memory");
    }

    if (version >= 10) {
        ReadEnum(in, r.householdKind);
        in.Read(r.goodDates);
        in.Read(r.homeVisits);
        in.Read(r.datesAtLastVisit);
        ReadEnum(in, r.childStage);
        in.Read(r.childWaitMinutes);
        if (U(r.householdKind) > 3 || !RecordCheck(in, r)) Fail("Corrupt household state");
    } else {
        // Older archives have only the romance stage. A stage of 2 becomes two good dates with no
        // spouse, and a stage of 0 leaves the household unset.
        r.householdKind = r.romanceStage != 0 ? HouseholdKind::NoSpouse : HouseholdKind::Unset;
        r.goodDates = r.romanceStage;
    }

    if (r.familyOrigin != 0) {
        // Origin and role make one index. Roles end at 5, so eight places per origin keep them
        // apart: origin 12 with role 3 is 99. A second person with the same pair is refused.
        size_t key = static_cast<size_t>(r.familyOrigin) * 8 + U(r.familyRole);
        if (relativeKeys[key]) Fail("Duplicate relative");
        relativeKeys[key] = true;
    }
    world.persons.push_back(r);
}

// Archives before the romance rules allowed one partner: the alive one with the most affinity
// (the lowest id on a tie) stays the partner, every other one is set back to interested.
void KeepSinglePartner(WorldRecord& world) {
    PersonRecord* keep = nullptr;
    for (PersonRecord& p : world.persons) {
        // The strict comparison keeps the first of equals: among living partners with affinities
        // 40, 70 and 70 the second stays. If no partner is alive, keep stays null and all of them
        // are set back below.
        if (p.alive && p.romanceStage >= 3 && (!keep || p.affinity > keep->affinity)) keep = &p;
    }
    for (PersonRecord& p : world.persons) {
        if (p.romanceStage >= 3 && &p != keep) p.romanceStage = 2;
    }
}

}  // namespace

// Reads a whole archive or throws; no partly read world gets out. The sections stand in fixed
// order, and the version decides which of them are expected.
WorldRecord ReadArchiveText(std::string_view text) {
    Cursor in{text.data(), text.data() + text.size()};
    WorldRecord world;

    std::string_view magic;
    uint32_t version = 0, count = 0;
    in.Word(magic);
    in.Read(version);
    in.Read(count);
    // The count is checked before anything is sized by it, so a damaged number cannot ask for huge
    // memory.
    if (!in.ok() || magic != "VELMARRA" || version < 1 || version > kArchiveVersion || count > kMaxPersons)
        Fail("Unsupported or corrupt archive");

    // Person ids begin at 1, so the eight places of origin 0 stay unused and the largest possible
    // key is count * 8 + 7.
    std::vector<bool> relativeKeys(static_cast<size_t>(count) * 8 + 8);
    for (uint32_t i = 0; i < count; ++i) ReadPerson(in, version, i, count, world, relativeKeys);

    if (version >= 6) {
        std::string_view token;
        uint32_t n = 0;
        in.Word(token);
        in.Read(n);
        if (!in.ok() || token != "MEETINGS" || n > kMaxAppointments) Fail("Corrupt appointments");
        for (uint32_t i = 0; i < n; ++i) {
            Appointment a;
            in.Read(a.personId);
            ReadEnum(in, a.state);
            in.Read(a.msUntilDue);
            in.Read(a.msWaitWindow);
            in.Read(a.x);
            in.Read(a.y);
            in.Read(a.z);
            if (!in.ok() || a.personId == 0 || a.personId > count || U(a.state) > 4 || a.msUntilDue > kMsUntilDueLimit ||
                a.msWaitWindow > kMsWaitWindowLimit || !IsValidWorldPosition(a.x, a.y, a.z))
                Fail("Corrupt appointment");
            // One appointment per person. Comparing with all earlier ones is cheap enough because
            // n is limited above.
            for (const Appointment& other : world.appointments) {
                if (other.personId == a.personId) Fail("Duplicate appointment");
            }
            // Appointments from older versions keep the default activity.
            if (version >= 11) {
                ReadEnum(in, a.activity);
                if (!in.ok() || U(a.activity) > 3) Fail("Corrupt activity");
            }
            world.appointments.push_back(a);
        }
    }

    if (version >= 7) {
        std::string_view token;
        uint32_t n = 0;
        in.Word(token);
        in.Read(world.honor);
        in.Read(n);
        in.Read(world.savedAt);
        if (!in.ok() || world.savedAt > kSavedAtLimit || token != "WORLD" || world.honor < -100 || world.honor > 100 ||
            n > kMaxConnections)
            Fail("Corrupt world state");
        world.connections.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            ConnectionRecord c;
            in.Read(c.a);
            in.Read(c.b);
            ReadEnum(in, c.kind);
            // The lower id comes first. That rules out a link to oneself and gives each pair one
            // spelling, so 3 7 cannot return as 7 3.
            if (!in.ok() || c.a == 0 || c.a >= c.b || c.b > count || U(c.kind) > 6) Fail("Corrupt connection");
            world.connections.push_back(c);
        }
        // A pair twice is the same fault wherever it stands, so it is looked for once, over all.
        if (HasDuplicatePair(world.connections)) Fail("Corrupt connection");
    }

    // Runs once all persons are read, since the choice needs all of them.
    if (version <= 9) KeepSinglePartner(world);

    if (version >= 11) {
        std::string_view token;
        uint32_t routines = 0;
        in.Word(token);
        in.Read(world.worldMinutes);
        in.Read(world.nextMailId);
        in.Read(routines);
        if (!in.ok() || token != "LIFE" || world.worldMinutes > kMinuteLimit || world.nextMailId == 0 ||
            world.nextMailId > kMinuteLimit || routines > count)
            Fail("Corrupt social world");
        // Indexed by id, so place 0 is unused. It catches a second line for the same person.
        std::vector<bool> seen(static_cast<size_t>(count) + 1);
        for (uint32_t i = 0; i < routines; ++i) {
            uint32_t id = 0, flag = 0;
            // The line is read into a scratch record, and the person is touched only after the
            // whole line has passed. Just the routine fields are copied over, so the rest of the
            // person stays.
            PersonRecord v;
            in.Read(id);
            ReadFlag(in, flag);
            for (Vec3* point : {&v.homePoint, &v.workPoint, &v.hangoutPoint}) {
                in.Read(point->x);
                in.Read(point->y);
                in.Read(point->z);
            }
            in.Read(v.lastDailyMessageDay);
            in.Read(v.textEffectMinute);
            in.Read(v.goodOutings);
            in.Read(v.memoryFlags);
            in.Read(v.busyUntilMinute);
            // The range tests on id come before seen[id] and stop the evaluation, so the lookup
            // stays inside the vector.
            if (!in.ok() || id == 0 || id > count || flag > 1 || !ValidPoint(v.homePoint) || !ValidPoint(v.workPoint) ||
                !ValidPoint(v.hangoutPoint) || v.lastDailyMessageDay > kCounterLimit || v.textEffectMinute > kMinuteLimit ||
                v.goodOutings > kCounterLimit || v.memoryFlags > 255 || v.busyUntilMinute > kMinuteLimit || seen[id])
                Fail("Corrupt routine");
            seen[id] = true;
            PersonRecord& p = world.persons[id - 1];
            p.hasRoutine = flag != 0;
            p.homePoint = v.homePoint;
            p.workPoint = v.workPoint;
            p.hangoutPoint = v.hangoutPoint;
            p.lastDailyMessageDay = v.lastDailyMessageDay;
            p.textEffectMinute = v.textEffectMinute;
            p.goodOutings = v.goodOutings;
            p.memoryFlags = v.memoryFlags;
            p.busyUntilMinute = v.busyUntilMinute;
        }

        uint32_t n = 0;
        in.Word(token);
        in.Read(n);
        if (!in.ok() || token != "MAIL" || n > kMaxMail) Fail("Corrupt mailbox");
        world.mail.reserve(n);
        // Ids must rise strictly from above 0 and stay below nextMailId: after 5 another 5 or a 4
        // is refused. This makes them unique and leaves nextMailId free for the next message.
        uint32_t previous = 0;
        for (uint32_t i = 0; i < n; ++i) {
            MailRecord m;
            uint32_t outgoing = 0, unread = 0, isCall = 0;
            in.Read(m.id);
            in.Read(m.from);
            in.Read(m.subject);
            ReadEnum(in, m.kind);
            in.Read(m.time);
            ReadFlag(in, outgoing);
            ReadFlag(in, unread);
            ReadFlag(in, isCall);
            in.Quoted(m.text);
            // The text must already be what SanitizeText would make of it. A message that would
            // need changing is refused, not silently altered.
            if (!in.ok() || m.id <= previous || m.id >= world.nextMailId || m.from == 0 || m.from > count ||
                m.subject > count || U(m.kind) > 6 || m.time > kMinuteLimit || outgoing > 1 || unread > 1 || isCall > 1 ||
                m.text.empty() || SanitizeText(m.text, kMaxMailTextBytes) != m.text)
                Fail("Corrupt message");
            m.outgoing = outgoing != 0;
            m.unread = unread != 0;
            m.isCall = isCall != 0;
            previous = m.id;
            world.mail.push_back(std::move(m));
        }
    }

    in.SkipSpace();
    // White space may follow the last section, anything else may not; a wrong count in the last
    // section often shows here.
    if (in.p != in.end) Fail("Unexpected archive data");
    return world;
}

// Takes the rest of the stream straight from its buffer, past the slower formatted reading, and
// leaves the stream's state flags alone. With no buffer the text stays empty and is then refused
// as a corrupt archive.
WorldRecord ReadArchive(std::istream& in) {
    std::string text;
    std::streambuf* buffer = in.rdbuf();
    if (buffer) {
        char chunk[65536];
        while (true) {
            std::streamsize got = buffer->sgetn(chunk, sizeof chunk);
            if (got <= 0) break;
            text.append(chunk, static_cast<size_t>(got));
        }
    }
    return ReadArchiveText(text);
}

// ---------------------------------------------------------------------------------------------
// Numbers. The archive holds millions of them, so both directions take the exact shortcuts that
// cover what the archive really contains and leave the rest to the standard conversions.

const char* ParseArchiveFloat(const char* first, const char* last, float& value) {
    // Returns the end of the number, or null with value unchanged. The digits are collected as one
    // whole number and the point is put into the exponent: "12.50e1" gives 1250, fraction 2 and
    // exponent 1, so 1250 * 10^-1, which is 125. White space is not skipped here.
    const char* q = first;
    bool negative = false;
    if (q != last && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    const char* numberStart = q;  // from_chars takes no plus sign
    // The significant digits, up to 19 of them: the first nine in 32 bits (what the archive
    // writes), the rest carried on in 64.
    uint32_t head = 0;
    uint64_t tail = 0;
    int significant = 0;
    // Nineteen digits always fit 64 bits, twenty may not. From the twentieth on the collected
    // digits are incomplete, and the shortcuts must not be used.
    bool tooLong = false;
    int fraction = 0;             // digits after the point
    bool digits = false;
    bool nonZero = false;
    int64_t leadingPlaces = 0;    // places of the first non-zero digit before the point (negative after)
    auto take = [&](char c) {
        uint32_t digit = static_cast<uint32_t>(c - '0');
        if (significant < 9) {
            head = head * 10 + digit;
        } else if (significant == 9) {
            // The tenth digit moves the number over to 64 bits; until then tail is unused.
            tail = static_cast<uint64_t>(head) * 10 + digit;
        } else if (significant < 19) {
            tail = tail * 10 + digit;
        } else {
            tooLong = true;
            return;
        }
        ++significant;
    };
    for (; q != last && IsDigit(*q); ++q) {
        digits = true;
        // Zeros in front do not use up any of the nineteen digits.
        if (nonZero || *q != '0') {
            nonZero = true;
            ++leadingPlaces;
            take(*q);
        }
    }
    if (q != last && *q == '.') {
        for (++q; q != last && IsDigit(*q); ++q) {
            digits = true;
            // Zeros count here even when they are not taken as digits, because each one moves the
            // point.
            ++fraction;
            if (!nonZero && *q == '0') {
                --leadingPlaces;
                continue;
            }
            nonZero = true;
            take(*q);
        }
    }
    // A lone sign or point is no number.
    if (!digits) return nullptr;
    int64_t exponent = 0;
    if (q != last && (*q == 'e' || *q == 'E')) {
        ++q;
        bool negativeExponent = false;
        if (q != last && (*q == '-' || *q == '+')) {
            negativeExponent = *q == '-';
            ++q;
        }
        if (q == last || !IsDigit(*q)) return nullptr;  // "1e" is no number for the stream either
        for (; q != last && IsDigit(*q); ++q) {
            // Stops growing once it is far outside the range of a float, so a long exponent cannot
            // overflow. Its remaining digits are still consumed.
            if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }

    if (!tooLong) {
        const uint64_t mantissa = significant > 9 ? tail : head;
        const int64_t e = exponent - fraction;
        // Keeps the sign of "-0". It must also come before the division step, which cannot shift a
        // zero mantissa into place.
        if (mantissa == 0) {
            value = negative ? -0.0f : 0.0f;
            return q;
        }
        // Tested by division, so the product is known to fit before it is formed.
        if (e >= 0 && e <= 19 && mantissa <= static_cast<uint64_t>(INT64_MAX) / kPow10[e]) {
            // A whole number below 2^63: one rounding from the exact value.
            float f = static_cast<float>(static_cast<int64_t>(mantissa * kPow10[e]));
            value = negative ? -f : f;
            return q;
        }
        if (e < 0 && e >= -9) {
            // mantissa / 10^d: the quotient of the mantissa moved to the top of 64 bits keeps at
            // least 33 significant bits, and a remainder sets the lowest one, so rounding it to
            // 24 bits rounds the exact value. Scaling by a power of two is exact for these values.
            int shift = std::countl_zero(mantissa);
            uint64_t top = mantissa << shift;
            uint64_t divisor = kPow10[-e];
            // For "1.5" the mantissa is 15 and the shift 60. Divided by 10 this is 1.5 * 2^60, and
            // the scale of 2^-60 gives 1.5. The divisor is at least 10, so the quotient also fits
            // a signed 64-bit number.
            uint64_t quotient = top / divisor;
            quotient |= (top - quotient * divisor) != 0;
            // Builds 2^-shift directly from its exponent field; shift is at most 63, so the result
            // is a normal float.
            float scale = std::bit_cast<float>(static_cast<uint32_t>(127 - shift) << 23);
            float f = static_cast<float>(static_cast<int64_t>(quotient)) * scale;
            value = negative ? -f : f;
            return q;
        }
    }

    float result = 0;
    // For long digit strings and exponents outside the shortcuts. The range begins after the sign,
    // which is put back at the end.
    auto [next, ec] = std::from_chars(numberStart, q, result, std::chars_format::general);
    // One error code stands for too large and too small. The place of the first digit tells them
    // apart: "1e39" has 1 place plus 39 and is too large, "1e-50" comes to -49 and is too small.
    if (ec == std::errc::result_out_of_range) {
        // The stream's conversion fails for a value beyond the largest f32 and gives zero or a
        // subnormal for one too small.
        if (nonZero && leadingPlaces + exponent > 0) return nullptr;
        double wide = 0;
        auto [wideNext, wideEc] = std::from_chars(numberStart, q, wide, std::chars_format::general);
        // A double reaches the values that are subnormal as floats. What is too small even for a
        // double becomes 0.
        result = wideEc == std::errc() ? static_cast<float>(wide) : 0.0f;
        next = q;
        ec = std::errc();
    }
    if (ec != std::errc() || next != q) return nullptr;
    value = negative ? -result : result;
    return q;
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// v must be below 100. The text of 42 starts at offset 84 of the table.
void Pair(char* out, uint32_t v) { std::memcpy(out, kDigitPairs + v * 2, 2); }

// Exactly n digits of v < 10^n, zero padded. The digits are stored straight to their places, back
// to front: no buffer is copied, so no wide load has to wait for narrow stores.
void FixedDigits(char* out, uint32_t v, int n) {
    // For v = 4072 and n = 6 it stores 72, then 40, then 00, which reads 004072. An odd n leaves
    // one digit for the front.
    char* p = out + n;
    while (n >= 2) {
        p -= 2;
        Pair(p, v % 100);
        v /= 100;
        n -= 2;
    }
    if (n) *--p = static_cast<char>('0' + v);
}

// Counts with a few comparisons and no division. Zero has one digit.
int DigitCount(uint32_t v) {
    if (v < 10000) return v < 100 ? (v < 10 ? 1 : 2) : (v < 1000 ? 3 : 4);
    if (v < 100000000) return v < 1000000 ? (v < 100000 ? 5 : 6) : (v < 10000000 ? 7 : 8);
    return v < 1000000000 ? 9 : 10;
}

// Like the other overloads it writes no terminating zero and returns the place after the last
// digit, where the next token goes on.
char* WriteDecimal(char* out, uint32_t v) {
    if (v < 10) {
        *out = static_cast<char>('0' + v);
        return out + 1;
    }
    int n = DigitCount(v);
    FixedDigits(out, v, n);
    return out + n;
}

// Removes the decimal zeros at the end of v (n digits); at least one digit stays.
void StripZeros(uint32_t& v, int& n) {
    // 250000000 with n = 9 becomes 25 with n = 2. The limit on n also ends the loop for v = 0.
    while (n > 1 && v % 10 == 0) {
        v /= 10;
        --n;
    }
}

char* WriteDecimal(char* out, uint64_t v) {
    // Small values take the 32-bit path, which saves 64-bit divisions on 32-bit x86. The largest
    // 64-bit value has 20 digits, so the call below has room enough.
    if (v <= UINT32_MAX) return WriteDecimal(out, static_cast<uint32_t>(v));
    return std::to_chars(out, out + 20, v).ptr;
}

char* WriteDecimal(char* out, int32_t v) {
    if (v < 0) {
        *out++ = '-';
        // Negating as unsigned also works for the lowest value: -2147483648 becomes 2147483648,
        // which int32_t could not hold.
        return WriteDecimal(out, 0u - static_cast<uint32_t>(v));
    }
    return WriteDecimal(out, static_cast<uint32_t>(v));
}

// The bit pattern of the smallest float at or above 10^k; for positive floats the patterns order
// as the values do.
constexpr uint32_t FloatAtOrAbove(float nearest, double power) {
    // The nearest float may lie just below the power. That is so for 0.01f, about 0.00999999978,
    // which needs the next pattern up; 0.1f is about 0.100000001 and stays.
    uint32_t bits = std::bit_cast<uint32_t>(nearest);
    return static_cast<double>(nearest) >= power ? bits : bits + 1;
}

// 10^-4 .. 10^9.
constexpr uint32_t kPowerOfTenBits[14] = {
    FloatAtOrAbove(1e-4f, 1e-4), FloatAtOrAbove(1e-3f, 1e-3), FloatAtOrAbove(1e-2f, 1e-2),
    FloatAtOrAbove(1e-1f, 1e-1), FloatAtOrAbove(1e0f, 1e0),   FloatAtOrAbove(1e1f, 1e1),
    FloatAtOrAbove(1e2f, 1e2),   FloatAtOrAbove(1e3f, 1e3),   FloatAtOrAbove(1e4f, 1e4),
    FloatAtOrAbove(1e5f, 1e5),   FloatAtOrAbove(1e6f, 1e6),   FloatAtOrAbove(1e7f, 1e7),
    FloatAtOrAbove(1e8f, 1e8),   FloatAtOrAbove(1e9f, 1e9)};
constexpr uint32_t kBillionBits = kPowerOfTenBits[13];

// The reference form, "%.9g", which the faster paths of FormatArchiveFloat must match character
// for character. It needs up to 24 characters of room.
char* FormatGeneral(char* out, float value) {
    return std::to_chars(out, out + 24, static_cast<double>(value), std::chars_format::general, 9).ptr;
}

}  // namespace

// Everything is decided on the bit pattern with integer arithmetic: exact, and free of the x87
// rounding-mode switches that trunc and float-to-integer conversions cost on 32-bit x86.
char* FormatArchiveFloat(char* out, float value) {
    // Nine significant digits are enough for the reader to get back the same float. The fast paths
    // cover zero and magnitudes from 10^-4 up to 10^9; the rest goes to FormatGeneral.
    const uint32_t all = std::bit_cast<uint32_t>(value);
    const bool negative = (all >> 31) != 0;
    const uint32_t bits = all & 0x7FFFFFFFu;  // the magnitude
    if (bits >= 0x7F800000u) return FormatGeneral(out, value);  // infinite or NaN
    const int biased = static_cast<int>(bits >> 23);
    // Normal floats have a leading 1 that is not stored and is put back here. For 1.5 m is
    // 12582912 and e is -23.
    const uint32_t m = (bits & 0x7FFFFFu) | (biased ? 0x800000u : 0u);
    const int e = biased - 150;  // magnitude = m * 2^e

    // Whole numbers below 10^9 print as integers in "%.9g" (0 and 100 among them).
    if (bits == 0 || (biased >= 127 && bits < kBillionBits)) {
        uint32_t whole = 0;
        bool isWhole = bits == 0;
        // With e at or above 0 there is no fraction, and e is at most 6 below 10^9, so the shift
        // fits 32 bits. Otherwise the lowest -e bits are the fraction and must be 0: for 100, e is
        // -17 and m is 100 * 2^17.
        if (!isWhole) {
            if (e >= 0) {
                whole = m << e;
                isWhole = true;
            } else if ((m & ((1u << -e) - 1)) == 0) {
                whole = m >> -e;
                isWhole = true;
            }
        }
        if (isWhole) {
            // Zero keeps its sign, so -0.0 is written as "-0" and is read back as such.
            if (negative) *out++ = '-';
            return WriteDecimal(out, whole);
        }
    }
    if (bits < kPowerOfTenBits[0] || bits >= kBillionBits) return FormatGeneral(out, value);  // exponent forms

    // k = floor(log10(magnitude)): from the binary exponent, then one comparison.
    int k = ((biased - 127) * 1233) >> 12;  // floor(E * log10(2)); k or k + 1
    // Entry k + 5 is the bit pattern for 10^(k + 1). For 1000.5 the estimate is 2; entry 7 stands
    // for 1000, the value is not below it, and k becomes 3.
    k += bits >= kPowerOfTenBits[k + 5];

    if (biased >= 127) {
        // 1 <= magnitude < 2^23 and not whole: the integer part comes straight from the bits, the
        // 8 - k digits of the fraction F / 2^s from one product (F * 10^8 < 2^50).
        static constexpr uint32_t kPow10Small[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        // For 250.5 s is 16, the whole part 250 and the fraction bits 32768. With k = 2 six digits
        // remain: 32768 * 10^6 / 2^16 is 500000. Stripping the zeros leaves 5, and the result is
        // "250.5".
        const int s = 150 - biased;  // 1..23
        uint32_t whole = m >> s;
        const uint32_t fractionBits = m & ((1u << s) - 1);
        int n = 8 - k;
        const uint64_t scaledFraction = static_cast<uint64_t>(fractionBits) * kPow10Small[n];
        uint32_t fraction = static_cast<uint32_t>(scaledFraction >> s);
        const uint64_t rest = scaledFraction & ((1ull << s) - 1), half = 1ull << (s - 1);
        // Rounds half to even: up when the rest is more than half, or exactly half with an odd
        // last digit. "%.9g" rounds an exact tie the same way.
        fraction += static_cast<uint32_t>((rest > half) | ((rest == half) & static_cast<bool>(fraction & 1)));
        if (fraction == kPow10Small[n]) {  // rounded up to the next whole number
            ++whole;
            fraction = 0;
        }
        *out = '-';  // kept only for a negative value: no branch on the sign
        // The minus has been stored in any case. For a positive value the pointer stays, and the
        // first digit overwrites it.
        out += negative;
        // Should rounding carry the whole part up to 10^(k + 1), it has one digit more than k
        // says.
        FixedDigits(out, whole, k + 1 + (whole >= kPow10Small[k + 1]));
        out += k + 1 + (whole >= kPow10Small[k + 1]);
        if (fraction == 0) return out;
        StripZeros(fraction, n);
        *out++ = '.';
        FixedDigits(out, fraction, n);
        return out + n;
    }

    // Below 1: nine significant digits d = m * 2^e * 10^(8 - k) rounded half to even, computed
    // exactly (m * 5^12 < 2^52).
    static constexpr uint32_t kPow5[13] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625,
                                           48828125, 244140625};
    // 10^p is split into 5^p, which is multiplied, and 2^p, which only joins the shift. For 0.5 m
    // is 2^23, e is -24, k is -1 and p is 9. Then 2^23 * 1953125 shifted right by 15 gives
    // 500000000, the nine digits of 0.5.
    const int p = 8 - k;
    const uint64_t scaled = static_cast<uint64_t>(m) * kPow5[p];
    const int shift = p + e;
    uint64_t d;
    if (shift >= 0) {
        d = scaled << shift;
    } else {
        const int s = -shift;
        d = scaled >> s;
        const uint64_t rest = scaled & ((1ull << s) - 1), half = 1ull << (s - 1);
        d += static_cast<uint64_t>((rest > half) | ((rest == half) & static_cast<bool>(d & 1)));
    }
    if (d >= 1000000000ull) {  // rounded up to the next power of ten
        // A carry to 10^9 would be a tenth digit, so it becomes 100000000 with k one higher.
        d = 100000000ull;
        if (++k == 0) {  // 0.999999999x: "1"
            *out = '-';
            out += negative;
            *out = '1';
            return out + 1;
        }
    }
    // 0.000ddd: the zeros after the point, then the nine digits without the zeros at their end.
    *out = '-';  // kept only for a negative value: no branch on the sign
    out += negative;
    uint32_t digits = static_cast<uint32_t>(d);
    // Five characters are always stored, but only 1 - k of them are kept. For 0.03125 k is -2, so
    // "0.0" stays and the digits 3125 overwrite the rest.
    std::memcpy(out, "0.000", 5);
    out += 1 - k;
    int n = 9;
    StripZeros(digits, n);
    FixedDigits(out, digits, n);
    return out + n;
}

namespace {

// A line is assembled in a fixed buffer and appended whole.
struct Line {
    // The methods do not test for room, so a line built here must stay within 1024 bytes. A copy
    // of a Line would still point into the buffer of the first.
    char buffer[1024];
    char* p = buffer;

    void Blank() { *p++ = ' '; }
    void Text(const char* text) {
        size_t n = std::strlen(text);
        std::memcpy(p, text, n);
        p += n;
    }
    void Num(uint64_t v) { p = WriteDecimal(p, v); }
    void Num(uint32_t v) { p = WriteDecimal(p, v); }
    void Num(int32_t v) { p = WriteDecimal(p, v); }
    void Num(float v) { p = FormatArchiveFloat(p, v); }
    // Flags are written as 0 or 1, the two values that the reader accepts.
    void Num(bool v) { *p++ = v ? '1' : '0'; }
    template <typename E>
        requires std::is_enum_v<E>
    void Num(E v) { Num(static_cast<uint32_t>(v)); }
    void Point(const Vec3& point) {
        Num(point.x);
        Blank();
        Num(point.y);
        Blank();
        Num(point.z);
    }
    // Tokens separated by single blanks.
    template <typename... T>
    void Tokens(const T&... values) {
        // The order of the arguments is the order in the file, and the type of each one picks its
        // Num overload.
        bool first = true;
        ((first ? void(first = false) : Blank(), Num(values)), ...);
    }
    void EndTo(std::string& out) {
        *p++ = '\r';
        *p++ = '\n';
        out.append(buffer, static_cast<size_t>(p - buffer));
        // Starts the next line, so one Line serves the whole archive.
        p = buffer;
    }
};

// The writer's counterpart of the checks in ReadPerson: what it lets through must be accepted on
// reading. A rule changed in one place has to change in the other.
bool SocialRule(const PersonRecord& r, uint32_t index, uint32_t count, const WorldRecord& world) {
    if (r.id != index + 1) return false;
    if (r.timesMet > kCounterLimit || r.disclosures > kDisclosureAll || r.affinity < -100 || r.affinity > 100 ||
        r.anger > 100 || r.encounters > kCounterLimit || U(r.lastResult) > 4 || r.talks > kCounterLimit ||
        r.meetings > kCounterLimit || r.batteryHelps > kCounterLimit || U(r.lastInteraction) > 10 || r.robbed > 1 ||
        r.helpsGiven > 0x7F || r.grudge > 100 || r.newsSubject > kMaxPersons || r.newsSubject > count ||
        U(r.newsKind) > 3 || r.provocations > 255 || r.blocked > 1 || r.feud > 1 || r.romanceStage > 3 ||
        r.goodDates > kCounterLimit || r.homeVisits > kCounterLimit || r.datesAtLastVisit > r.goodDates ||
        U(r.childStage) > 2 || r.childWaitMinutes > kChildWaitMinutes || U(r.householdKind) > 3)
        return false;
    if (r.isContact && !HasDisclosure(r, kDisclosureName)) return false;
    if (r.familyOrigin == 0) return r.familyRole == FamilyRole::Self;
    // The lower id is tested before the lookup, so the index is valid.
    return r.familyOrigin < r.id && U(r.familyRole) >= 1 && U(r.familyRole) <= 5 &&
           world.persons[r.familyOrigin - 1].familyOrigin == 0;
}

// Persons with none of these values get no routine line. The count in the LIFE line and the loop
// that writes the lines both use this test, so they cannot disagree.
bool HasRoutineLine(const PersonRecord& p) {
    return p.hasRoutine || p.goodOutings != 0 || p.memoryFlags != 0 || p.lastDailyMessageDay != 0 ||
           p.textEffectMinute != 0;
}

void AppendQuoted(std::string& out, const std::string& text) {
    out.push_back('"');
    // Copies whole runs between characters that need a backslash. start then points at the quote
    // or backslash itself, which opens the next run: a"b becomes "a\"b".
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"' || text[i] == '\\') {
            out.append(text, start, i - start);
            out.push_back('\\');
            start = i;
        }
    }
    out.append(text, start, std::string::npos);
    out.push_back('"');
}

// The lines of one person: its person line and, when it has one, its routine line.
void AppendPersonLine(Line& line, const PersonRecord& r, std::string& out) {
    // The fields must stand in the order in which ReadPerson takes them. A new field belongs at
    // the end, with a new version number.
    line.Tokens(r.id, r.isFemale, r.timesMet, r.model, r.pedType);
    line.Blank();
    line.Point(r.position);
    line.Blank();
    line.Tokens(r.heading, r.health, r.area, r.hasPresence, r.alive, r.disclosures, r.affinity, r.anger, r.encounters,
                r.lastResult, r.talks, r.meetings, r.batteryHelps, r.lastInteraction, r.isContact, r.robbed,
                r.helpsGiven, r.grudge, r.newsSubject, r.newsKind, r.familyOrigin, r.familyRole, r.originFemale,
                r.provocations, r.blocked, r.feud, r.romanceStage, r.householdKind, r.goodDates, r.homeVisits,
                r.datesAtLastVisit, r.childStage, r.childWaitMinutes);
    line.EndTo(out);
}

// The same order as the LIFE section of the reader: id and flag, three points, then five numbers.
void AppendRoutineLine(Line& line, const PersonRecord& p, std::string& out) {
    line.Tokens(p.id, p.hasRoutine);
    line.Blank();
    line.Point(p.homePoint);
    line.Blank();
    line.Point(p.workPoint);
    line.Blank();
    line.Point(p.hangoutPoint);
    line.Blank();
    line.Tokens(p.lastDailyMessageDay, p.textEffectMinute, p.goodOutings, p.memoryFlags, p.busyUntilMinute);
    line.EndTo(out);
}

bool RoutineRule(const PersonRecord& p) {
    return ValidPoint(p.homePoint) && ValidPoint(p.workPoint) && ValidPoint(p.hangoutPoint) &&
           p.lastDailyMessageDay <= kCounterLimit && p.textEffectMinute <= kMinuteLimit &&
           p.goodOutings <= kCounterLimit && p.memoryFlags <= 255 && p.busyUntilMinute <= kMinuteLimit;
}

// The writer, with or without lines kept from the last archive. `last` and `next` are both given or
// both null; `changed` collects the persons whose lines were formatted anew.
void Write(const WorldRecord& world, std::string& out, ArchiveWriteCache* cache) {
    // The cache has two generations. The current one holds the last complete archive and is only
    // read here; the other receives the new text.
    const ArchiveWriteCache::Generation* last = cache ? &cache->generations[cache->current] : nullptr;
    ArchiveWriteCache::Generation* next = cache ? &cache->generations[1 - cache->current] : nullptr;
    const std::vector<PersonRecord>* before = cache ? &cache->persons : nullptr;
    std::vector<uint32_t>* changed = cache ? &cache->changed : nullptr;
    // Stays false until the connections have been written, so a run that throws before that leaves
    // no usable offsets behind.
    if (next) next->linksKept = false;
    const uint32_t count = PersonCount(world);
    // More persons than an archive may hold would be refused on reading.
    if (world.persons.size() > kMaxPersons) Fail("Invalid world state");
    // An estimate that keeps the text from being moved while it grows; a wrong one costs only
    // time.
    out.reserve(out.size() + static_cast<size_t>(count) * 330 + world.connections.size() * 20 +
                world.mail.size() * 120 + 256);
    if (next) next->lines.assign(count, {});
    // Persons beyond this number have no old record or no old line to compare with, so they are
    // formatted.
    const size_t known = before ? std::min<size_t>(before->size(), last->lines.size()) : 0;
    std::vector<uint8_t> same(known);
    auto unchanged = [&](uint32_t i) { return i < known && same[i]; };

    Line line;
    line.Text("VELMARRA 11");
    line.EndTo(out);
    line.Num(count);
    line.EndTo(out);

    std::vector<bool> relativeKeys(static_cast<size_t>(count) * 8 + 8);
    uint32_t routines = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PersonRecord& r = world.persons[i];
        // The rules are checked for unchanged persons too, because some depend on others: on the
        // count or on the record of the origin.
        if (!PresenceRule(r)) Fail("Invalid presence state");
        if (!SocialRule(r, i, count, world)) Fail("Invalid social state");
        if (r.familyOrigin != 0) {
            size_t key = static_cast<size_t>(r.familyOrigin) * 8 + U(r.familyRole);
            if (relativeKeys[key]) Fail("Invalid social state");
            relativeKeys[key] = true;
        }
        // The LIFE line gives the number of routine lines before the lines themselves, so it has
        // to be known early.
        routines += HasRoutineLine(r);
        size_t start = out.size();
        // The same bytes make the same lines; a difference in padding only costs a new format.
        if (i < known) same[i] = std::memcmp(&(*before)[i], &r, sizeof(PersonRecord)) == 0;
        if (unchanged(i)) {
            const auto& kept = last->lines[i];
            // The offsets belong to the text of the last archive, a different string from out.
            out.append(last->text, kept.person, kept.personLength);
        } else {
            AppendPersonLine(line, r, out);
            // Only noted here. The cached copies are updated after the whole archive has
            // succeeded, so they keep matching the old lines if a later check throws.
            if (changed) changed->push_back(i);
        }
        if (next) {
            // Offsets count from the start of out, which is the next generation's text when there
            // is a cache.
            next->lines[i].person = static_cast<uint32_t>(start);
            next->lines[i].personLength = static_cast<uint32_t>(out.size() - start);
        }
    }

    if (world.appointments.size() > kMaxAppointments) Fail("Too many appointments");
    line.Text("MEETINGS ");
    line.Num(static_cast<uint32_t>(world.appointments.size()));
    line.EndTo(out);
    for (size_t i = 0; i < world.appointments.size(); ++i) {
        const Appointment& a = world.appointments[i];
        bool ok = a.personId != 0 && a.personId <= count && U(a.state) <= 4 && U(a.activity) <= 3 &&
                  a.msUntilDue <= kMsUntilDueLimit && a.msWaitWindow <= kMsWaitWindowLimit &&
                  IsValidWorldPosition(a.x, a.y, a.z);
        // Looks for an earlier appointment of the same person and stops at the first one.
        for (size_t j = 0; ok && j < i; ++j) ok = world.appointments[j].personId != a.personId;
        if (!ok) Fail("Invalid appointment");
        line.Tokens(a.personId, a.state, a.msUntilDue, a.msWaitWindow, a.x, a.y, a.z, a.activity);
        line.EndTo(out);
    }

    if (world.honor < -100 || world.honor > 100 || world.connections.size() > kMaxConnections ||
        world.savedAt > kSavedAtLimit)
        Fail("Invalid world state");
    line.Text("WORLD ");
    line.Tokens(world.honor, static_cast<uint32_t>(world.connections.size()), world.savedAt);
    line.EndTo(out);
    // Runs even when the list is the same as last time, since the number of persons may have
    // dropped below an id in it.
    for (const ConnectionRecord& c : world.connections) {
        if (c.a == 0 || c.a >= c.b || c.b > count || U(c.kind) > 6) Fail("Invalid connection");
    }
    const std::vector<ConnectionRecord>* keptLinks = before ? &cache->connections : nullptr;
    // Equal sizes are tested first, so the comparison stays inside both lists. An empty list is
    // taken as equal without comparing, as its data pointer may be null.
    const bool sameLinks = keptLinks && last->linksKept && keptLinks->size() == world.connections.size() &&
                           (world.connections.empty() || std::memcmp(keptLinks->data(), world.connections.data(),
                                       world.connections.size() * sizeof(ConnectionRecord)) == 0);
    size_t linksStart = out.size();
    if (sameLinks) {
        // The list that was written last time, checked for pairs then: its lines are copied.
        out.append(last->text, last->links, last->linksLength);
    } else {
        // The search for pairs costs the most here, so a list that already passed it is spared.
        if (HasDuplicatePair(world.connections)) Fail("Invalid connection");
        for (const ConnectionRecord& c : world.connections) {
            line.Tokens(c.a, c.b, c.kind);
            line.EndTo(out);
        }
    }
    if (next) {
        next->links = static_cast<uint32_t>(linksStart);
        next->linksLength = static_cast<uint32_t>(out.size() - linksStart);
        next->linksKept = true;
        if (!sameLinks) cache->linksChanged = true;
    }

    if (world.worldMinutes > kMinuteLimit || world.nextMailId == 0 || world.nextMailId > kMinuteLimit ||
        world.mail.size() > kMaxMail)
        Fail("Invalid social world");
    line.Text("LIFE ");
    line.Tokens(world.worldMinutes, world.nextMailId, routines);
    line.EndTo(out);
    // A second pass over the persons, since all person lines come before this section in the file.
    for (uint32_t i = 0; i < count; ++i) {
        const PersonRecord& p = world.persons[i];
        if (!HasRoutineLine(p)) continue;
        if (!RoutineRule(p)) Fail("Invalid routine");
        size_t start = out.size();
        if (unchanged(i)) {
            const auto& kept = last->lines[i];
            // Whether a routine line exists depends on the person's own bytes alone. With equal
            // bytes there was one last time, so the kept offsets are set.
            out.append(last->text, kept.routine, kept.routineLength);
        } else {
            AppendRoutineLine(line, p, out);
        }
        if (next) {
            next->lines[i].routine = static_cast<uint32_t>(start);
            next->lines[i].routineLength = static_cast<uint32_t>(out.size() - start);
        }
    }

    line.Text("MAIL ");
    line.Num(static_cast<uint32_t>(world.mail.size()));
    line.EndTo(out);
    uint32_t previous = 0;
    // Mail is not cached and is formatted in each archive. The reader's rules are applied first,
    // rising ids and clean text among them.
    for (const MailRecord& m : world.mail) {
        if (m.id <= previous || m.id >= world.nextMailId || m.from == 0 || m.from > count || m.subject > count ||
            U(m.kind) > 6 || m.time > kMinuteLimit || m.text.empty() || SanitizeText(m.text, kMaxMailTextBytes) != m.text)
            Fail("Invalid mail");
        previous = m.id;
        line.Tokens(m.id, m.from, m.subject, m.kind, m.time, m.outgoing, m.unread, m.isCall);
        line.Blank();
        // The numbers leave the fixed buffer before the text, which goes straight into out and so
        // need not fit in it. EndTo would put a line end between them, so the buffer is reset by
        // hand.
        out.append(line.buffer, static_cast<size_t>(line.p - line.buffer));
        line.p = line.buffer;
        AppendQuoted(out, m.text);
        out.append("\r\n");
    }
}

}  // namespace

// Appends to what out already holds. If a rule is broken it throws, and out keeps the part written
// so far.
void WriteArchive(const WorldRecord& world, std::string& out) { Write(world, out, nullptr); }

// The returned text belongs to the cache. The next call writes into the other generation and
// leaves it intact; the call after that overwrites it.
const std::string& WriteArchive(const WorldRecord& world, ArchiveWriteCache& cache) {
    ArchiveWriteCache::Generation& next = cache.generations[1 - cache.current];
    // Clearing keeps the memory, so later archives of similar size need few new allocations.
    next.text.clear();
    cache.changed.clear();
    cache.linksChanged = false;
    Write(world, next.text, &cache);
    // Only a complete archive becomes the one the next call copies from.
    cache.persons.resize(world.persons.size());
    // Copied as raw bytes and not by assignment, so the padding matches as well and the comparison
    // next time finds an unchanged person equal. Persons added since last time are in the list
    // too, because they had no old line.
    for (uint32_t i : cache.changed) std::memcpy(&cache.persons[i], &world.persons[i], sizeof(PersonRecord));
    if (cache.linksChanged) cache.connections = world.connections;
    // The switch comes last. If Write throws, the previous archive, its records and its offsets
    // still belong together, and the next call can copy from them.
    cache.current = 1 - cache.current;
    return next.text;
}
