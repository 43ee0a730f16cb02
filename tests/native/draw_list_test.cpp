// Draw lists: what the add operations store, and how a list is drawn in a reference frame (every
// rectangle through the game's rectangle function first, then every text as a texture quad).
#include "plugin/media/draw_list.h"

#include "plugin/media/text_textures.h"
#include "tests/native/drawing_fixture.h"

namespace {

// The four bytes differ from one another, so a swapped channel shows in the packed value.
constexpr UiColour kRed{196, 52, 42, 230};
constexpr UiColour kInk{240, 233, 215, 255};

// Adding only stores commands; DrawDrawList later scales and shifts them and sends them out. The
// fakes record the result: rectangles in game().rects, text quads in graphics().quads. Tests that
// look at text quads call UseDevice first.
class DrawListTest : public DrawingTest {};

TEST_F(DrawListTest, ColourBytesAreTheGamesOrder) {
    // Alpha is the top byte, then blue, green and red: 230, 42, 52, 196 are E6, 2A, 34, C4.
    EXPECT_EQ(UiColourValue(kRed), 0xE62A34C4u);
    EXPECT_EQ(UiColourValue({0, 0, 0, 210}), 0xD2000000u);
}

TEST_F(DrawListTest, AddOperationsStoreTranslatedTextsWithoutShadow) {
    DrawList list;
    list.AddRect(1, 2, 3, 4, kRed);
    list.AddText(10, 20, 300, 18, "VITAL_TITLE", TextAlign::Right, kInk);  // phone form
    // Without an alignment argument the text is stored as Left.
    list.AddText(11, 21, 200, 13, "VITAL_FAT", kRed);                      // panel form
    // A key with no translation is kept as it stands, braces included, so plain text can be passed
    // as well.
    list.AddText(12, 22, 100, 12, "no such key {x}", TextAlign::Centre, kInk);

    ASSERT_EQ(list.rects.size(), 1u);
    EXPECT_EQ(list.rects[0].x, 1);
    EXPECT_EQ(list.rects[0].y, 2);
    EXPECT_EQ(list.rects[0].w, 3);
    EXPECT_EQ(list.rects[0].h, 4);
    EXPECT_EQ(list.rects[0].colour, kRed);

    struct Expected {
        float x, y, width, size;
        const char* text;
        UiColour colour;
        TextAlign align;
    };
    const Expected expected[] = {{10, 20, 300, 18, "CJ's Vitals", kInk, TextAlign::Right},
                                 {11, 21, 200, 13, "Fat", kRed, TextAlign::Left},
                                 {12, 22, 100, 12, "no such key {x}", kInk, TextAlign::Centre}};
    ASSERT_EQ(list.texts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const TextCmd& t = list.texts[i];
        EXPECT_EQ(t.x, expected[i].x) << i;
        EXPECT_EQ(t.y, expected[i].y) << i;
        EXPECT_EQ(t.width, expected[i].width) << i;
        EXPECT_EQ(t.size, expected[i].size) << i;
        EXPECT_EQ(t.text, expected[i].text) << i;
        EXPECT_EQ(t.colour, expected[i].colour) << i;
        EXPECT_EQ(t.align, expected[i].align) << i;
        EXPECT_EQ(t.shadow, 0) << i;
    }

    // Texts are translated when added: a later change of language leaves the list as it was.
    plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::Spanish);
    EXPECT_EQ(list.texts[1].text, "Fat");
    DrawList later;
    later.AddText(0, 0, 10, 10, "VITAL_FAT", kRed);
    EXPECT_EQ(later.texts[0].text, "Grasa");
}

TEST_F(DrawListTest, RectanglesBecomeScreenCornersInTheFrame) {
    struct Case {
        float scale, ox, oy;
    };
    for (const Case c : {Case{1, 0, 0}, Case{1.5f, 915, 35}, Case{0.75f, -10, 200}}) {
        // Clears the rectangles recorded for the previous frame, so that each case counts its own
        // two.
        fakegame::Reset();
        DrawList list;
        list.AddRect(10, 20, 30, 40, kRed);
        // A negative x and a width of 0 are passed on like any others, neither clipped nor
        // dropped.
        list.AddRect(-4, 0, 0, 2, kInk);
        DrawDrawList(list, c.scale, c.ox, c.oy, true);
        const auto rects = game().rects;
        ASSERT_EQ(rects.size(), 2u);
        // The order is left, bottom, right, top, with y growing downwards. At scale 1.5 and origin
        // 915, 35 the first rectangle becomes 930, 125, 975, 65.
        const float expected[2][4] = {
            {c.ox + 10 * c.scale, c.oy + 60 * c.scale, c.ox + 40 * c.scale, c.oy + 20 * c.scale},
            {c.ox - 4 * c.scale, c.oy + 2 * c.scale, c.ox - 4 * c.scale, c.oy}};
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(rects[r].rect[k], expected[r][k]) << c.scale << " " << r << k;
        EXPECT_EQ(rects[0].colour, 0xE62A34C4u);
    }
}

