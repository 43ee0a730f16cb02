// The pause menu's language page at the game's call sites, with the menu page table and the menu
// manager at the game's addresses in the fake game: the plug-in's row cycling the interface
// language and swallowing every input, the guard against game languages without a text file (found
// beside the game's executable), and the row's label and the refusal's notice drawn over the menu.
#include "plugin/interface/menu_language_row.h"

#include <string>
#include <vector>

#include "plugin/interface/ui_entries.h"
#include "plugin/media/text_textures.h"
#include "tests/native/drawing_fixture.h"

namespace fs = std::filesystem;

namespace {

using fakegame::CallsOf;
using fakegame::CallTarget;
namespace at = fakegame::at;

constexpr uint32_t kDrawSite = 0x57BA58;
constexpr uint32_t kInputSites[2] = {0x57B66F, 0x57B702};
constexpr uint32_t kRowKeyByte = 0x8CFD6B;  // page 33, row 3: the first byte of its text key
const std::string kBlockedLine = "MENU blocked language without text\\french.gxt";

class MenuLanguageRowTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        UseDevice();
        plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::Turkish);
        Install(true);
    }
    // The hooks, with the plug-in's row when `row`; the game's executable in a folder of its own.
    void Install(bool row) {
        WriteSettings(row ? "[Interface]\r\nMenuLanguageRow=1\r\n" : "[Interface]\r\nMenuLanguageRow=0\r\n");
        fakegame::SetMenuRowKey(33, 3, "FEL_ITA");  // what the game's row held before it was taken over
        ASSERT_TRUE(InstallHooks());
        ASSERT_EQ(uiEntriesProcess.languageRowInstalled, row ? 1 : 0);
        fs::create_directories(GameFolder());
        subs->modules.paths[nullptr] = (GameFolder() / "gta_sa.exe").u16string();
    }
    fs::path GameFolder() const { return folder.path / "game"; }
    void ShipTextFile(const fs::path& in, const char* name) {
        fs::create_directories(in / "text");
        WriteFileBytes(in / "text" / name, "gxt");
    }
    static HostMenuManager* Menu() { return reinterpret_cast<HostMenuManager*>(at::MenuManager); }
    // The game's per-row input and its menu drawing, as its code calls them.
    static void Input(int8_t direction, uint8_t* out, uint8_t select, int site = 0) {
        using Fn = void(__attribute__((thiscall)) *)(uint32_t, int8_t, uint8_t*, uint8_t);
        reinterpret_cast<Fn>(CallTarget(kInputSites[site]))(at::MenuManager, direction, out, select);
    }
    static void Draw(int32_t arg = 0) {
        using Fn = void(__attribute__((thiscall)) *)(uint32_t, int32_t);
        reinterpret_cast<Fn>(CallTarget(kDrawSite))(at::MenuManager, arg);
    }
    std::u16string SavedLanguage() {
        return subs->profile.GetString(u"Interface", u"Language", u"", 16, plugin.dataFolder / "settings.ini");
    }
    static uint32_t Argb(UiColour c) { return uint32_t{c.a} << 24 | c.r << 16 | c.g << 8 | c.b; }
};

// ---- Input --------------------------------------------------------------------------------------------

TEST_F(MenuLanguageRowTest, ThePlugInsRowCyclesTheLanguageBothWaysAndSwallowsEveryInput) {
    fakegame::SetMenuPosition(33, 3);
    struct Step {
        int8_t direction;
        uint8_t select;
        uint32_t language;
        const char16_t* saved;
        uint8_t out;  // what *out holds afterwards (it starts at 7)
    };
    // Turkish, Russian, Spanish, English, and round again.
    const Step steps[] = {
        {0, 1, 1, u"ru", 0},  {0, 1, 2, u"es", 0},  {0, 1, 3, u"en", 0},   {0, 1, 0, u"tr", 0},
        {1, 0, 1, u"ru", 0},  {-1, 0, 0, u"tr", 0}, {-1, 0, 3, u"en", 0},  {-5, 1, 2, u"es", 0},
        {5, 0, 3, u"en", 0},  {0, 0, 3, u"en", 7},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        uint8_t out = 7;
        Input(s.direction, &out, s.select, static_cast<int>(i % 2));
        EXPECT_EQ(plugin.uiLanguage, s.language) << "step " << i;
        EXPECT_EQ(SavedLanguage(), s.saved) << "step " << i;
        EXPECT_EQ(out, s.out) << "step " << i;
    }
    Input(1, nullptr, 1);  // no result wanted
    EXPECT_EQ(plugin.uiLanguage, 0u);
    EXPECT_TRUE(CallsOf("HostMenuHandleInput").empty());
}

