// The phone drawn by the UI pass on a real Direct3D 9 device with real GDI text, under Wine on a
// virtual display, into a 1920 × 1080 render target that is read back: the handset's frame colour at
// its corners, the selection bar on the selected row, the title's text inside its box. The picture is
// written as a PNG file into the build folder for a person to look at. The game's own rectangle
// function is stood in for by a quad on the same device.
//
// The program lies at the game's image base with the game's address range as its first section
// (tests/e2e/game_image.cpp), where the fake game lays out the game's globals and functions.
#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakegame/fakegame.h"
#include "plugin/core/catalog.h"
#include "plugin/core/process.h"
#include "plugin/interface/phone_screen.h"
#include "plugin/interface/ui_pass.h"
#include "plugin/media/phone_state.h"
#include "plugin/media/text_textures.h"
#include "plugin/platform/platform.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/platform/win32/graphics.h"
#include "plugin/population/world.h"
#include "tests/support/device_quad.h"
#include "tests/support/plugin_state.h"

namespace {

constexpr UINT kWidth = 1920, kHeight = 1080;

IDirect3D9* g_d3d = nullptr;
IDirect3DDevice9* g_device = nullptr;
HWND g_window = nullptr;

struct Picture {
    std::vector<uint32_t> pixels;  // X8R8G8B8, row after row
    uint32_t at(int x, int y) const { return pixels[size_t(y) * kWidth + x]; }
    static int R(uint32_t p) { return (p >> 16) & 0xFF; }
    static int G(uint32_t p) { return (p >> 8) & 0xFF; }
    static int B(uint32_t p) { return p & 0xFF; }

    void WritePng(const std::string& name) const {
        std::filesystem::create_directories(VELMARRA_GRAPHICS_OUT);
        std::vector<uint8_t> rgba(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            rgba[4 * i + 0] = uint8_t(R(pixels[i]));
            rgba[4 * i + 1] = uint8_t(G(pixels[i]));
            rgba[4 * i + 2] = uint8_t(B(pixels[i]));
            rgba[4 * i + 3] = 255;
        }
        const std::string path = std::string(VELMARRA_GRAPHICS_OUT) + "/" + name;
        EXPECT_NE(stbi_write_png(path.c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4), 0) << path;
    }
};

void ExpectColour(uint32_t pixel, UiColour colour, const std::string& what) {
    EXPECT_NEAR(Picture::R(pixel), colour.r, 2) << what;
    EXPECT_NEAR(Picture::G(pixel), colour.g, 2) << what;
    EXPECT_NEAR(Picture::B(pixel), colour.b, 2) << what;
}

// The game's rectangle function, stood in for: a filled, alpha-blended quad on the device.
void DrawRectOnDevice(const float* rect, uint32_t colour) {
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(g_device->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    EXPECT_EQ(DrawGameRect(g_device, rect, colour), D3D_OK);
    block->Apply();
    block->Release();
}

class PhoneOnDeviceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VelmarraPhoneGraphicsTest";
        RegisterClassW(&wc);
        g_window = CreateWindowW(wc.lpszClassName, L"Velmarra phone test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 360,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        g_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (g_window == nullptr || g_d3d == nullptr) return;
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 360;
        pp.hDeviceWindow = g_window;
        g_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                            &g_device);
    }
    static void TearDownTestSuite() {
        if (g_device) g_device->Release();
        if (g_d3d) g_d3d->Release();
        if (g_window) DestroyWindow(g_window);
        g_device = nullptr;
        g_d3d = nullptr;
        g_window = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(g_window, nullptr) << "no window: is there a display?";
        ASSERT_NE(g_d3d, nullptr) << "Direct3DCreate9 failed";
        ASSERT_NE(g_device, nullptr) << "CreateDevice (HAL) failed";
        fakegame::Reset();
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        platform::Sys().graphics = &platform::Win32Graphics();
        platform::Sys().textRasteriser = &platform::Win32TextRasteriser();
        std::ifstream in(std::string(VELMARRA_SOURCE_DIR) + "/data/languages.tsv", std::ios::binary);
        LoadLanguageCatalog(languageCatalog, in);
        plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::English);
        subs->clock.ticks = 500000;
        fakegame::Mem<uint32_t>(fakegame::at::D3DDevice) = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_device));
        fakegame::SetScreenSize(kWidth, kHeight);
        fakegame::Game().onDrawRect = DrawRectOnDevice;
    }
    void TearDown() override {
        ClearTextTextureCache(textTexturesProcess.textTextureCache);  // the textures are real ones
        for (const std::string& fault : fakegame::Game().faults) ADD_FAILURE() << "fake game fault: " << fault;
        ResetPluginState();
    }

    // Draws into a render target of the full size and reads it back.
    Picture Render(D3DCOLOR background) {
        Picture picture;
        IDirect3DSurface9* screen = nullptr;
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(g_device->GetRenderTarget(0, &screen), D3D_OK);
        EXPECT_EQ(g_device->CreateRenderTarget(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                                               nullptr),
                  D3D_OK);
        if (target == nullptr) return picture;
        EXPECT_EQ(g_device->SetRenderTarget(0, target), D3D_OK);
        EXPECT_EQ(g_device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
        EXPECT_EQ(g_device->BeginScene(), D3D_OK);
        DrawInterfaceFrame();
        EXPECT_EQ(g_device->EndScene(), D3D_OK);
        EXPECT_EQ(g_device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                        nullptr),
                  D3D_OK);
        EXPECT_EQ(g_device->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        picture.pixels.resize(size_t(kWidth) * kHeight);
        for (UINT y = 0; y < kHeight; ++y)
            std::memcpy(&picture.pixels[size_t(y) * kWidth], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                        kWidth * 4);
        copy->UnlockRect();
        copy->Release();
        g_device->SetRenderTarget(0, screen);
        screen->Release();
        target->Release();
        return picture;
    }

    platform::Substitutes* subs = nullptr;
};

