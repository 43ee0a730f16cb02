// The car battery scene over the fake game: the offer (who may ask and which car), the wait task
// and the car's bits, holding Repair at the front of the car until the help and its reward, what
// ends the scene without repair, the pause, the car's bits put back by the end and by the reset,
// and a car used once per run.
#include <string>

#include "plugin/media/phone_state.h"
#include "plugin/population/family.h"
#include "plugin/population/save.h"
#include "plugin/social/battery.h"
#include "tests/native/side_fixture.h"

namespace {

using namespace side;

// The asker stands at (0, 6, 0), the car 3 units to its right; the repair point is 2.2 units ahead
// of the car (its forward direction is +y).
constexpr fg::FVec kAskerAt{0, 6, 0};
constexpr fg::FVec kCarAt{3, 6, 0};
constexpr fg::FVec kRepairPoint{3, 8.2f, 0};

class BatteryTest : public SideTest {
protected:
    struct Scene {
        Someone asker;
        int car;
    };
    Scene Prepare(fg::FVec askerAt = kAskerAt, fg::FVec carAt = kCarAt) {
        const Someone asker = Stranger(askerAt, 4);
        const int car = ParkedCar(carAt);
        return {asker, car};
    }
    Scene Offered() {
        const Scene s = Prepare();
        EXPECT_TRUE(OfferBatteryEvent(Pool(), Player()));
        EXPECT_EQ(BatteryScenePersonId(), s.asker.id);
        return s;
    }
    // Stands at the repair point and holds Repair for `ms`.
    void Repair(uint32_t ms, uint32_t stepMs = 16) {
        MovePlayer(kRepairPoint);
        Hold(kRepairKey, true);
        Run(ms, stepMs);
    }
    void MoveCar(int car, fg::FVec at) {
        fg::Mem<fg::FVec>(fg::VehicleField<uint32_t>(car, fg::ent::Matrix) + fg::ent::MatrixPos) = at;
    }
};

TEST_F(BatteryTest, FromTheOfferToTheRepairAndItsReward) {
    const Scene s = Prepare();
    RemoveArchive();
    const int32_t honorBefore = worldRecord.honor;
    ASSERT_TRUE(OfferBatteryEvent(Pool(), Player()));

    // The person waits 120 s beside the car, which will not start.
    const fg::TaskInfo* wait = Slot3(s.asker.slot);
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->type, fg::task::Wait);
    EXPECT_EQ(wait->args[0], 120000u);
    EXPECT_EQ(DisabledBits(s.car), 0x02);
    EXPECT_EQ(EngineBits(s.car), 0);
    EXPECT_EQ(Subtitle().line, "Arabanin akusu bitti! Bir el atabilir misin?");
    EXPECT_EQ(notice.text, "Yakininda arabasina yardim bekleyen biri var. ALT + G ile konus.");
    EXPECT_EQ(CountLog("BATTERY offered; identity=" + std::to_string(s.asker.id)), 1u);
    EXPECT_EQ(Saves(), 0u);

    // 4 s of Repair at the front of the car, in frames of 16 ms: done on the frame that reaches it.
    Repair(3984);
    EXPECT_EQ(BatterySceneProgress(), 3984u);
    EXPECT_EQ(BatteryScenePersonId(), s.asker.id);
    Frame();
    EXPECT_EQ(BatteryScenePersonId(), 0u);