TEST_F(MenuLanguageRowTest, OtherRowsAndAMenuWithoutThePlugInsRowGoToTheGame) {
    uint8_t out = 7;
    for (const auto& [page, row] : {std::pair{33, 4}, std::pair{33, 2}, std::pair{32, 3}, std::pair{0, 0}}) {
        fakegame::SetMenuPosition(static_cast<uint8_t>(page), row);
        Input(1, &out, 1);
    }
    EXPECT_EQ(CallsOf("HostMenuHandleInput").size(), 4u);
    EXPECT_EQ(plugin.uiLanguage, 0u);
    EXPECT_EQ(out, 7);

    Fresh();
    UseDevice();
    Install(false);
    fakegame::SetMenuPosition(33, 3);
    ShipTextFile(GameFolder(), "italian.gxt");
    Input(1, &out, 1);
    ASSERT_EQ(CallsOf("HostMenuHandleInput").size(), 1u);
    EXPECT_EQ(CallsOf("HostMenuHandleInput")[0].self, at::MenuManager);
    EXPECT_EQ(CallsOf("HostMenuHandleInput")[0].args, (std::vector<uint32_t>{1, fakegame::Word(&out), 1}));
    EXPECT_EQ(plugin.uiLanguage, 3u);  // the fixture's English, unchanged
}

TEST_F(MenuLanguageRowTest, AGameLanguageWithoutItsTextFileIsRefused) {
    struct Case {
        const char* what;
        std::string key;
        const char* shipped;  // the text file beside the game's executable, or none
        uint8_t page;
        int32_t row;
        uint8_t select;
        const char* blocked;  // the refused file, or none when the game gets the input
    };
    const Case cases[] = {
        {"French missing", "FEL_FRE", nullptr, 12, 2, 1, "french.gxt"},
        {"English missing", "FEL_ENG", "french.gxt", 12, 2, 1, "american.gxt"},
        {"German missing", "FEL_GER", nullptr, 0, 0, 1, "german.gxt"},
        {"Italian missing", "FEL_ITA", nullptr, 44, 11, 1, "italian.gxt"},
        {"Spanish missing", "FEL_SPA", nullptr, 44, 11, 1, "spanish.gxt"},
        {"French there", "FEL_FRE", "french.gxt", 12, 2, 1, nullptr},
        {"no language row", "FEL_RUS", nullptr, 12, 2, 1, nullptr},
        {"a longer key", "FEL_FREX", nullptr, 12, 2, 1, nullptr},
        {"not selected", "FEL_FRE", nullptr, 12, 2, 0, nullptr},
        {"page 45", "FEL_FRE", nullptr, 45, 0, 1, nullptr},
        {"row 12", "FEL_FRE", nullptr, 12, 12, 1, nullptr},
        {"row -1", "FEL_FRE", nullptr, 12, -1, 1, nullptr},
    };
    for (const Case& c : cases) {
        Fresh();
        UseDevice();
        Install(true);
        fakegame::SetMenuRowKey(c.page, c.row, c.key);
        fakegame::SetMenuPosition(c.page, c.row);
        fs::remove_all(GameFolder() / "text");  // the folder lives on across the cases
        if (c.shipped != nullptr) ShipTextFile(GameFolder(), c.shipped);
        subs->clock.ticks = 900000;
        const uint32_t language = plugin.uiLanguage;
        const size_t logged = LogMessages().size();  // the log file lives on across the cases
        uint8_t out = 7;
        Input(-1, &out, c.select);
        if (c.blocked == nullptr) {
            EXPECT_EQ(CallsOf("HostMenuHandleInput").size(), 1u) << c.what;
            EXPECT_EQ(out, 7) << c.what;
            EXPECT_EQ(menuLanguageRowProcess.menuNoticeEndTick, 0u) << c.what;
            EXPECT_EQ(LogMessages().size(), logged) << c.what;
            continue;
        }
        EXPECT_TRUE(CallsOf("HostMenuHandleInput").empty()) << c.what;
        EXPECT_EQ(out, 0) << c.what;
        EXPECT_EQ(menuLanguageRowProcess.blockedLanguageFile, c.blocked) << c.what;
        EXPECT_EQ(menuLanguageRowProcess.menuNoticeEndTick, 904500u) << c.what;
        ASSERT_EQ(LogMessages().size(), logged + 1) << c.what;
        EXPECT_EQ(LogMessages().back(), std::string("MENU blocked language without text\\") + c.blocked) << c.what;
        EXPECT_EQ(plugin.uiLanguage, language) << c.what;
    }
}

