// GDI+ and the Windows Imaging Component, through their C interfaces: GDI+'s flat functions and
// WIC's COM objects. Each decode owns its objects in one record that Close releases, so no path
// through the steps leaves one behind.
#include "plugin/platform/win32/imaging.h"

#include <windows.h>
#include <objbase.h>
#include <gdiplus.h>
#include <wincodec.h>

#include <cstring>

namespace platform {
namespace {

namespace gp = Gdiplus::DllExports;
using Gdiplus::GpBitmap;
using Gdiplus::GpGraphics;
using Gdiplus::GpImage;

// On Windows a path stores wchar_t, so no conversion takes place. The pointer is good only while
// the path object lives and is not modified.
const wchar_t* Wide(const std::filesystem::path& file) { return file.c_str(); }

// ---- GDI+ --------------------------------------------------------------------------------------

struct IconDecode {
    // What GdiplusStartup handed out and GdiplusShutdown wants back. Each open image holds its own
    // startup, so closing one leaves GDI+ running for the others.
    ULONG_PTR token = 0;
    GpBitmap* bitmap = nullptr;
};

// The decoder itself has no fields. All state sits in the IconDecode behind the handle, so several
// images can be open at once.
struct Win32IconDecoderImpl : IconDecoder {
    Image Open(const std::filesystem::path& file, uint32_t& width, uint32_t& height) override {
        Gdiplus::GdiplusStartupInput input;
        input.GdiplusVersion = 1;
        ULONG_PTR token = 0;
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return nullptr;
        // From here on the record owns the startup, so a later failure needs just one call to
        // Close to undo everything done so far.
        auto* decode = new IconDecode{token};
        UINT w = 0, h = 0;
        // The tests run left to right and stop at the first failure, so the size is asked only of
        // a bitmap that exists. The caller's width and height are written after all of them pass.
        if (gp::GdipCreateBitmapFromFile(Wide(file), &decode->bitmap) != Gdiplus::Ok || decode->bitmap == nullptr ||
            gp::GdipGetImageWidth(decode->bitmap, &w) != Gdiplus::Ok ||
            gp::GdipGetImageHeight(decode->bitmap, &h) != Gdiplus::Ok) {
            Close(decode);
            return nullptr;
        }
        width = w;
        height = h;
        return decode;
    }

    // Draws the image into the rectangle x, y, w, h of a transparent square of side by side
    // pixels, then copies that square out row by row, top row first. A pixel is 0xAARRGGBB, so
    // opaque red is 0xFFFF0000. When the result is false, pixels is empty.
    bool Render(Image image, float x, float y, float w, float h, uint32_t side,
                std::vector<uint32_t>& pixels) override {
        pixels.clear();
        auto* decode = static_cast<IconDecode*>(image);
        GpBitmap* target = nullptr;
        // With no pixel memory given and a stride of 0, GDI+ allocates the memory itself and frees
        // it with the bitmap.
        if (gp::GdipCreateBitmapFromScan0(static_cast<INT>(side), static_cast<INT>(side), 0, PixelFormat32bppARGB,
                                          nullptr, &target) != Gdiplus::Ok ||
            target == nullptr)
            return false;
        bool drawn = false;
        GpGraphics* graphics = nullptr;
        if (gp::GdipGetImageGraphicsContext(target, &graphics) == Gdiplus::Ok && graphics != nullptr) {
            // Colour 0 has alpha 0, so what the rectangle does not cover stays transparent.
            drawn = gp::GdipGraphicsClear(graphics, 0) == Gdiplus::Ok &&
                    gp::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBicubic) ==
                        Gdiplus::Ok &&
                    gp::GdipDrawImageRect(graphics, decode->bitmap, x, y, w, h) == Gdiplus::Ok;
            // The drawing context refers to target, so it goes first, before the bitmap is locked
            // and disposed of.
            gp::GdipDeleteGraphics(graphics);
        }
        if (drawn) {
            const Gdiplus::GpRect whole(0, 0, static_cast<INT>(side), static_cast<INT>(side));
            Gdiplus::BitmapData data{};
            drawn = gp::GdipBitmapLockBits(target, &whole, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) ==
                    Gdiplus::Ok;
            if (drawn) {
                pixels.resize(size_t{side} * side);
                // Rows are copied one at a time because Stride, the distance between rows in
                // bytes, is chosen by GDI+ and may be negative; hence the signed offset. With side
                // 32, row 3 lands at pixels[96] and takes 128 bytes.
                for (uint32_t row = 0; row < side; ++row)
                    std::memcpy(&pixels[size_t{row} * side],
                                static_cast<const uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride,
                                size_t{side} * 4);
                gp::GdipBitmapUnlockBits(target, &data);
            }
        }
        gp::GdipDisposeImage(target);
        return drawn;
    }

