// The soak: the whole plug-in, installed as the installer leaves it and started by its export, plays
// a long random session against the fake game through the game's own call sites (the frame, render
// and restart sites). Street peds and cars come, walk, drive, die and go in the pools; the player
// walks, drives, goes through doors, talks to pedestrians and looks through the phone; keys are
// pressed and held at random (every bound key, so whatever a binding comes to drive is driven); the
// game ends the tasks it was given, pauses, loads, loses the foreground and its device, kills the
// player, runs story missions, holds conversations of its own, runs short of room, restarts, starts
// a new game, and is now and then quit and started again; saves are made to fail for a while.
//
// After every step it checks that the fake game saw no wrong call (nor the drawing and audio
// stand-ins a misuse), that the plug-in is still on, that after every save the archive on disk reads
// back equal to the world (and that a failed save left it as it was), that no person the player knows
// was recycled and every one of them survives a restart of the game, that nothing is done or drawn
// while the game is paused, loading or in a story mission, and that memory stays bounded.
//
//   soak [--seed N] [--minutes M] [--world PERSONS] [--report] [--keep]
//
// The game starts from an archive of a long-played world (PERSONS records, default 11,900, some of
// them known to the player, contacts with messages and meetings), so that strangers' records are
// recycled within minutes. The seed differs per run unless given, and is printed first; a failure
// prints it again with the step, the game time and the last events, so that `--seed N --minutes M`
// runs the same session. --report prints the timing figures of the frame and UI passes (meant for
// the Release build: the linux32-release preset builds this program as
// build/linux32-release/bench/soak). --keep keeps the game folder.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes the program holds (GCC installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "fakegame/fakegame.h"
#include "plugin/core/bindings.h"
#include "plugin/core/process.h"
#include "plugin/media/phone_state.h"
#include "plugin/media/text_textures.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/population/archive.h"
#include "plugin/population/events.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/runtime/frame.h"
#include "plugin/runtime/entry.h"
#include "plugin/social/encounters.h"
#include "tests/support/plugin_state.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fg = fakegame;
namespace fs = std::filesystem;

// ---- Options -------------------------------------------------------------------------------------

struct Options {
    uint64_t seed = 0;
    bool seedGiven = false;
    double minutes = 30.0;  // of game time (the clock the plug-in reads)
    // The world the game was last saved with: a long-played game, close enough to the record count
    // from which strangers' records are recycled that the session recycles.
    uint32_t world = 11900;
    bool report = false;
    bool keep = false;
};

[[noreturn]] void Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--seed N] [--minutes M] [--world PERSONS] [--report] [--keep]\n", program);
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> std::string {
            const std::string prefix = std::string(name) + "=";
            if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
            if (a == name && i + 1 < argc) return argv[++i];
            Usage(argv[0]);
        };
        try {
            if (a.rfind("--seed", 0) == 0) {
                o.seed = std::stoull(value("--seed"));
                o.seedGiven = true;
            } else if (a.rfind("--minutes", 0) == 0) {
                o.minutes = std::stod(value("--minutes"));
                if (!(o.minutes > 0)) Usage(argv[0]);
            } else if (a.rfind("--world", 0) == 0) {
                o.world = static_cast<uint32_t>(std::stoul(value("--world")));
                if (o.world > kMaxPersons) Usage(argv[0]);
            } else if (a == "--report") {
                o.report = true;
            } else if (a == "--keep") {
                o.keep = true;
            } else {
                Usage(argv[0]);
            }
        } catch (const std::logic_error&) {
            Usage(argv[0]);
        }
    }
    if (!o.seedGiven) o.seed = (uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    return o;
}

// ---- Heap in use ---------------------------------------------------------------------------------

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // the arenas' chunks in use and the blocks mapped on their own
#endif
}

// ---- The session ---------------------------------------------------------------------------------

constexpr uint32_t kDevice = 0xD3D00010;
constexpr float kTownHalf = 400.0f;     // the player roams within ±this of the origin
constexpr float kPathSpacing = 25.0f;   // sidewalk nodes over the town
constexpr int kMaxStreetPeds = 70;
constexpr uint32_t kKnownCheckMs = 250;
constexpr uint32_t kMemorySampleMs = 60000;
constexpr int64_t kUnixStart = 1700000000;
// What memory may grow by with the world (see SampleMemory), and beyond it.
constexpr size_t kBytesPerPerson = 1024;
constexpr size_t kBytesPerLink = 128;
constexpr size_t kSlackBytes = size_t{3} << 20;

// Street models the fake calls female (every third), for both genders in the world.
bool IsFemaleModel(int model) { return model % 3 == 0; }

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Soak {
public:
    explicit Soak(const Options& options) : o_(options), rng_(options.seed) {}

    int Run();

private:
    // --- randomness
    bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }
    uint32_t Between(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng_); }
    float Real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

    // --- what happened, for a failure's report
    void Event(const std::string& what);
    [[noreturn]] void Fail(const std::string& what);
    std::string When() const;

    // --- the game and the plug-in
    void InstallGame();
    void WriteStartWorld();
    void StartGame();
    void QuitAndStartAgain();
    void LayOutTown();
    void ConnectRecycleWatch();
    static void OnRecycled(uint32_t personId);

    // --- one step
    void Step();
    void DriveWorld(uint32_t dt);
    void DrivePeds();
    void DrivePlayer(uint32_t dt);
    void DriveKeys();
    void DriveIntentions();
    void DriveTasks();
    void DriveVehicles();
    void EndTask(int ped, uint32_t task);
    void LeaveVehicle(int ped);
    static bool IsLiveVehicle(int v) { return static_cast<int8_t>(fg::VehicleSlotFlag(v)) >= 0; }
    static int VehicleIndexOf(uint32_t address);
    static void MoveVehicle(int v, fg::FVec p);
    void Press(int key, uint32_t atTick, uint32_t holdMs);
    int BoundKey(ControlAction action) const;
    void DriveSaveFailures();
    void DriveShortages();
    void RunPasses(bool measured);
    void RestartSite();

    // --- checks
    void CheckAfterStep(const char* step);
    void CheckQuietFrame(int drawCallsBefore);
    void CheckSave(const char* step);
    void CheckKnownPersons();
    void CheckArchiveMatchesWorld(const WorldRecord& disk, const char* step);
    void SampleMemory(bool final);
    void ClearRecords();
    void Report();

    bool StateActive(uint32_t until) const { return until != 0 && now() < until; }
    uint32_t now() const { return static_cast<uint32_t>(subs_->clock.ticks); }
    fs::path Data() const { return folder_.path / "Velmarra"; }
    fs::path Archive() const { return Data() / "velmarra.dat"; }

    Options o_;
    std::mt19937_64 rng_;
    TempDir folder_;
    platform::Substitutes* subs_ = nullptr;

    uint64_t playedMs_ = 0;   // game time so far
    uint32_t stepMs_ = 0;     // the time the step took
    uint64_t frames_ = 0;
    uint32_t gameMinuteMs_ = 0;
    std::deque<std::string> events_;

    // States that last a while: their end tick (0 = off).
    uint32_t pausedUntil_ = 0, backgroundUntil_ = 0, loadingUntil_ = 0, storyUntil_ = 0, deadUntil_ = 0;
    // The town's doors: where the entrance is, where its inside is and the interior there.
    struct Door {
        fg::FVec at, inside;
        uint8_t interior;
    };
    std::vector<Door> doors_;
    fg::FVec outdoors_;
    uint8_t interior_ = 0;
    uint32_t interiorUntil_ = 0, saveFailingUntil_ = 0, shortUntil_ = 0, talkUntil_ = 0, deviceLostUntil_ = 0;
    uint64_t storyFrames_ = 0;  // frames since the story mission began
    std::map<int, uint32_t> held_;  // key -> release tick
    // Presses the player has in mind: tick, key, how long it is held.
    struct Planned {
        uint32_t tick;
        int key;
        uint32_t holdMs;
    };
    std::vector<Planned> planned_;
    uint32_t talkingUntil_ = 0;
    int playerVehicle_ = -1;  // the car the player drives
    uint32_t drivingUntil_ = 0;
    // Tasks in the peds' slots with the tick the game ends them at: (ped slot, task slot) -> task, end.
    std::map<std::pair<int, int>, std::pair<uint32_t, uint32_t>> tasks_;
    fg::FVec player_{0.0f, 0.0f, 1.0f};
    float playerDx_ = 0.0f, playerDy_ = 0.0f;

    // The archive as last known on disk (empty: none).
    std::string diskArchive_, diskBackup_;
    bool diskArchiveExists_ = false;
    // Persons the player knows, as of the last check.
    std::vector<uint32_t> known_;
    uint32_t nextKnownCheck_ = 0;
    static std::vector<uint32_t> recycled_;
    static uint64_t recycledCount_;
    static void (*plugRecycled_)(uint32_t);

    // Figures.
    uint64_t saves_ = 0, savesVerified_ = 0, failedSaves_ = 0, restarts_ = 0, newGames_ = 0, quits_ = 0;
    uint64_t storyMissions_ = 0, pauses_ = 0, deaths_ = 0, pedsAdded_ = 0, pedsKilled_ = 0, pedsFreed_ = 0;
    uint64_t drives_ = 0, tasksCompleted_ = 0;
    uint64_t talks_ = 0, phoneSessions_ = 0, tasksEnded_ = 0;
    uint64_t keyPresses_ = 0, phoneFrames_ = 0, cardFrames_ = 0, activeFrames_ = 0;
    // Frame plus UI pass, in microseconds of the thread's CPU time and of the wall clock (which a busy
    // machine stretches by whatever else it runs).
    std::vector<float> typicalCpuUs_, typicalWallUs_;
    float worstWallUs_ = 0.0f;
    std::string worstWallWhat_;
    // The slowest frames by CPU time, slowest first: on a busy machine a run's worst frame may be the
    // machine's doing, and the same seed run again shows which of them are the plug-in's.
    struct Slow {
        float cpuUs;
        std::string what;
    };
    std::vector<Slow> slowest_;
    uint32_t nextMemorySample_ = 0;
    size_t baseHeap_ = 0, baseWorld_ = 0;
    bool haveBase_ = false;
    size_t peakHeap_ = 0, peakSave_ = 0;
    uint32_t maxPersons_ = 0;
};