TEST_F(MenuLanguageRowTest, TheTextFolderIsTheGamesBesideItsExecutable) {
    // The plug-in may lie in a folder of its own ("scripts", "plugins"): the folder above its data
    // folder is not the game's.
    fakegame::SetMenuRowKey(12, 2, "FEL_FRE");
    fakegame::SetMenuPosition(12, 2);
    ShipTextFile(folder.path, "french.gxt");
    uint8_t out = 7;
    Input(1, &out, 1);
    EXPECT_TRUE(CallsOf("HostMenuHandleInput").empty());
    EXPECT_EQ(CountLog(kBlockedLine), 1u);

    ShipTextFile(GameFolder(), "french.gxt");
    Input(1, &out, 1);
    EXPECT_EQ(CallsOf("HostMenuHandleInput").size(), 1u);
    EXPECT_EQ(CountLog(kBlockedLine), 1u);
}

TEST_F(MenuLanguageRowTest, AnUnanswerableFileQuestionLetsTheLanguageThrough) {
    fakegame::SetMenuRowKey(12, 2, "FEL_FRE");
    fakegame::SetMenuPosition(12, 2);
    uint8_t out = 7;
    subs->files.failing.insert(platform::FileOp::Exists);
    Input(1, &out, 1);
    EXPECT_EQ(CallsOf("HostMenuHandleInput").size(), 1u);
    subs->files.failing.clear();
    subs->modules.paths.erase(nullptr);  // no executable path
    Input(1, &out, 1);
    EXPECT_EQ(CallsOf("HostMenuHandleInput").size(), 2u);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(CountLog(kBlockedLine), 0u);
}

TEST_F(MenuLanguageRowTest, SelectOnThePlugInsRowCyclesWhateverGameKeyTheRowStillHolds) {
    ASSERT_EQ(std::string(fakegame::MenuRowKey(33, 3)), "FEL_ITA");  // italian.gxt is missing
    fakegame::SetMenuPosition(33, 3);
    uint8_t out = 7;
    Input(0, &out, 1);
    EXPECT_EQ(plugin.uiLanguage, 1u);
    EXPECT_EQ(menuLanguageRowProcess.menuNoticeEndTick, 0u);
    EXPECT_EQ(CountLog("MENU blocked language without text\\italian.gxt"), 0u);
}

