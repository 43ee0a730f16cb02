/*
 * Converts between UTF-8 and UTF-16 and cuts UTF-8 text by bytes or by characters without
 * splitting a valid sequence. Malformed input never raises an error here: each function
 * substitutes units or falls back to a rough length and carries on.
 */
#include "plugin/core/text.h"

#include "plugin/platform/utf8.h"

namespace {

size_t CharLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    // A stray continuation byte also lands here, so a step may overrun the text; WrapUtf8Lines
    // caps it.
    return 4;
}

}  // namespace

std::u16string Utf8ToWide(const std::string& text) {
    std::u16string out;
    Utf8ToWideInto(text, out);
    return out;
}

void Utf8ToWideInto(std::string_view text, std::u16string& out) {
    out.clear();
    if (text.empty()) return;
    if (platform::DecodeUtf8Strict(text, out)) return;
    // Drops whatever a failed decode may have left, so the fallback starts empty; there byte 0xE9
    // becomes 0xFFE9.
    out.clear();
    for (char c : text) out.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))));
}

std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            const bool pair = cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if (pair) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
                ++i;
            } else {
                // Only this unit is consumed; the next one is judged on its own.
                cp = 0xFFFD;
            }
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string SanitizeText(std::string text, uint32_t limit) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    if (text.size() > limit) {
        // text[cut] is the first byte dropped; while it is a continuation byte the cut moves back
        // to its lead. "aé" with limit 2 becomes "a".
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

std::vector<std::string> WrapUtf8Lines(std::string text, uint32_t maxChars) {
    std::vector<std::string> lines;
    size_t start = 0;  // the remaining text begins here
    const size_t total = text.size();
    while (start < total) {
        const size_t remaining = total - start;
        size_t pos = 0, counted = 0;
        // Offsets are relative to start. "hello world" at 8 characters finds the blank at 5, emits
        // "hello", skips that blank and continues with "world".
        size_t lastBlank = std::string::npos;
        while (counted < maxChars && pos < remaining) {
            unsigned char c = static_cast<unsigned char>(text[start + pos]);
            if (c == ' ') lastBlank = pos;
            pos += CharLength(c);
            ++counted;
        }
        size_t cut = pos < remaining ? pos : remaining;
        // Text that fits whole is not broken at a blank; a blank at 0 is ignored because it would
        // give an empty line.
        if (cut < remaining && lastBlank != std::string::npos && lastBlank != 0) cut = lastBlank;
        lines.emplace_back(text, start, cut);
        // Just one blank is swallowed at the break; further ones open the next line.
        if (cut < remaining && text[start + cut] == ' ') ++cut;
        if (cut == 0) break;  // maxChars of 0 would make no progress
        start += cut;
    }
    return lines;
}
