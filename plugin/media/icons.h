// The small icons drawn over the radar and on the phone: PNG files of the data folder's "assets"
// folder, decoded once per process into a fixed 128 × 128 image and drawn as alpha-blended quads of
// any size on the game's Direct3D 9 device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "plugin/platform/graphics.h"

inline constexpr uint32_t kIconSide = 128;

struct IconSprite {
    platform::Graphics::Texture texture = nullptr;  // none until first drawn on a device
    platform::Graphics::Device device = nullptr;    // the device the texture was made for
    // kIconSide × kIconSide values A << 24 | R << 16 | G << 8 | B, top row first; empty until loaded.
    std::vector<uint32_t> pixels;
    uint8_t loadTried = 0;  // the file was tried, with or without success: it is not tried again
};

// The three icons. Their textures are not released when the process ends: by then the game may
// have torn its device down, and a call into it could crash the game on its way out.
struct IconsProcess {
    IconSprite heartIcon;          // heart.png: a partner's radar blip
    IconSprite questionHeartIcon;  // heartandqmark.png: an interested contact's radar blip
    IconSprite meetingIcon;        // meeting.png: other meeting blips and the phone's meeting pages
};
extern IconsProcess iconsProcess;

// Where an image of width × height lands in the icon's square: as large as fits, its aspect kept,
// centred; the rest stays transparent.
struct IconRect {
    float x, y, w, h;
};
IconRect IconFitRect(uint32_t width, uint32_t height);

// Decodes the file into icon.pixels. Marks the icon as tried whatever happens; false when the file
// cannot be decoded or has no pixels.
bool LoadIconPixels(IconSprite& icon, const std::filesystem::path& path);

// Draws the icon stretched over the screen rectangle (x, y, w, h) in pixels at the given alpha,
// loading it on first use and making its texture again when the device changed. True when the quad
// was drawn.
bool DrawIconSprite(IconSprite& icon, platform::Graphics::Device device, const std::filesystem::path& path, float x,
                    float y, float w, float h, uint8_t alpha);
