// The pause menu's background pictures: JPEG, PNG or BMP files decoded by the Windows Imaging
// Component into a texture of the game's Direct3D 9 device, scaled on decode so that the longer side
// is at most 2048 pixels.
#pragma once

#include <cstdint>
#include <filesystem>

#include "plugin/platform/graphics.h"

inline constexpr uint32_t kMaxPictureSide = 2048;
// A picture declaring a larger side than this is not decoded at all: no real picture is that large,
// and its pixels alone would take more memory than the game's process has.
inline constexpr uint32_t kMaxDeclaredPictureSide = 16384;

// A picture's texture and its size in texels.
struct PictureTexture {
    platform::Graphics::Texture texture = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct PictureSize {
    uint32_t width, height;
    bool operator==(const PictureSize&) const = default;
};
// The size a picture of width × height is decoded at: unchanged up to 2048 on the longer side,
// else scaled so that the longer side is 2048, each side rounded down and at least 1.
PictureSize PictureTargetSize(uint32_t width, uint32_t height);

// Decodes the file into a new texture of the device. On success it replaces the picture's texture
// (the old one is released) and size; on failure the picture stays as it was and nothing of the
// decode is left behind.
bool LoadPictureTexture(PictureTexture& picture, platform::Graphics::Device device, const std::filesystem::path& path);
