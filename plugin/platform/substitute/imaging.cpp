/*
 * Decodes registered images from memory for two interfaces, icons drawn into a square and pictures
 * scaled, converted and copied out. Open copies the image into a new slot and returns its position
 * as a handle; each later step goes through Live, which turns the handle back into an open slot or
 * logs a fault. Slots are kept after Close, so late use is recognised. For a picture, any Scale
 * comes before Convert, and Convert must succeed before CopyPixels. Both sides take their colours
 * through Sample.
 */
#include "plugin/platform/substitute/imaging.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

// One is added so that the first slot does not get a null handle.
template <typename Handle>
Handle HandleOf(size_t index) {
    return reinterpret_cast<Handle>(static_cast<uintptr_t>(index + 1));
}

// The source pixel nearest to a point given in source pixels; 0 outside the image or where the
// registered pixels do not reach.
uint32_t Sample(const SubstituteImage& image, double sx, double sy) {
    // Tested before the casts, because converting a negative double below -1 to an unsigned type
    // is undefined.
    if (sx < 0 || sy < 0) return 0;
    const auto x = static_cast<uint64_t>(sx), y = static_cast<uint64_t>(sy);
    if (x >= image.width || y >= image.height) return 0;
    // Computed in 64 bits so that large reported sizes cannot wrap round to a valid index.
    const uint64_t at = y * image.width + x;
    return at < image.pixels.size() ? image.pixels[at] : 0;
}

}  // namespace

SubstituteImage SubstituteImage::Filled(uint32_t width, uint32_t height, uint32_t colour) {
    return {width, height, std::vector<uint32_t>(size_t{width} * height, colour)};
}

// ---- Icons -------------------------------------------------------------------------------------

IconDecoder::Image SubstituteIconDecoder::Open(const std::filesystem::path& file, uint32_t& width,
                                               uint32_t& height) {
    // Noted before any refusal, while `opened` counts successes only.
    opens.push_back(file);
    auto found = images.find(file);
    if (failOpen || found == images.end()) return nullptr;
    ++opened;
    // The slot has its own copy, so changing `images` later does not affect a decode already open.
    decodes_.push_back({file, found->second});
    width = found->second.width;
    height = found->second.height;
    return HandleOf<Image>(decodes_.size() - 1);
}

// The range is checked before the slot is read. `step` only names the operation in the fault text,
// and the pointer returned is good until the next Open.
SubstituteIconDecoder::Decode* SubstituteIconDecoder::Live(Image image, const char* step) {
    const uintptr_t n = reinterpret_cast<uintptr_t>(image);
    if (n < 1 || n > decodes_.size() || !decodes_[n - 1].open) {
        faults.push_back(std::string(step) + " of an image that is not open");
        return nullptr;
    }
    return &decodes_[n - 1];
}

bool SubstituteIconDecoder::Render(Image image, float x, float y, float w, float h, uint32_t side,
                                   std::vector<uint32_t>& pixels) {
    // Emptied first, so every failure below leaves no old pixels behind.
    pixels.clear();
    Decode* decode = Live(image, "Render");
    if (decode == nullptr) return false;
    renders.push_back({decode->file, x, y, w, h, side});
    if (failRender) return false;
    pixels.assign(size_t{side} * side, 0);
    const SubstituteImage& source = decode->image;
    // An empty rectangle succeeds with an all-zero square; leaving here also avoids dividing by
    // zero below.
    if (w <= 0 || h <= 0) return true;
    // Every pixel whose centre lies inside the rectangle takes the source pixel under that centre.
    for (uint32_t row = 0; row < side; ++row) {
        for (uint32_t col = 0; col < side; ++col) {
            const double cx = col + 0.5, cy = row + 0.5;
            // The right and bottom edges are exclusive, so adjoining rectangles never claim the
            // same pixel. With x = 1, w = 2 and a source 8 wide, column 1 has its centre at 1.5
            // and reads source column 2, column 2 reads 6, and columns 0 and 3 stay 0.
            if (cx < x || cx >= x + w || cy < y || cy >= y + h) continue;
            pixels[size_t{row} * side + col] = Sample(source, (cx - x) / w * source.width, (cy - y) / h * source.height);
        }
    }
    return true;
}

