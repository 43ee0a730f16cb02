// The status panel: its rectangles and texts in screen pixels at two screen sizes, the honor bar
// centred on zero with its label, and the statistics' bars kept within empty and full.
#include "plugin/interface/status_panel.h"

#include <string>

#include "tests/native/drawing_fixture.h"

namespace {

// Expected colours are written out here as red, green, blue, alpha, so a change to the panel's own
// palette fails these tests until both sides agree.
constexpr UiColour kPanel{17, 23, 28, 244};
constexpr UiColour kAccent{163, 213, 172, 255};
constexpr UiColour kLabel{239, 239, 226, 255};
constexpr UiColour kBarBack{47, 59, 67, 255};
constexpr UiColour kLoss{210, 112, 102, 255};

class StatusPanelTest : public DrawingTest {};

// Repacks the command's fields into the rectangle type ExpectRect takes; `what` names the
// rectangle in a failure.
void ExpectCmd(const RectCmd& r, float x, float y, float w, float h, UiColour colour, const std::string& what) {
    ExpectRect({r.x, r.y, r.w, r.h, r.colour}, x, y, w, h, colour, what.c_str());
}

// Positions and sizes may differ by a thousandth of a pixel, while text and colour must match
// exactly. Left alignment and no shadow are required of each text passed in.
void ExpectText(const TextCmd& t, float x, float y, float width, float size, const std::string& text, UiColour colour) {
    EXPECT_NEAR(t.x, x, 1e-3) << text;
    EXPECT_NEAR(t.y, y, 1e-3) << text;
    EXPECT_NEAR(t.width, width, 1e-3) << text;
    EXPECT_NEAR(t.size, size, 1e-3) << text;
    EXPECT_EQ(t.text, text);
    EXPECT_EQ(t.colour, colour) << text;
    EXPECT_EQ(t.align, TextAlign::Left) << text;
    EXPECT_EQ(t.shadow, 0) << text;
}

TEST_F(StatusPanelTest, At1280By720) {
    // The statistics run from 0 to 1000, and these five cover half, above the top, below zero,
    // zero and one short of full.
    const DrawList list = BuildStatusPanel(45, {500, 1500, -5, 0, 999}, 1280, 720);
    // An assert, not an expect: the indexing below would run past the end of a shorter list.
    ASSERT_EQ(list.rects.size(), 15u);
    ExpectCmd(list.rects[0], 24, 330, 304, 224, kPanel, "panel");
    ExpectCmd(list.rects[1], 24, 330, 3, 224, kAccent, "accent");
    ExpectCmd(list.rects[2], 184, 378, 126, 7, kBarBack, "honor bar");
    // Honor 45 of 100 fills 45% of the 63-pixel right half: 0.45 * 63 = 28.35, starting at the
    // centre, 184 + 63 = 247.
    ExpectCmd(list.rects[3], 247, 378, 28.35f, 7, kAccent, "honor fill");
    ExpectCmd(list.rects[4], 247, 376, 1, 11, kLabel, "centre mark");
    const float rowY[5] = {402, 430, 458, 486, 514};
    // Each fill is value / 1000 * 126 after clamping: 500 gives 63, 1500 stops at 126, -5 gives 0
    // and 999 gives 125.874.
    const float fill[5] = {63, 126, 0, 0, 125.874f};
    for (int i = 0; i < 5; ++i) {
        // Background and fill alternate from index 5, so statistic i owns 5 + 2i and 6 + 2i. An
        // empty bar still adds its zero-width fill, which keeps these indices fixed.
        ExpectCmd(list.rects[5 + 2 * i], 184, rowY[i] + 4, 126, 7, kBarBack, "bar " + std::to_string(i));
        ExpectCmd(list.rects[6 + 2 * i], 184, rowY[i] + 4, fill[i], 7, kAccent, "fill " + std::to_string(i));
    }

    ASSERT_EQ(list.texts.size(), 7u);
    ExpectText(list.texts[0], 40, 343, 272, 16, "CJ's Vitals", kAccent);
    ExpectText(list.texts[1], 40, 374, 140, 13, "Honor  +45", kLabel);
    const char* labels[5] = {"Stamina", "Muscle", "Fat", "Lung Capacity", "Sex Appeal"};
    for (int i = 0; i < 5; ++i) ExpectText(list.texts[2 + i], 40, rowY[i], 140, 13, labels[i], kLabel);
}

TEST_F(StatusPanelTest, At1920By1080EverythingScalesByOneAndAHalf) {
    // Stamina sits exactly at its maximum here, so its fill must equal the full 189-pixel
    // background.
    const DrawList list = BuildStatusPanel(45, {1000, 0, 0, 0, 0}, 1920, 1080);
    ASSERT_EQ(list.rects.size(), 15u);
    ExpectCmd(list.rects[0], 36, 495, 456, 336, kPanel, "panel");
    ExpectCmd(list.rects[1], 36, 495, 4.5f, 336, kAccent, "accent");
    ExpectCmd(list.rects[2], 276, 567, 189, 10.5f, kBarBack, "honor bar");
    ExpectCmd(list.rects[3], 370.5f, 567, 42.525f, 10.5f, kAccent, "honor fill");
    ExpectCmd(list.rects[4], 370.5f, 564, 1.5f, 16.5f, kLabel, "centre mark");
    ExpectCmd(list.rects[5], 276, 609, 189, 10.5f, kBarBack, "stamina bar");
    ExpectCmd(list.rects[6], 276, 609, 189, 10.5f, kAccent, "stamina fill");
    ExpectText(list.texts[0], 60, 514.5f, 408, 24, "CJ's Vitals", kAccent);
    ExpectText(list.texts[1], 60, 561, 210, 19.5f, "Honor  +45", kLabel);
    ExpectText(list.texts[6], 60, 771, 210, 19.5f, "Sex Appeal", kLabel);
    // The last bar ends 195 base units below the top, the panel 224.
    EXPECT_FLOAT_EQ(list.rects[14].y + list.rects[14].h, 495 + 195 * 1.5f);
}

TEST_F(StatusPanelTest, HonorBarAndLabel) {
    // `x` and `w` describe the fill alone. A negative honor grows leftwards from 247, so -1 starts
    // at 247 - 0.63 = 246.37.
    struct Case {
        int32_t honor;
        const char* label;
        float x, w;
        UiColour colour;
    };
    const Case cases[] = {
        {-100, "Honor  -100", 184, 63, kLoss},  // the whole left half, with a hyphen-minus
        {-1, "Honor  -1", 246.37f, 0.63f, kLoss},
        {0, "Honor  0", 247, 0, kAccent},  // nothing but the centre mark shows
        {1, "Honor  +1", 247, 0.63f, kAccent},
        {45, "Honor  +45", 247, 28.35f, kAccent},
        {250, "Honor  +250", 247, 63, kAccent},  // the stored number, a full bar
        {-250, "Honor  -250", 184, 63, kLoss},
    };
    for (const Case& c : cases) {
        const DrawList list = BuildStatusPanel(c.honor, {0, 0, 0, 0, 0}, 1280, 720);
        // The label keeps the unclamped number even where the fill stops at 63 pixels.
        EXPECT_EQ(list.texts[1].text, c.label);
        ExpectCmd(list.rects[3], c.x, 378, c.w, 7, c.colour, c.label);
        // The centre mark must stay put whatever the sign or size of honor.
        ExpectCmd(list.rects[4], 247, 376, 1, 11, kLabel, c.label);
    }
}

TEST_F(StatusPanelTest, LabelsFollowTheInterfaceLanguage) {
    // Set before the build, because the texts are chosen while the list is built.
    plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::Spanish);
    const DrawList list = BuildStatusPanel(-7, {0, 0, 0, 0, 0}, 1280, 720);
    EXPECT_EQ(list.texts[0].text, "Estado de CJ");
    EXPECT_EQ(list.texts[1].text, "Honor  -7");
    // The escapes are the two UTF-8 bytes of the accented u. The hex escape ends at the "s", which
    // is no hex digit.
    EXPECT_EQ(list.texts[3].text, "M\xC3\xBAsculo");
}

}  // namespace
