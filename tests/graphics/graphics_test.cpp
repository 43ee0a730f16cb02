// The drawing path on a real Direct3D 9 device and real GDI text, under Wine on a virtual display:
// draw lists, catalog texts and the UI pass drawn through the plug-in's Win32 back-end and
// rasteriser, the picture read back from the render target and its pixels checked. The game's own
// rectangle function is stood in for by a quad on the same device. The pictures are written as PNG
// files into the build folder for a person to look at.
//
// The program lies at the game's image base with the game's address range as its first section
// (tests/e2e/game_image.cpp), where the fake game lays out the game's globals and functions.
#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fakegame/fakegame.h"
#include "plugin/core/catalog.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/interface/menu_theme.h"
#include "plugin/interface/radar_icons.h"
#include "plugin/interface/ui_entries.h"
#include "plugin/interface/ui_pass.h"
#include "plugin/media/draw_list.h"
#include "plugin/media/icons.h"
#include "plugin/media/text_textures.h"
#include "plugin/platform/imaging.h"
#include "plugin/platform/platform.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/platform/win32/graphics.h"
#include "plugin/platform/win32/imaging.h"
#include "plugin/population/registry.h"
#include "plugin/population/world.h"
#include "plugin/social/encounters.h"
#include "plugin/social/speech.h"
#include "tests/support/device_quad.h"
#include "tests/support/plugin_state.h"

namespace {

constexpr UINT kWidth = 1280, kHeight = 720;

IDirect3D9* g_d3d = nullptr;
IDirect3DDevice9* g_device = nullptr;
HWND g_window = nullptr;

// The picture read back from the render target: X8R8G8B8 values, row after row.
struct Picture {
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * kWidth + x]; }
    static int R(uint32_t p) { return (p >> 16) & 0xFF; }
    static int G(uint32_t p) { return (p >> 8) & 0xFF; }
    static int B(uint32_t p) { return p & 0xFF; }
    static int Brightest(uint32_t p) { return std::max({R(p), G(p), B(p)}); }
    static double Luma(uint32_t p) { return 0.299 * R(p) + 0.587 * G(p) + 0.114 * B(p); }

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

