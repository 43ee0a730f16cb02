// Installing the call-site hooks into the fake game's image: the executable checks, the order and log
// lines of a full installation, every refusal and every optional feature that stays off alone.
#include <algorithm>
#include <cstddef>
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
    EXPECT_EQ(uiEntriesProcess.languageRowInstalled, 0);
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
        if (row.expectedTarget != 0) { EXPECT_EQ(row.expectedTarget, fake->target); }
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
    EXPECT_EQ(uiEntriesProcess.languageRowInstalled, 0);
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
    EXPECT_EQ(uiEntriesProcess.languageRowInstalled, 0);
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
            EXPECT_EQ(uiEntriesProcess.languageRowInstalled, 1);
            EXPECT_EQ(uiEntriesProcess.languageRowEntry, kLanguageRowRecord);
            EXPECT_EQ(LogMessages()[5], "MENU language row installed.");
            bool rowMadeWritable = false;
            for (const auto& p : subs->memory.protects)
                rowMadeWritable |= p.address == kLanguageRowRecord && p.size == 18 &&
                                   p.protection == platform::Memory::kPageReadWrite;
            EXPECT_TRUE(rowMadeWritable);
        } else {
            EXPECT_TRUE(changedData.empty());
            EXPECT_EQ(uiEntriesProcess.languageRowInstalled, 0);
            EXPECT_EQ(LogMessages()[5], "MENU native language row kept; mod language is in phone settings.");
        }
        EXPECT_EQ(LogMessages()[4], "MENU language guard installed.");
    }
}

TEST_F(HooksTest, ALanguageRowThatCannotBeMadeWritableStaysOut) {
    WriteSettings("[Interface]\r\nMenuLanguageRow=1\r\n");
    subs->memory.failAt.insert(kLanguageRowRecord);
    ASSERT_TRUE(InstallHooks());
    EXPECT_EQ(uiEntriesProcess.languageRowInstalled, 0);
    EXPECT_EQ(Mem<uint8_t>(kLanguageRowRecord), 0);
    EXPECT_EQ(LogMessages()[5], "MENU native language row kept; mod language is in phone settings.");
}

// Calls a site's target as the game's code does: the arguments pushed right to left, the object (if
// any) in ECX. Gives the result in EAX and how far ESP moved across the call: 0 when the callee
// removed its arguments (thiscall), minus their size when it left them to the caller (cdecl).
struct GameCall {
    uint32_t target;
    uint32_t self;
    uint32_t args[4];
    uint32_t count;
};
struct GameCallResult {
    uint32_t eax;
    int32_t drift;
};
__attribute__((noinline)) GameCallResult CallAsGame(const GameCall& call) {
    static_assert(offsetof(GameCall, self) == 4 && offsetof(GameCall, args) == 8 && offsetof(GameCall, count) == 24);
    uint32_t eax, drift;
    asm volatile(
        "movl %%esp, %%edi\n\t"
        "movl 24(%[call]), %%edx\n\t"
        "1:\n\t"
        "testl %%edx, %%edx\n\t"
        "jz 2f\n\t"
        "decl %%edx\n\t"
        "pushl 8(%[call],%%edx,4)\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "movl 4(%[call]), %%ecx\n\t"
        "call *(%[call])\n\t"
        "movl %%esp, %%edx\n\t"
        "subl %%edi, %%edx\n\t"
        "movl %%edi, %%esp\n\t"
        : "=&a"(eax), "=&d"(drift)
        : [call] "S"(&call)
        : "ecx", "edi", "memory", "cc");
    return {eax, static_cast<int32_t>(drift)};
}

uint32_t Bits(float f) { return fakegame::Word(f); }

