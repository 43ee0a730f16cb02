#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "tests/support/population_fixture.h"

namespace {

namespace fg = fakegame;
using fg::FVec;
using fg::PedSpec;

struct RestoreTest : PopulationTest {
    // A person last seen at (30, 40, 0), the player at the origin.
    uint32_t SeenPerson() {
        const uint32_t id = AddSeenPerson({30, 40, 0}, 22, 5);
        Person(id).heading = 2.5f;
        Person(id).health = 0.5f;
        return id;
    }
    bool Restore(bool blocked = false) { return RestorePendingPerson(Pool(), Player(), blocked); }
    int SpawnedPed() { return game().spawns.empty() ? -1 : game().spawns.back().pedIndex; }
    void FillPool(int freeSlots) {
        while (fg::PedPool()->size - Used() > freeSlots) AddStreetPed({500, 500, 0});
    }
    static int Used() {
        int used = 0;
        for (int i = 0; i < fg::PedPool()->size; ++i) used += static_cast<int8_t>(fg::PedSlotFlag(i)) >= 0;
        return used;
    }
};

TEST_F(RestoreTest, NaturalReturnFromRequestToSpawn) {
    const uint32_t id = SeenPerson();
    RequestRestore(id, 30, 40, 0, false, false);
    EXPECT_EQ(restoreSession.pendingRestore.personId, id);
    EXPECT_EQ(restoreSession.pendingRestore.requestTick, 100000u);
    EXPECT_EQ(restoreProcess.restoreRetryAt.at(id), 460000u);
    EXPECT_EQ(game().modelRequests, std::vector<int32_t>{22});
    EXPECT_EQ(notice.endTick, 0u);

    sys.clock.ticks = 100500;
    EXPECT_FALSE(Restore());  // a natural return does not call for the phone
    const int ped = SpawnedPed();
    ASSERT_GE(ped, 0);
    EXPECT_EQ(game().spawns.back().pedType, 5u);
    EXPECT_EQ(game().spawns.back().model, 22u);
    EXPECT_EQ(game().spawns.back().position.z, 1.0f);  // one unit above the flat ground
    EXPECT_EQ(PersonOf(ped), id);
    EXPECT_EQ(restoreSession.spawnedPersons.count(id), 1u);
    EXPECT_EQ(fg::PedField<float>(ped, fg::ped::Health), 1.0f);  // 0.5 recorded: at least 1
    EXPECT_EQ(fg::PedField<float>(ped, fg::ped::Heading), 2.5f);
    EXPECT_EQ(fg::PedField<float>(ped, fg::ped::HeadingTarget), 2.5f);
    ASSERT_EQ(fg::CallsOf("HostSetEntityHeading").size(), 1u);
    EXPECT_EQ(fg::Float(fg::CallsOf("HostSetEntityHeading")[0].args[0]), 2.5f);
    EXPECT_EQ(Person(id).health, 1.0f);  // the new ped's state is captured
    EXPECT_EQ(Person(id).position, (Vec3{30, 40, 1}));
    EXPECT_NE(Log().find("RESTORED identity=1 model=22 natural\n"), std::string::npos);
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);
}

TEST_F(RestoreTest, ReunionReportsItsCompletion) {
    const uint32_t id = SeenPerson();
    RequestRestore(id, 8, 0, 0, true, false);
    EXPECT_EQ(notice.text, "Kisi yukleniyor...");
    sys.clock.ticks = 101000;
    EXPECT_TRUE(Restore());
    EXPECT_EQ(PersonOf(SpawnedPed()), id);
    EXPECT_EQ(restoreProcess.reunionPersonId, id);
    EXPECT_EQ(notice.text, "Bulusma hazir.");
    EXPECT_NE(Log().find("RESTORED identity=1 model=22 manual\n"), std::string::npos);
}

TEST_F(RestoreTest, RequestsThatAreIgnored) {
    struct Case {
        const char* name;
        std::function<void(uint32_t id)> arrange;
    };
    const std::vector<Case> cases = {
        {"indoors", [](uint32_t id) { Person(id).area = 3; }},
        {"dead", [](uint32_t id) { Person(id).alive = false; }},
        {"never seen", [](uint32_t id) { Person(id).hasPresence = false; }},
        {"bound",
         [](uint32_t id) {
             const PedRef r = RefOf(AddStreetPed({200, 0, 0}));
             BindPersonToPed(r.poolIndex, r.generation, r.model, id);
         }},
        {"another pending", [](uint32_t) { RequestRestore(AddSeenPerson({1, 1, 0}), 1, 1, 0, false, true); }},
    };
    for (const Case& c : cases) {
        SetUp();
        const uint32_t id = SeenPerson();
        c.arrange(id);
        RequestRestore(id, 30, 40, 0, true, false);
        EXPECT_NE(restoreSession.pendingRestore.personId, id) << c.name;
        EXPECT_EQ(restoreProcess.restoreRetryAt.count(id), 0u) << c.name;
    }
    RequestRestore(0, 0, 0, 0, true, true);
    RequestRestore(99, 0, 0, 0, true, true);
    EXPECT_NE(restoreSession.pendingRestore.personId, 99u);
}

