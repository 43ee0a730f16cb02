// What happens on each event of the plug-in's life, in one place.
#pragma once

#include <cstdint>

// Connects the events the lower layers raise to their handlers above. Start-up calls it once,
// before anything can raise one.
void ConnectLayerEvents();

// A person id whose record was recycled: every owner of run-time state about persons forgets it.
void ForgetPerson(uint32_t personId);
