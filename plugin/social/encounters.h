// The focus and the encounters. Every street interaction goes to one person at a time, the focus
// target: the nearest visible person within 8 m while the player holds Focus, kept against small
// changes of distance. What has happened in the current meeting with a person (turns spoken, the
// talk ended, the person calmed) is an EncounterState, kept per person in the tracker for the
// running game only and never saved; once the person has been out of reach and five minutes have
// passed since the last action, the next action starts a fresh encounter. Game thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"

// Bits of EncounterState::flags.
inline constexpr uint32_t kEncounterFamilyTold = 0x1;        // the family step of the small talk ran
inline constexpr uint32_t kEncounterSmallTalkCounted = 0x2;  // small talk has earned its talk point

// One meeting with a person.
struct EncounterState {
    uint32_t personId = 0;             // 0 until a conversation action has claimed the entry
    uint32_t turns = 0;                // greetings and provocations answered (a calming does not count)
    uint32_t flags = 0;                // kEncounter* bits
    uint32_t turnLimit = 0;            // turns after which the person takes leave; 0 until the first greeting
    bool over = false;                 // a greeting gets no reply of the engine any more
    bool refused = false;              // the person was busy when greeted: later greetings are ignored
    bool closed = false;               // the person has ended the talk
    bool defused = false;              // the player has calmed the person
    bool provokedAfterDefuse = false;  // provoked after being calmed
    uint32_t partingSaid = 0;          // 0 or 1: the last exchange after `closed` has happened
    uint32_t lastTick = 0;             // the last reply, parting line, busy answer or robbery
    PedRef ped;                        // the person's ped at the last action
    bool stale = false;                // out of reach since the last action
};

// Person id -> its encounter. A lookup for an action inserts a zero entry; entries go only with the
// session reset, or with their person id when the id is recycled for somebody else.
using EncounterTracker = std::unordered_map<uint32_t, EncounterState>;

// The running game's focus and encounters; the session reset starts them anew.
struct EncounterSession {
    uint8_t focusActive = 0;                // Focus is held and allowed this frame (the frame pass writes it)
    uint32_t focusPersonId = 0;             // the focus target, 0 none
    PedRef focusPed;                        // its ped, all zero when there is none
    uint32_t nextFocusSearchTick = 0;       // earliest next full search while a target is held
    uint32_t interactionCooldownUntil = 0;  // no conversation action or robbery before this tick; 0 none
    EncounterTracker encounterTracker;
};
extern EncounterSession encounterSession;

// The frame pass's focus step, every frame while Focus is held: the nearest visible person within
// 8 m, searched at most every 100 ms while a live target is held; the held target stays unless
// another is at most 0.72 times its squared distance away. None while the game runs a pedestrian
// conversation of its own.
void UpdateFocusTarget(const HostPool* pool, HostPed* player);
// Every 250 ms after the binding pass: marks stale every entry whose person is out of reach (its
// ped gone or replaced, no longer bound to the person, or farther than 15 m).
void PruneEncounterTracker(const HostPool* pool, HostPed* player);
// A greeting may be answered: the person was not busy, and has not ended the talk or has its last
// exchange still to come.
bool CanGreet(const EncounterState& state);

// The person's encounter, a zero entry inserted when there is none.
EncounterState& EncounterOf(uint32_t personId);
// The person's encounter, or null; inserts nothing.
const EncounterState* FindEncounter(uint32_t personId);
// The person id now names somebody else: its encounter goes, so that the new person starts fresh.
void ForgetEncounter(uint32_t personId);
// No focus target, and Focus not active.
void DropFocus();
// No focus target; whether Focus is held stays as it is.
void ClearFocusTarget();
// The focused ped when a key's action on the focused person may begin: the focus names a bound
// person whose ped is live in a usable pool, and the interaction cooldown is over. Else null.
HostPed* FocusedPedForAction(const HostPool* pool, uint32_t now);
