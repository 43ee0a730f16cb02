// Plain types for talking to the game: a position, the game's pool header and the objects the
// plug-in only ever holds pointers to. None of the object types is ever constructed; a pointer of
// one of them points into the game's memory and is read through the accessors of layout.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/core/point.h"

static_assert(sizeof(void*) == 4, "the game is a 32-bit process");

// Header of the ped, vehicle and entry/exit pools.
struct HostPool {
    uint8_t* objects;  // slot i lies at objects + i * stride
    uint8_t* flags;    // one byte per slot: negative as a signed byte = free, else bits 0..6 = generation
    int32_t size;      // number of slots
};
static_assert(offsetof(HostPool, objects) == 0x00);
static_assert(offsetof(HostPool, flags) == 0x04);
static_assert(offsetof(HostPool, size) == 0x08);

// Peds and vehicles are entities: a ped or vehicle pointer can be passed wherever an entity is taken.
struct HostEntity {};
struct HostPed : HostEntity {};
struct HostVehicle : HostEntity {};

struct HostMatrix;
struct HostTask;
struct HostTaskManager;
struct HostAnimAssociation;  // the object a secondary task holds at +0x08
struct HostEntryExitRecord;
struct HostPad;
struct HostWantedRecord;
struct HostCameraObject;
struct HostMenuManager;
struct HostAnimBlock;
struct HostAnimation;
struct HostSprite;
struct HostPathStore;
struct HostPathNode;
