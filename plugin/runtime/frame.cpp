#include "plugin/runtime/frame.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/phone_state.h"
#include "plugin/core/notice.h"
#include "plugin/platform/platform.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/population.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/core/bindings.h"
#include "plugin/core/process.h"
#include "plugin/runtime/hooks.h"
#include "plugin/core/log.h"
#include "plugin/runtime/reset.h"
#include "plugin/core/settings.h"

FrameProcess frameProcess;
FrameSession frameSession;

namespace {

constexpr uint32_t kPopulationStepMs = 250;
constexpr uint32_t kNaturalReturnMs = 15000;
constexpr uint32_t kAutosaveMs = 15000;
constexpr uint32_t kRecordCountLogMs = 30000;
constexpr uint32_t kTalkPartnerGraceMs = 400;
constexpr int32_t kMinutesPerDay = 1440;
constexpr int32_t kMaxCountedClockStep = 10;
constexpr uint64_t kMaxWorldMinutes = 1000000000;
// The natural return brings a person back 35 to 85 units away in the plane, at about the player's
// height, so that it walks in from outside the player's view.
constexpr float kNaturalReturnMinDistanceSq = 35.0f * 35.0f;
constexpr float kNaturalReturnMaxDistanceSq = 85.0f * 85.0f;
constexpr float kNaturalReturnMaxHeight = 12.0f;
constexpr float kReunionOffsetX = 8.0f;

bool IsAppointmentLive(const Appointment& appointment) {
    return appointment.state == AppointmentState::Scheduled || appointment.state == AppointmentState::Due;
}

bool HasLiveAppointment(uint32_t personId) {
    for (const Appointment& a : worldRecord.appointments)
        if (a.personId == personId && IsAppointmentLive(a)) return true;
    return false;
}

// The first active frame after start-up or a reset: the social settings are read again and the
// player is told what he can do, and what start-up found.
void StartGameplay(uint32_t now) {
    frameSession.gameplayInitDone = 1;
    frameSession.lastFrameTick = now;
    const FirstFrameSettings settings = ReadFirstFrameSettings(SettingsPath());
    frameSession.batteryEventsEnabled = settings.batteryEvents;
    frameSession.sideEventsEnabled = settings.sideEvents;
    frameSession.modTalkOverNative = settings.modTalkOverNative;
    // The side-event scheduler starts over here: no active time yet, the first event after
    // FirstEventSeconds of free play.
    ShowNotice("ALT: odaklan / G-H-J-R: etkilesim / F6: gunluk");
    WriteLogLine("GAMEPLAY active; social/robbery/side events enabled.");
    if (plugin.recoveredFromBackup) {
        ShowNotice("SAVE_RECOVERED");
    } else if (plugin.missedMeetingsAtStart != 0) {
        ShowNotice("PHONE_OLD_MEETINGS");
    }
}

// Entering story play: everything the plug-in drives in the world is let go once, and the world is
// saved, so that a mission never meets a half-run scene.
void SuspendForStory(const HostPool* pool) {
    frameProcess.storySuspended = 1;
    // Closing the phone and stopping the voice players go here.
    ExpireTimedTasks(pool, true);
    // Ending the side events, the shared activity's partner task and the activity itself (a pool
    // game excepted), the routine walks and the meeting runtimes goes here.
    ExpireGestures(pool, true);
    // Emptying the robbery flee queue goes here.
    ClearPendingRestore();
    // Dropping the focus and ending the subtitle go here.
    EndNotice();
    if (saveDirty) SaveArchive();
    WriteLogLine("STORY suspended all social gameplay.");
}

// One person known to the world comes back near the player, walking in from outside his view.
void NaturalReturn(uint32_t now, const Vec3& player) {
    frameSession.nextAmbientRestoreTick = now + kNaturalReturnMs;
    static std::vector<uint32_t> ids;  // kept between scans: no allocation once it has grown
    ids.clear();
    CollectPersonsAround(personGrid, player.x, player.y, ids);
    const size_t n = ids.size();
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t id = ids[(frameProcess.ambientRestoreRotation + i) % n];
        if (id == 0 || id > PersonCount(worldRecord)) continue;
        if (HasLiveAppointment(id)) continue;
        if (IsRestoreRetryWaiting(id, now)) continue;
        const PersonRecord& person = worldRecord.persons[id - 1];
        if (!person.hasPresence || !person.alive || person.area != 0) continue;
        if (IsPersonBound(id)) continue;
        const float planeSq = PlaneDistanceSq(person.position, player);
        if (planeSq < kNaturalReturnMinDistanceSq || planeSq > kNaturalReturnMaxDistanceSq) continue;
        if (std::fabs(person.position.z - player.z) >= kNaturalReturnMaxHeight) continue;
        RequestRestore(id, person.position.x, person.position.y, person.position.z, false, false);
        break;
    }
    ++frameProcess.ambientRestoreRotation;
}