std::vector<uint32_t> Soak::recycled_;
uint64_t Soak::recycledCount_ = 0;
void (*Soak::plugRecycled_)(uint32_t) = nullptr;

void Soak::OnRecycled(uint32_t personId) {
    recycled_.push_back(personId);
    ++recycledCount_;
    if (plugRecycled_ != nullptr) plugRecycled_(personId);
}

void Soak::ConnectRecycleWatch() {
    plugRecycled_ = populationEvents.personRecycled;
    populationEvents.personRecycled = &OnRecycled;
}

std::string Soak::When() const {
    char text[96];
    std::snprintf(text, sizeof text, "frame %" PRIu64 ", game time %" PRIu64 ":%02" PRIu64 ".%03" PRIu64, frames_,
                  playedMs_ / 60000, playedMs_ / 1000 % 60, playedMs_ % 1000);
    return text;
}

void Soak::Event(const std::string& what) {
    events_.push_back(When() + ": " + what);
    if (events_.size() > 24) events_.pop_front();
}

void Soak::Fail(const std::string& what) {
    std::fprintf(stderr, "\nSOAK FAILED (seed %" PRIu64 ", %s): %s\n", o_.seed, When().c_str(), what.c_str());
    std::fprintf(stderr, "the last events:\n");
    for (const std::string& e : events_) std::fprintf(stderr, "  %s\n", e.c_str());
    std::fprintf(stderr, "run it again: --seed %" PRIu64 " --minutes %g --world %u\n", o_.seed, o_.minutes, o_.world);
    o_.keep = true;
    throw Failure(what);
}

// ---- Setting up ----------------------------------------------------------------------------------

// The data folder as the installer writes it, beside the plug-in file.
void Soak::InstallGame() {
    const fs::path source = fs::path(VELMARRA_SOURCE_DIR) / "data";
    fs::create_directories(Data());
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const fs::path relative = fs::relative(entry.path(), source);
        if (*relative.begin() == "licenses") continue;
        if (entry.is_directory()) {
            fs::create_directories(Data() / relative);
        } else {
            fs::copy_file(entry.path(), Data() / relative, fs::copy_options::overwrite_existing);
        }
    }
}

// The archive of a world played for a long time: persons seen all over the town, a few in forty known
// by name, some of them contacts who wrote, two meetings ahead.
void Soak::WriteStartWorld() {
    if (o_.world == 0) return;
    WorldRecord world;
    std::vector<uint32_t> contacts;
    for (uint32_t i = 0; i < o_.world; ++i) {
        const int model = static_cast<int>(Between(7, 288));
        PersonRecord& p = CreatePersonRecord(world, IsFemaleModel(model));
        p.hasPresence = true;
        p.model = model;
        p.pedType = static_cast<int32_t>(Between(4, 23));
        p.position = {Real(-kTownHalf, kTownHalf), Real(-kTownHalf, kTownHalf), 1.0f};
        p.heading = Real(-3.1f, 3.1f);
        if (Chance(0.025)) {
            p.timesMet = Between(1, 4);
            p.encounters = Between(1, 3);
            p.disclosures = kDisclosureName | (Chance(0.5) ? kDisclosureJob : 0u);
            p.talks = Between(1, 30);
            p.affinity = static_cast<int32_t>(Between(0, 120)) - 30;
            p.lastInteraction = InteractionKind::Talk;
            if (Chance(0.3)) {
                p.isContact = true;
                contacts.push_back(p.id);
            }
        }
    }
    world.worldMinutes = Between(10000, 500000);
    world.honor = static_cast<int32_t>(Between(0, 60)) - 20;
    for (size_t k = 0; k < contacts.size() && k < 40; ++k) {
        MailRecord m;
        m.id = world.nextMailId++;
        m.from = contacts[k];
        m.kind = MailKind::Text;
        m.time = world.worldMinutes - 100 + k;
        m.unread = Chance(0.5);
        m.text = "Call me when you are around.";
        world.mail.push_back(m);
    }
    for (size_t k = 0; k < contacts.size() && k < 2; ++k) {
        const ActivityKind activity = static_cast<ActivityKind>(Between(0, 3));
        world.appointments.push_back({contacts[k], AppointmentState::Scheduled, Between(60000, 900000), 300000,
                                      Real(-200, 200), Real(-200, 200), 1.0f, activity});
    }
    world.savedAt = static_cast<uint64_t>(kUnixStart - 60);
    std::string text;
    WriteArchive(world, text);
    WriteFileBytes(Archive(), text);
    diskArchive_ = text;
    diskArchiveExists_ = true;
}

void Soak::LayOutTown() {
    fg::State& game = fg::Game();
    game.groundAt = [](float, float, float, float& height) {
        height = 0.0f;
        return true;
    };
    for (int i = 0; i < 20000; ++i) game.femaleModel[i] = IsFemaleModel(i);
    for (float x = -kTownHalf - 50; x <= kTownHalf + 50; x += kPathSpacing)
        for (float y = -kTownHalf - 50; y <= kTownHalf + 50; y += kPathSpacing) fg::AddPathNode(0, {x, y, 0.0f}, 0x01, 0x00);
    // Doors: houses (by name or by the home flag), and other buildings, some of them linked to an
    // inside record of their own.
    doors_.clear();
    std::mt19937 doorRng(static_cast<uint32_t>(o_.seed));
    auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(doorRng); };
    static const char* const kNames[] = {"BURHOUS", "BURHOUS", "BURHOUS", "GYM1", "BAR1", "LAHS1", "SVLAMD", "CARLS"};
    for (int i = 0; i < 40; ++i) {
        fg::EntryExitSpec desc;
        desc.name = kNames[doorRng() % 8];
        const float x = real(-kTownHalf, kTownHalf), y = real(-kTownHalf, kTownHalf);
        desc.x1 = x - 1.0f;
        desc.y1 = y - 1.0f;
        desc.x2 = x + 1.0f;
        desc.y2 = y + 1.0f;
        desc.inside = {real(-1500, 1500), real(-1500, 1500), 1000.0f + real(0, 40)};
        desc.flags = doorRng() % 2 ? 0x1000 : 0;
        desc.interior = static_cast<uint8_t>(doorRng() % 20);
        const int slot = fg::AddEntryExit(desc);
        if (slot < 0) continue;
        doors_.push_back({{x, y, 1.0f}, {desc.inside.x, desc.inside.y, desc.inside.z + 1.0f}, desc.interior});
        if (doorRng() % 4 == 0) {
            // Its inside as a record of its own, which the door links to.
            fg::EntryExitSpec inside = desc;
            inside.x1 = desc.inside.x - 1.0f;
            inside.y1 = desc.inside.y - 1.0f;
            inside.x2 = desc.inside.x + 1.0f;
            inside.y2 = desc.inside.y + 1.0f;
            inside.z = desc.inside.z;
            inside.inside = {x, y, 1.0f};
            const int linked = fg::AddEntryExit(inside);
            if (linked >= 0) fg::Mem<uint32_t>(fg::EntryExitAddress(slot) + fg::ee::Linked) = fg::EntryExitAddress(linked);
        }
    }
    fg::Mem<uint32_t>(fg::at::D3DDevice) = kDevice;
    fg::SetScreenSize(1920, 1080);
    fg::PedField<float>(fg::kPlayerSlot, fg::ped::MaxHealth) = 100.0f;
    fg::MovePed(fg::kPlayerSlot, player_);
    game.stats = {{22, 800}, {23, 450}, {21, 120}, {225, 600}, {25, 330}};
}

