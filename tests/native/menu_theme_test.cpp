// The modern pause menu: the picture generator, which files count as pictures and as the game's
// own, the folder listing, the picker with a fixed seed and a failing loader, the background's
// fade, crop and shade bands at a tick, the two frames, and the background and text hooks at the
// game's call sites in the fake game.
#include "plugin/interface/menu_theme.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "plugin/media/text_textures.h"
#include "tests/native/drawing_fixture.h"

namespace fs = std::filesystem;

namespace {

using Device = platform::Graphics::Device;
using fakegame::CallsOf;
using fakegame::CallTarget;
using platform::SubstituteImage;

// The two places in the game whose calls the hooks take over. The tests look up the present target
// of the call there with CallTarget and jump to it, so they go through whatever InstallHooks has
// put in place.
constexpr uint32_t kBackgroundSite = 0x57B9BB;
constexpr uint32_t kTextSite = 0x574001;
constexpr uint32_t kPictureInk = 0xFF406080;

// Shared by all tests here. The pictures live in two places that must not be confused: Ship gives
// the substitute decoder an image, Touch puts a file on disk for the listing. A test that goes
// through both the listing and the loading needs both calls for the same name.
class MenuThemeTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        UseDevice();
        // The folder is named but not created, so a test that touches no file runs with a missing
        // folder and finds no pictures.
        background().folder = plugin.dataFolder / "backgrounds";
    }
    void TearDown() override {
        // Checked after each test, before the base class takes the substitutes down: a decode that
        // was opened and not closed again fails the test that caused it, even if its own
        // expectations held.
        EXPECT_EQ(subs->pictureDecoder.OpenNow(), 0) << "a decode was left open";
        for (const std::string& fault : subs->pictureDecoder.faults) ADD_FAILURE() << "decoder fault: " << fault;
        DrawingTest::TearDown();
    }
    // The process-wide state that the hooks use as well. That is why a test can draw through a
    // call site and then compare the drawn texture with this object's.
    MenuBackground& background() { return menuThemeProcess.menuBackground; }
    // A number dressed up as a device handle; another number makes another device, which is how
    // the tests simulate a lost or a replaced one.
    Device device(uintptr_t d = kDevice) { return reinterpret_cast<Device>(d); }
    fs::path Picture(const std::string& name) { return background().folder / name; }
    // A picture the decoder can read.
    fs::path Ship(const std::string& name, uint32_t width = 16, uint32_t height = 9, uint32_t ink = kPictureInk) {
        // Keyed by the full path, so the folder must be set before this call. A path without an
        // entry here fails to load, which the tests of broken pictures rely on.
        subs->pictureDecoder.images[Picture(name)] = SubstituteImage::Filled(width, height, ink);
        return Picture(name);
    }
    // A file in the pictures folder, for the listing.
    void Touch(const std::string& name) {
        fs::create_directories(background().folder);
        // The content is no picture. That is enough, since the listing goes by the name and the
        // pixels come from the substitute decoder.
        WriteFileBytes(Picture(name), "x");
    }
    bool DrawBackground(float w = 1280, float h = 720, Device on = nullptr) {
        // A null device here means the default one, so a test of drawing without a device has to
        // call DrawMenuBackground itself.
        return DrawMenuBackground(background(), on ? on : device(), w, h);
    }
    // The game's call of the menu background's rectangle, and of one menu text.
    static void BackgroundSite() {
        // The rectangle is given in the game's 640 × 448 menu units. The cast below must match the
        // signature of the hooked call, as the compiler cannot check it through an address.
        const float rect[4] = {0, 448, 640, 0};
        const uint32_t colour = 0xFF000000;
        reinterpret_cast<void (*)(const float*, const uint32_t*)>(CallTarget(kBackgroundSite))(rect, &colour);
    }
    static void TextSite(float x, float y, const char* text) {
        reinterpret_cast<void (*)(float, float, const char*)>(CallTarget(kTextSite))(x, y, text);
    }
    // Vertex colours carry alpha in the top byte: 0x7FFFFFFF gives 127.
    static uint8_t Alpha(const platform::QuadVertex& v) { return static_cast<uint8_t>(v.diffuse >> 24); }
};

// ---- The generator and the files -----------------------------------------------------------------

TEST_F(MenuThemeTest, TheGeneratorIsXorshift32AndNeverStaysAtZero) {
    // Worked for state 1: 1 ^ (1 << 13) = 8193; shifting that right by 17 gives 0 and changes
    // nothing; 8193 ^ (8193 << 5) = 270369. The picker tests below count on these exact numbers,
    // so a change of the generator changes their expected pictures too.
    uint32_t state = 1;
    EXPECT_EQ(NextPictureRandom(state), 270369u);
    EXPECT_EQ(state, 270369u);
    EXPECT_EQ(NextPictureRandom(state), 67634689u);
    EXPECT_EQ(NextPictureRandom(state), 2647435461u);
    // Zero is a fixed point of xorshift: shifting and xoring it gives zero again, and each later
    // pick would be the same. The generator therefore steps from its start value instead.
    uint32_t zero = 0;
    EXPECT_EQ(NextPictureRandom(zero), 0x510C4619u);  // as from the start value
    EXPECT_NE(zero, 0u);
    // The calls above advanced their own local states, so the background still holds its untouched
    // seed.
    EXPECT_EQ(background().rng, kPictureSeedStart);
}