// Game minutes that pass while the plug-in runs make the world clock; a jump of more than ten
// minutes (a skipped night, a loaded game) is not counted.
void AdvanceWorldClock() {
    const int32_t minute = static_cast<int32_t>(HostClockHour()) * 60 + static_cast<int32_t>(HostClockMinute());
    if (frameSession.lastGameMinute >= 0) {
        const int32_t step = ((minute - frameSession.lastGameMinute) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
        if (step >= 1 && step <= kMaxCountedClockStep) {
            worldRecord.worldMinutes = std::min<uint64_t>(worldRecord.worldMinutes + step, kMaxWorldMinutes);
            saveDirty = 1;
            for (PersonRecord& person : worldRecord.persons) {
                if (!person.alive || person.childStage != ChildStage::Expecting) continue;
                person.childWaitMinutes += std::min<uint32_t>(step, kChildWaitMinutes - person.childWaitMinutes);
                if (person.childWaitMinutes >= kChildWaitMinutes) {
                    person.childStage = ChildStage::Born;
                    ShowNotice("ROMANCE_BIRTH");
                }
            }
        }
    }
    frameSession.lastGameMinute = minute;
}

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

void AfterFramePassFailure(const char* message) {
    // Closing the phone, stopping the voice players, ending the side events and clearing the meeting
    // runtimes go here, so that nothing the plug-in started keeps running without it.
    plugin.pluginDisabled = 1;
    if (message == nullptr) return;
    try {
        WriteLogLine(message);
    } catch (...) {
        // Nothing may leave towards the game.
    }
}

}  // namespace

bool IsStoryActive() { return HostStoryFlag() != 0 || HostIsStoryRunning(); }

void ExcludePausedTime(uint32_t now) {
    // The running battery, directions and LIFE scenes move their start (and stage) ticks on by the
    // time since the last pass here.
    frameSession.lastFrameTick = now;
}

