// Installing the call-site hooks into the fake game's image: the executable checks, the order and log
// lines of a full installation, every refusal and every optional feature that stays off alone.
#include <algorithm>
#include <cstring>
#include <set>

#include "plugin/host/addresses.h"
#include "plugin/interface/ui_entries.h"
#include "tests/native/runtime_fixture.h"

using fakegame::CallTarget;
using fakegame::Mem;
namespace at = fakegame::at;

namespace {

constexpr uint32_t kLanguageRowRecord = 0x8CFD6A;  // page 33, row 3: the action byte
constexpr uint32_t kNextRowAction = 0x8CFD7C;      // page 33, row 4: the action byte
constexpr uint32_t kMenuDrawSite = 0x57BA58;
constexpr uint32_t kMenuInputSites[2] = {0x57B66F, 0x57B702};
constexpr uint32_t kStatsSite = 0x58FC45;
constexpr uint32_t kRestartSite = 0x748E48;
constexpr uint32_t kElsewhere = 0x401200;  // some other function of the game

uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
template <typename F>
uint32_t Fn(F* f) {
    return Addr(reinterpret_cast<const void*>(f));
}

// Points a call site at another function, as another modification would have done.
void TakeSite(uint32_t site, uint32_t target) {
    const uint32_t displacement = target - site - 5;
    std::memcpy(reinterpret_cast<void*>(site + 1), &displacement, 4);
}

// The function each of the 37 sites must call after a full installation, by the fake's list order.
uint32_t ReplacementOf(size_t row) {
    if (row == 0) return Fn(&FrameHook);
    if (row == 1) return Fn(&UiFrameHook);
    if (row == 2) return Fn(&RestartHook);
    if (row == 3 || row == 4) return Fn(&RadarBlipOwnerHook);
    if (row == 5) return Fn(&RadarHeartSpriteHook);
    if (row == 6) return Fn(&VitalsKeyHook);
    if (row == 7) return Fn(&ModernMenuBackgroundHook);
    if (row == 8) return Fn(&SkipMenuSpriteHook);
    if (row < 34) return Fn(&ModernMenuTextHook);
    if (row == 34) return Fn(&MenuLanguageRowDrawHook);
    return Fn(&MenuLanguageRowInputHook);
}

const std::vector<std::string> kFullInstallLog = {
    "UI HOOK OK: phone and street renderer installed.",
    "HUD meeting sprite installed.",
    "HUD honor stats installed.",
    "MENU modern theme installed.",
    "MENU language guard installed.",
    "MENU native language row kept; mod language is in phone settings.",
};

class HooksTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        UseDataFolder();
    }
    // Every byte of the game's range now.
    static std::vector<uint8_t> Image() {
        return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(fakegame::kRangeBegin),
                                    reinterpret_cast<const uint8_t*>(fakegame::kRangeEnd));
    }
    // The sites (by the fake's list order) that call the plug-in's replacement now.
    static std::set<size_t> RedirectedRows() {
        std::set<size_t> rows;
        for (size_t i = 0; i < fakegame::kCallSites.size(); ++i)
            if (CallTarget(fakegame::kCallSites[i].site) == ReplacementOf(i)) rows.insert(i);
        return rows;
    }
    static std::set<size_t> AllRowsBut(std::set<size_t> excluded) {
        std::set<size_t> rows;
        for (size_t i = 0; i < fakegame::kCallSites.size(); ++i)
            if (!excluded.count(i)) rows.insert(i);
        return rows;
    }
};

}  // namespace

TEST_F(HooksTest, FullInstallationRedirectsAll37SitesInOrderWithTheirLogLines) {
    ASSERT_EQ(fakegame::kCallSites.size(), 37u);
    ASSERT_TRUE(InstallHooks());
    EXPECT_EQ(LogMessages(), kFullInstallLog);
    for (size_t i = 0; i < fakegame::kCallSites.size(); ++i)
        EXPECT_EQ(CallTarget(fakegame::kCallSites[i].site), ReplacementOf(i)) << "site row " << i;
    EXPECT_EQ(hooksProcess.savedFrameTarget, at::FrameTarget);
    EXPECT_EQ(hooksProcess.savedUiTarget, at::RenderTarget);
    EXPECT_EQ(savedRestartTarget, at::RestartTarget);
    EXPECT_EQ(uiEntriesProcess.vitalsHookInstalled, 1);
    EXPECT_EQ(hooksProcess.languageRowInstalled, 0);
    EXPECT_EQ(plugin.pluginDisabled, 0);

    // Only the four displacement bytes of each site changed; the menu table is untouched.
    std::set<uint32_t> displacementBytes;
    for (const auto& s : fakegame::kCallSites)
        for (uint32_t k = 1; k <= 4; ++k) displacementBytes.insert(s.site + k);
    for (const auto& change : fakegame::ChangedBytes(fakegame::kRangeBegin, fakegame::kRangeEnd))
        EXPECT_TRUE(displacementBytes.count(change.address)) << std::hex << "changed byte at 0x" << change.address;
}

