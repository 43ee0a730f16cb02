// The binding pass over a full ped pool of 140 street peds, as the frame pass runs it every 250 ms.
//
//   Sync/Bound3000        3,000 persons, every ped bound: prune, capture, cells.
//   Sync/Returning3000    the same, and each pass one known person's ped leaves and comes back in
//                         the same slot: a prune, a release and a reattachment per pass.
//   Sync/FullWorld        32,768 persons none of which can be recycled: no ped can be given a person,
//                         so all 140 go through reattachment and recycling on every pass.
//   Sync/FullWorldRebuild the same with the pass's world index thrown away before each pass: the cost
//                         of the one full scan that a changed world (a new connection, appointment or
//                         message) costs.
//   Sync/ReturningDense   as Returning3000 in a world of 12,000 persons, 8,000 of them (one in four
//                         known by name) in the cells around the peds, as where the player lives.
//   Sync/FullWorldDense   as FullWorld with 8,000 of its persons (one in four known) around the peds:
//                         every one of the 140 peds searches a crowded neighbourhood on every pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fakegame/fakegame.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/population/genders.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/population.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/world.h"
#include "plugin/core/process.h"

namespace {

namespace fg = fakegame;

constexpr int kPeds = 140;

// The player stands outside the pool here, so that all 140 slots hold street peds.
alignas(16) uint8_t playerObject[0x7C4];

const HostPool* Pool() { return reinterpret_cast<const HostPool*>(fg::PedPool()); }
HostPed* Player() { return reinterpret_cast<HostPed*>(playerObject); }

fg::PedSpec StreetPed(int i) {
    fg::PedSpec desc;
    desc.type = 4 + static_cast<uint32_t>(i % 3);
    desc.model = static_cast<int16_t>(7 + i % 40);
    desc.position = {static_cast<float>(i % 14) * 6.0f, static_cast<float>(i / 14) * 6.0f, 12.0f};
    return desc;
}

void FreshGame() {
    platform::UseSubstitutes();
    fg::Reset();
    worldRecord = WorldRecord{};
    ClearPedRegistry();
    ClearPersonGrid(personGrid);
    restoreSession.spawnedPersons.clear();
    restoreProcess.restoreRetryAt.clear();
    InvalidatePopulationIndex();
    std::fill(std::begin(modelFemaleTable), std::end(modelFemaleTable), int8_t{0});
    for (int i = 0; i < kPeds; ++i) fg::ReusePedSlot(i, StreetPed(i));
}

// Persons spread over the map, one in ten known by name, all with some history.
void FillWorld(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        PersonRecord& r = CreatePersonRecord(worldRecord, i % 2 == 0);
        r.hasPresence = true;
        r.model = static_cast<int32_t>(7 + i % 40);
        r.pedType = 4 + static_cast<int32_t>(i % 3);
        float x = static_cast<float>(i * 37 % 6000) - 3000.0f;
        const float y = static_cast<float>(i * 91 % 6000) - 3000.0f;
        if (x > -100.0f && x < 200.0f && y > -100.0f && y < 200.0f) x += 400.0f;  // away from the peds
        r.position = {x, y, 12.0f};
        r.timesMet = 1;
        if (i % 10 == 0) r.disclosures = kDisclosureName;
        UpdatePersonCell(r);
    }
}

// Persons crowding the cells around the peds, but never within reattachment reach of one: their
// models and types are the peds' own, so every search has to look at them.
void CrowdAroundThePeds(uint32_t count) {
    uint32_t placed = 0;
    for (uint32_t i = 0; placed < count; ++i) {
        const float x = static_cast<float>(i * 37 % 384) - 128.0f;
        const float y = static_cast<float>(i * 91 % 383) - 128.0f;
        if (x > -40.0f && x < 120.0f && y > -40.0f && y < 95.0f) continue;  // keep clear of the peds
        PersonRecord& r = CreatePersonRecord(worldRecord, placed % 2 == 0);
        r.hasPresence = true;
        r.model = static_cast<int32_t>(7 + placed % 40);
        r.pedType = 4 + static_cast<int32_t>(placed % 3);
        r.position = {x, y, 12.0f};
        r.timesMet = 1;
        if (placed % 4 == 0) r.disclosures = kDisclosureName;
        UpdatePersonCell(r);
        ++placed;
    }
}

