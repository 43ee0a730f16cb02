// The numbers of the save archive, in both directions. An archive holds millions of them, so both
// directions take exact shortcuts for what the archive really contains and leave the rest to the
// standard conversions. The float forms, FormatArchiveFloat and ParseArchiveFloat, are public
// (archive.h) and defined in archive_numbers.cpp; the decimal writers here are inline, since the
// writer calls them for nearly every token. Integers are read by the reader's cursor.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>

inline bool IsArchiveDigit(char c) { return c >= '0' && c <= '9'; }

inline constexpr char kArchiveDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Exactly n digits of v < 10^n, zero padded. The digits are stored straight to their places, back
// to front: no buffer is copied, so no wide load has to wait for narrow stores.
inline void WriteArchiveFixedDigits(char* out, uint32_t v, int n) {
    char* p = out + n;
    while (n >= 2) {
        p -= 2;
        std::memcpy(p, kArchiveDigitPairs + (v % 100) * 2, 2);
        v /= 100;
        n -= 2;
    }
    if (n) *--p = static_cast<char>('0' + v);
}

inline int ArchiveDigitCount(uint32_t v) {
    if (v < 10000) return v < 100 ? (v < 10 ? 1 : 2) : (v < 1000 ? 3 : 4);
    if (v < 100000000) return v < 1000000 ? (v < 100000 ? 5 : 6) : (v < 10000000 ? 7 : 8);
    return v < 1000000000 ? 9 : 10;
}

// Decimal without leading zeros or plus sign; each returns the end of the text.
inline char* WriteArchiveDecimal(char* out, uint32_t v) {
    if (v < 10) {
        *out = static_cast<char>('0' + v);
        return out + 1;
    }
    int n = ArchiveDigitCount(v);
    WriteArchiveFixedDigits(out, v, n);
    return out + n;
}

inline char* WriteArchiveDecimal(char* out, uint64_t v) {
    if (v <= UINT32_MAX) return WriteArchiveDecimal(out, static_cast<uint32_t>(v));
    return std::to_chars(out, out + 20, v).ptr;
}

inline char* WriteArchiveDecimal(char* out, int32_t v) {
    if (v < 0) {
        *out++ = '-';
        return WriteArchiveDecimal(out, 0u - static_cast<uint32_t>(v));
    }
    return WriteArchiveDecimal(out, static_cast<uint32_t>(v));
}