TEST_F(HooksTest, TheHookTableNamesEverySiteOnceWithTheGamesOwnTarget) {
    const std::vector<HookRow>& table = HookTable();
    ASSERT_EQ(table.size(), fakegame::kCallSites.size());
    std::set<uintptr_t> sites;
    for (const HookRow& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(sites.insert(row.site).second) << "site listed twice";
        // The fake game lays out the same site independently, calling the game's function.
        const auto fake = std::find_if(fakegame::kCallSites.begin(), fakegame::kCallSites.end(),
                                       [&](const auto& s) { return s.site == row.site; });
        ASSERT_NE(fake, fakegame::kCallSites.end()) << std::hex << row.site;
        // A row that takes any call keeps what it found; every other one needs the game's function.
        EXPECT_EQ(row.expectedTarget == 0, row.savedTarget != nullptr);
        if (row.expectedTarget != 0) EXPECT_EQ(row.expectedTarget, fake->target);
    }
    // Batches come whole and in installation order.
    for (size_t i = 1; i < table.size(); ++i) EXPECT_LE(table[i - 1].batch, table[i].batch) << "row " << i;

    ASSERT_TRUE(InstallHooks());
    for (const HookRow& row : table) {
        EXPECT_EQ(CallTarget(row.site), row.replacement) << row.name;
        if (row.savedTarget != nullptr) {
            const auto fake = std::find_if(fakegame::kCallSites.begin(), fakegame::kCallSites.end(),
                                           [&](const auto& s) { return s.site == row.site; });
            EXPECT_EQ(*row.savedTarget, fake->target) << row.name;
        }
    }
}