// The game's rectangle function, stood in for: a filled, alpha-blended quad on the device, inside
// a state block of its own like the plug-in's texts.
void DrawRectOnDevice(const float* rect, uint32_t colour) {
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(g_device->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    EXPECT_EQ(DrawGameRect(g_device, rect, colour), D3D_OK);
    block->Apply();
    block->Release();
}

class Direct3DTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VelmarraGraphicsTest";
        RegisterClassW(&wc);
        g_window = CreateWindowW(wc.lpszClassName, L"Velmarra graphics test", WS_OVERLAPPEDWINDOW, 0, 0, kWidth,
                                 kHeight, nullptr, nullptr, wc.hInstance, nullptr);
        g_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (g_window == nullptr || g_d3d == nullptr) return;
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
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
        // The real drawing services; the clock and the keys stay the test's.
        platform::Sys().graphics = &platform::Win32Graphics();
        platform::Sys().textRasteriser = &platform::Win32TextRasteriser();
        platform::Sys().iconDecoder = &platform::Win32IconDecoder();
        platform::Sys().pictureDecoder = &platform::Win32PictureDecoder();
        std::ifstream in(std::string(VELMARRA_SOURCE_DIR) + "/data/languages.tsv", std::ios::binary);
        LoadLanguageCatalog(languageCatalog, in);
        plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::English);
        subs->clock.ticks = 500000;
        fakegame::Mem<uint32_t>(fakegame::at::D3DDevice) = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_device));
        fakegame::SetScreenSize(kWidth, kHeight);
        fakegame::Game().onDrawRect = DrawRectOnDevice;
    }
    void TearDown() override {
        // The textures are real ones.
        ClearTextTextureCache(textTexturesProcess.textTextureCache);
        for (IconSprite* icon : {&iconsProcess.heartIcon, &iconsProcess.questionHeartIcon, &iconsProcess.meetingIcon})
            if (icon->texture != nullptr) platform::Win32Graphics().ReleaseTexture(icon->texture);
        if (menuThemeProcess.menuBackground.picture.texture != nullptr)
            platform::Win32Graphics().ReleaseTexture(menuThemeProcess.menuBackground.picture.texture);
        for (const std::string& fault : fakegame::Game().faults) ADD_FAILURE() << "fake game fault: " << fault;
        ResetPluginState();
    }

    // Clears to the background, draws inside a scene, and reads the render target back.
    Picture Render(D3DCOLOR background, const std::function<void()>& draw) {
        Picture picture;
        EXPECT_EQ(g_device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
        EXPECT_EQ(g_device->BeginScene(), D3D_OK);
        draw();
        EXPECT_EQ(g_device->EndScene(), D3D_OK);
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(g_device->GetRenderTarget(0, &target), D3D_OK);
        D3DSURFACE_DESC desc{};
        target->GetDesc(&desc);
        EXPECT_EQ(g_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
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
        target->Release();
        return picture;
    }

    const TextTexture* Cached(const std::u16string& key) {
        auto& entries = textTexturesProcess.textTextureCache.entries;
        auto found = entries.find(key);
        return found == entries.end() ? nullptr : &found->second;
    }

    platform::Substitutes* subs = nullptr;
};

// ---- The back-end keeps the device's state ---------------------------------------------------------

struct RenderStateValue {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
struct StageStateValue {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE state;
    DWORD value;
};
struct SamplerStateValue {
    D3DSAMPLERSTATETYPE state;
    DWORD value;
};

// Values the game might have left, each one that the text quad's state changes.
const RenderStateValue kRenderStates[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},      {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHABLENDENABLE, FALSE},  {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_CULLMODE, D3DCULL_CW},
    {D3DRS_LIGHTING, TRUE},           {D3DRS_FOGENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, TRUE},    {D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT},
    {D3DRS_SCISSORTESTENABLE, TRUE},  {D3DRS_COLORWRITEENABLE, 0x7},
};
const StageStateValue kStageStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_SELECTARG2},
    {0, D3DTSS_COLORARG1, D3DTA_CURRENT},
    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2},
    {0, D3DTSS_TEXCOORDINDEX, 1},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2},
    {1, D3DTSS_COLOROP, D3DTOP_MODULATE},
};
const SamplerStateValue kSamplerStates[] = {
    {D3DSAMP_MINFILTER, D3DTEXF_POINT},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
};

struct DeviceState {
    std::vector<DWORD> values;
    DWORD fvf = 0;
    IDirect3DBaseTexture9* texture = nullptr;
    bool operator==(const DeviceState&) const = default;
};

DeviceState ReadState() {
    DeviceState s;
    for (const auto& r : kRenderStates) {
        DWORD v = 0;
        g_device->GetRenderState(r.state, &v);
        s.values.push_back(v);
    }
    for (const auto& t : kStageStates) {
        DWORD v = 0;
        g_device->GetTextureStageState(t.stage, t.state, &v);
        s.values.push_back(v);
    }
    for (const auto& m : kSamplerStates) {
        DWORD v = 0;
        g_device->GetSamplerState(0, m.state, &v);
        s.values.push_back(v);
    }
    g_device->GetFVF(&s.fvf);
    g_device->GetTexture(0, &s.texture);
    if (s.texture) s.texture->Release();  // only its identity is compared
    return s;
}

