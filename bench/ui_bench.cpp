// The UI pass as it runs in every drawn frame, over the fake game with the recording graphics
// back-end standing in for the device (so the figures are the plug-in's own CPU time, plus the fake
// game's recording of each game call it makes).
//
//   UiPass/NothingToShow      the gates only: no phone, no notice, no key held.
//   UiPass/PanelAndNotice     Vitals held (the status panel: five statistics, 15 rectangles, 7 texts)
//                             and a one-line notice, every text's texture already cached.
//   UiPass/PanelAndNewNotice  the same, with a notice of new wording in every frame: one text is
//                             rasterised (by the substitute rasteriser) and uploaded per pass.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakegame/fakegame.h"
#include "plugin/core/catalog.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/interface/ui_entries.h"
#include "plugin/interface/ui_pass.h"
#include "plugin/media/text_textures.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/population/world.h"

namespace {

namespace fg = fakegame;

constexpr uint32_t kDevice = 0xD3D00010;
constexpr int kVitalsKey = 0x09;

platform::Substitutes* subs = nullptr;

void FreshGame(bool panel, bool noticeShown) {
    subs = &platform::UseSubstitutes();
    fg::Reset();
    plugin = PluginProcess{};
    notice = Notice{};
    uiEntriesProcess = UiEntriesProcess{};
    uiPassProcess = UiPassProcess{};
    textTexturesProcess = TextTexturesProcess{};
    worldRecord = WorldRecord{};
    if (languageCatalog.rows.empty()) {
        std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "languages.tsv",
                         std::ios::binary);
        LoadLanguageCatalog(languageCatalog, in);
    }
    plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::English);
    subs->graphics.recordQuads = false;
    subs->clock.ticks = 500000;
    fg::Mem<uint32_t>(fg::at::D3DDevice) = kDevice;
    fg::SetScreenSize(1920, 1080);
    fg::Game().stats = {{22, 800}, {23, 450}, {21, 120}, {225, 600}, {25, 330}};
    worldRecord.honor = 45;
    if (panel) {
        uiEntriesProcess.vitalsHookInstalled = 1;
        subs->input.down.insert(kVitalsKey);
    }
    if (noticeShown) {
        notice.text = "SAVE_RECOVERED";
        notice.startTick = 400000;
        notice.endTick = 0x40000000;  // shown for the whole run
    }
}

// What the fake game and the substitutes record, dropped now and then outside the timing.
void DropRecords(benchmark::State& state, int64_t& n) {
    if (++n % 1024 != 0) return;
    state.PauseTiming();
    fg::Game().calls.clear();
    fg::Game().rects.clear();
    fg::Game().prints.clear();
    state.ResumeTiming();
}

void NothingToShow(benchmark::State& state) {
    FreshGame(false, false);
    int64_t n = 0;
    for (auto _ : state) {
        DrawInterfaceFrame();
        DropRecords(state, n);
    }
}

void PanelAndNotice(benchmark::State& state) {
    FreshGame(true, true);
    DrawInterfaceFrame();  // every text rasterised once
    const size_t textures = subs->graphics.textures.size();
    int64_t n = 0;
    for (auto _ : state) {
        DrawInterfaceFrame();
        DropRecords(state, n);
    }
    if (subs->graphics.textures.size() != textures) state.SkipWithError("a cached text was rasterised again");
    state.counters["quads"] = benchmark::Counter(double(subs->graphics.drawCalls), benchmark::Counter::kAvgIterations);
}

void PanelAndNewNotice(benchmark::State& state) {
    FreshGame(true, true);
    DrawInterfaceFrame();
    int64_t n = 0;
    std::string text;
    for (auto _ : state) {
        text = "A new notice, number ";
        text += std::to_string(n);
        notice.text = text;
        DrawInterfaceFrame();
        if (++n % 256 == 0) {
            // The substitutes keep every texture's pixels: drop them with the cache.
            state.PauseTiming();
            ClearTextTextureCache(textTexturesProcess.textTextureCache);
            subs->graphics.textures.clear();
            subs->textRasteriser.fonts.clear();
            subs->textRasteriser.rasterised.clear();
            fg::Game().calls.clear();
            fg::Game().rects.clear();
            state.ResumeTiming();
        }
    }
}

}  // namespace

BENCHMARK(NothingToShow)->Name("UiPass/NothingToShow");
BENCHMARK(PanelAndNotice)->Name("UiPass/PanelAndNotice");
BENCHMARK(PanelAndNewNotice)->Name("UiPass/PanelAndNewNotice");
BENCHMARK_MAIN();
