// The fixture of the drawing tests: a fresh plug-in over a fresh fake game with the recording
// graphics back-end and rasteriser, the shipped translation table in English, and helpers to read
// what was drawn in screen terms.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/core/catalog.h"
#include "plugin/core/process.h"
#include "plugin/host/game.h"
#include "plugin/media/draw_list.h"
#include "tests/native/runtime_fixture.h"

inline void PrintTo(const UiColour& c, std::ostream* os) {
    *os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ")";
}

// A rectangle as the game's rectangle function got it, in x, y, w, h.
struct DrawnRect {
    float x, y, w, h;
    UiColour colour;
};

class DrawingTest : public RuntimeTest {
protected:
    static constexpr uintptr_t kDevice = 0xD3D00010;

    void SetUp() override {
        RuntimeTest::SetUp();
        Prepare();
    }
    void TearDown() override {
        CheckFaults();
        RuntimeTest::TearDown();
    }
    // A fresh game and plug-in within one test, for tables of cases.
    void Fresh() {
        CheckFaults();
        fakegame::Reset();
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        Prepare();
    }

    void Prepare() {
        UseDataFolder();
        std::ifstream in(std::string(VELMARRA_SOURCE_DIR) + "/data/languages.tsv", std::ios::binary);
        LoadLanguageCatalog(languageCatalog, in);
        plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::English);
        subs->clock.ticks = 500000;
    }
    void CheckFaults() {
        for (const std::string& fault : subs->graphics.faults) ADD_FAILURE() << "graphics fault: " << fault;
        for (const std::string& fault : game().faults) ADD_FAILURE() << "fake game fault: " << fault;
        subs->graphics.faults.clear();
        game().faults.clear();
    }

    platform::SubstituteGraphics& graphics() { return subs->graphics; }
    platform::SubstituteTextRasteriser& raster() { return subs->textRasteriser; }

    // The game's device pointer; 0 = none.
    void UseDevice(uintptr_t device = kDevice) { fakegame::Mem<uint32_t>(fakegame::at::D3DDevice) = device; }

    // The bytes of a colour value as the game reads them: red first in memory.
    static UiColour ColourOf(uint32_t value) {
        return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                static_cast<uint8_t>(value >> 24)};
    }
    std::vector<DrawnRect> Rects() {
        std::vector<DrawnRect> out;
        for (const fakegame::RectDraw& r : game().rects) {
            // The game takes {left, bottom, right, top}.
            out.push_back({r.rect[0], r.rect[3], r.rect[2] - r.rect[0], r.rect[1] - r.rect[3], ColourOf(r.colour)});
        }
        return out;
    }
    size_t CallCount(const std::string& function) { return fakegame::CallsOf(function).size(); }

    // The font state filled with a pattern no pass writes, for comparing it afterwards.
    std::vector<uint8_t> FillFontState() {
        std::vector<uint8_t> bytes(124);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xA0 ^ (i * 7));
        std::memcpy(HostFontState(), bytes.data(), bytes.size());
        return bytes;
    }
    std::vector<uint8_t> FontStateNow() { return {HostFontState(), HostFontState() + 124}; }
};

inline void ExpectRect(const DrawnRect& r, float x, float y, float w, float h, UiColour colour, const char* what) {
    EXPECT_NEAR(r.x, x, 1e-3) << what;
    EXPECT_NEAR(r.y, y, 1e-3) << what;
    EXPECT_NEAR(r.w, w, 1e-3) << what;
    EXPECT_NEAR(r.h, h, 1e-3) << what;
    EXPECT_EQ(r.colour, colour) << what;
}
