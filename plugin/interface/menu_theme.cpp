#include "plugin/interface/menu_theme.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>

#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/media/text_textures.h"
#include "plugin/platform/platform.h"

namespace fs = std::filesystem;

MenuThemeProcess menuThemeProcess;

namespace {

constexpr int32_t kMinWidth = 320, kMinHeight = 200;
constexpr int kPickTries = 8;
constexpr uint32_t kOtherPicturesPerHundred = 5;
constexpr std::string_view kThemedPrefix = "gtasanandreas";
constexpr std::string_view kPictureExtensions[] = {".jpg", ".jpeg", ".png", ".bmp"};
constexpr UiColour kScreenFill{6, 6, 5, 255};
constexpr uint32_t kShadeColour = 5u << 16 | 5u << 8 | 4u;  // (5, 5, 4), alpha per vertex
constexpr const char* kCaption = "SAN ANDREAS  /  VELMARRA";
constexpr UiColour kBrightText{245, 238, 220, 255}, kDimText{158, 151, 135, 255};

// The file name of a path in its own encoding (UTF-16 on Windows), so that no name, whatever it
// holds, needs a conversion that could fail.
using NativeName = fs::path::string_type;

template <typename Char>
Char LowerAscii(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Whether the units from `at` on are `text` in any ASCII case.
bool MatchesLower(const NativeName& name, size_t at, std::string_view text) {
    if (name.size() - at < text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (LowerAscii(name[at + i]) != static_cast<fs::path::value_type>(text[i])) return false;
    return true;
}

bool IsPictureFile(const fs::path& path) {
    const NativeName name = path.filename().native();
    const size_t dot = name.rfind(static_cast<fs::path::value_type>('.'));
    if (dot == NativeName::npos) return false;
    for (std::string_view extension : kPictureExtensions)
        if (name.size() - dot == extension.size() && MatchesLower(name, dot, extension)) return true;
    return false;
}

platform::QuadVertex Corner(float x, float y, uint32_t colour, float u, float v) {
    return {x, y, 0.0f, 1.0f, colour, u, v};
}

// One untextured gradient quad; the alpha runs from the left edge to the right one when horizontal,
// else from the top edge to the bottom one.
bool DrawShadeBand(platform::Graphics& graphics, platform::Graphics::Device device, float fade, float left, float top,
                   float right, float bottom, float a0, float a1, bool horizontal) {
    const uint32_t start = static_cast<uint32_t>(a0 * fade) << 24 | kShadeColour;
    const uint32_t end = static_cast<uint32_t>(a1 * fade) << 24 | kShadeColour;
    const float l = left - 0.5f, t = top - 0.5f, r = right - 0.5f, b = bottom - 0.5f;
    const platform::QuadVertex corners[4] = {
        Corner(l, t, start, 0.0f, 0.0f),
        Corner(r, t, horizontal ? end : start, 0.0f, 0.0f),
        Corner(l, b, horizontal ? start : end, 0.0f, 0.0f),
        Corner(r, b, end, 0.0f, 0.0f),
    };
    return graphics.DrawQuad(device, corners);
}

}  // namespace

uint32_t NextPictureRandom(uint32_t& state) {
    uint32_t x = state != 0 ? state : kPictureSeedStart;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

bool IsGameThemedPicture(const fs::path& path) {
    NativeName name = path.filename().native();
    const size_t dot = name.rfind(static_cast<fs::path::value_type>('.'));
    if (dot != NativeName::npos) name.resize(dot);
    return MatchesLower(name, 0, kThemedPrefix);
}

void ScanMenuBackgrounds(MenuBackground& background) {
    background.scanned = 1;
    // The non-throwing forms throughout: this runs inside the game's menu drawing, where an
    // exception would end the game. A missing folder is an empty one; an error while stepping
    // through it ends the list there.
    std::error_code error;
    for (fs::directory_iterator entry(background.folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code fileError;
        if (!entry->is_regular_file(fileError) || !IsPictureFile(entry->path())) continue;
        (IsGameThemedPicture(entry->path()) ? background.themedPictures : background.otherPictures)
            .push_back(entry->path());
    }
}

void PickBackgroundPicture(MenuBackground& background, platform::Graphics::Device device) {
    for (int attempt = 0; attempt < kPickTries; ++attempt) {
        std::vector<fs::path>* list = &background.themedPictures;
        if (background.otherPictures.empty()) {
            list = &background.themedPictures;
        } else if (background.themedPictures.empty()) {
            list = &background.otherPictures;
        } else if (NextPictureRandom(background.rng) % 100 < kOtherPicturesPerHundred) {
            list = &background.otherPictures;
        }
        if (list->empty()) return;
        const size_t index = NextPictureRandom(background.rng) % list->size();
        if (LoadPictureTexture(background.picture, device, (*list)[index])) {
            background.currentPicture = (*list)[index];
            background.shownTick = NowTick();
            return;
        }
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
    }
}

bool DrawMenuBackground(MenuBackground& background, platform::Graphics::Device device, float w, float h) {
    platform::Graphics& graphics = *platform::Sys().graphics;
    if (device == nullptr || !graphics.IsUsable(device)) return false;
    if (device != background.device) {
        // The game made its device anew: a new picture is picked for it, and fades in again.
        if (background.picture.texture != nullptr) graphics.ReleaseTexture(background.picture.texture);
        background.picture.texture = nullptr;
        background.device = device;
    }
    if (!background.scanned) ScanMenuBackgrounds(background);
    const uint32_t now = NowTick();
    if (background.picture.texture == nullptr || now - background.lastDrawTick > kMenuRepickAfterMs)
        PickBackgroundPicture(background, device);
    background.lastDrawTick = now;
    if (background.picture.texture == nullptr) return false;

    const float fade = std::min(static_cast<float>(now - background.shownTick) / kMenuFadeInMs, 1.0f);
    // Aspect fill: the picture covers the screen and is cut at the centre to the screen's shape.
    const float screenAspect = w / h;
    const float pictureAspect =
        static_cast<float>(background.picture.width) / static_cast<float>(background.picture.height);
    float u0 = 0.0f, u1 = 1.0f, v0 = 0.0f, v1 = 1.0f;
    if (pictureAspect > screenAspect) {
        const float d = (1.0f - screenAspect / pictureAspect) * 0.5f;
        u0 = d;
        u1 = 1.0f - d;
    } else {
        const float d = (1.0f - pictureAspect / screenAspect) * 0.5f;
        v0 = d;
        v1 = 1.0f - d;
    }

    platform::Graphics::StateBlock block = graphics.BeginStateBlock(device);
    if (block == nullptr) return false;
    graphics.UseTexturedQuadState(device, background.picture.texture);
    const uint32_t white = static_cast<uint32_t>(fade * 255.0f) << 24 | 0xFFFFFFu;
    const float r = w - 0.5f, b = h - 0.5f;
    const platform::QuadVertex screen[4] = {
        Corner(-0.5f, -0.5f, white, u0, v0),
        Corner(r, -0.5f, white, u1, v0),
        Corner(-0.5f, b, white, u0, v1),
        Corner(r, b, white, u1, v1),
    };
    graphics.DrawQuad(device, screen);
    graphics.UseUntexturedQuadState(device);
    DrawShadeBand(graphics, device, fade, 0.0f, 0.0f, 0.2f * w, h, 215.0f, 150.0f, true);
    DrawShadeBand(graphics, device, fade, 0.2f * w, 0.0f, 0.66f * w, h, 150.0f, 0.0f, true);
    DrawShadeBand(graphics, device, fade, 0.0f, 0.0f, w, 0.16f * h, 150.0f, 0.0f, false);
    DrawShadeBand(graphics, device, fade, 0.0f, 0.84f * h, w, h, 0.0f, 160.0f, false);
    graphics.EndStateBlock(block);
    return true;
}

DrawList BuildModernMenuFrame(float w, float h) {
    const float sx = w / 640.0f, sy = h / 448.0f;
    DrawList list;
    list.AddRect(32 * sx, 78 * sy, 576 * sx, sy, {235, 226, 205, 70});
    list.AddRect(32 * sx, 403 * sy, 576 * sx, sy, {235, 226, 205, 70});
    list.AddRect(32 * sx, 78 * sy, 44 * sx, 2 * sy, {196, 52, 42, 230});
    // The caption is the same in every language: added as it stands, not translated.
    list.texts.push_back({34 * sx, 413 * sy, 400 * sx, 10 * sy, kCaption, {200, 192, 172, 190}, TextAlign::Left, 0});
    return list;
}

DrawList BuildPlainMenuFrame(float w, float h) {
    const float sx = w / 640.0f, sy = h / 448.0f;
    DrawList list;
    list.AddRect(0, 0, 640 * sx, 448 * sy, {12, 18, 22, 255});
    list.AddRect(16 * sx, 16 * sy, 608 * sx, 414 * sy, {21, 29, 34, 255});
    list.AddRect(16 * sx, 16 * sy, 3 * sx, 414 * sy, {113, 190, 149, 255});
    list.AddRect(32 * sx, 78 * sy, 576 * sx, sy, {48, 64, 68, 255});
    list.AddRect(32 * sx, 403 * sy, 576 * sx, sy, {48, 64, 68, 255});
    // A small bar graph in the lower right of the panel.
    for (int i = 0; i < 18; ++i) {
        const float barHeight = static_cast<float>(12 + (37 * i) % 47);
        list.AddRect((350.0f + 14.0f * i) * sx, (400.0f - barHeight) * sy, 9 * sx, barHeight * sy, {28, 40, 43, 255});
    }
    return list;
}

void DrawThemedMenuBackground() {
    const int32_t w = HostScreenWidth(), h = HostScreenHeight();
    if (w < kMinWidth || h < kMinHeight) return;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float screen[4] = {0.0f, fh, fw, 0.0f};  // left, bottom, right, top
    const uint32_t fill = UiColourValue(kScreenFill);
    HostDrawRect(screen, &fill);
    const bool drawn = DrawMenuBackground(menuThemeProcess.menuBackground, HostD3DDevice(), fw, fh);
    DrawDrawList(drawn ? BuildModernMenuFrame(fw, fh) : BuildPlainMenuFrame(fw, fh), 1.0f, 0.0f, 0.0f, false);
}

void DrawMenuText(float x, float y, const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    // The game's own escapes ("~" codes) and anything beyond plain ASCII stay the game's to print.
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 32 || byte > 126 || byte == '~') return HostPrintText(x, y, text);
    }
    const float w = static_cast<float>(HostScreenWidth()), h = static_cast<float>(HostScreenHeight());
    const float maxWidth = std::min(w - 16.0f, std::max(HostGetTextWidth(text), 1.0f));
    // The game gives the centre of a centred text and the right edge of a right-aligned one.
    TextAlign align = TextAlign::Left;
    float left = x;
    if (HostFontCentred()) {
        align = TextAlign::Centre;
        left = x - maxWidth * 0.5f;
    } else if (HostFontRightAligned()) {
        align = TextAlign::Right;
        left = x - maxWidth;
    }
    uint8_t game[4];  // R, G, B, A
    const uint32_t gameColour = HostFontColour();
    std::memcpy(game, &gameColour, sizeof game);
    UiColour colour = std::max({game[0], game[1], game[2]}) >= 200 ? kBrightText : kDimText;
    colour.a = game[3];
    const float size = std::min(std::max(HostFontScale() * 20.0f, 9.0f * h / 448.0f), 36.0f * h / 448.0f);

    std::string& copy = menuThemeProcess.menuText;
    copy.assign(text);
    if (size >= 28.0f)
        for (char& c : copy)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The game's pending texts first, so that they lie under this one as they would have.
    HostFlushText();
    if (!DrawCachedText(textTexturesProcess.textTextureCache, HostD3DDevice(), left, y, maxWidth, size, copy, colour,
                        align, false, true))
        HostPrintText(x, y, text);
}