TEST_F(Direct3DTest, TheDevicesStateIsTheSameAfterATextIsDrawn) {
    // The device's own state, put back for the tests that follow.
    IDirect3DStateBlock9* defaults = nullptr;
    ASSERT_EQ(g_device->CreateStateBlock(D3DSBT_ALL, &defaults), D3D_OK);
    struct ApplyOnExit {
        IDirect3DStateBlock9* block;
        ~ApplyOnExit() {
            block->Apply();
            block->Release();
        }
    } restore{defaults};
    IDirect3DTexture9* gameTexture = nullptr;
    ASSERT_EQ(g_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &gameTexture, nullptr), D3D_OK);
    for (const auto& r : kRenderStates) g_device->SetRenderState(r.state, r.value);
    for (const auto& t : kStageStates) g_device->SetTextureStageState(t.stage, t.state, t.value);
    for (const auto& m : kSamplerStates) g_device->SetSamplerState(0, m.state, m.value);
    g_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    g_device->SetTexture(0, gameTexture);
    const DeviceState before = ReadState();
    ASSERT_EQ(before.texture, gameTexture);

    bool drawn = false;
    Picture picture = Render(D3DCOLOR_XRGB(0, 0, 0), [&] {
        drawn = DrawCachedText(textTexturesProcess.textTextureCache, g_device, 100, 100, 600, 32, "State kept",
                               {255, 255, 255, 255}, TextAlign::Left, true, false);
    });
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(ReadState() == before);
    // And the text is there, drawn with the plug-in's state in spite of the game's.
    const TextTexture* t = Cached(u"32:State kept");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->texture, nullptr);
    int lit = 0;
    for (int y = 100; y < 100 + int(t->height); ++y)
        for (int x = 100; x < 100 + int(t->width); ++x) lit += Picture::Brightest(picture.at(x, y)) > 128;
    EXPECT_GT(lit, 100);

    gameTexture->Release();
}

// ---- A draw list: its rectangle and its text ----------------------------------------------------------

TEST_F(Direct3DTest, ADrawListsRectangleAndText) {
    DrawList list;
    list.AddText(60, 200, 400, 24, "Velmarra", TextAlign::Left, {255, 255, 255, 255});  // added first, drawn last
    list.AddRect(60, 40, 240, 80, {196, 52, 42, 255});
    Picture picture = Render(D3DCOLOR_XRGB(0, 0, 0), [&] { DrawDrawList(list, 1, 0, 0, true); });
    picture.WritePng("draw_list.png");
    EXPECT_TRUE(fakegame::Game().prints.empty()) << "the text fell back to the game's font";

    // The rectangle's colour inside it.
    for (const auto& [x, y] : {std::pair{61, 41}, std::pair{180, 80}, std::pair{298, 118}}) {
        const uint32_t p = picture.at(x, y);
        EXPECT_NEAR(Picture::R(p), 196, 2) << x << "," << y;
        EXPECT_NEAR(Picture::G(p), 52, 2) << x << "," << y;
        EXPECT_NEAR(Picture::B(p), 42, 2) << x << "," << y;
    }
    // The text's pixels inside its box (the texture's size at its place), nothing lit elsewhere.
    const TextTexture* t = Cached(u"24:Velmarra");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_NEAR(int(t->height), 24 + 4, 6);  // a sans face stands in for Tahoma: near, not exact
    const int boxLeft = 60 - 1, boxTop = 200 - 1, boxRight = 60 + int(t->width), boxBottom = 200 + int(t->height);
    int lit = 0, brightest = 0, strayLit = 0;
    for (int y = 0; y < int(kHeight); ++y) {
        for (int x = 0; x < int(kWidth); ++x) {
            const int v = Picture::Brightest(picture.at(x, y));
            const bool inRect = x >= 60 && x < 300 && y >= 40 && y < 120;
            const bool inBox = x >= boxLeft && x <= boxRight && y >= boxTop && y <= boxBottom;
            if (inBox) {
                lit += v > 128;
                brightest = std::max(brightest, v);
            } else if (!inRect && v > 8) {
                ++strayLit;
            }
        }
    }
    EXPECT_GT(lit, 150);
    EXPECT_GE(brightest, 220);
    EXPECT_EQ(strayLit, 0);
}

// ---- The notice through the UI pass -------------------------------------------------------------------

