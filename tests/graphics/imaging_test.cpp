// The real image decoders under Wine: GDI+ draws the shipped icons (and a wide one written here)
// into the icon's 128 × 128 square, and WIC decodes the shipped pictures and icons, scales a large
// picture with its Fant scaler and refuses what is no picture. Sizes and a few opaque and
// transparent pixels are checked against what the files hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/media/icons.h"
#include "plugin/platform/imaging.h"
#include "plugin/platform/platform.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/platform/win32/imaging.h"
#include "tests/support/plugin_state.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Wine maps drive Z: to the Unix root by default, so the build's source directory has to be an
// absolute Unix path for this to resolve.
fs::path Shipped(const std::string& relative) { return fs::path("Z:" VELMARRA_SOURCE_DIR "/data") / relative; }

// Alpha comes first, so an expected value such as {255, 232, 32, 58} reads as opaque, then red,
// green and blue.
struct Argb {
    int a, r, g, b;
};
// Takes a pixel with alpha in the top byte and blue in the lowest: 0xFFE8203A gives {255, 232, 32,
// 58}.
Argb Split(uint32_t p) { return {int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}; }

// The tolerance applies to alpha as well as to the colours, so 0 demands an exactly transparent or
// exactly opaque pixel.
void ExpectPixel(uint32_t pixel, Argb expected, int tolerance, const std::string& what) {
    const Argb got = Split(pixel);
    EXPECT_NEAR(got.a, expected.a, tolerance) << what;
    if (expected.a == 0) return;  // a transparent pixel's colour is nobody's business
    EXPECT_NEAR(got.r, expected.r, tolerance) << what;
    EXPECT_NEAR(got.g, expected.g, tolerance) << what;
    EXPECT_NEAR(got.b, expected.b, tolerance) << what;
}

// A whole picture through WIC, at its own size or scaled.
struct Decoded {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Rows follow each other without padding. There is no bounds check, so call it only after a
    // successful decode and with x and y inside the picture.
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};
// A scaledWidth of 0 keeps the picture's own size; otherwise both scaled sizes must be given. On
// false, out may already hold a width and height but its pixels are not to be used.
bool DecodeWithWic(const fs::path& file, Decoded& out, uint32_t scaledWidth = 0, uint32_t scaledHeight = 0) {
    platform::PictureDecoder& wic = platform::Win32PictureDecoder();
    platform::PictureDecoder::Picture picture = wic.Open(file, out.width, out.height);
    if (picture == nullptr) return false;
    bool ok = true;
    if (scaledWidth != 0) {
        // Scaling comes before the conversion and the copy, and out takes the scaled size here
        // because the buffer and the row stride below are computed from it.
        ok = wic.Scale(picture, scaledWidth, scaledHeight);
        out.width = scaledWidth;
        out.height = scaledHeight;
    }
    // The short circuit skips the remaining steps after a failure but still falls through to
    // Close.
    ok = ok && wic.Convert(picture);
    if (ok) {
        out.pixels.assign(size_t(out.width) * out.height, 0);
        // The stride and the buffer size are in bytes: at 2048 × 1536 they are 8192 and
        // 12,582,912.
        ok = wic.CopyPixels(picture, reinterpret_cast<uint8_t*>(out.pixels.data()), out.width * 4,
                            out.width * 4 * out.height);
    }
    // Every path after a successful Open ends here; the early return above has no picture to
    // close.
    wic.Close(picture);
    return ok;
}

class ImagingTest : public testing::Test {
protected:
    void SetUp() override {
        platform::UseSubstitutes();
        ResetPluginState();
        // The real decoders are put in place last, so that they stand over whatever the two calls
        // above set up.
        platform::Sys().iconDecoder = &platform::Win32IconDecoder();
        platform::Sys().pictureDecoder = &platform::Win32PictureDecoder();
    }
    void TearDown() override { ResetPluginState(); }
    // A PNG of solid RGBA colour, written with stb.
    static void WritePng(const fs::path& file, int width, int height, uint32_t rgba) {
        // The PNG writer wants the bytes in memory as R, G, B, A. On this little-endian machine
        // red is therefore the lowest byte of the value: 0xFF3070B0 is R 0xB0, G 0x70, B 0x30,
        // opaque.
        std::vector<uint32_t> pixels(size_t(width) * height, rgba);
        // A failed ASSERT leaves only this helper, not the test that called it; the test then
        // fails when it loads the file.
        ASSERT_NE(stbi_write_png(file.string().c_str(), width, height, 4, pixels.data(), width * 4), 0) << file;
    }
    TempDir folder;
};

