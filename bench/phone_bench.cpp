// The phone open on its Contacts page in a full world (32,768 persons, 300 of them contacts, 65,536
// connections, 256 messages), as the frame pass and the UI pass drive it, over the fake game with
// the recording graphics back-end standing in for the device. One iteration is one frame at 60
// frames a second (the clock moves on 16 ms): the frame pass's phone steps (the close key, the pad
// lock, the key polls and the phone's keys) and then the UI pass.
//
//   Phone/OpenOnContacts     no key pressed: the screen is rebuilt every 250 ms and drawn in every frame.
//   Phone/RebuildEveryFrame  the same with a rebuild in every frame (phoneRedraw set): the dearest frame.
//   Phone/DownEveryOtherFrame  PhoneDown pressed and let go in turn: every press makes the contact
//                            list for the key and asks for a rebuild.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "fakegame/fakegame.h"
#include "plugin/core/catalog.h"
#include "plugin/core/process.h"
#include "plugin/host/game.h"
#include "plugin/interface/phone_keys.h"
#include "plugin/interface/ui_entries.h"
#include "plugin/interface/ui_pass.h"
#include "plugin/media/phone_state.h"
#include "plugin/media/text_textures.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/population/world.h"
#include "plugin/runtime/frame_phases.h"
#include "support/world_fixtures.h"

namespace {

namespace fg = fakegame;

constexpr uint32_t kDevice = 0xD3D00010;
constexpr uint32_t kContacts = 300;
constexpr uint32_t kFrameMs = 16;
constexpr int kDownKey = 0x28;

platform::Substitutes* subs = nullptr;

// The world is made once: its 32,768 persons take a while.
const WorldRecord& FullWorld() {
    static const WorldRecord world = [] {
        WorldRecord w = MakeFullWorld(17, true);
        for (PersonRecord& p : w.persons) p.isContact = false;
        const uint32_t step = kMaxPersons / kContacts;
        for (uint32_t i = 0; i < kContacts; ++i) {
            PersonRecord& p = w.persons[i * step + step / 2];
            p.disclosures |= kDisclosureName;
            p.isContact = true;
        }
        return w;
    }();
    return world;
}

void FreshPhone() {
    subs = &platform::UseSubstitutes();
    fg::Reset();
    plugin = PluginProcess{};
    uiEntriesProcess = UiEntriesProcess{};
    uiPassProcess = UiPassProcess{};
    textTexturesProcess = TextTexturesProcess{};
    phoneState = PhoneState{};
    phoneSession = PhoneSession{};
    phoneKeysProcess = PhoneKeysProcess{};
    worldRecord = FullWorld();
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
    phoneState.page = PhonePage::Contacts;
    phoneState.row = 7;
    OpenPhone(static_cast<uint32_t>(subs->clock.ticks));
}

FrameContext PhoneFrame() {
    FrameContext frame;
    frame.pool = HostPedPool();
    frame.player = HostGetPlayerPed();
    frame.playerPosition = EntityPosition(frame.player);
    return frame;
}

// The phone's steps of one frame pass and the UI pass after it.
void RunFrame(const FrameContext& frame) {
    subs->clock.ticks += kFrameMs;
    ApplyPhoneCloseKey();
    KeepPadUnlockedWhileClosed();
    UpdateKeyPhase(frame);
    DrawInterfaceFrame();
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

void Check(benchmark::State& state) {
    if (!phoneSession.phoneOpen || phoneState.page != PhonePage::Contacts) state.SkipWithError("the phone left Contacts");
    if (uiPassProcess.phoneList.rects.empty()) state.SkipWithError("no phone was drawn");
}

void OpenOnContacts(benchmark::State& state) {
    FreshPhone();
    const FrameContext frame = PhoneFrame();
    RunFrame(frame);  // every text rasterised once
    int64_t n = 0;
    for (auto _ : state) {
        RunFrame(frame);
        DropRecords(state, n);
    }
    Check(state);
}

void RebuildEveryFrame(benchmark::State& state) {
    FreshPhone();
    const FrameContext frame = PhoneFrame();
    RunFrame(frame);
    int64_t n = 0;
    for (auto _ : state) {
        phoneSession.phoneRedraw = 1;
        RunFrame(frame);
        DropRecords(state, n);
    }
    Check(state);
}

void DownEveryOtherFrame(benchmark::State& state) {
    FreshPhone();
    const FrameContext frame = PhoneFrame();
    RunFrame(frame);
    int64_t n = 0;
    for (auto _ : state) {
        if (n % 2 == 0) {
            subs->input.down.insert(kDownKey);
        } else {
            subs->input.down.erase(kDownKey);
        }
        RunFrame(frame);
        DropRecords(state, n);
    }
    Check(state);
}

}  // namespace

BENCHMARK(OpenOnContacts)->Name("Phone/OpenOnContacts")->Unit(benchmark::kMicrosecond);
BENCHMARK(RebuildEveryFrame)->Name("Phone/RebuildEveryFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(DownEveryOtherFrame)->Name("Phone/DownEveryOtherFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
