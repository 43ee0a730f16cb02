/*
 * Loads the tab-separated translation table and turns catalog keys, or texts built from them, into
 * the interface language. Loading fills a map of all rows and a second list of those whose key
 * holds "{0}". LookupText tries the map first, then fits the text against that list with
 * MatchTemplate, translates the captured parts by calling itself and puts them into the translated
 * row. Translate and TranslateFormat run this on the shared catalog with the plug-in's current
 * language, so loading has to succeed before they are of use.
 */
#include "plugin/core/catalog.h"

#include <stdexcept>

#include "plugin/platform/platform.h"
#include "plugin/core/process.h"
#include "plugin/core/log.h"

LanguageCatalog languageCatalog;

namespace {

constexpr std::string_view kFirstPlaceholder = "{0}";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// "{i}" into a small buffer; returns its length.
size_t FormatPlaceholder(uint32_t i, char (&out)[16]) {
    // Digits come out lowest first and are copied back in reverse: 12 gives '2', '1' and then
    // "{12}". The do loop makes 0 yield one digit. Ten digits and two braces fit in 16 bytes; no
    // terminator is written, so callers need the returned length.
    char digits[12];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + i % 10);
        i /= 10;
    } while (i != 0);
    size_t len = 0;
    out[len++] = '{';
    while (n > 0) out[len++] = digits[--n];
    out[len++] = '}';
    return len;
}

// Replaces every occurrence of `placeholder` in `text`, going on after each inserted replacement so
// that a replacement holding the placeholder itself is not expanded again.
void ReplaceAll(std::string& text, std::string_view placeholder, const std::string& replacement) {
    size_t at = text.find(placeholder);
    while (at != std::string::npos) {
        text.replace(at, placeholder.size(), replacement);
        at = text.find(placeholder, at + replacement.size());
    }
}

}  // namespace

void LoadLanguageCatalog(LanguageCatalog& catalog, std::istream& in) {
    catalog.rows.clear();
    catalog.templates.clear();
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary, so a CRLF file leaves the '\r' on the line, where it would end up
        // in the last translation.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Editors that save UTF-8 with a mark may put one on any line that was pasted in.
        if (line.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) line.erase(0, kByteOrderMark.size());
        if (line.empty() || line[0] == '#') continue;

        std::string_view rest = line;
        std::string_view fields[5];
        for (int f = 0; f < 4; ++f) {
            size_t tab = rest.find('\t');
            if (tab == std::string_view::npos) throw std::runtime_error("Invalid language row");
            fields[f] = rest.substr(0, tab);
            rest.remove_prefix(tab + 1);
        }
        fields[4] = rest.substr(0, rest.find('\t'));  // anything after a further TAB is ignored

        if (fields[0].empty()) throw std::runtime_error("Empty language key");
        for (int f = 1; f < 5; ++f)
            if (fields[f].empty()) throw std::runtime_error("Empty translation");
        if (catalog.rows.find(fields[0]) != catalog.rows.end()) throw std::runtime_error("Duplicate language key");

        // The fields are views into `line`, which the next getline overwrites, so they are copied
        // before being stored.
        std::array<std::string, kLanguageCount> texts{std::string(fields[1]), std::string(fields[2]),
                                                      std::string(fields[3]), std::string(fields[4])};
        std::string key(fields[0]);
        // Has to run before the emplace below, which moves key and texts away. A key with only
        // "{1}" does not count as a template.
        if (key.find(kFirstPlaceholder) != std::string::npos) catalog.templates.push_back({key, texts});
        catalog.rows.emplace(std::move(key), std::move(texts));
    }
    if (catalog.rows.size() < 30) throw std::runtime_error("Language catalog incomplete");
}

