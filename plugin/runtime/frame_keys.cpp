// The key polls at the end of the frame pass and what they do. Every action is polled in every frame
// that gets here, so a press that nothing uses is consumed all the same.
#include "plugin/core/bindings.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/core/ticks.h"
#include "plugin/interface/phone_keys.h"
#include "plugin/media/phone_state.h"
#include "plugin/platform/platform.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/runtime/frame_focus.h"
#include "plugin/runtime/frame_phases.h"

namespace {

constexpr float kReunionOffsetX = 8.0f;

}  // namespace

void UpdateKeyPhase(const FrameContext& frame) {
    const bool phonePressed = IsActionPressed(ControlAction::Phone, frameProcess.phoneKeyLatch);
    const bool contactsPressed = IsActionPressed(ControlAction::Contacts, frameProcess.contactsKeyLatch);
    const bool meetingsPressed = IsActionPressed(ControlAction::Meetings, frameProcess.meetingsKeyLatch);
    const bool reunionDown = (platform::Sys().input->AsyncKeyState(kReunionKey) & 0x8000) != 0;
    const bool reunionPressed = reunionDown && !frameProcess.reunionKeyWasDown;
    frameProcess.reunionKeyWasDown = reunionDown ? 1 : 0;
    const bool savePressed = IsActionPressed(ControlAction::Save, frameProcess.saveKeyLatch);
    TalkKeys talk;
    talk.greet = IsActionPressed(ControlAction::Greet, frameProcess.greetKeyLatch);
    talk.provoke = IsActionPressed(ControlAction::Provoke, frameProcess.provokeKeyLatch);
    talk.defuse = IsActionPressed(ControlAction::Defuse, frameProcess.defuseKeyLatch);
    talk.rob = IsActionPressed(ControlAction::Rob, frameProcess.robKeyLatch);
    UpdateFocusStep(frame, talk);

    // The Phone key toggles the phone and ends the pass; while Focus is held it does not, and the
    // phone's own keys run as in any other frame.
    if (phonePressed && !IsActionHeld(ControlAction::Focus)) {
        if (phoneSession.phoneOpen) {
            ClosePhone();
        } else {
            OpenPhone(NowTick());
        }
        return;
    }
    HandlePhoneKeys(frame.player);
    if (phoneSession.phoneOpen) {
        if (meetingsPressed) SwitchPhonePage(PhonePage::MeetingsList);
        if (contactsPressed) SwitchPhonePage(PhonePage::Contacts);
    }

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