    const PersonRecord& p = Person(s.asker.id);
    EXPECT_EQ(p.batteryHelps, 1u);
    EXPECT_EQ(p.helpsGiven, 1u);
    EXPECT_TRUE(HasDisclosure(p, kDisclosureName));
    EXPECT_TRUE(p.isContact);
    EXPECT_EQ(p.affinity, 20);
    EXPECT_EQ(p.meetings, 1u);
    EXPECT_EQ(p.talks, 3u);
    EXPECT_EQ(p.lastInteraction, InteractionKind::Battery);
    EXPECT_EQ(worldRecord.honor, honorBefore + 4);
    EXPECT_EQ(Subtitle().line, "Calisti! Cok sag ol CJ. Ben " + GetFamily(p)[FamilyRole::Self].name + ". Bunu unutmam.");
    EXPECT_EQ(Subtitle().speaker, GetFamily(p)[FamilyRole::Self].name);
    EXPECT_EQ(notice.text, "Yardimlasman gunlugune eklendi.");
    EXPECT_EQ(CountLog("BATTERY completed; identity=" + std::to_string(s.asker.id)), 1u);
    EXPECT_EQ(Saves(), 1u);
    EXPECT_EQ(phoneSession.phoneRedraw, 1);
    const auto played = Played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::Relieved, played[0]));
    // The car runs now, the person is free again.
    EXPECT_EQ(EngineBits(s.car), 0x10);
    EXPECT_EQ(DisabledBits(s.car), 0);
    EXPECT_EQ(fg::PrimaryTask(s.asker.slot, 3), 0u);
}

TEST_F(BatteryTest, HelpingTwiceLeavesTheRecordAlone) {
    PersonRecord p;
    p.id = 3;
    p.batteryHelps = 1;
    p.affinity = 40;
    const PersonRecord before = p;
    const BatteryHelpReply reply = ResolveBatteryHelp(p);
    EXPECT_EQ(reply.line, "Sag ol CJ, o isi zaten hallettik.");
    EXPECT_EQ(p, before);

    // The anger: the larger of the new grudge's three fifths and the anger less 20.
    const struct {
        uint32_t grudge, anger, grudgeAfter, angerAfter;
        int32_t affinity, affinityAfter;
    } cases[] = {
        {30, 10, 22, 13, 0, 20}, {30, 50, 22, 30, 90, 100}, {5, 0, 0, 0, -100, -80}, {100, 100, 92, 80, 81, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grudge * 1000 + c.anger);
        PersonRecord q;
        q.id = 4;
        q.grudge = c.grudge;
        q.anger = c.anger;
        q.affinity = c.affinity;
        const BatteryHelpReply r = ResolveBatteryHelp(q);
        EXPECT_EQ(q.grudge, c.grudgeAfter);
        EXPECT_EQ(q.anger, c.angerAfter);
        EXPECT_EQ(q.affinity, c.affinityAfter);
        EXPECT_TRUE(r.becameContact);
        EXPECT_FALSE(r.wasContact);
    }
}

TEST_F(BatteryTest, TheHoldCountsOnlyAtTheCarAndStartsOverWhenLetGo) {
    Offered();
    // Released for one frame at 3.9 s: the count starts again from 0.
    Repair(3900);
    EXPECT_EQ(BatterySceneProgress(), 3900u);
    Hold(kRepairKey, false);
    Frame();
    EXPECT_EQ(BatterySceneProgress(), 0u);
    Hold(kRepairKey, true);
    Run(3984);
    EXPECT_NE(BatteryScenePersonId(), 0u);
    Frame();
    EXPECT_EQ(BatteryScenePersonId(), 0u);
}

TEST_F(BatteryTest, ALongFrameAddsAtMostAQuarterSecond) {
    Offered();
    Repair(16);
    ASSERT_EQ(BatterySceneProgress(), 16u);
    Frame(2000);
    EXPECT_EQ(BatterySceneProgress(), 266u);
}