// t and k are the positions reached in text and key. Each round matches the literal before "{i}"
// and captures up to the first occurrence of the literal after it; later occurrences are not
// tried. Key "{0} to {1}" on "a to b to c" captures "a" and "b to c". Numbers must rise from left
// to right, because the search for "{i}" starts behind the previous placeholder.
bool MatchTemplate(std::string_view templateKey, std::string_view text, std::vector<std::string>& captures) {
    size_t t = 0, k = 0;
    for (uint32_t i = 0;; ++i) {
        char buffer[16];
        std::string_view placeholder(buffer, FormatPlaceholder(i, buffer));
        size_t p = templateKey.find(placeholder, k);
        if (p == std::string_view::npos) return text.substr(t) == templateKey.substr(k);

        std::string_view literal = templateKey.substr(k, p - k);
        if (text.substr(t, literal.size()) != literal) return false;
        t += literal.size();
        k = p + placeholder.size();

        size_t brace = templateKey.find('{', k);
        std::string_view next = templateKey.substr(k, brace == std::string_view::npos ? std::string_view::npos : brace - k);
        size_t end;
        if (next.empty()) {
            // Two placeholders side by side cannot be told apart.
            if (brace != std::string_view::npos) return false;
            // The key ends with this placeholder, so it takes the rest of the text.
            end = text.size();
        } else {
            end = text.find(next, t);
            if (end == std::string_view::npos) return false;
        }
        captures.emplace_back(text.substr(t, end - t));
        t = end;
    }
}

std::string LookupText(const LanguageCatalog& catalog, std::string_view text, uint32_t language, uint32_t depth) {
    const uint32_t column = language & 3;
    auto exact = catalog.rows.find(text);
    if (exact != catalog.rows.end()) return exact->second[column];
    // Bounds the recursion: a row with the key "{0}" matches any text and captures it whole, so
    // without a limit it would call itself forever.
    if (depth >= 3) return std::string(text);

    std::vector<std::string> captures;
    for (const LanguageRow& row : catalog.templates) {
        // A failed match can leave captures from its first placeholders behind.
        captures.clear();
        if (!MatchTemplate(row.key, text, captures)) continue;
        std::string result = row.text[column];
        // Replacing by number lets a translation reorder, repeat or drop the placeholders. A
        // captured number such as "350" normally has no row and comes back unchanged.
        for (uint32_t i = 0; i < captures.size(); ++i) {
            std::string part = LookupText(catalog, captures[i], language, depth + 1);
            char buffer[16];
            ReplaceAll(result, std::string_view(buffer, FormatPlaceholder(i, buffer)), part);
        }
        return result;
    }
    return std::string(text);
}

std::string Translate(std::string_view text) { return LookupText(languageCatalog, text, plugin.uiLanguage, 0); }

// For keys whose translation carries "{0}"; when it has none, the argument is dropped.
std::string TranslateFormat(std::string_view key, std::string_view argument) {
    std::string result = LookupText(languageCatalog, key, plugin.uiLanguage, 0);
    size_t at = result.find(kFirstPlaceholder);
    if (at != std::string::npos)
        result.replace(at, kFirstPlaceholder.size(), LookupText(languageCatalog, argument, plugin.uiLanguage, 0));
    return result;
}

const char* LanguageDisplayName(int32_t index) {
    // UTF-8, as every text inside the plug-in.
    static const char* const kNames[kLanguageCount] = {"Türkçe", "Русский", "Español", "English"};
    // The unsigned cast lets a menu index wrap both ways: -1 gives 3, English, and 4 gives 0,
    // Turkish.
    return kNames[static_cast<uint32_t>(index) & 3];
}

const char16_t* LanguageCode(uint32_t language) {
    static const char16_t* const kCodes[kLanguageCount] = {u"tr", u"ru", u"es", u"en"};
    return kCodes[language & 3];
}

// Must agree with the order of kCodes. "tr" has no test of its own, as it shares 0 with unknown
// codes; "EN" also gives 0.
uint32_t ParseLanguageCode(std::u16string_view code) {
    if (code == u"ru") return 1;
    if (code == u"es") return 2;
    if (code == u"en") return 3;
    return 0;
}
