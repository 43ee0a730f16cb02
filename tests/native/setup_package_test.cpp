/*
 * Checks the package reader and its file-name rules against stored listings and in-code tables,
 * then holds the committed manifest to fixed counts and positions. Fixture cases are driven by a
 * list: each package is read, its verdict is reduced to one word, and its records become text
 * lines that are compared with a listing beside the package. The name check and the UTF-8
 * conversion are tested apart, while the manifest test chains them, conversion first. The build
 * must define SETUP_FIXTURES and VELMARRA_SOURCE_DIR.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "setup/package.h"

namespace {

// The loop variable is unsigned so that bytes from 0x80 up give a valid table index; 0xC3 becomes
// digits[12] and digits[3], "c3".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A file that can't be opened gives an empty list rather than an error, so callers check the count
// where that matters. A final newline adds no extra empty line.
std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The name goes out in hex so that a tab, a newline or invalid UTF-8 in it can't break the line
// format. Name "a", flag 1, offset 0, size 5 gives 61, 1, 0, 5 with tabs between.
std::string Describe(const PackageEntry& e) {
    return Hex(e.name) + "\t" + std::to_string(e.flag) + "\t" + std::to_string(e.offset) + "\t" + std::to_string(e.size);
}

}  // namespace

// Every package of the table is written by the package builder's own writer; most are damaged in
// one way. The reader must give the expected verdict and exactly the records before the bad one.
TEST(ReadPackageIndex, FixturePackages) {
    const std::string dir = SETUP_FIXTURES;
    std::vector<std::string> cases = Lines(dir + "/cases.tsv");
    // Without this stop an unreadable table would leave the loop with no rows and the test would
    // pass.
    ASSERT_GT(cases.size(), 40u) << "fixture table missing in " << dir;
    for (const std::string& row : cases) {
        std::string name = row.substr(0, row.find('\t'));
        std::string expected = row.substr(row.find('\t') + 1);
        SCOPED_TRACE(name);
        std::ifstream in(dir + "/" + name + ".pkg", std::ios::binary);
        ASSERT_TRUE(in) << "fixture missing";
        std::vector<PackageEntry> entries;
        std::string result;
        try {
            result = ReadPackageIndex(in, entries) ? "ok" : "damaged";
        } catch (const std::runtime_error&) {
            result = "throws";
        }
        EXPECT_EQ(result, expected);
        std::vector<std::string> got;
        for (const PackageEntry& e : entries) got.push_back(Describe(e));
        // Damaged packages are compared too, which pins down the records kept before the failure.
        // After a throw the list is left unchecked.
        if (result != "throws") {
            EXPECT_EQ(got, Lines(dir + "/" + name + ".entries"));
        }
    }
}

TEST(ReadPackageIndex, UnopenedStreamIsDamaged) {
    std::ifstream in(std::string(SETUP_FIXTURES) + "/no-such-package.pkg", std::ios::binary);
    std::vector<PackageEntry> entries;
    EXPECT_FALSE(ReadPackageIndex(in, entries));
    EXPECT_TRUE(entries.empty());
}

TEST(ReadPackageIndex, StartsFromAnEmptyList) {
    std::ifstream in(std::string(SETUP_FIXTURES) + "/valid.pkg", std::ios::binary);
    // Three entries are put in beforehand; a reader that appended would return three too many.
    std::vector<PackageEntry> entries(3);
    ASSERT_TRUE(ReadPackageIndex(in, entries));
    EXPECT_EQ(entries.size(), Lines(std::string(SETUP_FIXTURES) + "/valid.entries").size());
}

TEST(IsValidPackageName, Table) {
    // Accepted rows sit just outside the rejected ones: COM10 and LPT pass, COM0 and LPT9.dat
    // don't. Device names are matched without regard to case, in any folder, and with an extension
    // or a blank before it. The explicit length 3 keeps the embedded null in the string.
    const struct {
        std::u16string name;
        bool valid;
    } cases[] = {
        {u"Velmarra.asi", true},
        {u"Velmarra/audio/cjHeyBaby,OfCourseImGonnaComeWithYou.wav", true},
        {u"Velmarra/audio/cjSuchASSSSS(ragebaiting).wav", true},
        {u"Velmarra/audio/cj\u0130spanyolcaK\u00fcf\u00fcr.wav", true},
        {u".hidden", true},
        {u"a..b", true},
        {u" leading blank", true},
        {u"CONSOLE", true},
        {u"NULL.txt", true},
        {u"COM10", true},
        {u"LPT", true},
        {u"", false},
        {u".", false},
        {u"..", false},
        {u"a/../b", false},
        {u"a/./b", false},
        {u"/a", false},
        {u"\\a", false},
        {u"a\\b", false},
        {u"C:a", false},
        {u"a:b", false},
        {std::u16string(u"a\0b", 3), false},
        {u"a/", false},
        {u"a//b", false},
        {u"a.", false},
        {u"a ", false},
        {u"dir./a", false},
        {u"nul", false},
        {u"Nul.txt", false},
        {u"a/CON", false},
        {u"prn.log", false},
        {u"aux .txt", false},
        {u"com1", false},
        {u"LPT9.dat", false},
        {u"COM0", false},
        {u"COM\u00b2", false},
        {u"CONIN$", false},
        {u"conout$.x", false},
    };
    for (const auto& c : cases) {
        // For the failure message alone: each UTF-16 unit keeps its low byte, so U+0130 shows as
        // "0".
        std::string shown(c.name.begin(), c.name.end());
        EXPECT_EQ(IsValidPackageName(c.name), c.valid) << shown;
    }
}

TEST(PackageNameToUtf16, StrictConversion) {
    EXPECT_EQ(PackageNameToUtf16("abc"), u"abc");
    EXPECT_EQ(PackageNameToUtf16("G\xc3\xbcl\xc3\xbcm"), u"G\u00fcl\u00fcm");
    EXPECT_EQ(PackageNameToUtf16("\xc4\xb0"), u"\u0130");
    EXPECT_EQ(PackageNameToUtf16("\xe2\x82\xac"), u"\u20ac");
    // Above U+FFFF the result is a surrogate pair, here D83C DFB5, so one character fills two
    // units.
    EXPECT_EQ(PackageNameToUtf16("\xf0\x9f\x8e\xb5"), u"\U0001F3B5");
    EXPECT_EQ(PackageNameToUtf16("\xf4\x8f\xbf\xbf"), u"\U0010FFFF");
    EXPECT_EQ(PackageNameToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    // Covers stray and missing continuation bytes, overlong forms, surrogates and values above
    // U+10FFFF. The overlong C0 AF matters most for names: a lax decoder would turn it into a
    // slash.
    for (const char* bad : {"\x80", "a\xff", "\xc3", "\xc3(", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xed\xa0\x80",
                            "\xed\xbf\xbf", "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xe2\x82"})
        EXPECT_THROW(PackageNameToUtf16(bad), std::runtime_error) << Hex(bad);
}

// The committed record list of the shipped package: names the installer accepts, the flags that
// keep a player's settings and an existing loader, and the order the package stands in.
TEST(ShippedManifest, RecordsAndOrder) {
    std::vector<std::string> names;
    std::vector<int> flags;
    for (const std::string& line : Lines(std::string(VELMARRA_SOURCE_DIR) + "/setup/package-manifest.tsv")) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, flag, source;
        // The third read has no delimiter, so the source field takes the rest of the line, further
        // tabs included.
        ASSERT_TRUE(std::getline(fields, name, '\t') && std::getline(fields, flag, '\t') && std::getline(fields, source))
            << line;
        EXPECT_TRUE(IsValidPackageName(PackageNameToUtf16(name))) << name;
        EXPECT_FALSE(source.empty()) << name;
        names.push_back(name);
        flags.push_back(std::stoi(flag));
    }
    // Must stop here on a mismatch, because the fixed indexes below reach 92.
    ASSERT_EQ(names.size(), 93u);
    EXPECT_EQ(names[0], "Velmarra.asi");
    EXPECT_EQ(names[1], "Velmarra/languages.tsv");
    EXPECT_EQ(names[2], "Velmarra/settings.ini");
    EXPECT_EQ(names[92], "dinput8.dll");
    EXPECT_EQ(names[91].rfind("Velmarra/licenses/", 0), 0u);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(flags[i], i == 2 ? 1 : i == 92 ? 2 : 0) << names[i];

    auto inFolder = [&](const std::string& folder) {
        std::vector<std::string> files;
        for (const std::string& n : names)
            if (n.rfind(folder, 0) == 0) files.push_back(n.substr(folder.size()));
        return files;
    };
    EXPECT_EQ(inFolder("Velmarra/assets/"), (std::vector<std::string>{"heart.png", "heartandqmark.png", "meeting.png"}));
    EXPECT_EQ(inFolder("Velmarra/backgrounds/"),
              (std::vector<std::string>{"gtasanandreas10.jpg", "gtasanandreas8.jpg", "gtasanandreas9.jpg", "README.txt"}));
    std::vector<std::string> audio = inFolder("Velmarra/audio/");
    ASSERT_EQ(audio.size(), 81u);
    EXPECT_EQ(audio.back(), "README.txt");
    // README.txt has to go before the sort check: it stands last in the manifest, yet "R" sorts
    // before the "c" of the clips.
    audio.pop_back();
    EXPECT_TRUE(std::is_sorted(audio.begin(), audio.end()));
    auto count = [&](const char* ext) {
        return std::count_if(audio.begin(), audio.end(), [&](const std::string& n) {
            return n.size() > 4 && n.compare(n.size() - 4, 4, ext) == 0;
        });
    };
    // 77 voice clips (65 WAV, 12 MP3), the two honor sounds and the ring tone.
    EXPECT_EQ(count(".wav"), 65 + 1);
    EXPECT_EQ(count(".mp3"), 12 + 2);
    // The last literal is split before the "f" because a hex escape swallows every hex digit after
    // it.
    for (const char* must : {"cjEasterSong.wav", "cjOkay.wav", "high.mp3", "low.mp3", "phone_ring.wav",
                             "cjNeettinG\xc3\xbcl\xc3\xbcm.wav", "cj\xc4\xb0spanyolcaK\xc3\xbc" "f\xc3\xbcr.wav"})
        EXPECT_NE(std::find(audio.begin(), audio.end(), must), audio.end()) << must;
    // Assets, audio, backgrounds, licence: each folder's records stand together, in that order.
    EXPECT_EQ(names[3], "Velmarra/assets/heart.png");
    // Three assets fill 3 to 5, so audio starts at 6; its 81 records end at 86 and the four
    // backgrounds take 87 to 90.
    EXPECT_EQ(names[6], "Velmarra/audio/" + audio.front());
    EXPECT_EQ(names[86], "Velmarra/audio/README.txt");
    EXPECT_EQ(names[87], "Velmarra/backgrounds/gtasanandreas10.jpg");
}
