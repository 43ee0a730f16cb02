// GDI text into coverage images: white text on black in a 32-bit top-down DIB section, the
// brightest channel of each pixel kept as the text's coverage.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "plugin/platform/win32/graphics.h"

namespace platform {
namespace {

// The memory device context with the font selected into it.
struct GdiFont {
    HDC context = nullptr;
    HFONT font = nullptr;
    // The font the context had at first. It must be selected back before our font is deleted,
    // because GDI does not delete an object that is still selected.
    HGDIOBJ previous = nullptr;
};

// Both character types are 16-bit UTF-16 units on Windows, so the same memory serves.
const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

struct Win32TextRasteriserImpl : TextRasteriser {
    Font CreateBoldFont(const char16_t* face, int32_t px) override {
        HDC context = CreateCompatibleDC(nullptr);
        if (context == nullptr) return nullptr;
        // A positive height is the height of the character cell, internal leading included; a
        // negative one would mean the height of the characters alone.
        HFONT font = CreateFontW(px, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                 reinterpret_cast<const wchar_t*>(face));
        if (font == nullptr) {
            DeleteDC(context);
            return nullptr;
        }
        return new GdiFont{context, font, SelectObject(context, font)};
    }

    // The length counts UTF-16 units, so a surrogate pair counts as two. On failure cx and cy keep
    // their old values.
    bool Measure(Font handle, const std::u16string& text, int32_t& cx, int32_t& cy) override {
        auto* f = static_cast<GdiFont*>(handle);
        SIZE size{};
        if (!GetTextExtentPoint32W(f->context, W(text), static_cast<int>(text.size()), &size)) return false;
        cx = size.cx;
        cy = size.cy;
        return true;
    }

    // Draws the text with its top left corner at x, y and returns one byte per pixel, rows from
    // the top. The pixel in column 5 of row 2 of a 100 wide image is coverage[205]. On failure
    // coverage is left as it was.
    bool Rasterise(Font handle, const std::u16string& text, int32_t x, int32_t y, uint32_t width, uint32_t height,
                   std::vector<uint8_t>& coverage) override {
        auto* f = static_cast<GdiFont*>(handle);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = static_cast<LONG>(width);
        info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(f->context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr) return false;
        bool drawn = false;
        if (bits != nullptr) {
            // A context holds one object of each kind, so selecting the bitmap leaves the font in
            // place.
            HGDIOBJ old = SelectObject(f->context, bitmap);
            const size_t pixels = static_cast<size_t>(width) * height;
            std::memset(bits, 0, pixels * 4);
            // White on black makes a channel's value the coverage itself: 0 outside the glyphs,
            // 255 fully inside, edges between.
            SetTextColor(f->context, RGB(255, 255, 255));
            SetBkColor(f->context, RGB(0, 0, 0));
            TextOutW(f->context, x, y, W(text), static_cast<int>(text.size()));
            // GDI may queue drawing calls. Without the flush the loop below could read pixels the
            // text has not reached yet.
            GdiFlush();
            coverage.resize(pixels);
            const auto* p = static_cast<const uint8_t*>(bits);  // B, G, R, unused
            // With grey smoothing the three channels are equal. Where they differ, as in 0, 128,
            // 64, the largest counts and the pixel gets 128.
            for (size_t i = 0; i < pixels; ++i, p += 4) coverage[i] = std::max({p[0], p[1], p[2]});
            // The bitmap must leave the context before DeleteObject can free it.
            SelectObject(f->context, old);
            drawn = true;
        }
        DeleteObject(bitmap);
        return drawn;
    }

    // Accepts null. The font is taken out of the context before it is deleted, and the context
    // goes last.
    void ReleaseFont(Font handle) override {
        auto* f = static_cast<GdiFont*>(handle);
        if (f == nullptr) return;
        SelectObject(f->context, f->previous);
        DeleteObject(f->font);
        DeleteDC(f->context);
        delete f;
    }
};

}  // namespace

TextRasteriser& Win32TextRasteriser() {
    static Win32TextRasteriserImpl rasteriser;
    return rasteriser;
}

}  // namespace platform
