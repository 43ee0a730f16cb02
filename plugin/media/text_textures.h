// Every text of the plug-in's screens is drawn from a texture: GDI rasterises a text once per pixel
// size and wording into a white texture whose alpha is the glyph coverage, which is kept and drawn
// as one quad on the game's Direct3D 9 device, tinted with the text's colour. Where that path fails
// (no device, a lost one, a text that cannot be rasterised) the text is printed with the game's font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "plugin/media/draw_list.h"
#include "plugin/platform/graphics.h"

// One rendered text; no texture when rendering failed.
struct TextTexture {
    platform::Graphics::Texture texture = nullptr;
    uint32_t width = 0;  // the texture's size in pixels, which is also its drawn size
    uint32_t height = 0;
};

struct TextTextureCache {
    // Key: the pixel size in decimal, ":", and the UTF-16 text. Colour and alpha are not part of it:
    // one white texture serves every colour and fade step.
    std::map<std::u16string, TextTexture> entries;
    platform::Graphics::Device device = nullptr;  // the device the textures belong to
    // Built in place for every draw, so that drawing a cached text allocates nothing.
    std::u16string wide;
    std::u16string key;
};

// The whole cache is dropped once it holds this many texts, and refilled on demand.
inline constexpr size_t kTextTextureCacheLimit = 384;

struct TextTexturesProcess {
    TextTextureCache textTextureCache;
};
extern TextTexturesProcess textTexturesProcess;

// Draws `key` translated into the interface language with its box's top left at (x, y), at the
// pixel size size × scale, through the process-wide cache on the game's current device; falls back
// to the game's font.
void DrawCatalogText(float x, float y, float maxWidth, float size, float scale, std::string_view key, UiColour colour,
                     TextAlign align, bool shadow);

// Draws a final text (not translated) at the pixel size `size`. A text wider than maxWidth is
// squeezed into it. With `outline`, eight dark copies around it instead of the shadow. True when the
// text was drawn.
bool DrawCachedText(TextTextureCache& cache, platform::Graphics::Device device, float x, float y, float maxWidth,
                    float size, std::string_view text, UiColour colour, TextAlign align, bool shadow, bool outline);

// Rasterises one text at px pixels into a new texture of the device.
TextTexture RenderTextTexture(platform::Graphics::Device device, const std::u16string& wide, int32_t px);

// Releases every cached texture and empties the cache; the device stays noted.
void ClearTextTextureCache(TextTextureCache& cache);
