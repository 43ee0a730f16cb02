/*
 * Builds pseudo-random world records for tests and finds the first difference between two of them.
 * Everything in a world is drawn from one seeded engine in a fixed order: persons first, then the
 * appointments, connections and mail that refer to them by id, then the world's own fields. The
 * same seed and shape therefore give the same world again, and adding, removing or moving one draw
 * changes what follows it. The comparison checks the list sizes before any element and stops at
 * the first field that differs.
 */
#include "tests/support/world_fixtures.h"

#include <bit>
#include <cmath>
#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <unordered_set>

namespace {

// mt19937 is the same sequence everywhere; the standard distributions are not, so draws are made
// from its raw output.
struct Dice {
    std::mt19937 engine;
    explicit Dice(uint32_t seed) : engine(seed) {}
    uint32_t Bits() { return static_cast<uint32_t>(engine()); }
    // The test for 0 avoids a division by zero and uses up no draw.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Bits() % n; }
    // Includes max itself. For UINT32_MAX, max + 1 would wrap to 0 and the result would always be
    // 0, so the raw bits are returned instead.
    uint32_t Upto(uint32_t max) { return max == UINT32_MAX ? Bits() : Below(max + 1); }
    // Includes both ends, and hi must not be below lo: for -100 to 100 the draw is Below(201), 0
    // to 200, added to -100.
    int32_t Between(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(hi - lo) + 1)); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    // Mostly small counters, sometimes anything up to the limit.
    uint32_t Counter(uint32_t limit) { return Chance(70) ? Upto(std::min(limit, 20u)) : Upto(limit); }

    // Takes any bit pattern as a float and draws again for infinities and NaNs, so very small and
    // very large magnitudes are as likely as ordinary ones.
    float AnyFinite() {
        for (;;) {
            float f = std::bit_cast<float>(Bits());
            if (std::isfinite(f)) return f;
        }
    }
    // A float below `limit` in magnitude, drawn from several forms.
    float Coordinate(float limit) {
        // Whole numbers, negative zero and arbitrary bit patterns each have one chance in six; the
        // remaining half are evenly spread values from the default branch.
        switch (Below(6)) {
            case 0: return static_cast<float>(Between(-static_cast<int32_t>(limit) + 1, static_cast<int32_t>(limit) - 1));
            case 1: return -0.0f;
            case 2: {
                float f = AnyFinite();  // every exponent, subnormals included
                while (!(std::fabs(f) < limit)) f = AnyFinite();
                return f;
            }
            default: {
                double unit = static_cast<double>(Bits()) / 4294967296.0;  // [0, 1)
                // Scaling by limit - 1 leaves a margin, so that rounding to float cannot reach the
                // limit: for 30000 the magnitude is at most 29999.
                float f = static_cast<float>((unit * 2.0 - 1.0) * (limit - 1.0f));
                return f;
            }
        }
    }
    // The braces fix the order of the draws as x, y, z. As arguments of an ordinary function call
    // they could be evaluated in a different order by another compiler.
    Vec3 Point() { return {Coordinate(30000.0f), Coordinate(30000.0f), Coordinate(10000.0f)}; }

    float Unit() { return static_cast<float>(static_cast<double>(Bits()) / 4294967296.0); }  // [0, 1)
    // x and y lie within 3000 of the origin, and z runs from -5 to 115.
    Vec3 MapPoint() { return {Unit() * 6000.0f - 3000.0f, Unit() * 6000.0f - 3000.0f, Unit() * 120.0f - 5.0f}; }
};

