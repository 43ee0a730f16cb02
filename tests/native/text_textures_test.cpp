// Text textures: the cache's policy (key, bound, device change, failed renders), the rasterising of
// one text, the quads with their state block, alignment, outline and shadow, and the fall-back to
// the game's font with its arithmetic.
#include "plugin/media/text_textures.h"

#include <string>

#include "tests/native/drawing_fixture.h"

namespace {

// Every channel differs, so a test that compares the packed vertex colour also catches swapped
// channels.
constexpr UiColour kInk{240, 233, 215, 255};
using Device = platform::Graphics::Device;

// Tests draw through these helpers and then read what the substitutes logged: fonts and renders
// from raster(), textures and quads from graphics(), prints from game(). The logs grow with each
// draw, so tests that loop either clear them or compare with a count taken beforehand.
class TextTexturesTest : public DrawingTest {
protected:
    // This is the cache held by textTexturesProcess, not a private one, so entries left by one
    // Draw are hits for the next until something clears them.
    TextTextureCache& cache() { return textTexturesProcess.textTextureCache; }
    // Makes a handle from a plain integer, so a test can bring in a second device that differs
    // only in its address.
    Device device(uintptr_t d = kDevice) { return reinterpret_cast<Device>(d); }
    // Position (100, 50) is fixed, and the expected coordinates below are built on it. A null `on`
    // means the default device, so this helper can't be used to test a null device.
    bool Draw(std::string_view text, float size = 18, TextAlign align = TextAlign::Left, UiColour colour = kInk,
              bool shadow = false, bool outline = false, float maxWidth = 300, Device on = nullptr) {
        return DrawCachedText(cache(), on ? on : device(), 100, 50, maxWidth, size, text, colour, align, shadow,
                              outline);
    }
    // The vertex colour Direct3D gets: A, R, G, B from the high byte down.
    static uint32_t Argb(UiColour c) { return uint32_t{c.a} << 24 | c.r << 16 | c.g << 8 | c.b; }
};

TEST_F(TextTexturesTest, PixelSizeIsRoundedAndKeptWithinEightToNinetySix) {
    struct Case {
        float size;
        int32_t px;
        const char16_t* face;
        const char16_t* key;
    };
    // Rounding comes with the clamp: 7.4 rounds to 7 and is raised to 8, -3 also ends at 8, and
    // 96.4 and 120 both end at 96. The face changes between 27 and 28 px, so 27.4 still gets
    // Tahoma while 27.5 gets Georgia.
    const Case cases[] = {{7.4f, 8, u"Tahoma", u"8:Hi"},     {-3, 8, u"Tahoma", u"8:Hi"},
                          {17.5f, 18, u"Tahoma", u"18:Hi"},  {17.49f, 17, u"Tahoma", u"17:Hi"},
                          {27.4f, 27, u"Tahoma", u"27:Hi"},  {27.5f, 28, u"Georgia", u"28:Hi"},
                          {96.4f, 96, u"Georgia", u"96:Hi"}, {120, 96, u"Georgia", u"96:Hi"}};
    for (const Case& c : cases) {
        // Needed because some cases share a key: 7.4 and -3 both give "8:Hi". Without the clear
        // the second would be a cache hit, no font would be made and the count of one below would
        // fail.
        ClearTextTextureCache(cache());
        raster().fonts.clear();
        ASSERT_TRUE(Draw("Hi", c.size)) << c.size;
        ASSERT_EQ(raster().fonts.size(), 1u);
        EXPECT_EQ(raster().fonts[0].px, c.px) << c.size;
        EXPECT_EQ(raster().fonts[0].face, c.face) << c.size;
        ASSERT_EQ(cache().entries.size(), 1u);
        EXPECT_EQ(cache().entries.begin()->first, c.key) << c.size;
    }
    // Each render gives its font back; only the texture outlives the draw.
    EXPECT_EQ(raster().LiveFonts(), 0);
}

TEST_F(TextTexturesTest, OneTexturePerSizeAndWordingWhateverTheColour) {
    ASSERT_TRUE(Draw("Merhaba dünya", 18));
    // 18.3 and 17.6 both round to 18 px, so these draws hit the first entry. Colour, alignment and
    // shadow are applied to the quads and are no part of the key.
    ASSERT_TRUE(Draw("Merhaba dünya", 18.3f, TextAlign::Right, {10, 20, 30, 40}));
    ASSERT_TRUE(Draw("Merhaba dünya", 17.6f, TextAlign::Centre, {0, 0, 0, 0}, true));
    EXPECT_EQ(raster().rasterised.size(), 1u);
    // A new size and a new wording each miss, which brings the renders from one to three.
    ASSERT_TRUE(Draw("Merhaba dünya", 19));
    ASSERT_TRUE(Draw("Merhaba", 18));
    EXPECT_EQ(raster().rasterised.size(), 3u);
    ASSERT_EQ(cache().entries.size(), 3u);
    EXPECT_EQ(cache().entries.count(u"18:Merhaba d\u00FCnya"), 1u);  // UTF-8 in, UTF-16 key
    EXPECT_EQ(cache().entries.count(u"19:Merhaba d\u00FCnya"), 1u);
    EXPECT_EQ(cache().entries.count(u"18:Merhaba"), 1u);
    EXPECT_EQ(raster().rasterised[0].text, u"Merhaba d\u00FCnya");
    EXPECT_EQ(graphics().textures.size(), 3u);
}

TEST_F(TextTexturesTest, AFullCacheIsDroppedBeforeTheLookup) {
    // Each text is distinct, so every draw adds an entry and the cache ends exactly at its limit.
    // Reaching the limit drops nothing yet; the check comes with the next draw.
    for (size_t i = 0; i < kTextTextureCacheLimit; ++i) ASSERT_TRUE(Draw("text " + std::to_string(i)));
    EXPECT_EQ(cache().entries.size(), 384u);
    EXPECT_EQ(graphics().LiveTextures(), 384);
    // The next draw, even of a text still cached, clears everything first and renders anew.
    ASSERT_TRUE(Draw("text 7"));
    // If the lookup came first, "text 7" would be a hit and 384 entries would remain. Instead all
    // go and one is rendered again, so 384 + 1 = 385 textures were made in total and one is alive.
    EXPECT_EQ(cache().entries.size(), 1u);
    EXPECT_EQ(graphics().LiveTextures(), 1);
    EXPECT_EQ(graphics().textures.size(), 385u);
    EXPECT_EQ(raster().rasterised.size(), 385u);
    // The quad must use the texture made after the clear, not the released one that the same text
    // had before.
    EXPECT_EQ(graphics().quads.back().texture, cache().entries.begin()->second.texture);
}

TEST_F(TextTexturesTest, ANewDeviceDropsTheTexturesOfTheOldOne) {
    ASSERT_TRUE(Draw("one"));
    ASSERT_TRUE(Draw("two"));
    EXPECT_EQ(cache().device, device());
    const Device other = device(0xD3D00020);
    // The wording and size match a cached entry, but that texture belongs to the first device. The
    // device therefore has to be compared before the lookup, or this draw would use a foreign
    // texture.
    ASSERT_TRUE(Draw("one", 18, TextAlign::Left, kInk, false, false, 300, other));
    EXPECT_EQ(cache().device, other);
    ASSERT_EQ(graphics().textures.size(), 3u);
    // The log lists textures in order of creation: 0 and 1 are "one" and "two" on the old device,
    // 2 is "one" on the new. "two" is released as well, although it was not asked for again.
    EXPECT_TRUE(graphics().textures[0].released);
    EXPECT_TRUE(graphics().textures[1].released);
    EXPECT_EQ(graphics().textures[2].device, other);
    EXPECT_EQ(cache().entries.size(), 1u);
}

TEST_F(TextTexturesTest, AFailedRenderIsKeptAndTriedAgainOnlyAfterAClear) {
    struct Failure {
        const char* what;
        // Called with true to bring the fault about and with false to take it away, so that one
        // loop can run each stage of a render through the same steps.
        void (*set)(platform::Substitutes&, bool);
    };
    const Failure failures[] = {
        {"font", [](platform::Substitutes& s, bool on) { s.textRasteriser.failFonts = on; }},
        {"measure", [](platform::Substitutes& s, bool on) { s.textRasteriser.failMeasure = on; }},
        {"zero extent",
         [](platform::Substitutes& s, bool on) {
             // Measuring succeeds here but reports a width of 0, which must count as a failure
             // too.
             if (on)
                 s.textRasteriser.extents[u"Hello"] = {0, 18};
             else
                 s.textRasteriser.extents.clear();
         }},
        {"bitmap", [](platform::Substitutes& s, bool on) { s.textRasteriser.failBitmaps = on; }},
        {"texture", [](platform::Substitutes& s, bool on) { s.graphics.failTextures = on; }},
    };
    for (const Failure& f : failures) {
        ClearTextTextureCache(cache());
        // The logs run on through all the failures, so the checks compare with the counts at the
        // start of this round.
        const size_t fontsBefore = raster().fonts.size(), texturesBefore = graphics().textures.size();
        f.set(*subs, true);
        EXPECT_FALSE(Draw("Hello")) << f.what;
        ASSERT_EQ(cache().entries.count(u"18:Hello"), 1u) << f.what;
        // The failure is remembered as an entry with a null texture. That keeps a text that can't
        // be rendered from costing a full attempt on every frame.
        EXPECT_EQ(cache().entries.at(u"18:Hello").texture, nullptr) << f.what;
        EXPECT_EQ(graphics().textures.size(), texturesBefore) << f.what;  // never an empty texture
        f.set(*subs, false);
        EXPECT_FALSE(Draw("Hello")) << f.what;  // not tried again
        // Two draws may have asked for one font at most; a second attempt would have added
        // another.
        EXPECT_LE(raster().fonts.size(), fontsBefore + 1) << f.what;
        EXPECT_EQ(raster().LiveFonts(), 0) << f.what;
        EXPECT_EQ(graphics().drawCalls, 0) << f.what;
        // Clearing drops the null entry, so the next draw is a miss and renders normally now that
        // the fault is gone.
        ClearTextTextureCache(cache());
        EXPECT_TRUE(Draw("Hello")) << f.what;
        // The successful draw above was counted, and the next round expects no draw calls at all.
        graphics().drawCalls = 0;
        graphics().quads.clear();
    }
}

TEST_F(TextTexturesTest, NothingIsDrawnWithoutAUsableDeviceOrText) {
    // Calls the function directly, because Draw would replace the null with the default device.
    EXPECT_FALSE(DrawCachedText(cache(), nullptr, 0, 0, 100, 18, "Hello", kInk, TextAlign::Left, false, false));
    graphics().lost.insert(device());
    EXPECT_FALSE(Draw("Hello"));
    graphics().lost.clear();
    EXPECT_FALSE(Draw(""));
    // All three refusals come before any font is made or entry stored. A lost device therefore
    // leaves no failed entry behind that would block the text once the device is back.
    EXPECT_TRUE(raster().fonts.empty());
    EXPECT_TRUE(cache().entries.empty());
    // A refused state block: the texture is made and kept, but nothing is drawn.
    graphics().failStateBlocks = true;
    EXPECT_FALSE(Draw("Hello"));
    EXPECT_EQ(cache().entries.size(), 1u);
    EXPECT_EQ(graphics().drawCalls, 0);
    graphics().failStateBlocks = false;
    // The same entry is drawn once the state block is granted; a refused block doesn't mark the
    // text as failed.
    EXPECT_TRUE(Draw("Hello"));
}

TEST_F(TextTexturesTest, TheTextureIsTheCoverageInWhiteWithAMargin) {
    // 18 px: glyphs of 9 × 18, the text drawn at (1, 1) into its size plus 4.
    ASSERT_TRUE(Draw("a b"));
    ASSERT_EQ(raster().rasterised.size(), 1u);
    const auto& r = raster().rasterised[0];
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.y, 1);
    EXPECT_EQ(r.width, 3u * 9 + 4);
    EXPECT_EQ(r.height, 18u + 4);
    ASSERT_EQ(graphics().textures.size(), 1u);
    const auto& t = graphics().textures[0];
    EXPECT_EQ(t.width, 31u);
    EXPECT_EQ(t.height, 22u);
    // The colour is white even where alpha is 0: only alpha carries the shape, and the vertex
    // colour tints it when drawn.
    EXPECT_EQ(t.pixels[0], 0x00FFFFFFu);                    // the margin
    EXPECT_EQ(t.pixels[size_t{5} * 31 + 5], 0xFFFFFFFFu);   // inside the first glyph
    // The text starts at x = 1 and glyphs are 9 wide, so the first covers columns 1 to 9 and the
    // blank 10 to 18. Column 14 lies in the middle of the blank.
    EXPECT_EQ(t.pixels[size_t{5} * 31 + 14], 0x00FFFFFFu);  // the blank
    EXPECT_EQ(cache().entries.begin()->second.width, 31u);

