// Writing the archive: always version 11, each part checked against the rules of archive_rules.h
// before it is written, and the lines of unchanged persons copied from the archive written last.
#include "plugin/population/archive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "plugin/population/archive_numbers.h"
#include "plugin/population/archive_rules.h"
#include "plugin/population/connections.h"

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// The kept lines are found by comparing the records' bytes and kept by copying them.
static_assert(std::is_trivially_copyable_v<PersonRecord>, "person records are compared and copied as bytes");
static_assert(std::is_trivially_copyable_v<ConnectionRecord>, "links are compared as bytes");

// A line is assembled in a fixed buffer and appended whole.
struct Line {
    char buffer[1024];
    char* p = buffer;

    void Blank() { *p++ = ' '; }
    void Text(const char* text) {
        size_t n = std::strlen(text);
        std::memcpy(p, text, n);
        p += n;
    }
    void Num(uint64_t v) { p = WriteArchiveDecimal(p, v); }
    void Num(uint32_t v) { p = WriteArchiveDecimal(p, v); }
    void Num(int32_t v) { p = WriteArchiveDecimal(p, v); }
    void Num(float v) { p = FormatArchiveFloat(p, v); }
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
        bool first = true;
        ((first ? void(first = false) : Blank(), Num(values)), ...);
    }
    void EndTo(std::string& out) {
        *p++ = '\r';
        *p++ = '\n';
        out.append(buffer, static_cast<size_t>(p - buffer));
        p = buffer;
    }
};

// Any bit set, so a -0 is kept as well.
bool IsSet(const Vec3& point) {
    return (std::bit_cast<uint32_t>(point.x) | std::bit_cast<uint32_t>(point.y) | std::bit_cast<uint32_t>(point.z)) != 0;
}

// A person has a routine line when any of its values is set, so every routine field reads back as
// it was written; without a line the reader leaves them all zero.
bool HasRoutineLine(const PersonRecord& p) {
    return p.hasRoutine || IsSet(p.homePoint) || IsSet(p.workPoint) || IsSet(p.hangoutPoint) ||
           p.lastDailyMessageDay != 0 || p.textEffectMinute != 0 || p.goodOutings != 0 || p.memoryFlags != 0 ||
           p.busyUntilMinute != 0;
}

