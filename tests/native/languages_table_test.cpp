// The translation table the package ships, data/languages.tsv, checked with the plug-in's own loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "plugin/core/catalog.h"
#include "tests/support/temp_dir.h"

namespace {

// Built by joining string literals, so VELMARRA_SOURCE_DIR must be defined as a quoted literal; a
// path in a variable would not compile here.
const std::filesystem::path kTablePath = VELMARRA_SOURCE_DIR "/data/languages.tsv";

// Binary mode keeps a CR at the end of a returned line, while getline takes off the LF. A last
// line without an LF still comes back. A file that can't be opened gives an empty vector and no
// error, which is why the tests that use the key list also check that it holds 462 entries.
std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The keys in file order, one a line.
std::vector<std::string> ExpectedKeys() { return ReadLines(VELMARRA_FIXTURES "/languages_keys.txt"); }

// An identifier key: capitals, digits and underscores with a family prefix.
bool IsIdentifierKey(const std::string& key) {
    // The underscore is required, so a caption in capitals such as SOY or YARDIM is not an
    // identifier and is held to the rules for source sentences. An empty key isn't one either, as
    // it has no underscore.
    return key.find('_') != std::string::npos &&
           key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos;
}

// The Turkish letters written in plain ASCII, as the source-sentence keys are.
std::string FoldTurkish(const std::string& text) {
    // Letters are held as strings because each takes two bytes in UTF-8. The table matches only
    // while this source is compiled as UTF-8 and the text is UTF-8 as well.
    static const std::pair<std::string_view, char> kFolds[] = {
        {"ç", 'c'}, {"Ç", 'C'}, {"ğ", 'g'}, {"Ğ", 'G'}, {"ı", 'i'}, {"İ", 'I'}, {"ö", 'o'}, {"Ö", 'O'},
        {"ş", 's'}, {"Ş", 'S'}, {"ü", 'u'}, {"Ü", 'U'}, {"â", 'a'}, {"Â", 'A'}, {"î", 'i'}, {"Î", 'I'},
        {"û", 'u'}, {"Û", 'U'},
    };
    std::string out;
    // The header has no increment: a folded letter moves i by its length in bytes, another byte
    // moves it by one. For "ağ", 'a' is copied at 0, the two bytes at 1 become 'g', and i ends at
    // 3. A multi-byte letter missing from kFolds is copied byte by byte, so the result stays
    // non-ASCII and the comparison with the key fails.
    for (size_t i = 0; i < text.size();) {
        bool folded = false;
        for (const auto& [letter, ascii] : kFolds) {
            if (text.compare(i, letter.size(), letter) == 0) {
                out.push_back(ascii);
                i += letter.size();
                folded = true;
                break;
            }
        }
        if (!folded) out.push_back(text[i++]);
    }
    return out;
}

// Each test gets its own catalog, loaded anew from the shipped file. The fatal assertions in SetUp
// keep the test body from running on a missing file or one the loader throws on.
struct ShippedTable : testing::Test {
    LanguageCatalog catalog;
    std::string bytes;
    void SetUp() override {
        // The package ships this file; without it every check below would have nothing to look at.
        ASSERT_TRUE(std::filesystem::is_regular_file(kTablePath)) << kTablePath << " is missing";
        // The raw bytes are kept beside the parsed catalog so that FileShape can judge line ends
        // and the byte-order mark without going through the loader.
        bytes = ReadFileBytes(kTablePath);
        std::ifstream in(kTablePath, std::ios::binary);
        ASSERT_NO_THROW(LoadLanguageCatalog(catalog, in));
    }
    // Language 3 is the English column, as the pairs in the Templates test show; language 0 is the
    // Turkish one.
    std::string En(const std::string& text) { return LookupText(catalog, text, 3, 0); }
};

}  // namespace

