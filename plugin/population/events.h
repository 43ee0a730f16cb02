// What the population tells the layers above it. The population only knows that something
// happened; what follows from it (feuds, honor, news, forgetting a recycled person everywhere) is
// decided above it. Runtime connects the handlers at start-up; an unconnected event does nothing.
#pragma once

#include <cstdint>

struct PopulationEvents {
    // The player (on foot or by car) killed the person; its record already shows it dead.
    void (*personKilledByPlayer)(uint32_t personId) = nullptr;
    // The record of the person id now stands for somebody else: whatever was remembered at run time
    // about the previous person must go.
    void (*personRecycled)(uint32_t personId) = nullptr;
};

extern PopulationEvents populationEvents;

inline void RaisePersonKilledByPlayer(uint32_t personId) {
    if (populationEvents.personKilledByPlayer != nullptr) populationEvents.personKilledByPlayer(personId);
}
inline void RaisePersonRecycled(uint32_t personId) {
    if (populationEvents.personRecycled != nullptr) populationEvents.personRecycled(personId);
}