TEST_F(PhoneOnDeviceTest, ThePhoneOnContactsAtFullHd) {
    for (int i = 0; i < 3; ++i) {
        PersonRecord& p = CreatePersonRecord(worldRecord, i == 1);
        p.disclosures = kDisclosureName;
        p.isContact = true;
    }
    phoneState.page = PhonePage::Contacts;
    phoneState.row = 1;
    OpenPhoneUnlocked(500000);
    fakegame::SetClock(21, 7);

    // The phone's frame at 1920 × 1080: scale 1.5, its origin at (1372.5, 52.5).
    const UiFrame frame = ComputeUiFrame(kWidth, kHeight, plugin.uiScale);
    ASSERT_FLOAT_EQ(frame.scale, 1.5f);
    const auto screenX = [&](float x) { return int(frame.phoneX + x * frame.scale); };
    const auto screenY = [&](float y) { return int(frame.phoneY + y * frame.scale); };

    const Picture picture = Render(D3DCOLOR_XRGB(120, 140, 160));
    ASSERT_FALSE(picture.pixels.empty());
    picture.WritePng("phone_contacts_1920x1080.png");
    EXPECT_TRUE(fakegame::Game().prints.empty()) << "a text fell back to the game's font";

    // The outline shows at the handset's four corners, outside the body and the rim; the body at its
    // sides; the background beside the handset untouched.
    for (const auto& [x, y] : {std::pair{8.0f, 44.0f}, std::pair{323.0f, 44.0f}, std::pair{8.0f, 635.0f},
                               std::pair{323.0f, 635.0f}})
        ExpectColour(picture.at(screenX(x), screenY(y)), PhoneShadow, "corner " + std::to_string(int(x)));
    ExpectColour(picture.at(screenX(2), screenY(300)), PhoneBody, "left side");
    ExpectColour(picture.at(screenX(329), screenY(300)), PhoneBody, "right side");
    EXPECT_EQ(picture.at(screenX(0) - 20, screenY(300)) & 0xFFFFFF, 0x788CA0u);

    // The selection bar behind the second contact, right of its name; the screen above and below it.
    ExpectColour(picture.at(screenX(290), screenY(236)), PhoneHighlight, "selection bar");
    ExpectColour(picture.at(screenX(290), screenY(210)), PhoneScreen, "first row");
    ExpectColour(picture.at(screenX(290), screenY(264)), PhoneScreen, "third row");

    // The title's text in its box: dark ink on the green screen, centred, not spilling sideways.
    int ink = 0, inkOutsideCentre = 0;
    for (int y = screenY(158); y < screenY(184); ++y) {
        for (int x = screenX(38); x < screenX(294); ++x) {
            const uint32_t p = picture.at(x, y);
            const bool dark = Picture::G(p) < 120;
            ink += dark;
            if (dark && (x < screenX(90) || x > screenX(242))) ++inkOutsideCentre;
        }
    }
    EXPECT_GT(ink, 150);
    EXPECT_EQ(inkOutsideCentre, 0);
    // The selected name is light on the bar: some of its pixels are as light as the screen colour.
    int light = 0;
    for (int y = screenY(226); y < screenY(246); ++y)
        for (int x = screenX(44); x < screenX(200); ++x) light += Picture::G(picture.at(x, y)) > 150;
    EXPECT_GT(light, 40);
}

}  // namespace
