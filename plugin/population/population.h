// Turning the game's street pedestrians into persons of the world record. Every 250 ms the frame
// pass calls SyncPopulation: stale bindings are dropped, a ped that matches exactly one person whose
// name the player learned is reattached to that person, every other eligible ped gets a new person
// record (or, from 12,000 records on, a recycled one), and every bound ped's presence is copied into
// its record.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/host/entity.h"
#include "plugin/population/world.h"

inline constexpr uint32_t kRecycleFromPersons = 12000;
inline constexpr float kReattachRadius = 30.0f;
inline constexpr float kReattachHeight = 4.0f;

void SyncPopulation(const HostPool* pool, HostPed* player);
// Copies the ped's presence into the record, unless any of its values is out of range. A death
// caused by the player (on foot or by car) has its consequences here.
void CapturePedState(PersonRecord& record, HostPed* ped);

// The first record from the world's recycle cursor on (wrapping) that no connection, appointment,
// message or other person refers to, that is not bound and that has no social state; 0 when none.
// Moves the cursor past the record found.
uint32_t FindRecyclableIdentity(WorldRecord& world, bool (*isBound)(uint32_t personId));
// Gives a recycled record the state of a freshly created one (its id kept). The binding pass then
// raises the person-recycled event, so that nothing remembered about the previous identity carries
// over to the new one.
void ResetRecycledRecord(PersonRecord& record, bool isFemale);

// Street peds for an ambush, nearest first: between minDistance and maxDistance from the player,
// visible, on foot, outdoors, idle, unarmed, alive, of ped type 4, 5, 20 or 21 (strict: and able to
// talk), and not a contact or a feuding person when bound. None from a pool that is not usable.
void FindCandidatePeds(std::vector<PedRef>& out, const HostPool* pool, HostPed* player, float minDistance,
                       float maxDistance, bool strict);

// The binding pass keeps an index of the world for recycling (records without social state, records
// something refers to) so that a full world costs no full scan per pass. It follows the world's
// changes through the pass itself, rebuilds when the world is replaced or its connections,
// appointments or messages change, and at least every 30 s while peds wait for a recycled person.
// Code that clears a record's social state behind the pass's back calls this so that the next pass
// may recycle the record at once. (Reattachment keeps no such index: it reads the records around
// each ped from the person grid.)
void InvalidatePopulationIndex();