TEST_F(MenuLanguageRowTest, WithoutThePlugInsRowItsPlaceIsUntouchedAndTheGuardStillWorks) {
    Fresh();
    UseDevice();
    fakegame::MenuRowAction(33, 3) = 5;
    fakegame::Mem<uint8_t>(0x8CFD74) = 0x77;
    Install(false);
    EXPECT_EQ(fakegame::MenuRowAction(33, 3), 5);
    EXPECT_EQ(fakegame::Mem<uint8_t>(0x8CFD74), 0x77);
    for (const auto& call : subs->memory.protects) EXPECT_NE(call.address, 0x8CFD6Au);
    fakegame::SetMenuRowKey(33, 3, "FEL_FRE");
    fakegame::SetMenuPosition(33, 3);
    uint8_t out = 7;
    Input(1, &out, 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(menuLanguageRowProcess.blockedLanguageFile, "french.gxt");
    EXPECT_EQ(plugin.uiLanguage, 3u);
    // And the notice shows on the menu.
    fakegame::SetMenuPosition(5, 0);
    Draw();
    ASSERT_EQ(raster().rasterised.size(), 1u);
    EXPECT_EQ(raster().rasterised[0].text, u"Game language file missing: text\\french.gxt");
}

// ---- Drawing --------------------------------------------------------------------------------------------

TEST_F(MenuLanguageRowTest, TheGameDrawsTheRowWithoutALabelAndThePlugInDrawsItsOwn) {
    plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::English);
    fakegame::SetMenuPosition(33, 3);
    std::vector<uint8_t> keyDuringDraw;
    game().onMenuDraw = [&] { keyDuringDraw.push_back(fakegame::Mem<uint8_t>(kRowKeyByte)); };
    Draw(6);
    EXPECT_EQ(keyDuringDraw, std::vector<uint8_t>{0});
    EXPECT_EQ(std::string(fakegame::MenuRowKey(33, 3)), "FEL_ITA");
    ASSERT_EQ(CallsOf("HostMenuDraw").size(), 1u);
    EXPECT_EQ(CallsOf("HostMenuDraw")[0].args, std::vector<uint32_t>{6});
    EXPECT_EQ(CallsOf("HostFlushText").size(), 1u);

    // "Mod language  ‹ English ›" at 1280 × 720: a box 700 wide from x 70 centred on 420, y 242·sy,
    // 24·sy pixels (39), outlined.
    const float sy = 720.0f / 448;
    ASSERT_EQ(raster().rasterised.size(), 1u);
    EXPECT_EQ(raster().rasterised[0].text, u"Mod language  \u2039 English \u203A");
    EXPECT_EQ(raster().fonts[0].px, 39);
    ASSERT_EQ(graphics().quads.size(), 9u);
    const auto& texture = graphics().textures[0];
    const float drawn = std::min<float>(texture.width, 700);
    EXPECT_FLOAT_EQ(graphics().quads[8].corners[0].x, 70 + (700 - drawn) * 0.5f - 0.5f);
    EXPECT_FLOAT_EQ(graphics().quads[8].corners[0].y, 242 * sy - 0.5f);
    EXPECT_EQ(graphics().quads[8].corners[0].diffuse, Argb({245, 238, 220, 255}));
    EXPECT_EQ(graphics().quads[0].corners[0].diffuse, Argb({8, 7, 6, 255}));

    // On another row of the page, in the dimmer colour; the language's name follows the language.
    plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::Spanish);
    fakegame::SetMenuPosition(33, 5);
    graphics().quads.clear();
    Draw();
    ASSERT_EQ(raster().rasterised.size(), 2u);
    EXPECT_EQ(raster().rasterised[1].text, u"Idioma del mod  \u2039 Espa\u00F1ol \u203A");
    EXPECT_EQ(graphics().quads[8].corners[0].diffuse, Argb({158, 151, 135, 255}));
}