void UpdateFrame() {
    if (plugin.pluginDisabled) return;
    // The phone's close key goes here.

    HostPool* pool = HostPedPool();
    if (HostPauseFlagA() != 0 || HostPauseFlagB() != 0 || HostMenuActive() != 0) {
        // Closing the phone, releasing the voice players and dropping the focus go here.
        ExcludePausedTime(NowTick());
        ExpireGestures(pool, true);
        return;
    }

    HostPed* player = HostGetPlayerPed();
    if (player == nullptr || !IsPoolUsable(pool)) {
        // Loading screens and the like: that time does not count against the running scenes either.
        ExcludePausedTime(NowTick());
        return;
    }

    if (EntityArea(player) == 0 && !frameProcess.pendingDoorResets.empty()) {
        HostPool* entrances = HostEntryExitPool();
        for (const EntranceRef& ref : frameProcess.pendingDoorResets) {
            if (!IsEntryExitSlotLive(ref.slot, ref.generation)) continue;
            uint16_t& flags = EntryExitFlags(PoolEntryExit(entrances, ref.slot));
            flags = static_cast<uint16_t>(flags & ~HostEntryExitVisitFlag);
        }
        frameProcess.pendingDoorResets.clear();
    }

    if (PedHealth(player) <= 0.0f) {
        // Closing the phone, stopping the voice players, ending the side events and dropping the
        // focus go here.
        frameSession.lastFrameTick = NowTick();
        return;
    }

    // Releasing the pad lock while the phone is closed goes here.

    const uint32_t gameTime = HostGameTimeMs();
    if (gameTime < frameSession.lastHostGameMs) ResetSession();  // a new game: no save, the old state is meaningless
    frameSession.lastHostGameMs = gameTime;

    const uint32_t now = NowTick();
    if (IsStoryActive()) {
        if (!frameProcess.storySuspended) SuspendForStory(pool);
        frameSession.lastFrameTick = now;
        return;
    }
    if (frameProcess.storySuspended) {
        frameProcess.storySuspended = 0;
        frameSession.lastFrameTick = now;
        WriteLogLine("STORY resumed free roam.");
    }
    if (!frameSession.gameplayInitDone) StartGameplay(now);

    if (IsDeadlinePassed(now, frameSession.nextPopulationTick)) {
        SyncPopulation(pool, player);
        // Ageing the encounter tracker goes here.
        frameSession.nextPopulationTick = now + kPopulationStepMs;
    }
    ExpireGestures(pool, false);
    ExpireTimedTasks(pool, false);
    // Making robbed persons flee when their flight is due goes here.
    if (RestorePendingPerson(pool, player, false)) OpenPhoneUnlocked(now);

    const Vec3 playerPosition = EntityPosition(player);
    if (plugin.autoRestoreEnabled && restoreSession.pendingRestore.personId == 0 && IsDeadlinePassed(now, frameSession.nextAmbientRestoreTick) &&
        EntityArea(player) == 0 && HasSpawnBudget(pool, false)) {
        NaturalReturn(now, playerPosition);
    }

    if (!platform::Sys().input->IsOwnProcessInForeground()) {
        // Closing the phone, stopping the voice players and dropping the focus go here.
        ExcludePausedTime(now);
        return;
    }

    AdvanceWorldClock();
    // The game's effects volume applied to the voice players and the honor sounds goes here.
    // While the game's own conversation runs, the phone, the voice and the subtitle give way here.
    // The battery and directions scenes, the LIFE encounter (which may end the pass during a night),
    // the side scene's radar marker, feuds and ambushes run here.
    frameSession.lastFrameTick = now;
    // The meetings, the shared activity, routines and daily messages, night offers and side events
    // run here.

    if (saveDirty && IsDeadlinePassed(now, frameProcess.nextAutosaveTick)) {
        SaveArchive();
        frameProcess.nextAutosaveTick = now + kAutosaveMs;
    }
    if (IsDeadlinePassed(now, frameProcess.nextRecordCountLogTick)) {
        frameProcess.nextRecordCountLogTick = now + kRecordCountLogMs;
        WriteLogLine("WORLD records=" + std::to_string(PersonCount(worldRecord)));
    }
    if (frameSession.modTalkOverNative) TakeOverGameConversation(pool, player);

    // The Phone, Contacts and Meetings keys are polled here, first.
    const bool reunionDown = (platform::Sys().input->AsyncKeyState(kReunionKey) & 0x8000) != 0;
    const bool reunionPressed = reunionDown && !frameProcess.reunionKeyWasDown;
    frameProcess.reunionKeyWasDown = reunionDown ? 1 : 0;
    const bool savePressed = IsActionPressed(ControlAction::Save, frameProcess.saveKeyLatch);
    // The Greet, Provoke, Defuse and Rob keys are polled here, then the focus and its actions, the
    // Phone key and the phone's own keys are handled.

    if (savePressed) {
        if (SaveArchive()) {
            ShowNotice("Gunluk ve dunya kaydedildi.");
        } else {
            ShowNotice("Kayit hatasi. Log dosyasina bak.");
        }
    }
    if (reunionPressed && plugin.reunionEnabled && restoreProcess.reunionPersonId != 0 && HasSpawnBudget(pool, false)) {
        RequestRestore(restoreProcess.reunionPersonId, playerPosition.x + kReunionOffsetX, playerPosition.y, playerPosition.z, true,
                       false);
    }
}

void RunGuardedFramePass(void (*pass)()) {
    try {
        pass();
    } catch (const std::exception& e) {
        AfterFramePassFailure(e.what());
    } catch (...) {
        AfterFramePassFailure(nullptr);
    }
}

extern "C" __attribute__((force_align_arg_pointer)) void FrameHook() {
    reinterpret_cast<void (*)()>(hooksProcess.savedFrameTarget)();
    RunGuardedFramePass(&UpdateFrame);
}