    // Kept within 4 to 2048 wide and 4 to 160 high.
    struct Case {
        int32_t cx, cy;
        uint32_t width, height;
    };
    // The margin of 4 is added before the limit: 1 + 4 = 5, 3000 + 4 is cut to 2048 and 500 + 4 to
    // 160. 2044 and 156 land exactly on the limits.
    for (const Case c : {Case{1, 1, 5, 5}, Case{3000, 500, 2048, 160}, Case{2044, 156, 2048, 160}}) {
        raster().extents[u"sized"] = {c.cx, c.cy};
        // All three cases share one key, so without this the first texture would be reused at its
        // old size.
        ClearTextTextureCache(cache());
        ASSERT_TRUE(Draw("sized"));
        EXPECT_EQ(graphics().textures.back().width, c.width) << c.cx;
        EXPECT_EQ(graphics().textures.back().height, c.height) << c.cy;
    }
}

TEST_F(TextTexturesTest, TheQuadCoversTheTextureAlignedInItsBox) {
    // "Hello" at 18 px: a texture of 5 × 9 + 4 = 49 by 22, in a box 300 wide at (100, 50).
    struct Case {
        TextAlign align;
        float left;
    };
    // Right gives 100 + 300 - 49 = 351 and centre 100 + 251 / 2 = 225.5. The width used is that of
    // the whole texture, margin included.
    for (const Case c : {Case{TextAlign::Left, 100}, Case{TextAlign::Right, 100 + 300 - 49},
                         Case{TextAlign::Centre, 100 + (300 - 49) * 0.5f}}) {
        graphics().quads.clear();
        const UiColour colour{196, 52, 42, 230};
        ASSERT_TRUE(Draw("Hello", 18, c.align, colour));
        ASSERT_EQ(graphics().quads.size(), 1u);
        const auto& q = graphics().quads[0];
        EXPECT_TRUE(q.insideStateBlock);
        EXPECT_EQ(q.texture, cache().entries.begin()->second.texture);
        // Corners run top left, top right, bottom left, bottom right. The half pixel is taken off
        // because Direct3D 9 and earlier put pixel centres at whole coordinates for
        // pre-transformed vertices; without it the texels would fall between pixels and blur.
        const float x[4] = {c.left - 0.5f, c.left + 49 - 0.5f, c.left - 0.5f, c.left + 49 - 0.5f};
        const float y[4] = {49.5f, 49.5f, 50 + 22 - 0.5f, 50 + 22 - 0.5f};
        const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(q.corners[i].x, x[i]) << i;
            EXPECT_FLOAT_EQ(q.corners[i].y, y[i]) << i;
            EXPECT_EQ(q.corners[i].z, 0.0f);
            EXPECT_EQ(q.corners[i].rhw, 1.0f);
            EXPECT_EQ(q.corners[i].u, u[i]);
            EXPECT_EQ(q.corners[i].v, v[i]);
            // Alpha 230 is E6, then 196, 52 and 42 are C4, 34 and 2A.
            EXPECT_EQ(q.corners[i].diffuse, 0xE6C4342Au);
        }
    }
    EXPECT_EQ(graphics().stateBlocksBegun, 3);
    EXPECT_EQ(graphics().stateBlocksEnded, 3);
}