// The game starts: a fresh game in memory, the substitutes, and the plug-in loaded by its export.
void Soak::StartGame() {
    fg::Reset();
    subs_ = &platform::UseSubstitutes();
    ResetPluginState();
    subs_->clock.ticks = uint64_t{1000000} + playedMs_;
    subs_->clock.unixTime = kUnixStart + static_cast<int64_t>(playedMs_ / 1000);
    subs_->graphics.recordQuads = false;
    plugin.pluginModule = reinterpret_cast<void*>(0x10000000);
    subs_->modules.paths[plugin.pluginModule] = (folder_.path / "Velmarra.asi").u16string();
    LayOutTown();
    InitializeASI();
    if (plugin.pluginDisabled) Fail("the plug-in did not start (see " + (Data() / "Velmarra.log").string() + ")");
    ConnectRecycleWatch();
    // What start-up did on disk (its one-time copies) is no save of the session.
    CheckAfterStep("start");
    held_.clear();
    planned_.clear();
    tasks_.clear();
    talkingUntil_ = 0;
    playerVehicle_ = -1;
    drivingUntil_ = 0;
    pausedUntil_ = backgroundUntil_ = loadingUntil_ = storyUntil_ = deadUntil_ = interiorUntil_ = 0;
    saveFailingUntil_ = shortUntil_ = talkUntil_ = deviceLostUntil_ = 0;
}

// The player quits the game and starts it again: what was saved last is the world now, and every
// person the player knew then is in it as saved.
void Soak::QuitAndStartAgain() {
    ++quits_;
    Event("the game quits and starts again");
    StartGame();
    if (!diskArchiveExists_) return;
    const WorldRecord disk = ReadArchiveText(diskArchive_);
    if (PersonCount(worldRecord) < disk.persons.size())
        Fail("the world after the start has fewer persons than the archive: " + std::to_string(PersonCount(worldRecord)));
    for (const PersonRecord& before : disk.persons) {
        const PersonRecord& after = worldRecord.persons[before.id - 1];
        if (before.disclosures != after.disclosures || before.isContact != after.isContact || before.id != after.id ||
            before.talks != after.talks || before.meetings != after.meetings)
            Fail("person " + std::to_string(before.id) + " is not as saved after the start");
    }
    recycled_.clear();
    nextKnownCheck_ = 0;
    known_.clear();
}

// ---- Driving -------------------------------------------------------------------------------------

void Soak::DrivePeds() {
    // Street peds come near the player, many right in front of him (where Focus looks).
    int live = 0;
    std::vector<int> slots;
    for (int i = 1; i < fg::pool::PedCapacity; ++i) {
        if (static_cast<int8_t>(fg::PedSlotFlag(i)) >= 0) {
            ++live;
            slots.push_back(i);
        }
    }
    if (live < kMaxStreetPeds && Chance(0.06)) {
        fg::PedSpec desc;
        const bool inFront = Chance(0.4);
        const float dx = inFront ? Real(-1.5f, 1.5f) : Real(-60.0f, 60.0f);
        const float dy = inFront ? Real(2.0f, 6.0f) : Real(-60.0f, 60.0f);
        desc.position = {player_.x + dx, player_.y + dy, 1.0f};
        desc.model = static_cast<int16_t>(Between(7, 288));
        static const uint32_t kTypes[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
        desc.type = kTypes[Between(0, 19)];
        desc.creator = Chance(0.9) ? 1 : 2;
        desc.area = StateActive(interiorUntil_) ? interior_ : 0;
        desc.withMatrix = !Chance(0.03);
        desc.withIntelligence = !Chance(0.02);
        desc.reserved = Chance(0.02);
        desc.health = Chance(0.02) ? 0.0f : Chance(0.05) ? Real(1, 300) : 100.0f;
        const int slot = Chance(0.1) && !slots.empty() ? fg::ReusePedSlot(slots[Between(0, slots.size() - 1)], desc)
                                                         : fg::AddPed(desc);
        if (slot >= 0) ++pedsAdded_;
    }
    if (slots.empty()) return;
    const int slot = slots[Between(0, slots.size() - 1)];
    if (Chance(0.3)) {
        // A step along the street.
        const fg::FVec p = fg::EntityPositionOf(fg::PedAddress(slot));
        fg::MovePed(slot, {p.x + Real(-0.8f, 0.8f), p.y + Real(-0.8f, 0.8f), p.z});
    }
    if (Chance(0.004)) {
        // Killed, now and then by the player.
        fg::PedField<float>(slot, fg::ped::Health) = 0.0f;
        if (Chance(0.5)) fg::PedField<uint32_t>(slot, fg::ped::LastDamager) = fg::PedAddress(fg::kPlayerSlot);
        ++pedsKilled_;
    }
    const fg::FVec p = fg::EntityPositionOf(fg::PedAddress(slot));
    const float far = std::hypot(p.x - player_.x, p.y - player_.y);
    if (Chance(far > 120.0f ? 0.3 : fg::PedField<float>(slot, fg::ped::Health) <= 0.0f ? 0.05 : 0.006)) {
        // Streamed out, as the game frees peds far away, dead ones and now and then any.
        LeaveVehicle(slot);
        fg::FreePed(slot);
        ++pedsFreed_;
    }
}

void Soak::DrivePlayer(uint32_t dt) {
    if (talkingUntil_ == 0 && Chance(0.01)) {
        playerDx_ = Real(-1.0f, 1.0f) * (Chance(0.3) ? 12.0f : 1.5f);
        playerDy_ = Real(-1.0f, 1.0f) * (Chance(0.3) ? 12.0f : 1.5f);
    }
    if (Chance(0.002)) {
        playerDx_ = playerDy_ = 0.0f;  // stands and talks
    }
    player_.x = std::clamp(player_.x + playerDx_ * dt / 1000.0f, -kTownHalf, kTownHalf);
    player_.y = std::clamp(player_.y + playerDy_ * dt / 1000.0f, -kTownHalf, kTownHalf);
    if (Chance(0.0003)) {
        player_ = {Real(-kTownHalf, kTownHalf), Real(-kTownHalf, kTownHalf), 1.0f};  // across the town
        Event("the player is across the town");
    }
    fg::MovePed(fg::kPlayerSlot, player_);
    fg::SetCameraPosition({player_.x, player_.y - 10.0f, player_.z + 1.0f});
    fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ent::Area) = StateActive(interiorUntil_) ? interior_ : 0;
}