TEST_F(Direct3DTest, AFadingNoticeIsLighterThanAnOpaqueOne) {
    // At 1280 × 720 the panel spans (28, 26) to (588, 69); its text from (48, 36).
    auto draw = [&](uint32_t age) {
        notice.text = "Velmarra is watching";
        notice.startTick = subs->clock.TickCount() - age;
        notice.endTick = subs->clock.TickCount() + 2000;
        return Render(D3DCOLOR_XRGB(208, 208, 208), [] { DrawInterfaceFrame(); });
    };
    const Picture opaque = draw(1000);
    const Picture faded = draw(40);  // a quarter of the way into its fade-in
    opaque.WritePng("notice_opaque.png");
    faded.WritePng("notice_faded.png");
    EXPECT_TRUE(fakegame::Game().prints.empty()) << "the text fell back to the game's font";

    const std::pair<int, int> panel{560, 60}, accent{29, 50};
    EXPECT_LT(Picture::Luma(opaque.at(panel.first, panel.second)), 60);
    EXPECT_GT(Picture::Luma(faded.at(panel.first, panel.second)),
              Picture::Luma(opaque.at(panel.first, panel.second)) + 80);
    EXPECT_NEAR(Picture::R(opaque.at(accent.first, accent.second)), 196, 3);
    EXPECT_GT(Picture::Luma(faded.at(accent.first, accent.second)),
              Picture::Luma(opaque.at(accent.first, accent.second)) + 40);
    // The opaque notice's text is light on the dark panel.
    int lightText = 0;
    for (int y = 36; y < 60; ++y)
        for (int x = 48; x < 300; ++x) lightText += Picture::Luma(opaque.at(x, y)) > 150;
    EXPECT_GT(lightText, 100);
    // Outside the panel the background is untouched.
    EXPECT_EQ(opaque.at(700, 300) & 0xFFFFFF, 0xD0D0D0u);
    EXPECT_EQ(faded.at(10, 10) & 0xFFFFFF, 0xD0D0D0u);
}

// ---- The interface as the player sees it ---------------------------------------------------------------