TEST_F(RestoreTest, NaturalReturnsWaitSixMinutesPerPerson) {
    const uint32_t id = SeenPerson();
    RequestRestore(id, 30, 40, 0, false, false);
    ClearPendingRestore();
    sys.clock.ticks = 100000 + 300000;  // five minutes later
    RequestRestore(id, 30, 40, 0, false, false);
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);
    RequestRestore(id, 30, 40, 0, false, true);  // a meeting's request does not wait
    EXPECT_EQ(restoreSession.pendingRestore.personId, id);
    EXPECT_EQ(restoreProcess.restoreRetryAt.at(id), 400000u + 360000u);
    ClearPendingRestore();
    sys.clock.ticks = 760000;
    RequestRestore(id, 30, 40, 0, false, false);
    EXPECT_EQ(restoreSession.pendingRestore.personId, id);
}

// The retry wait is measured from the request across the wrap of the 32-bit tick, and an entry
// from long ago (more than 24.8 days reads as the future in a signed comparison) never refuses.
TEST_F(RestoreTest, RetryWaitAcrossTheTickWrapAndAfterWeeks) {
    constexpr uint32_t kDay = 24u * 60u * 60u * 1000u;
    struct Case {
        const char* name;
        uint32_t requested;  // tick of the first, accepted request
        uint32_t later;      // tick of the second natural return
        bool waiting;
    };
    const Case cases[] = {
        {"a moment before the end of the wait", 100000, 100000 + 359999, true},
        {"at the end of the wait", 100000, 100000 + 360000, false},
        {"requested before the wrap, asked after it", 0xFFFFFFFFu - 1000, 2000, true},
        {"requested before the wrap, the wait over after it", 0xFFFFFFFFu - 1000, 0xFFFFFFFFu - 1000 + 360000, false},
        {"the wait ends exactly at the wrap", 0u - 360000u, 0u - 360000u + 1, true},
        {"the wait ends exactly at the wrap, asked then", 0u - 360000u, 0, false},
        {"25 days later", 100000, 100000 + 25 * kDay, false},
        {"49 days later", 100000, 100000 + 49 * kDay, false},
    };
    for (const Case& c : cases) {
        SetUp();
        const uint32_t id = SeenPerson();
        sys.clock.ticks = c.requested;
        RequestRestore(id, 30, 40, 0, false, false);
        ASSERT_EQ(restoreSession.pendingRestore.personId, id) << c.name;
        ClearPendingRestore();
        sys.clock.ticks = c.later;
        EXPECT_EQ(IsRestoreRetryWaiting(id, c.later), c.waiting) << c.name;
        RequestRestore(id, 30, 40, 0, false, false);
        EXPECT_EQ(restoreSession.pendingRestore.personId, c.waiting ? 0u : id) << c.name;
        if (!c.waiting) {
            EXPECT_EQ(restoreProcess.restoreRetryAt.at(id), c.later + 360000u) << c.name;  // a new wait
        }
    }
    // An entry read after its wait is gone; one never written refuses nothing.
    SetUp();
    restoreProcess.restoreRetryAt[7] = 500000;
    EXPECT_TRUE(IsRestoreRetryWaiting(7, 500000 - 360000));
    EXPECT_FALSE(IsRestoreRetryWaiting(7, 500000 + 20 * kDay));
    EXPECT_EQ(restoreProcess.restoreRetryAt.count(7), 0u);
    EXPECT_FALSE(IsRestoreRetryWaiting(8, 0));
}