void Soak::DriveKeys() {
    // Release what was held long enough.
    for (auto it = held_.begin(); it != held_.end();) {
        if (now() >= it->second) {
            subs_->input.down.erase(it->first);
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
    // Now and then a key of its own, more rarely while the player looks at the phone.
    if (!Chance(phoneSession.phoneOpen ? 0.005 : 0.04)) return;
    // Every key some binding uses now, the raw keys the passes read, and now and then any key.
    std::vector<int> keys;
    for (const KeyBinding& b : keyBindings) {
        if (b.primary > 0) keys.push_back(b.primary);
        if (b.alternate > 0) keys.push_back(b.alternate);
    }
    keys.push_back(0x78);  // the reunion key
    keys.push_back(0x02);  // aiming
    int key = Chance(0.03) ? static_cast<int>(Between(1, 254)) : keys[Between(0, keys.size() - 1)];
    // Focus now and then in passing (a talk holds it long, see DriveIntentions).
    if (Chance(0.05)) key = BoundKey(ControlAction::Focus);
    if (key <= 0 || held_.count(key)) return;
    uint32_t hold = 0;  // one frame
    const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (r > 0.6) hold = Between(100, 700);
    if (r > 0.9) hold = Between(1000, 12000);
    if (key == BoundKey(ControlAction::Focus)) hold = Between(300, 6000);
    subs_->input.down.insert(key);
    held_[key] = now() + std::max<uint32_t>(hold, 1);
    ++keyPresses_;
}

int Soak::BoundKey(ControlAction action) const {
    const KeyBinding& b = keyBindings[static_cast<size_t>(action)];
    return b.primary > 0 ? b.primary : b.alternate;
}

void Soak::Press(int key, uint32_t atTick, uint32_t holdMs) {
    if (key > 0) planned_.push_back({atTick, key, holdMs});
}

// What a player sets out to do, as keys: stop by a pedestrian and talk to it for a while (Focus held,
// the talk keys pressed now and then), or take the phone out and look through it.
void Soak::DriveIntentions() {
    const uint32_t t = now();
    for (size_t i = 0; i < planned_.size();) {
        if (planned_[i].tick <= t) {
            const int key = planned_[i].key;
            subs_->input.down.insert(key);
            held_[key] = std::max(held_.count(key) ? held_[key] : 0u, t + std::max<uint32_t>(planned_[i].holdMs, 1));
            ++keyPresses_;
            planned_.erase(planned_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    if (talkingUntil_ != 0 && t >= talkingUntil_) talkingUntil_ = 0;
    if (talkingUntil_ == 0 && Chance(0.004)) {
        ++talks_;
        const uint32_t length = Between(4000, 40000);
        talkingUntil_ = t + length;
        playerDx_ = playerDy_ = 0.0f;
        // Somebody in front of the player: a pedestrian near by steps up, or a new one comes.
        int near = -1;
        for (int i = 1; i < fg::pool::PedCapacity && near < 0; ++i) {
            if (static_cast<int8_t>(fg::PedSlotFlag(i)) < 0 || fg::PedField<float>(i, fg::ped::Health) <= 0.0f) continue;
            const fg::FVec p = fg::EntityPositionOf(fg::PedAddress(i));
            if (std::hypot(p.x - player_.x, p.y - player_.y) < 30.0f) near = i;
        }
        if (near >= 0 && Chance(0.7)) fg::MovePed(near, {player_.x + Real(-1, 1), player_.y + Real(2, 4), 1.0f});
        Press(BoundKey(ControlAction::Focus), t, length);
        for (uint32_t at = t + Between(150, 800); at < t + length; at += Between(600, 4500)) {
            const uint32_t r = Between(0, 99);
            const ControlAction action = r < 70   ? ControlAction::Greet
                                         : r < 80 ? ControlAction::Defuse
                                         : r < 88 ? ControlAction::Provoke
                                         : r < 94 ? ControlAction::Rob
                                                  : ControlAction::Repair;
            Press(BoundKey(action), at, Between(16, 200));
        }
    }
    if (talkingUntil_ == 0 && Chance(0.0012)) {
        // The phone: opened, looked through, closed (or left to close itself).
        ++phoneSessions_;
        uint32_t at = t;
        Press(BoundKey(Chance(0.8) ? ControlAction::Phone : Chance(0.5) ? ControlAction::Contacts : ControlAction::Meetings),
              at, Between(16, 120));
        static const ControlAction kPhoneKeys[] = {ControlAction::PhoneUp,   ControlAction::PhoneDown,
                                                   ControlAction::PhoneDown, ControlAction::PhoneLeft,
                                                   ControlAction::PhoneRight, ControlAction::PhoneSelect,
                                                   ControlAction::PhoneSelect, ControlAction::PhoneRight,
                                                   ControlAction::PhoneBack, ControlAction::Contacts,
                                                   ControlAction::Meetings};
        const int presses = static_cast<int>(Between(2, 40));
        for (int i = 0; i < presses; ++i) {
            at += Between(120, 1500);
            Press(BoundKey(kPhoneKeys[Between(0, std::size(kPhoneKeys) - 1)]), at, Between(16, 150));
        }
        if (Chance(0.8)) Press(BoundKey(Chance(0.5) ? ControlAction::PhoneClose : ControlAction::Phone), at + Between(200, 3000), 50);
    }
}

// The game runs the tasks it was given and ends them: a task a slot holds is gone from it a while
// later, as the game's task manager deletes a finished task.
void Soak::DriveTasks() {
    const uint32_t t = now();
    for (int i = 1; i < fg::pool::PedCapacity; ++i) {
        if (static_cast<int8_t>(fg::PedSlotFlag(i)) < 0 || fg::PedField<uint32_t>(i, fg::ped::Intelligence) == 0) continue;
        for (int slot = 0; slot < 10; ++slot) {
            const bool secondary = slot >= 5;
            const uint32_t task = secondary ? fg::SecondaryTask(i, slot - 5) : fg::PrimaryTask(i, slot);
            if (task == 0) continue;
            auto [entry, fresh] = tasks_.try_emplace({i, slot}, task, t + Between(500, 12000));
            if (!fresh && entry->second.first != task) entry->second = {task, t + Between(500, 12000)};
            if (t < entry->second.second) continue;
            EndTask(i, task);
            const uint32_t manager = fg::PedField<uint32_t>(i, fg::ped::Intelligence) + fg::ped::IntelligenceTaskManager;
            fg::Mem<uint32_t>(manager + (secondary ? fg::ped::SecondarySlots + 4 * (slot - 5) : fg::ped::PrimarySlots + 4 * slot)) = 0;
            tasks_.erase(entry);
            ++tasksEnded_;
        }
    }
    // Entries of slots that were emptied or freed go.
    if (frames_ % 256 == 0) {
        for (auto it = tasks_.begin(); it != tasks_.end();) {
            const auto [i, slot] = it->first;
            const bool live = static_cast<int8_t>(fg::PedSlotFlag(i)) >= 0 && fg::PedField<uint32_t>(i, fg::ped::Intelligence) != 0;
            const uint32_t task = !live ? 0 : slot >= 5 ? fg::SecondaryTask(i, slot - 5) : fg::PrimaryTask(i, slot);
            it = task != it->second.first ? tasks_.erase(it) : std::next(it);
        }
    }
}

int Soak::VehicleIndexOf(uint32_t address) {
    for (int v = 0; v < fg::pool::VehicleCapacity; ++v)
        if (fg::VehicleAddress(v) == address) return IsLiveVehicle(v) ? v : -1;
    return -1;
}

void Soak::MoveVehicle(int v, fg::FVec p) {
    const uint32_t matrix = fg::VehicleField<uint32_t>(v, fg::ent::Matrix);
    if (matrix != 0) fg::Mem<fg::FVec>(matrix + fg::ent::MatrixPos) = p;
}

// The ped gets out of whatever vehicle it sits in.
void Soak::LeaveVehicle(int ped) {
    const uint32_t address = fg::PedAddress(ped);
    if ((fg::PedField<uint8_t>(ped, fg::ped::StateFlags) & 0x01) == 0) return;
    const int v = VehicleIndexOf(fg::PedField<uint32_t>(ped, fg::ped::Vehicle));
    if (v >= 0) {
        if (fg::VehicleField<uint32_t>(v, fg::veh::Driver) == address) fg::VehicleField<uint32_t>(v, fg::veh::Driver) = 0;
        for (int seat = 0; seat < 8; ++seat)
            if (fg::VehicleField<uint32_t>(v, fg::veh::Passengers + 4 * seat) == address)
                fg::VehicleField<uint32_t>(v, fg::veh::Passengers + 4 * seat) = 0;
        const fg::FVec at = fg::EntityPositionOf(fg::VehicleAddress(v));
        fg::MovePed(ped, {at.x + 2.0f, at.y, 1.0f});
    }
    fg::PedField<uint8_t>(ped, fg::ped::StateFlags) &= static_cast<uint8_t>(~0x01);
    fg::PedField<uint32_t>(ped, fg::ped::Vehicle) = 0;
}

// What a finished task did: a walk arrived, a ped got in or out of a car, a fleeing one is away.
void Soak::EndTask(int ped, uint32_t task) {
    const fg::TaskInfo* info = fg::FindTask(task);
    if (info == nullptr) return;
    ++tasksCompleted_;
    switch (info->type) {
        case fg::task::GoToPoint:
            if (info->args.size() >= 4) fg::MovePed(ped, {fg::Float(info->args[1]), fg::Float(info->args[2]), fg::Float(info->args[3])});
            break;
        case fg::task::EnterAsPassenger: {
            const int v = info->args.empty() ? -1 : VehicleIndexOf(info->args[0]);
            const uint32_t seat = info->args.size() > 1 ? info->args[1] : 99;
            if (v < 0 || seat >= fg::VehicleField<uint8_t>(v, fg::veh::PassengerSeats) ||
                fg::VehicleField<uint32_t>(v, fg::veh::Passengers + 4 * seat) != 0)
                break;
            LeaveVehicle(ped);
            fg::SetPassenger(v, static_cast<int>(seat), ped);
            fg::MovePed(ped, fg::EntityPositionOf(fg::VehicleAddress(v)));
            break;
        }
        case fg::task::LeaveVehicle: LeaveVehicle(ped); break;
        case fg::task::Flee: {
            const fg::FVec p = fg::EntityPositionOf(fg::PedAddress(ped));
            const float dx = p.x - player_.x, dy = p.y - player_.y, d = std::max(1.0f, std::hypot(dx, dy));
            fg::MovePed(ped, {p.x + 30.0f * dx / d, p.y + 30.0f * dy / d, p.z});
            break;
        }
        default: break;
    }
}

// Cars park and drive by, some with a driver; the player takes one now and then and drives it
// about, whoever sits in it going along.
void Soak::DriveVehicles() {
    const uint32_t t = now();
    std::vector<int> live;
    for (int v = 0; v < fg::pool::VehicleCapacity; ++v)
        if (IsLiveVehicle(v)) live.push_back(v);
    if (live.size() < 14 && Chance(0.01)) {
        fg::VehicleSpec desc;
        desc.model = static_cast<int16_t>(Between(400, 611));
        desc.position = {player_.x + Real(-50, 50), player_.y + Real(-50, 50), 1.0f};
        desc.passengerSeats = static_cast<uint8_t>(Between(0, 3));
        desc.kind = Chance(0.9) ? 0 : Between(1, 9);
        desc.creationKind = static_cast<uint8_t>(Chance(0.8) ? 3 : Between(1, 4));
        desc.health = Chance(0.1) ? Real(200, 400) : 1000.0f;
        const int v = fg::AddVehicle(desc);
        if (v >= 0 && Chance(0.4)) {
            fg::PedSpec driver;
            driver.position = desc.position;
            driver.model = static_cast<int16_t>(Between(7, 288));
            driver.type = Between(4, 23);
            const int ped = fg::AddPed(driver);
            if (ped >= 0) fg::SetDriver(v, ped);
        }
    }
    if (!live.empty() && Chance(0.02)) {
        const int v = live[Between(0, live.size() - 1)];
        const fg::FVec at = fg::EntityPositionOf(fg::VehicleAddress(v));
        if (v != playerVehicle_ && std::hypot(at.x - player_.x, at.y - player_.y) > 120.0f) {
            // Streamed out with whoever sits in it.
            for (int i = 1; i < fg::pool::PedCapacity; ++i)
                if (static_cast<int8_t>(fg::PedSlotFlag(i)) >= 0 && fg::PedField<uint32_t>(i, fg::ped::Vehicle) == fg::VehicleAddress(v))
                    LeaveVehicle(i);
            fg::FreeVehicle(v);
        }
    }
    if (playerVehicle_ >= 0) {
        if (!IsLiveVehicle(playerVehicle_) || t >= drivingUntil_ || deadUntil_ != 0) {
            LeaveVehicle(fg::kPlayerSlot);
            playerVehicle_ = -1;
            drivingUntil_ = 0;
            Event("the player gets out of the car");
            return;
        }
        MoveVehicle(playerVehicle_, player_);
        for (int i = 1; i < fg::pool::PedCapacity; ++i)
            if (static_cast<int8_t>(fg::PedSlotFlag(i)) >= 0 &&
                fg::PedField<uint32_t>(i, fg::ped::Vehicle) == fg::VehicleAddress(playerVehicle_))
                fg::MovePed(i, player_);
        return;
    }
    if (talkingUntil_ == 0 && deadUntil_ == 0 && !live.empty() && Chance(0.0015)) {
        for (int v : live) {
            const fg::FVec at = fg::EntityPositionOf(fg::VehicleAddress(v));
            if (fg::VehicleField<uint32_t>(v, fg::veh::Driver) != 0 || fg::VehicleField<uint32_t>(v, fg::veh::Kind) != 0 ||
                std::hypot(at.x - player_.x, at.y - player_.y) > 40.0f)
                continue;
            fg::SetDriver(v, fg::kPlayerSlot);
            playerVehicle_ = v;
            drivingUntil_ = t + Between(5000, 120000);
            player_ = {at.x, at.y, 1.0f};
            playerDx_ = Real(-1.0f, 1.0f) * 15.0f;
            playerDy_ = Real(-1.0f, 1.0f) * 15.0f;
            ++drives_;
            Event("the player drives a car");
            break;
        }
    }
}

// The game is short of room now and then (its ped, task or blip pools are full, models stream in
// late), holds a conversation of its own with a pedestrian, loses the Direct3D device (while in the
// background) or changes the screen's size; mission peds are reserved.
void Soak::DriveShortages() {
    const uint32_t t = now();
    fg::State& game = fg::Game();
    if (shortUntil_ != 0 && t >= shortUntil_) {
        game.failCreatePed = game.failAllocTask = game.blipsFull = false;
        game.loadModelsOnRequest = true;
        shortUntil_ = 0;
    } else if (shortUntil_ == 0 && Chance(0.0005)) {
        const uint32_t which = Between(0, 3);
        game.failCreatePed = which == 0;
        game.failAllocTask = which == 1;
        game.blipsFull = which == 2;
        game.loadModelsOnRequest = which != 3;
        shortUntil_ = t + Between(500, 20000);
        Event("the game is short of room (" + std::to_string(which) + ")");
    }
    if (talkUntil_ != 0 && t >= talkUntil_) {
        fg::Mem<int32_t>(fg::at::TalkActive) = 0;
        talkUntil_ = 0;
    } else if (talkUntil_ == 0 && Chance(0.0006)) {
        for (int i = 1; i < fg::pool::PedCapacity; ++i) {
            if (static_cast<int8_t>(fg::PedSlotFlag(i)) < 0) continue;
            const fg::FVec p = fg::EntityPositionOf(fg::PedAddress(i));
            if (std::hypot(p.x - player_.x, p.y - player_.y) > 10.0f) continue;
            fg::Mem<int32_t>(fg::at::TalkActive) = 1;
            fg::Mem<uint32_t>(fg::at::TalkPartner) = Chance(0.9) ? fg::PedAddress(i) : 0;
            talkUntil_ = t + Between(500, 8000);
            Event("the game talks with a pedestrian");
            break;
        }
    }
    if (deviceLostUntil_ != 0 && t >= deviceLostUntil_) {
        subs_->graphics.lost.clear();
        deviceLostUntil_ = 0;
    } else if (deviceLostUntil_ == 0 && backgroundUntil_ != 0 && Chance(0.05)) {
        subs_->graphics.lost.insert(reinterpret_cast<platform::Graphics::Device>(uintptr_t{kDevice}));
        deviceLostUntil_ = backgroundUntil_ + Between(0, 2000);
        Event("the device is lost");
    }
    if (Chance(0.00005)) {
        static const int32_t kSizes[][2] = {{640, 480}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {1024, 768}};
        const auto& size = kSizes[Between(0, 5)];
        fg::SetScreenSize(size[0], size[1]);
        Event("the screen is " + std::to_string(size[0]) + " x " + std::to_string(size[1]));
    }
    if (Chance(0.001)) {
        const int i = static_cast<int>(Between(1, fg::pool::PedCapacity - 1));
        if (static_cast<int8_t>(fg::PedSlotFlag(i)) >= 0) fg::SetPedReserved(i, Chance(0.5));
    }
}

void Soak::DriveSaveFailures() {
    platform::SubstituteFiles& files = subs_->files;
    if (saveFailingUntil_ != 0 && now() >= saveFailingUntil_) {
        files.failing.clear();
        files.failHalfWay = false;
        saveFailingUntil_ = 0;
        Event("saves work again");
    }
    if (saveFailingUntil_ == 0 && Chance(0.0005)) {
        // Every save writes, flushes, closes and moves its file; the backup's copy reads the archive.
        static const platform::FileOp kOps[] = {platform::FileOp::Create, platform::FileOp::Write,
                                                platform::FileOp::Flush, platform::FileOp::Close,
                                                platform::FileOp::Move, platform::FileOp::Read};
        const platform::FileOp op = kOps[Between(0, 5)];
        files.failing.insert(op);
        files.failHalfWay = Chance(0.5);
        saveFailingUntil_ = now() + Between(500, 30000);
        Event("saves fail (file operation " + std::to_string(static_cast<int>(op)) + ")");
    }
}

void Soak::DriveWorld(uint32_t dt) {
    const uint32_t t = now();
    // Pauses and menus, the foreground, loading screens, the player's death, story play, interiors.
    if (pausedUntil_ != 0 && t >= pausedUntil_) {
        fg::SetPaused(false, false);
        fg::Mem<uint8_t>(fg::at::MenuActive) = 0;
        pausedUntil_ = 0;
    } else if (pausedUntil_ == 0 && Chance(0.0003)) {
        const uint32_t which = Between(0, 2);
        if (which == 2) {
            fg::Mem<uint8_t>(fg::at::MenuActive) = 1;
        } else {
            fg::SetPaused(which == 0, which == 1);
        }
        pausedUntil_ = t + Between(200, 20000);
        ++pauses_;
        Event("paused");
    }
    if (backgroundUntil_ != 0 && t >= backgroundUntil_) {
        subs_->input.foreground = true;
        backgroundUntil_ = 0;
    } else if (backgroundUntil_ == 0 && Chance(0.00015)) {
        subs_->input.foreground = false;
        backgroundUntil_ = t + Between(100, 20000);
        Event("in the background");
    }
    if (loadingUntil_ != 0 && t >= loadingUntil_) {
        fg::Game().noPlayerPed = false;
        loadingUntil_ = 0;
    } else if (loadingUntil_ == 0 && Chance(0.0003)) {
        fg::Game().noPlayerPed = true;
        loadingUntil_ = t + Between(100, 5000);
        Event("loading");
    }
    if (deadUntil_ != 0 && t >= deadUntil_) {
        fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health) = 100.0f;
        player_ = {Real(-50, 50), Real(-50, 50), 1.0f};  // the hospital
        deadUntil_ = 0;
        Event("the player lives again");
    } else if (deadUntil_ == 0 && Chance(0.0002)) {
        fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health) = 0.0f;
        deadUntil_ = t + Between(2000, 8000);
        ++deaths_;
        Event("the player dies");
    }
    if (storyUntil_ != 0 && t >= storyUntil_) {
        fg::Game().storyRunning = false;
        fg::Mem<uint8_t>(fg::at::StoryFlag) = 0;
        storyUntil_ = 0;
        Event("the story mission ends");
    } else if (storyUntil_ == 0 && Chance(0.00012)) {
        if (Chance(0.5)) {
            fg::Mem<uint8_t>(fg::at::StoryFlag) = 1;
        } else {
            fg::Game().storyRunning = true;
        }
        storyUntil_ = t + Between(3000, 90000);
        ++storyMissions_;
        Event("a story mission starts");
    }
    if (interiorUntil_ != 0 && t >= interiorUntil_) {
        interiorUntil_ = 0;
        player_ = outdoors_;
        Event("the player comes out");
    } else if (interiorUntil_ == 0 && playerVehicle_ < 0 && deadUntil_ == 0 && Chance(0.00015)) {
        // Through one of the town's doors, to the inside of its (linked) record.
        const Door& door = doors_[Between(0, doors_.size() - 1)];
        outdoors_ = {door.at.x, door.at.y - 2.0f, 1.0f};
        player_ = door.inside;
        interior_ = door.interior;
        playerDx_ = playerDy_ = 0.0f;
        interiorUntil_ = t + Between(2000, 60000);
        Event("the player goes indoors");
    }
    // The game's running time and clock go on while the game is not paused (a game minute a second).
    if (pausedUntil_ == 0 && loadingUntil_ == 0) {
        fg::Mem<uint32_t>(fg::at::GameTimeMs) += dt;
        gameMinuteMs_ += dt;
        while (gameMinuteMs_ >= 1000) {
            gameMinuteMs_ -= 1000;
            const int m = (fg::Mem<uint8_t>(fg::at::ClockHour) * 60 + fg::Mem<uint8_t>(fg::at::ClockMinute) + 1) % 1440;
            fg::SetClock(m / 60, m % 60);
        }
    }
    if (Chance(0.0004)) fg::Mem<int32_t>(fg::at::PlayerMoney) = static_cast<int32_t>(Between(0, 100000));
    if (deadUntil_ == 0 && Chance(0.001))
        fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health) = static_cast<float>(Between(10, 100));
}

// ---- The passes ----------------------------------------------------------------------------------

void Soak::RunPasses(bool measured) {
    using Clock = std::chrono::steady_clock;
    timespec cpuBegin{}, cpuMiddle{}, cpuEnd{};
    const size_t texturesBefore = subs_->graphics.textures.size();
    const uint32_t personsBefore = PersonCount(worldRecord);
    const uint32_t bindingTick = frameSession.nextPopulationTick;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBegin);
    const auto begin = Clock::now();
    fg::RunFrameSite();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuMiddle);
    fg::RunRenderSite();
    const auto end = Clock::now();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    if (!measured) return;
    const float wallUs = std::chrono::duration<float, std::micro>(end - begin).count();
    const float cpuUs = static_cast<float>((cpuEnd.tv_sec - cpuBegin.tv_sec) * 1e6 + (cpuEnd.tv_nsec - cpuBegin.tv_nsec) / 1e3);
    const bool saved = std::count(subs_->files.calls.begin(), subs_->files.calls.end(), platform::FileOp::Create) != 0;
    if (saved) return;
    if (slowest_.size() < 5 || cpuUs > slowest_.back().cpuUs || wallUs > worstWallUs_) {
        const double frameUs = (cpuMiddle.tv_sec - cpuBegin.tv_sec) * 1e6 + (cpuMiddle.tv_nsec - cpuBegin.tv_nsec) / 1e3;
        char split[64];
        std::snprintf(split, sizeof split, "frame pass %.0f us of CPU time", frameUs);
        const std::string what = When() + "; " + split + ", " + std::to_string(subs_->graphics.textures.size() - texturesBefore) +
                                 " text textures made, " + std::to_string(fg::Game().spawns.size()) + " peds spawned, " +
                                 std::to_string(PersonCount(worldRecord) - personsBefore) + " persons made, binding step " +
                                 (frameSession.nextPopulationTick != bindingTick ? "ran" : "did not run") +
                                 (phoneSession.phoneOpen ? ", phone open" : "");
        if (slowest_.size() < 5 || cpuUs > slowest_.back().cpuUs) {
            if (slowest_.size() == 5) slowest_.pop_back();
            slowest_.push_back({cpuUs, what});
            std::sort(slowest_.begin(), slowest_.end(), [](const Slow& a, const Slow& b) { return a.cpuUs > b.cpuUs; });
        }
        if (wallUs > worstWallUs_) {
            worstWallUs_ = wallUs;
            worstWallWhat_ = what;
        }
    }
    // A typical frame: the pass ran whole, the card of a focused person shows, the phone is closed.
    const bool active = pausedUntil_ == 0 && loadingUntil_ == 0 && backgroundUntil_ == 0 && storyUntil_ == 0 &&
                        deadUntil_ == 0;
    const bool card = encounterSession.focusActive && encounterSession.focusPersonId != 0;
    phoneFrames_ += phoneSession.phoneOpen;
    activeFrames_ += active;
    cardFrames_ += card;
    if (active && card && !phoneSession.phoneOpen) {
        typicalCpuUs_.push_back(cpuUs);
        typicalWallUs_.push_back(wallUs);
    }
}

