#include "plugin/social/battery.h"

// To build: the battery scene itself (its offer, the per-frame step and the repair). Until it
// exists no scene ever runs, which is what these report.
uint32_t BatteryScenePersonId() { return 0; }
PedRef BatteryScenePed() { return PedRef{}; }
PedRef BatterySceneCar() { return PedRef{}; }
HostTask* BatterySceneTask() { return nullptr; }
uint32_t BatterySceneProgress() { return 0; }

void EndBatteryEvent(bool repaired) {
    // To build: restore the car's engine bits, clear the wait task, zero the scene.
}
