// The routine pass and the frame pass around it in a full world: 32,768 persons, 300 of them
// contacts, a ped pool of the player and 139 street peds around him, nine path areas of 1,000
// sidewalk nodes each, over the fake game.
//
//   Routines/Pass300Spread    the routine pass (every 1500 ms in play) with 300 contacts spread over
//                             the map; ten of them have their places near the player, five of those
//                             with a ped there (walking or standing at their place), five without.
//   Routines/Pass300SpreadNewHour  as Spread with every pass at a new hour's bucket (16:59 and 17:00
//                             in turn): every walk is withdrawn, its point sought and the ped moved
//                             out of sight near it and walked anew.
//   Routines/Pass300Crowded   the same with 40 contacts placed near the player, 20 of them with a
//                             ped: the neighbourhood where the player's friends live.
//   Routines/Pass300CrowdedNewHour  as Crowded with every pass at a new hour's bucket.
//   Frame/Idle                one frame pass (16 ms after the last) with every subsystem built and
//                             idle, in a frame in which neither the routine pass nor the 250 ms
//                             binding step runs.
//   Frame/IdleWithBinding     the frame pass at 60 frames a second without the routine pass: one
//                             frame in 16 runs the binding step, the mean over them all.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "fakegame/fakegame.h"
#include "plugin/core/process.h"
#include "plugin/host/game.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/population.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/world.h"
#include "plugin/runtime/frame.h"
#include "plugin/social/routines.h"
#include "support/plugin_state.h"
#include "support/temp_dir.h"
#include "support/world_fixtures.h"

