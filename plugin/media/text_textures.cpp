#include "plugin/media/text_textures.h"

#include <algorithm>
#include <vector>

#include "plugin/core/catalog.h"
#include "plugin/core/process.h"
#include "plugin/core/text.h"
#include "plugin/host/game.h"
#include "plugin/media/font_state.h"
#include "plugin/platform/platform.h"

TextTexturesProcess textTexturesProcess;

namespace {

constexpr int32_t kMinPixels = 8, kMaxPixels = 96;
constexpr int32_t kPadding = 4;  // the texture's margin around the measured text: 1 before, 3 after
constexpr int32_t kMaxTextureWidth = 2048, kMaxTextureHeight = 160;
constexpr int32_t kSmallFaceBelow = 28;  // px below this: Tahoma, else Georgia
constexpr uint8_t kShadowAlpha = 210;
constexpr float kShadowOffset = 1.5f;
constexpr UiColour kOutlineColour{8, 7, 6, 0};
constexpr float kOutlineOffsets[8][2] = {{-1.6f, 0.0f},  {1.6f, 0.0f},  {0.0f, -1.6f}, {0.0f, 1.6f},
                                         {-1.2f, -1.2f}, {1.2f, -1.2f}, {-1.2f, 1.2f}, {1.2f, 1.2f}};

// The pixel size a text is rasterised at: rounded, within 8 to 96.
int32_t PixelSize(float size) {
    const float rounded = size + 0.5f;
    if (!(rounded >= kMinPixels)) return kMinPixels;  // also NaN
    if (rounded >= kMaxPixels) return kMaxPixels;
    return static_cast<int32_t>(rounded);
}

// The Direct3D vertex colour of a UiColour.
uint32_t VertexColour(UiColour c) {
    return uint32_t{c.a} << 24 | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | uint32_t{c.b};
}

// A fading text's shadow fades with it: the shadow's own alpha scaled by the text's.
uint8_t ShadowAlpha(uint8_t textAlpha) { return static_cast<uint8_t>(kShadowAlpha * textAlpha / 255); }

// The x of a text's left edge in its box, for a text `width` wide.
float AlignedX(float x, float maxWidth, float width, TextAlign align) {
    switch (align) {
        case TextAlign::Right: return x + maxWidth - width;
        case TextAlign::Centre: return x + (maxWidth - width) * 0.5f;
        case TextAlign::Left: break;
    }
    return x;
}

struct Quad {
    platform::Graphics& graphics;
    platform::Graphics::Device device;
    float x, y, width, height;

    // The texture's rectangle shifted by (dx, dy), half a pixel back so that texels meet pixels.
    bool Draw(float dx, float dy, uint32_t colour) const {
        const float left = x + dx - 0.5f, top = y + dy - 0.5f;
        const platform::QuadVertex corners[4] = {
            {left, top, 0.0f, 1.0f, colour, 0.0f, 0.0f},
            {left + width, top, 0.0f, 1.0f, colour, 1.0f, 0.0f},
            {left, top + height, 0.0f, 1.0f, colour, 0.0f, 1.0f},
            {left + width, top + height, 0.0f, 1.0f, colour, 1.0f, 1.0f},
        };
        return graphics.DrawQuad(device, corners);
    }
};

// What the game's font can print of a text: it knows only ASCII, and "~" starts its own escapes.
std::string GameFontText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '~') continue;
        out.push_back(static_cast<unsigned char>(c) >= 0x80 ? '?' : c);
    }
    return out;
}

// Prints the text with the game's font in place of its texture. The game's text state is put back
// afterwards, so that a caller outside the UI pass (the pause menu's hooks) leaves the game's own
// printing as it was; the game's alignment is switched off, since the position is computed here.
void DrawWithGameFont(float x, float y, float maxWidth, float size, float scale, std::string_view text, UiColour colour,
                      TextAlign align, bool shadow) {
    const std::string printable = GameFontText(text);
    SavedFontState saved;
    HostFontCentred() = 0;
    HostFontRightAligned() = 0;
    const float sx = size / 40.0f * scale, sy = size / 20.0f * scale;
    HostSetFontScale(sx, sy);
    const float width = HostGetTextWidth(printable.c_str());
    if (width > maxWidth && width > 0.0f) HostSetFontScale(sx * maxWidth / width, sy);
    const float left = AlignedX(x, maxWidth, std::min(maxWidth, width), align);
    if (shadow) {
        HostSetFontColour(UiColourValue({0, 0, 0, ShadowAlpha(colour.a)}));
        HostPrintText(left + kShadowOffset * scale, y + kShadowOffset * scale, printable.c_str());
    }
    HostSetFontColour(UiColourValue(colour));
    HostPrintText(left, y, printable.c_str());
    // Printed before the state is put back: the game draws its buffered texts with the state they
    // were printed in.
    HostFlushText();
}

}  // namespace

