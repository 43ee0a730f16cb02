// Invitations and appointments: the player invites a contact from the phone to meet, and the
// appointment that follows.
#pragma once

#include "plugin/host/types.h"

// Invites the phone's contact for the phone's planned activity; the outcome (a catalog key or a
// translated text) goes into the phone's notice.
void InviteContact(HostPed* player);