TEST_F(ImagingTest, GdiPlusDrawsTheShippedIconsIntoTheirSquare) {
    struct Case {
        const char* file;
        Argb centre;  // at (64, 64)
        int topY;     // a second pixel at (64, topY)
        Argb top;
    };
    const Case cases[] = {
        {"heart.png", {255, 232, 32, 58}, 40, {255, 232, 32, 58}},
        {"heartandqmark.png", {255, 255, 255, 255}, 30, {255, 42, 11, 16}},
        {"meeting.png", {255, 243, 165, 49}, 30, {255, 243, 165, 49}},
    };
    for (const Case& c : cases) {
        const fs::path file = Shipped(std::string("assets/") + c.file);
        uint32_t width = 0, height = 0;
        // The decoder is opened directly only to check the size it reports; the pixels are checked
        // through LoadIconPixels below.
        platform::IconDecoder::Image image = platform::Win32IconDecoder().Open(file, width, height);
        ASSERT_NE(image, nullptr) << c.file;
        EXPECT_EQ(width, 128u) << c.file;
        EXPECT_EQ(height, 128u) << c.file;
        platform::Win32IconDecoder().Close(image);

        IconSprite icon;
        ASSERT_TRUE(LoadIconPixels(icon, file)) << c.file;
        // This has to stop the test on failure, since the pixel indexes below rely on the full
        // square of 16,384 entries.
        ASSERT_EQ(icon.pixels.size(), 128u * 128u) << c.file;
        ExpectPixel(icon.pixels[64 * 128 + 64], c.centre, 3, std::string(c.file) + " centre");
        ExpectPixel(icon.pixels[c.topY * 128 + 64], c.top, 3, std::string(c.file) + " top");
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{127, 0}, std::pair{0, 127}, std::pair{127, 127}})
            ExpectPixel(icon.pixels[y * 128 + x], {0, 0, 0, 0}, 0, std::string(c.file) + " corner");
    }
    // GDI+ reads a shipped picture as well; drawn into the square it is 128 wide, centred in height.
    uint32_t width = 0, height = 0;
    platform::IconDecoder::Image picture =
        platform::Win32IconDecoder().Open(Shipped("backgrounds/gtasanandreas9.jpg"), width, height);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);
    platform::Win32IconDecoder().Close(picture);
    IconSprite wide;
    // Fitting 1920 × 1080 to a width of 128 divides by 15, which leaves 72 rows. They start at
    // (128 - 72) / 2 = 28 and end at 99, so row 64 is inside and row 10 is empty.
    ASSERT_TRUE(LoadIconPixels(wide, Shipped("backgrounds/gtasanandreas9.jpg")));
    EXPECT_EQ(Split(wide.pixels[64 * 128 + 64]).a, 255);
    EXPECT_EQ(Split(wide.pixels[10 * 128 + 64]).a, 0);  // above the picture's 72 rows
    // The heart's outline at its point is half transparent.
    IconSprite heart;
    ASSERT_TRUE(LoadIconPixels(heart, Shipped("assets/heart.png")));
    EXPECT_NEAR(Split(heart.pixels[120 * 128 + 64]).a, 143, 12);
}

TEST_F(ImagingTest, AWideIconIsFittedAndCentredByGdiPlus) {
    const fs::path file = folder.path / "wide.png";
    // Twice as wide as the square, so it is halved to 128 × 32 and lies on rows 48 to 79. The rows
    // sampled below keep a small distance from both edges, where scaling may blend the picture
    // with the transparent ground.
    WritePng(file, 256, 64, 0xFF2040E0);  // R 0xE0, G 0x40, B 0x20, opaque
    IconSprite icon;
    ASSERT_TRUE(LoadIconPixels(icon, file));
    for (int row : {50, 64, 77}) ExpectPixel(icon.pixels[row * 128 + 64], {255, 0xE0, 0x40, 0x20}, 2, "inside");
    for (int row : {0, 20, 44, 84, 127}) ExpectPixel(icon.pixels[row * 128 + 64], {0, 0, 0, 0}, 0, "outside");
}