TEST_F(TextTexturesTest, AWideTextIsSqueezedIntoItsBox) {
    raster().extents[u"long"] = {3000, 20};
    // Right alignment shows that the squeezed width is used: 100 + 300 - 300 = 100. With the
    // texture's own 2048 the quad would start at -1648.
    ASSERT_TRUE(Draw("long", 18, TextAlign::Right));
    EXPECT_EQ(graphics().textures[0].width, 2048u);  // cut at the right by the bitmap
    const auto& q = graphics().quads[0].corners;
    EXPECT_FLOAT_EQ(q[0].x, 99.5f);
    EXPECT_FLOAT_EQ(q[1].x, 399.5f);
    EXPECT_EQ(q[1].u, 1.0f);  // the whole texture, squeezed
}

TEST_F(TextTexturesTest, OutlineAndShadowPasses) {
    // The order counts, since the quads are compared by index. Diagonal steps are shorter per
    // axis, 1.2 instead of 1.6, which keeps the distance nearly even all round, at about 1.7.
    const float outline[8][2] = {{-1.6f, 0},     {1.6f, 0},     {0, -1.6f},    {0, 1.6f},
                                 {-1.2f, -1.2f}, {1.2f, -1.2f}, {-1.2f, 1.2f}, {1.2f, 1.2f}};
    struct Case {
        bool shadow, outline;
        uint8_t alpha;
        uint8_t shadowAlpha;  // the shadow follows a fading text: 210 × alpha / 255
    };
    // The shadow's alpha is truncated: 210 × 127 / 255 = 104.6 gives 104. At alpha 0 the shadow is
    // still drawn, only invisible.
    for (const Case c : {Case{false, false, 255, 0}, Case{true, false, 255, 210}, Case{true, false, 127, 104},
                         Case{true, false, 0, 0}, Case{false, true, 200, 0}, Case{true, true, 90, 0}}) {
        graphics().quads.clear();
        const UiColour colour{240, 233, 215, c.alpha};
        ASSERT_TRUE(Draw("Hello", 18, TextAlign::Left, colour, c.shadow, c.outline));
        const auto& quads = graphics().quads;
        // The outline takes precedence: with both asked for there are eight passes and no shadow.
        const size_t passes = c.outline ? 8 : c.shadow ? 1 : 0;
        ASSERT_EQ(quads.size(), passes + 1) << c.shadow << c.outline;
        for (size_t i = 0; i < passes; ++i) {
            const float dx = c.outline ? outline[i][0] : 1.5f, dy = c.outline ? outline[i][1] : 1.5f;
            EXPECT_FLOAT_EQ(quads[i].corners[0].x, 100 + dx - 0.5f) << i;
            EXPECT_FLOAT_EQ(quads[i].corners[0].y, 50 + dy - 0.5f) << i;
            // The outline takes the text's alpha unscaled, while the shadow's is scaled by 210 /
            // 255.
            const uint32_t expected = c.outline ? Argb({8, 7, 6, c.alpha}) : Argb({0, 0, 0, c.shadowAlpha});
            for (const auto& corner : quads[i].corners) EXPECT_EQ(corner.diffuse, expected) << i;
        }
        // The text comes last and without an offset, so it lies over its outline or shadow.
        EXPECT_FLOAT_EQ(quads.back().corners[0].x, 99.5f);
        EXPECT_EQ(quads.back().corners[0].diffuse, Argb(colour));
        for (const auto& q : quads) EXPECT_TRUE(q.insideStateBlock);
    }
}

