#include "plugin/interface/menu_language_row.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "plugin/core/catalog.h"
#include "plugin/core/log.h"
#include "plugin/core/process.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/interface/language.h"
#include "plugin/interface/ui_entries.h"
#include "plugin/media/draw_list.h"
#include "plugin/media/text_textures.h"
#include "plugin/platform/platform.h"

MenuLanguageRowProcess menuLanguageRowProcess;

namespace {

constexpr uint32_t kNoticeMs = 4500;
constexpr int32_t kMinWidth = 320, kMinHeight = 200;
constexpr uint32_t kLastPage = 44;
constexpr int32_t kLastRow = 11;
constexpr size_t kRowKeyLength = 8;
constexpr UiColour kNoticeColour{235, 120, 105, 255};
constexpr UiColour kSelectedRow{245, 238, 220, 255}, kOtherRow{158, 151, 135, 255};

// The game's language rows by their text key, and the text file each one needs.
struct GameLanguage {
    const char* key;
    const char* file;
};
constexpr GameLanguage kGameLanguages[] = {
    {"FEL_ENG", "american.gxt"}, {"FEL_FRE", "french.gxt"},  {"FEL_GER", "german.gxt"},
    {"FEL_ITA", "italian.gxt"},  {"FEL_SPA", "spanish.gxt"},
};

bool IsOnLanguageRow(HostMenuManager* menu) {
    return uiEntriesProcess.languageRowInstalled && MenuManagerPage(menu) == kLanguageRowPage &&
           MenuManagerRow(menu) == kLanguageRowIndex;
}

// Whether the game has the text file: next to its executable (where the plug-in file lies does not
// say where the game is). A question that cannot be answered lets the language through: refusing
// it would lock the player out of a language that may well be there.
bool GameHasTextFile(const char* file) {
    platform::Services& sys = platform::Sys();
    const std::u16string executable = sys.modules->ModuleFileName(nullptr);
    if (executable.empty()) return true;
    const std::filesystem::path path = std::filesystem::path(executable).parent_path() / "text" / file;
    std::error_code error;
    const bool exists = sys.files->Exists(path, error);
    return exists || error;
}

// A text of the language row or the notice: as texture text, else with the game's font.
void DrawRowText(float x, float y, float width, float size, const std::string& text, UiColour colour) {
    if (!DrawCachedText(textTexturesProcess.textTextureCache, HostD3DDevice(), x, y, width, size, text, colour,
                        TextAlign::Centre, false, true))
        DrawCatalogText(x, y, width, size, 1.0f, text, colour, TextAlign::Centre, true);
}

}  // namespace

bool GuardMenuLanguageRow(HostMenuManager* menu) {
    const uint32_t page = MenuManagerPage(menu);
    const int32_t row = MenuManagerRow(menu);
    if (page > kLastPage || row < 0 || row > kLastRow) return false;
    const char* key = HostMenuRowKey(page, static_cast<uint32_t>(row));
    const GameLanguage* language = nullptr;
    for (const GameLanguage& candidate : kGameLanguages)
        if (std::strncmp(key, candidate.key, kRowKeyLength) == 0) language = &candidate;
    if (language == nullptr || GameHasTextFile(language->file)) return false;
    menuLanguageRowProcess.blockedLanguageFile = language->file;
    menuLanguageRowProcess.menuNoticeEndTick = DeadlineAfter(NowTick(), kNoticeMs);
    WriteLogLine(std::string("MENU blocked language without text\\") + language->file);
    return true;
}

void HandleMenuRowInput(HostMenuManager* menu, int8_t direction, uint8_t* out, uint8_t select) {
    // The plug-in's own row first: the game's key that the row still holds could name a language
    // the guard would refuse, and then select would never cycle.
    if (IsOnLanguageRow(menu)) {
        if (direction != 0 || select != 0) {
            CycleLanguage(direction < 0 ? -1 : 1);
            if (out != nullptr) *out = 0;
        }
        return;
    }
    if (select != 0 && GuardMenuLanguageRow(menu)) {
        if (out != nullptr) *out = 0;
        return;
    }
    HostMenuHandleInput(menu, direction, out, select);
}

void DrawMenuWithLanguageRow(HostMenuManager* menu, int32_t arg) {
    auto* record = reinterpret_cast<uint8_t*>(uiEntriesProcess.languageRowEntry);
    const bool rowActive = uiEntriesProcess.languageRowInstalled && record != nullptr &&
                           MenuManagerPage(menu) == kLanguageRowPage && record[0] == kLanguageRowAction;
    // The game draws the row without a label; the plug-in draws its own in its place.
    uint8_t keptKey = 0;
    if (rowActive) {
        keptKey = record[1];
        record[1] = 0;
    }
    HostMenuDraw(menu, arg);
    if (rowActive) record[1] = keptKey;
    const uint32_t now = NowTick();
    const uint32_t endTick = menuLanguageRowProcess.menuNoticeEndTick;
    const bool noticeActive = endTick != 0 && !IsDeadlinePassed(now, endTick);
    if (!rowActive && !noticeActive) return;

    HostFlushText();
    const int32_t screenW = HostScreenWidth(), screenH = HostScreenHeight();
    if (screenW < kMinWidth || screenH < kMinHeight) return;
    const float w = static_cast<float>(screenW), h = static_cast<float>(screenH);
    const float sx = w / 640.0f, sy = h / 448.0f;
    if (noticeActive) {
        DrawRowText(24 * sx, 372 * sy, w - 48 * sx, 15 * sy,
                    TranslateFormat("MENU_LANG_MISSING", menuLanguageRowProcess.blockedLanguageFile), kNoticeColour);
    }
    if (rowActive) {
        const std::string text = Translate("MOD_LANGUAGE") + "  \u2039 " +
                                 LanguageDisplayName(static_cast<int32_t>(plugin.uiLanguage)) + " \u203A";
        DrawRowText(std::max(35 * sx, 8.0f), 242 * sy, std::min(w - 16, 350 * sx), 24 * sy, text,
                    MenuManagerRow(menu) == kLanguageRowIndex ? kSelectedRow : kOtherRow);
    }
}