TEST_F(ShippedTable, FileShape) {
    EXPECT_NE(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0) << "byte-order mark";
    // Fatal, because the next line subtracts 2 from an unsigned size: with a shorter file it would
    // wrap and substr would throw.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the last line is ended";
    size_t lines = 0;
    // One pass handles one line, with start on its first byte. For "A\r\n" at 0 the LF is at 2,
    // the CR at 1, the line is "A" and the next start is 3. The check that the LF lies after start
    // comes before bytes[lf - 1] is read, otherwise a lone LF would look into the line before it,
    // or before the buffer.
    for (size_t start = 0; start < bytes.size();) {
        size_t lf = bytes.find('\n', start);
        ASSERT_NE(lf, std::string::npos) << "line " << lines + 1 << " is not ended";
        ASSERT_GT(lf, start) << "line " << lines + 1 << " ends in LF alone";
        ASSERT_EQ(bytes[lf - 1], '\r') << "line " << lines + 1 << " ends in LF alone";
        std::string line = bytes.substr(start, lf - 1 - start);
        ++lines;
        EXPECT_FALSE(line.empty()) << "line " << lines << " is empty";
        EXPECT_EQ(line.find('\r'), std::string::npos) << "line " << lines << " holds a CR";
        EXPECT_NE(line.front(), '#') << "line " << lines << " is a comment";
        // Four tabs make five columns, the first of them the key. A tab inside a text would shift
        // the columns after it, and shows up here as a fifth.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << "line " << lines << ": " << line;
        start = lf + 1;
    }
    EXPECT_EQ(lines, 462u);
}

TEST_F(ShippedTable, RowsInTheirOrder) {
    // Rows are held by key, so a key written on two lines leaves fewer than 462 rows even when
    // FileShape counts 462 lines.
    EXPECT_EQ(catalog.rows.size(), 462u);
    std::vector<std::string> fileKeys;
    // The order is judged on the file itself, read again. Cutting at the first tab leaves the key
    // alone and drops the CR with the rest of the line.
    for (const std::string& line : ReadLines(kTablePath)) fileKeys.push_back(line.substr(0, line.find('\t')));
    const std::vector<std::string> expected = ExpectedKeys();
    ASSERT_EQ(expected.size(), 462u);
    EXPECT_EQ(fileKeys.size(), expected.size());
    // Stops at the first difference, since one inserted or missing row shifts those after it and
    // would report them too. The smaller size bounds the loop because the size check above is not
    // fatal.
    for (size_t i = 0; i < std::min(fileKeys.size(), expected.size()); ++i) {
        if (fileKeys[i] == expected[i]) continue;
        ADD_FAILURE() << "row " << i + 1 << " is \"" << fileKeys[i] << "\", expected \"" << expected[i] << '"';
        break;
    }
}

TEST_F(ShippedTable, FamilyCounts) {
    // The family counts add up to 259; with the six single keys that makes the 265 identifiers,
    // and with 197 sentences the 462 rows. A new row therefore means changing its family's count
    // here, the matching total below and the 462 in the other tests.
    const std::map<std::string, size_t> families = {
        {"PHONE_", 77}, {"ACT_", 26}, {"CTRL_", 23}, {"LIFE_", 22}, {"TXT_", 20}, {"ROMANCE_", 17},
        {"MAIL_", 14},  {"VENUE_", 13}, {"NET_", 10}, {"NIGHT_", 8}, {"AMB_", 8}, {"VITAL_", 7},
        {"ROUTINE_", 5}, {"MEM_", 4},  {"AI_", 3},    {"FEUD_", 2},
    };
    const std::set<std::string> singles = {"MOD_LANGUAGE", "SAVE_RECOVERED", "POLICE_ARREST",
                                           "CALL_HELLO", "MENU_LANG_MISSING", "MEET_CANCEL_PROVOKE"};
    std::map<std::string, size_t> counted;
    size_t identifiers = 0, sentences = 0;
    for (const auto& [key, texts] : catalog.rows) {
        if (!IsIdentifierKey(key)) {
            ++sentences;
            continue;
        }
        ++identifiers;
        // Singles are taken out before the prefix is cut, because their prefixes, such as MEET_ or
        // SAVE_, are not in the family table and would be reported as unknown.
        if (singles.count(key)) {
            ++counted[key];
            continue;
        }
        // The prefix runs through the first underscore only: PHONE_SET_CONTROLS belongs to PHONE_.
        std::string family = key.substr(0, key.find('_') + 1);
        EXPECT_TRUE(families.count(family)) << "key of no family: " << key;
        ++counted[family];
    }
    EXPECT_EQ(identifiers, 265u);
    EXPECT_EQ(sentences, 197u);
    for (const auto& [family, count] : families) EXPECT_EQ(counted[family], count) << family;
    for (const auto& single : singles) EXPECT_EQ(counted[single], 1u) << single;
    for (const char* caption : {"SELAMLA", "SAKINLESTIR", "KISKIRT", "SOY", "YARDIM"})
        EXPECT_EQ(catalog.rows.count(caption), 1u) << caption;
}