// Returns exactly the given number of bytes, as valid UTF-8. The pieces mix in quotes,
// backslashes, characters of two to four bytes and a format placeholder.
std::string RandomText(Dice& dice, uint32_t bytes) {
    static const char* const kPieces[] = {"\"", "\\", "\xC3\xA7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "{0}", " "};
    std::string text;
    while (text.size() < bytes) {
        size_t room = bytes - text.size();
        if (dice.Chance(15)) {
            const char* piece = kPieces[dice.Below(7)];
            size_t n = std::char_traits<char>::length(piece);
            // A piece that no longer fits is not cut, which would split a multi-byte character.
            // With 2 bytes left and a 4-byte piece drawn, one ASCII character is added instead.
            if (n <= room) {
                text += piece;
                continue;
            }
        }
        text.push_back(static_cast<char>(0x21 + dice.Below(0x7F - 0x21)));  // printable ASCII
    }
    return text;
}

// The limits kMaxPersons, kMaxAppointments, kMaxConnections and kMaxMail cap whatever the shape
// asks for. With no persons the world has no appointments, connections or mail, since each of
// these needs an id to refer to.
WorldRecord Make(uint32_t seed, const WorldShape& shape) {
    Dice dice(seed);
    WorldRecord world;
    const uint32_t n = std::min(shape.persons, kMaxPersons);
    // Pairs of origin id and role already given out, so that no origin has two relatives in the
    // same role.
    std::set<std::pair<uint32_t, uint32_t>> relativeKeys;
    std::vector<uint32_t> origins;  // ids of non-relatives
    for (uint32_t i = 0; i < n; ++i) {
        PersonRecord& p = CreatePersonRecord(world, dice.Chance(50));
        p.timesMet = dice.Counter(1000000);
        // With shape.full set, the draw is skipped altogether, so a full and a partial world with
        // the same seed soon differ in their other values too.
        if (shape.full || dice.Chance(70)) {
            p.hasPresence = true;
            p.model = dice.Between(0, 311);
            p.pedType = dice.Between(4, 23);
            p.position = shape.plausible ? dice.MapPoint() : dice.Point();
            p.area = dice.Chance(80) ? 0 : dice.Upto(255);
        } else if (dice.Chance(50)) {
            p.model = dice.Between(0, 311);  // seen once, presence since lost
            p.pedType = dice.Between(4, 23);
            p.position = shape.plausible ? dice.MapPoint() : dice.Point();
        }
        if (shape.plausible) {
            p.heading = dice.Unit() * 6.28318548f - 3.14159274f;
            p.health = dice.Chance(50) ? 100.0f : dice.Unit() * 100.0f;
        } else {
            p.heading = dice.Chance(20) ? dice.AnyFinite() : dice.Coordinate(6.3f);
            p.health = dice.Chance(30) ? 100.0f : static_cast<float>(dice.Upto(10000000)) / 1000.0f;
        }
        p.alive = dice.Chance(90);
        p.disclosures = dice.Upto(kDisclosureAll);
        p.affinity = dice.Between(-100, 100);
        p.anger = dice.Upto(100);
        p.encounters = dice.Counter(1000000);
        p.lastResult = static_cast<ReplyResult>(dice.Upto(4));
        p.talks = dice.Counter(1000000);
        p.meetings = dice.Counter(1000000);
        p.batteryHelps = dice.Counter(1000000);
        p.lastInteraction = static_cast<InteractionKind>(dice.Upto(10));
        // Only a person whose name is disclosed can be a contact, so disclosures must be drawn
        // before this line.
        p.isContact = HasDisclosure(p, kDisclosureName) && dice.Chance(50);
        p.robbed = dice.Upto(1);
        p.helpsGiven = dice.Upto(0x7F);
        p.grudge = dice.Upto(100);
        // Runs from 0 to n. 0 is no person's id, and the id may belong to a person who is created
        // later in the loop.
        p.newsSubject = dice.Upto(n);
        p.newsKind = static_cast<NewsKind>(dice.Upto(3));
        p.provocations = dice.Upto(255);
        p.blocked = dice.Upto(1);
        p.goodDates = dice.Counter(1000000);
        p.homeVisits = dice.Counter(1000000);
        // Never more than goodDates, which has to be drawn first.
        p.datesAtLastVisit = dice.Upto(p.goodDates);
        p.childStage = static_cast<ChildStage>(dice.Upto(2));
        p.childWaitMinutes = dice.Upto(kChildWaitMinutes);
        p.feud = dice.Upto(1);
        p.romanceStage = dice.Upto(3);
        if (!origins.empty() && dice.Chance(30)) {
            uint32_t origin = origins[dice.Below(static_cast<uint32_t>(origins.size()))];
            uint32_t role = 1 + dice.Below(5);
            // When the origin already has this role, the person stays without a family origin and
            // joins origins below.
            if (relativeKeys.insert({origin, role}).second) {
                p.familyOrigin = origin;
                p.familyRole = static_cast<FamilyRole>(role);
                p.originFemale = dice.Chance(50);
            }
        }
        // Only persons without an origin are added, so a relative never hangs on another relative,
        // and an origin always comes earlier in the list than its relatives.
        if (p.familyOrigin == 0) origins.push_back(p.id);
        p.householdKind = static_cast<HouseholdKind>(dice.Upto(3));
        if (shape.full || dice.Chance(50)) {
            // Without shape.full, some persons get their three points but no routine, so the
            // points may be filled while hasRoutine is false.
            p.hasRoutine = shape.full || dice.Chance(60);
            p.homePoint = shape.plausible ? dice.MapPoint() : dice.Point();
            p.workPoint = shape.plausible ? dice.MapPoint() : dice.Point();
            p.hangoutPoint = shape.plausible ? dice.MapPoint() : dice.Point();
            p.lastDailyMessageDay = dice.Counter(1000000);
            p.textEffectMinute = dice.Counter(1000000000);
            p.goodOutings = dice.Counter(1000000);
            p.memoryFlags = dice.Upto(255);
            p.busyUntilMinute = dice.Counter(1000000000);
        }
    }

    for (uint32_t i = 0; i < shape.appointments && i < n && i < kMaxAppointments; ++i) {
        Appointment a;
        // Steps through the ids with a large stride instead of drawing them. With n = 10 and seed
        // = 3, the first three are 4, 3 and 2.
        a.personId = 1 + (i * 7919u + seed) % n;
        bool taken = false;
        for (const Appointment& other : world.appointments) taken |= other.personId == a.personId;
        // One appointment per person at most. A repeated id is skipped and not replaced, so the
        // world can hold fewer than the shape asks for.
        if (taken) continue;
        a.state = static_cast<AppointmentState>(dice.Upto(4));
        a.msUntilDue = dice.Upto(3600000);
        a.msWaitWindow = dice.Upto(600000);
        Vec3 at = shape.plausible ? dice.MapPoint() : dice.Point();
        a.x = at.x;
        a.y = at.y;
        a.z = at.z;
        a.activity = static_cast<ActivityKind>(dice.Upto(3));
        world.appointments.push_back(a);
    }

    if (n >= 2) {
        uint64_t possible = static_cast<uint64_t>(n) * (n - 1) / 2;
        // The loop below ends only when it has found this many different pairs, so the number must
        // not exceed those that exist: 3 persons allow 3 pairs, and asking for 4 would never
        // finish.
        uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>({uint64_t{shape.connections}, possible, uint64_t{kMaxConnections}}));
        std::unordered_set<uint64_t> pairs;
        pairs.reserve(wanted * 2);
        world.connections.reserve(wanted);
        while (world.connections.size() < wanted) {
            uint32_t a = 1 + dice.Below(n), b = 1 + dice.Below(n);
            if (a == b) continue;
            // Puts the smaller id first, so that 5 and 2 count as the same pair as 2 and 5, and
            // every connection has a < b.
            if (a > b) std::swap(a, b);
            // The key holds a in the upper 32 bits and b in the lower, so different pairs cannot
            // share one.
            if (!pairs.insert((static_cast<uint64_t>(a) << 32) | b).second) continue;
            world.connections.push_back({a, b, static_cast<ConnectionKind>(dice.Upto(6))});
        }
    }

    uint32_t id = 0;
    for (uint32_t i = 0; i < shape.mail && i < kMaxMail && n > 0; ++i) {
        MailRecord m;
        // Grows by 1 to 3, which keeps mail ids unique and ascending but with gaps, as if some
        // messages had been deleted.
        id += 1 + dice.Below(3);
        m.id = id;
        m.from = 1 + dice.Below(n);
        m.subject = dice.Upto(n);
        m.kind = static_cast<MailKind>(dice.Upto(6));
        m.time = dice.Upto(1000000000);
        m.outgoing = dice.Chance(50);
        m.unread = dice.Chance(50);
        m.isCall = dice.Chance(10);
        // A mailBytes of 0 asks for a random length from 1 to kMaxMailTextBytes.
        m.text = RandomText(dice, shape.mailBytes ? shape.mailBytes : 1 + dice.Below(kMaxMailTextBytes));
        world.mail.push_back(std::move(m));
    }
    world.worldMinutes = dice.Upto(1000000000);
    // Above every id in use, by 1 to 5. Without mail, id is still 0 and the result is 1 to 5.
    world.nextMailId = id + 1 + dice.Below(5);
    world.honor = dice.Between(-100, 100);
    world.savedAt = dice.Upto(4102444800u);
    return world;
}

}  // namespace

