/*
 * Turns an image file into a fixed square of pixels and draws it as a textured quad.
 * DrawIconSprite leads: it loads the pixels on first use, makes a texture from them for the
 * current device, and draws. The pixels outlive the texture, so a new device costs a new texture
 * but no second decoding.
 */
#include "plugin/media/icons.h"

#include <algorithm>

#include "plugin/platform/imaging.h"
#include "plugin/platform/platform.h"

IconsProcess iconsProcess;

IconRect IconFitRect(uint32_t width, uint32_t height) {
    const float side = static_cast<float>(kIconSide);
    // The smaller ratio wins, so neither side overflows: 256 × 128 gives min(1, 0.5) = 0.5, hence
    // 128 × 64 placed at (0, 32). Both sizes must be non-zero, which LoadIconPixels checks first.
    const float scale = std::min(side / static_cast<float>(height), side / static_cast<float>(width));
    const float w = scale * static_cast<float>(width), h = scale * static_cast<float>(height);
    return {(side - w) / 2.0f, (side - h) / 2.0f, w, h};
}

bool LoadIconPixels(IconSprite& icon, const std::filesystem::path& path) {
    icon.loadTried = 1;
    platform::IconDecoder& decoder = *platform::Sys().iconDecoder;
    uint32_t width = 0, height = 0;
    platform::IconDecoder::Image image = decoder.Open(path, width, height);
    if (image == nullptr) return false;
    // An image without pixels has no shape to fit: a failed load, not a transparent icon.
    bool loaded = false;
    if (width != 0 && height != 0) {
        const IconRect fit = IconFitRect(width, height);
        std::vector<uint32_t> pixels;
        // The count is checked because CreateTexture later gets only a bare pointer along with the
        // fixed side lengths.
        loaded = decoder.Render(image, fit.x, fit.y, fit.w, fit.h, kIconSide, pixels) &&
                 pixels.size() == size_t{kIconSide} * kIconSide;
        if (loaded) icon.pixels = std::move(pixels);
    }
    decoder.Close(image);
    return loaded;
}

bool DrawIconSprite(IconSprite& icon, platform::Graphics::Device device, const std::filesystem::path& path, float x,
                    float y, float w, float h, uint8_t alpha) {
    platform::Graphics& graphics = *platform::Sys().graphics;
    // Written as !(w > 0) so that a NaN size is refused too.
    if (device == nullptr || !graphics.IsUsable(device) || !(w > 0.0f) || !(h > 0.0f)) return false;
    if (!icon.loadTried && !LoadIconPixels(icon, path)) return false;
    // After a failed load, later calls stop here instead of trying the file again.
    if (icon.pixels.empty()) return false;
    if (icon.device != device) {
        // The game made its device anew: the texture belongs to the old one. The pixels are kept, so
        // the file is not read again.
        if (icon.texture != nullptr) graphics.ReleaseTexture(icon.texture);
        icon.texture = nullptr;
        icon.device = device;
    }
    if (icon.texture == nullptr) {
        icon.texture = graphics.CreateTexture(device, kIconSide, kIconSide, icon.pixels.data());
        if (icon.texture == nullptr) return false;
    }

    platform::Graphics::StateBlock block = graphics.BeginStateBlock(device);
    if (block == nullptr) return false;
    graphics.UseTexturedQuadState(device, icon.texture);
    const uint32_t colour = uint32_t{alpha} << 24 | 0xFFFFFFu;
    // Direct3D 9 puts pixel centres at whole coordinates, so half a pixel is taken off to line
    // texels up with pixels.
    const float left = x - 0.5f, top = y - 0.5f;
    const platform::QuadVertex corners[4] = {
        {left, top, 0.0f, 1.0f, colour, 0.0f, 0.0f},
        {left + w, top, 0.0f, 1.0f, colour, 1.0f, 0.0f},
        {left, top + h, 0.0f, 1.0f, colour, 0.0f, 1.0f},
        {left + w, top + h, 0.0f, 1.0f, colour, 1.0f, 1.0f},
    };
    // The result is held back so that the state block is ended even when drawing fails.
    const bool drawn = graphics.DrawQuad(device, corners);
    graphics.EndStateBlock(block);
    return drawn;
}
