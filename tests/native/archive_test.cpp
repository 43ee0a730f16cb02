/*
 * Checks that a world written as archive text reads back field for field, and that reader and
 * writer turn down values just past their limits with a fixed message. The helpers build archive
 * texts out of token lists, and ReadMessage and WriteMessage turn a thrown std::runtime_error into
 * its text, with an empty string for success. Reader tests start from a text and change one token;
 * writer tests start from a small valid world and change one field. Lines of older formats are the
 * current person line cut short, so one numbering of tokens serves them all. The last test keeps
 * one write cache over many rounds and compares its text with a plain write.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/core/text.h"
#include "plugin/population/archive.h"
#include "plugin/population/archive_rules.h"
#include "plugin/population/world.h"
#include "tests/support/float_cases.h"
#include "tests/support/world_fixtures.h"

namespace {

// Token counts of a person line by archive version (index = version).
constexpr int kPersonTokens[] = {0, 3, 13, 18, 23, 25, 26, 31, 33, 35, 41, 41};

// A person line with every field at its value for a fresh, unseen person, then the given tokens
// (numbered from 1 as in the person-line layout) replaced.
std::string Person(uint32_t id, std::vector<std::pair<int, std::string>> changes = {}, uint32_t version = 11) {
    // Starts from zeros and sets the few tokens whose resting value is another: model and ped type
    // -1 for a person not yet seen, health 100 and alive 1.
    std::vector<std::string> t(41, "0");
    t[0] = std::to_string(id);
    t[3] = "-1";
    t[4] = "-1";
    t[9] = "100";
    t[12] = "1";
    // Tokens are counted from 1 and the vector from 0, so a change of {4, "7"} lands in t[3], the
    // model.
    for (auto& [n, value] : changes) t[n - 1] = value;
    std::string line;
    // Cuts the line to the tokens of the version asked for. Version 3 gets 18 of the 41, so a
    // change to token 21 would have no effect there; the version must be one that the table above
    // lists.
    for (int i = 0; i < kPersonTokens[version]; ++i) line += (i ? " " : "") + t[i];
    return line + "\n";
}

// The four sections after the persons, all of them empty. The 1 in LIFE is the next mail id, which
// may not be zero.
const std::string kTail = "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 0\nMAIL 0\n";

// Takes the person count from the vector, so header and lines agree. Tests of a wrong count write
// the header themselves.
std::string V11(const std::vector<std::string>& persons, const std::string& tail = kTail) {
    std::string text = "VELMARRA 11\n" + std::to_string(persons.size()) + "\n";
    for (auto& p : persons) text += p;
    return text + tail;
}

// Gives an empty string when the text is accepted, so one comparison covers both success and
// failure. Exceptions of another type are not caught and fail the test that called it.
std::string ReadMessage(const std::string& text) {
    try {
        ReadArchiveText(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The counterpart for the writer. The text written up to a refusal is dropped here; a separate
// test looks at it.
std::string WriteMessage(const WorldRecord& world) {
    std::string out;
    try {
        WriteArchive(world, out);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// For worlds that are expected to be valid: a refusal is not caught and so fails the calling test.
std::string Written(const WorldRecord& world) {
    std::string out;
    WriteArchive(world, out);
    return out;
}

// Drops every carriage return, which turns the writer's CR LF line ends into plain LF.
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
        // FormatArchiveFloat returns the end of what it wrote and the buffer is not terminated, so
        // the string is built from the two pointers.
        EXPECT_EQ(std::string(buffer, FormatArchiveFloat(buffer, c.value)), c.text) << c.value;
    }
    // Against the C library's own "%.9g" over random bit patterns and the integer fast path.
    std::mt19937 engine(7);
    // Three mixes share one loop: 100,000 random bit patterns, 100,000 whole numbers and 200,000
    // values in the plain decimal range. The fixed seed makes a failure come back on the next run.
    for (int i = 0; i < 400000; ++i) {
        float f;
        if (i < 100000) {
            f = std::bit_cast<float>(static_cast<uint32_t>(engine()));  // every exponent
        } else if (i < 200000) {
            // The random shift of 0 to 31 bits spreads the whole numbers over all sizes. Without
            // it nearly all of them would have nine or ten digits.
            f = static_cast<float>(static_cast<int32_t>(engine()) >> (engine() % 32));  // whole numbers
        } else {
            // Spread evenly over the decades written without an exponent, and their edges.
            double decade = static_cast<double>(engine()) / 4294967296.0 * 13.2 - 4.1;
            f = static_cast<float>(std::pow(10.0, decade)) * ((engine() & 1) ? 1.0f : -1.0f);
        }
        // Random bit patterns include infinities and NaN, for which there is no text to compare.
        if (!std::isfinite(f)) continue;
        char mine[24], theirs[40];
        std::string a(mine, FormatArchiveFloat(mine, f));
        std::snprintf(theirs, sizeof theirs, "%.9g", static_cast<double>(f));
        ASSERT_EQ(a, theirs);
        // And nine digits read every value back exactly.
        float back = std::strtof(a.c_str(), nullptr);
        // Bits are compared and not values, since 0 == -0 would hide a lost sign.
        ASSERT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(f)) << a;
    }
}

// Covers where the parser stops, what it refuses and how it rounds. It returns a pointer just past
// the number, or null when there is no number.
TEST(ArchiveFloat, ReadAsTheStreamReadsIt) {
    struct Case {
        const char* text;
        size_t length;  // of the number, -1 for no number
        float value;
    };
    // An incomplete exponent spoils the whole number: "1e" is refused and not read as 1. "0x10"
    // gives 0 and stops at the x, as hexadecimal is not understood. Values too small become zero
    // and keep their sign, while values too large for a float, such as 1e39, are refused.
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
        // A value that no row expects, so a parser that returned success without storing a result
        // would be noticed.
        float v = 12345;
        const char* end = c.text + std::strlen(c.text);
        const char* next = ParseArchiveFloat(c.text, end, v);
        if (c.length == size_t(-1)) {
            EXPECT_EQ(next, nullptr) << c.text;
        } else {
            ASSERT_NE(next, nullptr) << c.text;
            EXPECT_EQ(static_cast<size_t>(next - c.text), c.length) << c.text;
            // The bit comparison tells "-0" and "-1e-50" from positive zero.
            EXPECT_EQ(std::bit_cast<uint32_t>(v), std::bit_cast<uint32_t>(c.value)) << c.text;
        }
    }
    // Correctly rounded like strtof, over written floats and over decimal texts of every length.
    std::mt19937 engine(11);
    // Every third text is a float as the writer would print it; the others are random digits,
    // which fall between floats and so test the rounding.
    for (int i = 0; i < 300000; ++i) {
        char text[64];
        if (i % 3 == 0) {
            float f = std::bit_cast<float>(static_cast<uint32_t>(engine()));
            if (!std::isfinite(f)) continue;
            // The end pointer is used to terminate the text, which strlen and strtof below rely
            // on.
            char* end = FormatArchiveFloat(text, f);
            *end = 0;
        } else {
            // One to 22 digits, more than a float or a double can hold. The point position runs
            // from 0 to the digit count, and both ends mean that no point is written, since the
            // loop below places one only between digits.
            int digits = 1 + static_cast<int>(engine() % 22), point = static_cast<int>(engine() % (digits + 1));
            char* t = text;
            if (engine() & 1) *t++ = '-';
            for (int d = 0; d < digits; ++d) {
                if (d == point && d) *t++ = '.';
                *t++ = static_cast<char>('0' + engine() % 10);
            }
            // Exponents from -15 to 14 on some of the texts. Even 22 digits with e14 stay below
            // 1e36, inside the float range, so the parser has no reason to refuse one.
            if (i % 7 == 0) t += std::sprintf(t, "e%d", static_cast<int>(engine() % 30) - 15);
            *t = 0;
        }
        float mine = 0;
        const char* end = text + std::strlen(text);
        // The whole text has to be used up. A parser that stopped early could still return a value
        // close to the right one.
        ASSERT_EQ(ParseArchiveFloat(text, end, mine), end) << text;
        float theirs = std::strtof(text, nullptr);
        // Both must round to the same float, down to the last bit.
        ASSERT_EQ(std::bit_cast<uint32_t>(mine), std::bit_cast<uint32_t>(theirs)) << text;
    }
}

// An empty world still has all its section headers, each with a count of zero. The values are
// chosen apart from one another, so that a swap of honor and saved time, or of minutes and next
// mail id, would show.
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
    // Persons 1 and 2 stay almost plain. They fill the ids that person 3 refers to, and show in
    // the expected text what a person without changes looks like.
    for (int i = 0; i < 3; ++i) CreatePersonRecord(world, false).householdKind = HouseholdKind::Single;
    // The reference is taken after all three persons exist, because adding to the vector may move
    // its elements.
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
    // Person 2 can be the origin because it has a lower id than 3 and is not a relative of anyone
    // itself. Both are demanded by the reader.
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
    // Has to stay at or below goodDates, which is 37, or the world would be refused.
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
    // Written as the decimal number 134, which stands near the end of the routine line.
    p.memoryFlags = 0x86;
    p.busyUntilMinute = 47;
    world.appointments.push_back({3, AppointmentState::Due, 1000, 2000, 4.5f, 5.5f, 6.5f, ActivityKind::Walk});
    world.connections.push_back({2, 3, ConnectionKind::Child});
    world.honor = -7;
    world.savedAt = 1750000000;
    world.worldMinutes = 5000;
    // Must be greater than every mail id, and the message below has id 8.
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
    // The expected text is spelled out by hand and not built from the same order as the writer, so
    // a swap that reader and writer share would still be caught. Person 3 has the single routine
    // line, as the other two have no routine value.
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
    // Reading back shows that the reader uses the same columns; the text alone tests just the
    // writer.
    EXPECT_EQ(DescribeWorldDifference(ReadArchiveText(text), world), "");
}

// Worlds grow with the seed, from 14 persons and 8 messages to 391 persons and 240 messages, which
// stays below the limit of 256 messages. The seed decides the world, so a failing one can be built
// again from the number in the message.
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
        // The cursor is not part of the archive text, so a world that was read begins at 0.
        EXPECT_EQ(back.recycleCursor, 0u);
        // The LF-only form (a text-mode read on Windows) reads the same.
        ASSERT_EQ(DescribeWorldDifference(world, ReadArchiveText(Lf(text))), "") << "seed " << seed;
        // Writing the read world again must give the same bytes, which would also show a
        // difference that the field comparison overlooks.
        ASSERT_EQ(Written(back), text);
    }
}

TEST(ArchiveRoundTrip, FullWorld) {
    WorldRecord world = MakeFullWorld(99);
    // The factor 4 keeps a margin: a full world must take less than a quarter of the allowed file
    // size.
    std::string text = Written(world);
    // Start-up and the save refuse larger files as damaged; a full world stays far below that.
    EXPECT_LT(text.size() * 4, kMaxArchiveFileBytes);
    // Uses the stream overload, while most of the other tests hand over a string.
    std::istringstream in(text);
    WorldRecord back = ReadArchive(in);
    EXPECT_EQ(DescribeWorldDifference(world, back), "");
    // The reader reserves room for the largest number of persons, however few it reads. Adding
    // persons up to that number then does not move the records already there.
    EXPECT_GE(back.persons.capacity(), kMaxPersons);
}

TEST(ArchiveRoundTrip, AnyRoutineFieldEarnsARoutineLine) {
    // Each routine field set alone, in a person whose other routine fields are all zero: the
    // person gets a routine line, and the value comes back.
    struct Case {
        const char* name;
        // Plain function pointers are enough here, as none of the lambdas captures anything.
        void (*set)(PersonRecord&);
        const char* line;  // the routine line of person 2
    };
    // The negative zero row matters most: -0 compares equal to 0, so a writer that tested fields
    // with == would drop the line and lose the sign. In the other rows the position of the value
    // in the line shows the column of its field.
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
        // The changed person stands between two without routine values, so the line has to carry
        // the right id and the count has to be 1.
        c.set(CreatePersonRecord(world, true));
        CreatePersonRecord(world, false);
        const std::string text = Written(world);
        // The searched piece runs from the LIFE header to the MAIL header, so it leaves no room
        // for a second routine line.
        EXPECT_NE(text.find("LIFE 0 1 1\r\n" + std::string(c.line) + "\r\nMAIL 0\r\n"), std::string::npos)
            << c.name << "\n" << text;
        EXPECT_EQ(DescribeWorldDifference(ReadArchiveText(text), world), "") << c.name;
    }
    // Without any, no line.
    WorldRecord world;
    CreatePersonRecord(world, false);
    // The count is 0 and MAIL follows directly, so a person with all routine fields at zero costs
    // no line.
    EXPECT_NE(Written(world).find("LIFE 0 1 0\r\nMAIL 0\r\n"), std::string::npos);
}

TEST(ArchiveRoundTrip, QuotedTextWithQuoteAndBackslash) {
    WorldRecord world;
    CreatePersonRecord(world, false);
    world.nextMailId = 3;
    MailRecord m;
    m.id = 1;
    m.from = 1;
    // Mixes plain quotes, plain backslashes and a backslash right before a quote, where escaping
    // just one of the two characters would read back wrongly.
    m.text = R"(say "hi" to C:\path\ and \" twice)";
    world.mail.push_back(m);
    m.id = 2;
    // A lone backslash is the hardest text to end: if it were written unescaped, it would take the
    // closing quote as its partner and the text would run on.
    m.text = "\\";
    world.mail.push_back(m);
    std::string text = Written(world);
    EXPECT_NE(text.find(R"("say \"hi\" to C:\\path\\ and \\\" twice")"), std::string::npos) << text;
    // As characters, the searched text is a quote, two backslashes and a quote, followed by the
    // line end.
    EXPECT_NE(text.find("\"\\\\\"\r\n"), std::string::npos) << text;
    WorldRecord back = ReadArchiveText(text);
    ASSERT_EQ(back.mail.size(), 2u);
    EXPECT_EQ(back.mail[0].text, world.mail[0].text);
    EXPECT_EQ(back.mail[1].text, "\\");
}

// Texts that differ from the writer's own layout but are still accepted. They fix how lenient the
// reader is, so that a stricter tokenizer does not turn away files that were loadable before.
TEST(ArchiveReader, LayoutLeniency) {
    std::string base = V11({Person(1)});
    // No line end after the last line.
    EXPECT_EQ(ReadMessage(base.substr(0, base.size() - 1)), "");
    // Any white space separates, blank lines at the end are fine.
    std::string spaced = "VELMARRA\t11\r\n\n1\n" + Person(1) + "MEETINGS 0 WORLD 0 0 0 LIFE 0 1 0\vMAIL\f0\n\n\r\n  \n";
    EXPECT_EQ(ReadMessage(spaced), "");
    // Flags are numbers: "01" is 1, and a '1' is not read as the character code 49.
    WorldRecord w = ReadArchiveText(V11({Person(1, {{2, "01"}, {12, "+1"}, {4, "7"}, {5, "4"}})}));
    // Read from "01". The model and ped type in the same line are there because token 12 sets the
    // presence flag, and a presence without them would be refused.
    EXPECT_TRUE(w.persons[0].isFemale);
    EXPECT_TRUE(w.persons[0].hasPresence);
    // "-0" is zero for an unsigned field, as the stream reads it.
    EXPECT_EQ(ReadMessage(V11({Person(1, {{3, "-0"}})})), "");
    // A message text without quotes is one word.
    WorldRecord mailWorld = ReadArchiveText(V11({Person(1)}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 9 0\nMAIL 1\n4 1 0 0 0 0 1 0 hello"));
    ASSERT_EQ(mailWorld.mail.size(), 1u);
    EXPECT_EQ(mailWorld.mail[0].text, "hello");
    // The seventh token of the message line is the unread flag, and the sixth, outgoing, is 0. A
    // swap of the two would fail here.
    EXPECT_TRUE(mailWorld.mail[0].unread);
}

// Version 1 has three tokens per person and no section after them. Everything else is filled in,
// partly from timesMet: person 1 was met 3 times and so is known by name with 3 meetings, while
// person 2 was not met and has disclosed nothing.
TEST(ArchiveReader, VersionOne) {
    WorldRecord w = ReadArchiveText("VELMARRA 1\n2\n1 0 3\n2 1 0\n");
    ASSERT_EQ(w.persons.size(), 2u);
    const PersonRecord& p = w.persons[0];
    EXPECT_EQ(p.disclosures, kDisclosureName);
    EXPECT_EQ(p.meetings, 3u);
    EXPECT_EQ(p.talks, 0u);
    EXPECT_FALSE(p.isContact);
    // Fields that version 1 lacks take the values of a person not yet seen, and not plain zeros: a
    // health or alive flag of 0 would load everybody as dead.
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
    // The reservation is made for old archives too.
    EXPECT_GE(w.persons.capacity(), kMaxPersons);
}

// Version 3 has disclosures but no journal. Both talks and meetings become timesMet, here 2, and
// the person counts as a contact because the disclosures of 7 include the name. No battery help is
// recorded, so helpsGiven stays 0.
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
    // Two repaired batteries set the one flag: helpsGiven holds bits and not a count, and the
    // count remains in batteryHelps.
    EXPECT_EQ(w.persons[0].helpsGiven, 0x01u);
    EXPECT_EQ(w.persons[0].batteryHelps, 2u);
}

// In version 9 several persons could be at romance stage 3. The reader keeps that stage for one
// living person, the one with the highest affinity, and lowers the others to 2. Here the
// affinities are 40, 60 and 90, but the third is dead, so the second keeps it.
TEST(ArchiveReader, VersionNineKeepsOnePartner) {
    std::string text = "VELMARRA 9\n3\n" + Person(1, {{15, "40"}, {35, "3"}}, 9) + Person(2, {{15, "60"}, {35, "3"}}, 9) +
                       Person(3, {{15, "90"}, {35, "3"}, {13, "0"}}, 9) + "MEETINGS 0\nWORLD 0 0 0\n";
    WorldRecord w = ReadArchiveText(text);
    EXPECT_EQ(w.persons[0].romanceStage, 2u);
    EXPECT_EQ(w.persons[1].romanceStage, 3u);  // the alive one with more affinity
    EXPECT_EQ(w.persons[2].romanceStage, 2u);  // dead, however fond
    // The other fields derived from stage 3 do not depend on who stays the partner: all three
    // persons get the same household kind and 3 good dates.
    for (const PersonRecord& p : w.persons) {
        EXPECT_EQ(p.householdKind, HouseholdKind::NoSpouse);
        EXPECT_EQ(p.goodDates, 3u);
    }
    // On a tie the lower id stays.
    WorldRecord tie = ReadArchiveText("VELMARRA 9\n2\n" + Person(1, {{15, "5"}, {35, "3"}}, 9) +
                                      Person(2, {{15, "5"}, {35, "3"}}, 9) + "MEETINGS 0\nWORLD 0 0 0\n");
    // Both have affinity 5, so a comparison that replaced the best on equality would pick person 2
    // and fail here.
    EXPECT_EQ(tie.persons[0].romanceStage, 3u);
    EXPECT_EQ(tie.persons[1].romanceStage, 2u);
    // Version 10 no longer does it.
    WorldRecord ten = ReadArchiveText("VELMARRA 10\n2\n" + Person(1, {{35, "3"}}, 10) + Person(2, {{35, "3"}}, 10) +
                                      "MEETINGS 0\nWORLD 0 0 0\n");
    // Both keep stage 3, so the clean-up belongs to the reading of older archives and must not be
    // applied to newer ones.
    EXPECT_EQ(ten.persons[0].romanceStage, 3u);
    EXPECT_EQ(ten.persons[1].romanceStage, 3u);
}

// An appointment line of version 6 ends after the three coordinates. The activity becomes Meal,
// and without a WORLD line the saved time is 0.
TEST(ArchiveReader, VersionSixAppointmentsHaveNoActivity) {
    WorldRecord w = ReadArchiveText("VELMARRA 6\n1\n" + Person(1, {}, 6) + "MEETINGS 1\n1 1 500 600 1.5 -2 3\n");
    ASSERT_EQ(w.appointments.size(), 1u);
    EXPECT_EQ(w.appointments[0].activity, ActivityKind::Meal);
    EXPECT_EQ(w.appointments[0].msUntilDue, 500u);
    // The negative coordinate is the second of the three, so a shift by one column would be seen.
    EXPECT_EQ(w.appointments[0].y, -2.0f);
    EXPECT_EQ(w.savedAt, 0u);
}

TEST(ArchiveReader, VersionsTwoFiveAndEightFillInTheRest) {
    // Version 2: identity and presence; everything social comes from timesMet.
    WorldRecord two = ReadArchiveText(
        "VELMARRA 2\n1\n" + Person(1, {{3, "2"}, {4, "7"}, {5, "5"}, {6, "1.5"}, {7, "-2"}, {8, "3"}, {9, "0.5"},
                                       {10, "80"}, {11, "3"}, {12, "1"}, {13, "0"}}, 2));
    // The size is asserted first, since the block below takes a reference to element 0.
    ASSERT_EQ(two.persons.size(), 1u);
    {
        const PersonRecord& p = two.persons[0];
        EXPECT_EQ(p.model, 7);
        EXPECT_EQ(p.pedType, 5);
        EXPECT_EQ(p.position, (Vec3{1.5f, -2, 3}));
        EXPECT_EQ(p.heading, 0.5f);
        EXPECT_EQ(p.health, 80.0f);
        EXPECT_EQ(p.area, 3u);
        EXPECT_TRUE(p.hasPresence);
        EXPECT_FALSE(p.alive);
        EXPECT_EQ(p.disclosures, kDisclosureName);
        // Differs from version 3, where talks are derived from timesMet as well. For version 2
        // only the meetings are, and the person is no contact even though the name is known.
        EXPECT_EQ(p.talks, 0u);
        EXPECT_EQ(p.meetings, 2u);
        EXPECT_FALSE(p.isContact);
        EXPECT_EQ(p.helpsGiven, 0u);
        EXPECT_EQ(p.familyOrigin, 0u);
        EXPECT_EQ(p.householdKind, HouseholdKind::Unset);
        EXPECT_EQ(p.goodDates, 0u);
    }
    EXPECT_TRUE(two.appointments.empty());
    EXPECT_EQ(two.savedAt, 0u);
    EXPECT_EQ(two.nextMailId, 1u);

    // Version 5: the journal and the encounter memory as written; a helpsGiven read is kept, not
    // derived from the battery help.
    WorldRecord five = ReadArchiveText(
        "VELMARRA 5\n1\n" + Person(1, {{3, "4"}, {14, "7"}, {15, "-20"}, {16, "30"}, {17, "9"}, {18, "2"}, {19, "5"},
                                       {20, "6"}, {21, "1"}, {22, "4"}, {23, "1"}, {24, "1"}, {25, "6"}}, 5));
    {
        const PersonRecord& p = five.persons[0];
        EXPECT_EQ(p.timesMet, 4u);
        EXPECT_EQ(p.disclosures, 7u);
        EXPECT_EQ(p.affinity, -20);
        EXPECT_EQ(p.anger, 30u);
        EXPECT_EQ(p.encounters, 9u);
        EXPECT_EQ(p.lastResult, ReplyResult::Ended);
        EXPECT_EQ(p.talks, 5u);
        EXPECT_EQ(p.meetings, 6u);
        EXPECT_EQ(p.batteryHelps, 1u);
        EXPECT_EQ(p.lastInteraction, InteractionKind::Battery);
        EXPECT_TRUE(p.isContact);
        EXPECT_EQ(p.robbed, 1u);
        // The 6 is kept as read. Deriving it from the one battery help, as is done for version 4,
        // would give 1.
        EXPECT_EQ(p.helpsGiven, 6u);
        // Grudge is the 26th token and version 5 stops at 25, so it has its default. Tokens past
        // the end of an older line must not be looked for in the next one.
        EXPECT_EQ(p.grudge, 0u);
        EXPECT_EQ(p.householdKind, HouseholdKind::Unset);
    }
    EXPECT_TRUE(five.appointments.empty());
    EXPECT_TRUE(five.connections.empty());

    // Version 8: news, family origin and provocations, then the meetings and the world line.
    WorldRecord eight = ReadArchiveText(
        "VELMARRA 8\n2\n" + Person(1, {}, 8) +
        Person(2, {{26, "5"}, {27, "1"}, {28, "2"}, {29, "1"}, {30, "3"}, {31, "1"}, {32, "7"}, {33, "1"}}, 8) +
        "MEETINGS 1\n2 1 500 600 1 2 3\nWORLD 3 1 77\n1 2 6\n");
    // Two persons are needed, because the second names the first as its family origin and the link
    // joins the two.
    ASSERT_EQ(eight.persons.size(), 2u);
    {
        const PersonRecord& p = eight.persons[1];
        EXPECT_EQ(p.grudge, 5u);
        EXPECT_EQ(p.newsSubject, 1u);
        EXPECT_EQ(p.newsKind, NewsKind::Helped);
        EXPECT_EQ(p.familyOrigin, 1u);
        EXPECT_EQ(p.familyRole, FamilyRole::Spouse);
        EXPECT_TRUE(p.originFemale);
        EXPECT_EQ(p.provocations, 7u);
        EXPECT_EQ(p.blocked, 1u);
        // Version 8 ends with the blocked flag as token 33. Feud and romance stage come after it
        // and stay 0.
        EXPECT_EQ(p.feud, 0u);
        EXPECT_EQ(p.romanceStage, 0u);
        EXPECT_EQ(p.householdKind, HouseholdKind::Unset);
    }
    ASSERT_EQ(eight.appointments.size(), 1u);
    // Version 8 appointments have no activity token either, so Meal is filled in as for version 6.
    EXPECT_EQ(eight.appointments[0].activity, ActivityKind::Meal);
    EXPECT_EQ(eight.honor, 3);
    EXPECT_EQ(eight.savedAt, 77u);
    ASSERT_EQ(eight.connections.size(), 1u);
    EXPECT_EQ(eight.connections[0].kind, ConnectionKind::Spouse);
    // There is no LIFE or MAIL section in version 8: the world clock starts at 0 and the next mail
    // id at 1, since 0 is not a valid one.
    EXPECT_EQ(eight.worldMinutes, 0u);
    EXPECT_EQ(eight.nextMailId, 1u);
    EXPECT_TRUE(eight.mail.empty());

    // Each version reads exactly its own tokens: one more, and the line runs into the next.
    EXPECT_EQ(ReadMessage("VELMARRA 2\n1\n" + Person(1, {}, 3)), "Unexpected archive data");
    // Version 5 takes 25 of the 26 tokens, and the last "0" of the first line is read as the id of
    // person 2.
    EXPECT_EQ(ReadMessage("VELMARRA 5\n2\n" + Person(1, {}, 6) + Person(2, {}, 5)), "Corrupt person record");
    // The opposite case: version 8 wants 33 tokens and the line has 31, so the word MEETINGS is
    // met where the number for provocations should be.
    EXPECT_EQ(ReadMessage("VELMARRA 8\n1\n" + Person(1, {}, 7) + "MEETINGS 0\nWORLD 0 0 0\n"),
              "Corrupt provocation memory");
    // From version 8 on the WORLD line is required, even when there is nothing to tell.
    EXPECT_EQ(ReadMessage("VELMARRA 8\n1\n" + Person(1, {}, 8) + "MEETINGS 0\n"), "Corrupt world state");
}

// One faulty archive text and the message it must give. The text is a std::string because most
// rows are put together from helpers; the name goes into the failure output.
struct MessageCase {
    const char* name;
    std::string text;
    const char* message;
};

// Shows at least one way to reach each of the reader's messages. The text of a message tells which
// check refused the input, so a fault caught by the wrong check fails the test although the
// archive was refused.
TEST(ArchiveReader, EveryMessage) {
    const std::string p1 = Person(1), p2 = Person(2);
    // Announces a single message and has 10 as the next mail id, so ids 1 to 9 are allowed and id
    // 10 is the first too high.
    const std::string mailHead = "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 10 0\nMAIL 1\n";
    // Each row is valid up to its fault, because the reader stops at the first one it meets. That
    // is why many rows end right after the faulty line: what would follow is not read. The row
    // with nine meetings has no meeting lines at all, as the count alone is refused.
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
    // EXPECT and not ASSERT, so that one wrong message does not hide the results of the rows after
    // it.
    for (const MessageCase& c : cases) EXPECT_EQ(ReadMessage(c.text), c.message) << c.name;
    // The mail fixtures hold a valid message once the fault is gone.
    EXPECT_EQ(ReadMessage(V11({p1}, mailHead + "1 1 0 0 0 0 0 0 \"" + std::string(768, 'x') + "\"\n")), "");
}

namespace {

// A reader range check at its edge: the value at the limit and the value one step beyond it.
struct EdgeCase {
    std::string name;
    // Both texts are whole archives that should differ in a single step. Only then does an
    // accepted limit together with a refused neighbour pin down the exact limit.
    std::string inText;   // at the limit
    std::string outText;  // one step beyond
    std::string message;  // what the step beyond gives
    std::string inMessage = "";  // what the limit gives: accepted, or a later check that shows it passed
};

// A line of tokens with some replaced (numbered from 1).
std::string Tokens(std::vector<std::string> tokens, const std::vector<std::pair<int, std::string>>& changes) {
    // The token list is a copy, so the shared lines below are not altered by a change. As with
    // Person, numbering starts at 1.
    for (auto& [n, value] : changes) tokens[n - 1] = value;
    std::string line;
    for (size_t i = 0; i < tokens.size(); ++i) line += (i ? " " : "") + tokens[i];
    return line + "\n";
}

// One token of the only person's line at its limit and beyond, the other tokens as `context` sets
// them (a fresh, unseen person otherwise).
EdgeCase PersonEdge(const std::string& name, int token, const std::string& in, const std::string& out,
                    const std::string& message, std::vector<std::pair<int, std::string>> context = {}) {
    // Builds the archive once for the limit and once for the value beyond it, so everything except
    // the tested token is the same.
    auto with = [&](const std::string& value) {
        auto changes = context;
        // Added after the context, and later changes overwrite earlier ones. A context may thus
        // set the very token under test: with the street presence, which sets the model to 0, the
        // tested 311 still wins.
        changes.push_back({token, value});
        return V11({Person(1, changes)});
    };
    // The message for the limit is left at its default, the empty string, so the whole text has to
    // be accepted.
    return {name, with(in), with(out), message};
}

// A valid line for each section, from which the edge cases change one token. This one belongs to
// person 1 with state 1 and zeros elsewhere.
const std::vector<std::string> kAppointment = {"1", "1", "0", "0", "0", "0", "0", "0"};
// Person 1 with the routine flag set. All points are at zero and all counters too, so each later
// change is the only value out of the ordinary.
const std::vector<std::string> kRoutine = {"1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"};
// Message 1 from person 1. The quotes are part of the last token, as the helper just joins tokens
// with blanks.
const std::vector<std::string> kMessage = {"1", "1", "0", "0", "0", "0", "0", "0", "\"x\""};

// A token of the only appointment of a world of two persons.
EdgeCase AppointmentEdge(const std::string& name, int token, const std::string& in, const std::string& out,
                         const std::string& message) {
    // Two persons make 2 the highest valid person id and 3 the first invalid one. The sections
    // after the appointment are complete, so an accepted limit is read to the end.
    auto with = [&](const std::string& value) {
        return V11({Person(1), Person(2)}, "MEETINGS 1\n" + Tokens(kAppointment, {{token, value}}) +
                                               "WORLD 0 0 0\nLIFE 0 1 0\nMAIL 0\n");
    };
    return {name, with(in), with(out), message};
}

// A token of the only link between the two persons of a world.
EdgeCase ConnectionEdge(const std::string& name, const std::string& in, const std::string& out) {
    // Takes the whole line and not one token, since most faults of a link lie in how its two ids
    // relate.
    auto with = [&](const std::string& line) {
        return V11({Person(1), Person(2)}, "MEETINGS 0\nWORLD 0 1 0\n" + line + "\nLIFE 0 1 0\nMAIL 0\n");
    };
    return {name, with(in), with(out), "Corrupt connection"};
}

// A token of the routine line of person 1 of two.
EdgeCase RoutineEdge(const std::string& name, int token, const std::string& in, const std::string& out) {
    // The LIFE header announces one routine line, though there are two persons. Moving the line to
    // person 2 is therefore valid and to person 3 is not.
    auto with = [&](const std::string& value) {
        return V11({Person(1), Person(2)},
                   "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 1\n" + Tokens(kRoutine, {{token, value}}) + "MAIL 0\n");
    };
    return {name, with(in), with(out), "Corrupt routine"};
}

// A token of the only message of a world of two persons, the next message id 10.
EdgeCase MessageEdge(const std::string& name, int token, const std::string& in, const std::string& out) {
    // A next mail id of 10 makes 9 the highest id that a message may have. Two persons leave room
    // to test the sender and the subject.
    auto with = [&](const std::string& value) {
        return V11({Person(1), Person(2)},
                   "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 10 0\nMAIL 1\n" + Tokens(kMessage, {{token, value}}));
    };
    return {name, with(in), with(out), "Corrupt message"};
}

// Forty persons, the last a Mother in the family of `origin`.
std::string FortyPersonsAndARelative(uint32_t origin) {
    std::vector<std::string> persons;
    // Ids 1 to 39 are plain persons, so person 39 is a valid origin for the relative that follows.
    for (uint32_t id = 1; id < 40; ++id) persons.push_back(Person(id));
    // With origin 40 the person names itself. The reader must notice that from the ids alone, and
    // not by looking at a record that has not been added yet.
    persons.push_back(Person(40, {{29, std::to_string(origin)}, {30, "1"}}));
    return V11(persons);
}

// The bare start of an archive, for limits on version and count that are checked before any person
// is read.
std::string Header(const std::string& version, const std::string& count) {
    return "VELMARRA " + version + "\n" + count + "\n";
}

}  // namespace

// Tests each limit from both sides: the last value allowed must pass and the next one must give
// the message of that check. A limit moved by one, or a < turned into <=, fails one of the two.
TEST(ArchiveReader, EveryRangeAtItsEdges) {
    const std::string p1 = Person(1), p2 = Person(2);
    // A street presence, for the cases that need one.
    const std::vector<std::pair<int, std::string>> seen = {{4, "0"}, {5, "4"}, {12, "1"}};
    // The float rows use neighbouring floats: 29999.998 is the last one below 30000, 9999.999 the
    // last one below 10000, and 10000.001 reads as the first one above 10000. "-1e-45" rounds to
    // the smallest negative float, while "-0" still passes as health zero. Where a header count is
    // tested the lines are missing, so the limit is proved by the next message and not by success.
    std::vector<EdgeCase> cases = {
        {"version 1", Header("1", "0"), Header("0", "0"), "Unsupported or corrupt archive"},
        {"version 11", V11({}), "VELMARRA 12\n0\n" + kTail, "Unsupported or corrupt archive"},
        // 32,768 persons pass the header; the missing lines are the next fault.
        {"person count", Header("11", "32768"), Header("11", "32769"), "Unsupported or corrupt archive",
         "Corrupt person record"},

        PersonEdge("id", 1, "1", "2", "Corrupt person record"),
        PersonEdge("id zero", 1, "1", "0", "Corrupt person record"),
        PersonEdge("isFemale", 2, "1", "2", "Corrupt person record"),
        PersonEdge("timesMet", 3, "1000000", "1000001", "Corrupt person record"),

        PersonEdge("hasPresence", 12, "1", "2", "Corrupt presence record", {{4, "0"}, {5, "4"}}),
        PersonEdge("alive", 13, "0", "2", "Corrupt presence record"),
        PersonEdge("x", 6, "29999.998", "30000", "Invalid presence data"),
        PersonEdge("x negative", 6, "-29999.998", "-30000", "Invalid presence data"),
        PersonEdge("y", 7, "29999.998", "30000", "Invalid presence data"),
        PersonEdge("y negative", 7, "-29999.998", "-30000", "Invalid presence data"),
        PersonEdge("z", 8, "9999.999", "10000", "Invalid presence data"),
        PersonEdge("z negative", 8, "-9999.999", "-10000", "Invalid presence data"),
        // A heading beyond every float is no number: the parse refuses it before the range.
        PersonEdge("heading", 9, "3.4e38", "3.5e38", "Corrupt presence record"),
        PersonEdge("health", 10, "10000", "10000.001", "Invalid presence data"),
        PersonEdge("health below zero", 10, "-0", "-1e-45", "Invalid presence data"),
        PersonEdge("area", 11, "255", "256", "Invalid presence data"),
        PersonEdge("model", 4, "311", "312", "Invalid presence data", seen),
        PersonEdge("model with presence", 4, "0", "-1", "Invalid presence data", seen),
        PersonEdge("model seen once", 4, "0", "-2", "Invalid presence data", {{5, "4"}}),
        PersonEdge("pedType", 5, "23", "24", "Invalid presence data", seen),
        PersonEdge("pedType below street", 5, "4", "3", "Invalid presence data", seen),
        PersonEdge("pedType never seen", 5, "-1", "4", "Invalid presence data"),

        PersonEdge("disclosures", 14, "511", "512", "Corrupt social data"),
        PersonEdge("affinity", 15, "100", "101", "Corrupt social data"),
        PersonEdge("affinity negative", 15, "-100", "-101", "Corrupt social data"),
        PersonEdge("anger", 16, "100", "101", "Corrupt social data"),
        PersonEdge("encounters", 17, "1000000", "1000001", "Corrupt social data"),
        PersonEdge("lastResult", 18, "4", "5", "Corrupt social data"),
        PersonEdge("talks", 19, "1000000", "1000001", "Corrupt journal data"),
        PersonEdge("meetings", 20, "1000000", "1000001", "Corrupt journal data"),
        PersonEdge("batteryHelps", 21, "1000000", "1000001", "Corrupt journal data"),
        PersonEdge("lastInteraction", 22, "10", "11", "Corrupt journal data"),
        PersonEdge("isContact", 23, "1", "2", "Corrupt journal data", {{14, "1"}}),
        PersonEdge("contact and name", 14, "1", "2", "Journal entry without a learned name", {{23, "1"}}),
        PersonEdge("robbed", 24, "1", "2", "Corrupt encounter memory"),
        PersonEdge("helpsGiven", 25, "127", "128", "Corrupt encounter memory"),
        PersonEdge("grudge", 26, "100", "101", "Corrupt relationship memory"),
        PersonEdge("newsSubject", 27, "1", "2", "Corrupt social news"),
        PersonEdge("newsKind", 28, "3", "4", "Corrupt social news"),
        PersonEdge("originFemale", 31, "1", "2", "Corrupt family origin"),
        PersonEdge("role without origin", 30, "0", "1", "Corrupt family origin"),
        PersonEdge("provocations", 32, "255", "256", "Corrupt provocation memory"),
        PersonEdge("blocked", 33, "1", "2", "Corrupt provocation memory"),
        PersonEdge("feud", 34, "1", "2", "Corrupt feud memory"),
        PersonEdge("romanceStage", 35, "3", "4", "Corrupt feud memory"),
        PersonEdge("householdKind", 36, "3", "4", "Corrupt household state"),
        PersonEdge("goodDates", 37, "1000000", "1000001", "Corrupt household state"),
        PersonEdge("homeVisits", 38, "1000000", "1000001", "Corrupt household state"),
        PersonEdge("datesAtLastVisit", 39, "5", "6", "Corrupt household state", {{37, "5"}}),
        PersonEdge("childStage", 40, "2", "3", "Corrupt household state"),
        PersonEdge("childWaitMinutes", 41, "10080", "10081", "Corrupt household state"),

        {"origin before the id", V11({p1, Person(2, {{29, "1"}, {30, "1"}})}), V11({p1, Person(2, {{29, "2"}, {30, "1"}})}),
         "Corrupt family origin"},
        // A person that names itself: its own record is not stored yet. Far into the file, where
        // the reserved storage behind the records read so far holds zeros.
        {"own origin", FortyPersonsAndARelative(39), FortyPersonsAndARelative(40), "Corrupt family origin"},
        {"role Mother", V11({p1, Person(2, {{29, "1"}, {30, "1"}})}), V11({p1, Person(2, {{29, "1"}, {30, "0"}})}),
         "Corrupt family origin"},
        {"role Child", V11({p1, Person(2, {{29, "1"}, {30, "5"}})}), V11({p1, Person(2, {{29, "1"}, {30, "6"}})}),
         "Corrupt family origin"},
        {"origin no relative", V11({p1, Person(2, {{29, "1"}, {30, "1"}}), Person(3, {{29, "1"}, {30, "2"}})}),
         V11({p1, Person(2, {{29, "1"}, {30, "1"}}), Person(3, {{29, "2"}, {30, "2"}})}), "Corrupt family origin"},
        {"relative's role", V11({p1, Person(2, {{29, "1"}, {30, "4"}}), Person(3, {{29, "1"}, {30, "5"}})}),
         V11({p1, Person(2, {{29, "1"}, {30, "4"}}), Person(3, {{29, "1"}, {30, "4"}})}), "Duplicate relative"},

        // Eight appointments pass the header; the missing lines are the next fault.
        {"appointment count", V11({p1}, "MEETINGS 8\n"), V11({p1}, "MEETINGS 9\n"), "Corrupt appointments",
         "Corrupt appointment"},
        AppointmentEdge("personId", 1, "2", "3", "Corrupt appointment"),
        AppointmentEdge("personId zero", 1, "1", "0", "Corrupt appointment"),
        AppointmentEdge("state", 2, "4", "5", "Corrupt appointment"),
        AppointmentEdge("msUntilDue", 3, "3600000", "3600001", "Corrupt appointment"),
        AppointmentEdge("msWaitWindow", 4, "600000", "600001", "Corrupt appointment"),
        AppointmentEdge("x", 5, "-29999.998", "-30000", "Corrupt appointment"),
        AppointmentEdge("y", 6, "29999.998", "30000", "Corrupt appointment"),
        AppointmentEdge("z", 7, "9999.999", "10000", "Corrupt appointment"),
        AppointmentEdge("activity", 8, "3", "4", "Corrupt activity"),
        {"appointment person", V11({p1, p2}, "MEETINGS 2\n1 1 0 0 0 0 0 0\n2 1 0 0 0 0 0 0\nWORLD 0 0 0\nLIFE 0 1 0\nMAIL 0\n"),
         V11({p1, p2}, "MEETINGS 2\n1 1 0 0 0 0 0 0\n1 1 0 0 0 0 0 0\nWORLD 0 0 0\nLIFE 0 1 0\nMAIL 0\n"),
         "Duplicate appointment"},

        {"honor", V11({p1}, "MEETINGS 0\nWORLD 100 0 0\nLIFE 0 1 0\nMAIL 0\n"), V11({p1}, "MEETINGS 0\nWORLD 101 0 0\n"),
         "Corrupt world state"},
        {"honor negative", V11({p1}, "MEETINGS 0\nWORLD -100 0 0\nLIFE 0 1 0\nMAIL 0\n"),
         V11({p1}, "MEETINGS 0\nWORLD -101 0 0\n"), "Corrupt world state"},
        {"savedAt", V11({p1}, "MEETINGS 0\nWORLD 0 0 4102444800\nLIFE 0 1 0\nMAIL 0\n"),
         V11({p1}, "MEETINGS 0\nWORLD 0 0 4102444801\n"), "Corrupt world state"},
        // 65,536 links pass the header; the missing lines are the next fault.
        {"link count", V11({p1}, "MEETINGS 0\nWORLD 0 65536 0\n"), V11({p1}, "MEETINGS 0\nWORLD 0 65537 0\n"),
         "Corrupt world state", "Corrupt connection"},
        ConnectionEdge("a", "1 2 0", "0 2 0"),
        ConnectionEdge("a below b", "1 2 0", "2 2 0"),
        ConnectionEdge("a above b", "1 2 0", "2 1 0"),
        ConnectionEdge("b", "1 2 0", "1 3 0"),
        ConnectionEdge("kind", "1 2 6", "1 2 7"),
        {"pair", V11({p1, p2, Person(3)}, "MEETINGS 0\nWORLD 0 2 0\n1 2 0\n1 3 0\nLIFE 0 1 0\nMAIL 0\n"),
         V11({p1, p2, Person(3)}, "MEETINGS 0\nWORLD 0 2 0\n1 2 0\n1 2 0\n"), "Corrupt connection"},

        {"worldMinutes", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 1000000000 1 0\nMAIL 0\n"),
         V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 1000000001 1 0\nMAIL 0\n"), "Corrupt social world"},
        {"nextMailId", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1000000000 0\nMAIL 0\n"),
         V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1000000001 0\nMAIL 0\n"), "Corrupt social world"},
        {"nextMailId zero", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 0\nMAIL 0\n"),
         V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 0 0\nMAIL 0\n"), "Corrupt social world"},
        // As many routine lines as persons pass the header; the missing line is the next fault.
        {"routine count", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 1\n"),
         V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 2\n"), "Corrupt social world", "Corrupt routine"},
        RoutineEdge("routine id", 1, "2", "3"),
        RoutineEdge("routine id zero", 1, "1", "0"),
        RoutineEdge("hasRoutine", 2, "1", "2"),
        RoutineEdge("lastDailyMessageDay", 12, "1000000", "1000001"),
        RoutineEdge("textEffectMinute", 13, "1000000000", "1000000001"),
        RoutineEdge("goodOutings", 14, "1000000", "1000001"),
        RoutineEdge("memoryFlags", 15, "255", "256"),
        RoutineEdge("busyUntilMinute", 16, "1000000000", "1000000001"),
        {"routine person", V11({p1, p2}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 2\n" + Tokens(kRoutine, {}) +
                                             Tokens(kRoutine, {{1, "2"}}) + "MAIL 0\n"),
         V11({p1, p2}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 2\n" + Tokens(kRoutine, {}) + Tokens(kRoutine, {}) + "MAIL 0\n"),
         "Corrupt routine"},

        // 256 messages pass the header; the missing lines are the next fault.
        {"message count", V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 0\nMAIL 256\n"),
         V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 1 0\nMAIL 257\n"), "Corrupt mailbox", "Corrupt message"},
        MessageEdge("message id", 1, "1", "0"),
        MessageEdge("message id below next", 1, "9", "10"),
        MessageEdge("from", 2, "2", "3"),
        MessageEdge("from zero", 2, "1", "0"),
        MessageEdge("subject", 3, "2", "3"),
        MessageEdge("kind", 4, "6", "7"),
        MessageEdge("time", 5, "1000000000", "1000000001"),
        MessageEdge("outgoing", 6, "1", "2"),
        MessageEdge("unread", 7, "1", "2"),
        MessageEdge("isCall", 8, "1", "2"),
        MessageEdge("text", 9, "\"a\"", "\"\""),
        MessageEdge("text length", 9, "\"" + std::string(768, 'x') + "\"", "\"" + std::string(769, 'x') + "\""),
        MessageEdge("text bytes", 9, "\"a\x20" "b\"", "\"a\x1F" "b\""),
        {"message ids increasing",
         V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 10 0\nMAIL 2\n3 1 0 0 0 0 0 0 a\n4 1 0 0 0 0 0 0 b\n"),
         V11({p1}, "MEETINGS 0\nWORLD 0 0 0\nLIFE 0 10 0\nMAIL 2\n3 1 0 0 0 0 0 0 a\n3 1 0 0 0 0 0 0 b\n"), "Corrupt message"},

        {"trailing data", V11({p1}) + " \n\t\n", V11({p1}) + "x", "Unexpected archive data"},
    };
    // Each coordinate of each routine point.
    const char* const coordinate[] = {"x", "y", "z"};
    for (int point = 0; point < 3; ++point) {
        // Nine cases come from the two loops, each changing one coordinate and leaving the other
        // eight at zero.
        for (int axis = 0; axis < 3; ++axis) {
            std::string name = std::string(point == 0 ? "homePoint." : point == 1 ? "workPoint." : "hangoutPoint.") +
                               coordinate[axis];
            // The points follow id and flag, three tokens each: homePoint.x is token 3,
            // workPoint.x is token 6 and hangoutPoint.z is token 11, right before
            // lastDailyMessageDay at 12.
            int token = 3 + point * 3 + axis;
            // Height has a limit of its own, 10000 where the other two axes have 30000. It is
            // tested on the negative side and the others on the positive one.
            cases.push_back(axis == 2 ? RoutineEdge(name, token, "-9999.999", "-10000")
                                      : RoutineEdge(name, token, "29999.998", "30000"));
        }
    }
    for (const EdgeCase& c : cases) {
        // For most rows the expected message is empty. A row that has one shows that the limit got
        // past its own check and failed at a later one.
        EXPECT_EQ(ReadMessage(c.inText), c.inMessage) << c.name << " at the limit";
        EXPECT_EQ(ReadMessage(c.outText), c.message) << c.name << " beyond";
    }
}

namespace {

// The smallest world in which every section has an entry.
WorldRecord SmallWorld() {
    // Three persons: the second is female and the Mother of the first, the third has no ties. That
    // leaves person 3 free for changes to social fields and person 1, who has a routine, for
    // changes to routine fields.
    WorldRecord w;
    for (int i = 0; i < 3; ++i) CreatePersonRecord(w, i == 1);
    // Family origin and link both say that person 2 is the mother of person 1. A second Mother
    // with origin 1 would be a duplicate, which some of the cases use.
    w.persons[1].familyOrigin = 1;
    w.persons[1].familyRole = FamilyRole::Mother;
    w.persons[0].hasRoutine = true;
    // The one appointment belongs to person 1, so a second one for that person is a duplicate and
    // one for person 2 is not.
    w.appointments.push_back({1, AppointmentState::Scheduled, 1000, 2000, 1, 2, 3, ActivityKind::Pool});
    w.connections.push_back({1, 2, ConnectionKind::Mother});
    // One above the id of the message, so raising the message id from 4 to 5 is the smallest step
    // into the forbidden range.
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
    // Changes the valid world in one respect. The lambdas capture nothing, so they fit a plain
    // function pointer.
    void (*change)(WorldRecord&);
    const char* message;
};

}  // namespace

TEST(ArchiveWriter, EveryMessage) {
    // The unchanged world must be accepted first. Otherwise a refusal below could come from the
    // base world and say nothing about the change.
    ASSERT_EQ(WriteMessage(SmallWorld()), "");
    // The writer's messages are coarser than the reader's: one text covers all social fields. With
    // nine appointments the copies also belong to the same person, yet the message is about their
    // number, so the count is checked before the entries.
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
        // A new world for every row, since the changes would otherwise pile up and the first fault
        // would hide the later ones.
        WorldRecord w = SmallWorld();
        c.change(w);
        EXPECT_EQ(WriteMessage(w), c.message) << c.name;
    }
}

namespace {

// A writer refusal at its edge: SmallWorld changed to the limit, which is written, and one step
// beyond it, which is refused.
struct WriterEdge {
    std::string name;
    // Stored as std::function because the helper below makes lambdas that carry the field, the
    // value and the context with them.
    std::function<void(WorldRecord&)> atLimit, beyond;
    std::string message;
};

// One field of one person (the index into SmallWorld) at its limit and beyond.
template <typename T>
WriterEdge PersonWriterEdge(const std::string& name, uint32_t index, T PersonRecord::*field, T atLimit, T beyond,
                            const std::string& message, std::function<void(PersonRecord&)> context = {}) {
    // Returns a change that can be run later. Everything is captured by value, as the parameters
    // of the helper are gone by the time the test calls it.
    auto set = [=](T value) {
        return [=](WorldRecord& w) {
            PersonRecord& p = w.persons[index];
            // The context goes first so that it cannot overwrite the value under test. With the
            // street presence the model is set to 0 here and to 311 on the next line.
            if (context) context(p);
            p.*field = value;
        };
    };
    return {name, set(atLimit), set(beyond), message};
}

// Tops the world up to the given number of persons and adds none if it is already there.
// SmallWorld brings three.
void AddPersons(WorldRecord& w, uint32_t count) {
    while (PersonCount(w) < count) CreatePersonRecord(w, false);
}

}  // namespace

// The writer's counterpart to the reader's edge test, with the same limits for most fields. The
// writer must refuse at the same points, or a world could be saved that does not load again.
TEST(ArchiveWriter, EveryRefusalAtItsEdges) {
    using P = PersonRecord;
    // The float right below zero. Health accepts -0.0, which equals zero, and refuses this one.
    const float below0 = std::nextafter(0.0f, -1.0f);
    // Model and ped type have to be set together with the presence flag. Without them each
    // presence case would fail for another reason than the tested one.
    auto seen = [](P& p) {
        p.hasPresence = true;
        p.model = 0;
        p.pedType = 4;
    };
    // Father, because person 2 already holds the role of Mother for person 1. With Mother the
    // limit case would be refused as a duplicate.
    auto asRelative = [](P& p) { p.familyRole = FamilyRole::Father; };
    // Presence and routine cases mostly use index 0 and social cases index 2, which is the person
    // with id 3. For that id an origin of 1 is valid, 2 is refused because person 2 is a relative
    // herself, and 3 would be the person's own id.
    std::vector<WriterEdge> cases = {
        PersonWriterEdge("x", 0, &P::position, Vec3{29999.998f, 0, 0}, Vec3{30000, 0, 0}, "Invalid presence state"),
        PersonWriterEdge("x negative", 0, &P::position, Vec3{-29999.998f, 0, 0}, Vec3{-30000, 0, 0}, "Invalid presence state"),
        PersonWriterEdge("y", 0, &P::position, Vec3{0, 29999.998f, 0}, Vec3{0, 30000, 0}, "Invalid presence state"),
        PersonWriterEdge("z", 0, &P::position, Vec3{0, 0, -9999.999f}, Vec3{0, 0, -10000}, "Invalid presence state"),
        PersonWriterEdge("position not a number", 0, &P::position, Vec3{}, Vec3{0, NAN, 0}, "Invalid presence state"),
        PersonWriterEdge("heading", 0, &P::heading, 3.4e38f, INFINITY, "Invalid presence state"),
        PersonWriterEdge("heading not a number", 0, &P::heading, -3.4e38f, NAN, "Invalid presence state"),
        PersonWriterEdge("health", 0, &P::health, 10000.0f, 10000.001f, "Invalid presence state"),
        PersonWriterEdge("health below zero", 0, &P::health, -0.0f, below0, "Invalid presence state"),
        PersonWriterEdge("area", 0, &P::area, 255u, 256u, "Invalid presence state"),
        PersonWriterEdge("model", 0, &P::model, 311, 312, "Invalid presence state", seen),
        PersonWriterEdge("model with presence", 0, &P::model, 0, -1, "Invalid presence state", seen),
        PersonWriterEdge("pedType", 0, &P::pedType, 23, 24, "Invalid presence state", seen),
        PersonWriterEdge("pedType below street", 0, &P::pedType, 4, 3, "Invalid presence state", seen),
        PersonWriterEdge("pedType never seen", 0, &P::pedType, -1, 4, "Invalid presence state"),

        PersonWriterEdge("id", 2, &P::id, 3u, 4u, "Invalid social state"),
        PersonWriterEdge("timesMet", 2, &P::timesMet, 1000000u, 1000001u, "Invalid social state"),
        PersonWriterEdge("disclosures", 2, &P::disclosures, 511u, 512u, "Invalid social state"),
        PersonWriterEdge("affinity", 2, &P::affinity, 100, 101, "Invalid social state"),
        PersonWriterEdge("affinity negative", 2, &P::affinity, -100, -101, "Invalid social state"),
        PersonWriterEdge("anger", 2, &P::anger, 100u, 101u, "Invalid social state"),
        PersonWriterEdge("encounters", 2, &P::encounters, 1000000u, 1000001u, "Invalid social state"),
        PersonWriterEdge("lastResult", 2, &P::lastResult, ReplyResult::Attacks, ReplyResult(5), "Invalid social state"),
        PersonWriterEdge("talks", 2, &P::talks, 1000000u, 1000001u, "Invalid social state"),
        PersonWriterEdge("meetings", 2, &P::meetings, 1000000u, 1000001u, "Invalid social state"),
        PersonWriterEdge("batteryHelps", 2, &P::batteryHelps, 1000000u, 1000001u, "Invalid social state"),
        PersonWriterEdge("lastInteraction", 2, &P::lastInteraction, InteractionKind::Outing, InteractionKind(11),
                         "Invalid social state"),
        PersonWriterEdge("robbed", 2, &P::robbed, 1u, 2u, "Invalid social state"),
        PersonWriterEdge("helpsGiven", 2, &P::helpsGiven, 127u, 128u, "Invalid social state"),
        PersonWriterEdge("grudge", 2, &P::grudge, 100u, 101u, "Invalid social state"),
        PersonWriterEdge("newsSubject", 2, &P::newsSubject, 3u, 4u, "Invalid social state"),
        PersonWriterEdge("newsKind", 2, &P::newsKind, NewsKind::SeverelyHarmed, NewsKind(4), "Invalid social state"),
        PersonWriterEdge("provocations", 2, &P::provocations, 255u, 256u, "Invalid social state"),
        PersonWriterEdge("blocked", 2, &P::blocked, 1u, 2u, "Invalid social state"),
        PersonWriterEdge("feud", 2, &P::feud, 1u, 2u, "Invalid social state"),
        PersonWriterEdge("romanceStage", 2, &P::romanceStage, 3u, 4u, "Invalid social state"),
        PersonWriterEdge("goodDates", 2, &P::goodDates, 1000000u, 1000001u, "Invalid social state"),
        PersonWriterEdge("homeVisits", 2, &P::homeVisits, 1000000u, 1000001u, "Invalid social state"),
        PersonWriterEdge("datesAtLastVisit", 2, &P::datesAtLastVisit, 5u, 6u, "Invalid social state",
                         [](P& p) { p.goodDates = 5; }),
        PersonWriterEdge("childStage", 2, &P::childStage, ChildStage::Born, ChildStage(3), "Invalid social state"),
        PersonWriterEdge("childWaitMinutes", 2, &P::childWaitMinutes, 10080u, 10081u, "Invalid social state"),
        PersonWriterEdge("householdKind", 2, &P::householdKind, HouseholdKind::NoSpouse, HouseholdKind(4),
                         "Invalid social state"),
        PersonWriterEdge("contact and name", 2, &P::disclosures, kDisclosureName, kDisclosureJob, "Invalid social state",
                         [](P& p) { p.isContact = true; }),
        PersonWriterEdge("role without origin", 2, &P::familyRole, FamilyRole::Self, FamilyRole::Mother,
                         "Invalid social state"),
        PersonWriterEdge("origin before the id", 2, &P::familyOrigin, 1u, 3u, "Invalid social state", asRelative),
        PersonWriterEdge("origin no relative", 2, &P::familyOrigin, 1u, 2u, "Invalid social state", asRelative),
        PersonWriterEdge("role Child", 2, &P::familyRole, FamilyRole::Child, FamilyRole(6), "Invalid social state",
                         [](P& p) { p.familyOrigin = 1; }),
        PersonWriterEdge("role of a relative", 2, &P::familyRole, FamilyRole::Father, FamilyRole::Self,
                         "Invalid social state", [](P& p) { p.familyOrigin = 1; }),
        // Person 2 is already the Mother of person 1.
        PersonWriterEdge("relative's role", 2, &P::familyRole, FamilyRole::Father, FamilyRole::Mother,
                         "Invalid social state", [](P& p) { p.familyOrigin = 1; }),

        {"appointments",
         [](WorldRecord& w) {
             // Appointments need persons who exist, so the world is filled up before they are
             // added.
             AddPersons(w, 8);
             // Starts at person 2, as person 1 has an appointment already. Persons 2 to 8 bring
             // the total to eight, the most that is allowed.
             for (uint32_t id = 2; id <= 8; ++id) w.appointments.push_back({id, AppointmentState::Due});
         },
         [](WorldRecord& w) {
             AddPersons(w, 9);
             // The ninth appointment has a person of its own too, so the number is the one thing
             // wrong with this world.
             for (uint32_t id = 2; id <= 9; ++id) w.appointments.push_back({id, AppointmentState::Due});
         },
         "Too many appointments"},
        {"appointment person", [](WorldRecord& w) { w.appointments[0].personId = 3; },
         [](WorldRecord& w) { w.appointments[0].personId = 4; }, "Invalid appointment"},
        {"appointment person zero", [](WorldRecord& w) { w.appointments[0].personId = 1; },
         [](WorldRecord& w) { w.appointments[0].personId = 0; }, "Invalid appointment"},
        {"appointment state", [](WorldRecord& w) { w.appointments[0].state = AppointmentState::Ended; },
         [](WorldRecord& w) { w.appointments[0].state = AppointmentState(5); }, "Invalid appointment"},
        {"activity", [](WorldRecord& w) { w.appointments[0].activity = ActivityKind::Walk; },
         [](WorldRecord& w) { w.appointments[0].activity = ActivityKind(4); }, "Invalid appointment"},
        {"msUntilDue", [](WorldRecord& w) { w.appointments[0].msUntilDue = 3600000; },
         [](WorldRecord& w) { w.appointments[0].msUntilDue = 3600001; }, "Invalid appointment"},
        {"msWaitWindow", [](WorldRecord& w) { w.appointments[0].msWaitWindow = 600000; },
         [](WorldRecord& w) { w.appointments[0].msWaitWindow = 600001; }, "Invalid appointment"},
        {"appointment x", [](WorldRecord& w) { w.appointments[0].x = 29999.998f; },
         [](WorldRecord& w) { w.appointments[0].x = 30000; }, "Invalid appointment"},
        {"appointment y", [](WorldRecord& w) { w.appointments[0].y = -29999.998f; },
         [](WorldRecord& w) { w.appointments[0].y = -30000; }, "Invalid appointment"},
        {"appointment z", [](WorldRecord& w) { w.appointments[0].z = 9999.999f; },
         [](WorldRecord& w) { w.appointments[0].z = 10000; }, "Invalid appointment"},
        {"one appointment per person",
         [](WorldRecord& w) { w.appointments.push_back({2, AppointmentState::Scheduled}); },
         [](WorldRecord& w) { w.appointments.push_back({1, AppointmentState::Scheduled}); }, "Invalid appointment"},

        {"honor", [](WorldRecord& w) { w.honor = 100; }, [](WorldRecord& w) { w.honor = 101; }, "Invalid world state"},
        {"honor negative", [](WorldRecord& w) { w.honor = -100; }, [](WorldRecord& w) { w.honor = -101; },
         "Invalid world state"},
        {"savedAt", [](WorldRecord& w) { w.savedAt = 4102444800ull; }, [](WorldRecord& w) { w.savedAt = 4102444801ull; },
         "Invalid world state"},
        {"links",
         [](WorldRecord& w) {
             // 363 persons are the fewest that can do it: they form 363 * 362 / 2 = 65,703 pairs,
             // while 362 form 65,341, less than the 65,536 links needed.
             AddPersons(w, 363);  // 65,703 pairs
             // Removed because the loops below produce the pair of persons 1 and 2 again, and a
             // repeated pair is refused.
             w.connections.clear();
             // Both loops check the size, so filling stops exactly at the limit in the middle of a
             // row. The inner one starts at a + 1, which keeps the lower id first. The case beyond
             // the limit repeats one pair and still gets the message about the number, which is
             // therefore checked first.
             for (uint32_t a = 1; a <= 363 && w.connections.size() < kMaxConnections; ++a)
                 for (uint32_t b = a + 1; b <= 363 && w.connections.size() < kMaxConnections; ++b)
                     w.connections.push_back({a, b, ConnectionKind::Friend});
         },
         [](WorldRecord& w) { w.connections.assign(kMaxConnections + 1, {1, 2, ConnectionKind::Friend}); },
         "Invalid world state"},
        {"persons", [](WorldRecord& w) { AddPersons(w, kMaxPersons); },
         [](WorldRecord& w) {
             AddPersons(w, kMaxPersons);
             // The extra person is a copy of the last one, added to the vector by hand with the
             // next id in line. Id and position still agree, so just the number of persons is too
             // high.
             PersonRecord extra = w.persons.back();
             extra.id = kMaxPersons + 1;
             w.persons.push_back(extra);
         },
         "Invalid world state"},

        {"link a", [](WorldRecord& w) { w.connections[0].a = 1; }, [](WorldRecord& w) { w.connections[0].a = 0; },
         "Invalid connection"},
        {"link a below b", [](WorldRecord& w) { w.connections[0] = {1, 2}; },
         [](WorldRecord& w) { w.connections[0] = {2, 2}; }, "Invalid connection"},
        {"link b", [](WorldRecord& w) { w.connections[0].b = 3; }, [](WorldRecord& w) { w.connections[0].b = 4; },
         "Invalid connection"},
        {"link kind", [](WorldRecord& w) { w.connections[0].kind = ConnectionKind::Spouse; },
         [](WorldRecord& w) { w.connections[0].kind = ConnectionKind(7); }, "Invalid connection"},
        {"link pair", [](WorldRecord& w) { w.connections.push_back({1, 3}); },
         [](WorldRecord& w) { w.connections.push_back({1, 2}); }, "Invalid connection"},

        {"worldMinutes", [](WorldRecord& w) { w.worldMinutes = 1000000000; },
         [](WorldRecord& w) { w.worldMinutes = 1000000001; }, "Invalid social world"},
        {"nextMailId", [](WorldRecord& w) { w.nextMailId = 1000000000; },
         [](WorldRecord& w) { w.nextMailId = 1000000001; }, "Invalid social world"},
        {"nextMailId zero", [](WorldRecord& w) { w.mail.clear(), w.nextMailId = 1; },
         [](WorldRecord& w) { w.mail.clear(), w.nextMailId = 0; }, "Invalid social world"},
        {"messages",
         [](WorldRecord& w) {
             w.mail.assign(kMaxMail, w.mail[0]);
             // Mail ids have to rise from one message to the next, so the copies are numbered from
             // 1.
             for (uint32_t i = 0; i < w.mail.size(); ++i) w.mail[i].id = i + 1;
             // Leaves room above the highest id. With the old value of 5 the fifth message would
             // be refused before the count meant anything.
             w.nextMailId = 1000;
         },
         [](WorldRecord& w) {
             w.mail.assign(kMaxMail + 1, w.mail[0]);
             // Numbered like the messages of the limit case, so that the one message too many is
             // the only difference.
             for (uint32_t i = 0; i < w.mail.size(); ++i) w.mail[i].id = i + 1;
             w.nextMailId = 1000;
         },
         "Invalid social world"},

        PersonWriterEdge("lastDailyMessageDay", 0, &P::lastDailyMessageDay, 1000000u, 1000001u, "Invalid routine"),
        PersonWriterEdge("textEffectMinute", 0, &P::textEffectMinute, 1000000000u, 1000000001u, "Invalid routine"),
        PersonWriterEdge("goodOutings", 0, &P::goodOutings, 1000000u, 1000001u, "Invalid routine"),
        PersonWriterEdge("memoryFlags", 0, &P::memoryFlags, 255u, 256u, "Invalid routine"),
        PersonWriterEdge("busyUntilMinute", 0, &P::busyUntilMinute, 1000000000u, 1000000001u, "Invalid routine"),
        // Person 2 has no other routine value: the field alone makes the routine line, and is checked.
        PersonWriterEdge("busyUntilMinute alone", 2, &P::busyUntilMinute, 1000000000u, 1000000001u, "Invalid routine"),
        PersonWriterEdge("point alone", 2, &P::workPoint, Vec3{0, 29999.998f, 0}, Vec3{0, 30000, 0}, "Invalid routine"),

        {"mail id", [](WorldRecord& w) { w.mail[0].id = 1; }, [](WorldRecord& w) { w.mail[0].id = 0; }, "Invalid mail"},
        {"mail id below next", [](WorldRecord& w) { w.mail[0].id = 4; }, [](WorldRecord& w) { w.mail[0].id = 5; },
         "Invalid mail"},
        {"mail ids increasing",
         [](WorldRecord& w) {
             // Raised first, since the second message gets id 5, which must stay below the next
             // mail id.
             w.nextMailId = 10;
             w.mail.push_back(w.mail[0]);
             // The ids are now 4 and 5, the smallest increase there is.
             w.mail[1].id = 5;
         },
         [](WorldRecord& w) {
             w.nextMailId = 10;
             // The copy keeps id 4, so the two ids are equal: not falling, but not rising either.
             w.mail.push_back(w.mail[0]);
         },
         "Invalid mail"},
        {"mail from", [](WorldRecord& w) { w.mail[0].from = 3; }, [](WorldRecord& w) { w.mail[0].from = 4; },
         "Invalid mail"},
        {"mail from zero", [](WorldRecord& w) { w.mail[0].from = 1; }, [](WorldRecord& w) { w.mail[0].from = 0; },
         "Invalid mail"},
        {"mail subject", [](WorldRecord& w) { w.mail[0].subject = 3; }, [](WorldRecord& w) { w.mail[0].subject = 4; },
         "Invalid mail"},
        {"mail kind", [](WorldRecord& w) { w.mail[0].kind = MailKind(6); },
         [](WorldRecord& w) { w.mail[0].kind = MailKind(7); }, "Invalid mail"},
        {"mail time", [](WorldRecord& w) { w.mail[0].time = 1000000000; },
         [](WorldRecord& w) { w.mail[0].time = 1000000001; }, "Invalid mail"},
        {"mail text", [](WorldRecord& w) { w.mail[0].text = "x"; }, [](WorldRecord& w) { w.mail[0].text.clear(); },
         "Invalid mail"},
        {"mail text length", [](WorldRecord& w) { w.mail[0].text = std::string(768, 'x'); },
         [](WorldRecord& w) { w.mail[0].text = std::string(769, 'x'); }, "Invalid mail"},
        {"mail text bytes", [](WorldRecord& w) { w.mail[0].text = "a\x20" "b"; },
         [](WorldRecord& w) { w.mail[0].text = "a\x1F" "b"; }, "Invalid mail"},
    };
    // Each coordinate of each routine point of person 1, who has a routine.
    const std::pair<const char*, Vec3 P::*> points[] = {
        {"homePoint", &P::homePoint}, {"workPoint", &P::workPoint}, {"hangoutPoint", &P::hangoutPoint}};
    // The loops make nine cases, one for each coordinate. A check that left out one axis of one
    // point would let its case through.
    for (const auto& [name, point] : points) {
        for (int axis = 0; axis < 3; ++axis) {
            // Both points start at zero and get one coordinate each, so the other two axes cannot
            // be the cause of a refusal.
            Vec3 in, out;
            (axis == 0 ? in.x : axis == 1 ? in.y : in.z) = axis == 2 ? 9999.999f : -29999.998f;
            (axis == 0 ? out.x : axis == 1 ? out.y : out.z) = axis == 2 ? 10000.0f : -30000.0f;
            // Indexing the text "xyz" gives the letter of the axis, for a name such as
            // "workPoint.y".
            cases.push_back(PersonWriterEdge(std::string(name) + "." + "xyz"[axis], 0, point, in, out, "Invalid routine"));
        }
    }
    for (const WriterEdge& c : cases) {
        // Two separate worlds, because the change to the limit would otherwise still be in place
        // when the one beyond it is tried.
        WorldRecord atLimit = SmallWorld(), beyond = SmallWorld();
        c.atLimit(atLimit);
        c.beyond(beyond);
        // The limit has to be written without any message; here no later check stands in for
        // success as in the reader's test.
        EXPECT_EQ(WriteMessage(atLimit), "") << c.name << " at the limit";
        EXPECT_EQ(WriteMessage(beyond), c.message) << c.name << " beyond";
    }
}

TEST(ArchiveRules, MailTextIsWhatSanitizeTextKeeps) {
    // The mail text rule tells without a copy what SanitizeText would leave unchanged.
    const std::string texts[] = {"",
                                 "x",
                                 " ",
                                 "a\tb",
                                 "a\nb",
                                 "\x1F",
                                 "\x7F",
                                 "\xC3\xA7",
                                 std::string(767, 'x') + "\xC3",
                                 std::string(768, 'x'),
                                 std::string(769, 'x'),
                                 std::string(767, 'x') + "\xC3\xA7",
                                 std::string(1, '\0')};
    // Holds two functions to the same answer, whatever each text gives. Empty text needs the extra
    // condition: SanitizeText would hand it back unchanged, but a message must not be empty. The
    // texts of 767 characters plus one or two more bytes look at a two-byte UTF-8 character cut in
    // half or crossing the limit of 768.
    for (const std::string& text : texts) {
        EXPECT_EQ(IsMailTextInRange(text), !text.empty() && SanitizeText(text, kMaxMailTextBytes) == text)
            << text.size() << " bytes";
    }
}

// The plain writer appends to the string it is given and does not undo its work when it refuses. A
// caller that needs all or nothing must check for the exception before using the text.
TEST(ArchiveWriter, PartialTextStaysOnFailure) {
    WorldRecord w = SmallWorld();
    // Honor is checked with the WORLD section, after persons and appointments have been written,
    // so the refusal comes in the middle of the text.
    w.honor = 500;
    std::string out = "prefix";
    EXPECT_THROW(WriteArchive(w, out), std::runtime_error);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins that way. The old content is still in front.
    EXPECT_EQ(out.rfind("prefixVELMARRA 11\r\n3\r\n", 0), 0u);
    EXPECT_NE(out.find("MEETINGS 1\r\n"), std::string::npos);
    // The values of a section are checked before its header is written, so nothing of the refused
    // section is in the text.
    EXPECT_EQ(out.find("WORLD"), std::string::npos);
}

TEST(ArchiveWriter, WorldsTheWriterTakesReadBack) {
    // Every world of the reader, written again, gives the same text: whatever the reader accepts
    // the writer accepts and reproduces.
    for (uint32_t seed = 100; seed < 110; ++seed) {
        // The default shape is enough here, as the other test already varies the sizes.
        WorldRecord w = MakeRandomWorld(seed, {});
        std::string text = Written(w);
        // Reader and writer must agree in both directions: a value the reader altered on the way
        // in would change the second text.
        EXPECT_EQ(Written(ReadArchiveText(text)), text);
    }
    // An old archive upgrades by being read and written.
    WorldRecord old = ReadArchiveText("VELMARRA 7\n2\n" + Person(1, {{3, "4"}}, 7) + Person(2, {{29, "1"}, {30, "2"}}, 7) +
                                      "MEETINGS 1\n1 2 0 10 0 0 0\nWORLD 5 1 99\n1 2 4\n");
    // The old world is written in version 11, with the defaults that the reader filled in. They
    // must be valid for the writer, or an old archive could be loaded and then not saved.
    std::string text = Written(old);
    EXPECT_EQ(DescribeWorldDifference(ReadArchiveText(text), old), "");
}

// Changes a world a little in every round and writes it twice, once plainly and once with a cache
// kept from the rounds before. A line that the cache failed to renew shows as a difference between
// the two texts.
TEST(ArchiveWriter, CachedLinesGiveTheSameText) {
    // Declared outside the loop on purpose: a new cache in every round would have nothing old in
    // it to get wrong.
    ArchiveWriteCache cache;
    WorldRecord w = MakeRandomWorld(42, {});
    std::mt19937 engine(3);
    for (int round = 0; round < 60; ++round) {
        // A few changes per round, of the kinds play makes and some it never does.
        for (int n = 0; n < 1 + round % 5; ++n) {
            // A person may be picked more than once in a round. The reference is used before case
            // 5 adds a person, since that may move the vector and leave it dangling.
            PersonRecord& p = w.persons[engine() % w.persons.size()];
            switch (engine() % 8) {
                // Gives -100 to 100, the full range that the writer accepts.
                case 0: p.affinity = static_cast<int32_t>(engine() % 201) - 100; break;
                case 1: p.position.x = -p.position.x; break;  // 0 becomes -0 too
                case 2: p.hasRoutine = !p.hasRoutine; break;  // may add or drop a routine line
                // Clears every field that can earn a routine line, so the line has to disappear
                // from the cached text as well and the count in LIFE has to go down.
                case 3: p.memoryFlags = 0, p.hasRoutine = false, p.goodOutings = 0, p.lastDailyMessageDay = 0,
                        p.textEffectMinute = 0, p.busyUntilMinute = 0, p.homePoint = p.workPoint = p.hangoutPoint = {};
                        break;
                // Flips the lowest bit, the smallest change a float can have. Nine digits do show
                // it, so a cache that compared headings with a tolerance would keep an outdated
                // line.
                case 4: p.heading = std::bit_cast<float>(std::bit_cast<uint32_t>(p.heading) ^ 1u); break;
                case 5: CreatePersonRecord(w, true); break;
                case 6:
                    if (w.persons.size() >= 2 && engine() % 2) {
                        // Picks b from 2 to the number of persons and then a from 1 to b - 1. The
                        // lower id is therefore first, and the pair cannot link a person with
                        // itself.
                        uint32_t b = 2 + engine() % (w.persons.size() - 1);
                        ConnectionRecord link{1 + engine() % (b - 1), b, ConnectionKind::Rival};
                        bool taken = false;
                        // A pair may be linked once, whatever the kind. A repeated pair would make
                        // the plain write throw and end the test.
                        for (const ConnectionRecord& c : w.connections) taken |= c.a == link.a && c.b == link.b;
                        if (!taken) w.connections.push_back(link);
                    } else if (!w.connections.empty()) {
                        // Changes the kind and leaves the pair alone, so the number of links is
                        // the same and just the content of a line differs.
                        w.connections[engine() % w.connections.size()].kind = ConnectionKind::Sibling;
                    }
                    break;
                // Sets a fixed value, so from the second time on a person may get no real change,
                // and an unchanged line must come out right too.
                default: p.health = 55.5f; break;
            }
        }
        // The cache now holds more lines than there are persons, and the surplus must not reach
        // the text. Links, messages and appointments go because they could name persons who are no
        // longer there; family origins can stay, since an origin has a lower id than its relative
        // and survives the cut.
        if (round == 30) w.persons.resize(w.persons.size() / 2), w.connections.clear(), w.mail.clear(),
                         w.appointments.clear();  // a smaller world read from elsewhere
        for (PersonRecord& p : w.persons) {
            // A news subject may name a person by id. After the cut that id can be out of range,
            // which the writer would refuse.
            if (p.newsSubject > w.persons.size()) p.newsSubject = 0;
        }
        // Differs from round to round, so the WORLD line changes even when the persons do not. It
        // stays within the limit of 100.
        w.honor = static_cast<int32_t>(round % 100);
        std::string plain;
        WriteArchive(w, plain);
        // Compares whole texts, since a stale line, a missing one and a surplus one all end up
        // there.
        ASSERT_EQ(WriteArchive(w, cache), plain) << "round " << round;
        if (round % 10 == 5) {
            // A refused write leaves the cache as it was.
            WorldRecord bad = w;
            // The fault is put into the last person, so the writer has gone through the earlier
            // ones before it refuses.
            bad.persons.back().anger = 500;
            // Makes certain that the first person differs from the cached one, even if its
            // affinity was 7 already. If the refused write had replaced that line in the cache,
            // the next round could show the wrong affinity.
            bad.persons.front().affinity = bad.persons.front().affinity == 7 ? 8 : 7;
            EXPECT_THROW(WriteArchive(bad, cache), std::runtime_error);
            if (!w.connections.empty()) {
                // A second kind of refusal, after all persons have passed. It reaches the links, a
                // later section with lines of its own.
                WorldRecord twice = w;
                twice.connections.push_back(twice.connections.front());  // the same pair again
                try {
                    WriteArchive(twice, cache);
                    // Reached only if the write did not throw. The try block is used because
                    // EXPECT_THROW would check the type of the exception and not its text.
                    ADD_FAILURE() << "round " << round;
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "Invalid connection");
                }
            }
        }
    }
    // The cached text must also be readable and come out the same from a plain write. The cache is
    // asked twice without a change in between, and both answers have to agree with that text.
    EXPECT_EQ(Written(ReadArchiveText(WriteArchive(w, cache))), WriteArchive(w, cache));
}