TEST_F(HooksTest, EachRefusalWritesNoByte) {
    struct Case {
        const char* name;
        void (*prepare)(platform::Substitutes&);
    };
    const Case cases[] = {
        {"other code signature", [](platform::Substitutes&) { Mem<uint32_t>(at::CodeSignature) = 0x53EC8B56; }},
        {"executable elsewhere", [](platform::Substitutes& s) { s.modules.executable = reinterpret_cast<void*>(0x1000000); }},
        {"samp.dll", [](platform::Substitutes& s) { s.modules.loaded[u"samp.dll"] = reinterpret_cast<void*>(0x2000000); }},
        {"omp-client.dll",
         [](platform::Substitutes& s) { s.modules.loaded[u"omp-client.dll"] = reinterpret_cast<void*>(0x2000000); }},
        {"client.dll", [](platform::Substitutes& s) { s.modules.loaded[u"client.dll"] = reinterpret_cast<void*>(0x2000000); }},
        {"frame site no call", [](platform::Substitutes&) { Mem<uint8_t>(at::FrameSite) = 0xE9; }},
        {"frame site not writable", [](platform::Substitutes& s) { s.memory.failAt.insert(at::FrameSite + 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakegame::Reset();
        subs = &platform::UseSubstitutes();
        c.prepare(*subs);
        const std::vector<uint8_t> before = Image();
        EXPECT_FALSE(InstallHooks());
        EXPECT_TRUE(Image() == before);
        EXPECT_EQ(plugin.pluginDisabled, 0);  // InitializeASI sets it, with the refusal line
        EXPECT_TRUE(LogMessages().empty());
    }
}

TEST_F(HooksTest, TheSecondBuildSignatureIsAccepted) {
    Mem<uint32_t>(at::CodeSignature) = 0x16197BE9;
    EXPECT_TRUE(InstallHooks());
}

TEST_F(HooksTest, AFailedUiSiteRefusesAndDisablesButKeepsTheFrameHook) {
    subs->memory.failAt.insert(at::RenderSite + 1);
    EXPECT_FALSE(InstallHooks());
    EXPECT_EQ(plugin.pluginDisabled, 1);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"UI hook unavailable; interface disabled."});
    EXPECT_EQ(RedirectedRows(), std::set<size_t>{0});
    // The frame hook then only calls the game's own function.
    fakegame::RunFrameSite();
    EXPECT_EQ(game().frameCalls, 1);
    EXPECT_TRUE(LogMessages().size() == 1);
}

TEST_F(HooksTest, OneChangedMenuTextSiteLeavesTheWholeModernMenuBatchOff) {
    TakeSite(0x57DA52, kElsewhere);  // one of the 25 text prints calls another function
    ASSERT_TRUE(InstallHooks());
    std::vector<std::string> expected = kFullInstallLog;
    expected[3] = "MENU modern theme unavailable or disabled.";
    EXPECT_EQ(LogMessages(), expected);
    std::set<size_t> menuRows;
    for (size_t i = 7; i < 34; ++i) menuRows.insert(i);
    EXPECT_EQ(RedirectedRows(), AllRowsBut(menuRows));
    EXPECT_EQ(CallTarget(0x57DA52), kElsewhere);
}

TEST_F(HooksTest, ModernMenuSettingOffIsNotAttempted) {
    WriteSettings("[Interface]\r\nModernMenu=0\r\n");
    ASSERT_TRUE(InstallHooks());
    EXPECT_EQ(LogMessages()[3], "MENU modern theme unavailable or disabled.");
    std::set<uintptr_t> batchBytes;
    for (const HookPatch& row : BatchPatches(HookBatch::ModernMenu)) batchBytes.insert(row.site + 1);
    ASSERT_EQ(batchBytes.size(), 27u);
    for (const auto& call : subs->memory.protects) EXPECT_FALSE(batchBytes.count(call.address)) << std::hex << call.address;
    std::set<size_t> menuRows;
    for (size_t i = 7; i < 34; ++i) menuRows.insert(i);
    EXPECT_EQ(RedirectedRows(), AllRowsBut(menuRows));
}

TEST_F(HooksTest, AModernMenuWriteFailureUndoesTheRowsBeforeIt) {
    subs->memory.failAt.insert(0x5750BA + 1);  // the fifth text site, after four were written
    ASSERT_TRUE(InstallHooks());
    EXPECT_EQ(LogMessages()[3], "MENU modern theme unavailable or disabled.");
    for (size_t i = 7; i < 34; ++i)
        EXPECT_EQ(CallTarget(fakegame::kCallSites[i].site), fakegame::kCallSites[i].target) << "row " << i;
}

TEST_F(HooksTest, MeetingSpriteAndStatsKeyFailAlone) {
    TakeSite(0x5860F7, kElsewhere);  // the radar sprite draw
    TakeSite(kStatsSite, kElsewhere);
    ASSERT_TRUE(InstallHooks());
    std::vector<std::string> expected = kFullInstallLog;
    expected[1] = "HUD meeting sprite unavailable.";
    expected[2] = "HUD honor stats unavailable.";
    EXPECT_EQ(LogMessages(), expected);
    EXPECT_EQ(uiEntriesProcess.vitalsHookInstalled, 0);
    EXPECT_EQ(RedirectedRows(), AllRowsBut({3, 4, 5, 6}));
}

TEST_F(HooksTest, AMissingRestartSiteOnlyWarns) {
    Mem<uint8_t>(kRestartSite) = 0x90;
    ASSERT_TRUE(InstallHooks());
    std::vector<std::string> expected = kFullInstallLog;
    expected.push_back("WARNING: restart hook unavailable; timer-reset fallback active.");
    EXPECT_EQ(LogMessages(), expected);
    EXPECT_EQ(savedRestartTarget, 0u);
}

TEST_F(HooksTest, ALanguageSiteTakenBeforehandLeavesGuardAndRowOut) {
    WriteSettings("[Interface]\r\nMenuLanguageRow=1\r\n");
    TakeSite(kMenuInputSites[1], kElsewhere);
    const std::vector<uint8_t> table(reinterpret_cast<const uint8_t*>(0x8CE000), reinterpret_cast<const uint8_t*>(0x8D0000));
    ASSERT_TRUE(InstallHooks());
    std::vector<std::string> expected = kFullInstallLog;
    expected[4] = "MENU hooks unavailable; language guard off.";
    EXPECT_EQ(LogMessages(), expected);
    EXPECT_EQ(CallTarget(kMenuDrawSite), 0x5794A0u);
    EXPECT_EQ(CallTarget(kMenuInputSites[0]), 0x576FE0u);
    EXPECT_EQ(CallTarget(kMenuInputSites[1]), kElsewhere);
    EXPECT_EQ(hooksProcess.languageRowInstalled, 0);
    EXPECT_TRUE(std::memcmp(table.data(), reinterpret_cast<const void*>(0x8CE000), table.size()) == 0);
}

TEST_F(HooksTest, TheLanguageGuardIsUndoneWhenItsSecondInputSiteCannotBeWritten) {
    WriteSettings("[Interface]\r\nMenuLanguageRow=1\r\n");
    subs->memory.failAt.insert(kMenuInputSites[1] + 1);
    ASSERT_TRUE(InstallHooks());
    std::vector<std::string> expected = kFullInstallLog;
    expected[4] = "MENU hooks unavailable; language guard off.";
    EXPECT_EQ(LogMessages(), expected);
    EXPECT_EQ(CallTarget(kMenuDrawSite), 0x5794A0u);
    EXPECT_EQ(CallTarget(kMenuInputSites[0]), 0x576FE0u);
    EXPECT_EQ(CallTarget(kMenuInputSites[1]), 0x576FE0u);
    EXPECT_EQ(hooksProcess.languageRowInstalled, 0);
    // The undone sites carry their original bytes again.
    for (uint32_t site : {kMenuDrawSite, kMenuInputSites[0], kMenuInputSites[1]})
        for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(fakegame::ChangedBytes(site + k, site + k + 1).size(), 0u);
}

TEST_F(HooksTest, TheLanguageRowNeedsTheMenuByte2) {
    for (uint8_t menuByte : {uint8_t{2}, uint8_t{3}}) {
        SCOPED_TRACE(static_cast<int>(menuByte));
        fakegame::Reset();
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        UseDataFolder();
        std::filesystem::remove(folder.path / "Velmarra" / "Velmarra.log");
        WriteSettings("[Interface]\r\nMenuLanguageRow=1\r\n");
        Mem<uint8_t>(kNextRowAction) = menuByte;
        Mem<uint8_t>(kLanguageRowRecord) = 0x07;
        Mem<uint8_t>(kLanguageRowRecord + 10) = 0x55;
        const std::vector<uint8_t> before = Image();
        ASSERT_TRUE(InstallHooks());
        const std::vector<uint8_t> after = Image();
        // Outside the code, only the two bytes of the row record may change.
        std::vector<uint32_t> changedData;
        for (uint32_t a = fakegame::kCodeEnd; a < fakegame::kRangeEnd; ++a)
            if (before[a - fakegame::kRangeBegin] != after[a - fakegame::kRangeBegin]) changedData.push_back(a);
        if (menuByte == 2) {
            EXPECT_EQ(changedData, (std::vector<uint32_t>{kLanguageRowRecord, kLanguageRowRecord + 10}));
            EXPECT_EQ(Mem<uint8_t>(kLanguageRowRecord), 0x42);
            EXPECT_EQ(Mem<uint8_t>(kLanguageRowRecord + 10), 0x00);
            EXPECT_EQ(hooksProcess.languageRowInstalled, 1);
            EXPECT_EQ(hooksProcess.languageRowEntry, kLanguageRowRecord);
            EXPECT_EQ(LogMessages()[5], "MENU language row installed.");
            bool rowMadeWritable = false;
            for (const auto& p : subs->memory.protects)
                rowMadeWritable |= p.address == kLanguageRowRecord && p.size == 18 &&
                                   p.protection == platform::Memory::kPageReadWrite;
            EXPECT_TRUE(rowMadeWritable);
        } else {
            EXPECT_TRUE(changedData.empty());
            EXPECT_EQ(hooksProcess.languageRowInstalled, 0);
            EXPECT_EQ(LogMessages()[5], "MENU native language row kept; mod language is in phone settings.");
        }
        EXPECT_EQ(LogMessages()[4], "MENU language guard installed.");
    }
}

TEST_F(HooksTest, ALanguageRowThatCannotBeMadeWritableStaysOut) {
    WriteSettings("[Interface]\r\nMenuLanguageRow=1\r\n");
    subs->memory.failAt.insert(kLanguageRowRecord);
    ASSERT_TRUE(InstallHooks());
    EXPECT_EQ(hooksProcess.languageRowInstalled, 0);
    EXPECT_EQ(Mem<uint8_t>(kLanguageRowRecord), 0);
    EXPECT_EQ(LogMessages()[5], "MENU native language row kept; mod language is in phone settings.");
}

// Until their features exist, the replacements hand each call on to the game function they took
// it from, in the game's own convention: the object in ECX for the methods, the callee removing
// the arguments, a game bool in AL.
TEST_F(HooksTest, ReplacementsPassTheGamesCallsOnUnchanged) {
    using Plain2 = void (*)(int32_t, int32_t);
    using Method3 = void(__attribute__((thiscall)) *)(uint32_t, const float*, const uint32_t*);
    using Bool0 = uint8_t (*)();
    using RectFn = void (*)(const float*, const uint32_t*);
    using PrintFn = void (*)(float, float, const char*);
    using DrawFn = void(__attribute__((thiscall)) *)(uint32_t, int32_t);
    using InputFn = void(__attribute__((thiscall)) *)(uint32_t, int8_t, uint8_t*, uint8_t);
    ASSERT_TRUE(InstallHooks());
    const float rect[4] = {1, 2, 3, 4};
    const uint32_t colour = 0x11223344;
    uint8_t out = 9;

    reinterpret_cast<Plain2>(CallTarget(0x588347))(7, -3);
    reinterpret_cast<Method3>(CallTarget(0x5860F7))(0xABC000, rect, &colour);
    game().statsKeyDown = false;
    const uint8_t up = reinterpret_cast<Bool0>(CallTarget(kStatsSite))();
    game().statsKeyDown = true;
    const uint8_t down = reinterpret_cast<Bool0>(CallTarget(kStatsSite))();
    reinterpret_cast<RectFn>(CallTarget(0x57B9BB))(rect, &colour);
    reinterpret_cast<Method3>(CallTarget(0x57B9FD))(0xABC100, rect, &colour);
    reinterpret_cast<PrintFn>(CallTarget(0x574001))(10.5f, 20.25f, "MENU");
    reinterpret_cast<DrawFn>(CallTarget(kMenuDrawSite))(at::MenuManager, 5);
    reinterpret_cast<InputFn>(CallTarget(kMenuInputSites[1]))(at::MenuManager, -1, &out, 1);

    EXPECT_EQ(up, 0);
    EXPECT_EQ(down, 1);
    using fakegame::CallsOf;
    using fakegame::Word;
    ASSERT_EQ(CallsOf("HostDrawRadarBlip").size(), 1u);
    EXPECT_EQ(CallsOf("HostDrawRadarBlip")[0].args, (std::vector<uint32_t>{7, static_cast<uint32_t>(-3)}));
    ASSERT_EQ(CallsOf("HostDrawSprite").size(), 2u);
    EXPECT_EQ(CallsOf("HostDrawSprite")[0].self, 0xABC000u);
    EXPECT_EQ(CallsOf("HostDrawSprite")[0].args, (std::vector<uint32_t>{Word(rect), Word(&colour)}));
    EXPECT_EQ(CallsOf("HostDrawSprite")[1].self, 0xABC100u);
    ASSERT_EQ(CallsOf("HostDrawRect").size(), 1u);
    EXPECT_EQ(CallsOf("HostDrawRect")[0].args, (std::vector<uint32_t>{Word(rect), Word(&colour)}));
    ASSERT_EQ(CallsOf("HostPrintText").size(), 1u);
    EXPECT_EQ(CallsOf("HostPrintText")[0].text, "MENU");
    EXPECT_EQ(CallsOf("HostPrintText")[0].args[0], Word(10.5f));
    EXPECT_EQ(CallsOf("HostPrintText")[0].args[1], Word(20.25f));
    ASSERT_EQ(CallsOf("HostMenuDraw").size(), 1u);
    EXPECT_EQ(CallsOf("HostMenuDraw")[0].args, std::vector<uint32_t>{5});
    ASSERT_EQ(CallsOf("HostMenuHandleInput").size(), 1u);
    EXPECT_EQ(CallsOf("HostMenuHandleInput")[0].args,
              (std::vector<uint32_t>{static_cast<uint32_t>(-1), Word(&out), 1}));
    EXPECT_EQ(out, 9);
}