void Soak::RestartSite() {
    ++restarts_;
    Event("the game restarts (a save is loaded)");
    stepMs_ = 0;
    fg::RunRestartSite();
    CheckAfterStep("restart");
}

void Soak::Step() {
    uint32_t dt = Between(14, 40);
    if (Chance(0.002)) dt = Between(100, 1500);  // a hitch
    stepMs_ = dt;
    subs_->clock.ticks += dt;
    subs_->clock.unixTime = kUnixStart + static_cast<int64_t>((subs_->clock.ticks - 1000000) / 1000);
    playedMs_ += dt;
    ++frames_;

    DriveWorld(dt);
    DrivePlayer(dt);
    DrivePeds();
    DriveKeys();
    DriveIntentions();
    DriveTasks();
    DriveVehicles();
    DriveShortages();
    DriveSaveFailures();
    if (Chance(0.00005)) {
        // A new game: the game's running time starts again from its beginning.
        ++newGames_;
        Event("a new game starts");
        fg::Mem<uint32_t>(fg::at::GameTimeMs) = Between(1000, 30000);
    }

    storyFrames_ = storyUntil_ != 0 ? storyFrames_ + 1 : 0;
    const int drawCalls = subs_->graphics.drawCalls;
    RunPasses(true);
    CheckQuietFrame(drawCalls);
    CheckAfterStep("frame");

    if (Chance(0.0001)) RestartSite();
    if (Chance(0.00005) && saveFailingUntil_ == 0) QuitAndStartAgain();
}