TEST_F(Direct3DTest, TheStatusPanelAndANoticeOverTheGame) {
    uiEntriesProcess.vitalsHookInstalled = 1;
    subs->input.down.insert(0x09);  // Vitals held
    worldRecord.honor = 45;
    fakegame::Game().stats = {{22, 800}, {23, 450}, {21, 120}, {225, 600}, {25, 330}};
    ShowNotice("Velmarra: Kisi yukleniyor...");
    subs->clock.ticks += 1000;
    Picture picture = Render(D3DCOLOR_XRGB(70, 96, 120), [&] {
        DrawInterfaceFrame();
        // Texts of the four interface languages, as the phone and the card draw them.
        const char* samples[] = {
            "Merhaba d\xC3\xBCnya, \xC5\x9E"
            "eref",
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xC2\xA1Hola, se\xC3\xB1or!", "CJ's Vitals"};
        float y = 120;
        for (const char* s : samples) {
            EXPECT_TRUE(DrawCachedText(textTexturesProcess.textTextureCache, g_device, 700, y, 500, 30, s,
                                       {240, 233, 215, 255}, TextAlign::Right, true, false));
            y += 44;
        }
        EXPECT_TRUE(DrawCachedText(textTexturesProcess.textTextureCache, g_device, 700, y, 500, 30, "Outlined",
                                   {255, 255, 255, 255}, TextAlign::Right, false, true));
    });
    picture.WritePng("interface.png");
    EXPECT_TRUE(fakegame::Game().prints.empty()) << "a text fell back to the game's font";

    // The status panel's body beside its title, the honor bar's fill right of the centre mark.
    const uint32_t body = picture.at(320, 340);  // (17, 23, 28) at alpha 244 over (70, 96, 120)
    EXPECT_NEAR(Picture::R(body), (17 * 244 + 70 * 11) / 255, 2);
    EXPECT_NEAR(Picture::G(body), (23 * 244 + 96 * 11) / 255, 2);
    EXPECT_NEAR(Picture::B(body), (28 * 244 + 120 * 11) / 255, 2);
    const uint32_t fill = picture.at(260, 381);
    EXPECT_NEAR(Picture::R(fill), 163, 3);
    EXPECT_NEAR(Picture::G(fill), 213, 3);
    EXPECT_NEAR(Picture::B(fill), 172, 3);
    // Every text has its texture: the panel's seven, the notice's line, the samples.
    EXPECT_EQ(textTexturesProcess.textTextureCache.entries.size(), 7u + 1u + 5u);
    for (const auto& [key, entry] : textTexturesProcess.textTextureCache.entries)
        EXPECT_NE(entry.texture, nullptr) << std::string(key.begin(), key.end());
}

// ---- The interaction card and the subtitle through the UI pass ------------------------------------

TEST_F(Direct3DTest, TheInteractionCardAndASubtitleOverTheGame) {
    // A person before the player, focused, who has just said a line.
    fakegame::PedSpec desc;
    desc.type = 4;
    desc.position = {0, 4, 0};
    const int slot = fakegame::AddPed(desc);
    PersonRecord& person = CreatePersonRecord(worldRecord, false);
    ASSERT_TRUE(BindPersonToPed(slot, fakegame::PedSlotFlag(slot), desc.model, person.id));
    encounterSession.focusActive = 1;
    encounterSession.focusPersonId = person.id;
    encounterSession.focusPed = {static_cast<uint32_t>(slot), fakegame::PedSlotFlag(slot), desc.model};
    SaySpeechLine(person, "Selam dostum. Nasil gidiyor?");
    const D3DCOLOR background = D3DCOLOR_XRGB(70, 96, 120);
    Picture picture = Render(background, [] { DrawInterfaceFrame(); });
    picture.WritePng("interaction_card.png");
    EXPECT_TRUE(fakegame::Game().prints.empty()) << "a text fell back to the game's font";

    // The Greet row's key circle at (1226, 496): the key hole's dark disc (10, 10, 9 at alpha 232)
    // over the lit ring, and the ring itself around it.
    const uint32_t hole = picture.at(1226, 496);
    EXPECT_NEAR(Picture::R(hole), (10 * 232 + 240 * 23) / 255, 3);
    EXPECT_NEAR(Picture::G(hole), (10 * 232 + 233 * 23) / 255, 3);
    EXPECT_NEAR(Picture::B(hole), (9 * 232 + 215 * 23) / 255, 3);
    const uint32_t ring = picture.at(1226 + 12, 496);
    EXPECT_NEAR(Picture::R(ring), 240, 3);
    EXPECT_NEAR(Picture::G(ring), 233, 3);
    EXPECT_NEAR(Picture::B(ring), 215, 3);
    // The caption "GREET" left of it is light text on the game's picture.
    int caption = 0;
    for (int y = 487; y < 505; ++y)
        for (int x = 950; x < 1200; ++x) caption += Picture::Luma(picture.at(x, y)) > 180;
    EXPECT_GT(caption, 30);

    // The subtitle band darkens the bottom of the screen, more towards the edge; its line is lit.
    const double top = Picture::Luma(picture.at(20, 720 - 190 + 5));
    const double bottom = Picture::Luma(picture.at(20, 720 - 190 + 19 * 9 + 5));
    const double untouched = Picture::Luma(picture.at(20, 300));
    EXPECT_LT(top, untouched);
    EXPECT_LT(bottom, top - 20);
    int line = 0;
    for (int y = 720 - 112 + 26; y < 720 - 112 + 26 + 24; ++y)
        for (int x = 150; x < 1130; ++x) line += Picture::Luma(picture.at(x, y)) > 180;
    EXPECT_GT(line, 100);
    // Above the card and the band the picture is the game's.
    EXPECT_EQ(picture.at(200, 100) & 0xFFFFFF, 0x466078u);
}

// ---- What a new text costs --------------------------------------------------------------------------

TEST_F(Direct3DTest, RasterisingANewTextCostsAFractionOfAFrame) {
    // The cost is the best of several batches: on a shared machine one batch can be slowed by
    // other programs, but the best one is what the plug-in's own work costs.
    constexpr int kTexts = 20, kBatches = 5;
    double ms = 1e9;
    for (int batch = 0; batch < kBatches; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTexts; ++i) {
            TextTexture t = RenderTextTexture(
                g_device, u"A new notice of the day, number " + std::u16string(1, u'0' + i % 10), 18);
            ASSERT_NE(t.texture, nullptr);
            platform::Win32Graphics().ReleaseTexture(t.texture);
        }
        const double batchMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kTexts;
        ms = std::min(ms, batchMs);
    }
    std::printf("GDI rasterising and texture upload of one 18 px text: %.3f ms\n", ms);
    RecordProperty("rasterise_ms", std::to_string(ms));
    EXPECT_LT(ms, 16.0);
}