TEST_F(MenuThemeTest, WhichFilesAreTheGamesOwnPictures) {
    struct Case {
        const char* name;
        bool themed;
    };
    // The rule is a prefix of the file name, compared without regard to case. What follows does
    // not matter, not even a missing extension, but nothing may stand before it: "my_" or a
    // leading dot is enough to fail, as is one letter too few.
    const Case cases[] = {
        {"gtasanandreas8.jpg", true},   {"GTASanAndreas.PNG", true},   {"gtasanandreas_1.jpg", true},
        {"GtaSanAndreas.v2.bmp", true}, {"gtasanandreas", true},       {"city.png", false},
        {"gtasanandrea.jpg", false},    {"my_gtasanandreas.jpg", false}, {".gtasanandreas", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsGameThemedPicture(fs::path("/x") / c.name), c.themed) << c.name;
}

TEST_F(MenuThemeTest, TheFolderIsListedOnceIntoThemedAndOtherPictures) {
    // It has a themed name and a picture's extension, so only a check for regular files keeps it
    // out of the list.
    fs::create_directories(background().folder / "gtasanandreas_dir.jpg");  // a folder, not a file
    // The last extension decides, in either case: photo.JPEG counts, x.jpg.txt does not. The .gif
    // shows that a themed name alone is not enough; the extension has to be an accepted one as
    // well.
    for (const char* name : {"gtasanandreas_1.jpg", "GTASanAndreas.PNG", "city.png", "photo.JPEG", "old.bmp",
                             "notes.txt", "gtasanandreas.gif", "README", "x.jpg.txt"})
        Touch(name);
    ScanMenuBackgrounds(background());
    EXPECT_EQ(background().scanned, 1);
    // Compared as sets because the order in which a directory is listed is unspecified.
    auto names = [](const std::vector<fs::path>& list) {
        std::set<std::string> out;
        for (const fs::path& p : list) out.insert(p.filename().string());
        return out;
    };
    EXPECT_EQ(names(background().themedPictures), (std::set<std::string>{"gtasanandreas_1.jpg", "GTASanAndreas.PNG"}));
    EXPECT_EQ(names(background().otherPictures), (std::set<std::string>{"city.png", "photo.JPEG", "old.bmp"}));
    // The lists hold full paths, which the loader can open without knowing the folder.
    for (const fs::path& p : background().themedPictures) EXPECT_EQ(p.parent_path(), background().folder);
}

TEST_F(MenuThemeTest, AFolderThatCannotBeListedIsAnEmptyOne) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& folder);
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}},
        {"a file in the folder's place", [](const fs::path& folder) { WriteFileBytes(folder, "x"); }},
        {"no folder set", nullptr},
    };
    // Fresh starts each case from new state, so the device has to be set again. A null make leaves
    // the folder unset, which is the third case.
    for (const Case& c : cases) {
        Fresh();
        UseDevice();
        if (c.make != nullptr) {
            background().folder = plugin.dataFolder / "backgrounds";
            c.make(background().folder);
        }
        // Directory iterators of std::filesystem throw for a missing path or a plain file unless
        // given an error code. Such an exception must not get out of the scan, which runs while
        // the menu is being drawn.
        EXPECT_NO_THROW(ScanMenuBackgrounds(background())) << c.what;
        // A failed listing counts as done too. The false from the draw below is what makes the
        // background hook fall back to the plain frame.
        EXPECT_EQ(background().scanned, 1) << c.what;
        EXPECT_TRUE(background().themedPictures.empty()) << c.what;
        EXPECT_TRUE(background().otherPictures.empty()) << c.what;
        EXPECT_FALSE(DrawBackground()) << c.what;
    }
}

// ---- The picker ----------------------------------------------------------------------------------

TEST_F(MenuThemeTest, AFixedSeedPicksAFixedPicture) {
    // 270369 % 100 = 69: the themed list; 67634689 % 3 = 1: its second picture.
    background().themedPictures = {Ship("gtasanandreas1.jpg"), Ship("gtasanandreas2.jpg"), Ship("gtasanandreas3.jpg")};
    // With both lists filled, the first random number chooses the list and the second the picture
    // in it. With one list empty no number is spent on the choice, as the next test shows.
    background().otherPictures = {Ship("city.png")};
    background().rng = 1;
    subs->clock.ticks = 777000;
    PickBackgroundPicture(background(), device());
    EXPECT_EQ(background().currentPicture, Picture("gtasanandreas2.jpg"));
    EXPECT_EQ(background().shownTick, 777000u);
    // The state after exactly two steps from seed 1, so the pick used two numbers and no more.
    EXPECT_EQ(background().rng, 67634689u);
    EXPECT_NE(background().picture.texture, nullptr);
    EXPECT_EQ(background().device, nullptr);  // the picker does not take the device over
}

