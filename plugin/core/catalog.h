// The translation catalog: every text shown to the player is a catalog key (an identifier such as
// "PHONE_CONTACTS" or a Turkish source sentence written in plain ASCII) that is translated into the
// interface language each time it is drawn. Texts that carry a value ("{0} dolar aldin." with 350
// filled in) are recognised by the catalog's template rows.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The interface language; the value is also the column after the key in languages.tsv.
enum class UiLanguage : uint32_t { Turkish = 0, Russian = 1, Spanish = 2, English = 3 };
inline constexpr uint32_t kLanguageCount = 4;

struct LanguageRow {
    std::string key;
    std::array<std::string, kLanguageCount> text;  // in UiLanguage order, UTF-8
};

struct LanguageCatalog {
    // Key -> its four texts, in byte-wise key order; looked up without building a string.
    std::map<std::string, std::array<std::string, kLanguageCount>, std::less<>> rows;
    // The rows whose key contains "{0}", in the order of the file.
    std::vector<LanguageRow> templates;
};

// The process-wide catalog, filled once at start-up.
extern LanguageCatalog languageCatalog;

// Fills the catalog from languages.tsv (opened in binary mode). Throws std::runtime_error with
// "Invalid language row", "Empty language key", "Empty translation", "Duplicate language key" or
// "Language catalog incomplete"; the catalog is then partly filled and must not be used.
void LoadLanguageCatalog(LanguageCatalog& catalog, std::istream& in);

// Whether `text` has the template key's shape; appends the captured parts in placeholder order
// (each as short as possible, possibly empty). The caller passes an empty list.
bool MatchTemplate(std::string_view templateKey, std::string_view text, std::vector<std::string>& captures);

// The translation of `text` into language & 3: an exact key gives its text; otherwise the first
// matching template is translated with its captures looked up one level deeper (templates are tried
// below depth 3 only); anything else comes back unchanged.
std::string LookupText(const LanguageCatalog& catalog, std::string_view text, uint32_t language, uint32_t depth);

// LookupText in the process-wide catalog and the current interface language.
std::string Translate(std::string_view text);

// The translation of `key` with its first "{0}" replaced by the translation of `argument`. The result
// is final text, no longer a key.
std::string TranslateFormat(std::string_view key, std::string_view argument);

// "Türkçe", "Русский", "Español", "English" for index & 3.
const char* LanguageDisplayName(int32_t index);

// The settings code of language & 3: "tr", "ru", "es", "en".
const char16_t* LanguageCode(uint32_t language);

// The language of a settings code, compared exactly: "ru" 1, "es" 2, "en" 3, anything else 0.
uint32_t ParseLanguageCode(std::u16string_view code);
