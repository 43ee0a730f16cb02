// The key polls at the end of the frame pass and what they do. Every action is polled in every frame
// that gets here, so a press that nothing uses is consumed all the same.
#include "plugin/core/bindings.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/host/entity.h"
#include "plugin/host/game.h"
#include "plugin/media/phone_state.h"
#include "plugin/platform/platform.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/runtime/frame_phases.h"
#include "plugin/social/conversation.h"
#include "plugin/social/encounters.h"
#include "plugin/social/robbery.h"

namespace {

constexpr float kReunionOffsetX = 8.0f;
// A car slower than this (squared, units per frame) counts as standing.
constexpr float kStandingSpeedSq = 0.0009f;

struct TalkKeys {
    bool greet, provoke, defuse, rob;
};

// No focus while the player writes a text, nor from a car he does not drive or that still moves.
bool IsFocusAllowed(HostPed* player) {
    if (phoneSession.phoneOpen && phoneState.page == PhonePage::Compose) return false;
    if (!PedIsInVehicle(player)) return true;
    HostVehicle* vehicle = PlayerVehicleDrivenBy(player);
    if (vehicle == nullptr) return false;
    const Vec3& v = EntityVelocity(vehicle);
    return v.x * v.x + v.y * v.y + v.z * v.z < kStandingSpeedSq;
}

// While Focus is held the target is kept up to date and the first pressed action acts on it;
// releasing Focus drops the target.
void UpdateFocus(const FrameContext& frame, const TalkKeys& keys) {
    if (!IsFocusAllowed(frame.player) || !IsActionHeld(ControlAction::Focus)) {
        DropFocus();
        return;
    }
    encounterSession.focusActive = 1;
    ClosePhone();
    UpdateFocusTarget(frame.pool, frame.player);
    if (keys.rob) {
        AttemptRobbery(frame.pool, frame.player);
    } else if (keys.defuse) {
        HandleConversationAction(frame.pool, frame.player, TalkKind::Defuse);
    } else if (keys.greet) {
        HandleConversationAction(frame.pool, frame.player, TalkKind::Greet);
    } else if (keys.provoke) {
        HandleConversationAction(frame.pool, frame.player, TalkKind::Provoke);
    }
}

}  // namespace

void UpdateKeyPhase(const FrameContext& frame) {
    // To build: IsActionPressed for Phone, Contacts and Meetings.
    const bool reunionDown = (platform::Sys().input->AsyncKeyState(kReunionKey) & 0x8000) != 0;
    const bool reunionPressed = reunionDown && !frameProcess.reunionKeyWasDown;
    frameProcess.reunionKeyWasDown = reunionDown ? 1 : 0;
    const bool savePressed = IsActionPressed(ControlAction::Save, frameProcess.saveKeyLatch);
    TalkKeys talk;
    talk.greet = IsActionPressed(ControlAction::Greet, frameProcess.greetKeyLatch);
    talk.provoke = IsActionPressed(ControlAction::Provoke, frameProcess.provokeKeyLatch);
    talk.defuse = IsActionPressed(ControlAction::Defuse, frameProcess.defuseKeyLatch);
    talk.rob = IsActionPressed(ControlAction::Rob, frameProcess.robKeyLatch);
    UpdateFocus(frame, talk);
    // To build: the Phone key opens or closes the phone (and ends the pass); otherwise
    // HandlePhoneKeys(player), then the Meetings and Contacts keys on an open phone.

    if (savePressed) {
        if (SaveArchive()) {
            ShowNotice("Gunluk ve dunya kaydedildi.");
        } else {
            ShowNotice("Kayit hatasi. Log dosyasina bak.");
        }
    }
    if (reunionPressed && plugin.reunionEnabled && restoreProcess.reunionPersonId != 0 &&
        HasSpawnBudget(frame.pool, false)) {
        const Vec3& p = frame.playerPosition;
        RequestRestore(restoreProcess.reunionPersonId, p.x + kReunionOffsetX, p.y, p.z, true, false);
    }
}