// The ten seconds of a pending restore run across the wrap of the tick too.
TEST_F(RestoreTest, PendingRestoreTimesOutAcrossTheTickWrap) {
    for (const auto& [after, spawned] : {std::pair{10000u, true}, std::pair{10001u, false}}) {
        SetUp();
        game().loadModelsOnRequest = false;
        const uint32_t id = SeenPerson();
        sys.clock.ticks = 0xFFFFFFFFu - 3000;
        RequestRestore(id, 30, 40, 0, false, false);
        Restore();  // the model is not in yet
        ASSERT_EQ(restoreSession.pendingRestore.personId, id);
        fg::SetModelLoaded(22, true);
        sys.clock.ticks = 0xFFFFFFFFu - 3000 + after;
        Restore();
        EXPECT_EQ(!game().spawns.empty(), spawned) << after;
        EXPECT_EQ(restoreSession.pendingRestore.personId, 0u) << after;
    }
}

TEST_F(RestoreTest, DroppedRestores) {
    struct Case {
        const char* name;
        std::function<void(uint32_t id)> arrange;
        bool blocked;
    };
    const std::vector<Case> cases = {
        {"blocked", [](uint32_t) {}, true},
        {"player indoors", [](uint32_t) { fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ent::Area) = 1; }, false},
        {"died meanwhile", [](uint32_t id) { Person(id).alive = false; }, false},
        {"bound meanwhile",
         [](uint32_t id) {
             const PedRef r = RefOf(AddStreetPed({200, 0, 0}));
             BindPersonToPed(r.poolIndex, r.generation, r.model, id);
         },
         false},
        {"player walked away", [](uint32_t) { fg::MovePed(fg::kPlayerSlot, {30, 141, 0}); }, false},
        {"too old", [this](uint32_t) { sys.clock.ticks = 110001; }, false},
        {"no spawn budget", [this](uint32_t) { FillPool(15); }, false},
        {"spot blocked", [](uint32_t) { fg::AddBlocker({30, 40, 1}, 1.0f); }, false},
        {"no ground", [this](uint32_t) { game().groundAt = [](float, float, float, float&) { return false; }; }, false},
        {"the game spawns nothing", [this](uint32_t) { game().failCreatePed = true; }, false},
    };
    for (const Case& c : cases) {
        SetUp();
        const uint32_t id = SeenPerson();
        RequestRestore(id, 30, 40, 0, false, false);
        ASSERT_EQ(restoreSession.pendingRestore.personId, id) << c.name;
        c.arrange(id);
        Restore(c.blocked);
        EXPECT_EQ(restoreSession.pendingRestore.personId, 0u) << c.name;
        EXPECT_FALSE(IsPersonBound(id) && restoreSession.spawnedPersons.count(id)) << c.name;
        EXPECT_EQ(Log().find("RESTORED"), std::string::npos) << c.name;
    }
    // At exactly 100 units and exactly 10 s the restore still goes ahead.
    SetUp();
    const uint32_t id = SeenPerson();
    RequestRestore(id, 30, 40, 0, false, false);
    fg::MovePed(fg::kPlayerSlot, {30, 140, 0});
    sys.clock.ticks = 110000;
    Restore();
    EXPECT_EQ(PersonOf(SpawnedPed()), id);
}

TEST_F(RestoreTest, WaitsForTheModelUpToTenSeconds) {
    game().loadModelsOnRequest = false;
    const uint32_t id = SeenPerson();
    RequestRestore(id, 30, 40, 0, false, false);
    for (uint32_t t : {100000u, 105000u, 110000u}) {
        sys.clock.ticks = t;
        Restore();
        EXPECT_EQ(restoreSession.pendingRestore.personId, id);
    }
    EXPECT_TRUE(game().spawns.empty());
    fg::SetModelLoaded(22, true);
    sys.clock.ticks = 110001;
    Restore();
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);
    EXPECT_TRUE(game().spawns.empty());
}

TEST_F(RestoreTest, SpawnBudget) {
    FillPool(16);
    EXPECT_TRUE(HasSpawnBudget(Pool(), false));
    AddStreetPed({500, 500, 0});
    EXPECT_FALSE(HasSpawnBudget(Pool(), false));
    EXPECT_FALSE(HasSpawnBudget(Pool(), true));

    SetUp();
    for (uint32_t id = 101; id <= 108; ++id) restoreSession.spawnedPersons.insert(id);
    EXPECT_FALSE(HasSpawnBudget(Pool(), false));
    EXPECT_TRUE(HasSpawnBudget(Pool(), true));
    // With eight tracked, a natural return is dropped and a meeting's restore spawns, untracked.
    const uint32_t id = SeenPerson();
    RequestRestore(id, 30, 40, 0, false, false);
    Restore();
    EXPECT_TRUE(game().spawns.empty());
    RequestRestore(id, 30, 40, 0, false, true);
    Restore();
    EXPECT_EQ(PersonOf(SpawnedPed()), id);
    EXPECT_EQ(restoreSession.spawnedPersons.count(id), 0u);
    // Tracking ends with the binding.
    fg::FreePed(SpawnedPed());
    restoreSession.spawnedPersons.insert(id);
    Sync();
    EXPECT_EQ(restoreSession.spawnedPersons.count(id), 0u);
}

