#include "plugin/population/archive.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "plugin/population/archive_numbers.h"

namespace {

constexpr uint64_t kPow10[20] = {1ull,
                                 10ull,
                                 100ull,
                                 1000ull,
                                 10000ull,
                                 100000ull,
                                 1000000ull,
                                 10000000ull,
                                 100000000ull,
                                 1000000000ull,
                                 10000000000ull,
                                 100000000000ull,
                                 1000000000000ull,
                                 10000000000000ull,
                                 100000000000000ull,
                                 1000000000000000ull,
                                 10000000000000000ull,
                                 100000000000000000ull,
                                 1000000000000000000ull,
                                 10000000000000000000ull};

}  // namespace

const char* ParseArchiveFloat(const char* first, const char* last, float& value) {
    const char* q = first;
    bool negative = false;
    if (q != last && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    const char* numberStart = q;  // from_chars takes no plus sign
    // The significant digits, up to 19 of them: the first nine in 32 bits (what the archive
    // writes), the rest carried on in 64.
    uint32_t head = 0;
    uint64_t tail = 0;
    int significant = 0;
    bool tooLong = false;
    int fraction = 0;             // digits after the point
    bool digits = false;
    bool nonZero = false;
    int64_t leadingPlaces = 0;    // places of the first non-zero digit before the point (negative after)
    auto take = [&](char c) {
        uint32_t digit = static_cast<uint32_t>(c - '0');
        if (significant < 9) {
            head = head * 10 + digit;
        } else if (significant == 9) {
            tail = static_cast<uint64_t>(head) * 10 + digit;
        } else if (significant < 19) {
            tail = tail * 10 + digit;
        } else {
            tooLong = true;
            return;
        }
        ++significant;
    };
    for (; q != last && IsArchiveDigit(*q); ++q) {
        digits = true;
        if (nonZero || *q != '0') {
            nonZero = true;
            ++leadingPlaces;
            take(*q);
        }
    }
    if (q != last && *q == '.') {
        for (++q; q != last && IsArchiveDigit(*q); ++q) {
            digits = true;
            ++fraction;
            if (!nonZero && *q == '0') {
                --leadingPlaces;
                continue;
            }
            nonZero = true;
            take(*q);
        }
    }
    if (!digits) return nullptr;
    int64_t exponent = 0;
    if (q != last && (*q == 'e' || *q == 'E')) {
        ++q;
        bool negativeExponent = false;
        if (q != last && (*q == '-' || *q == '+')) {
            negativeExponent = *q == '-';
            ++q;
        }
        if (q == last || !IsArchiveDigit(*q)) return nullptr;  // "1e" is no number for the stream either
        for (; q != last && IsArchiveDigit(*q); ++q) {
            if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }

    if (!tooLong) {
        const uint64_t mantissa = significant > 9 ? tail : head;
        const int64_t e = exponent - fraction;
        if (mantissa == 0) {
            value = negative ? -0.0f : 0.0f;
            return q;
        }
        if (e >= 0 && e <= 19 && mantissa <= static_cast<uint64_t>(INT64_MAX) / kPow10[e]) {
            // A whole number below 2^63: one rounding from the exact value.
            float f = static_cast<float>(static_cast<int64_t>(mantissa * kPow10[e]));
            value = negative ? -f : f;
            return q;
        }
        if (e < 0 && e >= -9) {
            // mantissa / 10^d: the quotient of the mantissa moved to the top of 64 bits keeps at
            // least 33 significant bits, and a remainder sets the lowest one, so rounding it to
            // 24 bits rounds the exact value. Scaling by a power of two is exact for these values.
            int shift = std::countl_zero(mantissa);
            uint64_t top = mantissa << shift;
            uint64_t divisor = kPow10[-e];
            uint64_t quotient = top / divisor;
            quotient |= (top - quotient * divisor) != 0;
            float scale = std::bit_cast<float>(static_cast<uint32_t>(127 - shift) << 23);
            float f = static_cast<float>(static_cast<int64_t>(quotient)) * scale;
            value = negative ? -f : f;
            return q;
        }
    }

    float result = 0;
    auto [next, ec] = std::from_chars(numberStart, q, result, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // The stream's conversion fails for a value beyond the largest f32 and gives zero or a
        // subnormal for one too small.
        if (nonZero && leadingPlaces + exponent > 0) return nullptr;
        double wide = 0;
        auto [wideNext, wideEc] = std::from_chars(numberStart, q, wide, std::chars_format::general);
        result = wideEc == std::errc() ? static_cast<float>(wide) : 0.0f;
        next = q;
        ec = std::errc();
    }
    if (ec != std::errc() || next != q) return nullptr;
    value = negative ? -result : result;
    return q;
}

namespace {

// Removes the decimal zeros at the end of v (n digits); at least one digit stays.
void StripZeros(uint32_t& v, int& n) {
    while (n > 1 && v % 10 == 0) {
        v /= 10;
        --n;
    }
}

// The bit pattern of the smallest float at or above 10^k; for positive floats the patterns order
// as the values do.
constexpr uint32_t FloatAtOrAbove(float nearest, double power) {
    uint32_t bits = std::bit_cast<uint32_t>(nearest);
    return static_cast<double>(nearest) >= power ? bits : bits + 1;
}

// 10^-4 .. 10^9.
constexpr uint32_t kPowerOfTenBits[14] = {
    FloatAtOrAbove(1e-4f, 1e-4), FloatAtOrAbove(1e-3f, 1e-3), FloatAtOrAbove(1e-2f, 1e-2),
    FloatAtOrAbove(1e-1f, 1e-1), FloatAtOrAbove(1e0f, 1e0),   FloatAtOrAbove(1e1f, 1e1),
    FloatAtOrAbove(1e2f, 1e2),   FloatAtOrAbove(1e3f, 1e3),   FloatAtOrAbove(1e4f, 1e4),
    FloatAtOrAbove(1e5f, 1e5),   FloatAtOrAbove(1e6f, 1e6),   FloatAtOrAbove(1e7f, 1e7),
    FloatAtOrAbove(1e8f, 1e8),   FloatAtOrAbove(1e9f, 1e9)};
constexpr uint32_t kBillionBits = kPowerOfTenBits[13];

char* FormatGeneral(char* out, float value) {
    return std::to_chars(out, out + 24, static_cast<double>(value), std::chars_format::general, 9).ptr;
}

}  // namespace

// Everything is decided on the bit pattern with integer arithmetic: exact, and free of the x87
// rounding-mode switches that trunc and float-to-integer conversions cost on 32-bit x86.
char* FormatArchiveFloat(char* out, float value) {
    const uint32_t all = std::bit_cast<uint32_t>(value);
    const bool negative = (all >> 31) != 0;
    const uint32_t bits = all & 0x7FFFFFFFu;  // the magnitude
    if (bits >= 0x7F800000u) return FormatGeneral(out, value);  // infinite or NaN
    const int biased = static_cast<int>(bits >> 23);
    const uint32_t m = (bits & 0x7FFFFFu) | (biased ? 0x800000u : 0u);
    const int e = biased - 150;  // magnitude = m * 2^e

    // Whole numbers below 10^9 print as integers in "%.9g" (0 and 100 among them).
    if (bits == 0 || (biased >= 127 && bits < kBillionBits)) {
        uint32_t whole = 0;
        bool isWhole = bits == 0;
        if (!isWhole) {
            if (e >= 0) {
                whole = m << e;
                isWhole = true;
            } else if ((m & ((1u << -e) - 1)) == 0) {
                whole = m >> -e;
                isWhole = true;
            }
        }
        if (isWhole) {
            if (negative) *out++ = '-';
            return WriteArchiveDecimal(out, whole);
        }
    }
    if (bits < kPowerOfTenBits[0] || bits >= kBillionBits) return FormatGeneral(out, value);  // exponent forms

    // k = floor(log10(magnitude)): from the binary exponent, then one comparison.
    int k = ((biased - 127) * 1233) >> 12;  // floor(E * log10(2)); k or k + 1
    k += bits >= kPowerOfTenBits[k + 5];

    if (biased >= 127) {
        // 1 <= magnitude < 2^23 and not whole: the integer part comes straight from the bits, the
        // 8 - k digits of the fraction F / 2^s from one product (F * 10^8 < 2^50).
        static constexpr uint32_t kPow10Small[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        const int s = 150 - biased;  // 1..23
        uint32_t whole = m >> s;
        const uint32_t fractionBits = m & ((1u << s) - 1);
        int n = 8 - k;
        const uint64_t scaledFraction = static_cast<uint64_t>(fractionBits) * kPow10Small[n];
        uint32_t fraction = static_cast<uint32_t>(scaledFraction >> s);
        const uint64_t rest = scaledFraction & ((1ull << s) - 1), half = 1ull << (s - 1);
        fraction += static_cast<uint32_t>((rest > half) | ((rest == half) & static_cast<bool>(fraction & 1)));
        if (fraction == kPow10Small[n]) {  // rounded up to the next whole number
            ++whole;
            fraction = 0;
        }
        *out = '-';  // kept only for a negative value: no branch on the sign
        out += negative;
        WriteArchiveFixedDigits(out, whole, k + 1 + (whole >= kPow10Small[k + 1]));
        out += k + 1 + (whole >= kPow10Small[k + 1]);
        if (fraction == 0) return out;
        StripZeros(fraction, n);
        *out++ = '.';
        WriteArchiveFixedDigits(out, fraction, n);
        return out + n;
    }

    // Below 1: nine significant digits d = m * 2^e * 10^(8 - k) rounded half to even, computed
    // exactly (m * 5^12 < 2^52).
    static constexpr uint32_t kPow5[13] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125, 9765625,
                                           48828125, 244140625};
    const int p = 8 - k;
    const uint64_t scaled = static_cast<uint64_t>(m) * kPow5[p];
    const int shift = p + e;
    uint64_t d;
    if (shift >= 0) {
        d = scaled << shift;
    } else {
        const int s = -shift;
        d = scaled >> s;
        const uint64_t rest = scaled & ((1ull << s) - 1), half = 1ull << (s - 1);
        d += static_cast<uint64_t>((rest > half) | ((rest == half) & static_cast<bool>(d & 1)));
    }
    if (d >= 1000000000ull) {  // rounded up to the next power of ten
        d = 100000000ull;
        if (++k == 0) {  // 0.999999999x: "1"
            *out = '-';
            out += negative;
            *out = '1';
            return out + 1;
        }
    }
    // 0.000ddd: the zeros after the point, then the nine digits without the zeros at their end.
    *out = '-';  // kept only for a negative value: no branch on the sign
    out += negative;
    uint32_t digits = static_cast<uint32_t>(d);
    std::memcpy(out, "0.000", 5);
    out += 1 - k;
    int n = 9;
    StripZeros(digits, n);
    WriteArchiveFixedDigits(out, digits, n);
    return out + n;
}

