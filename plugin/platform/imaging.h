// Image decoding: GDI+ for the small icons, which it draws into a square bitmap of their final
// size, and the Windows Imaging Component for the pause menu's pictures, which it scales on decode.
// What size to draw or scale to is decided above this seam; these only do the Windows part, step by
// step, so that each step can be made to fail in a test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace platform {

// GDI+. One decode runs from Open to Close: GDI+ is started for it and shut down after it.
struct IconDecoder {
    using Image = void*;
    virtual ~IconDecoder() = default;
    // Starts GDI+ (version 1), loads the file as a bitmap and reads its size. Null when any step
    // fails; nothing is left open then.
    virtual Image Open(const std::filesystem::path& file, uint32_t& width, uint32_t& height) = 0;
    // A side × side 32 bpp ARGB bitmap, cleared to transparent, with the image drawn into the
    // rectangle (x, y, w, h) by high-quality bicubic interpolation; locked for reading and copied
    // into `pixels`: side × side values, top row first, each A << 24 | R << 16 | G << 8 | B. False
    // when the bitmap, its graphics or the lock fail (`pixels` is then left empty). The bitmap is
    // disposed of on every path.
    virtual bool Render(Image image, float x, float y, float w, float h, uint32_t side,
                        std::vector<uint32_t>& pixels) = 0;
    // Disposes of the image and shuts GDI+ down.
    virtual void Close(Image image) = 0;
};

// The Windows Imaging Component. One decode runs from Open to Close; Close releases every object
// the decode made, whichever step failed.
struct PictureDecoder {
    using Picture = void*;
    virtual ~PictureDecoder() = default;
    // COM for this thread as a single-threaded apartment (its result does not matter: the thread may
    // have it already), the imaging factory, a decoder of the file (read access, metadata cached on
    // demand), its frame 0 and that frame's size, and a format converter. Null when any step fails;
    // nothing is left open then.
    virtual Picture Open(const std::filesystem::path& file, uint32_t& width, uint32_t& height) = 0;
    // A bitmap scaler of the frame to width × height with Fant interpolation becomes the source.
    // False when it cannot be made or initialised: the source stays the frame at its own size.
    virtual bool Scale(Picture picture, uint32_t width, uint32_t height) = 0;
    // The converter initialised from the source to 32 bpp BGRA (no dither, no palette, alpha
    // threshold 0). False when that fails.
    virtual bool Convert(Picture picture) = 0;
    // The converter's whole picture copied into `bits`, rows `stride` bytes apart, `size` bytes in
    // all: each pixel as the value A << 24 | R << 16 | G << 8 | B. False when the copy fails.
    virtual bool CopyPixels(Picture picture, uint8_t* bits, uint32_t stride, uint32_t size) = 0;
    virtual void Close(Picture picture) = 0;
};

}  // namespace platform
