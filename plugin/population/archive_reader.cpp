// Reading the archive: every version from 1 to 11, the fields an older version lacks filled in.
// The ranges are the rules of archive_rules.h; what is checked here besides them concerns the
// text itself (the tokens, the flags, the counts in the headers) and the order of the records.
#include "plugin/population/archive.h"

#include <bit>
#include <istream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/population/archive_numbers.h"
#include "plugin/population/archive_rules.h"
#include "plugin/population/connections.h"

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// The cursor behaves like formatted extraction from a stream: every read first skips white space,
// numbers are taken from the current position up to the first character that cannot continue
// them, and after one failed read every later read fails too. Unlike a stream, reaching the end of
// the text right after a complete token is no failure, so the last line needs no line end.

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct Cursor {
    const char* p;
    const char* end;
    bool failed = false;

    bool ok() const { return !failed; }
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
        if (p == end || !IsArchiveDigit(*p)) return Stop();
        // Nine digits always fit 32 bits; only longer numbers need the 64-bit steps.
        const char* q = p;
        uint32_t low = 0;
        for (int n = 0; n < 9 && q != end && IsArchiveDigit(*q); ++n, ++q) low = low * 10 + static_cast<uint32_t>(*q - '0');
        uint64_t v = low;
        for (; q != end && IsArchiveDigit(*q); ++q) {
            uint32_t digit = static_cast<uint32_t>(*q - '0');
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
        if (magnitude > std::numeric_limits<uint32_t>::max()) return Stop();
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
        if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return Stop();
        value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
        return true;
    }

    bool Read(float& value) {
        if (failed) return false;
        SkipSpace();
        const char* next = ParseArchiveFloat(p, end, value);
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

template <typename E>
bool ReadEnum(Cursor& in, E& value) {
    uint32_t raw = 0;
    bool ok = in.Read(raw);
    value = static_cast<E>(raw);
    return ok;
}

// A flag token is a number, 0 or 1 when in range; the caller checks it.
bool ReadFlag(Cursor& in, uint32_t& raw) { return in.Read(raw); }

uint32_t U(auto e) { return static_cast<uint32_t>(e); }

// The person line in blocks by the version that added them. The record starts as a fresh, unseen
// person; the social ranges are checked after every block over all that is read or filled in.
void ReadPerson(Cursor& in, uint32_t version, uint32_t index, uint32_t count, WorldRecord& world,
                RelativeSlots& relatives) {
    PersonRecord r;  // model and pedType -1, health 100, alive, everything else 0
    r.householdKind = HouseholdKind::Unset;
    uint32_t female = 0;
    in.Read(r.id);
    ReadFlag(in, female);
    in.Read(r.timesMet);
    if (!in.ok() || female > 1 || !IsIdentityInRange(r, index)) Fail("Corrupt person record");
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
        if (!IsPresenceInRange(r)) Fail("Invalid presence data");
    }

    auto social = [&] { return in.ok() && IsSocialInRange(r, count); };

    if (version >= 3) {
        in.Read(r.disclosures);
        in.Read(r.affinity);
        in.Read(r.anger);
        in.Read(r.encounters);
        ReadEnum(in, r.lastResult);
        if (!social()) Fail("Corrupt social data");
    } else {
        r.disclosures = r.timesMet != 0 ? kDisclosureName : 0;
    }

    if (version >= 4) {
        uint32_t contact = 0;
        in.Read(r.talks);
        in.Read(r.meetings);
        in.Read(r.batteryHelps);
        ReadEnum(in, r.lastInteraction);
        ReadFlag(in, contact);
        if (contact > 1 || !social()) Fail("Corrupt journal data");
        r.isContact = contact != 0;
        if (!IsContactInRange(r)) Fail("Journal entry without a learned name");
    } else {
        r.talks = static_cast<uint32_t>(std::popcount(r.disclosures & ~kDisclosureName));
        r.meetings = r.timesMet;
        r.isContact = HasDisclosure(r, kDisclosureName) && r.talks != 0;
    }

    if (version >= 5) {
        in.Read(r.robbed);
        in.Read(r.helpsGiven);
        if (!social()) Fail("Corrupt encounter memory");
    } else {
        r.helpsGiven = r.batteryHelps != 0 ? 1u << U(SideEventKind::Battery) : 0;
    }

    if (version >= 6) {
        in.Read(r.grudge);
        if (!social()) Fail("Corrupt relationship memory");
    }

    if (version >= 7) {
        in.Read(r.newsSubject);
        ReadEnum(in, r.newsKind);
        if (!social()) Fail("Corrupt social news");
        uint32_t originFemale = 0;
        in.Read(r.familyOrigin);
        ReadEnum(in, r.familyRole);
        ReadFlag(in, originFemale);
        if (!in.ok() || originFemale > 1 || !IsFamilyInRange(r, world.persons)) Fail("Corrupt family origin");
        r.originFemale = originFemale != 0;
    }

    if (version >= 8) {
        in.Read(r.provocations);
        in.Read(r.blocked);
        if (!social()) Fail("Corrupt provocation memory");
    }

    if (version >= 9) {
        in.Read(r.feud);
        in.Read(r.romanceStage);
        if (!social()) Fail("Corrupt feud memory");
    }

    if (version >= 10) {
        ReadEnum(in, r.householdKind);
        in.Read(r.goodDates);
        in.Read(r.homeVisits);
        in.Read(r.datesAtLastVisit);
        ReadEnum(in, r.childStage);
        in.Read(r.childWaitMinutes);
        if (!social()) Fail("Corrupt household state");
    } else {
        r.householdKind = r.romanceStage != 0 ? HouseholdKind::NoSpouse : HouseholdKind::Unset;
        r.goodDates = r.romanceStage;
    }

    if (!relatives.Take(r)) Fail("Duplicate relative");
    world.persons.push_back(r);
}

// Archives before the romance rules allowed one partner: the alive one with the most affinity
// (the lowest id on a tie) stays the partner, every other one is set back to interested.
void KeepSinglePartner(WorldRecord& world) {
    PersonRecord* keep = nullptr;
    for (PersonRecord& p : world.persons) {
        if (p.alive && p.romanceStage >= 3 && (!keep || p.affinity > keep->affinity)) keep = &p;
    }
    for (PersonRecord& p : world.persons) {
        if (p.romanceStage >= 3 && &p != keep) p.romanceStage = 2;
    }
}

}  // namespace

