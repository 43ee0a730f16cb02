// The upkeep at the end of the frame pass: the autosave, the record-count line, and the takeover of
// the game's own conversations with persons of the world.
#include <string>

#include "plugin/core/log.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/population/registry.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/runtime/frame_phases.h"

namespace {

constexpr uint32_t kAutosaveMs = 15000;
constexpr uint32_t kRecordCountLogMs = 30000;
constexpr uint32_t kTalkPartnerGraceMs = 400;

// The game's own conversations with street peds that are persons of the world give way to the
// plug-in's: the game's partner is taken away, and the conversation itself ended shortly after.
void TakeOverGameConversation(const HostPool* pool, HostPed* player) {
    if (HostTalkActive() == 0) {
        HostTalkLastTime() = HostGameTimeMs();
        frameProcess.talkTakeoverTick = 0;
        return;
    }
    HostPed* partner = HostTalkPartner();
    if (partner == nullptr) {
        if (frameProcess.talkTakeoverTick != 0 && NowTick() - frameProcess.talkTakeoverTick > kTalkPartnerGraceMs) {
            HostTalkActive() = 0;
            frameProcess.talkTakeoverTick = 0;
        }
        return;
    }
    // The game's pointer is read only once it is known to name a live slot of the ped pool.
    const int32_t index = PedPoolIndex(pool, partner);
    if (index < 0 || !IsPoolSlotInUse(pool, static_cast<uint32_t>(index))) return;
    if (!IsAmbientPed(partner, player)) return;
    if (PersonIdOfPed(MakePedRef(pool, static_cast<uint32_t>(index))) == 0) return;
    HostTalkPartner() = nullptr;
    frameProcess.talkTakeoverTick = NowTick();
}

}  // namespace

void UpdateUpkeepPhase(const FrameContext& frame) {
    if (saveDirty && IsDeadlinePassed(frame.now, frameProcess.nextAutosaveTick)) {
        SaveArchive();
        frameProcess.nextAutosaveTick = frame.now + kAutosaveMs;
    }
    if (IsDeadlinePassed(frame.now, frameProcess.nextRecordCountLogTick)) {
        frameProcess.nextRecordCountLogTick = frame.now + kRecordCountLogMs;
        WriteLogLine("WORLD records=" + std::to_string(PersonCount(worldRecord)));
    }
    if (frameSession.modTalkOverNative) TakeOverGameConversation(frame.pool, frame.player);
}
