/*
 * Keeps textures, fonts and drawn quads as plain records that can be examined after the drawing is
 * done. Handles are positions in growing vectors, and a release only marks the record, so use
 * after release can be recognised. On the device side, quad state must be chosen before a draw,
 * and ending a state block forgets it; calls out of order add text to `faults` instead of
 * stopping. On the text side, measuring and rasterising share one advance per character, so boxes
 * land where the measured size predicts.
 */
#include "plugin/platform/substitute/graphics.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform {
namespace {

// Adding one keeps index 0 from becoming a null handle, which means failure.
template <typename Handle>
Handle HandleOf(size_t index) {
    return reinterpret_cast<Handle>(static_cast<uintptr_t>(index + 1));
}

// Reverses HandleOf: handle 3 gives records[2], while null or a number past the end gives null.
// The pointer lasts only until the vector next grows.
template <typename Record, typename Handle>
Record* RecordOf(std::vector<Record>& records, Handle handle) {
    const uintptr_t n = reinterpret_cast<uintptr_t>(handle);
    return n >= 1 && n <= records.size() ? &records[n - 1] : nullptr;
}

// Halving 1 px gives 0, which would stack all glyphs on one spot, hence the minimum of 1.
int32_t Advance(int32_t px) { return std::max(1, px / 2); }

}  // namespace

// ---- Graphics ----------------------------------------------------------------------------------

bool SubstituteGraphics::IsUsable(Device device) { return device != nullptr && lost.count(device) == 0; }

Graphics::Texture SubstituteGraphics::CreateTexture(Device device, uint32_t width, uint32_t height,
                                                    const uint32_t* pixels) {
    if (failTextures) return nullptr;
    // `pixels` must hold width × height values, which are copied. Widening before the
    // multiplication keeps a large product from wrapping at 32 bits.
    textures.push_back({device, width, height, std::vector<uint32_t>(pixels, pixels + size_t{width} * height)});
    return HandleOf<Texture>(textures.size() - 1);
}

Graphics::Texture SubstituteGraphics::CreateFilledTexture(
    Device device, uint32_t width, uint32_t height, const std::function<bool(uint8_t* bits, uint32_t pitch)>& fill) {
    if (failTextures) return nullptr;
    const uint32_t pitch = width * 4 + pitchPadding;
    // The filler byte makes pixels that `fill` never wrote stand out from zeroed ones. With width
    // 10 and padding 12, each row takes 52 bytes, of which 40 are pixels.
    std::vector<uint8_t> locked(size_t{pitch} * height, 0xEE);
    const bool filled = fill(locked.data(), pitch);
    TextureRecord record{device, width, height, std::vector<uint32_t>(size_t{width} * height)};
    for (uint32_t row = 0; row < height; ++row)
        std::memcpy(&record.pixels[size_t{row} * width], &locked[size_t{row} * pitch], size_t{width} * 4);
    // A failed fill still leaves a record, marked released, so it is inspectable but not counted
    // as live.
    record.released = !filled;
    textures.push_back(std::move(record));
    return filled ? HandleOf<Texture>(textures.size() - 1) : nullptr;
}

void SubstituteGraphics::ReleaseTexture(Texture texture) {
    TextureRecord* t = Find(texture);
    if (t == nullptr) return faults.push_back("release of an unknown texture");
    if (t->released) return faults.push_back("texture released twice");
    t->released = true;
}

Graphics::StateBlock SubstituteGraphics::BeginStateBlock(Device device) {
    if (openBlock_) faults.push_back("state block begun inside another");
    // Refusal comes before the counter and the flag change, so a block that was not given needs no
    // end.
    if (failStateBlocks) return nullptr;
    ++stateBlocksBegun;
    openBlock_ = true;
    return device;
}

void SubstituteGraphics::EndStateBlock(StateBlock block) {
    if (!openBlock_) faults.push_back("state block ended that was not begun");
    ++stateBlocksEnded;
    openBlock_ = false;
    current_ = nullptr;  // the captured state is back: no quad state any more
    untextured_ = false;
}

void SubstituteGraphics::UseTexturedQuadState(Device device, Texture texture) {
    TextureRecord* t = Find(texture);
    if (t == nullptr || t->released)
        faults.push_back("quad state with a texture that is not live");
    else if (t->device != device)
        faults.push_back("quad state with a texture of another device");
    // Set even after a fault, so drawing with a released texture is reported here once and not
    // again by each DrawQuad.
    current_ = texture;
    untextured_ = false;
}

