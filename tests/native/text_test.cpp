#include <gtest/gtest.h>

#include "plugin/core/lowbias32.h"
#include "plugin/core/text.h"

TEST(Lowbias32, KnownValues) {
    // Outputs of the published hash, computed apart from this code, so that a changed constant or
    // shift fails here instead of quietly changing every decision the dice make.
    struct Case {
        uint32_t input;
        uint32_t output;
    };
    const Case cases[] = {
        {0x00000000u, 0x00000000u}, {0x00000001u, 0x688990C0u}, {0x00000002u, 0xD1132181u},
        {0x00000003u, 0x53F1E9DDu}, {12345u, 0x912EFCF7u},       {0x7FFFFFFFu, 0x8D29FFB8u},
        {0x80000000u, 0xCC4B4124u}, {0xFFFFFFFFu, 0x6768824Au}, {0xDEADBEEFu, 0xE628C683u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.input);
        EXPECT_EQ(Lowbias32(c.input), c.output);
    }
    static_assert(Lowbias32(0) == 0 && Lowbias32(1) == 0x688990C0u);  // usable in constant expressions
}

TEST(SanitizeText, ControlBytesBecomeBlanks) {
    EXPECT_EQ(SanitizeText("a\nb\tc\x01", 768), "a b c ");
    EXPECT_EQ(SanitizeText("abc", 0), "");
    EXPECT_EQ(SanitizeText("abc", 3), "abc");
    EXPECT_EQ(SanitizeText("abcd", 3), "abc");
}

TEST(SanitizeText, NeverLeavesPartialSequence) {
    // 767 ASCII bytes, then a two-byte character occupying bytes 768 and 769.
    std::string text(767, 'x');
    text += "\xC3\xA7";
    ASSERT_EQ(text.size(), 769u);
    EXPECT_EQ(SanitizeText(text, 768).size(), 767u);
    // A three-byte character straddling the limit is dropped whole.
    EXPECT_EQ(SanitizeText("ab\xE2\x82\xAC", 4), "ab");
    EXPECT_EQ(SanitizeText("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
}

struct WrapCase {
    const char* text;
    uint32_t width;
    std::vector<std::string> lines;
};

TEST(WrapUtf8Lines, Table) {
    const WrapCase cases[] = {
        {"aaa bbb ccc", 7, {"aaa", "bbb ccc"}},
        {"aaaaaaaaaa", 4, {"aaaa", "aaaa", "aa"}},
        {" abc", 2, {" a", "bc"}},
        {"ab  cd", 3, {"ab", " cd"}},
        {"\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7", 3, {"\xC3\xA7\xC3\xA7\xC3\xA7", "\xC3\xA7\xC3\xA7"}},
        {"", 5, {}},
        {"fits in", 10, {"fits in"}},
        {"a b", 3, {"a b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapUtf8Lines(c.text, c.width), c.lines) << '"' << c.text << "\" at " << c.width;
}

TEST(WrapUtf8Lines, StrayContinuationAndTruncatedCharacterDoNotOverrun) {
    // A lead byte announcing four bytes at the very end: the line never reaches past the text.
    auto lines = WrapUtf8Lines("ab\xF0", 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ab\xF0");
}

TEST(Utf8ToWide, ValidAndInvalid) {
    EXPECT_EQ(Utf8ToWide(""), u"");
    EXPECT_EQ(Utf8ToWide("abc"), u"abc");
    EXPECT_EQ(Utf8ToWide("\xC3\xA7\xC4\x9F"), u"\u00E7\u011F");
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
    // Invalid: a lone 0xFF, an overlong slash, an encoded surrogate, a truncated sequence.
    EXPECT_EQ(Utf8ToWide("a\xFF"), std::u16string({u'a', char16_t(0xFFFF)}));
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), std::u16string({char16_t(0xFFC0), char16_t(0xFFAF)}));
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80").size(), 3u);
    EXPECT_EQ(Utf8ToWide("\xE2\x82"), std::u16string({char16_t(0xFFE2), char16_t(0xFF82)}));
}

TEST(WideToUtf8, EncodesAsWideCharToMultiByteDoes) {
    struct Case {
        std::u16string wide;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"cjHeyYou!.wav", "cjHeyYou!.wav"},
        {u"\u00FC\u0130", "\xC3\xBC\xC4\xB0"},                  // two bytes each
        {u"\u20AC\uFFFD", "\xE2\x82\xAC\xEF\xBF\xBD"},          // three bytes each
        {u"\U0001F600", "\xF0\x9F\x98\x80"},                    // a surrogate pair: four bytes
        {std::u16string(1, char16_t(0xD83D)) + u"a", "\xEF\xBF\xBD" "a"},   // lone high surrogate
        {std::u16string(1, char16_t(0xDE00)), "\xEF\xBF\xBD"},             // lone low surrogate
        {std::u16string(2, char16_t(0xD83D)), "\xEF\xBF\xBD\xEF\xBF\xBD"},  // two highs, no pair
        {std::u16string{u'a', char16_t(0)}, std::string("a\0", 2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.utf8;
        // Whatever it makes is valid UTF-8 that reads back; a text without lone surrogates round-trips.
        const std::u16string back = Utf8ToWide(WideToUtf8(c.wide));
        if (c.utf8.find("\xEF\xBF\xBD") == std::string::npos) {
            EXPECT_EQ(back, c.wide) << c.utf8;
        }
    }
}
