/*
 * Converts and shapes UTF-8 text: to UTF-16 units, to a bounded byte length, and into lines of a
 * bounded number of characters. Utf8ToWide tries DecodeStrict first and falls back to a
 * byte-by-byte widening when the input is malformed. SanitizeText and WrapUtf8Lines do not
 * validate; they look only at lead and continuation bits to avoid cutting inside a character.
 */
#include "plugin/population/text.h"

namespace {

// Decodes strict UTF-8 into `out`; false on any sequence MultiByteToWideChar would refuse
// (bad lead or continuation byte, truncation, overlong form, surrogate, above U+10FFFF).
bool DecodeStrict(const std::string& s, std::u16string& out) {
    out.clear();
    // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        uint32_t cp;
        size_t len;
        uint32_t min;
        if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; min = 0x10000; }
        else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The minimum for each length refuses overlong forms: C0 80 decodes to 0, which is below
        // 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // U+1F600 leaves 0xF600 after the subtraction, giving the pair D83D DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return true;
}

// Trusts the lead byte alone, and a stray continuation byte counts as 4, so the caller must clamp
// the result to the text's end.
size_t CharLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

}  // namespace

std::u16string Utf8ToWide(const std::string& text) {
    std::u16string out;
    if (text.empty()) return out;
    if (DecodeStrict(text, out)) return out;
    // A failed decode leaves the units read so far in the buffer.
    out.clear();
    // Each byte is widened with its sign: 0x41 stays 0x0041, 0xE9 becomes 0xFFE9.
    for (char c : text) out.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))));
    return out;
}

std::string SanitizeText(std::string text, uint32_t limit) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    if (text.size() > limit) {
        // The limit is in bytes. With limit 4, "abcé" (5 bytes) would be cut inside the é, so the
        // cut steps back to 3 and leaves "abc".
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
        size_t lastBlank = std::string::npos;
        while (counted < maxChars && pos < remaining) {
            unsigned char c = static_cast<unsigned char>(text[start + pos]);
            if (c == ' ') lastBlank = pos;
            pos += CharLength(c);
            ++counted;
        }
        size_t cut = pos < remaining ? pos : remaining;
        // With 8 characters allowed, "hello world" is cut at the blank at 5 and gives "hello" and
        // "world". A blank at position 0 is ignored, as cutting there would give an empty line.
        if (cut < remaining && lastBlank != std::string::npos && lastBlank != 0) cut = lastBlank;
        lines.emplace_back(text, start, cut);
        if (cut < remaining && text[start + cut] == ' ') ++cut;
        if (cut == 0) break;  // maxChars of 0 would make no progress
        start += cut;
    }
    return lines;
}
