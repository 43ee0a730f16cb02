// The one running LIFE encounter: the scene a LIFE offer opens (a beggar, an addict, a ride, a night
// call, the partner's invitation home) and that the player accepts by greeting the person. What the
// talk keys, the UI pass, the interaction card and the help marker read of it, its acceptance and
// its end; and the player's child with his partner.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

enum class LifeStage : uint32_t { Offered = 0, Accepted = 1, Inside = 2, Done = 3, NightStarted = 4, NightOver = 5 };

// The encounter's person, 0 while there is no encounter.
uint32_t LifeEncounterPersonId();
// The person's ped, while there is an encounter.
PedRef LifeEncounterCompanion();
// The task the encounter gave its person (waiting, boarding, walking home, leaving the car), null
// when it holds none.
HostTask* LifeEncounterCompanionTask();
// Beggar, Addict, Ride or Visit.
SideEventKind LifeEncounterKind();
LifeStage LifeEncounterStage();
// A night call.
bool LifeEncounterIsNight();
// The partner's invitation to her own home.
bool LifeEncounterIsOwnHome();
// The player greets the focused person: true when the greeting was used for the offer of the
// encounter with that person (the conversation then does nothing more).
bool AcceptLifeOffer(HostPed* player);
// Ends and resets the encounter; nothing without one.
void EndLifeEncounter();

// The name of the player's child with this partner, as the phone shows it.
std::string GetChildName(const PersonRecord& record);
