// The world clock and audio of the frame pass.
#include <algorithm>

#include "plugin/host/entity.h"
#include "plugin/host/game.h"
#include "plugin/media/audio.h"
#include "plugin/population/archive_rules.h"
#include "plugin/population/family.h"
#include "plugin/population/world.h"
#include "plugin/runtime/frame_phases.h"

namespace {

constexpr int32_t kMinutesPerDay = 1440;
constexpr int32_t kMaxCountedClockStep = 10;

// Game minutes that pass while the plug-in runs make the world clock; a jump of more than ten
// minutes (a skipped night, a loaded game) is not counted.
void AdvanceWorldClock() {
    const int32_t minute = static_cast<int32_t>(GameMinuteOfDay());
    if (frameSession.lastGameMinute >= 0) {
        const int32_t step = ((minute - frameSession.lastGameMinute) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
        if (step >= 1 && step <= kMaxCountedClockStep) {
            worldRecord.worldMinutes = std::min<uint64_t>(worldRecord.worldMinutes + step, kMaxWorldMinute);
            saveDirty = 1;
            AdvanceExpectedChildren(worldRecord, static_cast<uint32_t>(step));
        }
    }
    frameSession.lastGameMinute = minute;
}

}  // namespace

void UpdateWorldPhase(const FrameContext& frame) {
    AdvanceWorldClock();
    UpdateAudio(audioSystem, audioSession, HostSfxVolume());
}