TEST_F(RestoreTest, ExactSpotsForScenesAndRoutines) {
    // The ground lies at 10; a relaxed request needs the point about one unit above it.
    game().groundAt = [](float, float, float, float& h) {
        h = 10.0f;
        return true;
    };
    const uint32_t id = AddSeenPerson({30, 40, 8}, 22, 5);
    RequestRestore(id, 30, 40, 8.5f, false, true);  // 2.5 below ground + 1
    Restore();
    EXPECT_TRUE(game().spawns.empty());
    RequestRestore(id, 30, 40, 11.5f, false, true);
    Restore();
    ASSERT_FALSE(game().spawns.empty());
    EXPECT_EQ(game().spawns.back().position.z, 11.0f);
    // Exact probing starts one unit above the point, the other three.
    const auto probes = fg::CallsOf("HostFindGroundZ");
    EXPECT_EQ(fg::Float(probes.back().args[2]), 12.5f);
}

// A person with a routine comes back only onto an exact spot, like the scenes' persons: its natural
// return is dropped where an ordinary person's would find ground within 4 units.
TEST_F(RestoreTest, ARoutinePersonsReturnNeedsAnExactSpot) {
    for (const bool routine : {false, true}) {
        SetUp();
        const uint32_t id = SeenPerson();
        Person(id).hasRoutine = routine;
        RequestRestore(id, 30, 40, 3.5f, false, false);  // 2.5 above ground + 1, 3.5 above the ground
        Restore();
        EXPECT_EQ(game().spawns.empty(), routine) << routine;
        const auto probes = fg::CallsOf("HostFindGroundZ");
        ASSERT_FALSE(probes.empty()) << routine;
        EXPECT_EQ(fg::Float(probes.back().args[2]), routine ? 4.5f : 6.5f) << routine;
    }
}

TEST_F(RestoreTest, SpawnSpotTolerances) {
    struct Case {
        bool exact;
        float z;
        bool found;
    };
    // The ground lies at 10: an exact spot must lie within 1 of ground + 1, another within 4 of the
    // ground.
    const Case cases[] = {
        {true, 11.0f, true},  {true, 12.0f, true},   {true, 12.01f, false}, {true, 10.0f, true},
        {true, 9.99f, false}, {false, 14.0f, true},  {false, 14.01f, false}, {false, 6.0f, true},
        {false, 5.99f, false}, {false, 12.5f, true},
    };
    game().groundAt = [](float, float, float, float& h) {
        h = 10.0f;
        return true;
    };
    for (const Case& c : cases) {
        Vec3 point{5, 5, c.z};
        EXPECT_EQ(FindSpawnSpot(&point, Player(), c.exact), c.found) << c.exact << " " << c.z;
        if (c.found) {
            EXPECT_EQ(point.z, 11.0f) << c.exact << " " << c.z;
        }
    }
    // No ground, or ground that is no number: no spot.
    for (const bool exact : {false, true}) {
        game().groundAt = [](float, float, float, float& h) {
            h = 10.0f;
            return false;
        };
        Vec3 point{5, 5, 11};
        EXPECT_FALSE(FindSpawnSpot(&point, Player(), exact)) << exact;
        game().groundAt = [](float, float, float, float& h) {
            h = std::numeric_limits<float>::infinity();
            return true;
        };
        EXPECT_FALSE(FindSpawnSpot(&point, Player(), exact)) << exact;
    }
}

