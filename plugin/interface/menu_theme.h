// The pause menu's modern look: a full-screen picture from the data folder's "backgrounds" folder,
// picked at random and faded in under four dark gradient bands, a thin frame with a caption over
// it (or a plain dark frame when no picture can be shown), and the menu's own texts drawn as
// texture text in two warm colours. The theme works also after the plug-in has switched its frame
// pass off: nothing here asks whether it is disabled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/media/draw_list.h"
#include "plugin/media/pictures.h"
#include "plugin/platform/graphics.h"

// The picture generator's state before start-up mixes the start time in.
inline constexpr uint32_t kPictureSeedStart = 0x9E3779B9;

inline constexpr uint32_t kMenuRepickAfterMs = 1500;  // away from the menu longer: a new picture
inline constexpr uint32_t kMenuFadeInMs = 700;

struct MenuBackground {
    std::vector<std::filesystem::path> themedPictures;  // the files named as the game's own pictures
    std::vector<std::filesystem::path> otherPictures;
    std::filesystem::path currentPicture;
    platform::Graphics::Device device = nullptr;  // the device the texture belongs to
    PictureTexture picture;                       // the current picture's texture and size
    uint32_t rng = kPictureSeedStart;             // xorshift32 state, never 0
    uint32_t lastDrawTick = 0;                    // tick of the last background draw
    uint32_t shownTick = 0;                       // tick the current picture was loaded: its fade starts
    uint8_t scanned = 0;                          // the folder was listed
    std::filesystem::path folder;                 // data folder / "backgrounds", set by start-up
};

struct MenuThemeProcess {
    // Released neither here nor at process exit: the game may have torn its device down by then.
    MenuBackground menuBackground;
    std::string menuText;  // the text hook's copy of a menu text, kept to spare an allocation per text
};
extern MenuThemeProcess menuThemeProcess;

// The next xorshift32 number of the state, which it becomes. A state of 0, which would stay 0 for
// ever, starts again from kPictureSeedStart.
uint32_t NextPictureRandom(uint32_t& state);

// The name without its extension, lower-cased, starts with "gtasanandreas".
bool IsGameThemedPicture(const std::filesystem::path& path);
// Lists the folder once (marks it listed even when it is missing): every regular file ending in
// .jpg, .jpeg, .png or .bmp, in any case, into the themed or the other list. Throws nothing: an
// error while listing ends the list there.
void ScanMenuBackgrounds(MenuBackground& background);
// Up to 8 tries: a list (the other pictures one time in twenty while both have some), a picture of
// it at random; one that does not load is dropped from its list for the rest of the process.
void PickBackgroundPicture(MenuBackground& background, platform::Graphics::Device device);
// Draws the picture over the screen (cropped to its shape) and the shade bands, picking a new one
// when there is none or the menu was away for more than 1.5 s. True when a picture was drawn.
bool DrawMenuBackground(MenuBackground& background, platform::Graphics::Device device, float w, float h);

// The frames over the picture, in screen pixels on a 640 × 448 canvas.
DrawList BuildModernMenuFrame(float w, float h);
DrawList BuildPlainMenuFrame(float w, float h);

// The menu background's call: the theme in place of the game's rectangle, nothing on a screen
// smaller than 320 × 200.
void DrawThemedMenuBackground();
// One of the menu's text prints: plain ASCII as texture text, anything else with the game's print.
void DrawMenuText(float x, float y, const char* text);
