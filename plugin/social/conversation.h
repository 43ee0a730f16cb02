// The conversation actions: the Greet, Provoke and Defuse bindings act on the focus target. An
// action checks that the person can be spoken to now, lets a running scene take the key when the
// person belongs to it, tells pending news or a memory where one is due, and otherwise asks the
// reply engine for the person's answer; then CJ's voice clip, the person's line as a subtitle,
// honor and news where earned, the person turning to the player with a gesture, an arrest or an
// attack, and the world saved at once. Game thread, inside the frame pass.
#pragma once

#include <cstdint>

#include "plugin/host/types.h"
#include "plugin/social/replies.h"

// Kept from load to unload: quick repeats of an answer draw different clips.
struct ConversationProcess {
    uint32_t voiceSeedCounter = 0;  // grows with every clip chosen for a reply
};
extern ConversationProcess conversationProcess;

// The action's cooldowns, from the tick of the action.
inline constexpr uint32_t kReplyCooldownMs = 2800;    // a reply of the engine, a declined night call, the battery hint
inline constexpr uint32_t kNewsCooldownMs = 3000;     // a network news line
inline constexpr uint32_t kMemoryCooldownMs = 3500;   // a memory line, a busy answer
inline constexpr uint32_t kPartingCooldownMs = 4000;  // the parting line

// What a person says when it takes its leave after a farewell, and when it is too busy to talk, by
// Lowbias32(id + now) & 3.
extern const char* const PartingLines[4];
extern const char* const BusyLines[4];

// The key of the kind went down this frame while Focus is held.
void HandleConversationAction(const HostPool* pool, HostPed* player, TalkKind kind);