TEST_F(ShippedTable, Templates) {
    // Compared by index with the catalog's templates, so the order counts as well as the wording:
    // a new template must be added here at the place where it stands there.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Bu arada, ben {0}. Memnun oldum CJ.", "By the way, I'm {0}. Nice to meet you, CJ."},
        {"{0} olarak calisiyorum. Gecinip gidiyoruz.", "My job is {0}. Getting by."},
        {"Cocugumun adi {0}. Bir ara yine anlatirim.", "My kid's name is {0}. I'll tell you more another time."},
        {"Esimin adi {0}. Bir ara yine anlatirim.", "My partner's name is {0}. I'll tell you more another time."},
        {"Kardesimin adi {0}. Bir ara yine anlatirim.", "My sibling's name is {0}. I'll tell you more another time."},
        {"Annemin adi {0}. Bir ara yine anlatirim.", "My mother's name is {0}. I'll tell you more another time."},
        {"Babamin adi {0}. Bir ara yine anlatirim.", "My father's name is {0}. I'll tell you more another time."},
        {"San Andreas'ta buyudum. {0} yasindayim; daha yapacak cok is var.",
         "I grew up in San Andreas. I'm {0}; still plenty to do."},
        {"Calisti! Cok sag ol CJ. Ben {0}. Bunu unutmam.", "It worked! Thanks, CJ. I'm {0}. I won't forget this."},
        {"Cok sag ol CJ! Ben {0}. Yetismemi sagladin.", "Thanks, CJ! I'm {0}. You helped me get there on time."},
        {"Tabelalari takip edecegim. Ben {0}. Sag ol CJ, iyi ki sordum.",
         "I'll follow the signs. I'm {0}. Thanks, CJ, glad I asked."},
        {"Tamam! Al {0} dolar. Yeter ki zarar verme!", "OK! Take {0} dollars. Just don't hurt me!"},
        {"{0} dolar aldin.", "You took {0} dollars."},
    };
    ASSERT_EQ(catalog.templates.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const LanguageRow& row = catalog.templates[i];
        EXPECT_EQ(row.key, expected[i].first);
        EXPECT_EQ(row.text[3], expected[i].second) << row.key;
        for (uint32_t language = 0; language < kLanguageCount; ++language)
            EXPECT_NE(row.text[language].find("{0}"), std::string::npos) << row.key << " in language " << language;
    }
}