TEST_F(MenuThemeTest, AFailingPictureIsDroppedAndTheNextTryMade) {
    // Only themed pictures, seed 1: index 270369 % 3 = 0 (fails), then 67634689 % 2 = 1 of the two
    // left (fails), then the one left.
    const fs::path a = Picture("gtasanandreas1.jpg"), b = Ship("gtasanandreas2.jpg"), c = Picture("gtasanandreas3.jpg");
    // Only b is known to the decoder; a and c fail to load. After a is dropped the list is {b, c},
    // so index 1 means c.
    background().themedPictures = {a, b, c};
    background().rng = 1;
    PickBackgroundPicture(background(), device());
    EXPECT_EQ(subs->pictureDecoder.opens, (std::vector<fs::path>{a, c, b}));
    EXPECT_EQ(background().currentPicture, b);
    // Failed pictures leave the list for good and are not opened again by later picks. The one
    // that loaded stays in.
    EXPECT_EQ(background().themedPictures, std::vector<fs::path>{b});
}

TEST_F(MenuThemeTest, AfterEightFailedTriesTheOldPictureStaysWithoutANewFade) {
    const fs::path old = Ship("gtasanandreas0.jpg");
    background().themedPictures = {old};
    subs->clock.ticks = 1000;
    PickBackgroundPicture(background(), device());
    const auto texture = background().picture.texture;
    ASSERT_NE(texture, nullptr);
    background().themedPictures.clear();
    // Ten broken files against a limit of eight tries: eight are opened and dropped, two remain.
    // The limit bounds the time one pick can take in a folder full of bad files.
    for (int i = 1; i <= 10; ++i) background().themedPictures.push_back(Picture("broken" + std::to_string(i) + ".jpg"));
    subs->pictureDecoder.opens.clear();
    subs->clock.ticks = 5000;
    PickBackgroundPicture(background(), device());
    EXPECT_EQ(subs->pictureDecoder.opens.size(), 8u);
    EXPECT_EQ(background().themedPictures.size(), 2u);
    // The old texture may be given up only once a new one has loaded. The start tick stays at 1000
    // as well; moving it to 5000 would make the picture already on screen fade in again.
    EXPECT_EQ(background().picture.texture, texture);
    EXPECT_EQ(background().currentPicture, old);
    EXPECT_EQ(background().shownTick, 1000u);
}

TEST_F(MenuThemeTest, TheOtherPicturesComeOneTimeInTwentyAndAloneAlways) {
    // Each pick loads its picture again, so 1 × 1 images keep the 2000 loads below cheap.
    background().themedPictures = {Ship("gtasanandreas_1.jpg", 1, 1)};
    background().otherPictures = {Ship("city.png", 1, 1)};
    // The fixed seed makes the count the same on each run, so the bounds below cannot fail by
    // chance.
    background().rng = 0x2545F491;
    int themed = 0;
    const int picks = 2000;
    for (int i = 0; i < picks; ++i) {
        PickBackgroundPicture(background(), device());
        themed += background().currentPicture == Picture("gtasanandreas_1.jpg");
    }
    // One in twenty leaves 95 in 100, so about 1900 of 2000 picks are themed; the bounds are 1860
    // and 1940. For independent picks the standard deviation is about 10, which leaves roughly
    // four on either side.
    EXPECT_GT(themed, picks * 93 / 100);
    EXPECT_LT(themed, picks * 97 / 100);

    // With no themed picture the one-in-twenty choice falls away and the other list is used for
    // each pick.
    background().themedPictures.clear();
    for (int i = 0; i < 50; ++i) {
        PickBackgroundPicture(background(), device());
        EXPECT_EQ(background().currentPicture, Picture("city.png"));
    }
    // Both lists empty: the picker gives up before it opens anything.
    background().otherPictures.clear();
    subs->pictureDecoder.opens.clear();
    PickBackgroundPicture(background(), device());
    EXPECT_TRUE(subs->pictureDecoder.opens.empty());
}

// ---- The background --------------------------------------------------------------------------------

TEST_F(MenuThemeTest, NoBackgroundWithoutAUsableDevice) {
    // A picture is there to be listed and loaded, so the device alone can be the reason for the
    // refusals below.
    Ship("gtasanandreas1.jpg");
    Touch("gtasanandreas1.jpg");
    graphics().lost.insert(device(0xD3D00020));
    EXPECT_FALSE(DrawMenuBackground(background(), nullptr, 1280, 720));
    EXPECT_FALSE(DrawBackground(1280, 720, device(0xD3D00020)));
    // The device is checked before the folder is listed, so a draw on an unusable device does not
    // use up the one scan.
    EXPECT_EQ(background().scanned, 0);
    EXPECT_EQ(graphics().drawCalls, 0);
}

