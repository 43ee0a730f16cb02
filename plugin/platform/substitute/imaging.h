// Test stand-ins for the image decoders: "files" are images the test registers by path, decoded
// from memory. Drawing into a rectangle and scaling sample the nearest source pixel, which keeps
// where the image lands exact. Every step can be told to fail, and open decodes are counted so that
// a path that leaves one open shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "plugin/platform/imaging.h"

namespace platform {

// An image as a test registers it: width × height values A << 24 | R << 16 | G << 8 | B, top row
// first. Its width and height are what the decoder reports, also when they do not match the pixels.
struct SubstituteImage {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // One colour everywhere.
    static SubstituteImage Filled(uint32_t width, uint32_t height, uint32_t colour);
};

struct SubstituteIconDecoder : IconDecoder {
    struct RenderRecord {
        std::filesystem::path file;
        float x, y, w, h;
        uint32_t side;
    };

    // Steering.
    std::map<std::filesystem::path, SubstituteImage> images;  // the files that exist
    bool failOpen = false;
    bool failRender = false;

    // What was done.
    int opened = 0, closed = 0;  // decodes begun and ended
    std::vector<std::filesystem::path> opens;  // every file asked for, also the failed ones
    std::vector<RenderRecord> renders;  // every render asked for, also the failed ones
    std::vector<std::string> faults;  // misuse: an unknown or closed image used, closed twice

    Image Open(const std::filesystem::path& file, uint32_t& width, uint32_t& height) override;
    bool Render(Image image, float x, float y, float w, float h, uint32_t side,
                std::vector<uint32_t>& pixels) override;
    void Close(Image image) override;

private:
    struct Decode {
        std::filesystem::path file;
        SubstituteImage image;
        bool open = true;
    };
    std::vector<Decode> decodes_;  // handle = index + 1
    Decode* Live(Image image, const char* step);
};

struct SubstitutePictureDecoder : PictureDecoder {
    // Steering.
    std::map<std::filesystem::path, SubstituteImage> images;  // the files that exist
    bool failOpen = false;
    bool failScale = false;
    bool failConvert = false;
    bool failCopy = false;

    // What was done.
    int opened = 0, closed = 0;
    std::vector<std::filesystem::path> opens;  // every file asked for, also the failed ones
    std::vector<std::pair<uint32_t, uint32_t>> scales;  // every size a scaler was asked for
    std::vector<std::string> faults;  // misuse: a copy before the conversion, a buffer too small, ...

    Picture Open(const std::filesystem::path& file, uint32_t& width, uint32_t& height) override;
    bool Scale(Picture picture, uint32_t width, uint32_t height) override;
    bool Convert(Picture picture) override;
    bool CopyPixels(Picture picture, uint8_t* bits, uint32_t stride, uint32_t size) override;
    void Close(Picture picture) override;

    int OpenNow() const { return opened - closed; }

private:
    struct Decode {
        SubstituteImage source;  // the frame, or the scaler's output
        bool converted = false;
        bool open = true;
    };
    std::vector<Decode> decodes_;  // handle = index + 1
    Decode* Live(Picture picture, const char* step);
};

}  // namespace platform
