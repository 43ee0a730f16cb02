// The side events over the fake game, frame by frame: the street fixture with the first side event
// held off (so that a test drives its scene alone unless it asks the scheduler), parked cars, the
// scenes' tasks and blips, and the player's money.
#pragma once

#include <functional>
#include <string>

#include "plugin/core/catalog.h"
#include "plugin/host/entity.h"
#include "plugin/host/tasks.h"
#include "plugin/social/ambush.h"
#include "plugin/social/battery.h"
#include "plugin/social/directions.h"
#include "plugin/social/side_events.h"
#include "tests/native/street_fixture.h"

namespace side {

using namespace street;

constexpr int kRepairKey = 'E';

class SideTest : public StreetTest {
protected:
    void SetUp() override {
        StreetTest::SetUp();
        WriteSettings(Settings());
        fg::SetClock(12, 0);
    }
    // The settings file of the test (Fresh writes it again); by default the first side event waits
    // as long as it can.
    std::string settingsText = "[World]\r\nFirstEventSeconds=300\r\n";
    std::string Settings() { return settingsText; }

    HostPed* Player() { return PedAt(fg::kPlayerSlot); }
    HostPool* Pool() { return HostPedPool(); }
    int32_t& Money() { return fg::Mem<int32_t>(fg::at::PlayerMoney); }
    const fg::TaskInfo* Slot3(int slot) { return fg::FindTask(fg::PrimaryTask(slot, 3)); }
    float& Health(int slot) { return fg::PedField<float>(slot, fg::ped::Health); }
    void MovePlayer(fg::FVec at) { fg::MovePed(fg::kPlayerSlot, at); }

    // A street ped bound to a person by the next binding step, not focused.
    Someone Stranger(fg::FVec at, uint32_t pedType = 22) {
        fg::PedSpec desc;
        desc.type = pedType;
        desc.position = at;
        const int slot = fg::AddPed(desc);
        uint32_t id = 0;
        for (int i = 0; i < 20 && id == 0; ++i) {
            Frame();
            id = PersonIdOfPed(slot, fg::PedSlotFlag(slot), desc.model);
        }
        EXPECT_NE(id, 0u);
        return {slot, id};
    }

    // A parked car of the street traffic.
    int ParkedCar(fg::FVec at) {
        fg::VehicleSpec vehicle;
        vehicle.position = at;
        return fg::AddVehicle(vehicle);
    }
    uint8_t EngineBits(int car) { return fg::VehicleField<uint8_t>(car, fg::veh::EngineFlags) & 0x10; }
    uint8_t DisabledBits(int car) { return fg::VehicleField<uint8_t>(car, fg::veh::DisableFlags) & 0x02; }

    // The live blip of a handle, or null.
    static const fg::Blip* BlipOf(int32_t handle) {
        for (const fg::Blip& b : fg::Game().blips) {
            if (b.active && b.handle == handle) return &b;
        }
        return nullptr;
    }
    static size_t LiveBlips() {
        size_t n = 0;
        for (const fg::Blip& b : fg::Game().blips) n += b.active ? 1 : 0;
        return n;
    }

    // Frames of `ms` until `done` holds; false when it did not within maxFrames.
    bool RunUntil(const std::function<bool()>& done, int maxFrames, uint32_t ms = 16) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Frame(ms);
        }
        return done();
    }
    // The next frame lands exactly on `tick`.
    void FrameAt(uint32_t tick) {
        subs->clock.ticks = tick;
        UpdateFrame();
    }
};

}  // namespace side