// A value filled into a row (a name, an amount) must land in every language: a translation without
// the placeholder would silently drop it.
TEST_F(ShippedTable, PlaceholdersInEveryLanguage) {
    const std::regex placeholder("\\{[0-9]+\\}");
    // A multiset compares how often each placeholder occurs but not where, so a translation may
    // move {0} within the sentence but may not drop or double it.
    auto placeholders = [&](const std::string& text) {
        std::multiset<std::string> found;
        for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) found.insert(it->str());
        return found;
    };
    for (const auto& [key, texts] : catalog.rows)
        for (uint32_t language = 1; language < kLanguageCount; ++language)
            EXPECT_EQ(placeholders(texts[language]), placeholders(texts[0])) << key << " in language " << language;
    // Agreement between languages also holds when a placeholder is missing from all of them. For
    // these keys the Turkish text is checked by itself to hold {0} exactly once, and the loop
    // above carries that over to the others.
    for (const char* key : {"MAIL_FROM", "ACT_MEAL_SCENE_DONE", "MEET_CANCEL_PROVOKE", "PHONE_ARRIVED",
                            "PHONE_CONTACT_REMOVED", "PHONE_MEETING_MISSED", "FEUD_START", "MENU_LANG_MISSING",
                            "PHONE_DISTANCE", "PHONE_ENCOUNTERS", "PHONE_IN_SECONDS", "PHONE_WAIT_LEFT",
                            "ROMANCE_HOME_COUNT", "AMB_PICKPOCKET", "AMB_PICKPOCKET_CAUGHT", "AMB_MUGGING_THANKS",
                            "LIFE_MY_NAME", "LIFE_RIDE_PAID", "LIFE_RIDE_THANK", "NET_THANKS", "NET_LOSS",
                            "NET_WARNING", "PHONE_INVITE_VENUE", "MAIL_NETWORK_WARNING", "MAIL_NETWORK_THANKS"}) {
        ASSERT_EQ(catalog.rows.count(key), 1u) << key;
        EXPECT_EQ(placeholders(catalog.rows.at(key)[0]).count("{0}"), 1u) << key;
    }
}

TEST_F(ShippedTable, SourceSentencesAreTheirTurkishTextInAscii) {
    for (const auto& [key, texts] : catalog.rows) {
        if (IsIdentifierKey(key)) continue;
        EXPECT_EQ(key.find_first_not_of(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                        "abcdefghijklmnopqrstuvwxyz{|}~"),
                  std::string::npos) << "not plain ASCII: " << key;
        // The key must follow from the Turkish column letter by letter: SAKİNLEŞTİR folds to
        // SAKINLESTIR. Correcting the Turkish wording of a sentence row thus means changing its
        // key too, and the code that shows it.
        EXPECT_EQ(FoldTurkish(texts[0]), key) << "Turkish text: " << texts[0];
    }
}

TEST_F(ShippedTable, LookupsThePlugInRelyOn) {
    // Five lookups, four paths: an exact row, a template with a plain value (350), a template
    // whose value is itself a row and gets translated (Tamirci becomes Mechanic), and a text
    // without a row, which comes back unchanged.
    EXPECT_EQ(En("Yabanci"), "Stranger");
    EXPECT_EQ(En("PHONE_CONTACTS"), "Contacts");
    EXPECT_EQ(En("350 dolar aldin."), "You took 350 dollars.");
    EXPECT_EQ(En("Tamirci olarak calisiyorum. Gecinip gidiyoruz."), "My job is Mechanic. Getting by.");
    EXPECT_EQ(En("Miguel"), "Miguel");
    ASSERT_EQ(catalog.rows.count("PHONE_SET_CONTROLS"), 1u);
    ASSERT_EQ(catalog.rows.count("Tamirci"), 1u);
    EXPECT_EQ(catalog.rows.at("PHONE_SET_CONTROLS")[3], "Velmarra Control Options");
    for (const std::string& text : catalog.rows.at("PHONE_SET_CONTROLS"))
        EXPECT_NE(text.find("Velmarra"), std::string::npos) << text;
    // Every template matches its own key with the value filled in, in every language.
    for (const LanguageRow& row : catalog.templates) {
        // The value is a word with a row of its own, so the expected text takes its translation.
        // "{0} dolar aldin." is looked up as "Tamirci dolar aldin." and must give "You took
        // Mechanic dollars." in English. The replace needs {0} in the key and throws without it.
        std::string made = row.key;
        made.replace(made.find("{0}"), 3, "Tamirci");
        for (uint32_t language = 0; language < kLanguageCount; ++language) {
            std::string expected = row.text[language];
            size_t at = expected.find("{0}");
            if (at == std::string::npos) continue;  // reported by the template test
            expected.replace(at, 3, catalog.rows.at("Tamirci")[language]);
            EXPECT_EQ(LookupText(catalog, made, language, 0), expected) << made;
        }
    }
}

