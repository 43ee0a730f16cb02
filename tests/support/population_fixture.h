// A fixture over the fake game for the population tests: a fresh game, an empty world, registry,
// grid and restore state, the substitute clock at a known tick and a log in a temporary folder.
#pragma once

#include <algorithm>
#include <string>

#include "fakegame/fixture.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/core/notice.h"
#include "plugin/media/phone_state.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/population/genders.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/population.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/world.h"
#include "plugin/core/process.h"
#include "plugin/runtime/lifecycle.h"
#include "tests/support/plugin_state.h"
#include "tests/support/temp_dir.h"

// GoogleTest builds a new fixture object for each test, so each test gets its own folder. TearDown
// runs before the members are destroyed, so the plug-in's state is reset while the folder still
// exists.
class PopulationTest : public FakeGameTest {
protected:
    platform::Substitutes& sys = platform::UseSubstitutes();
    TempDir dir;

    void SetUp() override {
        FakeGameTest::SetUp();
        // Has to come before dataFolder is set, because the reset replaces plugin as a whole and
        // would drop the path.
        ResetPluginState();
        // ResetPluginState assigns no clock, so the tick is put back here and a test that moved it
        // cannot affect the next.
        sys.clock.ticks = 100000;
        plugin.dataFolder = dir.path;
        std::filesystem::remove(dir.path / "Velmarra.log");  // tests that loop over cases call SetUp again
    }
    void TearDown() override {
        FakeGameTest::TearDown();
        ResetPluginState();
    }

    static const HostPool* Pool() { return reinterpret_cast<const HostPool*>(fakegame::PedPool()); }
    static HostPed* Ped(int index) { return reinterpret_cast<HostPed*>(fakegame::PedAddress(index)); }
    static HostPed* Player() { return Ped(fakegame::kPlayerSlot); }
    // The flag and model are read from the fake game at the time of the call, so a reference taken
    // before a slot changes still describes the old ped.
    static PedRef RefOf(int index) {
        return {static_cast<uint32_t>(index), fakegame::PedSlotFlag(index),
                fakegame::PedField<int16_t>(index, fakegame::ent::Model)};
    }
    static uint32_t PersonOf(int index) { return PersonIdOfPed(RefOf(index)); }
    // Ids start at 1, so id 1 is persons[0]. Id 0 must not be passed, as 0 - 1 wraps to the
    // largest index.
    static PersonRecord& Person(uint32_t id) { return worldRecord.persons[id - 1]; }

    // The defaults for model, type and area match those of AddSeenPerson, so a ped and a person
    // made with defaults agree in all three.
    static int AddStreetPed(fakegame::FVec position, int16_t model = 20, uint32_t type = 7, uint8_t area = 0) {
        fakegame::PedSpec desc;
        desc.position = position;
        desc.model = model;
        desc.type = type;
        desc.area = area;
        return fakegame::AddPed(desc);
    }
    // A person seen before: presence at the position, alive.
    static uint32_t AddSeenPerson(fakegame::FVec position, int32_t model = 20, int32_t type = 7, uint32_t area = 0,
                                  bool known = false) {
        PersonRecord& r = CreatePersonRecord(worldRecord, false);
        r.hasPresence = true;
        r.model = model;
        r.pedType = type;
        r.area = area;
        r.position = {position.x, position.y, position.z};
        if (known) r.disclosures = kDisclosureName;
        // Comes after presence, area and position are set, so that the grid works from the
        // finished record.
        UpdatePersonCell(r);
        return r.id;
    }
    // Gives an empty string when no log has been written, so a test can search the text without
    // checking for the file first.
    std::string Log() const {
        const auto file = dir.path / "Velmarra.log";
        return std::filesystem::exists(file) ? ReadFileBytes(file) : std::string();
    }
    void Sync() { SyncPopulation(Pool(), Player()); }
};