TEST_F(MenuThemeTest, ThePictureFadesInUnderFourShadeBands) {
    Ship("gtasanandreas1.jpg");
    Touch("gtasanandreas1.jpg");
    subs->clock.ticks = 100000;
    // One call does it all: it lists the folder, picks, loads, and draws the picture and its four
    // bands. At the very start of the fade the quads are drawn too, with alpha 0.
    ASSERT_TRUE(DrawBackground(1280, 720));
    EXPECT_EQ(background().scanned, 1);
    EXPECT_EQ(background().shownTick, 100000u);
    ASSERT_EQ(graphics().quads.size(), 5u);
    EXPECT_EQ(Alpha(graphics().quads[0].corners[0]), 0);  // the fade begins

    // Half way through the fade.
    graphics().quads.clear();
    // 350 ms after the picture was first shown the fade stands at one half. 255 × 0.5 = 127.5 is
    // cut to 127, not rounded; the bands follow the same rule, 215 becoming 107.
    subs->clock.ticks = 100350;
    ASSERT_TRUE(DrawBackground(1280, 720));
    ASSERT_EQ(graphics().quads.size(), 5u);
    const auto& picture = graphics().quads[0];
    EXPECT_EQ(picture.texture, background().picture.texture);
    EXPECT_TRUE(picture.insideStateBlock);
    struct Corner {
        float x, y, u, v;
    };
    // Corners run top left, top right, bottom left, bottom right. The shift by half a pixel makes
    // texels meet pixels, since Direct3D 9 puts pixel centres on whole coordinates.
    const Corner screen[4] = {{-0.5f, -0.5f, 0, 0}, {1279.5f, -0.5f, 1, 0}, {-0.5f, 719.5f, 0, 1}, {1279.5f, 719.5f, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(picture.corners[i].x, screen[i].x) << i;
        EXPECT_FLOAT_EQ(picture.corners[i].y, screen[i].y) << i;
        EXPECT_FLOAT_EQ(picture.corners[i].u, screen[i].u) << i;
        EXPECT_FLOAT_EQ(picture.corners[i].v, screen[i].v) << i;
        EXPECT_EQ(picture.corners[i].diffuse, 127u << 24 | 0xFFFFFFu) << i;
    }
    // The bands: untextured, (5, 5, 4), their alphas faded by a half, left to right or top to bottom.
    struct Band {
        const char* what;
        float left, top, right, bottom;
        uint8_t tl, tr, bl, br;
    };
    // The edges are shares of the screen: 0.2 and 0.66 of the width, 0.16 and 0.84 of the height.
    // Both left bands have alpha 75 where they meet at x = 256, so no seam shows. The top and
    // bottom bands run the full width and darken the left ones further.
    const Band bands[4] = {
        {"left edge", 0, 0, 256, 720, 107, 75, 107, 75},
        {"left middle", 256, 0, 844.8f, 720, 75, 0, 75, 0},
        {"top", 0, 0, 1280, 115.2f, 75, 75, 0, 0},
        {"bottom", 0, 604.8f, 1280, 720, 0, 0, 80, 80},
    };
    for (int i = 0; i < 4; ++i) {
        const Band& band = bands[i];
        const auto& quad = graphics().quads[i + 1];
        EXPECT_EQ(quad.texture, nullptr) << band.what;
        EXPECT_TRUE(quad.insideStateBlock) << band.what;
        EXPECT_NEAR(quad.corners[0].x, band.left - 0.5f, 1e-3) << band.what;
        EXPECT_NEAR(quad.corners[0].y, band.top - 0.5f, 1e-3) << band.what;
        EXPECT_NEAR(quad.corners[3].x, band.right - 0.5f, 1e-3) << band.what;
        EXPECT_NEAR(quad.corners[3].y, band.bottom - 0.5f, 1e-3) << band.what;
        EXPECT_NEAR(quad.corners[1].x, band.right - 0.5f, 1e-3) << band.what;
        EXPECT_NEAR(quad.corners[2].y, band.bottom - 0.5f, 1e-3) << band.what;
        const uint8_t alphas[4] = {band.tl, band.tr, band.bl, band.br};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Alpha(quad.corners[k]), alphas[k]) << band.what << " corner " << k;
            // The fade touches alpha alone; the shade's colour stays the same throughout.
            EXPECT_EQ(quad.corners[k].diffuse & 0xFFFFFF, 0x050504u) << band.what;
        }
    }
    // Two draws so far, one state block each. Every begun block must be ended, or the game would
    // go on with the plugin's render state.
    EXPECT_EQ(graphics().stateBlocksBegun, 2);
    EXPECT_EQ(graphics().stateBlocksEnded, 2);

    // Faded in: the full alphas.
    graphics().quads.clear();
    // 1200 ms into the fade, but 850 ms after the last draw. A gap of more than 1500 ms would
    // count as a menu opened anew and bring the alpha back to 0.
    subs->clock.ticks = 101200;
    ASSERT_TRUE(DrawBackground(1280, 720));
    EXPECT_EQ(Alpha(graphics().quads[0].corners[0]), 255);
    EXPECT_EQ(Alpha(graphics().quads[1].corners[0]), 215);
    EXPECT_EQ(Alpha(graphics().quads[1].corners[1]), 150);
    EXPECT_EQ(Alpha(graphics().quads[4].corners[3]), 160);
}