namespace {

namespace fg = fakegame;

constexpr uint32_t kContacts = 300;
constexpr int kStreetPeds = 139;
constexpr fg::FVec kPlayerAt{2040.0f, -1690.0f, 13.5f};

const WorldRecord& FullWorld() {
    static const WorldRecord world = [] {
        WorldRecord w = MakeFullWorld(17, true);
        for (PersonRecord& p : w.persons) {
            p.isContact = false;
            p.hasRoutine = false;
        }
        return w;
    }();
    return world;
}

Vec3 Around(uint32_t i, float radius) {
    const float a = static_cast<float>(i) * 2.399963f;  // the golden angle: spread evenly
    return {kPlayerAt.x + radius * std::cos(a), kPlayerAt.y + radius * std::sin(a), kPlayerAt.z};
}

HostPed* Player() { return reinterpret_cast<HostPed*>(fg::PedAddress(fg::kPlayerSlot)); }

// A fresh plug-in and game with the world: `near` contacts live around the player, half of them
// with a ped in the street there.
void Fresh(TempDir& folder, uint32_t near) {
    platform::UseSubstitutes();
    fg::Reset();
    ResetPluginState();
    plugin.dataFolder = folder.path;
    worldRecord = FullWorld();
    fg::MovePed(fg::kPlayerSlot, kPlayerAt);
    fg::SetCameraPosition({kPlayerAt.x, kPlayerAt.y - 30.0f, 15.0f});
    fg::SetClock(12, 0);
    fg::Game().groundAt = [](float, float, float, float& height) {
        height = 12.5f;
        return true;
    };
    for (int area = 0; area < 9; ++area) {
        const float ax = kPlayerAt.x + static_cast<float>(area % 3 - 1) * 750.0f;
        const float ay = kPlayerAt.y + static_cast<float>(area / 3 - 1) * 750.0f;
        for (int i = 0; i < 1000; ++i) {
            const float x = ax - 375.0f + static_cast<float>(i % 40) * 18.75f + static_cast<float>(i % 7);
            const float y = ay - 375.0f + static_cast<float>(i / 40) * 30.0f;
            fg::AddPathNode(area, {x, y, 12.5f}, 0x01, 0x00);
        }
    }
    const uint32_t step = kMaxPersons / kContacts;
    for (uint32_t i = 0; i < kContacts; ++i) {
        PersonRecord& p = worldRecord.persons[i * step + step / 2];
        p.disclosures |= kDisclosureName;
        p.isContact = true;
        p.alive = true;
        p.hasPresence = true;
        p.area = 0;
        p.robbed = 0;
        p.blocked = 0;
        p.feud = 0;
        p.anger = 0;
        p.grudge = 0;
        p.affinity = 50;
        p.busyUntilMinute = 0;
        if (i < near) {
            p.position = Around(i, 30.0f + static_cast<float>(i % 5) * 15.0f);
            p.hasRoutine = true;
            p.homePoint = Around(i + 100, 60.0f);
            p.workPoint = Around(i + 200, 50.0f);
            p.hangoutPoint = Around(i + 300, 40.0f);
        }
    }
    fg::PedSpec desc;
    for (int i = 0; i < kStreetPeds; ++i) {
        desc.type = 4 + static_cast<uint32_t>(i % 3);
        desc.model = static_cast<int16_t>(7 + i % 40);
        const Vec3 at = Around(static_cast<uint32_t>(i) + 7, 10.0f + static_cast<float>(i % 9) * 9.0f);
        desc.position = {at.x, at.y, at.z};
        const int slot = fg::AddPed(desc);
        if (static_cast<uint32_t>(i) * 2 < near) {
            // Half of the near contacts have a ped here.
            PersonRecord& p = worldRecord.persons[static_cast<uint32_t>(i) * 2 * step + step / 2];
            p.model = desc.model;
            p.pedType = static_cast<int32_t>(desc.type);
            p.position = at;
            BindPersonToPed(static_cast<uint32_t>(slot), fg::PedSlotFlag(slot), desc.model, p.id);
        }
    }
    for (const PersonRecord& p : worldRecord.persons) UpdatePersonCell(p);
    frameProcess.nextAutosaveTick = 0xF0000000u;
    frameProcess.nextRecordCountLogTick = 0xF0000000u;
}

// The fake's records dropped now and then, outside the timing.
void DropRecords(benchmark::State& state, int64_t& n) {
    if (++n % 256 != 0) return;
    state.PauseTiming();
    fg::Game().calls.clear();
    fg::Game().taskEvents.clear();
    fg::Game().teleports.clear();
    state.ResumeTiming();
}

void RunPasses(benchmark::State& state, uint32_t near, bool newHour = false) {
    TempDir folder;
    Fresh(folder, near);
    platform::Substitutes& subs = platform::UseSubstitutes();
    subs.clock.ticks = 1000000;
    // The first passes make the places of every contact, move the far peds near and give the walks.
    for (int i = 0; i < 3; ++i) {
        subs.clock.ticks += kRoutinePassMs;
        UpdateRoutinesAndMessages(HostPedPool(), Player());
    }
    int64_t n = 0;
    bool evening = false;
    for (auto _ : state) {
        if (newHour) {
            evening = !evening;
            fg::SetClock(evening ? 17 : 16, evening ? 0 : 59);
        }
        subs.clock.ticks += kRoutinePassMs;
        UpdateRoutinesAndMessages(HostPedPool(), Player());
        DropRecords(state, n);
    }
    state.counters["walks"] = static_cast<double>(routinesSession.routineRuntimes.size());
    if (routinesSession.routineRuntimes.empty()) state.SkipWithError("nobody walks a routine");
}

void Pass300Spread(benchmark::State& state) { RunPasses(state, 10); }
void Pass300SpreadNewHour(benchmark::State& state) { RunPasses(state, 10, true); }
void Pass300Crowded(benchmark::State& state) { RunPasses(state, 40); }
void Pass300CrowdedNewHour(benchmark::State& state) { RunPasses(state, 40, true); }

void RunFrames(benchmark::State& state, bool binding) {
    TempDir folder;
    Fresh(folder, 10);
    platform::Substitutes& subs = platform::UseSubstitutes();
    subs.clock.ticks = 1000000;
    for (int i = 0; i < 200; ++i) {  // the first active frame, the binding and the first routine passes
        subs.clock.ticks += 16;
        UpdateFrame();
    }
    int64_t n = 0;
    for (auto _ : state) {
        subs.clock.ticks += 16;
        routinesProcess.routinePassDeadline = static_cast<uint32_t>(subs.clock.ticks) + 1000;
        if (!binding) frameSession.nextPopulationTick = static_cast<uint32_t>(subs.clock.ticks) + 1000;
        UpdateFrame();
        DropRecords(state, n);
    }
    if (plugin.pluginDisabled) state.SkipWithError("the frame pass failed");
}

void Idle(benchmark::State& state) { RunFrames(state, false); }
void IdleWithBinding(benchmark::State& state) { RunFrames(state, true); }

}  // namespace

BENCHMARK(Pass300Spread)->Name("Routines/Pass300Spread")->Unit(benchmark::kMicrosecond);
BENCHMARK(Pass300SpreadNewHour)->Name("Routines/Pass300SpreadNewHour")->Unit(benchmark::kMicrosecond);
BENCHMARK(Pass300Crowded)->Name("Routines/Pass300Crowded")->Unit(benchmark::kMicrosecond);
BENCHMARK(Pass300CrowdedNewHour)->Name("Routines/Pass300CrowdedNewHour")->Unit(benchmark::kMicrosecond);
BENCHMARK(Idle)->Name("Frame/Idle")->Unit(benchmark::kMicrosecond);
BENCHMARK(IdleWithBinding)->Name("Frame/IdleWithBinding")->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
