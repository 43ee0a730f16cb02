// Shared between the fake's world and its function implementations; not for tests.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "fakegame/fakegame.h"

namespace fakegame::detail {

inline constexpr int kVtableSlots = 32;
inline constexpr int kBlipCount = 175;

struct Blocker {
    FVec centre;
    float radius;
    uint32_t entity;  // a dummy object reported as the blocking entity
};

// Everything the fake keeps outside the mapped range. The pools and their objects are allocated
// once per process (their addresses stay valid across Reset); per-test objects are freed by Reset.
struct World {
    bool mapped = false;
    std::vector<uint8_t> pristine;  // the range as Reset left it

    PoolHeader* pedPool = nullptr;
    PoolHeader* vehiclePool = nullptr;
    PoolHeader* entryExitPool = nullptr;
    uint8_t* pedObjects = nullptr;
    uint8_t* pedFlags = nullptr;
    uint8_t* pedMatrices = nullptr;
    uint8_t* pedIntelligence = nullptr;
    uint8_t* vehicleObjects = nullptr;
    uint8_t* vehicleFlags = nullptr;
    uint8_t* vehicleMatrices = nullptr;
    uint8_t* entryExitObjects = nullptr;
    uint8_t* entryExitFlags = nullptr;
    std::array<bool, pool::PedCapacity> pedReserved{};

    uint8_t* pad = nullptr;
    uint8_t* wanted = nullptr;
    uint8_t* foodBlock = nullptr;
    uint8_t* eatAnimation = nullptr;
    uint8_t* renderObject = nullptr;
    uint8_t* modelStates = nullptr;
    uint8_t* pathStore = nullptr;
    std::array<std::vector<uint8_t>, 64> pathNodes;

    std::array<uint32_t, kVtableSlots> pedVtable{};
    std::array<uint32_t, kVtableSlots> vehicleVtable{};
    std::array<uint32_t, kVtableSlots> taskVtable{};

    std::vector<std::unique_ptr<uint8_t[]>> blocks;  // tasks, associations, blockers
    size_t blockBytes = 0;
    std::map<uint32_t, TaskInfo> tasks;
    std::vector<Blocker> blockers;
    std::array<uint16_t, kBlipCount> blipVersions{};
};
World& W();

uint8_t* NewBlock(size_t size);  // zeroed, freed by Reset
bool IsLivePed(uint32_t address);
bool IsLiveVehicle(uint32_t address);
int PedIndexOfTaskManager(uint32_t manager);
void SetEntityPosition(uint32_t entity, FVec position);
void InitTaskVtable(std::array<uint32_t, kVtableSlots>& table);
void InitEntityVtable(std::array<uint32_t, kVtableSlots>& table);
// Whether some fake records its calls under this Host name.
bool RecordsCallsOf(const std::string& function);

// Function stubs and call sites, laid out by Reset.
void InstallCode();

}  // namespace fakegame::detail