// ---- Checks --------------------------------------------------------------------------------------

// While the game is paused or in a menu, loads, or plays a story mission (after the frame that let
// everything go), the plug-in gives no task, spawns nobody, moves nobody and marks nothing new on
// the radar; on the pause menu, while loading and during story play its UI pass draws nothing.
void Soak::CheckQuietFrame(int drawCallsBefore) {
    const bool paused = pausedUntil_ != 0, loading = loadingUntil_ != 0, story = storyFrames_ > 1;
    if (!paused && !loading && !story) return;
    const char* why = paused ? "paused" : loading ? "loading" : "in a story mission";
    const fg::State& game = fg::Game();
    for (const fg::TaskEvent& e : game.taskEvents)
        if (e.task != 0) Fail(std::string("a task was given to ped ") + std::to_string(e.pedIndex) + " while " + why);
    if (!game.spawns.empty()) Fail(std::string("a ped was spawned while ") + why);
    if (!game.teleports.empty()) Fail(std::string("an entity was moved while ") + why);
    for (const fg::BlipEvent& e : game.blipEvents)
        if (e.op == fg::BlipEvent::Op::AddCoord || e.op == fg::BlipEvent::Op::AddEntity)
            Fail(std::string("a blip was added while ") + why);
    if (!game.rects.empty() || !game.prints.empty() || !game.sprites.empty() || subs_->graphics.drawCalls != drawCallsBefore)
        Fail(std::string("the UI pass drew while ") + why);
}

