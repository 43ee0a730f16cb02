#include "plugin/social/invitations.h"

void InviteContact(HostPed* player) {
    // To build: the tests of the contact and the player, the meeting point, the appointment, the
    // save, the log line and the phone's notice.
    (void)player;
}
