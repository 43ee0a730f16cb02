// The street over the fake game, frame by frame with the keys: the shipped catalog and clips, a
// street ped bound to a person and focused, what was played, said and saved.
#pragma once

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "plugin/core/log.h"
#include "plugin/host/game.h"
#include "plugin/media/audio.h"
#include "plugin/social/encounters.h"
#include "plugin/social/speech.h"
#include "tests/native/runtime_fixture.h"

namespace street {

namespace fg = fakegame;
namespace fs = std::filesystem;

constexpr int kFocusKey = 0xA4;  // LALT
constexpr int kGreetKey = 'G', kProvokeKey = 'H', kDefuseKey = 'J', kRobKey = 'R';
constexpr int kAimKey = 0x02;  // the right mouse button

class StreetTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        UseDataFolder();
        std::ifstream in(std::string(VELMARRA_SOURCE_DIR) + "/data/languages.tsv", std::ios::binary);
        LoadLanguageCatalog(languageCatalog, in);
        plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::English);
        ConfigureAudio(audioSystem, plugin.dataFolder, &WriteLogLine);
        ShipClips();
        fg::Mem<uint8_t>(fg::at::SfxVolume) = 100;
        subs->clock.ticks = 1000000;
        frameProcess.nextAutosaveTick = Now() + 100000000;  // the saves counted are the actions' own
    }

    void ShipClips() {
        const fs::path folder = plugin.dataFolder / "audio";
        fs::create_directories(folder);
        std::set<std::u16string> names;
        for (uint32_t c = 0; c <= 25; ++c)
            for (std::u16string_view name : ListVoiceClips(static_cast<VoiceClipCategory>(c))) names.emplace(name);
        for (const std::u16string& name : names) WriteFileBytes(folder / fs::path(name), "clip");
    }

    // A fresh game and plug-in within one test, for tables of cases; the game's faults so far are
    // reported first.
    void Fresh() {
        for (const std::string& fault : game().faults) ADD_FAILURE() << "fake game fault: " << fault;
        SetUp();
        fs::remove(plugin.dataFolder / "Velmarra.log");
    }

    void Frame(uint32_t afterMs = 16) {
        AdvanceTicks(afterMs);
        UpdateFrame();
    }
    // Frames of `stepMs` until `ms` have passed.
    void Run(uint32_t ms, uint32_t stepMs = 16) {
        for (uint32_t t = 0; t < ms; t += stepMs) Frame(std::min(stepMs, ms - t));
    }
    void Hold(int key, bool down) {
        if (down)
            subs->input.down.insert(key);
        else
            subs->input.down.erase(key);
    }
    // The key goes down in a frame afterMs on, and up again in the next frame at the same tick.
    void Press(int key, uint32_t afterMs = 16) {
        Hold(key, true);
        Frame(afterMs);
        Hold(key, false);
        Frame(0);
    }

    // A street ped near the player (who stands at the origin, the camera behind him), bound to a
    // person by the frame's binding step; with `focus` held in Focus.
    struct Someone {
        int slot;
        uint32_t id;
    };
    Someone Meet(uint32_t pedType = 4, fg::FVec at = {0, 3, 0}, bool focus = true) {
        fg::PedSpec desc;
        desc.type = pedType;
        desc.position = at;
        const int slot = fg::AddPed(desc);
        Frame();
        const uint32_t id = PersonIdOfPed(slot, fg::PedSlotFlag(slot), desc.model);
        EXPECT_NE(id, 0u);
        if (focus) {
            Hold(kFocusKey, true);
            Frame();
            EXPECT_EQ(encounterSession.focusPersonId, id);
        }
        return {slot, id};
    }
    PersonRecord& Person(uint32_t id) { return worldRecord.persons[id - 1]; }
    HostPed* PedAt(int slot) { return reinterpret_cast<HostPed*>(fg::PedAddress(slot)); }

    // The weapon in the player's current slot.
    void ArmPlayer(uint32_t weaponType, uint32_t ammo, uint8_t slot = 3) {
        fg::PedField<uint32_t>(fg::kPlayerSlot, fg::ped::Weapons + slot * fg::ped::WeaponStride) = weaponType;
        fg::PedField<uint32_t>(fg::kPlayerSlot, fg::ped::Weapons + slot * fg::ped::WeaponStride + 0x0C) = ammo;
        fg::PedField<uint8_t>(fg::kPlayerSlot, fg::ped::CurrentWeapon) = slot;
    }

    // The clips started, by file name.
    std::vector<std::u16string> Played() {
        std::vector<std::u16string> out;
        for (const auto& call : subs->audio.CallsOf(platform::AudioOp::RenderFile))
            out.push_back(call.file.filename().u16string());
        return out;
    }
    static bool IsClipOf(VoiceClipCategory category, const std::u16string& clip) {
        const auto list = ListVoiceClips(category);
        return std::find(list.begin(), list.end(), clip) != list.end();
    }
    // Saves of the archive: with no archive on disk before, each save moves exactly one file.
    size_t Saves() {
        return static_cast<size_t>(
            std::count(subs->files.calls.begin(), subs->files.calls.end(), platform::FileOp::Move));
    }
    void RemoveArchive() { fs::remove(plugin.dataFolder / "velmarra.dat"); }
    const SpeechLine& Subtitle() const { return speechSession.speechLine; }
    uint32_t Cooldown() const { return encounterSession.interactionCooldownUntil; }
};

}  // namespace street
