/*
 * Turns UTF-8 bytes into UTF-16 in one forward pass, checking each sequence completely before any
 * of its units is appended.
 */
#include "plugin/platform/utf8.h"

namespace platform {

// Decodes strict UTF-8 into `out`; false on any sequence MultiByteToWideChar would refuse
// (bad lead or continuation byte, truncation, overlong form, surrogate, above U+10FFFF).
bool DecodeUtf8Strict(std::string_view s, std::u16string& out) {
    // On false, the units decoded ahead of the bad sequence stay in `out`.
    out.clear();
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
        // Checked before the loop so that s[i + k] cannot run past the end.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // `min` is the smallest value that needs this length: C0 80 decodes to 0, below 0x80, and
        // is refused.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here, giving the pair D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return true;
}

}  // namespace platform
