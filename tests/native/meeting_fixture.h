// A meeting in the street beside the Pizza Stack, over the fake game and the whole frame pass: flat
// ground, a sidewalk point ten units from the venue, a second path node out of the camera's view,
// the camera behind the meeting point (the hidden spot's node is added by the tests that use it), the player twenty units from it and the English catalog.
// The invitation, meeting, activity and meal-scene tests share it.
#pragma once

#include <fstream>
#include <string>

#include "plugin/core/catalog.h"
#include "plugin/core/log.h"
#include "plugin/host/game.h"
#include "plugin/interface/language.h"
#include "plugin/media/audio.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/archive.h"
#include "plugin/population/family.h"
#include "plugin/social/activity.h"
#include "plugin/social/invitations.h"
#include "plugin/social/meal_scene.h"
#include "plugin/social/meetings.h"
#include "plugin/social/speech.h"
#include "plugin/social/venues.h"
#include "tests/native/runtime_fixture.h"

namespace meeting {

namespace fg = fakegame;

constexpr float kGround = 12.5f;   // the ground everywhere; peds stand one unit above it
constexpr float kStand = 13.5f;
const fg::FVec kVenue{2105.0f, -1806.0f, 13.5f};            // VENUE_PIZZA
const fg::FVec kSidewalk{2105.0f, -1796.0f, kStand};        // the path node nearest the venue, lifted
const fg::FVec kHiddenSpot{2127.0f, -1810.0f, kStand};      // the other node: behind the camera
const fg::FVec kCamera{2105.0f, -1806.0f, 15.0f};           // looking along +y: y above -1806 is seen
const fg::FVec kPlayerStart{2105.0f, -1776.0f, kStand};     // 20 units from the sidewalk point
const fg::FVec kContactStart{2105.0f, -1750.0f, kStand};    // 46 units from it, in view
// Where player and contact stand together at the point.
const fg::FVec kAtPointContact{2106.0f, -1795.0f, kStand};
const fg::FVec kAtPointPlayer{2105.0f, -1798.0f, kStand};

class MeetingTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        UseDataFolder();
        std::ifstream in(std::string(VELMARRA_SOURCE_DIR) + "/data/languages.tsv", std::ios::binary);
        LoadLanguageCatalog(languageCatalog, in);
        plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::English);
        subs->clock.ticks = 1000000;
        frameProcess.nextAutosaveTick = Now() + 100000000;  // the saves counted are the scenes' own
        game().groundAt = [](float, float, float, float& height) {
            height = kGround;
            return true;
        };
        AddPathNode(kSidewalk);
        fg::SetCameraPosition(kCamera);
        fg::MovePed(fg::kPlayerSlot, kPlayerStart);
        fg::PedField<float>(fg::kPlayerSlot, fg::ped::MaxHealth) = 100.0f;
    }

    // A pedestrian path node whose point (one unit above it) is `point`.
    static void AddPathNode(fg::FVec point) { fg::AddPathNode(0, {point.x, point.y, point.z - 1.0f}, 0x01, 0x00); }
    // The node of the spot near the point that the camera does not see.
    static void AddHiddenNode() { AddPathNode(kHiddenSpot); }

    // A fresh game and plug-in within one test, for tables of cases: the game's faults so far are
    // reported first, and the log and the archive of the earlier case go.
    void Fresh() {
        for (const std::string& fault : game().faults) ADD_FAILURE() << "fake game fault: " << fault;
        TearDown();
        SetUp();
        for (const char* file : {"Velmarra.log", "velmarra.dat", "velmarra.dat.bak"}) {
            std::filesystem::remove(folder.path / "Velmarra" / file);
        }
    }

    void Frame(uint32_t afterMs = 16) {
        AdvanceTicks(afterMs);
        UpdateFrame();
    }
    void Frames(int n, uint32_t afterMs) {
        for (int i = 0; i < n; ++i) Frame(afterMs);
    }

    static HostPed* PedAt(int slot) { return reinterpret_cast<HostPed*>(fg::PedAddress(slot)); }
    static HostPed* Player() { return PedAt(fg::kPlayerSlot); }
    static PedRef RefOf(int slot) {
        return {static_cast<uint32_t>(slot), fg::PedSlotFlag(slot), fg::PedField<int16_t>(slot, fg::ent::Model)};
    }
    static PersonRecord& Person(uint32_t id) { return worldRecord.persons[id - 1]; }
    static ActivityState& Activity() { return activitySession.activityState; }
    static MeetingRuntime& Runtime(uint32_t id) { return meetingsSession.meetingRuntimes[id]; }

    // A street ped bound by the frame's binding step to a new person, who is made a contact fond of
    // the player.
    struct Contact {
        int slot;
        uint32_t id;
    };
    Contact AddContact(fg::FVec at = kContactStart) {
        fg::PedSpec desc;
        desc.position = at;
        const int slot = fg::AddPed(desc);
        frameSession.nextPopulationTick = 0;
        Frame();
        const uint32_t id = PersonIdOfPed(RefOf(slot));
        EXPECT_NE(id, 0u);
        if (id != 0) MakeContact(Person(id));
        return {slot, id};
    }
    static void MakeContact(PersonRecord& p) {
        p.disclosures |= kDisclosureName;
        p.isContact = true;
        p.affinity = 50;
        p.anger = 0;
        p.grudge = 0;
    }
    // A person with presence at the point and no ped, made a contact.
    static uint32_t AddUnboundContact(fg::FVec at) {
        PersonRecord& p = CreatePersonRecord(worldRecord, false);
        p.hasPresence = true;
        p.model = 20;
        p.pedType = 7;
        p.position = {at.x, at.y, at.z};
        MakeContact(p);
        return p.id;
    }

    // The phone's invitation of the contact for the activity.
    void Invite(uint32_t id, ActivityKind activity) {
        phoneState.contact = id;
        phoneState.plannedActivity = static_cast<uint32_t>(activity);
        phoneState.notice.clear();
        InviteContact(Player());
    }
    // An appointment already due at the sidewalk point.
    static Appointment& DueAt(uint32_t id, ActivityKind activity, fg::FVec point = kSidewalk) {
        worldRecord.appointments.push_back({id, AppointmentState::Due, 0, 300000, point.x, point.y, point.z, activity});
        return worldRecord.appointments.back();
    }
    // An activity running with the contact's ped, its appointment due, as the meeting runtime starts
    // it.
    void StartWith(const Contact& c, ActivityKind activity) {
        const Appointment& a = DueAt(c.id, activity);
        ASSERT_TRUE(StartActivity(a, Person(c.id), RefOf(c.slot)));
        Runtime(c.id).pointResolved = 1;
        Runtime(c.id).started = 1;
    }

    std::vector<fg::Fade> Fades() const { return fakegame::Game().fades; }
    const std::string& Said() const { return speechSession.speechLine.line; }
    // The archive on disk; an empty world when none was saved.
    WorldRecord Saved() const {
        const auto file = folder.path / "Velmarra" / "velmarra.dat";
        return std::filesystem::exists(file) ? ReadArchiveText(ReadFileBytes(file)) : WorldRecord{};
    }
    bool WasSaved() const { return std::filesystem::exists(folder.path / "Velmarra" / "velmarra.dat"); }
};

}  // namespace meeting