TEST_F(ImagingTest, WhatGdiPlusCannotReadIsAFailedLoad) {
    const fs::path text = folder.path / "not-a-picture.png";
    // The name ends in .png, so it is the content that makes the load fail.
    WriteFileBytes(text, "this is text, not a PNG");
    for (const fs::path& file : {text, folder.path / "missing.png"}) {
        IconSprite icon;
        EXPECT_FALSE(LoadIconPixels(icon, file)) << file;
        // A failed load is still recorded as tried; the empty pixels are what tell it from a
        // successful one.
        EXPECT_EQ(icon.loadTried, 1);
        EXPECT_TRUE(icon.pixels.empty());
    }
}

TEST_F(ImagingTest, WicDecodesTheShippedPicturesAndIcons) {
    for (const char* name : {"gtasanandreas8.jpg", "gtasanandreas9.jpg", "gtasanandreas10.jpg"}) {
        Decoded picture;
        ASSERT_TRUE(DecodeWithWic(Shipped(std::string("backgrounds/") + name), picture)) << name;
        EXPECT_EQ(picture.width, 1920u) << name;
        EXPECT_EQ(picture.height, 1080u) << name;
        // The buffer is zeroed before the copy, so an alpha of 255 at the last pixel also shows
        // that the copy reached the end.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{960, 540}, std::pair{1919, 1079}})
            EXPECT_EQ(Split(picture.at(x, y)).a, 255) << name;  // JPEG: opaque everywhere
    }
    // A few pixels of one picture, as another decoder reads them (JPEG decoders differ a little).
    Decoded sunset;
    ASSERT_TRUE(DecodeWithWic(Shipped("backgrounds/gtasanandreas8.jpg"), sunset));
    ExpectPixel(sunset.at(10, 10), {255, 29, 16, 60}, 6, "(10, 10)");
    ExpectPixel(sunset.at(960, 540), {255, 11, 5, 15}, 6, "(960, 540)");
    ExpectPixel(sunset.at(300, 800), {255, 71, 28, 71}, 6, "(300, 800)");

    Decoded heart;
    ASSERT_TRUE(DecodeWithWic(Shipped("assets/heart.png"), heart));
    EXPECT_EQ(heart.width, 128u);
    EXPECT_EQ(heart.height, 128u);
    // PNG is lossless and nothing is redrawn or scaled here, so the match is exact, where the GDI+
    // test allows a difference of 3.
    ExpectPixel(heart.at(64, 64), {255, 232, 32, 58}, 0, "heart centre");
    ExpectPixel(heart.at(0, 0), {0, 0, 0, 0}, 0, "heart corner");
    EXPECT_EQ(Split(heart.at(64, 120)).a, 143);  // 0.5608 of 255, as stored
}

TEST_F(ImagingTest, WicScalesALargePictureAndRefusesWhatIsNoPicture) {
    const fs::path large = folder.path / "large.png";
    WritePng(large, 4000, 3000, 0xFF3070B0);
    Decoded scaled;
    // Both sides shrink by the same factor, 0.512. As the source is one solid colour, averaging
    // neighbouring pixels must give that colour again, give or take rounding.
    ASSERT_TRUE(DecodeWithWic(large, scaled, 2048, 1536));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1024, 768}, std::pair{2047, 1535}})
        ExpectPixel(scaled.at(x, y), {255, 0xB0, 0x70, 0x30}, 1, "scaled");

    const fs::path text = folder.path / "not-a-picture.jpg";
    WriteFileBytes(text, "this is text, not a JPEG");
    uint32_t w = 0, h = 0;
    // A refused file yields a null picture, so there is nothing to close.
    EXPECT_EQ(platform::Win32PictureDecoder().Open(text, w, h), nullptr);
    EXPECT_EQ(platform::Win32PictureDecoder().Open(folder.path / "missing.jpg", w, h), nullptr);
}

}  // namespace