// ---- Icons and the pause menu's background --------------------------------------------------------

TEST_F(Direct3DTest, TheMeetingIconIsDrawnFromItsFileAtAnySizeAndAlpha) {
    plugin.dataFolder = std::filesystem::path("Z:" VELMARRA_SOURCE_DIR "/data");
    Picture picture = Render(D3DCOLOR_XRGB(100, 100, 100), [] {
        EXPECT_TRUE(DrawMeetingSprite(100, 100, 64, 64, 255));
        EXPECT_TRUE(DrawMeetingSprite(300, 100, 32, 32, 128));
    });
    picture.WritePng("meeting_icon.png");
    // The icon's orange body, opaque and half transparent over the grey; its transparent corners.
    const uint32_t opaque = picture.at(132, 132), half = picture.at(316, 116);
    EXPECT_NEAR(Picture::R(opaque), 243, 4);
    EXPECT_NEAR(Picture::G(opaque), 165, 4);
    EXPECT_NEAR(Picture::B(opaque), 49, 4);
    EXPECT_NEAR(Picture::R(half), (243 * 128 + 100 * 127) / 255, 4);
    EXPECT_NEAR(Picture::B(half), (49 * 128 + 100 * 127) / 255, 4);
    for (const auto& [x, y] : {std::pair{100, 100}, std::pair{163, 163}, std::pair{300, 131}})
        EXPECT_EQ(picture.at(x, y) & 0xFFFFFF, 0x646464u) << x << "," << y;
    EXPECT_EQ(iconsProcess.meetingIcon.device, g_device);
}