TEST_F(MenuThemeTest, ThePictureIsCroppedToTheScreensShape) {
    struct Case {
        const char* what;
        uint32_t width, height;
        float w, h;
        float u0, u1, v0, v1;
    };
    // The picture covers the screen and the overhang is cut evenly from both sides. A 4:3 picture
    // drawn 1280 wide is 960 high, of which 720 show: 0.75 of v, from 0.125 to 0.875. A 2:1
    // picture drawn 500 high is 1000 wide, so half of u shows, from 0.25 to 0.75.
    const Case cases[] = {
        {"4:3 on 16:9", 4, 3, 1280, 720, 0, 1, 0.125f, 0.875f},
        {"16:9 on 4:3", 16, 9, 640, 480, 0.125f, 0.875f, 0, 1},
        {"16:9 on 16:9", 1920, 1080, 1920, 1080, 0, 1, 0, 1},
        {"2:1 on 1:1", 2, 1, 500, 500, 0.25f, 0.75f, 0, 1},
    };
    for (const Case& c : cases) {
        Fresh();
        UseDevice();
        background().themedPictures = {Ship("gtasanandreas.png", c.width, c.height)};
        // Marks the folder as listed, so the draw works with the list filled in by hand. The
        // picture exists in the decoder alone, and a scan would not find it.
        background().scanned = 1;
        ASSERT_TRUE(DrawBackground(c.w, c.h)) << c.what;
        const auto& q = graphics().quads[0];
        EXPECT_NEAR(q.corners[0].u, c.u0, 1e-5) << c.what;
        EXPECT_NEAR(q.corners[3].u, c.u1, 1e-5) << c.what;
        EXPECT_NEAR(q.corners[0].v, c.v0, 1e-5) << c.what;
        EXPECT_NEAR(q.corners[3].v, c.v1, 1e-5) << c.what;
        EXPECT_FLOAT_EQ(q.corners[3].x, c.w - 0.5f) << c.what;
        EXPECT_FLOAT_EQ(q.corners[3].y, c.h - 0.5f) << c.what;
    }
}

TEST_F(MenuThemeTest, AMenuAwayForMoreThanOneAndAHalfSecondsGetsANewPickAndFade) {
    background().themedPictures = {Ship("gtasanandreas1.jpg")};
    background().scanned = 1;
    subs->clock.ticks = 10000;
    ASSERT_TRUE(DrawBackground());
    // Back within 1.5 s (exactly 1.5 s included): the same picture, its fade going on.
    subs->clock.ticks = 11500;
    // The quads pile up from draw to draw; without clearing, index 0 would still be the first
    // draw's picture.
    graphics().quads.clear();
    ASSERT_TRUE(DrawBackground());
    EXPECT_EQ(subs->pictureDecoder.opens.size(), 1u);
    EXPECT_EQ(background().shownTick, 10000u);
    EXPECT_EQ(Alpha(graphics().quads[0].corners[0]), 255);
    // Away for 1501 ms: picked again, even the same file, and faded in anew.
    subs->clock.ticks = 13001;
    graphics().quads.clear();
    ASSERT_TRUE(DrawBackground());
    // The second load is the same file: a new pick does not compare it with the picture in use.
    EXPECT_EQ(subs->pictureDecoder.opens.size(), 2u);
    EXPECT_EQ(background().shownTick, 13001u);
    EXPECT_EQ(Alpha(graphics().quads[0].corners[0]), 0);
    // The replaced texture was released, so opening the menu again and again does not pile up
    // textures.
    EXPECT_EQ(graphics().LiveTextures(), 1);
}

TEST_F(MenuThemeTest, ANewDeviceForgetsThePictureAndPicksAgain) {
    background().themedPictures = {Ship("gtasanandreas1.jpg")};
    background().scanned = 1;
    ASSERT_TRUE(DrawBackground());
    const auto first = background().picture.texture;
    // Far below the 1.5 seconds, so the change of device is the only possible cause of the new
    // pick.
    AdvanceTicks(100);
    const Device other = device(0xD3D00030);
    graphics().quads.clear();
    ASSERT_TRUE(DrawBackground(1280, 720, other));
    // Textures belong to the device that made them. The old one has to be released and loaded
    // again on the new device before anything is drawn there.
    EXPECT_TRUE(graphics().Find(first)->released);
    EXPECT_EQ(background().device, other);
    EXPECT_EQ(graphics().Find(background().picture.texture)->device, other);
    EXPECT_EQ(graphics().quads[0].device, other);
    EXPECT_EQ(Alpha(graphics().quads[0].corners[0]), 0);
}

TEST_F(MenuThemeTest, AStateBlockThatFailsDrawsNothing) {
    background().themedPictures = {Ship("gtasanandreas1.jpg")};
    background().scanned = 1;
    // The picture is drawn only inside a state block, which gives the game its render state back.
    // Without one the draw reports false and leaves the device alone.
    graphics().failStateBlocks = true;
    EXPECT_FALSE(DrawBackground());
    EXPECT_EQ(graphics().drawCalls, 0);
}

// ---- The frames --------------------------------------------------------------------------------

