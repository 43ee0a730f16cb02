// The key polls at the end of the frame pass and what they do. Every action is polled in every frame
// that gets here, so a press that nothing uses is consumed all the same.
#include "plugin/core/bindings.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/platform/platform.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/runtime/frame_focus.h"
#include "plugin/runtime/frame_phases.h"

namespace {

constexpr float kReunionOffsetX = 8.0f;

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
    UpdateFocusStep(frame, talk);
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