TEST_F(Direct3DTest, TheThemedMenuBackgroundShowsThePictureUnderItsShadeBands) {
    MenuBackground& background = menuThemeProcess.menuBackground;
    background.folder = std::filesystem::path("Z:" VELMARRA_SOURCE_DIR "/data/backgrounds");
    subs->clock.ticks = 600000;
    // The menu opens: the folder is listed, a picture picked, and it starts to fade in from nothing.
    const Picture opening = Render(D3DCOLOR_XRGB(200, 0, 200), [] { ModernMenuBackgroundHook(nullptr, nullptr); });
    ASSERT_NE(background.picture.texture, nullptr);
    EXPECT_EQ(background.themedPictures.size(), 3u);
    EXPECT_TRUE(background.otherPictures.empty());
    EXPECT_EQ(background.picture.width, 1920u);
    EXPECT_EQ(background.picture.height, 1080u);
    for (const auto& [x, y] : {std::pair{1000, 400}, std::pair{100, 50}, std::pair{640, 700}})
        EXPECT_EQ(opening.at(x, y) & 0xFFFFFF, 0x060605u) << x << "," << y;

    // Faded in, 800 ms later: the same picture.
    const std::filesystem::path shown = background.currentPicture;
    subs->clock.ticks += 800;
    const Picture picture = Render(D3DCOLOR_XRGB(200, 0, 200), [] { ModernMenuBackgroundHook(nullptr, nullptr); });
    picture.WritePng("menu_background.png");
    EXPECT_EQ(background.currentPicture, shown);
    EXPECT_TRUE(fakegame::Game().prints.empty()) << "the caption fell back to the game's font";

    // What the screen must show: the picture (1920 × 1080 on 1280 × 720, no crop), sampled
    // bilinearly at each pixel's centre, under the four bands of (5, 5, 4).
    platform::PictureDecoder& wic = platform::Win32PictureDecoder();
    uint32_t width = 0, height = 0;
    platform::PictureDecoder::Picture decode = wic.Open(shown, width, height);
    ASSERT_NE(decode, nullptr);
    std::vector<uint32_t> source(size_t(width) * height);
    const bool decoded = wic.Convert(decode) && wic.CopyPixels(decode, reinterpret_cast<uint8_t*>(source.data()),
                                                                width * 4, width * 4 * height);
    wic.Close(decode);
    ASSERT_TRUE(decoded);
    auto channel = [&](int x, int y, int shift) {
        x = std::clamp(x, 0, int(width) - 1);
        y = std::clamp(y, 0, int(height) - 1);
        return double((source[size_t(y) * width + x] >> shift) & 0xFF);
    };
    auto sample = [&](int sx, int sy, int shift) {
        const double tx = (sx + 0.5) * width / kWidth - 0.5, ty = (sy + 0.5) * height / kHeight - 0.5;
        const int x0 = int(std::floor(tx)), y0 = int(std::floor(ty));
        const double fx = tx - x0, fy = ty - y0;
        return (channel(x0, y0, shift) * (1 - fx) + channel(x0 + 1, y0, shift) * fx) * (1 - fy) +
               (channel(x0, y0 + 1, shift) * (1 - fx) + channel(x0 + 1, y0 + 1, shift) * fx) * fy;
    };
    struct Band {
        float left, top, right, bottom, a0, a1;
        bool horizontal;
    };
    const float w = kWidth, h = kHeight;
    const Band bands[4] = {{0, 0, 0.2f * w, h, 215, 150, true},
                           {0.2f * w, 0, 0.66f * w, h, 150, 0, true},
                           {0, 0, w, 0.16f * h, 150, 0, false},
                           {0, 0.84f * h, w, h, 0, 160, false}};
    int compared = 0, darkened = 0;
    for (int y = 3; y < int(kHeight); y += 23) {
        for (int x = 5; x < int(kWidth); x += 29) {
            // Not where the frame lies: its rules, its accent, its caption.
            const float sy = h / 448;
            if (std::abs(y - 78 * sy) < 6 || std::abs(y - 403 * sy) < 6 || (y > 650 && x < 900)) continue;
            double expected[3];
            const int shifts[3] = {16, 8, 0};
            for (int c = 0; c < 3; ++c) expected[c] = sample(x, y, shifts[c]);
            const double pictureRed = expected[0];
            for (const Band& band : bands) {
                if (x < band.left - 0.5f || x >= band.right - 0.5f || y < band.top - 0.5f || y >= band.bottom - 0.5f)
                    continue;
                const float t = band.horizontal ? (x - (band.left - 0.5f)) / (band.right - band.left)
                                                : (y - (band.top - 0.5f)) / (band.bottom - band.top);
                const double a = (band.a0 + (band.a1 - band.a0) * t) / 255.0;
                const double shade[3] = {5, 5, 4};
                for (int c = 0; c < 3; ++c) expected[c] = expected[c] * (1 - a) + shade[c] * a;
            }
            const uint32_t got = picture.at(x, y);
            EXPECT_NEAR(Picture::R(got), expected[0], 5) << x << "," << y;
            EXPECT_NEAR(Picture::G(got), expected[1], 5) << x << "," << y;
            EXPECT_NEAR(Picture::B(got), expected[2], 5) << x << "," << y;
            ++compared;
            darkened += pictureRed - expected[0] > 12;
        }
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(darkened, 50) << "the bands darken the picture visibly somewhere";
}

}  // namespace
