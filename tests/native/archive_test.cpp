#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/population/archive.h"
#include "plugin/population/world.h"
#include "tests/support/float_cases.h"
#include "tests/support/world_fixtures.h"

namespace {

// Token counts of a person line by archive version (index = version).
constexpr int kPersonTokens[] = {0, 3, 13, 18, 23, 25, 26, 31, 33, 35, 41, 41};

// A person line with every field at its value for a fresh, unseen person, then the given tokens
// (numbered from 1 as in the person-line layout) replaced.
std::string Person(uint32_t id, std::vector<std::pair<int, std::string>> changes = {}, uint32_t version = 11) {
    std::vector<std::string> t(41, "0");
    t[0] = std::to_string(id);
    t[3] = "-1";
    t[4] = "-1";
    t[9] = "100";
    t[12] = "1";
    for (auto& [n, value] : changes) t[n - 1] = value;
    std::string line;
    for (int i = 0; i < kPersonTokens[version]; ++i) line += (i ? " " : "") + t[i];
    return line + "\n";
}

const std::string kTail = "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 0\nMAIL 0\n";

std::string V11(const std::vector<std::string>& persons, const std::string& tail = kTail) {
    std::string text = "VELMARRA 11\n" + std::to_string(persons.size()) + "\n";
    for (auto& p : persons) text += p;
    return text + tail;
}

std::string ReadMessage(const std::string& text) {
    try {
        ReadArchiveText(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::string WriteMessage(const WorldRecord& world) {
    std::string out;
    try {
        WriteArchive(world, out);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::string Written(const WorldRecord& world) {
    std::string out;
    WriteArchive(world, out);
    return out;
}

std::string Lf(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out.push_back(c);
    return out;
}

}  // namespace

TEST(ArchiveFloat, NineSignificantDigits) {
    for (const FloatCase& c : kFloatCases) {
        char buffer[24];
        EXPECT_EQ(std::string(buffer, FormatArchiveFloat(buffer, c.value)), c.text) << c.value;
    }
    // Against the C library's own "%.9g" over random bit patterns and the integer fast path.
    std::mt19937 engine(7);
    for (int i = 0; i < 400000; ++i) {
        float f;
        if (i < 100000) {
            f = std::bit_cast<float>(static_cast<uint32_t>(engine()));  // every exponent
        } else if (i < 200000) {
            f = static_cast<float>(static_cast<int32_t>(engine()) >> (engine() % 32));  // whole numbers
        } else {
            // Spread evenly over the decades written without an exponent, and their edges.
            double decade = static_cast<double>(engine()) / 4294967296.0 * 13.2 - 4.1;
            f = static_cast<float>(std::pow(10.0, decade)) * ((engine() & 1) ? 1.0f : -1.0f);
        }
        if (!std::isfinite(f)) continue;
        char mine[24], theirs[40];
        std::string a(mine, FormatArchiveFloat(mine, f));
        std::snprintf(theirs, sizeof theirs, "%.9g", static_cast<double>(f));
        ASSERT_EQ(a, theirs);
        // And nine digits read every value back exactly.
        float back = std::strtof(a.c_str(), nullptr);
        ASSERT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(f)) << a;
    }
}

TEST(ArchiveFloat, ReadAsTheStreamReadsIt) {
    struct Case {
        const char* text;
        size_t length;  // of the number, -1 for no number
        float value;
    };
    const Case cases[] = {
        {"0", 1, 0.0f},          {"-0", 2, -0.0f},       {"+7", 2, 7.0f},
        {".5", 2, 0.5f},         {"5.", 2, 5.0f},        {"1e3", 3, 1000.0f},
        {"2.5E-1x", 6, 0.25f},   {"1.5.3", 3, 1.5f},     {"0x10", 1, 0.0f},
        {"1e-50", 5, 0.0f},      {"-1e-50", 6, -0.0f},   {"1e-40", 5, 1e-40f},
        {"00000000000000000000000000001.5", 31, 1.5f},
        {"1e", size_t(-1), 0},   {"1e+", size_t(-1), 0}, {".", size_t(-1), 0},
        {"-", size_t(-1), 0},    {"nan", size_t(-1), 0}, {"inf", size_t(-1), 0},
        {"1e39", size_t(-1), 0}, {"-4e38", size_t(-1), 0},
        {"340282346638528859811704183484516925440", 39, 3.40282347e38f},
    };
    for (const Case& c : cases) {
        float v = 12345;
        const char* end = c.text + std::strlen(c.text);
        const char* next = ParseArchiveFloat(c.text, end, v);
        if (c.length == size_t(-1)) {
            EXPECT_EQ(next, nullptr) << c.text;
        } else {
            ASSERT_NE(next, nullptr) << c.text;
            EXPECT_EQ(static_cast<size_t>(next - c.text), c.length) << c.text;
            EXPECT_EQ(std::bit_cast<uint32_t>(v), std::bit_cast<uint32_t>(c.value)) << c.text;
        }
    }
    // Correctly rounded like strtof, over written floats and over decimal texts of every length.
    std::mt19937 engine(11);
    for (int i = 0; i < 300000; ++i) {
        char text[64];
        if (i % 3 == 0) {
            float f = std::bit_cast<float>(static_cast<uint32_t>(engine()));
            if (!std::isfinite(f)) continue;
            char* end = FormatArchiveFloat(text, f);
            *end = 0;
        } else {
            int digits = 1 + static_cast<int>(engine() % 22), point = static_cast<int>(engine() % (digits + 1));
            char* t = text;
            if (engine() & 1) *t++ = '-';
            for (int d = 0; d < digits; ++d) {
                if (d == point && d) *t++ = '.';
                *t++ = static_cast<char>('0' + engine() % 10);
            }
            if (i % 7 == 0) t += std::sprintf(t, "e%d", static_cast<int>(engine() % 30) - 15);
            *t = 0;
        }
        float mine = 0;
        const char* end = text + std::strlen(text);
        ASSERT_EQ(ParseArchiveFloat(text, end, mine), end) << text;
        float theirs = std::strtof(text, nullptr);
        ASSERT_EQ(std::bit_cast<uint32_t>(mine), std::bit_cast<uint32_t>(theirs)) << text;
    }
}

TEST(ArchiveRoundTrip, EmptyWorldIsSixLines) {
    WorldRecord world;
    world.honor = -42;
    world.savedAt = 1700000000;
    world.worldMinutes = 123456;
    world.nextMailId = 77;
    std::string text = Written(world);
    EXPECT_EQ(text, "VELMARRA 11\r\n0\r\nMEETINGS 0\r\nWORLD -42 0 1700000000\r\nLIFE 123456 77 0\r\nMAIL 0\r\n");
    WorldRecord back = ReadArchiveText(text);
    EXPECT_EQ(DescribeWorldDifference(world, back), "");
}

TEST(ArchiveRoundTrip, EveryFieldInItsColumn) {
    // Every field its own value, so that two fields written or read in each other's place show.
    WorldRecord world;
    for (int i = 0; i < 3; ++i) CreatePersonRecord(world, false).householdKind = HouseholdKind::Single;
    PersonRecord& p = world.persons[2];
    p.isFemale = true;
    p.timesMet = 3;
    p.model = 7;
    p.pedType = 5;
    p.position = {1.5f, -2.25f, 3.125f};
    p.heading = 0.5f;
    p.health = 99.5f;
    p.area = 11;
    p.hasPresence = true;
    p.alive = false;
    p.disclosures = 31;
    p.affinity = -15;
    p.anger = 16;
    p.encounters = 17;
    p.lastResult = ReplyResult::Attacks;
    p.talks = 19;
    p.meetings = 20;
    p.batteryHelps = 21;
    p.lastInteraction = InteractionKind::PaidFare;
    p.isContact = true;
    p.robbed = 1;
    p.helpsGiven = 25;
    p.grudge = 26;
    p.newsSubject = 1;
    p.newsKind = NewsKind::SeverelyHarmed;
    p.familyOrigin = 2;
    p.familyRole = FamilyRole::Sibling;
    p.originFemale = true;
    p.provocations = 32;
    p.blocked = 1;
    p.feud = 0;
    p.romanceStage = 3;
    p.householdKind = HouseholdKind::Family;
    p.goodDates = 37;
    p.homeVisits = 38;
    p.datesAtLastVisit = 36;
    p.childStage = ChildStage::Expecting;
    p.childWaitMinutes = 41;
    p.hasRoutine = true;
    p.homePoint = {10, 11, 12};
    p.workPoint = {-20.5f, 21, 22};
    p.hangoutPoint = {30, 31, 0.25f};
    p.lastDailyMessageDay = 43;
    p.textEffectMinute = 44;
    p.goodOutings = 45;
    p.memoryFlags = 0x86;
    p.busyUntilMinute = 47;
    world.appointments.push_back({3, AppointmentState::Due, 1000, 2000, 4.5f, 5.5f, 6.5f, ActivityKind::Walk});
    world.connections.push_back({2, 3, ConnectionKind::Child});
    world.honor = -7;
    world.savedAt = 1750000000;
    world.worldMinutes = 5000;
    world.nextMailId = 9;
    MailRecord m;
    m.id = 8;
    m.from = 3;
    m.subject = 2;
    m.kind = MailKind::Outing;
    m.time = 4999;
    m.outgoing = true;
    m.unread = false;
    m.isCall = true;
    m.text = "MAIL_X";
    world.mail.push_back(m);

    const std::string text = Written(world);
    EXPECT_EQ(text,
              "VELMARRA 11\r\n3\r\n"
              "1 0 0 -1 -1 0 0 0 0 100 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0\r\n"
              "2 0 0 -1 -1 0 0 0 0 100 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0\r\n"
              "3 1 3 7 5 1.5 -2.25 3.125 0.5 99.5 11 1 0 31 -15 16 17 4 19 20 21 9 1 1 25 26 1 3 2 4 1 32 1 0 3 2 37 38 "
              "36 1 41\r\n"
              "MEETINGS 1\r\n3 2 1000 2000 4.5 5.5 6.5 3\r\n"
              "WORLD -7 1 1750000000\r\n2 3 5\r\n"
              "LIFE 5000 9 1\r\n3 1 10 11 12 -20.5 21 22 30 31 0.25 43 44 45 134 47\r\n"
              "MAIL 1\r\n8 3 2 4 4999 1 0 1 \"MAIL_X\"\r\n");
    EXPECT_EQ(DescribeWorldDifference(ReadArchiveText(text), world), "");
}

TEST(ArchiveRoundTrip, RandomWorldsFieldForField) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        WorldShape shape;
        shape.persons = 1 + seed * 13;
        shape.connections = seed * 20;
        shape.mail = seed * 8;
        WorldRecord world = MakeRandomWorld(seed, shape);
        std::string text = Written(world);
        WorldRecord back = ReadArchiveText(text);
        ASSERT_EQ(DescribeWorldDifference(world, back), "") << "seed " << seed;
        EXPECT_EQ(back.recycleCursor, 0u);
        // The LF-only form (a text-mode read on Windows) reads the same.
        ASSERT_EQ(DescribeWorldDifference(world, ReadArchiveText(Lf(text))), "") << "seed " << seed;
        ASSERT_EQ(Written(back), text);
    }
}

TEST(ArchiveRoundTrip, FullWorld) {
    WorldRecord world = MakeFullWorld(99);
    std::string text = Written(world);
    std::istringstream in(text);
    WorldRecord back = ReadArchive(in);
    EXPECT_EQ(DescribeWorldDifference(world, back), "");
    EXPECT_GE(back.persons.capacity(), kMaxPersons);
}

TEST(ArchiveRoundTrip, AnyRoutineFieldEarnsARoutineLine) {
    // Each routine field set alone, in a person whose other routine fields are all zero: the
    // person gets a routine line, and the value comes back.
    struct Case {
        const char* name;
        void (*set)(PersonRecord&);
        const char* line;  // the routine line of person 2
    };
    const Case cases[] = {
        {"hasRoutine", [](PersonRecord& p) { p.hasRoutine = true; }, "2 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
        {"homePoint", [](PersonRecord& p) { p.homePoint.x = 1.5f; }, "2 0 1.5 0 0 0 0 0 0 0 0 0 0 0 0 0"},
        {"workPoint", [](PersonRecord& p) { p.workPoint.y = -2; }, "2 0 0 0 0 0 -2 0 0 0 0 0 0 0 0 0"},
        {"hangoutPoint", [](PersonRecord& p) { p.hangoutPoint.z = 3; }, "2 0 0 0 0 0 0 0 0 0 3 0 0 0 0 0"},
        {"negative zero", [](PersonRecord& p) { p.homePoint.z = -0.0f; }, "2 0 0 0 -0 0 0 0 0 0 0 0 0 0 0 0"},
        {"lastDailyMessageDay", [](PersonRecord& p) { p.lastDailyMessageDay = 4; }, "2 0 0 0 0 0 0 0 0 0 0 4 0 0 0 0"},
        {"textEffectMinute", [](PersonRecord& p) { p.textEffectMinute = 5; }, "2 0 0 0 0 0 0 0 0 0 0 0 5 0 0 0"},
        {"goodOutings", [](PersonRecord& p) { p.goodOutings = 6; }, "2 0 0 0 0 0 0 0 0 0 0 0 0 6 0 0"},
        {"memoryFlags", [](PersonRecord& p) { p.memoryFlags = kMemoryGoodOuting; }, "2 0 0 0 0 0 0 0 0 0 0 0 0 0 4 0"},
        {"busyUntilMinute", [](PersonRecord& p) { p.busyUntilMinute = 500; }, "2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500"},
    };
    for (const Case& c : cases) {
        WorldRecord world;
        CreatePersonRecord(world, false);
        c.set(CreatePersonRecord(world, true));
        CreatePersonRecord(world, false);
        const std::string text = Written(world);
        EXPECT_NE(text.find("LIFE 0 1 1\r\n" + std::string(c.line) + "\r\nMAIL 0\r\n"), std::string::npos)
            << c.name << "\n" << text;
        EXPECT_EQ(DescribeWorldDifference(ReadArchiveText(text), world), "") << c.name;
    }
    // Without any, no line.
    WorldRecord world;
    CreatePersonRecord(world, false);
    EXPECT_NE(Written(world).find("LIFE 0 1 0\r\nMAIL 0\r\n"), std::string::npos);
}

TEST(ArchiveRoundTrip, QuotedTextWithQuoteAndBackslash) {
    WorldRecord world;
    CreatePersonRecord(world, false);
    world.nextMailId = 3;
    MailRecord m;
    m.id = 1;
    m.from = 1;
    m.text = R"(say "hi" to C:\path\ and \" twice)";
    world.mail.push_back(m);
    m.id = 2;
    m.text = "\\";
    world.mail.push_back(m);
    std::string text = Written(world);
    EXPECT_NE(text.find(R"("say \"hi\" to C:\\path\\ and \\\" twice")"), std::string::npos) << text;
    EXPECT_NE(text.find("\"\\\\\"\r\n"), std::string::npos) << text;
    WorldRecord back = ReadArchiveText(text);
    ASSERT_EQ(back.mail.size(), 2u);
    EXPECT_EQ(back.mail[0].text, world.mail[0].text);
    EXPECT_EQ(back.mail[1].text, "\\");
}

TEST(ArchiveReader, LayoutLeniency) {
    std::string base = V11({Person(1)});
    // No line end after the last line.
    EXPECT_EQ(ReadMessage(base.substr(0, base.size() - 1)), "");
    // Any white space separates, blank lines at the end are fine.
    std::string spaced = "VELMARRA\t11\r\n\n1\n" + Person(1) + "MEETINGS 0 WORLD 0 0 0 LIFE 0 1 0\vMAIL\f0\n\n\r\n  \n";
    EXPECT_EQ(ReadMessage(spaced), "");
    // Flags are numbers: "01" is 1, and a '1' is not read as the character code 49.
    WorldRecord w = ReadArchiveText(V11({Person(1, {{2, "01"}, {12, "+1"}, {4, "7"}, {5, "4"}})}));
    EXPECT_TRUE(w.persons[0].isFemale);
    EXPECT_TRUE(w.persons[0].hasPresence);
    // "-0" is zero for an unsigned field, as the stream reads it.
    EXPECT_EQ(ReadMessage(V11({Person(1, {{3, "-0"}})})), "");
    // A message text without quotes is one word.
    WorldRecord mailWorld = ReadArchiveText(V11({Person(1)}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 9 0\nMAIL 1\n4 1 0 0 0 0 1 0 hello"));
    ASSERT_EQ(mailWorld.mail.size(), 1u);
    EXPECT_EQ(mailWorld.mail[0].text, "hello");
    EXPECT_TRUE(mailWorld.mail[0].unread);
}

TEST(ArchiveReader, VersionOne) {
    WorldRecord w = ReadArchiveText("VELMARRA 1\n2\n1 0 3\n2 1 0\n");
    ASSERT_EQ(w.persons.size(), 2u);
    const PersonRecord& p = w.persons[0];
    EXPECT_EQ(p.disclosures, kDisclosureName);
    EXPECT_EQ(p.meetings, 3u);
    EXPECT_EQ(p.talks, 0u);
    EXPECT_FALSE(p.isContact);
    for (const PersonRecord& q : w.persons) {
        EXPECT_EQ(q.model, -1);
        EXPECT_EQ(q.pedType, -1);
        EXPECT_EQ(q.health, 100.0f);
        EXPECT_TRUE(q.alive);
        EXPECT_FALSE(q.hasPresence);
        EXPECT_EQ(q.householdKind, HouseholdKind::Unset);
    }
    EXPECT_TRUE(w.persons[1].isFemale);
    EXPECT_EQ(w.persons[1].disclosures, 0u);
    EXPECT_TRUE(w.appointments.empty());
    EXPECT_EQ(w.honor, 0);
    EXPECT_EQ(w.nextMailId, 1u);
    EXPECT_GE(w.persons.capacity(), kMaxPersons);
}

TEST(ArchiveReader, VersionThreeDerivesJournal) {
    WorldRecord w = ReadArchiveText("VELMARRA 3\n1\n" + Person(1, {{3, "2"}, {14, "7"}}, 3));
    const PersonRecord& p = w.persons[0];
    EXPECT_EQ(p.talks, 2u);
    EXPECT_EQ(p.meetings, 2u);
    EXPECT_TRUE(p.isContact);
    EXPECT_EQ(p.helpsGiven, 0u);
}

TEST(ArchiveReader, VersionFiveAndFourDefaults) {
    // Version 4 has no helpsGiven: a repaired battery counts as the battery help.
    WorldRecord w = ReadArchiveText("VELMARRA 4\n1\n" + Person(1, {{21, "2"}}, 4));
    EXPECT_EQ(w.persons[0].helpsGiven, 0x01u);
    EXPECT_EQ(w.persons[0].batteryHelps, 2u);
}

TEST(ArchiveReader, VersionNineKeepsOnePartner) {
    std::string text = "VELMARRA 9\n3\n" + Person(1, {{15, "40"}, {35, "3"}}, 9) + Person(2, {{15, "60"}, {35, "3"}}, 9) +
                       Person(3, {{15, "90"}, {35, "3"}, {13, "0"}}, 9) + "MEETINGS 0\nWORLD 0 0 0\n";
    WorldRecord w = ReadArchiveText(text);
    EXPECT_EQ(w.persons[0].romanceStage, 2u);
    EXPECT_EQ(w.persons[1].romanceStage, 3u);  // the alive one with more affinity
    EXPECT_EQ(w.persons[2].romanceStage, 2u);  // dead, however fond
    for (const PersonRecord& p : w.persons) {
        EXPECT_EQ(p.householdKind, HouseholdKind::NoSpouse);
        EXPECT_EQ(p.goodDates, 3u);
    }
    // On a tie the lower id stays.
    WorldRecord tie = ReadArchiveText("VELMARRA 9\n2\n" + Person(1, {{15, "5"}, {35, "3"}}, 9) +
                                      Person(2, {{15, "5"}, {35, "3"}}, 9) + "MEETINGS 0\nWORLD 0 0 0\n");
    EXPECT_EQ(tie.persons[0].romanceStage, 3u);
    EXPECT_EQ(tie.persons[1].romanceStage, 2u);
    // Version 10 no longer does it.
    WorldRecord ten = ReadArchiveText("VELMARRA 10\n2\n" + Person(1, {{35, "3"}}, 10) + Person(2, {{35, "3"}}, 10) +
                                      "MEETINGS 0\nWORLD 0 0 0\n");
    EXPECT_EQ(ten.persons[0].romanceStage, 3u);
    EXPECT_EQ(ten.persons[1].romanceStage, 3u);
}

TEST(ArchiveReader, VersionSixAppointmentsHaveNoActivity) {
    WorldRecord w = ReadArchiveText("VELMARRA 6\n1\n" + Person(1, {}, 6) + "MEETINGS 1\n1 1 500 600 1.5 -2 3\n");
    ASSERT_EQ(w.appointments.size(), 1u);
    EXPECT_EQ(w.appointments[0].activity, ActivityKind::Meal);
    EXPECT_EQ(w.appointments[0].msUntilDue, 500u);
    EXPECT_EQ(w.appointments[0].y, -2.0f);
    EXPECT_EQ(w.savedAt, 0u);
}

struct MessageCase {
    const char* name;
    std::string text;
    const char* message;
};

TEST(ArchiveReader, EveryMessage) {
    const std::string p1 = Person(1), p2 = Person(2);
    const std::string mailHead = "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 10 0\nMAIL 1\n";
    const MessageCase cases[] = {
        {"lower-case magic", "velmarra 11\n0\n" + kTail, "Unsupported or corrupt archive"},
        {"version 0", "VELMARRA 0\n0\n" + kTail, "Unsupported or corrupt archive"},
        {"version 12", "VELMARRA 12\n0\n" + kTail, "Unsupported or corrupt archive"},
        {"too many persons", "VELMARRA 11\n32769\n", "Unsupported or corrupt archive"},
        {"empty file", "", "Unsupported or corrupt archive"},
        {"wrong id", V11({Person(2)}), "Corrupt person record"},
        {"gender 2", V11({Person(1, {{2, "2"}})}), "Corrupt person record"},
        {"timesMet", V11({Person(1, {{3, "1000001"}})}), "Corrupt person record"},
        {"ends in a person line", "VELMARRA 11\n2\n" + p1 + "2 0", "Corrupt person record"},
        {"presence flag", V11({Person(1, {{12, "2"}})}), "Corrupt presence record"},
        {"float token", V11({Person(1, {{6, "nan"}})}), "Corrupt presence record"},
        {"huge float", V11({Person(1, {{7, "1e39"}})}), "Corrupt presence record"},
        {"health", V11({Person(1, {{10, "10000.5"}})}), "Invalid presence data"},
        {"position", V11({Person(1, {{6, "30000"}})}), "Invalid presence data"},
        {"type without model", V11({Person(1, {{5, "4"}})}), "Invalid presence data"},
        {"presence without model", V11({Person(1, {{12, "1"}})}), "Invalid presence data"},
        {"area", V11({Person(1, {{11, "256"}})}), "Invalid presence data"},
        {"disclosures", V11({Person(1, {{14, "512"}})}), "Corrupt social data"},
        {"affinity", V11({Person(1, {{15, "-101"}})}), "Corrupt social data"},
        {"talks", V11({Person(1, {{19, "1000001"}})}), "Corrupt journal data"},
        {"contact flag", V11({Person(1, {{23, "2"}})}), "Corrupt journal data"},
        {"contact without name", V11({Person(1, {{23, "1"}, {14, "2"}})}), "Journal entry without a learned name"},
        {"robbed", V11({Person(1, {{24, "2"}})}), "Corrupt encounter memory"},
        {"grudge", V11({Person(1, {{26, "101"}})}), "Corrupt relationship memory"},
        {"news subject", V11({Person(1, {{27, "2"}})}), "Corrupt social news"},
        {"news kind", V11({Person(1, {{28, "4"}})}), "Corrupt social news"},
        {"origin not earlier", V11({Person(1), Person(2, {{29, "2"}, {30, "1"}})}), "Corrupt family origin"},
        {"role without origin", V11({Person(1, {{30, "1"}})}), "Corrupt family origin"},
        {"relative of a relative", V11({p1, Person(2, {{29, "1"}, {30, "1"}}), Person(3, {{29, "2"}, {30, "2"}})}),
         "Corrupt family origin"},
        {"provocations", V11({Person(1, {{32, "256"}})}), "Corrupt provocation memory"},
        {"feud", V11({Person(1, {{34, "2"}})}), "Corrupt feud memory"},
        {"household", V11({Person(1, {{36, "4"}})}), "Corrupt household state"},
        {"visits beyond dates", V11({Person(1, {{39, "1"}})}), "Corrupt household state"},
        {"child wait", V11({Person(1, {{41, "10081"}})}), "Corrupt household state"},
        {"duplicate relative", V11({p1, Person(2, {{29, "1"}, {30, "4"}}), Person(3, {{29, "1"}, {30, "4"}})}),
         "Duplicate relative"},
        {"meetings token", V11({p1}, "MEETING 0\nWORLD 0 0 0\nLIFE 0 1 0\nMAIL 0\n"), "Corrupt appointments"},
        {"nine meetings", V11({p1}, "MEETINGS 9\n"), "Corrupt appointments"},
        {"meeting person", V11({p1}, "MEETINGS 1\n2 1 0 0 0 0 0 0\n"), "Corrupt appointment"},
        {"meeting due", V11({p1}, "MEETINGS 1\n1 1 3600001 0 0 0 0 0\n"), "Corrupt appointment"},
        {"meeting point", V11({p1}, "MEETINGS 1\n1 1 0 0 0 0 10000 0\n"), "Corrupt appointment"},
        {"duplicate meeting", V11({p1}, "MEETINGS 2\n1 1 0 0 0 0 0 0\n1 2 0 0 0 0 0 0\n"), "Duplicate appointment"},
        {"activity", V11({p1}, "MEETINGS 1\n1 1 0 0 0 0 0 4\n"), "Corrupt activity"},
        {"honor", V11({p1}, "MEETINGS 0\nWORLD 101 0 0\n"), "Corrupt world state"},
        {"saved time", V11({p1}, "MEETINGS 0\nWORLD 0 0 4102444801\n"), "Corrupt world state"},
        {"ends in world line", V11({p1}, "MEETINGS 0\nWORLD 0"), "Corrupt world state"},
        {"self link", V11({p1, p2}, "MEETINGS 0\nWORLD 0 1 0\n1 1 0\n"), "Corrupt connection"},
        {"same pair twice", V11({p1, p2}, "MEETINGS 0\nWORLD 0 2 0\n1 2 0\n1 2 2\n"), "Corrupt connection"},
        {"link kind", V11({p1, p2}, "MEETINGS 0\nWORLD 0 1 0\n1 2 7\n"), "Corrupt connection"},
        {"mail id zero", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 0 0\n"), "Corrupt social world"},
        {"routines beyond persons", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 2\n"), "Corrupt social world"},
        {"routine flags", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 1\n1 1 0 0 0 0 0 0 0 0 0 0 0 0 256 0\n"),
         "Corrupt routine"},
        {"routine point", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 1\n1 1 0 0 0 0 0 -30000 0 0 0 0 0 0 0 0\n"),
         "Corrupt routine"},
        {"routine twice", V11({p1, p2}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 2\n1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                                        "1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"),
         "Corrupt routine"},
        {"mailbox token", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 0\nMAILS 0\n"), "Corrupt mailbox"},
        {"257 messages", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 0\nMAIL 257\n"), "Corrupt mailbox"},
        {"message id", V11({p1}, mailHead + "10 1 0 0 0 0 0 0 \"x\"\n"), "Corrupt message"},
        {"message sender", V11({p1}, mailHead + "1 2 0 0 0 0 0 0 \"x\"\n"), "Corrupt message"},
        {"empty text", V11({p1}, mailHead + "1 1 0 0 0 0 0 0 \"\"\n"), "Corrupt message"},
        {"unterminated text", V11({p1}, mailHead + "1 1 0 0 0 0 0 0 \"abc\n"), "Corrupt message"},
        {"long text", V11({p1}, mailHead + "1 1 0 0 0 0 0 0 \"" + std::string(769, 'x') + "\"\n"), "Corrupt message"},
        {"tab in text", V11({p1}, mailHead + "1 1 0 0 0 0 0 0 \"a\tb\"\n"), "Corrupt message"},
        {"ids not increasing", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 10 0\nMAIL 2\n3 1 0 0 0 0 0 0 a\n3 1 0 0 0 0 0 0 b\n"),
         "Corrupt message"},
        {"one more token", V11({p1}) + "\n\n0\n", "Unexpected archive data"},
        {"trailing data old version", "VELMARRA 5\n0\nMEETINGS 0\n", "Unexpected archive data"},
    };
    for (const MessageCase& c : cases) EXPECT_EQ(ReadMessage(c.text), c.message) << c.name;
    // The mail fixtures hold a valid message once the fault is gone.
    EXPECT_EQ(ReadMessage(V11({p1}, mailHead + "1 1 0 0 0 0 0 0 \"" + std::string(768, 'x') + "\"\n")), "");
}

namespace {

// The smallest world in which every section has an entry.
WorldRecord SmallWorld() {
    WorldRecord w;
    for (int i = 0; i < 3; ++i) CreatePersonRecord(w, i == 1);
    w.persons[1].familyOrigin = 1;
    w.persons[1].familyRole = FamilyRole::Mother;
    w.persons[0].hasRoutine = true;
    w.appointments.push_back({1, AppointmentState::Scheduled, 1000, 2000, 1, 2, 3, ActivityKind::Pool});
    w.connections.push_back({1, 2, ConnectionKind::Mother});
    w.nextMailId = 5;
    MailRecord m;
    m.id = 4;
    m.from = 1;
    m.text = "MAIL_HELLO";
    w.mail.push_back(m);
    return w;
}

struct WriterCase {
    const char* name;
    void (*change)(WorldRecord&);
    const char* message;
};

}  // namespace

TEST(ArchiveWriter, EveryMessage) {
    ASSERT_EQ(WriteMessage(SmallWorld()), "");
    const WriterCase cases[] = {
        {"health", [](WorldRecord& w) { w.persons[0].health = -1; }, "Invalid presence state"},
        {"heading", [](WorldRecord& w) { w.persons[0].heading = INFINITY; }, "Invalid presence state"},
        {"model without presence rule", [](WorldRecord& w) { w.persons[0].model = 5; }, "Invalid presence state"},
        {"anger", [](WorldRecord& w) { w.persons[2].anger = 101; }, "Invalid social state"},
        {"news subject", [](WorldRecord& w) { w.persons[2].newsSubject = 4; }, "Invalid social state"},
        {"household", [](WorldRecord& w) { w.persons[2].householdKind = static_cast<HouseholdKind>(4); },
         "Invalid social state"},
        {"relative of a relative", [](WorldRecord& w) { w.persons[2].familyOrigin = 2; w.persons[2].familyRole = FamilyRole::Child; },
         "Invalid social state"},
        // What the reader refuses, the writer refuses too: such a world could never be loaded.
        {"timesMet", [](WorldRecord& w) { w.persons[2].timesMet = 1000001; }, "Invalid social state"},
        {"contact without name", [](WorldRecord& w) { w.persons[2].isContact = true; }, "Invalid social state"},
        {"duplicate relative", [](WorldRecord& w) { w.persons[2].familyOrigin = 1; w.persons[2].familyRole = FamilyRole::Mother; },
         "Invalid social state"},
        {"id not index", [](WorldRecord& w) { w.persons[2].id = 7; }, "Invalid social state"},
        {"nine appointments",
         [](WorldRecord& w) { for (int i = 0; i < 8; ++i) w.appointments.push_back(w.appointments[0]); },
         "Too many appointments"},
        {"appointment state", [](WorldRecord& w) { w.appointments[0].state = static_cast<AppointmentState>(5); },
         "Invalid appointment"},
        {"appointment point", [](WorldRecord& w) { w.appointments[0].z = NAN; }, "Invalid appointment"},
        {"two appointments of one person", [](WorldRecord& w) { w.appointments.push_back(w.appointments[0]); },
         "Invalid appointment"},
        {"honor", [](WorldRecord& w) { w.honor = -101; }, "Invalid world state"},
        {"saved time", [](WorldRecord& w) { w.savedAt = 4102444801ull; }, "Invalid world state"},
        {"link order", [](WorldRecord& w) { w.connections[0] = {2, 1, ConnectionKind::Friend}; }, "Invalid connection"},
        {"link twice", [](WorldRecord& w) { w.connections.push_back({1, 2, ConnectionKind::Rival}); }, "Invalid connection"},
        {"link beyond persons", [](WorldRecord& w) { w.connections.push_back({1, 4, ConnectionKind::Rival}); },
         "Invalid connection"},
        {"mail id", [](WorldRecord& w) { w.nextMailId = 0; }, "Invalid social world"},
        {"world minutes", [](WorldRecord& w) { w.worldMinutes = 1000000001; }, "Invalid social world"},
        {"routine point", [](WorldRecord& w) { w.persons[0].workPoint.x = 30000; }, "Invalid routine"},
        {"routine busy", [](WorldRecord& w) { w.persons[0].busyUntilMinute = 1000000001; }, "Invalid routine"},
        {"mail newline", [](WorldRecord& w) { w.mail[0].text = "a\nb"; }, "Invalid mail"},
        {"mail too long", [](WorldRecord& w) { w.mail[0].text = std::string(769, 'x'); }, "Invalid mail"},
        {"mail id not below next", [](WorldRecord& w) { w.mail[0].id = 5; }, "Invalid mail"},
        {"mail subject", [](WorldRecord& w) { w.mail[0].subject = 4; }, "Invalid mail"},
    };
    for (const WriterCase& c : cases) {
        WorldRecord w = SmallWorld();
        c.change(w);
        EXPECT_EQ(WriteMessage(w), c.message) << c.name;
    }
}

TEST(ArchiveWriter, PartialTextStaysOnFailure) {
    WorldRecord w = SmallWorld();
    w.honor = 500;
    std::string out = "prefix";
    EXPECT_THROW(WriteArchive(w, out), std::runtime_error);
    EXPECT_EQ(out.rfind("prefixVELMARRA 11\r\n3\r\n", 0), 0u);
    EXPECT_NE(out.find("MEETINGS 1\r\n"), std::string::npos);
    EXPECT_EQ(out.find("WORLD"), std::string::npos);
}

TEST(ArchiveWriter, WorldsTheWriterTakesReadBack) {
    // Every world of the reader, written again, gives the same text: whatever the reader accepts
    // the writer accepts and reproduces.
    for (uint32_t seed = 100; seed < 110; ++seed) {
        WorldRecord w = MakeRandomWorld(seed, {});
        std::string text = Written(w);
        EXPECT_EQ(Written(ReadArchiveText(text)), text);
    }
    // An old archive upgrades by being read and written.
    WorldRecord old = ReadArchiveText("VELMARRA 7\n2\n" + Person(1, {{3, "4"}}, 7) + Person(2, {{29, "1"}, {30, "2"}}, 7) +
                                      "MEETINGS 1\n1 2 0 10 0 0 0\nWORLD 5 1 99\n1 2 4\n");
    std::string text = Written(old);
    EXPECT_EQ(DescribeWorldDifference(ReadArchiveText(text), old), "");
}

TEST(ArchiveWriter, CachedLinesGiveTheSameText) {
    ArchiveWriteCache cache;
    WorldRecord w = MakeRandomWorld(42, {});
    std::mt19937 engine(3);
    for (int round = 0; round < 60; ++round) {
        // A few changes per round, of the kinds play makes and some it never does.
        for (int n = 0; n < 1 + round % 5; ++n) {
            PersonRecord& p = w.persons[engine() % w.persons.size()];
            switch (engine() % 8) {
                case 0: p.affinity = static_cast<int32_t>(engine() % 201) - 100; break;
                case 1: p.position.x = -p.position.x; break;  // 0 becomes -0 too
                case 2: p.hasRoutine = !p.hasRoutine; break;  // may add or drop a routine line
                case 3: p.memoryFlags = 0, p.hasRoutine = false, p.goodOutings = 0, p.lastDailyMessageDay = 0,
                        p.textEffectMinute = 0, p.busyUntilMinute = 0, p.homePoint = p.workPoint = p.hangoutPoint = {};
                        break;
                case 4: p.heading = std::bit_cast<float>(std::bit_cast<uint32_t>(p.heading) ^ 1u); break;
                case 5: CreatePersonRecord(w, true); break;
                case 6:
                    if (w.persons.size() >= 2 && engine() % 2) {
                        uint32_t b = 2 + engine() % (w.persons.size() - 1);
                        ConnectionRecord link{1 + engine() % (b - 1), b, ConnectionKind::Rival};
                        bool taken = false;
                        for (const ConnectionRecord& c : w.connections) taken |= c.a == link.a && c.b == link.b;
                        if (!taken) w.connections.push_back(link);
                    } else if (!w.connections.empty()) {
                        w.connections[engine() % w.connections.size()].kind = ConnectionKind::Sibling;
                    }
                    break;
                default: p.health = 55.5f; break;
            }
        }
        if (round == 30) w.persons.resize(w.persons.size() / 2), w.connections.clear(), w.mail.clear(),
                         w.appointments.clear();  // a smaller world read from elsewhere
        for (PersonRecord& p : w.persons) {
            if (p.newsSubject > w.persons.size()) p.newsSubject = 0;
        }
        w.honor = static_cast<int32_t>(round % 100);
        std::string plain;
        WriteArchive(w, plain);
        ASSERT_EQ(WriteArchive(w, cache), plain) << "round " << round;
        if (round % 10 == 5) {
            // A refused write leaves the cache as it was.
            WorldRecord bad = w;
            bad.persons.back().anger = 500;
            bad.persons.front().affinity = bad.persons.front().affinity == 7 ? 8 : 7;
            EXPECT_THROW(WriteArchive(bad, cache), std::runtime_error);
            if (!w.connections.empty()) {
                WorldRecord twice = w;
                twice.connections.push_back(twice.connections.front());  // the same pair again
                try {
                    WriteArchive(twice, cache);
                    ADD_FAILURE() << "round " << round;
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "Invalid connection");
                }
            }
        }
    }
    EXPECT_EQ(Written(ReadArchiveText(WriteArchive(w, cache))), WriteArchive(w, cache));
}
