// The LIFE offers and encounters over the fake game and the whole frame pass: the street of the
// street fixture (the player at the origin on flat ground, the camera behind him, the English
// catalog), a clock the plug-in sets, the game's entrances with house records and their inside
// records, a path node beside the house's door for the morning spot, and a car with seats.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "plugin/core/lowbias32.h"
#include "plugin/host/entity.h"
#include "plugin/population/family.h"
#include "plugin/social/activity.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/life_offers.h"
#include "plugin/social/side_events.h"
#include "tests/native/street_fixture.h"

namespace life {

namespace fg = fakegame;

constexpr int16_t kFemaleModel = 90;
constexpr uint16_t kHomeFlag = 0x1000;
constexpr uint16_t kVisitFlag = 0x4000;
constexpr uint8_t kHouseInterior = 3;
// The house: its entrance area around (60, 40) at height 0, the inside record in interior 3 far
// away, and a path node 5 units from the door.
const fg::FVec kDoor{60.0f, 40.0f, 0.0f};
const fg::FVec kInside{2000.0f, 2000.0f, 1000.0f};
const fg::FVec kMorningNode{65.0f, 40.0f, 0.0f};  // the node; its point stands one unit above
const fg::FVec kMorningSpot{65.0f, 40.0f, 1.0f};

class LifeTest : public street::StreetTest {
protected:
    void SetUp() override {
        StreetTest::SetUp();
        // Only the offers a test makes: no scheduler, battery scene or natural return of its own.
        WriteSettings("[World]\r\nSideEvents=0\r\nBatteryEvents=0\r\n");
        plugin.autoRestoreEnabled = false;
        fg::SetClock(22, 0);
        fg::PedField<float>(fg::kPlayerSlot, fg::ped::MaxHealth) = 100.0f;
        fg::PedField<float>(fg::kPlayerSlot, fg::ped::Health) = 100.0f;
        Money() = 500;
        game().femaleModel[kFemaleModel] = true;
        frameSession.nextPopulationTick = 0;
    }

    static int32_t& Money() { return fg::Mem<int32_t>(fg::at::PlayerMoney); }
    static LifeEncounter& Encounter() { return lifeEncounterSession.lifeEncounter; }
    static HostPed* Player() { return reinterpret_cast<HostPed*>(fg::PedAddress(fg::kPlayerSlot)); }
    static HostPool* Pool() { return HostPedPool(); }

    // A street ped bound to a person by the frame's binding step, not focused.
    Someone Add(uint32_t pedType, fg::FVec at, int16_t model = 20) {
        fg::PedSpec desc;
        desc.type = pedType;
        desc.position = at;
        desc.model = model;
        const int slot = fg::AddPed(desc);
        frameSession.nextPopulationTick = 0;
        Frame();
        const uint32_t id = PersonIdOfPed(slot, fg::PedSlotFlag(slot), model);
        EXPECT_NE(id, 0u);
        return {slot, id};
    }
    // A woman who calls the player over at night (ped type 22).
    Someone AddNightCaller(fg::FVec at = {0, 4, 0}) { return Add(22, at, kFemaleModel); }

    // A house entrance (home flag or the house name) with an inside record it links to.
    struct House {
        int door;
        int inside;
    };
    static House AddHouse(fg::FVec door = kDoor, uint16_t flags = kHomeFlag, const std::string& name = "HOUSE1") {
        fg::EntryExitSpec d;
        d.name = name;
        d.x1 = door.x - 1;
        d.x2 = door.x + 1;
        d.y1 = door.y - 1;
        d.y2 = door.y + 1;
        d.z = door.z;
        d.flags = flags;
        d.interior = 0;
        const int doorSlot = fg::AddEntryExit(d);
        fg::EntryExitSpec in;
        in.name = "HOUSEIN";
        in.x1 = in.x2 = kInside.x;
        in.y1 = in.y2 = kInside.y;
        in.z = kInside.z;
        in.inside = kInside;
        in.interior = kHouseInterior;
        const int insideSlot = fg::AddEntryExit(in);
        Link(doorSlot, fg::EntryExitAddress(insideSlot));
        return {doorSlot, insideSlot};
    }
    static void Link(int slot, uint32_t target) { fg::Mem<uint32_t>(fg::EntryExitAddress(slot) + fg::ee::Linked) = target; }
    static uint16_t& Flags(int slot) { return fg::Mem<uint16_t>(fg::EntryExitAddress(slot) + fg::ee::Flags); }
    static void AddMorningNode() { fg::AddPathNode(0, kMorningNode, 0x01, 0x00); }

    // The player goes into the house (the interior of its inside record, at its inside point), or out.
    static void EnterHouse(uint8_t interior = kHouseInterior, fg::FVec at = kInside) {
        fg::MovePed(fg::kPlayerSlot, at);
        fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ent::Area) = interior;
    }
    static void GoOutdoors(fg::FVec at = {0, 0, 0}) { EnterHouse(0, at); }

    // The player drives a standing car with three passenger seats.
    static int Drive(uint8_t seats = 3) {
        fg::VehicleSpec v;
        v.passengerSeats = seats;
        const int car = fg::AddVehicle(v);
        fg::SetDriver(car, fg::kPlayerSlot);
        return car;
    }
    static void LeaveCar(int car, int seat, int slot) {
        fg::SetPassenger(car, seat, -1);
        fg::PedField<uint8_t>(slot, fg::ped::StateFlags) &= static_cast<uint8_t>(~0x01);
        fg::PedField<uint32_t>(slot, fg::ped::Vehicle) = 0;
    }
    static void MoveCar(int car, fg::FVec at) {
        fg::Mem<fg::FVec>(fg::Mem<uint32_t>(fg::VehicleAddress(car) + fg::ent::Matrix) + fg::ent::MatrixPos) = at;
    }
    // A known person with a presence outdoors: where a passenger may want to go.
    static uint32_t AddKnownPlace(fg::FVec at) {
        PersonRecord& p = CreatePersonRecord(worldRecord, false);
        p.hasPresence = true;
        p.model = 20;
        p.pedType = 7;
        p.position = {at.x, at.y, at.z};
        return p.id;
    }

    // The player, focused on the person, greets.
    void Greet(const Someone& s) {
        Hold(street::kFocusKey, true);
        Frame();
        EXPECT_EQ(encounterSession.focusPersonId, s.id);
        Press(street::kGreetKey);
        Hold(street::kFocusKey, false);
        Frame();
    }

    static std::vector<fg::Fade> Fades() { return fakegame::Game().fades; }
    static size_t TaskConstructions(const std::string& constructor) { return fg::CallsOf(constructor).size(); }
};

}  // namespace life