// Every key that the plug-in's code shows, with the file it was found in. The code is scanned for
// string literals that are identifier keys of a known family, and for literals handed whole to the
// lookup functions; the check grows with the code.
namespace {

const std::map<std::string, std::string>& ShownKeys() {
    // Scanned once, on first use, and shared by the two tests below.
    static const std::map<std::string, std::string> shown = [] {
        // Matched against the whole literal, and the last character must be a capital or a digit,
        // so a bare prefix such as "PHONE_" is not taken for a key. Keys of a family not listed
        // here go unnoticed by this pattern.
        const std::regex identifier(
            "(PHONE|MAIL|TXT|ACT|LIFE|NIGHT|ROMANCE|MEET|AMB|NET|VITAL|VENUE|CTRL|MEM|FEUD|ROUTINE|AI)_[A-Z0-9_]*[A-Z0-9]|"
            "MOD_LANGUAGE|SAVE_RECOVERED|POLICE_ARREST|CALL_HELLO|MENU_LANG_MISSING");
        const std::regex literal("\"((?:[^\"\\\\\\n]|\\\\.)*)\"");
        // Finds whole sentences as well as identifiers. The literal must be followed by a comma or
        // a closing bracket, so one that is joined to something else is left out. The text is in
        // group 1 for the first three functions and in group 2 for LookupText, where it is the
        // second argument.
        const std::regex lookupArgument(
            "\\b(?:Translate|TranslateFormat|ShowNotice)\\s*\\(\\s*\"((?:[^\"\\\\\\n]|\\\\.)*)\"\\s*[,)]|"
            "\\bLookupText\\s*\\([^,;()]*,\\s*\"((?:[^\"\\\\\\n]|\\\\.)*)\"\\s*[,)]");
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(VELMARRA_SOURCE_DIR "/plugin")) {
            auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::string source = ReadFileBytes(entry.path());
            std::string where = std::filesystem::relative(entry.path(), VELMARRA_SOURCE_DIR).string();
            for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) {
                std::string text = (*it)[1];
                if (std::regex_match(text, identifier)) found.emplace(text, where);
            }
            for (std::sregex_iterator it(source.begin(), source.end(), lookupArgument), end; it != end; ++it) {
                std::string text = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
                // The scan sees source text, where an escape is still a backslash and a letter, so
                // such a literal would not equal its key. emplace keeps the first file in which a
                // key was found.
                if (text.find('\\') == std::string::npos) found.emplace(text, where);
            }
        }
        return found;
    }();
    return shown;
}

}  // namespace

TEST(ShownKeys, AreInTheKeyList) {
    // The scan itself must see the keys the controls page shows.
    for (const char* key : {"CTRL_FOCUS", "CTRL_PHONE_CLOSE", "CTRL_SAVE"}) EXPECT_EQ(ShownKeys().count(key), 1u) << key;
    const std::vector<std::string> list = ExpectedKeys();
    const std::set<std::string> keys(list.begin(), list.end());
    // A set of 462 from a list that RowsInTheirOrder also holds to 462 entries means that no key
    // is listed twice.
    ASSERT_EQ(keys.size(), 462u);
    for (const auto& [key, where] : ShownKeys()) EXPECT_EQ(keys.count(key), 1u) << key << " (" << where << ")";
}

TEST_F(ShippedTable, HoldsEveryShownKey) {
    for (const auto& [key, where] : ShownKeys()) EXPECT_EQ(catalog.rows.count(key), 1u) << key << " (" << where << ")";
}