WorldRecord MakeRandomWorld(uint32_t seed, const WorldShape& shape) { return Make(seed, shape); }

// Asks for every list at its limit, with presence and routine for each person and mail texts of
// the greatest length.
WorldRecord MakeFullWorld(uint32_t seed, bool plausible) {
    WorldShape shape;
    shape.plausible = plausible;
    shape.persons = kMaxPersons;
    shape.connections = kMaxConnections;
    shape.mail = kMaxMail;
    shape.appointments = kMaxAppointments;
    shape.full = true;
    shape.mailBytes = kMaxMailTextBytes;
    return Make(seed, shape);
}

namespace {

// Keeps the first difference only. Once found is set, later calls to Field return at once, so
// callers can list fields without checking after each one.
struct Differ {
    std::ostringstream out;
    bool found = false;
    template <typename T>
    void Field(const std::string& where, const char* name, const T& a, const T& b) {
        if (found) return;
        bool same;
        // Floats are compared by their bits: 0 and -0 count as different, though == calls them
        // equal, and a NaN equals itself when its bits are the same.
        if constexpr (std::is_same_v<T, float>) same = std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
        else same = a == b;
        if (!same) {
            found = true;
            out << where << "." << name << " differs";
            // The unary plus promotes small integer types to int, so that a byte is printed as a
            // number and not as a character. Types that are neither arithmetic nor enums, such as
            // the mail text, are reported without their values.
            if constexpr (std::is_arithmetic_v<T>) out << ": " << +a << " vs " << +b;
            else if constexpr (std::is_enum_v<T>) out << ": " << static_cast<uint32_t>(a) << " vs " << static_cast<uint32_t>(b);
        }
    }
    void Point(const std::string& where, const char* name, const Vec3& a, const Vec3& b) {
        std::string n(name);
        Field(where, (n + ".x").c_str(), a.x, b.x);
        Field(where, (n + ".y").c_str(), a.y, b.y);
        Field(where, (n + ".z").c_str(), a.z, b.z);
    }
};

}  // namespace

