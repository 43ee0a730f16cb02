// Pictures: the size a picture is decoded at, the decode into a texture with the locked pitch, and
// every failure, after which the old picture stays and nothing of the decode is left open.
#include "plugin/media/pictures.h"

#include <string>
#include <vector>

#include "tests/native/drawing_fixture.h"

namespace {

using Device = platform::Graphics::Device;
using platform::SubstituteImage;

// Each test puts images into the substitute decoder under a path, loads that path through
// LoadPictureTexture, then reads the result back from the substitute graphics. The key in the
// images map and the path given to the loader must match, so both come from File.
class PicturesTest : public DrawingTest {
protected:
    platform::SubstitutePictureDecoder& decoder() { return subs->pictureDecoder; }
    Device device() { return reinterpret_cast<Device>(kDevice); }
    std::filesystem::path File(const char* name = "city.jpg") { return plugin.dataFolder / "backgrounds" / name; }
    // Runs after each test, even one that an ASSERT ended early, so a decode left open on an early
    // exit is still reported.
    void TearDown() override {
        EXPECT_EQ(decoder().OpenNow(), 0) << "a decode was left open";
        for (const std::string& fault : decoder().faults) ADD_FAILURE() << "decoder fault: " << fault;
        DrawingTest::TearDown();
    }
    // A picture whose every pixel tells where it lies.
    static SubstituteImage Numbered(uint32_t width, uint32_t height) {
        SubstituteImage image{width, height, {}};
        // Row by row, the low bits hold y * width + x under a full top byte: in a 5 by 3 picture
        // the second row starts at 0xFF000005. A row copied to the wrong offset therefore shows up
        // as a wrong number.
        for (uint32_t i = 0; i < width * height; ++i) image.pixels.push_back(0xFF000000u | i);
        return image;
    }
};

TEST_F(PicturesTest, TheLongerSideIsAtMost2048AndNoSideBelowOne) {
    struct Case {
        uint32_t width, height;
        PictureSize target;
    };
    // The shorter side is scaled by the same ratio and rounded down, then raised to 1 if it
    // reaches zero: 2049 by 10 gives 10 * 2048 / 2049 = 9.99, so 9, while 1 by 5000 gives 0.4, so
    // 1. Sizes within the limit are not enlarged.
    const Case cases[] = {
        {4000, 3000, {2048, 1536}}, {1, 5000, {1, 2048}},     {5000, 1, {2048, 1}},
        {4096, 2048, {2048, 1024}}, {2048, 2048, {2048, 2048}}, {2049, 10, {2048, 9}},
        {1920, 1080, {1920, 1080}}, {3, 7, {3, 7}},            {16384, 12288, {2048, 1536}},
    };
    for (const Case& c : cases) {
        const PictureSize got = PictureTargetSize(c.width, c.height);
        EXPECT_EQ(got.width, c.target.width) << c.width << "x" << c.height;
        EXPECT_EQ(got.height, c.target.height) << c.width << "x" << c.height;
    }
}

TEST_F(PicturesTest, APictureBecomesATextureRowByRowThroughTheLockedPitch) {
    decoder().images[File()] = Numbered(5, 3);
    PictureTexture picture;
    ASSERT_TRUE(LoadPictureTexture(picture, device(), File()));
    ASSERT_NE(picture.texture, nullptr);
    EXPECT_EQ(picture.width, 5u);
    EXPECT_EQ(picture.height, 3u);
    // Both sides are under 2048, so the scaler must not be asked at all.
    EXPECT_TRUE(decoder().scales.empty());
    const auto* texture = graphics().Find(picture.texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->device, device());
    EXPECT_EQ(texture->pixels, Numbered(5, 3).pixels);
    EXPECT_EQ(decoder().opens, std::vector<std::filesystem::path>{File()});
}

TEST_F(PicturesTest, ALargePictureIsScaledOnDecode) {
    // One flat colour keeps its value through scaling, so the last pixel can be checked without
    // knowing how the scaler mixes its neighbours.
    decoder().images[File()] = SubstituteImage::Filled(4096, 2048, 0xFF336699);
    PictureTexture picture;
    ASSERT_TRUE(LoadPictureTexture(picture, device(), File()));
    ASSERT_EQ(decoder().scales.size(), 1u);
    EXPECT_EQ(decoder().scales[0], std::make_pair(2048u, 1024u));
    EXPECT_EQ(picture.width, 2048u);
    EXPECT_EQ(picture.height, 1024u);
    const auto* texture = graphics().Find(picture.texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 2048u);
    EXPECT_EQ(texture->pixels[2048u * 1024u - 1], 0xFF336699u);
}

// Failed scaling is not a failed load: the call still returns true, and the texture may then be
// wider than 2048.
TEST_F(PicturesTest, AScalerThatFailsLeavesThePictureAtItsOwnSize) {
    decoder().images[File()] = Numbered(2100, 10);
    decoder().failScale = true;
    PictureTexture picture;
    ASSERT_TRUE(LoadPictureTexture(picture, device(), File()));
    ASSERT_EQ(decoder().scales.size(), 1u);
    EXPECT_EQ(decoder().scales[0], std::make_pair(2048u, 9u));
    EXPECT_EQ(picture.width, 2100u);
    EXPECT_EQ(picture.height, 10u);
    EXPECT_EQ(graphics().Find(picture.texture)->pixels, Numbered(2100, 10).pixels);
}

TEST_F(PicturesTest, EveryFailureKeepsTheOldPictureAndLeavesNothingOpen) {
    struct Case {
        const char* what;
        SubstituteImage image;
        void (*steer)(platform::Substitutes&);
    };
    // The images with a bad size carry no pixels, so they must be refused on the declared size
    // alone. 16384 is the largest side accepted; 16385 is one past it.
    const Case cases[] = {
        {"missing file", {}, [](platform::Substitutes& s) { s.pictureDecoder.images.clear(); }},
        {"decoder fails", Numbered(4, 4), [](platform::Substitutes& s) { s.pictureDecoder.failOpen = true; }},
        {"zero width", {0, 4, {}}, [](platform::Substitutes&) {}},
        {"zero height", {4, 0, {}}, [](platform::Substitutes&) {}},
        {"declared wider than 16384", {16385, 4, {}}, [](platform::Substitutes&) {}},
        {"declared taller than 16384", {4, 16385, {}}, [](platform::Substitutes&) {}},
        {"conversion fails", Numbered(4, 4), [](platform::Substitutes& s) { s.pictureDecoder.failConvert = true; }},
        {"copy fails", Numbered(4, 4), [](platform::Substitutes& s) { s.pictureDecoder.failCopy = true; }},
        {"texture or lock fails", Numbered(4, 4), [](platform::Substitutes& s) { s.graphics.failTextures = true; }},
    };
    for (const Case& c : cases) {
        Fresh();
        decoder().images[File("old.jpg")] = Numbered(2, 2);
        PictureTexture picture;
        ASSERT_TRUE(LoadPictureTexture(picture, device(), File("old.jpg")));
        const PictureTexture old = picture;
        decoder().images[File()] = c.image;
        // Steered only after the old picture has loaded, because the same switches would make that
        // load fail too, and the first case empties the whole image map.
        c.steer(*subs);
        EXPECT_FALSE(LoadPictureTexture(picture, device(), File())) << c.what;
        EXPECT_EQ(picture.texture, old.texture) << c.what;
        EXPECT_EQ(picture.width, 2u) << c.what;
        EXPECT_EQ(picture.height, 2u) << c.what;
        EXPECT_FALSE(graphics().Find(old.texture)->released) << c.what;
        // One live texture means the old one survived and a failed attempt left no second one
        // behind.
        EXPECT_EQ(graphics().LiveTextures(), 1) << c.what;
        EXPECT_EQ(decoder().OpenNow(), 0) << c.what;
        // The 16385 cases would need scaling if they got that far, so an empty list shows they
        // were turned away earlier.
        EXPECT_TRUE(decoder().scales.empty()) << c.what;
    }
}

TEST_F(PicturesTest, ANewPictureReplacesAndReleasesTheOldTexture) {
    decoder().images[File("a.jpg")] = Numbered(2, 2);
    decoder().images[File("b.jpg")] = Numbered(3, 1);
    PictureTexture picture;
    ASSERT_TRUE(LoadPictureTexture(picture, device(), File("a.jpg")));
    // The handle is kept here because the second load overwrites picture.texture; the substitute
    // can still look up a released texture by it.
    const auto first = picture.texture;
    ASSERT_TRUE(LoadPictureTexture(picture, device(), File("b.jpg")));
    EXPECT_TRUE(graphics().Find(first)->released);
    EXPECT_NE(picture.texture, first);
    EXPECT_EQ(picture.width, 3u);
    EXPECT_EQ(picture.height, 1u);
    EXPECT_EQ(graphics().LiveTextures(), 1);
}

}  // namespace
