// Drawing services: the game's Direct3D 9 device, reached through its COM interface, and GDI text
// rasterised into coverage images. The plug-in's drawing logic above them is plain C++; only these
// touch Windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// One corner of a pre-transformed, lit, textured quad: the vertex format XYZRHW | DIFFUSE | TEX1.
struct QuadVertex {
    float x, y, z, rhw;
    uint32_t diffuse;  // A << 24 | R << 16 | G << 8 | B
    float u, v;
};
static_assert(sizeof(QuadVertex) == 28, "the vertex stride Direct3D is given");

// The game's IDirect3DDevice9. A device is named by its pointer, so a device the game made anew
// compares unequal to the old one.
struct Graphics {
    using Device = void*;      // IDirect3DDevice9*
    using Texture = void*;     // IDirect3DTexture9*, made here
    using StateBlock = void*;  // IDirect3DStateBlock9*
    virtual ~Graphics() = default;
    // TestCooperativeLevel is not negative: false while the device is lost.
    virtual bool IsUsable(Device device) = 0;
    // A one-level A8R8G8B8 texture in the managed pool, filled from `pixels` (width × height values,
    // row after row, each A << 24 | R << 16 | G << 8 | B). Null when it cannot be created or locked.
    virtual Texture CreateTexture(Device device, uint32_t width, uint32_t height, const uint32_t* pixels) = 0;
    // The same texture, filled by `fill` while its level 0 is locked: the rows top first, `pitch`
    // bytes apart, pitch · height bytes in all, each texel A << 24 | R << 16 | G << 8 | B. Null when
    // it cannot be created or locked, or when `fill` returns false (the texture is released then).
    virtual Texture CreateFilledTexture(Device device, uint32_t width, uint32_t height,
                                        const std::function<bool(uint8_t* bits, uint32_t pitch)>& fill) = 0;
    virtual void ReleaseTexture(Texture texture) = 0;
    // CreateStateBlock of all device state, captured now. Null when the device refuses one.
    virtual StateBlock BeginStateBlock(Device device) = 0;
    // Applies the captured state back and releases the block.
    virtual void EndStateBlock(StateBlock block) = 0;
    // The fixed-function state for alpha-blended quads of one texture: no shaders, the quad's vertex
    // format, no depth, fog, lighting, culling, alpha test or scissor, all four channels written,
    // texture × vertex colour on stage 0 (stage 1 off), linear filtering, clamped addressing.
    virtual void UseTexturedQuadState(Device device, Texture texture) = 0;
    // After UseTexturedQuadState, inside the same state block: no texture, and stage 0 takes colour
    // and alpha from the vertices alone, for flat and gradient quads.
    virtual void UseUntexturedQuadState(Device device) = 0;
    // DrawPrimitiveUP of the four corners as a two-triangle strip. False when the device refuses.
    virtual bool DrawQuad(Device device, const QuadVertex (&corners)[4]) = 0;
};

// GDI text: a bold, anti-aliased font in a memory device context, measured and drawn in white on
// black into a bitmap whose brightest channel per pixel is the text's coverage.
struct TextRasteriser {
    using Font = void*;
    virtual ~TextRasteriser() = default;
    // A memory device context compatible with the screen with a font of weight 700 and a cell height
    // of `px` pixels in `face`, selected. Null when either cannot be made.
    virtual Font CreateBoldFont(const char16_t* face, int32_t px) = 0;
    // GetTextExtentPoint32W. False when it fails.
    virtual bool Measure(Font font, const std::u16string& text, int32_t& cx, int32_t& cy) = 0;
    // The text drawn at (x, y) into a width × height bitmap; `coverage` gets width × height values,
    // row after row, each the brightest of the pixel's red, green and blue. False when the bitmap
    // cannot be made.
    virtual bool Rasterise(Font font, const std::u16string& text, int32_t x, int32_t y, uint32_t width, uint32_t height,
                           std::vector<uint8_t>& coverage) = 0;
    // Puts the context's old font back and deletes the font and the context.
    virtual void ReleaseFont(Font font) = 0;
};

}  // namespace platform