TEST_F(MenuThemeTest, ThePlainFrameIsAPanelWithRulesAndABarGraph) {
    // The layout is written in 640 × 448 units and stretched on each axis by itself, here by 3 and
    // about 2.41.
    const float sx = 1920.0f / 640, sy = 1080.0f / 448;
    const DrawList list = BuildPlainMenuFrame(1920, 1080);
    EXPECT_TRUE(list.texts.empty());
    ASSERT_EQ(list.rects.size(), 5u + 18u);
    struct Rect {
        float x, y, w, h;
        UiColour colour;
    };
    // In drawing order, as later rectangles cover earlier ones: the full-screen ground, the panel,
    // the strip at its left edge, the two rules. The bars come last.
    const Rect fixed[5] = {{0, 0, 640, 448, {12, 18, 22, 255}},
                           {16, 16, 608, 414, {21, 29, 34, 255}},
                           {16, 16, 3, 414, {113, 190, 149, 255}},
                           {32, 78, 576, 1, {48, 64, 68, 255}},
                           {32, 403, 576, 1, {48, 64, 68, 255}}};
    for (int i = 0; i < 5; ++i) {
        const RectCmd& r = list.rects[i];
        EXPECT_NEAR(r.x, fixed[i].x * sx, 1e-3) << i;
        EXPECT_NEAR(r.y, fixed[i].y * sy, 1e-3) << i;
        EXPECT_NEAR(r.w, fixed[i].w * sx, 1e-3) << i;
        EXPECT_NEAR(r.h, fixed[i].h * sy, 1e-3) << i;
        EXPECT_EQ(r.colour, fixed[i].colour) << i;
    }
    // Bar i is 12 + (37 i mod 47) high, standing on y = 400.
    const int heights[18] = {12, 49, 39, 29, 19, 56, 46, 36, 26, 16, 53, 43, 33, 23, 13, 50, 40, 30};
    for (int i = 0; i < 18; ++i) {
        const RectCmd& r = list.rects[5 + i];
        EXPECT_NEAR(r.x, (350 + 14 * i) * sx, 1e-3) << "bar " << i;
        EXPECT_NEAR(r.y, (400 - heights[i]) * sy, 1e-3) << "bar " << i;
        EXPECT_NEAR(r.w, 9 * sx, 1e-3) << "bar " << i;
        EXPECT_NEAR(r.h, heights[i] * sy, 1e-3) << "bar " << i;
        EXPECT_EQ(r.colour, (UiColour{28, 40, 43, 255})) << "bar " << i;
    }
}

TEST_F(MenuThemeTest, TheModernFrameHasTwoRulesAnAccentAndAnUntranslatedCaption) {
    // A language other than English is set so that a caption sent through translation could show
    // up as a difference.
    plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::Russian);
    const float sx = 1280.0f / 640, sy = 720.0f / 448;
    const DrawList list = BuildModernMenuFrame(1280, 720);
    ASSERT_EQ(list.rects.size(), 3u);
    ExpectRect({list.rects[0].x, list.rects[0].y, list.rects[0].w, list.rects[0].h, list.rects[0].colour}, 32 * sx,
               78 * sy, 576 * sx, sy, {235, 226, 205, 70}, "upper rule");
    ExpectRect({list.rects[1].x, list.rects[1].y, list.rects[1].w, list.rects[1].h, list.rects[1].colour}, 32 * sx,
               403 * sy, 576 * sx, sy, {235, 226, 205, 70}, "lower rule");
    // It starts at the upper rule's corner and is twice as thick, so it has to come after the rule
    // to lie on top of it.
    ExpectRect({list.rects[2].x, list.rects[2].y, list.rects[2].w, list.rects[2].h, list.rects[2].colour}, 32 * sx,
               78 * sy, 44 * sx, 2 * sy, {196, 52, 42, 230}, "accent");
    ASSERT_EQ(list.texts.size(), 1u);
    const TextCmd& caption = list.texts[0];
    EXPECT_EQ(caption.text, "SAN ANDREAS  /  VELMARRA");
    EXPECT_NEAR(caption.x, 34 * sx, 1e-3);
    EXPECT_NEAR(caption.y, 413 * sy, 1e-3);
    EXPECT_NEAR(caption.width, 400 * sx, 1e-3);
    EXPECT_NEAR(caption.size, 10 * sy, 1e-3);
    EXPECT_EQ(caption.colour, (UiColour{200, 192, 172, 190}));
    EXPECT_EQ(caption.align, TextAlign::Left);
    EXPECT_EQ(caption.shadow, 0);
}

// ---- The background hook ----------------------------------------------------------------------------

TEST_F(MenuThemeTest, TheBackgroundHookFillsTheScreenThenDrawsThePictureAndTheModernFrame) {
    Ship("gtasanandreas1.jpg");
    Touch("gtasanandreas1.jpg");
    // The hooks must be in before the call site is used, since the helper reads the call's target
    // at that moment.
    ASSERT_TRUE(InstallHooks());
    BackgroundSite();
    const auto rects = Rects();
    // The fill and the modern frame's three rectangles. The fill has the hook's own colour, not
    // the black that the game passed in.
    ASSERT_EQ(rects.size(), 4u);
    ExpectRect(rects[0], 0, 0, 1280, 720, {6, 6, 5, 255}, "screen fill");
    ExpectRect(rects[1], 64, 78 * 720.0f / 448, 1152, 720.0f / 448, {235, 226, 205, 70}, "upper rule");
    EXPECT_EQ(graphics().quads.front().texture, background().picture.texture);
    // The caption as a texture text, not translated, without shadow.
    ASSERT_EQ(raster().rasterised.size(), 1u);
    EXPECT_EQ(raster().rasterised[0].text, u"SAN ANDREAS  /  VELMARRA");
    // The picture, its four bands and one quad for the caption. A text with an outline would take
    // nine quads, as the menu texts below do.
    EXPECT_EQ(graphics().quads.size(), 5u + 1u);
    EXPECT_TRUE(game().prints.empty());
}