void Soak::CheckArchiveMatchesWorld(const WorldRecord& disk, const char* step) {
    const WorldRecord& w = worldRecord;
    auto differ = [&](const std::string& what) {
        Fail(std::string("after a save (") + step + ") the archive does not read back equal to the world: " + what);
    };
    if (disk.persons.size() != w.persons.size())
        differ("persons " + std::to_string(disk.persons.size()) + " on disk, " + std::to_string(w.persons.size()) + " in the world");
    for (size_t i = 0; i < w.persons.size(); ++i)
        if (!(disk.persons[i] == w.persons[i])) differ("person " + std::to_string(i + 1));
    // A meeting's countdown runs without marking the world dirty: within the step it may have gone on
    // by at most the step's time since a save earlier in the same frame.
    if (disk.appointments.size() != w.appointments.size()) differ("appointments");
    for (size_t i = 0; i < w.appointments.size(); ++i) {
        Appointment world = w.appointments[i];
        const Appointment& saved = disk.appointments[i];
        auto counted = [&](uint32_t before, uint32_t after) { return after <= before && before - after <= stepMs_; };
        if (world.state == saved.state && world.state == AppointmentState::Scheduled && counted(saved.msUntilDue, world.msUntilDue))
            world.msUntilDue = saved.msUntilDue;
        if (world.state == saved.state && world.state == AppointmentState::Due && counted(saved.msWaitWindow, world.msWaitWindow))
            world.msWaitWindow = saved.msWaitWindow;
        if (!(world == saved)) {
            char text[200];
            std::snprintf(text, sizeof text, "appointment %zu (person %u/%u, state %u/%u, due in %u/%u ms, window %u/%u ms)",
                          i + 1, saved.personId, world.personId, static_cast<unsigned>(saved.state),
                          static_cast<unsigned>(world.state), saved.msUntilDue, world.msUntilDue, saved.msWaitWindow,
                          world.msWaitWindow);
            differ(text);
        }
    }
    if (disk.connections != w.connections) differ("connections");
    if (disk.mail != w.mail) differ("messages");
    if (disk.worldMinutes != w.worldMinutes) differ("world minutes");
    if (disk.nextMailId != w.nextMailId) differ("next message id");
    if (disk.honor != w.honor) differ("honor");
    if (disk.savedAt != w.savedAt) differ("saved at");
}

// A step that tried to save (it created a file). While saves fail the archive on disk stays as it
// was (but for a save that the failure did not touch: with reading failing and no archive yet there
// is no backup to copy). Whenever the world is clean after a save, the archive reads back equal to
// it; a world changed again within the step has at least a whole archive on disk.
void Soak::CheckSave(const char* step) {
    const auto& calls = subs_->files.calls;
    if (std::count(calls.begin(), calls.end(), platform::FileOp::Create) == 0) return;
    ++saves_;
    std::error_code error;
    const bool exists = fs::exists(Archive(), error);
    const std::string bytes = exists ? ReadFileBytes(Archive()) : std::string();
    const bool changed = exists != diskArchiveExists_ || bytes != diskArchive_;
    const platform::SubstituteFiles& files = subs_->files;
    const bool failing = saveFailingUntil_ != 0;
    const bool untouched = files.failing.size() == 1 && files.failing.count(platform::FileOp::Read) && !diskArchiveExists_;
    if (failing && changed && !untouched) Fail(std::string("a failed save (") + step + ") changed the archive on disk");
    if (failing && !changed) ++failedSaves_;
    if (!failing || changed) {
        if (saveDirty == 0) {
            if (!exists) Fail(std::string("a save (") + step + ") left no archive");
            try {
                CheckArchiveMatchesWorld(ReadArchiveText(bytes), step);
            } catch (const Failure&) {
                throw;
            } catch (const std::exception& e) {
                Fail(std::string("the archive of a save (") + step + ") does not read: " + e.what());
            }
            ++savesVerified_;
        } else if (exists) {
            try {
                ReadArchiveText(bytes);
            } catch (const std::exception& e) {
                Fail(std::string("the archive of a save (") + step + ") does not read: " + e.what());
            }
        }
    }
    // The backup is an archive that was on disk (the one before this step's, or the last one it knew),
    // else at least a whole archive.
    const fs::path backup = Data() / "velmarra.dat.bak";
    if (fs::exists(backup, error)) {
        std::string backupBytes = ReadFileBytes(backup);
        if (backupBytes != diskArchive_ && backupBytes != diskBackup_) {
            try {
                ReadArchiveText(backupBytes);
            } catch (const std::exception& e) {
                Fail(std::string("the backup after a save (") + step + ") does not read: " + e.what());
            }
        }
        diskBackup_ = std::move(backupBytes);
    }
    if (!failing || changed) {
        diskArchive_ = bytes;
        diskArchiveExists_ = exists;
    }
}

// A person is known once the player learned something of it, or it is a contact, or a meeting or a
// message names it: such a record must never be recycled for a stranger.
void Soak::CheckKnownPersons() {
    for (uint32_t id : recycled_) {
        if (std::binary_search(known_.begin(), known_.end(), id))
            Fail("person " + std::to_string(id) + ", known to the player, was recycled");
    }
    recycled_.clear();
    if (now() < nextKnownCheck_) return;
    nextKnownCheck_ = now() + kKnownCheckMs;
    const uint32_t count = PersonCount(worldRecord);
    for (uint32_t id : known_) {
        if (id > count) Fail("person " + std::to_string(id) + ", known to the player, is gone from the world");
    }
    known_.clear();
    for (const PersonRecord& p : worldRecord.persons) {
        if (p.disclosures != 0 || p.isContact || p.talks != 0 || p.meetings != 0) known_.push_back(p.id);
    }
    for (const Appointment& a : worldRecord.appointments) known_.push_back(a.personId);
    for (const MailRecord& m : worldRecord.mail) known_.push_back(m.from);
    std::sort(known_.begin(), known_.end());
    known_.erase(std::unique(known_.begin(), known_.end()), known_.end());
    maxPersons_ = std::max(maxPersons_, count);
}

void Soak::CheckAfterStep(const char* step) {
    const fg::State& game = fg::Game();
    const bool starting = std::strcmp(step, "start") == 0;
    if (!game.faults.empty()) Fail("the fake game reports a wrong call: " + game.faults.front());
    if (!subs_->graphics.faults.empty()) Fail("the drawing back-end reports a misuse: " + subs_->graphics.faults.front());
    if (!subs_->audio.misuses.empty()) Fail("the audio stand-in reports a misuse of an interface");
    if (plugin.pluginDisabled) Fail("the plug-in switched itself off (a pass failed; see the log)");
    // Every blip of the game's table is the plug-in's: one per meeting at most, and its markers.
    const auto blips = std::count_if(game.blips.begin(), game.blips.end(), [](const fg::Blip& b) { return b.active; });
    if (blips > static_cast<long>(kMaxAppointments) + 4) Fail("the radar holds " + std::to_string(blips) + " blips of the plug-in");
    if (!starting) {
        CheckSave(step);
        CheckKnownPersons();
    }
    ClearRecords();
    if (now() >= nextMemorySample_) SampleMemory(false);
}

