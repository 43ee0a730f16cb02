// Test stand-ins for the drawing services: a recording Direct3D device and a GDI rasteriser with a
// simple, predictable glyph metric. Both can be told to fail at each step the plug-in relies on.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "plugin/platform/graphics.h"

namespace platform {

struct SubstituteGraphics : Graphics {
    struct TextureRecord {
        Device device;
        uint32_t width, height;
        std::vector<uint32_t> pixels;
        bool released = false;
    };
    // One drawn quad, with the texture (null for an untextured one) and whether a state block was
    // open around it.
    struct QuadRecord {
        Device device;
        Texture texture;
        QuadVertex corners[4];
        bool insideStateBlock;
    };

    // Steering.
    std::set<Device> lost;         // devices whose TestCooperativeLevel is negative
    bool failTextures = false;     // CreateTexture and CreateFilledTexture fail (creation or lock)
    bool failStateBlocks = false;  // CreateStateBlock fails
    int failDrawCall = 0;          // the n-th DrawQuad (1-based, counted over the whole test) fails; 0 none
    bool recordQuads = true;       // off: quads are only counted (benchmarks)
    // The row pitch CreateFilledTexture locks with: wider than the rows, as drivers may lock, so that
    // a fill that ignores the pitch shows.
    uint32_t pitchPadding = 12;

    // What was done.
    std::vector<TextureRecord> textures;  // handle = index + 1
    std::vector<QuadRecord> quads;
    int drawCalls = 0;
    int stateBlocksBegun = 0, stateBlocksEnded = 0;
    std::vector<std::string> faults;  // misuse: a released texture used, a block ended twice, ...

    bool IsUsable(Device device) override;
    Texture CreateTexture(Device device, uint32_t width, uint32_t height, const uint32_t* pixels) override;
    Texture CreateFilledTexture(Device device, uint32_t width, uint32_t height,
                                const std::function<bool(uint8_t* bits, uint32_t pitch)>& fill) override;
    void ReleaseTexture(Texture texture) override;
    StateBlock BeginStateBlock(Device device) override;
    void EndStateBlock(StateBlock block) override;
    void UseTexturedQuadState(Device device, Texture texture) override;
    void UseUntexturedQuadState(Device device) override;
    bool DrawQuad(Device device, const QuadVertex (&corners)[4]) override;

    // The record of a texture handle; null for a handle it never gave.
    TextureRecord* Find(Texture texture);
    int LiveTextures() const;

private:
    Texture current_ = nullptr;  // the texture of the quad state in use
    bool untextured_ = false;    // the quad state in use draws without a texture
    bool openBlock_ = false;
};

// Every UTF-16 unit but the blank is a glyph of px/2 by px pixels (at least 1 wide), a blank an
// advance of px/2: a text of n units measures n·max(1, px/2) by px. A glyph is drawn as a box of full
// coverage inside its cell, 1 pixel in from each side.
struct SubstituteTextRasteriser : TextRasteriser {
    struct FontRecord {
        std::u16string face;
        int32_t px;
        bool released = false;
    };
    struct RasteriseRecord {
        Font font;
        std::u16string text;
        int32_t x, y;
        uint32_t width, height;
    };

    // Steering.
    bool failFonts = false;
    bool failMeasure = false;
    bool failBitmaps = false;
    bool throwOnFont = false;                                       // CreateBoldFont throws std::bad_alloc
    std::map<std::u16string, std::pair<int32_t, int32_t>> extents;  // measured size of a given text

    // What was done.
    std::vector<FontRecord> fonts;  // handle = index + 1
    std::vector<RasteriseRecord> rasterised;

    Font CreateBoldFont(const char16_t* face, int32_t px) override;
    bool Measure(Font font, const std::u16string& text, int32_t& cx, int32_t& cy) override;
    bool Rasterise(Font font, const std::u16string& text, int32_t x, int32_t y, uint32_t width, uint32_t height,
                   std::vector<uint8_t>& coverage) override;
    void ReleaseFont(Font font) override;

    FontRecord* Find(Font font);
    int LiveFonts() const;
};

}  // namespace platform
