// Icons: where an image lands in the 128 × 128 square, the decode with each of its failures, and
// the draw: the quad with its state block, the load that happens once per process, and the texture
// made again from the kept pixels on a new device.
#include "plugin/media/icons.h"

#include <cmath>
#include <string>
#include <vector>

#include "tests/native/drawing_fixture.h"

namespace {

using Device = platform::Graphics::Device;
using platform::SubstituteImage;

// Alpha is FF and no byte is zero, so a filled pixel cannot be mistaken for the 0 expected where
// nothing is painted.
constexpr uint32_t kRed = 0xFFE8203A;

// Tests ship an image to the substitute decoder under the path that File() builds, then load or
// draw through the one icon member. Ship and Draw have to agree on the name, since the path is the
// key.
class IconsTest : public DrawingTest {
protected:
    platform::SubstituteIconDecoder& decoder() { return subs->iconDecoder; }
    // The address only tells one device from another; 0 gives the null device.
    Device device(uintptr_t d = kDevice) { return reinterpret_cast<Device>(d); }
    std::filesystem::path File(const char* name = "heart.png") { return plugin.dataFolder / "assets" / name; }
    void Ship(const SubstituteImage& image, const char* name = "heart.png") { decoder().images[File(name)] = image; }
    // A null device here means the default one, so the case with no device has to call
    // DrawIconSprite directly.
    bool Draw(IconSprite& icon, float x = 10, float y = 20, float w = 30, float h = 40, uint8_t alpha = 255,
              Device on = nullptr) {
        return DrawIconSprite(icon, on ? on : device(), File(), x, y, w, h, alpha);
    }
    // The balance is checked after every test, so an early return that forgets to close a decode
    // fails even where the test itself doesn't look.
    void TearDown() override {
        EXPECT_EQ(decoder().opened, decoder().closed) << "a decode was left open";
        for (const std::string& fault : decoder().faults) ADD_FAILURE() << "decoder fault: " << fault;
        DrawingTest::TearDown();
    }
    IconSprite icon;
};

// The smaller of 128 / width and 128 / height scales both sides, and half of what is left goes
// before the image. 256 x 64 scales by 0.5 to 128 x 32, which leaves 96 rows and y = 48. 16 x 16
// is scaled up, and 1 x 1000 keeps its width of 0.128 instead of being rounded to a pixel.
TEST_F(IconsTest, AnImageFitsTheSquareCentredWithItsAspectKept) {
    struct Case {
        uint32_t width, height;
        IconRect fit;
    };
    const Case cases[] = {
        {256, 64, {0, 48, 128, 32}},   {64, 256, {48, 0, 32, 128}},     {128, 128, {0, 0, 128, 128}},
        {16, 16, {0, 0, 128, 128}},    {300, 100, {0, 42.6666667f, 128, 42.6666667f}},
        {1, 1000, {63.936f, 0, 0.128f, 128}},
    };
    for (const Case& c : cases) {
        const IconRect fit = IconFitRect(c.width, c.height);
        EXPECT_NEAR(fit.x, c.fit.x, 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR(fit.y, c.fit.y, 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR(fit.w, c.fit.w, 1e-3) << c.width << "x" << c.height;
        EXPECT_NEAR(fit.h, c.fit.h, 1e-3) << c.width << "x" << c.height;
    }
}

TEST_F(IconsTest, AWideIconFillsTheMiddleRowsAndTheRestStaysTransparent) {
    Ship(SubstituteImage::Filled(256, 64, kRed));
    ASSERT_TRUE(LoadIconPixels(icon, File()));
    EXPECT_EQ(icon.loadTried, 1);
    ASSERT_EQ(decoder().renders.size(), 1u);
    const auto& render = decoder().renders[0];
    EXPECT_EQ(render.side, 128u);
    EXPECT_FLOAT_EQ(render.x, 0);
    EXPECT_FLOAT_EQ(render.y, 48);
    EXPECT_FLOAT_EQ(render.w, 128);
    EXPECT_FLOAT_EQ(render.h, 32);
    ASSERT_EQ(icon.pixels.size(), 128u * 128u);
    // Only the first and last pixel of each row are read: together they show that rows 48 to 79
    // are painted over the full width and that the bands above and below stay 0.
    for (uint32_t row = 0; row < 128; ++row) {
        const uint32_t expected = row >= 48 && row < 80 ? kRed : 0;
        EXPECT_EQ(icon.pixels[row * 128], expected) << "row " << row;
        EXPECT_EQ(icon.pixels[row * 128 + 127], expected) << "row " << row;
    }
    EXPECT_EQ(decoder().closed, 1);
}

TEST_F(IconsTest, AFailedLoadKeepsNoPixelsAndClosesTheDecode) {
    struct Case {
        const char* what;
        bool ship;
        SubstituteImage image;
        bool failRender;
        // Renders expected: a zero side is refused before rendering, while a render that fails is
        // still counted.
        int renders;
    };
    const Case cases[] = {
        {"missing file", false, {}, false, 0},
        {"zero width", true, {0, 64, {}}, false, 0},
        {"zero height", true, {64, 0, {}}, false, 0},
        {"render fails", true, SubstituteImage::Filled(64, 64, kRed), true, 1},
    };
    for (const Case& c : cases) {
        Fresh();
        // The icon belongs to the fixture and keeps loadTried from the previous case, which would
        // stop this case from opening its file.
        icon = IconSprite{};
        if (c.ship) Ship(c.image);
        decoder().failRender = c.failRender;
        EXPECT_FALSE(LoadIconPixels(icon, File())) << c.what;
        // The try is marked even on failure; that mark is what keeps the draw below from opening
        // the file again on each frame.
        EXPECT_EQ(icon.loadTried, 1) << c.what;
        EXPECT_TRUE(icon.pixels.empty()) << c.what;
        EXPECT_EQ(static_cast<int>(decoder().renders.size()), c.renders) << c.what;
        EXPECT_EQ(decoder().opened, decoder().closed) << c.what;
        // And the draw says so, without trying the file again.
        EXPECT_FALSE(Draw(icon)) << c.what;
        EXPECT_EQ(decoder().opens.size(), 1u) << c.what;
        EXPECT_EQ(graphics().drawCalls, 0) << c.what;
    }
}

TEST_F(IconsTest, TheIconIsOneQuadInsideAStateBlock) {
    Ship(SubstituteImage::Filled(128, 128, kRed));
    ASSERT_TRUE(Draw(icon, 10, 20, 30, 40, 0x80));
    ASSERT_EQ(graphics().textures.size(), 1u);
    const auto& texture = graphics().textures[0];
    EXPECT_EQ(texture.width, 128u);
    EXPECT_EQ(texture.height, 128u);
    EXPECT_EQ(texture.pixels, icon.pixels);
    EXPECT_EQ(texture.device, device());
    ASSERT_EQ(graphics().quads.size(), 1u);
    const auto& quad = graphics().quads[0];
    EXPECT_TRUE(quad.insideStateBlock);
    EXPECT_EQ(quad.texture, icon.texture);
    struct Corner {
        float x, y, u, v;
    };
    // Each edge is moved by half a pixel so that texels meet pixel centres, as Direct3D 9 needs:
    // left 10 - 0.5 = 9.5, right 10 + 30 - 0.5 = 39.5, bottom 20 + 40 - 0.5 = 59.5. The corners go
    // in strip order, top pair first.
    const Corner corners[4] = {{9.5f, 19.5f, 0, 0}, {39.5f, 19.5f, 1, 0}, {9.5f, 59.5f, 0, 1}, {39.5f, 59.5f, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad.corners[i].x, corners[i].x) << i;
        EXPECT_FLOAT_EQ(quad.corners[i].y, corners[i].y) << i;
        EXPECT_FLOAT_EQ(quad.corners[i].z, 0) << i;
        EXPECT_FLOAT_EQ(quad.corners[i].rhw, 1) << i;
        EXPECT_FLOAT_EQ(quad.corners[i].u, corners[i].u) << i;
        EXPECT_FLOAT_EQ(quad.corners[i].v, corners[i].v) << i;
        // The alpha argument goes in the top byte over white, so the icon fades without a change
        // of colour.
        EXPECT_EQ(quad.corners[i].diffuse, 0x80FFFFFFu) << i;
    }
    EXPECT_EQ(graphics().stateBlocksBegun, 1);
    EXPECT_EQ(graphics().stateBlocksEnded, 1);
}

TEST_F(IconsTest, NothingIsDrawnOrLoadedWithoutASizeOrAUsableDevice) {
    Ship(SubstituteImage::Filled(128, 128, kRed));
    graphics().lost.insert(device(0xD3D00020));
    struct Case {
        const char* what;
        float w, h;
        uintptr_t device;
    };
    // NaN fails every ordered comparison, so a test written as h <= 0 would let it through; the
    // size has to be proved positive.
    const Case cases[] = {{"w = 0", 0, 10, kDevice},       {"h = 0", 10, 0, kDevice},
                          {"w < 0", -5, 10, kDevice},      {"h is NaN", 10, std::nanf(""), kDevice},
                          {"no device", 10, 10, 0},        {"lost device", 10, 10, 0xD3D00020}};
    for (const Case& c : cases) {
        EXPECT_FALSE(DrawIconSprite(icon, device(c.device), File(), 0, 0, c.w, c.h, 255)) << c.what;
        // A refused draw must not use up the single load, or the icon would stay missing once the
        // size and device are good.
        EXPECT_EQ(icon.loadTried, 0) << c.what;
    }
    EXPECT_TRUE(decoder().opens.empty());
    EXPECT_EQ(graphics().drawCalls, 0);
}

TEST_F(IconsTest, TheFileIsReadOnceAndTheTextureMadeAgainOnANewDevice) {
    Ship(SubstituteImage::Filled(128, 128, kRed));
    ASSERT_TRUE(Draw(icon));
    ASSERT_TRUE(Draw(icon, 50, 50, 8, 8));
    EXPECT_EQ(decoder().opens.size(), 1u);
    EXPECT_EQ(graphics().textures.size(), 1u);
    // The file may go: the pixels are kept.
    decoder().images.clear();
    const Device other = device(0xD3D00030);
    ASSERT_TRUE(Draw(icon, 10, 20, 30, 40, 255, other));
    EXPECT_EQ(decoder().opens.size(), 1u);
    ASSERT_EQ(graphics().textures.size(), 2u);
    // A released texture keeps its entry in the substitute's list, so the old and the new one can
    // still be compared by index.
    EXPECT_TRUE(graphics().textures[0].released);
    EXPECT_FALSE(graphics().textures[1].released);
    EXPECT_EQ(graphics().textures[1].device, other);
    EXPECT_EQ(graphics().textures[1].pixels, graphics().textures[0].pixels);
    EXPECT_EQ(icon.device, other);
    EXPECT_EQ(graphics().quads.back().texture, icon.texture);
    EXPECT_EQ(graphics().quads.back().device, other);
}

// One failure is set at a time, and each draw gets one step further than the last: no texture,
// then a texture without a state block, then a failed draw call, then success.
TEST_F(IconsTest, ATextureOrStateBlockThatFailsIsTriedAgainAtTheNextDraw) {
    Ship(SubstituteImage::Filled(128, 128, kRed));
    graphics().failTextures = true;
    EXPECT_FALSE(Draw(icon));
    EXPECT_EQ(icon.texture, nullptr);
    graphics().failTextures = false;
    graphics().failStateBlocks = true;
    EXPECT_FALSE(Draw(icon));
    EXPECT_NE(icon.texture, nullptr);
    EXPECT_EQ(graphics().drawCalls, 0);
    graphics().failStateBlocks = false;
    graphics().failDrawCall = 1;
    EXPECT_FALSE(Draw(icon));
    // The block opened for the failed draw call is still ended, otherwise the changed device state
    // would leak out. The earlier draw, whose block could not be made, adds nothing to this count.
    EXPECT_EQ(graphics().stateBlocksEnded, 1);
    EXPECT_TRUE(Draw(icon));
    EXPECT_EQ(decoder().opens.size(), 1u);
    // The texture made before the state block failed is kept and used by the later draws.
    EXPECT_EQ(graphics().textures.size(), 1u);
}

}  // namespace