WorldRecord ReadArchiveText(std::string_view text) {
    Cursor in{text.data(), text.data() + text.size()};
    WorldRecord world;

    std::string_view magic;
    uint32_t version = 0, count = 0;
    in.Word(magic);
    in.Read(version);
    in.Read(count);
    if (!in.ok() || magic != "VELMARRA" || version < 1 || version > kArchiveVersion || count > kMaxPersons)
        Fail("Unsupported or corrupt archive");

    RelativeSlots relatives(count);
    for (uint32_t i = 0; i < count; ++i) ReadPerson(in, version, i, count, world, relatives);

    if (version >= 6) {
        std::string_view token;
        uint32_t n = 0;
        in.Word(token);
        in.Read(n);
        if (!in.ok() || token != "MEETINGS" || n > kMaxAppointments) Fail("Corrupt appointments");
        for (uint32_t i = 0; i < n; ++i) {
            Appointment a;  // activity Meal until version 11 gives one
            in.Read(a.personId);
            ReadEnum(in, a.state);
            in.Read(a.msUntilDue);
            in.Read(a.msWaitWindow);
            in.Read(a.x);
            in.Read(a.y);
            in.Read(a.z);
            if (!in.ok() || !IsAppointmentInRange(a, count)) Fail("Corrupt appointment");
            if (!IsFirstAppointmentOf(world.appointments, a.personId)) Fail("Duplicate appointment");
            if (version >= 11) {
                ReadEnum(in, a.activity);
                if (!in.ok() || !IsAppointmentInRange(a, count)) Fail("Corrupt activity");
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
        if (!in.ok() || token != "WORLD" || !IsWorldStateInRange(world.honor, world.savedAt) || n > kMaxConnections)
            Fail("Corrupt world state");
        world.connections.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            ConnectionRecord c;
            in.Read(c.a);
            in.Read(c.b);
            ReadEnum(in, c.kind);
            if (!in.ok() || !IsConnectionInRange(c, count)) Fail("Corrupt connection");
            world.connections.push_back(c);
        }
        // A pair twice is the same fault wherever it stands, so it is looked for once, over all.
        if (HasDuplicatePair(world.connections)) Fail("Corrupt connection");
    }

    if (version <= 9) KeepSinglePartner(world);

    if (version >= 11) {
        std::string_view token;
        uint32_t routines = 0;
        in.Word(token);
        in.Read(world.worldMinutes);
        in.Read(world.nextMailId);
        in.Read(routines);
        if (!in.ok() || token != "LIFE" || !IsSocialWorldInRange(world.worldMinutes, world.nextMailId) ||
            routines > count)
            Fail("Corrupt social world");
        std::vector<bool> seen(static_cast<size_t>(count) + 1);
        for (uint32_t i = 0; i < routines; ++i) {
            uint32_t id = 0, flag = 0;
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
            if (!in.ok() || id == 0 || id > count || flag > 1 || !IsRoutineInRange(v) || seen[id]) Fail("Corrupt routine");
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
            if (!in.ok() || outgoing > 1 || unread > 1 || isCall > 1 ||
                !IsMailInRange(m, previous, world.nextMailId, count))
                Fail("Corrupt message");
            m.outgoing = outgoing != 0;
            m.unread = unread != 0;
            m.isCall = isCall != 0;
            previous = m.id;
            world.mail.push_back(std::move(m));
        }
    }

    in.SkipSpace();
    if (in.p != in.end) Fail("Unexpected archive data");
    return world;
}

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
