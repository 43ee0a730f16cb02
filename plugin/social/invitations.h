// Invitations and appointments: the player invites a contact from the phone to meet, and the
// appointment that follows. The invitation tests the contact and the player, picks the meeting point
// (a venue for the planned activity, else a free spot near the player), stores the appointment and
// answers on the phone; the meeting runtime (meetings.h) takes it from there.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "plugin/host/types.h"
#include "plugin/population/world.h"

// A contact just invited is answered as busy for this long.
inline constexpr uint32_t kInviteGapMs = 60000;
// Until due and the waiting window, at a venue and at a spot near the player.
inline constexpr uint32_t kVenueDueMs = 20000;
inline constexpr uint32_t kVenueWaitMs = 480000;
inline constexpr uint32_t kSpotDueMs = 15000;
inline constexpr uint32_t kSpotWaitMs = 300000;

// Kept from load to unload and never saved: a reset of the running game leaves the gaps running.
struct InvitationsProcess {
    // Person id -> tick before which a new invitation of that person is answered as busy; written
    // only by a successful invitation.
    std::unordered_map<uint32_t, uint32_t> inviteCooldowns;
};
extern InvitationsProcess invitationsProcess;

// Invites the phone's contact for the phone's planned activity; the outcome (a catalog key or a
// translated text) goes into the phone's notice. On success the appointment is stored, the archive
// saved and the invitation logged.
void InviteContact(HostPed* player);

// Adds or refreshes the person's appointment as Scheduled with activity Meal (the invitation stores
// the planned activity afterwards): a finished appointment of the person is reused in its place,
// else a new one is appended, pushing out the first finished entry of a full list. False when the
// person cannot be invited, already has a live appointment, or all eight entries are live. The
// meeting runtime of the person starts afresh.
bool AddAppointment(WorldRecord& world, uint32_t personId, float x, float y, float z, uint32_t msUntilDue,
                    uint32_t msWaitWindow);

// The appointment is scheduled or due.
bool IsAppointmentLive(const Appointment& appointment);
// Any appointment of the person is live.
bool HasLiveAppointment(const WorldRecord& world, uint32_t personId);

// Alive, seen and last seen outdoors, a contact, fond enough of the player (affinity 20 or more),
// not angry (below 25), no grudge of 30 or more, never robbed and not blocked.
bool CanBeInvited(const PersonRecord& record);
