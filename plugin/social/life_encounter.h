// The one running LIFE encounter: the scene a LIFE offer opens (a beggar, an addict, a ride, a night
// call, the partner's invitation home) and that the player accepts by greeting the person. A beggar
// or an addict takes the money at once; a ride takes the person somewhere for a fare; a night call
// becomes a night that ends at 08:00 outside a house; the partner's invitation becomes six hours in
// her house. What the talk keys, the UI pass, the interaction card and the help marker read of it,
// its acceptance, its progress each frame and its end; the searches for house entrances; and the
// player's child with his partner. Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

enum class LifeStage : uint32_t { Offered = 0, Accepted = 1, Inside = 2, Done = 3, NightStarted = 4, NightOver = 5 };
// Rides only; None before the ride is accepted.
enum class RideStage : uint32_t { None = 0, Boarding = 1, Riding = 2, Arrived = 3, Over = 4 };

struct LifeEncounter {
    uint32_t personId = 0;  // 0 = no encounter
    LifeStage stage = LifeStage::Offered;
    SideEventKind kind = SideEventKind::Beggar;
    PedRef companion;
    PedRef vehicle;             // the player's car once a ride is accepted
    EntranceRef door;           // the house of a night call or of the partner
    EntranceRef linkedDoor;     // the door's inside record, when the visit marked it
    HostTask* task = nullptr;   // the last task given to the companion
    int32_t destinationBlip = -1;
    Vec3 destination;           // the ride's target, or the house's door point
    uint32_t startTick = 0;     // the offer; moved on by paused time
    uint32_t stageTick = 0;     // the last timed stage change; moved on by paused time while faded
    uint32_t fare = 0;
    uint8_t doorMarked = 0;        // this encounter set the door's visit flag
    uint8_t linkedDoorMarked = 0;  // and the linked record's
    uint8_t faded = 0;             // the screen is black because of this encounter
    uint8_t ownHome = 0;           // the partner's invitation home
    uint8_t night = 0;             // a night call
    RideStage rideStage = RideStage::None;
    uint32_t rideMs = 0;  // frame time counted in the current ride stage, at most 250 a frame
};

// The running game's: the session reset ends the encounter (giving back what it holds of the game)
// and then starts this anew.
struct LifeEncounterSession {
    LifeEncounter lifeEncounter;
};
extern LifeEncounterSession lifeEncounterSession;

// What the encounter tells the frame pass above it; runtime connects them, unconnected they do
// nothing.
struct LifeEncounterEvents {
    // An entrance whose visit flag is to be cleared once the player is outdoors again.
    void (*doorResetQueued)(const EntranceRef& entrance) = nullptr;
    // The encounter set the game's clock to this minute of the day: the world clock must not count
    // the jump.
    void (*gameClockSet)(int32_t minuteOfDay) = nullptr;
};
extern LifeEncounterEvents lifeEncounterEvents;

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
// The encounter's step of the frame pass; frameMs is the time since the previous pass (0 on the
// first).
void UpdateLifeEncounter(const HostPool* pool, HostPed* player, uint32_t frameMs);
// Ends and resets the encounter: the companion's task taken back (a passenger sent out of the car),
// the blip removed, the doors' visit flags put back, the screen faded in when the encounter faded
// it. Nothing without an encounter.
void EndLifeEncounter();
// Takes back the companion's task while its slot still holds it; the task becomes null.
void CancelLifeCompanionTask();
// Time the game stood still (paused, in menus, in the background): it does not count against the
// offer, nor against a faded stage.
void ExcludeLifePausedTime(uint32_t ms);

// The nearest house entrance (the home flag, or the name "BURHOUS") with an interior of 1..18,
// within 350 units of the point and less than 8 units above or below it: its reference and door
// point.
bool FindNearestHomeEntrance(float x, float y, float z, EntranceRef* entrance, Vec3* doorPoint);
// One of the house entrances (the home flag, or a name beginning "BURHOUS") with an interior of
// 1..18 within 1000 units of the point, picked by the tick.
bool PickHomeEntrance(float x, float y, float z, EntranceRef* entrance, Vec3* doorPoint);

// The name of the player's child with this partner, as the phone shows it.
std::string GetChildName(const PersonRecord& record);