TEST_F(TextTexturesTest, AFailedDrawCallIsReportedAfterTheStateIsPutBack) {
    for (int failing : {1, 2}) {  // the shadow, then the text itself
        // The failing call is picked by its number, so the count has to start again for each
        // round.
        graphics().drawCalls = 0;
        graphics().failDrawCall = failing;
        EXPECT_FALSE(Draw("Hello", 18, TextAlign::Left, kInk, true)) << failing;
        // A failed shadow doesn't stop the text: both calls are made and the failure shows only in
        // the result.
        EXPECT_EQ(graphics().drawCalls, 2) << failing;
        EXPECT_EQ(graphics().stateBlocksBegun, graphics().stateBlocksEnded);
    }
    graphics().failDrawCall = 0;
    EXPECT_TRUE(Draw("Hello", 18, TextAlign::Left, kInk, true));
}

// ---- DrawCatalogText and the fall-back to the game's font ----------------------------------------

TEST_F(TextTexturesTest, CatalogTextsAreDrawnTranslatedAtTheScaledSize) {
    UseDevice();
    DrawCatalogText(40, 60, 272, 16, 1.5f, "VITAL_TITLE", kInk, TextAlign::Left, false);
    ASSERT_EQ(raster().rasterised.size(), 1u);
    EXPECT_EQ(raster().rasterised[0].text, u"CJ's Vitals");
    // The size is scaled before it becomes a pixel size: 16 × 1.5 = 24. The position is not
    // scaled, as the left edge at 40 - 0.5 shows.
    EXPECT_EQ(raster().fonts[0].px, 24);
    EXPECT_TRUE(game().prints.empty());
    EXPECT_FLOAT_EQ(graphics().quads[0].corners[0].x, 39.5f);
}