TEST_F(BatteryTest, TheRepairPointIsReachedIn3DWithinTwoAndAHalfUnits) {
    const struct {
        const char* name;
        fg::FVec at;
        bool counts;
    } cases[] = {
        {"2.4 ahead", {3, 8.2f + 2.4f, 0}, true},
        {"2.4 aside", {3 - 2.4f, 8.2f, 0}, true},
        {"2.6 ahead", {3, 8.2f + 2.6f, 0}, false},
        // 2.4 in the plane but 2 units up: 3.1 in space.
        {"2.4 in the plane, 2 up", {3, 8.2f + 2.4f, 2}, false},
        {"at the back of the car", {3, 3.8f, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Offered();
        MovePlayer(c.at);
        Hold(kRepairKey, true);
        Run(160);
        EXPECT_EQ(BatterySceneProgress() > 0, c.counts);
        Hold(kRepairKey, false);
    }
    // From a car the repair does not count either.
    Fresh();
    Offered();
    const int own = ParkedCar({3, 9, 0});
    fg::SetDriver(own, fg::kPlayerSlot);
    MovePlayer(kRepairPoint);
    Hold(kRepairKey, true);
    Run(160);
    EXPECT_EQ(BatterySceneProgress(), 0u);
}

TEST_F(BatteryTest, WhatEndsTheSceneWithoutRepair) {
    // The record is compared where the case leaves it alone; the task where the person is still there.
    const struct {
        const char* name;
        std::function<void(const Scene&)> act;
        bool recordKept, personThere, carThere = true;
    } cases[] = {
        {"the player 80.1 units from the car", [this](const Scene&) { MovePlayer({3, 86.1f, 0}); }, true, true},
        {"80 in the plane and 2 up", [this](const Scene&) { MovePlayer({3, 86, 2}); }, true, true},
        {"a driver gets in", [](const Scene& s) { fg::SetDriver(s.car, fg::AddPed(fg::PedSpec{})); }, true, true},
        {"anger 45", [this](const Scene& s) { Person(s.asker.id).anger = 45; }, false, true},
        {"the person dies", [this](const Scene& s) { Health(s.asker.slot) = 0; }, false, true},
        {"the car below 700", [](const Scene& s) {
             fg::VehicleField<float>(s.car, fg::veh::Health) = 699.9f;
         }, true, true},
        {"the person leaves the pool", [](const Scene& s) { fg::FreePed(s.asker.slot); }, true, false},
        {"the car leaves the pool", [](const Scene& s) { fg::FreeVehicle(s.car); }, true, true, false},
        {"120 s pass", [this](const Scene&) { Run(120000, 250); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Scene s = Offered();
        const PersonRecord before = Person(s.asker.id);
        c.act(s);
        Frame();
        EXPECT_EQ(BatteryScenePersonId(), 0u);
        if (c.carThere) { EXPECT_EQ(EngineBits(s.car), 0); }
        if (c.carThere) { EXPECT_EQ(DisabledBits(s.car), 0); }
        if (c.personThere) { EXPECT_EQ(fg::PrimaryTask(s.asker.slot, 3), 0u); }
        if (c.recordKept) { EXPECT_EQ(Person(s.asker.id), before); }
        EXPECT_EQ(CountLog("BATTERY completed; identity=" + std::to_string(s.asker.id)), 0u);
    }
}

TEST_F(BatteryTest, JustWithinTheLimitsTheSceneGoesOn) {
    const Scene s = Offered();
    MovePlayer({3, 86, 0});  // 80 units from the car
    Person(s.asker.id).anger = 44;
    fg::VehicleField<float>(s.car, fg::veh::Health) = 700;
    Run(119000, 250);
    EXPECT_EQ(BatteryScenePersonId(), s.asker.id);
}

TEST_F(BatteryTest, APauseDoesNotRunTheTimeLimitOnNorCountAsHolding) {
    const Scene s = Offered();
    Run(100000, 250);
    MovePlayer(kRepairPoint);
    Hold(kRepairKey, true);
    fg::SetPaused(true, false);
    Run(60000, 250);
    fg::SetPaused(false, false);
    // Held in the menu and after it: the first frame after the menu counts its own 16 ms, not the
    // minute (nor the quarter second a long frame may count).
    Frame();
    EXPECT_EQ(BatteryScenePersonId(), s.asker.id);
    EXPECT_EQ(BatterySceneProgress(), 16u);
    Hold(kRepairKey, false);
    Frame();
    EXPECT_EQ(BatterySceneProgress(), 0u);
    // 100 s before the menu and 19.9 s after it: still within the 120 s.
    Run(19800, 250);
    EXPECT_EQ(BatteryScenePersonId(), s.asker.id);
    Run(500, 250);
    EXPECT_EQ(BatteryScenePersonId(), 0u);
}

TEST_F(BatteryTest, WhoMayAskAndWhichCar) {
    const struct {
        const char* name;
        std::function<void(const Scene&)> setup;
        bool offered;
    } cases[] = {
        {"all fits", [](const Scene&) {}, true},
        {"robbed", [this](const Scene& s) { Person(s.asker.id).robbed = 1; }, false},
        {"anger 40", [this](const Scene& s) { Person(s.asker.id).anger = 40; }, false},
        {"anger 39", [this](const Scene& s) { Person(s.asker.id).anger = 39; }, true},
        {"battery already fixed", [this](const Scene& s) { Person(s.asker.id).batteryHelps = 1; }, false},
        {"blocked", [this](const Scene& s) { Person(s.asker.id).blocked = 1; }, false},
        {"dead in the record", [this](const Scene& s) { Person(s.asker.id).alive = false; }, false},
        {"dying", [this](const Scene& s) { Health(s.asker.slot) = 0; }, false},
        {"armed", [](const Scene& s) {
             fg::PedField<uint32_t>(s.asker.slot, fg::ped::Weapons + 2 * fg::ped::WeaponStride) = 22;
         }, false},
        {"slot 3 taken", [](const Scene& s) {
             fg::SetPrimaryTaskSlot(s.asker.slot, 3, fg::MakeTask(fg::task::Wait));
         }, false},
        {"3.9 units from the player", [this](const Scene&) { MovePlayer({0, 2.1f, 0}); }, false},
        {"exactly 32 units", [this](const Scene&) { MovePlayer({0, -26, 0}); }, true},
        {"32 in the plane and 1 up", [this](const Scene&) { MovePlayer({0, -26, 1}); }, false},
        {"the player indoors", [](const Scene&) {
             fg::PedField<uint8_t>(fg::kPlayerSlot, 0x2F) = 1;
         }, false},
        {"the player in a car", [this](const Scene&) {
             fg::SetDriver(ParkedCar({-20, 0, 0}), fg::kPlayerSlot);
         }, false},
        {"car health 799.9", [](const Scene& s) {
             fg::VehicleField<float>(s.car, fg::veh::Health) = 799.9f;
         }, false},
        {"car rolling at 0.021", [](const Scene& s) {
             fg::VehicleField<fg::FVec>(s.car, fg::ent::Velocity) = {0.021f, 0, 0};
         }, false},
        {"car standing, falling", [](const Scene& s) {
             fg::VehicleField<fg::FVec>(s.car, fg::ent::Velocity) = {0.02f, 0, -5};
         }, true},
        {"car with a driver", [](const Scene& s) { fg::SetDriver(s.car, fg::AddPed(fg::PedSpec{})); }, false},
        {"car with occupants", [](const Scene& s) {
             fg::VehicleField<uint8_t>(s.car, fg::veh::Occupants) = 1;
         }, false},
        {"car not of the traffic", [](const Scene& s) {
             fg::VehicleField<uint8_t>(s.car, fg::veh::CreationKind) = 2;
         }, false},
        {"car of another kind", [](const Scene& s) { fg::VehicleField<uint32_t>(s.car, fg::veh::Kind) = 1; }, false},
        {"car blocked", [](const Scene& s) { fg::VehicleField<uint8_t>(s.car, fg::veh::BlockFlags) = 0x02; }, false},
        {"engine running", [](const Scene& s) { fg::VehicleField<uint8_t>(s.car, fg::veh::EngineFlags) = 0x10; }, false},
        {"car 8.1 from the asker", [this](const Scene& s) { MoveCar(s.car, {8.1f, 6, 0}); }, false},
        {"car 8 from the asker", [this](const Scene& s) { MoveCar(s.car, {8, 6, 0}); }, true},
        {"8 in the plane, 1 up", [this](const Scene& s) { MoveCar(s.car, {8, 6, 1}); }, false},
        {"BatteryEvents off", [](const Scene&) { batteryProcess.batteryEventsEnabled = false; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Scene s = Prepare();
        c.setup(s);
        const uint8_t flags = fg::VehicleField<uint8_t>(s.car, fg::veh::DisableFlags);
        EXPECT_EQ(OfferBatteryEvent(Pool(), Player()), c.offered);
        EXPECT_EQ(BatteryScenePersonId(), c.offered ? s.asker.id : 0u);
        if (!c.offered) {
            EXPECT_EQ(fg::VehicleField<uint8_t>(s.car, fg::veh::DisableFlags), flags);
            EXPECT_TRUE(fg::CallsOf("HostAllocTask").empty());
        }
    }
}

TEST_F(BatteryTest, ARefusedTaskMeansNoOfferAndTheCarUntouched) {
    const Scene s = Prepare();
    fg::Game().failAllocTask = true;
    EXPECT_FALSE(OfferBatteryEvent(Pool(), Player()));
    EXPECT_EQ(BatteryScenePersonId(), 0u);
    EXPECT_EQ(DisabledBits(s.car), 0);
    EXPECT_EQ(fg::CallsOf("HostAllocTask").size(), 1u);
    // The car was not used up.
    fg::Game().failAllocTask = false;
    EXPECT_TRUE(OfferBatteryEvent(Pool(), Player()));
}

TEST_F(BatteryTest, TheResetPutsTheCarBackAndTheCarIsNeverUsedTwice) {
    const Scene s = Offered();
    ResetSession();
    EXPECT_EQ(BatteryScenePersonId(), 0u);
    EXPECT_EQ(DisabledBits(s.car), 0);
    EXPECT_EQ(EngineBits(s.car), 0);
    EXPECT_EQ(fg::PrimaryTask(s.asker.slot, 3), 0u);
    // The same car after the reset: not again. Another car in that slot (a new generation) may.
    Frame();
    EXPECT_FALSE(OfferBatteryEvent(Pool(), Player()));
    fg::ReuseVehicleSlot(s.car, [] {
        fg::VehicleSpec vehicle;
        vehicle.position = kCarAt;
        return vehicle;
    }());
    EXPECT_TRUE(OfferBatteryEvent(Pool(), Player()));
}

TEST_F(BatteryTest, ACarSomebodyDrovePastKeepsItsEngine) {
    const Scene s = Offered();
    // The game started the engine and a driver sits in the car when the scene is ended.
    const int driver = fg::AddPed(fg::PedSpec{});
    fg::SetDriver(s.car, driver);
    fg::VehicleField<uint8_t>(s.car, fg::veh::EngineFlags) = 0x10;
    EndBatteryEvent(false);
    EXPECT_EQ(EngineBits(s.car), 0x10);
    EXPECT_EQ(DisabledBits(s.car), 0);
}

TEST_F(BatteryTest, AGreetingGetsTheHintAndAProvocationEndsTheScene) {
    const Scene s = Offered();
    Hold(kFocusKey, true);
    Frame();
    ASSERT_EQ(encounterSession.focusPersonId, s.asker.id);
    Press(kGreetKey);
    EXPECT_EQ(Subtitle().line, "Kaputun altindaki aku baglantisina bakabilir misin? Burada kaldim.");
    EXPECT_EQ(BatteryScenePersonId(), s.asker.id);
    Run(3000);
    Press(kProvokeKey);
    EXPECT_EQ(BatteryScenePersonId(), 0u);
    EXPECT_EQ(DisabledBits(s.car), 0);
}

}  // namespace