// Each replacement takes the game's call in the game's own convention: the object in ECX for the
// methods and the arguments removed by the callee, the arguments left to the caller for the plain
// functions, a game bool in AL; and where it wants the game's own behaviour it passes the game's
// arguments on unchanged.
TEST_F(HooksTest, ReplacementsTakeTheGamesCallsInItsConventions) {
    ASSERT_TRUE(InstallHooks());
    const float rect[4] = {1, 2, 3, 4};
    const uint32_t colour = 0x11223344;
    uint8_t out = 9;
    using fakegame::CallsOf;
    using fakegame::Word;

    // Radar: a blip that no meeting holds, and its sprite, go to the game as they came.
    EXPECT_EQ(CallAsGame({CallTarget(0x588347), 0, {7, static_cast<uint32_t>(-3)}, 2}).drift, -8);
    EXPECT_EQ(CallAsGame({CallTarget(0x588411), 0, {8, 0}, 2}).drift, -8);
    ASSERT_EQ(CallsOf("HostDrawRadarBlip").size(), 2u);
    EXPECT_EQ(CallsOf("HostDrawRadarBlip")[0].args, (std::vector<uint32_t>{7, static_cast<uint32_t>(-3)}));
    EXPECT_EQ(CallAsGame({CallTarget(0x5860F7), 0xABC000, {Word(rect), Word(&colour)}, 2}).drift, 0);
    ASSERT_EQ(CallsOf("HostDrawSprite").size(), 1u);
    EXPECT_EQ(CallsOf("HostDrawSprite")[0].self, 0xABC000u);
    EXPECT_EQ(CallsOf("HostDrawSprite")[0].args, (std::vector<uint32_t>{Word(rect), Word(&colour)}));

    // The statistics key answers for the Vitals binding, in AL; the game's own test is not asked.
    subs->input.down.insert(0x09);
    EXPECT_EQ(CallAsGame({CallTarget(kStatsSite), 0, {}, 0}).eax & 0xFF, 1u);
    subs->input.down.clear();
    game().statsKeyDown = true;
    EXPECT_EQ(CallAsGame({CallTarget(kStatsSite), 0, {}, 0}).eax & 0xFF, 0u);
    EXPECT_TRUE(CallsOf("HostIsStatsKeyDown").empty());

    // The menu: the background's arguments are not the game's rectangle any more, the sprite is
    // gone (its method's two arguments removed all the same), a text the game must print is
    // printed as it came.
    EXPECT_EQ(CallAsGame({CallTarget(0x57B9BB), 0, {Word(rect), Word(&colour)}, 2}).drift, -8);
    ASSERT_FALSE(CallsOf("HostDrawRect").empty());
    EXPECT_NE(CallsOf("HostDrawRect")[0].args[0], Word(rect));
    EXPECT_EQ(CallAsGame({CallTarget(0x57B9FD), 0xABC100, {Word(rect), Word(&colour)}, 2}).drift, 0);
    EXPECT_EQ(CallsOf("HostDrawSprite").size(), 1u);
    const char* escaped = "~k~~PED_SPRINT~";
    EXPECT_EQ(CallAsGame({CallTarget(0x574001), 0, {Bits(10.5f), Bits(20.25f), Word(escaped)}, 3}).drift, -12);
    ASSERT_EQ(CallsOf("HostPrintText").size(), 1u);
    EXPECT_EQ(CallsOf("HostPrintText")[0].text, escaped);
    EXPECT_EQ(CallsOf("HostPrintText")[0].args, (std::vector<uint32_t>{Bits(10.5f), Bits(20.25f), Word(escaped)}));

    // The menu's drawing and a row's input that is neither the plug-in's row nor a language.
    EXPECT_EQ(CallAsGame({CallTarget(kMenuDrawSite), at::MenuManager, {5}, 1}).drift, 0);
    ASSERT_EQ(CallsOf("HostMenuDraw").size(), 1u);
    EXPECT_EQ(CallsOf("HostMenuDraw")[0].args, std::vector<uint32_t>{5});
    for (uint32_t site : kMenuInputSites) {
        const uint32_t calls = static_cast<uint32_t>(CallsOf("HostMenuHandleInput").size());
        EXPECT_EQ(CallAsGame({CallTarget(site), at::MenuManager, {static_cast<uint32_t>(-1), Word(&out), 1}, 3}).drift,
                  0);
        ASSERT_EQ(CallsOf("HostMenuHandleInput").size(), calls + 1u);
        EXPECT_EQ(CallsOf("HostMenuHandleInput").back().args,
                  (std::vector<uint32_t>{static_cast<uint32_t>(-1), Word(&out), 1}));
    }
    EXPECT_EQ(out, 9);
}