TEST_F(RestoreTest, SidewalkPointHeightAndGroundTolerances) {
    struct Case {
        const char* name;
        float nodeZ;       // the node's height; the point is one unit above it
        float groundOff;   // the ground found, against the node's height
        bool groundFound;
        bool taken;
        float z;           // of the point taken: ground + 1
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"level", 0, 0, true, true, 1},
        {"4 above the search", 3, 0, true, true, 4},
        {"more than 4 above", 3.125f, 0, true, false, 0},
        {"4 below the search", -5, 0, true, true, -4},
        {"more than 4 below", -5.125f, 0, true, false, 0},
        {"ground 1.5 above the node", 0, 1.5f, true, true, 2.5f},
        {"ground more than 1.5 above", 0, 1.6f, true, false, 0},
        {"ground 1.5 below the node", 0, -1.5f, true, true, -0.5f},
        {"ground more than 1.5 below", 0, -1.6f, true, false, 0},
        {"no ground", 0, 0, false, false, 0},
        {"ground no number", 0, nan, true, false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        fg::AddPathNode(0, {106, 100, c.nodeZ}, 0x01, 0x00);
        // The ground lies at the node's height plus the offset, probed from 2 above the node.
        game().groundAt = [c](float, float, float probeZ, float& h) {
            h = probeZ - 2.0f + c.groundOff;
            return c.groundFound;
        };
        Vec3 out{};
        EXPECT_EQ(FindSidewalkPoint(100, 100, 0, Player(), &out, 12), c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(out.x, 106.0f) << c.name;
            EXPECT_EQ(out.z, c.z) << c.name;
        }
    }
}

TEST_F(RestoreTest, HiddenSpotRadiiHeightAndGround) {
    fg::MovePed(fg::kPlayerSlot, {0, 0, 0});
    game().project = [](FVec, FVec&) { return false; };  // nothing on screen
    Vec3 out{};
    // Far spots are looked for within 20 units of each offset, near ones within 12.
    fg::AddPathNode(0, {40, 15, 0}, 1, 0);  // 15 from the far offset (40, 0)
    fg::AddPathNode(0, {0, 25, 0}, 1, 0);   // 13 from the near offset (0, 12)
    ASSERT_TRUE(FindHiddenSpawnPoint(0, 0, 0, Player(), &out, true));
    EXPECT_EQ(out.x, 40.0f);
    EXPECT_EQ(out.y, 15.0f);
    EXPECT_FALSE(FindHiddenSpawnPoint(0, 0, 0, Player(), &out, false));

    // The spot may lie at most 1.5 above or below the place (the ground follows the node).
    struct Height {
        float nodeZ;
        bool taken;
    };
    for (const Height& c : {Height{0.5f, true}, Height{0.625f, false}, Height{-2.5f, true}, Height{-2.625f, false}}) {
        SetUp();
        fg::MovePed(fg::kPlayerSlot, {0, 0, 0});
        fg::AddPathNode(0, {40, 0, c.nodeZ}, 1, 0);
        game().groundAt = [](float, float, float probeZ, float& h) {
            h = probeZ - 2.0f;
            return true;
        };
        EXPECT_EQ(FindHiddenSpawnPoint(0, 0, 0, Player(), &out, true), c.taken) << c.nodeZ;
        if (c.taken) {
            EXPECT_EQ(out.z, c.nodeZ + 1.0f) << c.nodeZ;
        }
    }

    // The spot is settled on the ground once more: the ground found from one above the spot must lie
    // within 1 of the spot's ground. Here the node stands at 1; the path search finds ground at 0.5
    // (a spot at 1.5) and the second probe, from 2.5, finds `second`.
    struct Ground {
        float second;
        bool found;
        bool taken;
    };
    for (const Ground& c : {Ground{-0.4f, true, true}, Ground{-0.6f, true, false}, Ground{1.5f, true, true},
                            Ground{1.6f, true, false}, Ground{0.5f, false, false}}) {
        SetUp();
        fg::MovePed(fg::kPlayerSlot, {0, 0, 0});
        fg::AddPathNode(0, {40, 0, 1}, 1, 0);
        game().groundAt = [c](float, float, float probeZ, float& h) {
            const bool first = probeZ > 2.9f;  // the path search probes from 3
            h = first ? 0.5f : c.second;
            return first || c.found;
        };
        EXPECT_EQ(FindHiddenSpawnPoint(0, 0, 1, Player(), &out, true), c.taken) << c.second << " " << c.found;
        if (c.taken) {
            EXPECT_EQ(out.z, c.second + 1.0f) << c.second;
        }
        const auto probes = fg::CallsOf("HostFindGroundZ");
        ASSERT_GE(probes.size(), 2u);
        EXPECT_EQ(fg::Float(probes.back().args[2]), 2.5f);
    }
}