void Sync() { SyncPopulation(Pool(), Player()); }

void BM_Bound3000(benchmark::State& state) {
    FreshGame();
    FillWorld(3000 - kPeds);
    Sync();  // the peds become persons 2861..3000
    if (PersonCount(worldRecord) != 3000) state.SkipWithError("unexpected person count");
    for (auto _ : state) Sync();
    state.counters["persons"] = PersonCount(worldRecord);
}
BENCHMARK(BM_Bound3000)->Name("Sync/Bound3000")->Unit(benchmark::kMicrosecond);

void BM_Returning3000(benchmark::State& state) {
    FreshGame();
    FillWorld(3000 - kPeds);
    Sync();
    for (int i = 0; i < kPeds; ++i) {
        worldRecord.persons[PersonIdOfPed(MakePedRef(Pool(), static_cast<uint32_t>(i))) - 1].disclosures = kDisclosureName;
    }
    Sync();
    int slot = 0;
    for (auto _ : state) {
        fg::ReusePedSlot(slot, StreetPed(slot));  // the same person's ped, new in its slot
        Sync();
        slot = (slot + 1) % kPeds;
    }
    if (PersonCount(worldRecord) != 3000) state.SkipWithError("a returning ped was not reattached");
    state.counters["persons"] = PersonCount(worldRecord);
}
BENCHMARK(BM_Returning3000)->Name("Sync/Returning3000")->Unit(benchmark::kMicrosecond);

void BM_FullWorld(benchmark::State& state) {
    FreshGame();
    FillWorld(kMaxPersons);
    Sync();
    if (pedRegistry.count != 0) state.SkipWithError("a ped got a person in a world without room");
    for (auto _ : state) Sync();
    state.counters["persons"] = PersonCount(worldRecord);
}
BENCHMARK(BM_FullWorld)->Name("Sync/FullWorld")->Unit(benchmark::kMicrosecond);

void BM_FullWorldRebuild(benchmark::State& state) {
    FreshGame();
    FillWorld(kMaxPersons);
    Sync();
    for (auto _ : state) {
        InvalidatePopulationIndex();
        Sync();
    }
}
BENCHMARK(BM_FullWorldRebuild)->Name("Sync/FullWorldRebuild")->Unit(benchmark::kMicrosecond);

void BM_ReturningDense(benchmark::State& state) {
    FreshGame();
    CrowdAroundThePeds(8000);
    FillWorld(12000 - 8000 - kPeds);
    Sync();
    for (int i = 0; i < kPeds; ++i) {
        worldRecord.persons[PersonIdOfPed(MakePedRef(Pool(), static_cast<uint32_t>(i))) - 1].disclosures = kDisclosureName;
    }
    Sync();
    int slot = 0;
    for (auto _ : state) {
        fg::ReusePedSlot(slot, StreetPed(slot));
        Sync();
        slot = (slot + 1) % kPeds;
    }
    if (PersonCount(worldRecord) != 12000) state.SkipWithError("a returning ped was not reattached");
    state.counters["persons"] = PersonCount(worldRecord);
}
BENCHMARK(BM_ReturningDense)->Name("Sync/ReturningDense")->Unit(benchmark::kMicrosecond);

void BM_FullWorldDense(benchmark::State& state) {
    FreshGame();
    CrowdAroundThePeds(8000);
    FillWorld(kMaxPersons - 8000);
    Sync();
    if (pedRegistry.count != 0) state.SkipWithError("a ped got a person in a world without room");
    for (auto _ : state) Sync();
    state.counters["persons"] = PersonCount(worldRecord);
}
BENCHMARK(BM_FullWorldDense)->Name("Sync/FullWorldDense")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