TEST_F(TextTexturesTest, FallBackArithmetic) {
    // No device: the game's font. Its fake measures 10 units per byte at x scale 1.
    struct Case {
        const char* text;
        TextAlign align;
        // The long text has 40 bytes: 40 × 10 × 0.75 = 300, which exceeds 200, so the scale
        // becomes 0.75 × 200 / 300 = 0.5.
        float scaleX;  // after the squeeze
        float width;   // the width the alignment uses: min(maxWidth, measured)
    };
    // size 20 at scale 1.5: sx = 0.75, sy = 1.5; maxWidth 200.
    const Case cases[] = {
        {"abc", TextAlign::Left, 0.75f, 22.5f},
        {"abc", TextAlign::Right, 0.75f, 22.5f},
        {"abc", TextAlign::Centre, 0.75f, 22.5f},
        {"0123456789012345678901234567890123456789", TextAlign::Right, 0.5f, 200},  // 300 wide: squeezed
        {"", TextAlign::Centre, 0.75f, 0},
    };
    for (const Case& c : cases) {
        fakegame::Reset();
        // These texts are no catalogue keys and are printed as they stand, which lets the test
        // choose their length freely.
        DrawCatalogText(100, 50, 200, 20, 1.5f, c.text, {10, 20, 30, 255}, c.align, false);
        const auto scales = fakegame::CallsOf("HostSetFontScale");
        // The scale is set once for measuring and a second time only if the text has to be
        // squeezed.
        ASSERT_EQ(scales.size(), c.scaleX == 0.75f ? 1u : 2u) << c.text;
        EXPECT_EQ(fakegame::Float(scales[0].args[0]), 0.75f);
        EXPECT_EQ(fakegame::Float(scales[0].args[1]), 1.5f);
        EXPECT_FLOAT_EQ(fakegame::Float(scales.back().args[0]), c.scaleX) << c.text;
        // Only the width is squeezed; the height scale stays at 1.5.
        EXPECT_EQ(fakegame::Float(scales.back().args[1]), 1.5f);
        // Even the empty text is printed once, unlike in the cached path, which refuses it.
        ASSERT_EQ(game().prints.size(), 1u) << c.text;
        const auto& p = game().prints[0];
        // For "abc", 3 × 10 × 0.75 = 22.5 wide, right gives 277.5 and centre 188.75. The squeezed
        // text fills the box and so starts at 100.
        const float expectedX = c.align == TextAlign::Left    ? 100
                                : c.align == TextAlign::Right ? 100 + 200 - c.width
                                                              : 100 + (200 - c.width) * 0.5f;
        EXPECT_FLOAT_EQ(p.x, expectedX) << c.text;
        EXPECT_EQ(p.y, 50);
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.colour, UiColourValue({10, 20, 30, 255}));
    }
}