    // Also the clean-up for a failed Open, where bitmap may still be null. The bitmap has to go
    // before the shutdown, since GDI+ objects may not be touched after it. The handle must not be
    // null.
    void Close(Image image) override {
        auto* decode = static_cast<IconDecode*>(image);
        if (decode->bitmap != nullptr) gp::GdipDisposeImage(decode->bitmap);
        Gdiplus::GdiplusShutdown(decode->token);
        delete decode;
    }
};

// ---- WIC ---------------------------------------------------------------------------------------

template <typename T>
void Release(T*& object) {
    // Drops one COM reference and clears the pointer, so a second call on the same member does
    // nothing.
    if (object != nullptr) object->Release();
    object = nullptr;
}

// Members stay null until their step succeeds, which lets Close run on a record that is only
// partly filled.
struct PictureDecode {
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    IWICBitmapScaler* scaler = nullptr;  // the source when set, else the frame
};

struct Win32PictureDecoderImpl : PictureDecoder {
    Picture Open(const std::filesystem::path& file, uint32_t& width, uint32_t& height) override {
        // COM is set up per thread, and CoCreateInstance below needs it on this one. If the thread
        // already has COM, the call merely reports that and the creation can go ahead.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        auto* d = new PictureDecode;
        UINT w = 0, h = 0;
        // Each step needs the object of the one before: the factory opens the file, the decoder
        // gives its first frame, the frame tells the size. The converter is created here too but
        // gets its source only in Convert.
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&d->factory))) ||
            d->factory == nullptr ||
            FAILED(d->factory->CreateDecoderFromFilename(Wide(file), nullptr, GENERIC_READ,
                                                         WICDecodeMetadataCacheOnDemand, &d->decoder)) ||
            d->decoder == nullptr || FAILED(d->decoder->GetFrame(0, &d->frame)) || d->frame == nullptr ||
            FAILED(d->frame->GetSize(&w, &h)) || FAILED(d->factory->CreateFormatConverter(&d->converter)) ||
            d->converter == nullptr) {
            Close(d);
            return nullptr;
        }
        width = w;
        height = h;
        return d;
    }

    // An optional step between Open and Convert. It takes the frame as its source, so a second
    // call scales the original again and not the earlier result.
    bool Scale(Picture picture, uint32_t width, uint32_t height) override {
        auto* d = static_cast<PictureDecode*>(picture);
        IWICBitmapScaler* scaler = nullptr;
        if (FAILED(d->factory->CreateBitmapScaler(&scaler)) || scaler == nullptr) return false;
        if (FAILED(scaler->Initialize(d->frame, width, height, WICBitmapInterpolationModeFant))) {
            // The new scaler is not in the record yet, so Close would not find it.
            scaler->Release();
            return false;
        }
        // The old scaler is given up only now that the new one works; after a failure the earlier
        // choice still holds.
        Release(d->scaler);
        d->scaler = scaler;
        return true;
    }

    // Fixes the source and the output format, four bytes a pixel in the order B, G, R, A. It has
    // to come after Scale, whose later changes would not reach the converter, and before
    // CopyPixels.
    bool Convert(Picture picture) override {
        auto* d = static_cast<PictureDecode*>(picture);
        IWICBitmapSource* source = d->scaler != nullptr ? static_cast<IWICBitmapSource*>(d->scaler)
                                                        : static_cast<IWICBitmapSource*>(d->frame);
        return SUCCEEDED(d->converter->Initialize(source, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                                  nullptr, 0.0, WICBitmapPaletteTypeCustom));
    }

    // The null rectangle asks for the whole picture. Stride is the bytes per row and size the
    // bytes of the whole buffer: 100 by 50 pixels need at least 400 and 20000.
    bool CopyPixels(Picture picture, uint8_t* bits, uint32_t stride, uint32_t size) override {
        auto* d = static_cast<PictureDecode*>(picture);
        return SUCCEEDED(d->converter->CopyPixels(nullptr, stride, size, bits));
    }

    // Releases the objects in reverse order of use, consumers before their sources, and skips
    // those never created.
    void Close(Picture picture) override {
        auto* d = static_cast<PictureDecode*>(picture);
        Release(d->converter);
        Release(d->scaler);
        Release(d->frame);
        Release(d->decoder);
        Release(d->factory);
        delete d;
    }
};

}  // namespace

// The static object is built on the first call and lasts until the program ends, so callers may
// keep its address.
IconDecoder& Win32IconDecoder() {
    static Win32IconDecoderImpl decoder;
    return decoder;
}

PictureDecoder& Win32PictureDecoder() {
    static Win32PictureDecoderImpl decoder;
    return decoder;
}

}  // namespace platform
