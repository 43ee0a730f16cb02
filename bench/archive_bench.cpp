// The save archive and the start-up families at full size. Run from the linux32-release preset:
//   build/linux32-release/bench/archive_bench
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "plugin/platform/substitute/substitute.h"
#include "plugin/population/archive.h"
#include "plugin/population/family.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/save.h"
#include "plugin/core/lowbias32.h"
#include "plugin/population/world.h"
#include "plugin/core/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_fixtures.h"

namespace {

// The 3,000-person world has the full world's make-up: presence and routine line for everyone,
// two links per person, a full mailbox. Positions, headings and health are what play produces.
WorldRecord MakeWorld(uint32_t persons) {
    if (persons == kMaxPersons) return MakeFullWorld(1, true);
    WorldShape shape;
    shape.plausible = true;
    shape.persons = persons;
    shape.connections = persons * 2;
    shape.mail = kMaxMail;
    shape.appointments = kMaxAppointments;
    shape.full = true;
    shape.mailBytes = kMaxMailTextBytes;
    return MakeRandomWorld(1, shape);
}

// A save as play makes them: after an action that changed a few persons (or only the clock, as
// for most autosaves). The second argument is how many persons change before each save; every
// person changing is the worst case.
void BM_SaveArchive(benchmark::State& state) {
    platform::UseSubstitutes();
    TempDir dir;
    plugin.dataFolder = dir.path;
    worldRecord = MakeWorld(static_cast<uint32_t>(state.range(0)));
    const uint32_t changes = static_cast<uint32_t>(state.range(1));
    SaveArchive();
    SaveArchive();  // the archive and its backup exist, as in play
    size_t bytes = 0;
    uint32_t round = 0;
    for (auto _ : state) {
        ++round;
        worldRecord.worldMinutes += 1;
        for (uint32_t i = 0; i < changes; ++i) {
            PersonRecord& p = worldRecord.persons[(Lowbias32(round * 7919 + i) % PersonCount(worldRecord))];
            p.position.x = p.position.x * 0.5f + 1.25f;
            p.affinity = static_cast<int32_t>(round % 100);
        }
        saveDirty = 1;
        if (!SaveArchive()) state.SkipWithError("save failed");
        bytes = std::filesystem::file_size(dir.path / "velmarra.dat");
    }
    state.counters["archive_MB"] = static_cast<double>(bytes) / 1e6;
    plugin.dataFolder.clear();
    worldRecord = WorldRecord();
}
BENCHMARK(BM_SaveArchive)
    ->Args({3000, 0})->Args({3000, 5})->Args({3000, 3000})
    ->Args({kMaxPersons, 0})->Args({kMaxPersons, 5})->Args({kMaxPersons, kMaxPersons})
    ->Unit(benchmark::kMillisecond);

// The file steps alone (write, flush, close, the backup copy through its own temporary file,
// replace) of an archive of that size: what the disk costs whatever the formatting.
void BM_SaveFileStepsOnly(benchmark::State& state) {
    platform::UseSubstitutes();
    TempDir dir;
    std::string text;
    WriteArchive(MakeWorld(static_cast<uint32_t>(state.range(0))), text);
    platform::Files& files = *platform::Sys().files;
    const auto tmp = dir.path / "velmarra.dat.tmp", dat = dir.path / "velmarra.dat", bak = dir.path / "velmarra.dat.bak";
    const auto bakTmp = dir.path / "velmarra.dat.bak.tmp";
    std::ofstream(dat, std::ios::binary) << text;
    std::string previous;
    for (auto _ : state) {
        auto h = files.CreateForWrite(tmp);
        files.Write(h, text.data(), text.size());
        files.Flush(h);
        files.Close(h);
        std::error_code ec;
        if (files.Exists(dat, ec) && files.ReadAll(dat, previous, ec, kMaxArchiveFileBytes)) {
            auto b = files.CreateForWrite(bakTmp);
            files.Write(b, previous.data(), previous.size());
            files.Flush(b);
            files.Close(b);
            files.MoveReplace(bakTmp, bak);
        }
        files.MoveReplace(tmp, dat);
    }
}
BENCHMARK(BM_SaveFileStepsOnly)->Arg(3000)->Arg(kMaxPersons)->Unit(benchmark::kMillisecond);

// Formatting a whole world afresh, without kept lines.
void BM_WriteArchiveText(benchmark::State& state) {
    WorldRecord world = MakeWorld(static_cast<uint32_t>(state.range(0)));
    std::string text;
    for (auto _ : state) {
        text.clear();
        WriteArchive(world, text);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_WriteArchiveText)->Arg(3000)->Arg(kMaxPersons)->Unit(benchmark::kMillisecond);

void BM_ReadArchive(benchmark::State& state) {
    TempDir dir;
    std::string text;
    WriteArchive(MakeWorld(static_cast<uint32_t>(state.range(0))), text);
    std::filesystem::path file = dir.path / "velmarra.dat";
    std::ofstream(file, std::ios::binary) << text;
    for (auto _ : state) {
        std::ifstream in(file);  // as start-up opens it
        WorldRecord world = ReadArchive(in);
        benchmark::DoNotOptimize(world.persons.data());
    }
}
BENCHMARK(BM_ReadArchive)->Arg(3000)->Arg(kMaxPersons)->Unit(benchmark::kMillisecond);

// Start-up: 5,000 persons known by name, standing outdoors across the map, get their families.
WorldRecord NamedPersons(uint32_t count) {
    WorldRecord w;
    for (uint32_t i = 0; i < count; ++i) {
        PersonRecord& p = CreatePersonRecord(w, (Lowbias32(i + 3) & 1) != 0);
        p.disclosures = kDisclosureName;
        p.hasPresence = true;
        p.model = 7;
        p.pedType = 4;
        p.position = {static_cast<float>(Lowbias32(i * 2 + 1) % 6000) - 3000.0f,
                      static_cast<float>(Lowbias32(i * 2 + 2) % 6000) - 3000.0f, 10.0f};
    }
    return w;
}

void BM_StartupFamilies(benchmark::State& state) {
    const WorldRecord start = NamedPersons(static_cast<uint32_t>(state.range(0)));
    uint32_t persons = 0;
    size_t links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        worldRecord = start;
        ClearPersonGrid(personGrid);
        state.ResumeTiming();
        EnsureKnownFamilies();
        persons = PersonCount(worldRecord);
        links = worldRecord.connections.size();
    }
    state.counters["persons_after"] = persons;
    state.counters["links_after"] = static_cast<double>(links);
    worldRecord = WorldRecord();
}
BENCHMARK(BM_StartupFamilies)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