TEST_F(MenuThemeTest, WithoutAPictureThePlainFrameAndOnATinyScreenNothing) {
    ASSERT_TRUE(InstallHooks());
    BackgroundSite();
    // The screen fill and the plain frame's 5 + 18 rectangles.
    EXPECT_EQ(Rects().size(), 1u + 23u);
    EXPECT_TRUE(graphics().quads.empty());
    EXPECT_TRUE(raster().rasterised.empty());

    // Either side being too small is enough, whatever the other one is. The hook then leaves out
    // even the screen fill.
    for (const auto& [w, h] : {std::pair{319, 720}, std::pair{1280, 199}}) {
        Fresh();
        UseDevice();
        Ship("gtasanandreas1.jpg");
        ASSERT_TRUE(InstallHooks());
        fakegame::SetScreenSize(w, h);
        BackgroundSite();
        EXPECT_TRUE(game().rects.empty()) << w << "x" << h;
        EXPECT_EQ(graphics().drawCalls, 0) << w << "x" << h;
    }
}

// ---- The text hook ------------------------------------------------------------------------------------

class MenuTextTest : public MenuThemeTest {
protected:
    void SetUp() override {
        MenuThemeTest::SetUp();
        ASSERT_TRUE(InstallHooks());
        fakegame::SetScreenSize(1920, 1080);
        Font(1.0f, 0xFFFFFFFF, 0, 0);
    }
    // The game's font state: scale, colour (R, G, B, A from the low byte up) and alignment.
    static void Font(float scale, uint32_t colour, uint8_t centred, uint8_t right) {
        using namespace fakegame;
        // The game's text call carries just a place and a string. Size, colour and alignment are
        // read from this memory, so it has to be written before TextSite is called.
        Mem<float>(at::FontState + font::ScaleX) = scale;
        Mem<uint32_t>(at::FontState + font::Colour) = colour;
        Mem<uint8_t>(at::FontState + font::Centred) = centred;
        Mem<uint8_t>(at::FontState + font::RightAligned) = right;
    }
    // Only alpha needs the cast: the bytes are promoted to int, and 255 << 24 does not fit in a
    // signed 32-bit int. The other shifts stay below 2^24.
    static uint32_t Argb(UiColour c) { return uint32_t{c.a} << 24 | c.r << 16 | c.g << 8 | c.b; }
};

TEST_F(MenuTextTest, TextsTheGameMustPrintArePrintedUnchanged) {
    struct Case {
        const char* what;
        const char* text;
        bool printed;
    };
    // Only characters from 32 to 126 without any tilde are drawn as textures. One character
    // outside that set sends the whole text to the game's own print, escapes and all.
    const Case cases[] = {
        {"a game escape", "~k~~PED_FIREWEAPON~ Fire", true},
        {"a tilde alone", "Resume ~", true},
        {"a byte above 126", "Caf\xC3\xA9", true},
        {"a control byte", "Tab\there", true},
        {"DEL", "x\x7F", true},
        {"empty", "", false},
        {"none", nullptr, false},
    };
    for (const Case& c : cases) {
        Fresh();
        UseDevice();
        ASSERT_TRUE(InstallHooks());
        TextSite(100.5f, 50.25f, c.text);
        EXPECT_TRUE(graphics().quads.empty()) << c.what;
        EXPECT_TRUE(CallsOf("HostFlushText").empty()) << c.what;
        // Empty and null texts are neither printed nor drawn. Leaving the loop round here also
        // keeps the null pointer out of the string comparison below.
        if (!c.printed) {
            EXPECT_TRUE(CallsOf("HostPrintText").empty()) << c.what;
            continue;
        }
        ASSERT_EQ(game().prints.size(), 1u) << c.what;
        EXPECT_EQ(game().prints[0].text, c.text) << c.what;
        EXPECT_FLOAT_EQ(game().prints[0].x, 100.5f) << c.what;
        EXPECT_FLOAT_EQ(game().prints[0].y, 50.25f) << c.what;
    }
}

TEST_F(MenuTextTest, SizeFollowsTheGamesScaleWithinLimitsAndLargeTextIsUpperCase) {
    // The height is 20 pixels times the game's scale, held within the limits and then rounded:
    // 1.375 gives 27.5 and so 28, while 5.0 gives 100, cut to 86.8 and so 87. Capitals begin
    // between scales 1.375 and 1.4375. They do not go by the share of the screen: 20 pixels at
    // height 448 stay in lower case.
    struct Case {
        float scale;
        int32_t height;
        int32_t px;
        const char16_t* drawn;
    };
    // Limits 9·h/448 and 36·h/448: at 1080 pixels 21.7 and 86.8.
    const Case cases[] = {
        {1.5f, 1080, 30, u"RESUME GAME"},     {0.5f, 1080, 22, u"Resume game"},
        {1.375f, 1080, 28, u"Resume game"},   {1.4375f, 1080, 29, u"RESUME GAME"},
        {5.0f, 1080, 87, u"RESUME GAME"},     {1.0f, 448, 20, u"Resume game"},
        {0.1f, 448, 9, u"Resume game"},
    };
    for (const Case& c : cases) {
        Fresh();
        UseDevice();
        ASSERT_TRUE(InstallHooks());
        fakegame::SetScreenSize(1920, c.height);
        Font(c.scale, 0xFFFFFFFF, 0, 0);
        TextSite(100, 50, "Resume game");
        ASSERT_EQ(raster().fonts.size(), 1u) << c.scale;
        EXPECT_EQ(raster().fonts[0].px, c.px) << c.scale;
        ASSERT_EQ(raster().rasterised.size(), 1u) << c.scale;
        EXPECT_EQ(raster().rasterised[0].text, c.drawn) << c.scale;
        EXPECT_TRUE(game().prints.empty()) << c.scale;
    }
}

