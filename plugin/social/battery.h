// The car battery side event: a person beside a parked car whose battery is flat asks the player
// for help, and the player holds the Repair binding at the front of the car for four seconds. The
// person then tells its name, becomes a contact and likes the player much more. The scene sets the
// car's engine bits while it runs and puts them back when it ends. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"
#include "plugin/population/world.h"

// The one battery scene; person id 0 = none.
struct BatteryScene {
    uint32_t personId = 0;
    PedRef person;
    PedRef car;                  // pool index, generation and model of the car
    HostTask* task = nullptr;    // the wait task given to the person
    uint32_t startTick = 0;      // moved on by paused time
    uint32_t lastTick = 0;       // the previous update; the hold counts from it
    bool savedRunning = false;   // the car's engine bits as found
    bool savedDisabled = false;
    uint32_t progress = 0;       // ms the Repair binding has been held at the car, 0..4000
    uint32_t waitSince = 0;      // trouble tick of the wait task
};

// Kept from load to unload, never cleared: a car has a flat battery at most once per run.
struct BatteryProcess {
    // The [World] BatteryEvents setting, read at every first active frame; only the offer reads it.
    bool batteryEventsEnabled = true;
    // (pool index x 256) + generation of every car that has had a battery event.
    std::unordered_set<uint32_t> batteryCarsUsed;
};
extern BatteryProcess batteryProcess;

// The running game's: the reset ends the scene (putting the car back) and starts it anew.
struct BatterySession {
    BatteryScene scene;
};
extern BatterySession batterySession;

inline constexpr uint32_t kBatteryWaitMs = 120000;
inline constexpr uint32_t kBatteryRepairMs = 4000;

// What the help did to the person and the line the person says.
struct BatteryHelpReply {
    std::string line;
    bool wasContact = false;
    bool wasFriend = false;
    bool becameContact = false;
    bool becameFriend = false;
};

// Looks for a person and a parked car near the player and, when it finds them, starts the scene.
bool OfferBatteryEvent(const HostPool* pool, HostPed* player);
// The scene's step of every active frame; nothing without a scene.
void UpdateBatteryEvent(const HostPool* pool, HostPed* player);
// The help applied to the person's record, and the person's thanks.
BatteryHelpReply ResolveBatteryHelp(PersonRecord& person);
// The entity's position 2.2 units ahead along its forward direction in the plane (height kept); an
// entity without a matrix gives its placement position.
Vec3 PointInFrontOf(HostEntity* entity);
// Paused time: the scene's 120 s do not run on, and the hold does not count it.
void ExcludeBatteryPausedTime(uint32_t dt, uint32_t now);

// The asking person, 0 while no battery scene runs.
uint32_t BatteryScenePersonId();
// The person's ped and the car (pool index, generation, model), while a scene runs.
PedRef BatteryScenePed();
PedRef BatterySceneCar();
// The wait task the scene gave its person, null while no scene runs.
HostTask* BatterySceneTask();
// Milliseconds the Repair binding has been held at the car, 0..4000.
uint32_t BatterySceneProgress();
// Puts the car back, takes back the person's wait task and ends the scene; nothing without one.
// Repaired: a car nobody drives is left with its engine running.
void EndBatteryEvent(bool repaired);
