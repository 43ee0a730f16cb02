/*
 * Gates the Focus key and turns it into an action. A refused gate or a released key drops Focus
 * before any talk key is looked at. Otherwise the phone closes, the target is refreshed, and at
 * most one action follows.
 */
#include "plugin/runtime/frame_focus.h"

#include "plugin/core/bindings.h"
#include "plugin/host/entity.h"
#include "plugin/host/game.h"
#include "plugin/media/phone_state.h"
#include "plugin/social/conversation.h"
#include "plugin/social/encounters.h"
#include "plugin/social/robbery.h"

namespace {

// A car slower than this (squared, units per frame) counts as standing.
constexpr float kStandingSpeedSq = 0.0009f;

}  // namespace

bool IsFocusAllowed(HostPed* player) {
    if (phoneSession.phoneOpen && phoneState.page == PhonePage::Compose) return false;
    if (!PedIsInVehicle(player)) return true;
    HostVehicle* vehicle = PlayerVehicleDrivenBy(player);
    if (vehicle == nullptr) return false;
    const Vec3& v = EntityVelocity(vehicle);
    // Comparing squares avoids a root: the limit is 0.03 units per frame, as 0.03 * 0.03 = 0.0009.
    return v.x * v.x + v.y * v.y + v.z * v.z < kStandingSpeedSq;
}

void UpdateFocusStep(const FrameContext& frame, const TalkKeys& keys) {
    if (!IsFocusAllowed(frame.player) || !IsActionHeld(ControlAction::Focus)) {
        DropFocus();
        return;
    }
    encounterSession.focusActive = 1;
    // The gate has already refused a phone open at Compose, so this does not close a text being
    // written.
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