void SubstituteIconDecoder::Close(Image image) {
    if (Decode* decode = Live(image, "Close")) {
        decode->open = false;
        // Counts only closes of an open image, so opened minus closed is the number still open.
        ++closed;
    }
}

// ---- Pictures ----------------------------------------------------------------------------------

PictureDecoder::Picture SubstitutePictureDecoder::Open(const std::filesystem::path& file, uint32_t& width,
                                                       uint32_t& height) {
    opens.push_back(file);
    auto found = images.find(file);
    if (failOpen || found == images.end()) return nullptr;
    ++opened;
    decodes_.push_back({found->second});
    width = found->second.width;
    height = found->second.height;
    return HandleOf<Picture>(decodes_.size() - 1);
}

SubstitutePictureDecoder::Decode* SubstitutePictureDecoder::Live(Picture picture, const char* step) {
    const uintptr_t n = reinterpret_cast<uintptr_t>(picture);
    if (n < 1 || n > decodes_.size() || !decodes_[n - 1].open) {
        faults.push_back(std::string(step) + " of a picture that is not open");
        return nullptr;
    }
    return &decodes_[n - 1];
}

bool SubstitutePictureDecoder::Scale(Picture picture, uint32_t width, uint32_t height) {
    Decode* decode = Live(picture, "Scale");
    if (decode == nullptr) return false;
    // Logged before the checks, so refused sizes appear too. Scaling after the conversion adds a
    // fault but still goes ahead.
    scales.emplace_back(width, height);
    if (decode->converted) faults.push_back("Scale after the conversion");
    if (failScale || width == 0 || height == 0) return false;
    // A separate image is needed because the old one is read while the new one is written. Going
    // from 4 columns to 2, centres 0.5 and 1.5 map to source columns 1 and 3.
    SubstituteImage scaled{width, height, std::vector<uint32_t>(size_t{width} * height)};
    const SubstituteImage& source = decode->source;
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t col = 0; col < width; ++col)
            scaled.pixels[size_t{row} * width + col] = Sample(source, (col + 0.5) * source.width / width,
                                                              (row + 0.5) * source.height / height);
    // The result replaces the frame, so CopyPixels uses the new size and a second Scale starts
    // from already scaled pixels.
    decode->source = std::move(scaled);
    return true;
}

bool SubstitutePictureDecoder::Convert(Picture picture) {
    Decode* decode = Live(picture, "Convert");
    // A refused conversion leaves `converted` false, so a copy attempted afterwards is logged as a
    // fault.
    if (decode == nullptr || failConvert) return false;
    if (decode->converted) faults.push_back("converter initialised twice");
    decode->converted = true;
    return true;
}

bool SubstitutePictureDecoder::CopyPixels(Picture picture, uint8_t* bits, uint32_t stride, uint32_t size) {
    Decode* decode = Live(picture, "CopyPixels");
    if (decode == nullptr) return false;
    // WIC refuses a copy from a converter that was never initialised, and one into a buffer that
    // cannot hold the picture at that stride.
    if (!decode->converted) {
        faults.push_back("CopyPixels before the conversion");
        return false;
    }
    const SubstituteImage& source = decode->source;
    // The last row needs a full stride as well: 5 rows at stride 40 require 200 bytes. The 64-bit
    // product keeps a huge stride from wrapping to a small number.
    if (stride < source.width * 4 || uint64_t{stride} * source.height > size) {
        faults.push_back("CopyPixels into a buffer too small");
        return false;
    }
    // Placed after the checks, so a misuse is reported even when the copy is set to fail.
    if (failCopy) return false;
    for (uint32_t row = 0; row < source.height; ++row)
        for (uint32_t col = 0; col < source.width; ++col) {
            const uint32_t value = Sample(source, col, row);
            // Copied bytewise because `bits` need not be aligned for 32-bit values. Bytes between
            // the row's end and the stride are left untouched.
            std::memcpy(bits + size_t{row} * stride + size_t{col} * 4, &value, 4);
        }
    return true;
}

void SubstitutePictureDecoder::Close(Picture picture) {
    if (Decode* decode = Live(picture, "Close")) {
        decode->open = false;
        ++closed;
    }
}

}  // namespace platform
