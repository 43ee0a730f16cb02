// A retained list of 2D drawing commands, filled rectangles and single-line texts, that the
// screens' builders fill and the UI pass and the menu hooks draw. Texts are translated when they are
// added, so a list holds the wording of the language of the moment it was built.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Four bytes in memory, red, green, blue, alpha: the game's own colour order, handed unchanged to
// its 2D functions. Read as one little-endian number it is 0xAABBGGRR.
struct UiColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const UiColour&, const UiColour&) = default;
};
static_assert(sizeof(UiColour) == 4);

// The colour as the game's 2D functions take it.
inline uint32_t UiColourValue(UiColour colour) {
    uint32_t value;
    std::memcpy(&value, &colour, sizeof value);
    return value;
}

enum class TextAlign : uint8_t { Left = 0, Right = 1, Centre = 2 };

struct RectCmd {
    float x, y, w, h;
    UiColour colour;
};

struct TextCmd {
    float x, y;        // top left of the text's box
    float width;       // the box: a right-aligned or centred text is placed inside, a wider one squeezed in
    float size;        // pixels before the list's scale
    std::string text;  // final text, translated when added
    UiColour colour;
    TextAlign align = TextAlign::Left;
    uint8_t shadow = 0;
};

struct DrawList {
    std::vector<RectCmd> rects;
    std::vector<TextCmd> texts;

    void AddRect(float x, float y, float w, float h, UiColour colour);
    // The phone's form: the translation of `key` in the interface language, without shadow.
    void AddText(float x, float y, float width, float size, std::string_view key, TextAlign align, UiColour colour);
    // The panels' form: the same, always left-aligned.
    void AddText(float x, float y, float width, float size, std::string_view key, UiColour colour);
};

// Draws a list in a reference frame scaled by `scale` with its origin at (originX, originY) screen
// pixels: every rectangle first, with the game's rectangle function, then every text, so that texts
// lie above rectangles whatever the order they were added in. Texts keep their shadow flag only
// with `withShadows`.
void DrawDrawList(const DrawList& list, float scale, float originX, float originY, bool withShadows);