// What the fake game and the stand-ins record of every call, dropped after each step's checks, so
// that the memory measured is the plug-in's.
void Soak::ClearRecords() {
    fg::State& g = fg::Game();
    g.calls.clear();
    g.taskEvents.clear();
    g.blipEvents.clear();
    g.fades.clear();
    g.clockSets.clear();
    g.wantedLevels.clear();
    g.modelRequests.clear();
    g.spawns.clear();
    g.rects.clear();
    g.prints.clear();
    g.sprites.clear();
    g.teleports.clear();
    subs_->files.calls.clear();
    subs_->audio.calls.clear();
    subs_->graphics.quads.clear();
    subs_->textRasteriser.rasterised.clear();
    subs_->memory.protects.clear();
    subs_->memory.flushes.clear();
    for (auto& t : subs_->graphics.textures)
        if (t.released) std::vector<uint32_t>().swap(t.pixels);
}

// The bytes the save keeps from one save to the next: the last two archive texts (each reserved at
// the longest lines its persons could have), the records and lines they were made from, and the
// previous archive on its way to the backup. All sized by the world, none beyond the archive limit.
size_t SaveBufferBytes() {
    const ArchiveWriteCache& cache = saveProcess.writeCache;
    size_t bytes = saveProcess.backupBytes.capacity() + cache.persons.capacity() * sizeof(PersonRecord) +
                   cache.connections.capacity() * sizeof(ConnectionRecord) + cache.changed.capacity() * sizeof(uint32_t);
    for (const ArchiveWriteCache::Generation& g : cache.generations) {
        if (g.text.capacity() > kMaxArchiveFileBytes) return SIZE_MAX;
        bytes += g.text.capacity() + g.lines.capacity() * sizeof(ArchiveWriteCache::Lines);
    }
    return bytes;
}

// The heap in use once a minute of the tick clock, less what stands for the game's and the device's
// memory (the tasks the fake game made, which the game frees itself, and the pixels of the drawing
// back-end's textures), the save's buffers (SaveBufferBytes) and the soak's own copy of the archive.
// After a warm-up it may grow only with the world: for each person its binding, cell and index
// entries; for each link and message their records. The textures alive stay within the text
// cache's limit (and the few pictures and icons).
void Soak::SampleMemory(bool final) {
    nextMemorySample_ = now() + kMemorySampleMs;
    const size_t save = SaveBufferBytes();
    if (save == SIZE_MAX) Fail("an archive text of the save is reserved beyond the archive's size limit");
    size_t held = fg::MadeObjectBytes() + save + diskArchive_.capacity() + diskBackup_.capacity();
    for (const auto& t : subs_->graphics.textures) held += t.pixels.capacity() * sizeof(uint32_t);
    const size_t inUse = HeapInUse();
    const size_t heap = inUse - std::min(inUse, held);
    peakHeap_ = std::max(peakHeap_, heap);
    peakSave_ = std::max(peakSave_, save);
    const size_t world = PersonCount(worldRecord) * kBytesPerPerson + worldRecord.connections.size() * kBytesPerLink +
                         worldRecord.mail.size() * (sizeof(MailRecord) + kMaxMailTextBytes) * 2;
    const int textures = subs_->graphics.LiveTextures();
    if (textures > static_cast<int>(kTextTextureCacheLimit) + 64)
        Fail("the device holds " + std::to_string(textures) + " textures of the plug-in");
    const double minutes = playedMs_ / 60000.0;
    if (!haveBase_) {
        if (minutes < std::min(5.0, o_.minutes * 0.2)) return;
        haveBase_ = true;
        baseHeap_ = heap;
        baseWorld_ = world;
        return;
    }
    const size_t bound = baseHeap_ + (world > baseWorld_ ? world - baseWorld_ : 0) + kSlackBytes;
    if (heap > bound) {
        Fail("memory grows: " + std::to_string(heap) + " bytes in use, at most " + std::to_string(bound) +
             " expected (" + std::to_string(baseHeap_) + " after the warm-up; " + std::to_string(PersonCount(worldRecord)) +
             " persons, " + std::to_string(worldRecord.connections.size()) + " links; the save's buffers " +
             std::to_string(save) + " bytes)");
    }
    if (final && o_.report)
        std::printf("memory: %zu bytes in use after the warm-up, %zu at the end (%u persons), peak %zu; the save's "
                    "buffers %zu bytes at most\n",
                    baseHeap_, heap, PersonCount(worldRecord), peakHeap_, peakSave_);
}

void Soak::Report() {
    std::printf("soak: %" PRIu64 " frames, %.1f minutes of game time; %" PRIu64 " saves (%" PRIu64
                " verified against the world, %" PRIu64 " made to fail), %" PRIu64 " restarts, %" PRIu64
                " new games, %" PRIu64 " quits, %" PRIu64 " story missions, %" PRIu64 " pauses, %" PRIu64
                " deaths; peds %" PRIu64 " added, %" PRIu64 " killed, %" PRIu64 " freed; %" PRIu64
                " key presses, %" PRIu64 " talks, %" PRIu64 " phone sessions, %" PRIu64 " tasks ended (%" PRIu64 " with their effect), %" PRIu64 " drives; %u persons at most, %zu known, %" PRIu64 " records recycled\n",
                frames_, playedMs_ / 60000.0, saves_, savesVerified_, failedSaves_, restarts_, newGames_, quits_,
                storyMissions_, pauses_, deaths_, pedsAdded_, pedsKilled_, pedsFreed_, keyPresses_, talks_, phoneSessions_, tasksEnded_, tasksCompleted_, drives_, maxPersons_,
                known_.size(), recycledCount_);
    uint32_t named = 0, contacts = 0;
    for (const PersonRecord& p : worldRecord.persons) {
        named += (p.disclosures & kDisclosureName) != 0;
        contacts += p.isContact;
    }
    std::printf("world: %u named, %u contacts, %zu appointments, %zu messages, %zu links; phone open in %" PRIu64
                " frames, a card shown in %" PRIu64 ", the passes ran whole in %" PRIu64 "\n",
                named, contacts, worldRecord.appointments.size(), worldRecord.mail.size(), worldRecord.connections.size(),
                phoneFrames_, cardFrames_, activeFrames_);
    if (!o_.report) return;
    for (std::vector<float>* figures : {&typicalCpuUs_, &typicalWallUs_}) {
        std::vector<float>& t = *figures;
        std::sort(t.begin(), t.end());
        auto at = [&](double q) { return t.empty() ? 0.0f : t[std::min(t.size() - 1, static_cast<size_t>(q * t.size()))]; };
        double sum = 0;
        for (float v : t) sum += v;
        std::printf("typical frames (card shown, no phone, no save): %zu; frame + UI pass, %s: mean %.1f us, median "
                    "%.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n",
                    t.size(), figures == &typicalCpuUs_ ? "CPU time" : "wall clock", t.empty() ? 0.0 : sum / t.size(),
                    at(0.5), at(0.9), at(0.99), t.empty() ? 0.0f : t.back());
    }
    std::printf("worst frame that did not save: wall clock %.1f us (%s); by CPU time:\n", worstWallUs_,
                worstWallWhat_.c_str());
    for (const Slow& slow : slowest_) std::printf("  %.1f us (%s)\n", slow.cpuUs, slow.what.c_str());
}

int Soak::Run() {
    std::printf("soak: seed %" PRIu64 ", %g minutes of game time, a world of %u persons (run again with --seed %" PRIu64
                " --minutes %g --world %u)\n",
                o_.seed, o_.minutes, o_.world, o_.seed, o_.minutes, o_.world);
    std::fflush(stdout);
    slowest_.reserve(6);
    typicalCpuUs_.reserve(static_cast<size_t>(o_.minutes * 60000 / 14) + 16);
    typicalWallUs_.reserve(typicalCpuUs_.capacity());
    int status = 0;
    try {
        InstallGame();
        WriteStartWorld();
        StartGame();
        nextMemorySample_ = now();
        const uint64_t target = static_cast<uint64_t>(o_.minutes * 60000.0);
        while (playedMs_ < target) Step();
        SampleMemory(true);
        Report();
        if (savesVerified_ == 0) Fail("no save was verified: the session never saved a clean world");
    } catch (const Failure&) {
        status = 1;
    }
    if (o_.keep) {
        // The folder outlives the program.
        const fs::path kept = folder_.path.string() + "-kept";
        std::error_code error;
        fs::rename(folder_.path, kept, error);
        std::fprintf(stderr, "game folder: %s\n", kept.c_str());
        fs::create_directories(folder_.path, error);
    }
    ResetPluginState();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    return Soak(options).Run();
}