void AppendQuoted(std::string& out, const std::string& text) {
    out.push_back('"');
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

void AppendPersonLine(Line& line, const PersonRecord& r, std::string& out) {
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

// The writer, with or without lines kept from the last archive. `last` and `next` are both given or
// both null; `changed` collects the persons whose lines were formatted anew.
void Write(const WorldRecord& world, std::string& out, ArchiveWriteCache* cache) {
    const ArchiveWriteCache::Generation* last = cache ? &cache->generations[cache->current] : nullptr;
    ArchiveWriteCache::Generation* next = cache ? &cache->generations[1 - cache->current] : nullptr;
    const std::vector<PersonRecord>* before = cache ? &cache->persons : nullptr;
    std::vector<uint32_t>* changed = cache ? &cache->changed : nullptr;
    if (next) next->linksKept = false;
    const uint32_t count = PersonCount(world);
    // More persons than an archive may hold would be refused on reading.
    if (world.persons.size() > kMaxPersons) Fail("Invalid world state");
    out.reserve(out.size() + static_cast<size_t>(count) * 330 + world.connections.size() * 20 +
                world.mail.size() * 120 + 256);
    if (next) next->lines.assign(count, {});
    const size_t known = before ? std::min<size_t>(before->size(), last->lines.size()) : 0;
    std::vector<uint8_t> same(known);
    auto unchanged = [&](uint32_t i) { return i < known && same[i]; };

    Line line;
    line.Text("VELMARRA 11");
    line.EndTo(out);
    line.Num(count);
    line.EndTo(out);

    RelativeSlots relatives(count);
    uint32_t routines = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PersonRecord& r = world.persons[i];
        if (!IsPresenceInRange(r)) Fail("Invalid presence state");
        // The identity first: the family rule looks up the origin by the id.
        if (!IsIdentityInRange(r, i) || !IsSocialInRange(r, count) || !IsContactInRange(r) ||
            !IsFamilyInRange(r, world.persons) || !relatives.Take(r))
            Fail("Invalid social state");
        routines += HasRoutineLine(r);
        size_t start = out.size();
        // The same bytes make the same lines; a difference in padding only costs a new format.
        if (i < known) same[i] = std::memcmp(&(*before)[i], &r, sizeof(PersonRecord)) == 0;
        if (unchanged(i)) {
            const auto& kept = last->lines[i];
            out.append(last->text, kept.person, kept.personLength);
        } else {
            AppendPersonLine(line, r, out);
            if (changed) changed->push_back(i);
        }
        if (next) {
            next->lines[i].person = static_cast<uint32_t>(start);
            next->lines[i].personLength = static_cast<uint32_t>(out.size() - start);
        }
    }

    if (world.appointments.size() > kMaxAppointments) Fail("Too many appointments");
    line.Text("MEETINGS ");
    line.Num(static_cast<uint32_t>(world.appointments.size()));
    line.EndTo(out);
    const std::span<const Appointment> appointments(world.appointments);
    for (size_t i = 0; i < appointments.size(); ++i) {
        const Appointment& a = appointments[i];
        if (!IsAppointmentInRange(a, count) || !IsFirstAppointmentOf(appointments.first(i), a.personId))
            Fail("Invalid appointment");
        line.Tokens(a.personId, a.state, a.msUntilDue, a.msWaitWindow, a.x, a.y, a.z, a.activity);
        line.EndTo(out);
    }

    if (!IsWorldStateInRange(world.honor, world.savedAt) || world.connections.size() > kMaxConnections)
        Fail("Invalid world state");
    line.Text("WORLD ");
    line.Tokens(world.honor, static_cast<uint32_t>(world.connections.size()), world.savedAt);
    line.EndTo(out);
    for (const ConnectionRecord& c : world.connections) {
        if (!IsConnectionInRange(c, count)) Fail("Invalid connection");
    }
    const std::vector<ConnectionRecord>* keptLinks = before ? &cache->connections : nullptr;
    const bool sameLinks = keptLinks && last->linksKept && keptLinks->size() == world.connections.size() &&
                           (world.connections.empty() || std::memcmp(keptLinks->data(), world.connections.data(),
                                       world.connections.size() * sizeof(ConnectionRecord)) == 0);
    size_t linksStart = out.size();
    if (sameLinks) {
        // The list that was written last time, checked for pairs then: its lines are copied.
        out.append(last->text, last->links, last->linksLength);
    } else {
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

    if (!IsSocialWorldInRange(world.worldMinutes, world.nextMailId) || world.mail.size() > kMaxMail)
        Fail("Invalid social world");
    line.Text("LIFE ");
    line.Tokens(world.worldMinutes, world.nextMailId, routines);
    line.EndTo(out);
    for (uint32_t i = 0; i < count; ++i) {
        const PersonRecord& p = world.persons[i];
        if (!HasRoutineLine(p)) continue;
        if (!IsRoutineInRange(p)) Fail("Invalid routine");
        size_t start = out.size();
        if (unchanged(i)) {
            const auto& kept = last->lines[i];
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
    for (const MailRecord& m : world.mail) {
        if (!IsMailInRange(m, previous, world.nextMailId, count)) Fail("Invalid mail");
        previous = m.id;
        line.Tokens(m.id, m.from, m.subject, m.kind, m.time, m.outgoing, m.unread, m.isCall);
        line.Blank();
        out.append(line.buffer, static_cast<size_t>(line.p - line.buffer));
        line.p = line.buffer;
        AppendQuoted(out, m.text);
        out.append("\r\n");
    }
}

}  // namespace

void WriteArchive(const WorldRecord& world, std::string& out) { Write(world, out, nullptr); }

const std::string& WriteArchive(const WorldRecord& world, ArchiveWriteCache& cache) {
    ArchiveWriteCache::Generation& next = cache.generations[1 - cache.current];
    next.text.clear();
    cache.changed.clear();
    cache.linksChanged = false;
    Write(world, next.text, &cache);
    // Only a complete archive becomes the one the next call copies from.
    cache.persons.resize(world.persons.size());
    for (uint32_t i : cache.changed) std::memcpy(&cache.persons[i], &world.persons[i], sizeof(PersonRecord));
    if (cache.linksChanged) cache.connections = world.connections;
    cache.current = 1 - cache.current;
    return next.text;
}
