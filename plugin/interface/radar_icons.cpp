/*
 * Replaces the game's radar sprite with a heart or meeting icon on the blip of a running meeting,
 * and answers the statistics key from the Vitals binding. DrawRadarBlipNoted sets two notes in
 * radarIconsProcess and then runs the game's blip step; DrawRadarBlipSprite reads those notes when
 * a sprite of that blip is drawn. With the notes at 0, the sprite goes to the game unchanged.
 */
#include "plugin/interface/radar_icons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugin/core/bindings.h"
#include "plugin/core/process.h"
#include "plugin/host/game.h"
#include "plugin/media/icons.h"
#include "plugin/population/world.h"
#include "plugin/social/meetings.h"

RadarIconsProcess radarIconsProcess;

namespace {

constexpr uint32_t kPartnerStage = 3;

bool IsStoryActive() { return HostStoryFlag() != 0 || HostIsStoryRunning(); }

// An icon file of the data folder, made once.
const std::filesystem::path& IconFile(std::filesystem::path& path, const char* name) {
    if (path.empty()) path = plugin.dataFolder / "assets" / name;
    return path;
}

// Person ids count from 1, so id 1 reads persons[0]. Id 0 or an id past the end gives stage 0,
// which leads to the plain meeting icon.
uint32_t RomanceStageOf(uint32_t personId) {
    if (personId == 0 || personId > worldRecord.persons.size()) return 0;
    return worldRecord.persons[personId - 1].romanceStage;
}

}  // namespace

void DrawRadarBlipNoted(int32_t blipIndex, int32_t arg) {
    RadarIconsProcess& notes = radarIconsProcess;
    const uint8_t outerContact = notes.blipIsContact;
    const uint32_t outerStage = notes.blipRomanceStage;
    // Cleared before the search, so a blip that matches no meeting, or one drawn while the plug-in
    // is off, does not inherit the notes of an outer blip draw.
    notes.blipIsContact = 0;
    notes.blipRomanceStage = 0;
    if (!plugin.pluginDisabled && !IsStoryActive()) {
        // Every runtime is asked, and the last match counts. A handle the game no longer knows
        // (index -1) matches nothing.
        for (const auto& [personId, runtime] : meetingsSession.meetingRuntimes) {
            if (runtime.blip == -1) continue;
            const int32_t index = HostGetBlipIndex(runtime.blip);
            if (index == -1 || index != blipIndex) continue;
            notes.blipIsContact = 1;
            notes.blipRomanceStage = RomanceStageOf(personId);
        }
    }
    HostDrawRadarBlip(blipIndex, arg);
    notes.blipIsContact = outerContact;
    notes.blipRomanceStage = outerStage;
}

void DrawRadarBlipSprite(HostSprite* sprite, const float* rect, const uint32_t* colour) {
    RadarIconsProcess& notes = radarIconsProcess;
    if (notes.blipIsContact) {
        const float left = rect[0], bottom = rect[1], right = rect[2], top = rect[3];
        // The edges may come in either order, so the corner is the smaller value and the size is
        // absolute. For {100, 216, 116, 200} this gives corner (100, 200) and size 16 by 16; a
        // heart is then drawn at (98, 198), 20 by 20.
        const float l = std::min(left, right), t = std::min(top, bottom);
        const float w = std::fabs(right - left), h = std::fabs(top - bottom);
        uint8_t bytes[4];
        std::memcpy(bytes, colour, sizeof bytes);
        const uint8_t alpha = bytes[3];
        if (notes.blipRomanceStage != 0) {
            const bool partner = notes.blipRomanceStage >= kPartnerStage;
            IconSprite& icon = partner ? iconsProcess.heartIcon : iconsProcess.questionHeartIcon;
            const std::filesystem::path& file = partner ? IconFile(notes.heartPath, "heart.png")
                                                        : IconFile(notes.questionHeartPath, "heartandqmark.png");
            if (DrawIconSprite(icon, HostD3DDevice(), file, l - 2.0f, t - 2.0f, w + 4.0f, h + 4.0f, alpha)) return;
        }
        // A heart that could not be drawn falls back to the meeting icon.
        if (DrawMeetingSprite(l - 3.0f, t - 3.0f, w + 6.0f, h + 6.0f, alpha)) return;
    }
    HostDrawSprite(sprite, rect, colour);
}

bool DrawMeetingSprite(float x, float y, float w, float h, uint8_t alpha) {
    return DrawIconSprite(iconsProcess.meetingIcon, HostD3DDevice(),
                          IconFile(radarIconsProcess.meetingPath, "meeting.png"), x, y, w, h, alpha);
}

bool IsVitalsKeyDown() {
    if (plugin.pluginDisabled || IsStoryActive()) return HostIsStatsKeyDown();
    const bool held = IsActionHeld(ControlAction::Vitals);
    // The game's flag follows the binding as well, so a reader of the flag gets the same answer as
    // the caller.
    HostStatsKeyFlag() = held ? 1 : 0;
    return held;
}