void SubstituteGraphics::UseUntexturedQuadState(Device device) {
    // It changes only the texture and stage 0: the rest of the quad state must be in place.
    if (current_ == nullptr && !untextured_) faults.push_back("untextured state without the quad state");
    current_ = nullptr;
    untextured_ = true;
}

bool SubstituteGraphics::DrawQuad(Device device, const QuadVertex (&corners)[4]) {
    // Counted before the comparison below, so failDrawCall = 3 fails the third call and 0 never
    // matches. The failing quad is still recorded.
    ++drawCalls;
    if (current_ == nullptr && !untextured_) faults.push_back("quad drawn without the quad state");
    if (recordQuads) {
        QuadRecord q{device, current_, {}, openBlock_};
        std::copy(std::begin(corners), std::end(corners), q.corners);
        quads.push_back(q);
    }
    return drawCalls != failDrawCall;
}

SubstituteGraphics::TextureRecord* SubstituteGraphics::Find(Texture texture) { return RecordOf(textures, texture); }

int SubstituteGraphics::LiveTextures() const {
    return static_cast<int>(std::count_if(textures.begin(), textures.end(), [](auto& t) { return !t.released; }));
}

// ---- Text rasteriser -----------------------------------------------------------------------------

TextRasteriser::Font SubstituteTextRasteriser::CreateBoldFont(const char16_t* face, int32_t px) {
    // Tested before failFonts, so the exception wins when both are set.
    if (throwOnFont) throw std::bad_alloc();
    if (failFonts) return nullptr;
    fonts.push_back({face, px});
    return HandleOf<Font>(fonts.size() - 1);
}

bool SubstituteTextRasteriser::Measure(Font font, const std::u16string& text, int32_t& cx, int32_t& cy) {
    const FontRecord* f = Find(font);
    if (failMeasure || f == nullptr || f->released) return false;
    // A given size overrides the formula for measuring only; Rasterise keeps using the font's
    // advance. Without one, four characters at 16 px measure 32 by 16.
    auto given = extents.find(text);
    if (given != extents.end()) {
        cx = given->second.first;
        cy = given->second.second;
    } else {
        cx = static_cast<int32_t>(text.size()) * Advance(f->px);
        cy = f->px;
    }
    return true;
}

bool SubstituteTextRasteriser::Rasterise(Font font, const std::u16string& text, int32_t x, int32_t y, uint32_t width,
                                         uint32_t height, std::vector<uint8_t>& coverage) {
    const FontRecord* f = Find(font);
    if (failBitmaps || f == nullptr || f->released) return false;
    // Logged only once the call is accepted; refused calls leave no record.
    rasterised.push_back({font, text, x, y, width, height});
    coverage.assign(size_t{width} * height, 0);
    const int32_t advance = Advance(f->px);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u' ') continue;
        // At 16 px the advance is 8, so with x = 0 the second character has left = 9 and right =
        // 15: it fills columns 9 to 14 of its cell 8 to 15. An advance of 2 or less leaves no
        // column to fill.
        const int32_t left = x + static_cast<int32_t>(i) * advance + 1, right = left + advance - 2;
        // Both loops are clipped to the bitmap, so a negative origin or text running past an edge
        // cuts the box instead of writing outside `coverage`.
        for (int32_t row = std::max(0, y + 1); row < std::min<int32_t>(height, y + f->px - 1); ++row)
            for (int32_t col = std::max(0, left); col < std::min<int32_t>(width, right); ++col)
                coverage[size_t(row) * width + col] = 255;
    }
    return true;
}

void SubstituteTextRasteriser::ReleaseFont(Font font) {
    // An unknown font is ignored and a second release changes nothing; this class has no fault
    // list.
    if (FontRecord* f = Find(font)) f->released = true;
}

SubstituteTextRasteriser::FontRecord* SubstituteTextRasteriser::Find(Font font) { return RecordOf(fonts, font); }

int SubstituteTextRasteriser::LiveFonts() const {
    return static_cast<int>(std::count_if(fonts.begin(), fonts.end(), [](auto& f) { return !f.released; }));
}

}  // namespace platform