TEST_F(MenuLanguageRowTest, OnOtherPagesOrWithTheRowChangedNothingIsAdded) {
    std::vector<uint8_t> keyDuringDraw;
    game().onMenuDraw = [&] { keyDuringDraw.push_back(fakegame::Mem<uint8_t>(kRowKeyByte)); };
    fakegame::SetMenuPosition(32, 3);
    Draw();
    fakegame::SetMenuPosition(33, 3);
    fakegame::MenuRowAction(33, 3) = 2;  // the game's table changed meanwhile
    Draw();
    EXPECT_EQ(keyDuringDraw, (std::vector<uint8_t>{'F', 'F'}));
    EXPECT_EQ(CallsOf("HostMenuDraw").size(), 2u);
    EXPECT_TRUE(CallsOf("HostFlushText").empty());
    EXPECT_EQ(graphics().drawCalls, 0);
}

TEST_F(MenuLanguageRowTest, TheRefusalsNoticeShowsOnEveryPageFor4500Milliseconds) {
    plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::English);
    fakegame::SetMenuRowKey(12, 2, "FEL_FRE");
    fakegame::SetMenuPosition(12, 2);
    subs->clock.ticks = 0xFFFFF000;  // the notice's end lies past the tick counter's wrap
    uint8_t out = 7;
    Input(0, &out, 1);
    ASSERT_EQ(menuLanguageRowProcess.menuNoticeEndTick, 0xFFFFF000u + 4500u);

    // 1280 × 720: (48, 372·sy), 1184 wide, 15·sy pixels (24), red, outlined.
    const float sy = 720.0f / 448;
    subs->clock.ticks += 4499;
    fakegame::SetMenuPosition(0, 0);
    Draw();
    ASSERT_EQ(raster().rasterised.size(), 1u);
    EXPECT_EQ(raster().rasterised[0].text, u"Game language file missing: text\\french.gxt");
    EXPECT_EQ(raster().fonts[0].px, 24);
    ASSERT_EQ(graphics().quads.size(), 9u);
    const float drawn = std::min<float>(graphics().textures[0].width, 1184);
    EXPECT_FLOAT_EQ(graphics().quads[8].corners[0].x, 48 + (1184 - drawn) * 0.5f - 0.5f);
    EXPECT_FLOAT_EQ(graphics().quads[8].corners[0].y, 372 * sy - 0.5f);
    EXPECT_EQ(graphics().quads[8].corners[0].diffuse, Argb({235, 120, 105, 255}));

    // Over at 4500 ms.
    subs->clock.ticks += 1;
    graphics().quads.clear();
    Draw();
    EXPECT_TRUE(graphics().quads.empty());
    EXPECT_EQ(CallsOf("HostFlushText").size(), 1u);

    // A second refusal starts it again, with its own file.
    fakegame::SetMenuRowKey(12, 2, "FEL_GER");
    fakegame::SetMenuPosition(12, 2);
    Input(0, &out, 1);
    Draw();
    ASSERT_EQ(raster().rasterised.size(), 2u);
    EXPECT_EQ(raster().rasterised[1].text, u"Game language file missing: text\\german.gxt");
}

TEST_F(MenuLanguageRowTest, WithoutADeviceTheGamesFontDrawsAndOnATinyScreenNothingDoes) {
    plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::English);
    fakegame::SetMenuPosition(33, 3);
    UseDevice(0);
    Draw();
    // The fall-back: a shadow, then the text in the row's colour.
    ASSERT_EQ(game().prints.size(), 2u);
    EXPECT_EQ(ColourOf(game().prints[0].colour).a, 210);
    EXPECT_EQ(ColourOf(game().prints[1].colour), (UiColour{245, 238, 220, 255}));
    EXPECT_EQ(game().prints[1].text.rfind("Mod language", 0), 0u);

    game().prints.clear();
    UseDevice();
    fakegame::SetScreenSize(319, 720);
    const size_t flushes = CallsOf("HostFlushText").size();
    Draw();
    EXPECT_EQ(CallsOf("HostFlushText").size(), flushes + 1);
    EXPECT_TRUE(game().prints.empty());
    EXPECT_EQ(graphics().drawCalls, 0);
    EXPECT_EQ(std::string(fakegame::MenuRowKey(33, 3)), "FEL_ITA");
}

}  // namespace
