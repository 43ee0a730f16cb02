/*
 * Builds small language tables as text, loads them through LoadLanguageCatalog and checks what
 * lookups return. The helpers at the top turn rows into tab-separated lines, and Load and
 * LoadError hand such text to the loader through a string stream. CatalogTest keeps a loaded
 * catalog to itself and calls LookupText on it, while GlobalCatalogTest copies the same catalog
 * into the plugin's global state, because Translate, TranslateFormat and CycleLanguage read the
 * language from there. That copy has to follow the state reset. Language numbers are column
 * positions: 0 Turkish, 1 Russian, 2 Spanish, 3 English.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "plugin/media/phone_state.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/core/catalog.h"
#include "plugin/interface/language.h"
#include "plugin/core/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/plugin_state.h"

namespace {

// Key and four texts per row, in the file's column order.
const char* const kRows[][5] = {
    {"PHONE_CONTACTS", "Kişiler", "Контакты", "Contactos", "Contacts"},
    {"Yabanci", "Yabancı", "Незнакомец", "Desconocido", "Stranger"},
    {"Tamirci", "Tamirci", "Механик", "Mecánico", "Mechanic"},
    {"{0} dolar aldin.", "{0} dolar aldın.", "Ты взял {0} долларов.", "Tomaste {0} dólares.", "You took {0} dollars."},
    {"{0} olarak calisiyorum. Gecinip gidiyoruz.", "{0} olarak çalışıyorum. Geçinip gidiyoruz.",
     "Я работаю: {0}. Живём потихоньку.", "Trabajo de {0}. Voy tirando.", "My job is {0}. Getting by."},
    {"{0}{1} yan yana", "{0}{1}", "{0}{1}", "{0}{1}", "{0}{1}"},
    {"{0} ile {1} geldi.", "{0} ile {1} geldi.", "{0} и {1} пришли.", "{0} y {1} llegaron.", "{1} came with {0}."},
    {"Dedi ki: {0}", "Dedi ki: {0}", "Сказал: {0}", "Dijo: {0}", "Said: {0}"},
    {"Ben {0}.", "Ben {0}.", "Я {0}.", "Soy {0}.", "I'm {0}."},
    {"Selam {0}", "Selam {0}", "Привет {0}", "Hola {0}", "Hi {0}"},
    {"Selam {0}!", "Selam {0}!", "Эй {0}!", "Ey {0}!", "Hey {0}!"},
    {"Joker", "Joker", "Joker", "Joker", "{0}{0}"},
    {"LIFE_MY_NAME", "Benim adım {0}.", "Меня зовут {0}.", "Me llamo {0}.", "My name is {0}."},
    {"PHONE_OK", "Tamam", "ОК", "Vale", "OK"},
    {"MAIL_FROM", "Mesaj: {0}, {0}", "Сообщение: {0}, {0}", "Mensaje: {0}, {0}", "Message: {0}, {0}"},
};
// Taken from the table itself, so a row added above keeps the size check in RowsAndTemplates
// right. There are 15 rows now, which with 30 filler rows makes 45.
constexpr size_t kRowCount = std::size(kRows);

// Joins the five columns with four tabs, the least number of separators the loader accepts in a
// row. The end is a parameter so that tests can compare CR LF with a bare LF.
std::string Line(const char* const (&row)[5], const char* end = "\r\n") {
    return std::string(row[0]) + "\t" + row[1] + "\t" + row[2] + "\t" + row[3] + "\t" + row[4] + end;
}

// `count` plain rows that make a table long enough to load.
std::string Filler(size_t count, const char* end = "\r\n") {
    // Numbers run from 0, so Filler(15) is an exact prefix of Filler(30), which the line-end test
    // uses to cut a table in two. No key holds "{0}", so filler adds rows but no templates. 30 is
    // the smallest count that loads; 29 is refused as incomplete.
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        text += "FILL_" + n + "\ttr" + n + "\tru" + n + "\tes" + n + "\ten" + n + end;
    }
    return text;
}

// The named rows come first, so the order of templates in the file is the order of kRows. The
// filler goes after them because 15 rows alone are too few to load.
std::string FixtureText() {
    std::string text;
    for (const auto& row : kRows) text += Line(row);
    return text + Filler(30);
}

// A loader error leaves through this function as an exception, which is what LoadError relies on.
// A test that calls Load directly fails on a bad table.
LanguageCatalog Load(const std::string& text) {
    LanguageCatalog catalog;
    std::istringstream in(text);
    LoadLanguageCatalog(catalog, in);
    return catalog;
}

// Gives the error text, or "loaded" when nothing was thrown, so success and failure can be
// compared with one string check. Only std::runtime_error is turned into text; another exception
// type passes through and fails the test.
std::string LoadError(const std::string& text) {
    try {
        Load(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "loaded";
}

// Flattens each row to "key|tr|ru|es|en", so comparing two lists compares every key and text. The
// lists follow the iteration order of rows, so that order has to agree as well.
std::vector<std::string> Keys(const LanguageCatalog& c) {
    std::vector<std::string> keys;
    for (const auto& [key, texts] : c.rows) keys.push_back(key + "|" + texts[0] + "|" + texts[1] + "|" + texts[2] + "|" + texts[3]);
    return keys;
}

// Keeps the stored order instead of sorting, because lookups take the first template that fits and
// the order is part of what is checked.
std::vector<std::string> TemplateKeys(const LanguageCatalog& c) {
    std::vector<std::string> keys;
    for (const auto& row : c.templates) keys.push_back(row.key);
    return keys;
}

// The test framework builds a new fixture for each test, so each one starts with a freshly loaded
// catalog. En fixes the language to column 3 and lets a test start at a chosen depth, as a nested
// capture would.
struct CatalogTest : testing::Test {
    LanguageCatalog catalog = Load(FixtureText());
    std::string En(const std::string& text, uint32_t depth = 0) { return LookupText(catalog, text, 3, depth); }
};

// The reset comes before the two assignments, so it cannot undo them, and it runs again in
// TearDown so that the next test does not inherit the catalog, language or folder. TearDown runs
// while dir still exists, since members are destroyed only after it.
struct GlobalCatalogTest : CatalogTest {
    platform::Substitutes& subs = platform::UseSubstitutes();
    TempDir dir;
    void SetUp() override {
        ResetPluginState();
        languageCatalog = catalog;
        plugin.dataFolder = dir.path;
    }
    void TearDown() override { ResetPluginState(); }
};

}  // namespace

TEST(LanguageCatalogLoad, RowsAndTemplates) {
    LanguageCatalog c = Load(FixtureText());
    // Every line became its own row: 15 named and 30 filler rows. Template rows are counted here
    // too, since they are kept in rows as well as in templates.
    EXPECT_EQ(c.rows.size(), kRowCount + 30);
    EXPECT_EQ(c.rows.at("Yabanci")[0], "Yabancı");
    EXPECT_EQ(c.rows.at("Yabanci")[3], "Stranger");
    // Template rows in file order; LIFE_MY_NAME has "{0}" in its texts only and is no template.
    EXPECT_EQ(TemplateKeys(c), (std::vector<std::string>{"{0} dolar aldin.", "{0} olarak calisiyorum. Gecinip gidiyoruz.",
                                                         "{0}{1} yan yana", "{0} ile {1} geldi.", "Dedi ki: {0}",
                                                         "Ben {0}.", "Selam {0}", "Selam {0}!"}));
    // A template carries its own four texts, placeholders still unfilled, in the same column order
    // as the rows.
    EXPECT_EQ(c.templates[0].text[3], "You took {0} dollars.");
}

TEST(LanguageCatalogLoad, LineEndsMarksCommentsAndExtraFields) {
    const LanguageCatalog plain = Load(Filler(30, "\n"));
    // Each variant must load to the same rows as the plain table. The third one covers skipped
    // lines and then a table split after FILL_14: substr drops the first 15 rows, so the rest
    // begins at FILL_15 behind a byte order mark. The mark before "#note" shows that it is removed
    // before the comment sign is looked for.
    const std::string variants[] = {
        "\xEF\xBB\xBF" + Filler(30, "\r\n"),                                  // mark and CR LF
        Filler(30, "\r\n").substr(0, Filler(30, "\r\n").size() - 2),          // last line not ended
        "# comment\n\n\r\n" + Filler(15, "\n") + "\xEF\xBB\xBF#note\n" +
            "\xEF\xBB\xBF" + Filler(30, "\n").substr(Filler(15, "\n").size()),  // a mark on a later line too
        [] {  // a sixth field and anything after it is ignored
            // Builds the same rows as Filler(30) with two more fields, so a loader that let the
            // extra text run into the English column would give "en0\textra\tmore" and differ from
            // the plain table.
            std::string t;
            for (size_t i = 0; i < 30; ++i) {
                std::string n = std::to_string(i);
                t += "FILL_" + n + "\ttr" + n + "\tru" + n + "\tes" + n + "\ten" + n + "\textra\tmore\r\n";
            }
            return t;
        }(),
    };
    for (const auto& text : variants) EXPECT_EQ(Keys(Load(text)), Keys(plain));
}

TEST(LanguageCatalogLoad, FieldsAreTakenAsTheyStand) {
    // The doubled backslash puts two characters in the field, a backslash and a t, and the loader
    // must not turn them into a tab. This row and 29 filler rows just reach the minimum of 30.
    LanguageCatalog c = Load(" KEY \t a \t\\t\t\"es\"\t en \n" + Filler(29));
    ASSERT_EQ(c.rows.count(" KEY "), 1u);
    EXPECT_EQ(c.rows.at(" KEY ")[0], " a ");
    EXPECT_EQ(c.rows.at(" KEY ")[1], "\\t");
    EXPECT_EQ(c.rows.at(" KEY ")[2], "\"es\"");
    EXPECT_EQ(c.rows.at(" KEY ")[3], " en ");
    // Only one carriage return is dropped.
    LanguageCatalog cr = Load("K\ta\tb\tc\td\r\r\n" + Filler(29));
    // Reading up to the line feed leaves "d\r\r"; one carriage return goes with the line end and
    // the other stays part of the text.
    EXPECT_EQ(cr.rows.at("K")[3], "d\r");
}

TEST(LanguageCatalogLoad, Errors) {
    struct Case { std::string text; const char* message; };
    // The cases also fix the order of the checks. A row with too few fields is reported before an
    // empty key, and a bad row is reported even when it stands first. An empty English text is
    // refused although a sixth field follows it. Tables of comments and blank lines count as zero
    // rows.
    const Case cases[] = {
        {Filler(29), "Language catalog incomplete"},
        {"", "Language catalog incomplete"},
        {"# only\n\n", "Language catalog incomplete"},
        {Filler(30) + "K\ta\tb\tc\n", "Invalid language row"},   // four fields
        {"K\ta\tb\tc\n" + Filler(30), "Invalid language row"},
        {Filler(30) + "K\n", "Invalid language row"},
        {Filler(30) + " \n", "Invalid language row"},            // a blank is no empty line
        {Filler(30) + "\ta\tb\tc\td\n", "Empty language key"},
        {Filler(30) + "K\t\tb\tc\td\n", "Empty translation"},
        {Filler(30) + "K\ta\t\tc\td\n", "Empty translation"},
        {Filler(30) + "K\ta\tb\t\td\n", "Empty translation"},
        {Filler(30) + "K\ta\tb\tc\t\n", "Empty translation"},
        {Filler(30) + "K\ta\tb\tc\t\textra\n", "Empty translation"},
        {Filler(30) + "FILL_3\ta\tb\tc\td\n", "Duplicate language key"},
        {"\t\tb\tc\n" + Filler(30), "Invalid language row"},      // the split is checked first
    };
    // On failure only the first 40 characters of the table are printed, since the text with its
    // filler is long.
    for (const auto& c : cases) EXPECT_EQ(LoadError(c.text), c.message) << c.text.substr(0, 40);
    // The control: the same 30 rows load without the bad line, so the errors above come from the
    // added line alone.
    EXPECT_EQ(LoadError(Filler(30)), "loaded");
}

TEST(LanguageCatalogLoad, ReloadEmptiesTheCatalog) {
    LanguageCatalog c = Load(FixtureText());
    std::istringstream in(Filler(30));
    // The catalog still holds 45 rows and eight templates at this point. Loading must replace
    // both, or old templates would go on matching after a reload.
    LoadLanguageCatalog(c, in);
    EXPECT_EQ(c.rows.size(), 30u);
    EXPECT_TRUE(c.templates.empty());
}

TEST(MatchTemplate, Captures) {
    struct Case { const char* key; const char* text; bool matches; std::vector<std::string> captures; };
    // A placeholder ends at the first place where the text after it is found, and one at the end
    // of the key takes the rest: "a ve b ve c" gives "a" and "b ve c". Captures found before a
    // failure stay in the list, so "Ben Ali. Veli." reports no match but leaves "Ali". Callers
    // have to look at the result before using them. Two placeholders side by side match nothing.
    const Case cases[] = {
        {"{0} dolar aldin.", "350 dolar aldin.", true, {"350"}},
        {"{0} dolar aldin.", " dolar aldin.", true, {""}},
        {"{0} dolar aldin.", "dolar aldin.", false, {}},
        {"{0} dolar aldin.", "350 dolar aldin!", false, {}},
        {"{0} dolar aldin.", "350 dolar aldin. 5 dolar aldin.", false, {"350"}},  // shortest capture
        {"Ben {0}.", "Ben Ali Veli.", true, {"Ali Veli"}},
        {"Ben {0}.", "Ben Ali. Veli.", false, {"Ali"}},
        {"Ben {0}.", "Sen Ali.", false, {}},
        {"Dedi ki: {0}", "Dedi ki: ", true, {""}},
        {"{0} ve {1}", "a ve b ve c", true, {"a", "b ve c"}},
        {"{0} ile {1} geldi.", "Ali ile Veli geldi.", true, {"Ali", "Veli"}},
        {"{0}{1}", "ab", false, {}},
        {"x {0}{1} y", "x ab y", false, {}},
        {"{0} {y}", "A {y}", true, {"A"}},                        // a brace that is no placeholder
        {"{1} {0}", "a b", false, {}},                            // "{0}" first must lead
        {"sabit", "sabit", true, {}},
        {"sabit", "sabitt", false, {}},
    };
    for (const auto& c : cases) {
        // A new list per case, so leftovers from a failed match cannot show up in the next
        // comparison.
        std::vector<std::string> captures;
        EXPECT_EQ(MatchTemplate(c.key, c.text, captures), c.matches) << c.key << " / " << c.text;
        EXPECT_EQ(captures, c.captures) << c.key << " / " << c.text;
    }
}

TEST_F(CatalogTest, ExactKeys) {
    EXPECT_EQ(En("Yabanci"), "Stranger");
    EXPECT_EQ(En("PHONE_CONTACTS"), "Contacts");
    EXPECT_EQ(LookupText(catalog, "PHONE_CONTACTS", 0, 0), "Kişiler");
    EXPECT_EQ(LookupText(catalog, "PHONE_CONTACTS", 1, 0), "Контакты");
    EXPECT_EQ(LookupText(catalog, "PHONE_CONTACTS", 2, 0), "Contactos");
    EXPECT_EQ(LookupText(catalog, "PHONE_CONTACTS", 7, 0), "Contacts");  // language & 3
    // The exact key is looked up before the depth is considered, so the depth limit holds back
    // templates only.
    EXPECT_EQ(En("Yabanci", 3), "Stranger");                               // at every depth
    EXPECT_EQ(En("Yabanci", 100), "Stranger");
    EXPECT_EQ(En("{0} dolar aldin."), "You took {0} dollars.");            // a template key is a key too
}

TEST_F(CatalogTest, Templates) {
    // A capture is itself looked up before it is put in. "350" has no row and stays as it is,
    // while "Tamirci" in the next English case becomes "Mechanic".
    EXPECT_EQ(En("350 dolar aldin."), "You took 350 dollars.");
    EXPECT_EQ(LookupText(catalog, "350 dolar aldin.", 0, 0), "350 dolar aldın.");
    EXPECT_EQ(En("Tamirci olarak calisiyorum. Gecinip gidiyoruz."), "My job is Mechanic. Getting by.");
    EXPECT_EQ(LookupText(catalog, "Tamirci olarak calisiyorum. Gecinip gidiyoruz.", 2, 0),
              "Trabajo de Mecánico. Voy tirando.");
    // The capture is empty here, so both spaces around the placeholder remain. Without the leading
    // space, as in the next check, the fixed part of the key is not found and the text comes back
    // unchanged.
    EXPECT_EQ(En(" dolar aldin."), "You took  dollars.");
    EXPECT_EQ(En("dolar aldin."), "dolar aldin.");
    // Each capture goes to its own placeholder, wherever the translation puts it.
    EXPECT_EQ(En("Tamirci ile Yabanci geldi."), "Stranger came with Mechanic.");
    // The Russian text keeps the order of the key, so the captures are not swapped as they are in
    // English, where "{1}" comes first.
    EXPECT_EQ(LookupText(catalog, "Tamirci ile Yabanci geldi.", 1, 0), "Механик и Незнакомец пришли.");
    // The first matching template in file order wins.
    EXPECT_EQ(En("Selam Ali!"), "Hi Ali!");
    // No key and no template: unchanged.
    EXPECT_EQ(En("Miguel"), "Miguel");
    EXPECT_EQ(En(""), "");
    // The key "{0}{1} yan yana" is in the catalog but cannot match, because nothing separates its
    // two placeholders.
    EXPECT_EQ(En("ab yan yana"), "ab yan yana");
}

TEST_F(CatalogTest, TemplatesGoThreeLevelsDeep) {
    EXPECT_EQ(En("Dedi ki: Tamirci"), "Said: Mechanic");
    // The outer text is depth 0 and each capture is looked up one level deeper. Three templates
    // use depths 0 to 2, and "Tamirci" at depth 3 is still found as an exact key.
    EXPECT_EQ(En("Dedi ki: Dedi ki: Dedi ki: Tamirci"), "Said: Said: Said: Mechanic");  // key at depth 3
    // The fourth "Dedi ki:" is reached at depth 3, where templates no longer apply. It is returned
    // whole, so the "Tamirci" inside it is not looked up either.
    EXPECT_EQ(En("Dedi ki: Dedi ki: Dedi ki: Dedi ki: Tamirci"), "Said: Said: Said: Dedi ki: Tamirci");
    // Starting at 2 leaves room for one template, with its capture looked up at 3. Starting at 3
    // leaves none, so the next check gets its text back unchanged.
    EXPECT_EQ(En("Dedi ki: Tamirci", 2), "Said: Mechanic");
    EXPECT_EQ(En("Dedi ki: Tamirci", 3), "Dedi ki: Tamirci");
}

// The Joker row has placeholders only in its English column, so the case needs language 3, which
// En supplies.
TEST_F(CatalogTest, InsertedTranslationsAreNotExpandedAgain) {
    // The capture translates to "{0}{0}"; the search goes on after it instead of looping.
    EXPECT_EQ(En("Ben Joker."), "I'm {0}{0}.");
}

// The first check runs before a language is set and so relies on the reset state being 0, Turkish.
// The later value 6 is read as 6 & 3 = 2, Spanish.
TEST_F(GlobalCatalogTest, TranslateFollowsTheInterfaceLanguage) {
    EXPECT_EQ(Translate("Yabanci"), "Yabancı");
    plugin.uiLanguage = 3;
    EXPECT_EQ(Translate("Yabanci"), "Stranger");
    EXPECT_EQ(Translate("350 dolar aldin."), "You took 350 dollars.");
    plugin.uiLanguage = 6;  // masked
    EXPECT_EQ(Translate("Yabanci"), "Desconocido");
}

TEST_F(GlobalCatalogTest, TranslateFormat) {
    plugin.uiLanguage = 3;
    // The text is fetched by its key and the argument is put in place of "{0}". The key itself
    // holds no "{0}", so this is not template matching.
    EXPECT_EQ(TranslateFormat("LIFE_MY_NAME", "Miguel"), "My name is Miguel.");
    EXPECT_EQ(TranslateFormat("LIFE_MY_NAME", "Tamirci"), "My name is Mechanic.");  // the argument is translated
    EXPECT_EQ(TranslateFormat("PHONE_OK", "Miguel"), "OK");                          // no "{0}": argument dropped
    EXPECT_EQ(TranslateFormat("MAIL_FROM", "Ana"), "Message: Ana, {0}");           // only the first one
    EXPECT_EQ(TranslateFormat("Merhaba {0}", "Yabanci"), "Merhaba Stranger");       // no key: filled all the same
    // The result is final text: drawn later in another language it stays as made.
    std::string made = TranslateFormat("LIFE_MY_NAME", "Ana");
    plugin.uiLanguage = 0;
    // The finished English sentence is neither a key nor a fit for a template, so Translate
    // returns it as it is. Only a new TranslateFormat call gives the Turkish sentence.
    EXPECT_EQ(Translate(made), "My name is Ana.");
    EXPECT_EQ(TranslateFormat("LIFE_MY_NAME", "Ana"), "Benim adım Ana.");
}

TEST_F(GlobalCatalogTest, CycleLanguage) {
    auto file = dir.path / "settings.ini";
    WriteFileBytes(file, "[Interface]\r\nLanguage=tr\r\n");
    // One step back from 0 wraps round to 3. The switch also asks for a phone redraw and writes
    // the new code to the settings file.
    CycleLanguage(-1);
    EXPECT_EQ(plugin.uiLanguage, 3u);
    EXPECT_EQ(phoneSession.phoneRedraw, 1);
    EXPECT_EQ(subs.profile.GetString(u"Interface", u"Language", u"", 16, file), u"en");
    CycleLanguage(1);
    EXPECT_EQ(plugin.uiLanguage, 0u);
    EXPECT_EQ(subs.profile.GetString(u"Interface", u"Language", u"", 16, file), u"tr");
    // The codes in the order the steps reach them from language 0: 1, 2, 3 and back to 0. This is
    // not the column order, which starts with "tr".
    const char16_t* codes[] = {u"ru", u"es", u"en", u"tr"};
    for (int step = 0; step < 4; ++step) {
        CycleLanguage(0);  // zero counts as forward
        EXPECT_EQ(plugin.uiLanguage, static_cast<uint32_t>((step + 1) & 3));
        EXPECT_EQ(subs.profile.GetString(u"Interface", u"Language", u"", 16, file), codes[step]);
    }
    // The loop ended on 0, from where one step back and five steps back both land on 3, as -1 & 3
    // and -5 & 3 are both 3.
    CycleLanguage(-5);
    EXPECT_EQ(plugin.uiLanguage, 3u);
    // Saves that succeed write nothing to the log.
    EXPECT_TRUE(ReadFileBytes(dir.path / "Velmarra.log").empty());
}

TEST_F(GlobalCatalogTest, FailedLanguageWriteIsLoggedAndTheLanguageStaysSwitched) {
    // The setting is changed in memory although the file cannot be written, and it is not taken
    // back. The player keeps the chosen language and the phone is still redrawn.
    subs.profile.failWrites = true;
    CycleLanguage(1);
    EXPECT_EQ(plugin.uiLanguage, 1u);
    EXPECT_EQ(phoneSession.phoneRedraw, 1);
    std::string log = ReadFileBytes(dir.path / "Velmarra.log");
    // The message is searched for with a space before it and a line feed after it, so it must end
    // its log line while other text may stand in front.
    EXPECT_NE(log.find(" Could not save language setting\n"), std::string::npos) << log;
}

TEST(LanguageNames, DisplayNamesAndCodes) {
    const char* names[] = {"Türkçe", "Русский", "Español", "English"};
    const char16_t* codes[] = {u"tr", u"ru", u"es", u"en"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(LanguageDisplayName(i), names[i]);
        // Indexes wrap by their two low bits: i + 4 names the same language as i, and -1 below
        // gives 3, English.
        EXPECT_STREQ(LanguageDisplayName(i + 4), names[i]);
        EXPECT_EQ(std::u16string(LanguageCode(static_cast<uint32_t>(i))), codes[i]);
        EXPECT_EQ(ParseLanguageCode(codes[i]), static_cast<uint32_t>(i));
    }
    EXPECT_STREQ(LanguageDisplayName(-1), "English");
    // Codes are compared exactly, so capitals, an empty text or a trailing blank are not
    // recognised and fall back to 0. That is also the number of "tr", so a caller cannot tell the
    // fallback from Turkish by the result.
    EXPECT_EQ(ParseLanguageCode(u"EN"), 0u);
    EXPECT_EQ(ParseLanguageCode(u""), 0u);
    EXPECT_EQ(ParseLanguageCode(u"en "), 0u);
}
