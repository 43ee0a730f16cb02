// Fuzz target for the translation table's loader. Any bytes either throw one of the loader's five
// messages or load a catalog that keeps the table's rules: at least 30 rows, no empty key or text,
// no key of a comment line, no field holding a TAB or a line feed, the templates exactly the rows
// whose key holds "{0}". Such a catalog translates
// every key it holds into that key's own text in each language, and looking up any text of the
// table (templates, captures and all) comes to an end.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "plugin/core/catalog.h"

namespace {

bool IsLoaderMessage(std::string_view message) {
    for (std::string_view known : {"Invalid language row", "Empty language key", "Empty translation",
                                   "Duplicate language key", "Language catalog incomplete"})
        if (message == known) return true;
    return false;
}

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    LanguageCatalog catalog;
    try {
        LoadLanguageCatalog(catalog, in);
    } catch (const std::runtime_error& error) {
        Check(IsLoaderMessage(error.what()));
        return 0;
    }

    Check(catalog.rows.size() >= 30);
    size_t templates = 0;
    for (const auto& [key, texts] : catalog.rows) {
        Check(!key.empty() && key[0] != '#' && key.find_first_of("\t\n") == std::string::npos);
        for (const std::string& text : texts) Check(!text.empty() && text.find_first_of("\t\n") == std::string::npos);
        if (key.find("{0}") != std::string::npos) ++templates;
        for (uint32_t language = 0; language < 8; ++language)  // masked with 3
            Check(LookupText(catalog, key, language, 0) == texts[language & 3]);
    }
    Check(catalog.templates.size() == templates);
    for (const LanguageRow& row : catalog.templates) {
        auto found = catalog.rows.find(row.key);
        Check(found != catalog.rows.end() && found->second == row.text);
    }

    // Every text of the table as a stored text would be: the English ones, and the others of the
    // templates (where placeholders and literals meet). Bounded, so that a table of thousands of
    // templates stays quick.
    size_t budget = 20000;
    for (const auto& [key, texts] : catalog.rows) {
        if (budget < catalog.templates.size() + 1) break;
        budget -= catalog.templates.size() + 1;
        LookupText(catalog, texts[3], 3, 0);
    }
    for (const LanguageRow& row : catalog.templates) {
        for (const std::string& text : row.text) {
            if (budget < catalog.templates.size() + 1) break;
            budget -= catalog.templates.size() + 1;
            LookupText(catalog, text, 0, 0);
        }
    }
    return 0;
}