TEST_F(RestoreTest, SpawnOutsideThePoolStopsThePlugIn) {
    const uint32_t id = SeenPerson();
    RequestRestore(id, 30, 40, 0, false, false);
    game().createPedOffSlot = true;
    EXPECT_THROW(
        {
            try {
                Restore();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Spawn returned invalid pool actor");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_FALSE(IsPersonBound(id));
}

TEST_F(RestoreTest, SpawnSpotSearch) {
    Vec3 point{5, 5, 2};
    EXPECT_TRUE(FindSpawnSpot(&point, Player(), false));  // ground 0 within 4 below
    EXPECT_EQ(point.z, 1.0f);
    point = {5, 5, 4.5f};
    EXPECT_FALSE(FindSpawnSpot(&point, Player(), false));
    point = {5, 5, 2.1f};
    EXPECT_FALSE(FindSpawnSpot(&point, Player(), true));  // more than 1 off ground + 1
    point = {5, 5, 1.9f};
    EXPECT_TRUE(FindSpawnSpot(&point, Player(), true));
    // Another ped standing there blocks the spot; the ignored entity does not.
    const int other = AddStreetPed({5, 5, 1});
    point = {5, 5, 1};
    EXPECT_FALSE(FindSpawnSpot(&point, Player(), true));
    point = {5, 5, 1};
    EXPECT_TRUE(FindSpawnSpot(&point, Ped(other), true));
    const auto blocking = fg::CallsOf("HostFindBlockingEntity");
    EXPECT_EQ(fg::Float(blocking.back().args[3]), 0.45f);
    game().groundAt = [](float, float, float, float& h) {
        h = std::nanf("");
        return true;
    };
    point = {5, 5, 1};
    EXPECT_FALSE(FindSpawnSpot(&point, Player(), false));
}

TEST_F(RestoreTest, SidewalkPointIsTheNearestFreeNode) {
    auto node = [](int area, FVec p, uint8_t a = 0x01, uint8_t b = 0x00) { fg::AddPathNode(area, p, a, b); };
    node(0, {100.0f + 2.0f, 100, 0});          // closer than 3: never taken
    node(0, {100.0f + 7.0f, 100, 0}, 0x00);    // no lane bits
    node(0, {100.0f + 7.0f, 100, 0}, 0x21);    // excluded bit 0x20
    node(0, {100.0f + 7.0f, 100, 0}, 0x81);    // excluded bit 0x80
    node(0, {100.0f + 7.0f, 100, 0}, 0x01, 0x04);
    node(0, {100.0f + 7.0f, 100, 0}, 0x01, 0x08);
    node(1, {100.0f, 100.0f + 6.0f, 5.5f});    // 4.5 higher (with the +1): too high
    node(2, {100.0f, 100.0f - 6.0f, 0});       // the best
    node(3, {100.0f + 6.0f, 100, 0});          // as near, scanned later
    node(4, {100.0f + 9.0f, 100, 0});
    Vec3 out{};
    ASSERT_TRUE(FindSidewalkPoint(100, 100, 0, Player(), &out, 12));
    EXPECT_EQ(out.x, 100.0f);
    EXPECT_EQ(out.y, 94.0f);
    EXPECT_EQ(out.z, 1.0f);
    EXPECT_FALSE(FindSidewalkPoint(100, 100, 0, Player(), &out, 5.9f));
    // A blocked node is passed over; so are the nodes before an area's first index.
    fg::AddBlocker({100, 94, 1}, 0.2f);
    ASSERT_TRUE(FindSidewalkPoint(100, 100, 0, Player(), &out, 12));
    EXPECT_EQ(out.x, 106.0f);
    fg::SetPathAreaFirst(3, 1);
    ASSERT_TRUE(FindSidewalkPoint(100, 100, 0, Player(), &out, 12));
    EXPECT_EQ(out.x, 109.0f);
    fg::RemovePathNodeStore();
    EXPECT_FALSE(FindSidewalkPoint(100, 100, 0, Player(), &out, 12));
}

// The search against its plain definition: every node of the table in the store's order, the nearest
// one kept on a strict comparison (so the first of equally near ones), asked for its ground and its
// blockers whenever it is nearer than the best so far. Random layouts on a grid of whole units and
// eighths give ties, excluded kinds, heights, ground that is missing or off, and blocked nodes.
TEST_F(RestoreTest, SidewalkSearchTakesTheNodeThatAScanOfEveryNodeTakes) {
    struct Node {
        int area;
        FVec p;
        uint8_t a, b;
    };
    struct Blocked {
        FVec centre;
        float radius;
    };
    const uint8_t kinds[][2] = {{0x01, 0x00}, {0x02, 0x00}, {0x0F, 0x00}, {0x00, 0x00},
                                {0x21, 0x00}, {0x81, 0x00}, {0x01, 0x04}, {0x01, 0x08}};
    // Ground offset by the node's place: found, off by more than 1.5, or missing.
    auto groundOff = [](float x, float y) {
        const int k = (static_cast<int>(std::floor(x * 8)) * 7 + static_cast<int>(std::floor(y * 8)) * 13) & 15;
        return k == 0 ? 2.0f : k == 1 ? -9.0f : k == 2 ? -0.75f : 0.0f;
    };
    auto groundFound = [](float x, float y) {
        return ((static_cast<int>(std::floor(x * 8)) * 5 + static_cast<int>(std::floor(y * 8)) * 3) & 15) != 3;
    };
    std::mt19937 random(20261219);
    for (int layout = 0; layout < 150; ++layout) {
        SetUp();
        game().groundAt = [&](float x, float y, float probeZ, float& h) {
            h = probeZ - 2.0f + groundOff(x, y);
            return groundFound(x, y);
        };
        const float qx = 100.0f, qy = 100.0f, qz = 0.0f;
        const float radii[] = {5.9f, 12.0f, 20.0f, 65.0f};
        const float radius = radii[layout % 4];
        const int spread = static_cast<int>(radius) + 4;
        std::vector<Node> nodes;
        const int count = 5 + static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            Node n;
            n.area = static_cast<int>(random() % 4);
            // Mostly whole units (many equal distances), some eighths.
            const float fx = random() % 3 == 0 ? static_cast<float>(random() % 8) / 8.0f : 0.0f;
            n.p = {qx + static_cast<float>(static_cast<int>(random() % (2 * spread + 1)) - spread) + fx,
                   qy + static_cast<float>(static_cast<int>(random() % (2 * spread + 1)) - spread),
                   static_cast<float>(static_cast<int>(random() % 11) - 5)};
            const auto& kind = kinds[random() % 4 == 0 ? random() % 8 : random() % 3];
            n.a = kind[0];
            n.b = kind[1];
            nodes.push_back(n);
            fg::AddPathNode(n.area, n.p, n.a, n.b);
        }
        std::vector<Blocked> blocked;
        for (const Node& n : nodes) {
            if (random() % 4 != 0) continue;
            const FVec at{n.p.x, n.p.y, n.p.z + 1.0f + groundOff(n.p.x, n.p.y)};
            blocked.push_back({at, 0.2f});
            fg::AddBlocker(at, 0.2f);
        }
        // The plain scan.
        bool expectTaken = false;
        Vec3 expect{};
        float best = radius * radius;
        for (int area = 0; area < 4; ++area) {
            for (const Node& n : nodes) {
                if (n.area != area) continue;
                const float dx = qx - n.p.x, dy = qy - n.p.y;
                if (dx * dx + dy * dy >= best) continue;
                if ((n.a & 0x0F) == 0 || (n.a & 0xA0) != 0 || (n.b & 0x0C) != 0) continue;
                Vec3 p{n.p.x, n.p.y, n.p.z + 1.0f};
                const float d2 = DistanceSq({qx, qy, qz}, p);
                if (d2 < 9.0f || !(d2 < best) || std::fabs(p.z - qz) > 4.0f) continue;
                if (!groundFound(p.x, p.y) || std::fabs(groundOff(p.x, p.y)) > 1.5f) continue;
                p.z = p.z + groundOff(p.x, p.y);
                bool stands = false;
                for (const Blocked& k : blocked) {
                    const float bx = p.x - k.centre.x, by = p.y - k.centre.y, bz = p.z - k.centre.z;
                    stands = stands || std::sqrt(bx * bx + by * by + bz * bz) < 0.5f + k.radius;
                }
                if (stands) continue;
                best = d2;
                expect = p;
                expectTaken = true;
            }
        }
        Vec3 out{-1, -1, -1};
        ASSERT_EQ(FindSidewalkPoint(qx, qy, qz, Player(), &out, radius), expectTaken) << "layout " << layout;
        if (expectTaken) {
            EXPECT_EQ(out, expect) << "layout " << layout;
        } else {
            EXPECT_EQ(out, (Vec3{-1, -1, -1})) << "layout " << layout;  // left as it was
        }
    }
}

// The ground and the blockers are asked for only of the nodes nearer than the one taken, nearest
// first, however the store orders them.
TEST_F(RestoreTest, SidewalkSearchAsksTheGameOnlyUpToTheNodeTaken) {
    for (const float dx : {10.0f, 9.0f, 8.0f, 7.0f, 6.0f}) fg::AddPathNode(0, {100.0f + dx, 100, 0}, 0x01, 0x00);
    fg::AddBlocker({106, 100, 1}, 0.2f);
    Vec3 out{};
    ASSERT_TRUE(FindSidewalkPoint(100, 100, 0, Player(), &out, 12));
    EXPECT_EQ(out, (Vec3{107, 100, 1}));
    const auto blocking = fg::CallsOf("HostFindBlockingEntity");
    ASSERT_EQ(blocking.size(), 2u);
    EXPECT_EQ(fg::Float(blocking[0].args[0]), 106.0f);
    EXPECT_EQ(fg::Float(blocking[1].args[0]), 107.0f);
    EXPECT_EQ(fg::CallsOf("HostFindGroundZ").size(), 2u);
}

// A hidden spot is found up to the search radius from its offset, however far that lies from the
// place: 74.875 from it for the far offset (0, -55), 35.3 for the near (22, 10).
TEST_F(RestoreTest, HiddenSpotsAtTheEdgeOfTheFarthestOffset) {
    struct Case {
        bool far;
        FVec node;
        bool taken;
    };
    const Case cases[] = {
        {true, {0, -74.875f, 0}, true},
        {true, {0, -75.125f, 0}, false},
        {false, {33.875f, 10, 0}, true},
        {false, {34.125f, 10, 0}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        fg::MovePed(fg::kPlayerSlot, {0, 0, 0});
        game().project = [](FVec, FVec&) { return false; };
        fg::AddPathNode(5, c.node, 1, 0);
        Vec3 out{};
        EXPECT_EQ(FindHiddenSpawnPoint(0, 0, 0, Player(), &out, c.far), c.taken) << c.node.x << " " << c.node.y;
        if (c.taken) {
            EXPECT_EQ(out, (Vec3{c.node.x, c.node.y, 1})) << c.node.x << " " << c.node.y;
        }
    }
}

TEST_F(RestoreTest, HiddenSpotsSeeThePlaceButNotThePlayer) {
    // The place at the origin; the player 60 units south, the camera behind him looking north.
    fg::MovePed(fg::kPlayerSlot, {0, -60, 0});
    fg::SetCameraPosition({0, -70, 2});
    for (const FVec p : {FVec{16, 0, 0}, FVec{0, 16, 0}, FVec{-16, 0, 0}, FVec{0, -16, 0}}) fg::AddPathNode(0, p, 1, 0);
    // (16, 0) projects onto the screen, (-16, 0) to its left; (0, 16) lies behind a wall.
    game().project = [](FVec p, FVec& screen) {
        screen = {p.x > 0 ? 100.0f : -100.0f, 100.0f, 1.0f};
        return true;
    };
    game().lineClear = [](FVec from, FVec, int32_t) { return !(from.x == 0 && from.y == 16); };
    Vec3 out{};
    ASSERT_TRUE(FindHiddenSpawnPoint(0, 0, 0, Player(), &out, false));
    EXPECT_EQ(out.x, -16.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 1.0f);
    // Everything off screen: the first offset's spot is taken.
    game().project = [](FVec, FVec&) { return false; };
    ASSERT_TRUE(FindHiddenSpawnPoint(0, 0, 0, Player(), &out, false));
    EXPECT_EQ(out.x, 16.0f);
    // Too near the viewer: the player stands on the spot's doorstep.
    fg::MovePed(fg::kPlayerSlot, {16, 5, 0});
    ASSERT_TRUE(FindHiddenSpawnPoint(0, 0, 0, Player(), &out, false));
    EXPECT_EQ(out.x, -16.0f);
}

TEST_F(RestoreTest, FarHiddenSpots) {
    fg::MovePed(fg::kPlayerSlot, {0, 0, 0});
    game().lineClear = [](FVec, FVec, int32_t) { return false; };  // far spots need no view of the place
    fg::AddPathNode(0, {45, 0, 0}, 1, 0);   // 45 from the player: far enough
    fg::AddPathNode(0, {0, 25, 0}, 1, 0);   // found from (0, 40) but only 25 from the player
    fg::AddPathNode(0, {0, 42, 9}, 1, 0);   // too high against the place
    Vec3 out{};
    ASSERT_TRUE(FindHiddenSpawnPoint(0, 0, 0, Player(), &out, true));
    EXPECT_EQ(out.x, 45.0f);
    EXPECT_FALSE(FindHiddenSpawnPoint(0, 0, 0, Player(), &out, false));  // near ones would need the view
    EXPECT_TRUE(fg::CallsOf("HostProjectToScreen").empty());
}

}  // namespace
