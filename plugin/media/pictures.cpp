/*
 * Turns a picture file into a device texture in one pass: open, check the declared size, scale,
 * convert, then copy the pixels straight into the locked texture. The caller's picture is touched
 * only after the new texture exists, so each earlier return leaves it unchanged.
 */
#include "plugin/media/pictures.h"

#include <algorithm>

#include "plugin/platform/imaging.h"
#include "plugin/platform/platform.h"

PictureSize PictureTargetSize(uint32_t width, uint32_t height) {
    const uint32_t longer = std::max(width, height);
    if (longer <= kMaxPictureSide) return {width, height};
    // In whole numbers: the longer side comes out at exactly 2048, where the product with a rounded
    // factor could fall just below it.
    auto scaled = [longer](uint32_t side) {
        // 4096 × 3000 gives 2048 × 1500; for 5000 × 1 the short side divides to 0 and is raised to
        // 1. The 64-bit product keeps sides of 2097152 and more from wrapping.
        return std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{side} * kMaxPictureSide / longer));
    };
    return {scaled(width), scaled(height)};
}

namespace {

// Closes the decode on every way out of LoadPictureTexture.
struct OpenPicture {
    platform::PictureDecoder& decoder;
    platform::PictureDecoder::Picture picture;
    ~OpenPicture() { decoder.Close(picture); }
};

}  // namespace

bool LoadPictureTexture(PictureTexture& picture, platform::Graphics::Device device, const std::filesystem::path& path) {
    platform::PictureDecoder& decoder = *platform::Sys().pictureDecoder;
    uint32_t width = 0, height = 0;
    platform::PictureDecoder::Picture opened = decoder.Open(path, width, height);
    if (opened == nullptr) return false;
    const OpenPicture decode{decoder, opened};
    if (width == 0 || height == 0 || width > kMaxDeclaredPictureSide || height > kMaxDeclaredPictureSide) return false;

    const PictureSize target = PictureTargetSize(width, height);
    // The size follows the scaler only when it succeeds; otherwise the source keeps the frame's
    // size, and the texture must match it, even above 2048.
    if (target != PictureSize{width, height} && decoder.Scale(opened, target.width, target.height)) {
        width = target.width;
        height = target.height;
    }
    if (!decoder.Convert(opened)) return false;

    platform::Graphics& graphics = *platform::Sys().graphics;
    platform::Graphics::Texture texture =
        graphics.CreateFilledTexture(device, width, height, [&](uint8_t* bits, uint32_t pitch) {
            // At the 16384 limit, rows of 65536 bytes make 1073741824 bytes, which still fits 32
            // bits.
            return decoder.CopyPixels(opened, bits, pitch, pitch * height);
        });
    if (texture == nullptr) return false;
    if (picture.texture != nullptr) graphics.ReleaseTexture(picture.texture);
    picture.texture = texture;
    picture.width = width;
    picture.height = height;
    return true;
}