TEST_F(MenuTextTest, TwoWarmColoursByTheGamesBrightnessWithItsAlpha) {
    struct Case {
        uint32_t game;  // A B G R from the high byte down
        UiColour drawn;
    };
    // One channel of 200 or more is enough for the bright colour; an average would not do, since
    // red 200 with green 10 and blue 0 counts as bright. Alpha plays no part in the choice and is
    // carried over, so a transparent text is still drawn, with alpha 0.
    const Case cases[] = {
        {0xFFFFFFFF, {245, 238, 220, 255}}, {0x80000AC8, {245, 238, 220, 128}},  // red 200
        {0x40C70000, {158, 151, 135, 64}},  {0xFF969696, {158, 151, 135, 255}},  // blue 199; grey 150
        {0x00C80000, {245, 238, 220, 0}},                                        // blue 200, transparent
    };
    for (const Case& c : cases) {
        Fresh();
        UseDevice();
        ASSERT_TRUE(InstallHooks());
        fakegame::SetScreenSize(1920, 1080);
        Font(1.0f, c.game, 0, 0);
        TextSite(100, 50, "Options");
        ASSERT_EQ(graphics().quads.size(), 9u) << std::hex << c.game;  // outline, then the text
        EXPECT_EQ(graphics().quads[8].corners[0].diffuse, Argb(c.drawn)) << std::hex << c.game;
        // The outline takes the text's alpha, so both fade together.
        EXPECT_EQ(graphics().quads[0].corners[0].diffuse, Argb({8, 7, 6, c.drawn.a})) << std::hex << c.game;
    }
}

TEST_F(MenuTextTest, TheGamesAlignmentSaysWhereTheBoxLies) {
    // "Options" measures 7 × 10 × scale in the fake game's font: 70 pixels at scale 1.
    struct Case {
        const char* what;
        uint8_t centred, right;
        float boxLeft;
    };
    // The game's x is the left edge, the centre or the right edge of the box, which puts a 70
    // pixel box at 500, 465 or 430. With both flags set, centring is used.
    const Case cases[] = {{"left", 0, 0, 500}, {"centred", 1, 0, 500 - 35}, {"right", 0, 1, 500 - 70},
                          {"centred wins", 1, 1, 500 - 35}};
    for (const Case& c : cases) {
        Fresh();
        UseDevice();
        ASSERT_TRUE(InstallHooks());
        fakegame::SetScreenSize(1920, 1080);
        Font(1.0f, 0xFFFFFFFF, c.centred, c.right);
        TextSite(500, 60, "Options");
        ASSERT_EQ(graphics().quads.size(), 9u) << c.what;
        const auto& texture = graphics().textures.back();
        // The text is drawn no wider than the game measured it: a wider texture is squeezed into
        // the 70 pixels, a narrower one keeps its width.
        const float drawn = std::min<float>(texture.width, 70);
        float left = c.boxLeft;
        // The room left over goes by the alignment. For a texture 60 wide, centred text moves 5 to
        // the right, to 470, and right-aligned text 10, to 440, so that its right edge stays at
        // 500.
        if (c.centred) left += (70 - drawn) * 0.5f;
        else if (c.right) left += 70 - drawn;
        EXPECT_FLOAT_EQ(graphics().quads[8].corners[0].x, left - 0.5f) << c.what;
        EXPECT_FLOAT_EQ(graphics().quads[8].corners[1].x, left + drawn - 0.5f) << c.what;
        EXPECT_FLOAT_EQ(graphics().quads[8].corners[0].y, 60 - 0.5f) << c.what;
    }
}

TEST_F(MenuTextTest, TheGamesPendingTextsGoFirstAndWithoutADeviceTheGamePrintsTheText) {
    Font(1.5f, 0xFFFFFFFF, 1, 0);
    TextSite(300, 40, "Start game");
    // Texts the game has queued are flushed before the plugin draws its own, which keeps the order
    // in which the game asked for them.
    ASSERT_EQ(CallsOf("HostFlushText").size(), 1u);
    EXPECT_EQ(graphics().quads.size(), 9u);
    // No device: the game's print of the unchanged text at the unchanged place, after the flush.
    UseDevice(0);
    TextSite(300, 40, "Start game");
    // The flush happens before it is known whether the plugin can draw, so the path without a
    // device flushes as well.
    EXPECT_EQ(CallsOf("HostFlushText").size(), 2u);
    ASSERT_EQ(game().prints.size(), 1u);
    EXPECT_EQ(game().prints[0].text, "Start game");
    EXPECT_FLOAT_EQ(game().prints[0].x, 300);
    EXPECT_FLOAT_EQ(game().prints[0].y, 40);
    // A copy of the call log, searched from its end for the last flush and the last print. The
    // distance from the end is smaller for the later call.
    const auto calls = game().calls;
    const auto flush = std::find_if(calls.rbegin(), calls.rend(), [](auto& c) { return c.function == "HostFlushText"; });
    const auto print = std::find_if(calls.rbegin(), calls.rend(), [](auto& c) { return c.function == "HostPrintText"; });
    EXPECT_LT(print - calls.rbegin(), flush - calls.rbegin());  // the print came after the flush
}

}  // namespace