void ClearTextTextureCache(TextTextureCache& cache) {
    platform::Graphics& graphics = *platform::Sys().graphics;
    for (auto& [key, entry] : cache.entries)
        if (entry.texture != nullptr) graphics.ReleaseTexture(entry.texture);
    cache.entries.clear();
}

TextTexture RenderTextTexture(platform::Graphics::Device device, const std::u16string& wide, int32_t px) {
    TextTexture result;
    platform::TextRasteriser& raster = *platform::Sys().textRasteriser;
    platform::TextRasteriser::Font font = raster.CreateBoldFont(px < kSmallFaceBelow ? u"Tahoma" : u"Georgia", px);
    // A font that cannot be made, or a text it measures as nothing, is a failed render: the text is
    // then printed with the game's font rather than drawn as an empty texture.
    if (font == nullptr) return result;
    int32_t cx = 0, cy = 0;
    if (!raster.Measure(font, wide, cx, cy) || cx <= 0 || cy <= 0) {
        raster.ReleaseFont(font);
        return result;
    }
    const uint32_t width = static_cast<uint32_t>(std::clamp(cx + kPadding, kPadding, kMaxTextureWidth));
    const uint32_t height = static_cast<uint32_t>(std::clamp(cy + kPadding, kPadding, kMaxTextureHeight));
    result.width = width;
    result.height = height;
    std::vector<uint8_t> coverage;
    const bool rasterised = raster.Rasterise(font, wide, 1, 1, width, height, coverage);
    raster.ReleaseFont(font);
    if (!rasterised) return result;
    std::vector<uint32_t> texels(coverage.size());
    for (size_t i = 0; i < coverage.size(); ++i) texels[i] = uint32_t{coverage[i]} << 24 | 0xFFFFFFu;
    result.texture = platform::Sys().graphics->CreateTexture(device, width, height, texels.data());
    return result;
}

bool DrawCachedText(TextTextureCache& cache, platform::Graphics::Device device, float x, float y, float maxWidth,
                    float size, std::string_view text, UiColour colour, TextAlign align, bool shadow, bool outline) {
    platform::Graphics& graphics = *platform::Sys().graphics;
    if (device == nullptr || text.empty() || !graphics.IsUsable(device)) return false;
    if (device != cache.device) {
        // The game made its device anew: the old textures belong to the old one.
        ClearTextTextureCache(cache);
        cache.device = device;
    }
    if (cache.entries.size() >= kTextTextureCacheLimit) ClearTextTextureCache(cache);

    const int32_t px = PixelSize(size);
    Utf8ToWideInto(text, cache.wide);
    cache.key.clear();
    if (px >= 10) cache.key.push_back(static_cast<char16_t>(u'0' + px / 10));
    cache.key.push_back(static_cast<char16_t>(u'0' + px % 10));
    cache.key.push_back(u':');
    cache.key.append(cache.wide);

    auto found = cache.entries.find(cache.key);
    // A text that failed to render is kept without a texture: it is not tried again until the cache
    // is next cleared.
    if (found == cache.entries.end())
        found = cache.entries.emplace(cache.key, RenderTextTexture(device, cache.wide, px)).first;
    const TextTexture& entry = found->second;
    if (entry.texture == nullptr) return false;

    const float drawnWidth = std::min(static_cast<float>(entry.width), maxWidth);
    const float left = AlignedX(x, maxWidth, drawnWidth, align);
    const Quad quad{graphics, device, left, y, drawnWidth, static_cast<float>(entry.height)};

    platform::Graphics::StateBlock block = graphics.BeginStateBlock(device);
    if (block == nullptr) return false;
    graphics.UseTexturedQuadState(device, entry.texture);
    bool drawn = true;
    if (outline) {
        const uint32_t dark = VertexColour({kOutlineColour.r, kOutlineColour.g, kOutlineColour.b, colour.a});
        for (const auto& offset : kOutlineOffsets) drawn = quad.Draw(offset[0], offset[1], dark) && drawn;
    } else if (shadow) {
        drawn = quad.Draw(kShadowOffset, kShadowOffset, VertexColour({0, 0, 0, ShadowAlpha(colour.a)}));
    }
    drawn = quad.Draw(0.0f, 0.0f, VertexColour(colour)) && drawn;
    graphics.EndStateBlock(block);
    return drawn;
}

void DrawCatalogText(float x, float y, float maxWidth, float size, float scale, std::string_view key, UiColour colour,
                     TextAlign align, bool shadow) {
    const std::string translated = LookupText(languageCatalog, key, plugin.uiLanguage, 0);
    if (DrawCachedText(textTexturesProcess.textTextureCache, HostD3DDevice(), x, y, maxWidth, size * scale, translated,
                       colour, align, shadow, false))
        return;
    // The fall-back prints the translation too: a player reading another language than Turkish
    // would otherwise see the catalog's key or the Turkish source sentence.
    DrawWithGameFont(x, y, maxWidth, size, scale, translated, colour, align, shadow);
}