// Returns an empty string when no compared field differs, otherwise a line such as
// "person[3].homePoint.x differs: 1.5 vs 2".
std::string DescribeWorldDifference(const WorldRecord& a, const WorldRecord& b) {
    Differ d;
    d.Field("world", "persons.size", a.persons.size(), b.persons.size());
    d.Field("world", "appointments.size", a.appointments.size(), b.appointments.size());
    d.Field("world", "connections.size", a.connections.size(), b.connections.size());
    d.Field("world", "mail.size", a.mail.size(), b.mail.size());
    d.Field("world", "worldMinutes", a.worldMinutes, b.worldMinutes);
    d.Field("world", "nextMailId", a.nextMailId, b.nextMailId);
    d.Field("world", "honor", a.honor, b.honor);
    d.Field("world", "savedAt", a.savedAt, b.savedAt);
    // The loops below index b with positions from a, which is valid only because all four sizes
    // are known to be equal from here on.
    if (d.found) return d.out.str();
    for (size_t i = 0; i < a.persons.size() && !d.found; ++i) {
        const PersonRecord &p = a.persons[i], &q = b.persons[i];
        std::string w = "person[" + std::to_string(i) + "]";
// Takes the reported name from the member itself, so the two cannot drift apart. A member added to
// PersonRecord must be listed below by hand, or a difference in it goes unnoticed.
#define VM_FIELD(f) d.Field(w, #f, p.f, q.f)
        VM_FIELD(id); VM_FIELD(isFemale); VM_FIELD(timesMet); VM_FIELD(model); VM_FIELD(pedType);
        d.Point(w, "position", p.position, q.position);
        VM_FIELD(heading); VM_FIELD(health); VM_FIELD(area); VM_FIELD(hasPresence); VM_FIELD(alive);
        VM_FIELD(disclosures); VM_FIELD(affinity); VM_FIELD(anger); VM_FIELD(encounters); VM_FIELD(lastResult);
        VM_FIELD(talks); VM_FIELD(meetings); VM_FIELD(batteryHelps); VM_FIELD(lastInteraction); VM_FIELD(isContact);
        VM_FIELD(robbed); VM_FIELD(helpsGiven); VM_FIELD(grudge); VM_FIELD(newsSubject); VM_FIELD(newsKind);
        VM_FIELD(provocations); VM_FIELD(blocked); VM_FIELD(goodDates); VM_FIELD(homeVisits);
        VM_FIELD(datesAtLastVisit); VM_FIELD(childStage); VM_FIELD(childWaitMinutes); VM_FIELD(feud);
        VM_FIELD(romanceStage); VM_FIELD(familyOrigin); VM_FIELD(familyRole); VM_FIELD(hasRoutine);
        d.Point(w, "homePoint", p.homePoint, q.homePoint);
        d.Point(w, "workPoint", p.workPoint, q.workPoint);
        d.Point(w, "hangoutPoint", p.hangoutPoint, q.hangoutPoint);
        VM_FIELD(lastDailyMessageDay); VM_FIELD(textEffectMinute); VM_FIELD(goodOutings); VM_FIELD(memoryFlags);
        VM_FIELD(busyUntilMinute); VM_FIELD(originFemale); VM_FIELD(householdKind);
#undef VM_FIELD
    }
    for (size_t i = 0; i < a.appointments.size() && !d.found; ++i) {
        const Appointment &p = a.appointments[i], &q = b.appointments[i];
        std::string w = "appointment[" + std::to_string(i) + "]";
        d.Field(w, "personId", p.personId, q.personId);
        d.Field(w, "state", p.state, q.state);
        d.Field(w, "msUntilDue", p.msUntilDue, q.msUntilDue);
        d.Field(w, "msWaitWindow", p.msWaitWindow, q.msWaitWindow);
        d.Field(w, "x", p.x, q.x);
        d.Field(w, "y", p.y, q.y);
        d.Field(w, "z", p.z, q.z);
        d.Field(w, "activity", p.activity, q.activity);
    }
    for (size_t i = 0; i < a.connections.size() && !d.found; ++i) {
        std::string w = "connection[" + std::to_string(i) + "]";
        d.Field(w, "a", a.connections[i].a, b.connections[i].a);
        d.Field(w, "b", a.connections[i].b, b.connections[i].b);
        d.Field(w, "kind", a.connections[i].kind, b.connections[i].kind);
    }
    for (size_t i = 0; i < a.mail.size() && !d.found; ++i) {
        const MailRecord &p = a.mail[i], &q = b.mail[i];
        std::string w = "mail[" + std::to_string(i) + "]";
        d.Field(w, "id", p.id, q.id);
        d.Field(w, "from", p.from, q.from);
        d.Field(w, "subject", p.subject, q.subject);
        d.Field(w, "kind", p.kind, q.kind);
        d.Field(w, "time", p.time, q.time);
        d.Field(w, "outgoing", p.outgoing, q.outgoing);
        d.Field(w, "unread", p.unread, q.unread);
        d.Field(w, "isCall", p.isCall, q.isCall);
        d.Field(w, "text", p.text, q.text);
    }
    return d.out.str();
}