TEST_F(DrawListTest, EveryTextLiesAboveEveryRectangle) {
    UseDevice();
    int quadsBeforeEachRect = 0;
    // Adds up the quads already drawn at the moment of each rectangle. The sum stays 0 only if no
    // text came before any rectangle.
    game().onDrawRect = [&](const float*, uint32_t) { quadsBeforeEachRect += graphics().drawCalls; };
    DrawList list;
    list.AddText(10, 10, 200, 18, "first", TextAlign::Left, kInk);  // added before the rectangle under it
    list.AddRect(0, 0, 300, 50, kRed);
    list.AddText(10, 30, 200, 18, "second", TextAlign::Left, kInk);
    list.AddRect(0, 60, 300, 50, kRed);
    DrawDrawList(list, 1, 0, 0, true);
    EXPECT_EQ(game().rects.size(), 2u);
    EXPECT_EQ(quadsBeforeEachRect, 0);
    ASSERT_EQ(graphics().quads.size(), 2u);
    // Among themselves the texts keep the order in which they were added.
    EXPECT_EQ(raster().rasterised[0].text, u"first");
    EXPECT_EQ(raster().rasterised[1].text, u"second");
}

TEST_F(DrawListTest, TextsArePlacedScaledAndShadowedOnlyWhereAsked) {
    UseDevice();
    DrawList list;
    list.AddText(100, 40, 200, 18, "abcd", TextAlign::Left, kInk);
    list.AddText(10, 80, 200, 12, "right", TextAlign::Right, kInk);
    // Set by hand, because the add operations store a shadow of 0.
    list.texts[0].shadow = 1;
    struct Case {
        bool withShadows;
        size_t quads;  // the shadow of the first text, then both texts
    };
    for (const Case c : {Case{true, 3}, Case{false, 2}}) {
        // The record of quads grows with each draw, so it is emptied before the second pass.
        graphics().quads.clear();
        DrawDrawList(list, 1.5f, 915, 35, c.withShadows);
        ASSERT_EQ(graphics().quads.size(), c.quads);
        // Text sizes are multiplied by the scale: 27 px, 13 per glyph, 27 high.
        const auto& first = graphics().quads[c.quads - 2].corners;
        // 915 + 100 * 1.5 = 1065, and the corner lies half a pixel before it, at 1064.5.
        EXPECT_FLOAT_EQ(first[0].x, 915 + 150 - 0.5f);
        EXPECT_FLOAT_EQ(first[0].y, 35 + 60 - 0.5f);
        // Four glyphs of 13 make 52, and the quad is 4 pixels larger than its text in both
        // directions, so 56.
        EXPECT_FLOAT_EQ(first[3].x - first[0].x, 4 * 13 + 4);
        EXPECT_FLOAT_EQ(first[3].y - first[0].y, 27 + 4);
        // Right-aligned: ends at the right edge of the scaled box. 18 px: 9 per glyph.
        const auto& second = graphics().quads[c.quads - 1].corners;
        // The box starts at 10 * 1.5 = 15 and is 200 * 1.5 = 300 wide, so its right edge is at
        // 1230 and the corner at 1229.5.
        EXPECT_FLOAT_EQ(second[3].x + 0.5f, 915 + 15 + 300);
        EXPECT_FLOAT_EQ(second[3].x - second[0].x, 5 * 9 + 4);
    }
}

TEST_F(DrawListTest, AnEmptyListDrawsNothing) {
    // With a device in place, the zeros below show that the empty list itself stops the work,
    // before a state block is begun.
    UseDevice();
    DrawDrawList(DrawList{}, 1.25f, 10, 10, true);
    EXPECT_TRUE(game().rects.empty());
    EXPECT_TRUE(game().prints.empty());
    EXPECT_EQ(graphics().drawCalls, 0);
    EXPECT_EQ(graphics().stateBlocksBegun, 0);
}

}  // namespace
