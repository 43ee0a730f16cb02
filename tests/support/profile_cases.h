// Cases on which the profile substitute must answer as the Windows profile functions do. The native
// suite runs them against the substitute, the Wine suite against both.
#pragma once

#include <cstdint>
#include <string>

// One ini text read twice, once as a number and once as a string, each with its own fallback. The
// two can part ways: for an empty value the number is the fallback 9, while the string is the
// empty text and not its fallback.
struct ProfileCase {
    const char* name;
    const char* ini;
    const char16_t* section;
    const char16_t* key;
    int32_t intFallback;
    // Unsigned, so -5 is expected as 4294967291, which is 2^32 - 5, and 4294967297 wraps to 1.
    uint32_t intResult;
    const char16_t* stringFallback;
    const char16_t* stringResult;
    // Counted in characters with the terminator included: 16 leaves room for the 15 letters a to o
    // in the truncated case.
    uint32_t capacity;
};

// A fallback stands for a missing or empty value only; text that is no number gives 0, as abc does
// despite its fallback of 9.
inline const ProfileCase kProfileCases[] = {
    {"plain", "[World]\r\nAutoRestore=1\r\n", u"World", u"AutoRestore", 7, 1, u"d", u"1", 16},
    {"case-insensitive", "[world]\r\nautorestore=0\r\n", u"WORLD", u"AutoRestore", 7, 0, u"d", u"0", 16},
    {"trimmed", "[Interface]\r\n  ScalePercent =   125   \r\n", u"Interface", u"ScalePercent", 100, 125, u"", u"125", 16},
    {"missing key", "[Interface]\r\nOther=3\r\n", u"Interface", u"ScalePercent", 100, 100, u"tr", u"tr", 16},
    {"missing section", "[Other]\r\nScalePercent=3\r\n", u"Interface", u"ScalePercent", 100, 100, u"tr", u"tr", 16},
    {"negative is unsigned", "[A]\r\nK=-5\r\n", u"A", u"K", 0, 4294967291u, u"", u"-5", 16},
    {"hex", "[A]\r\nK=0x10\r\n", u"A", u"K", 0, 16, u"", u"0x10", 16},
    {"trailing text", "[A]\r\nK=42abc\r\n", u"A", u"K", 0, 42, u"", u"42abc", 16},
    {"not a number", "[A]\r\nK=abc\r\n", u"A", u"K", 9, 0, u"", u"abc", 16},
    {"empty value", "[A]\r\nK=\r\n", u"A", u"K", 9, 9, u"x", u"", 16},
    {"quoted", "[A]\r\nK=\"en\"\r\n", u"A", u"K", 0, 0, u"", u"en", 16},
    {"truncated to buffer", "[A]\r\nK=abcdefghijklmnopqrstuvwxyz\r\n", u"A", u"K", 0, 0, u"", u"abcdefghijklmno", 16},
    {"first of duplicates", "[A]\r\nK=1\r\nK=2\r\n", u"A", u"K", 0, 1, u"", u"1", 16},
    {"lf line ends", "[A]\nK=3\n[B]\nK=4\n", u"B", u"K", 0, 4, u"", u"4", 16},
    {"large wraps", "[A]\r\nK=4294967297\r\n", u"A", u"K", 0, 1, u"", u"4294967297", 16},
};