TEST_F(TextTexturesTest, FallBackShadowFollowsTheTextsAlpha) {
    DrawCatalogText(100, 50, 200, 20, 2, "abc", {240, 233, 215, 127}, TextAlign::Left, true);
    ASSERT_EQ(game().prints.size(), 2u);
    // The shadow is printed first so that the text covers it. At scale 2 it lies 3 units to the
    // right and down.
    EXPECT_EQ(game().prints[0].x, 103);
    EXPECT_EQ(game().prints[0].y, 53);
    // 210 × 127 / 255 truncated, the same fading as in the cached path.
    EXPECT_EQ(game().prints[0].colour, UiColourValue({0, 0, 0, 104}));
    EXPECT_EQ(game().prints[1].x, 100);
    EXPECT_EQ(game().prints[1].colour, UiColourValue({240, 233, 215, 127}));
}

TEST_F(TextTexturesTest, FallBackPrintsOnlyWhatTheGamesFontKnows) {
    struct Case {
        uint32_t language;
        const char* key;
        const char* printed;
    };
    // Each byte outside ASCII becomes one question mark, so three Cyrillic letters of two bytes
    // give six. Tildes are dropped but the letters between them stay, so no ~r~ token reaches the
    // game.
    const Case cases[] = {
        {0, "VITAL_HONOR", "??eref"},  // Şeref: two bytes, two marks
        {3, "VITAL_HONOR", "Honor"},
        {3, "~r~red~w~ text", "rredw text"},
        {1, "VITAL_FAT", "??????"},  // Жир
    };
    for (const Case& c : cases) {
        fakegame::Reset();
        plugin.uiLanguage = c.language;
        DrawCatalogText(0, 0, 500, 18, 1, c.key, kInk, TextAlign::Left, false);
        ASSERT_EQ(game().prints.size(), 1u);
        EXPECT_EQ(game().prints[0].text, c.printed) << c.key;
        EXPECT_EQ(fakegame::CallsOf("HostGetTextWidth").size(), 1u);
    }
}

TEST_F(TextTexturesTest, FallBackLeavesTheGamesFontStateAsItFoundIt) {
    // As in the pause menu: the game's text state is centred and right-aligned with its own colour.
    std::vector<uint8_t> before = FillFontState();
    HostFontCentred() = 1;
    HostFontRightAligned() = 1;
    // Taken again after the two flags are set, so that the comparison below covers them as well.
    before = FontStateNow();
    // Right alignment makes the code measure and place the text itself, and the shadow adds a
    // second print, so both prints are checked against the game's own flags.
    DrawCatalogText(100, 50, 200, 20, 1, "abc", kInk, TextAlign::Right, true);
    EXPECT_EQ(FontStateNow(), before);
    ASSERT_EQ(game().prints.size(), 2u);
    for (const auto& p : game().prints) {
        EXPECT_EQ(p.centred, 0);  // placed here, not again by the game
        EXPECT_EQ(p.rightAligned, 0);
    }
    // Printed, then flushed while the plug-in's state still holds.
    const auto& calls = game().calls;
    ASSERT_FALSE(calls.empty());
    // One flush after both prints: a print that came later would be the last call here instead.
    EXPECT_EQ(calls.back().function, "HostFlushText");
}

}  // namespace
