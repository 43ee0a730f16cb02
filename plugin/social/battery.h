// The car battery side event: a person beside a parked car whose battery is flat asks the player
// for help, and the player holds the Repair binding at the front of the car. What the talk keys,
// the interaction card and the help marker read of the running scene, and its end.
#pragma once

#include <cstdint>

#include "plugin/host/entity.h"
#include "plugin/host/types.h"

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
void EndBatteryEvent(bool repaired);
