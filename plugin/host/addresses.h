// The game as a table of addresses: every function, method, virtual slot, global and redirected
// call site of gta_sa.exe 1.0 US that the plug-in uses, each address written once, each function
// with its calling convention in its type.
//
// Conventions of the game's compiler: plain functions are cdecl (the caller removes the arguments);
// methods are thiscall (the object in ECX, the callee removes the arguments). A bool result is one
// byte: only AL is defined, so every bool is declared as a u8 result and compared with zero. An f32
// result comes back on the FPU stack (the ordinary float return). A vec3 passed by value is three
// float arguments. Arguments narrower than 32 bits still take a full stack slot.
//
// Code above the host layer uses the wrappers of game.h, never these entries.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/host/types.h"

#define HOST_THISCALL __attribute__((thiscall))
#define HOST_INLINE [[gnu::always_inline]] inline

// A function or method of the game at a fixed address.
template <typename Fn>
struct HostFunction {
    uintptr_t address;
    HOST_INLINE Fn get() const { return reinterpret_cast<Fn>(address); }
};

// A slot of an object's virtual table (the table pointer is at +0x00 of the object).
template <typename Fn>
struct HostVirtual {
    uint32_t slot;
    HOST_INLINE Fn of(const void* object) const {
        const uintptr_t* table = *static_cast<const uintptr_t* const*>(object);
        return reinterpret_cast<Fn>(table[slot]);
    }
};

// A variable of the game at a fixed, naturally aligned address.
template <typename T>
struct HostGlobal {
    uintptr_t address;
    consteval HostGlobal(uintptr_t at) : address(at) {
        if (at % alignof(T) != 0) throw "a host global must be naturally aligned";
    }
    HOST_INLINE T& get() const { return *reinterpret_cast<T*>(address); }
};

// A 32-bit word that the game keeps inside its code (an operand of an instruction), so at an
// unaligned address: read with memcpy.
struct HostCodeWord {
    uintptr_t address;
    HOST_INLINE uint32_t read() const {
        uint32_t value;
        std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
        return value;
    }
};

using HostBool = uint8_t;  // a game bool: only AL is defined

namespace hostaddr {

// ---- Functions ---------------------------------------------------------------------------------
inline constexpr HostFunction<void (*)(int32_t model, int32_t flags)> HostRequestModel{0x4087E0};
inline constexpr HostFunction<void (*)(const Vec3* point)> HostRequestAreaAt{0x40ED80};
inline constexpr HostFunction<void (*)(const Vec3* point)> HostLoadAreaAt{0x40EB70};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostEntity* entity, float radians)> HostSetEntityHeading{
    0x43E0C0};
inline constexpr HostFunction<HostBool (*)()> HostIsStoryRunning{0x464D50};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostTask* task, int32_t ms)> HostConstructComplyTask{0x48E970};
inline constexpr HostFunction<HostAnimBlock* (*)(const char* block)> HostFindAnimBlock{0x4D3940};
inline constexpr HostFunction<HostAnimation* (*)(const char* name, HostAnimBlock* block)> HostFindAnimation{
    0x4D42F0};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostCameraObject* camera, float seconds, int32_t direction)>
    HostCameraFade{0x50AC20};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostCameraObject* camera)> HostResetCamera{0x50BAB0};
inline constexpr HostFunction<void (*)(int32_t days)> HostAdvanceGameDays{0x52D0B0};
inline constexpr HostFunction<void (*)(int32_t hour, int32_t minute, int32_t arg)> HostSetGameClock{0x52D150};
inline constexpr HostFunction<HostPad* (*)(int32_t player)> HostGetPad{0x53FB70};
inline constexpr HostFunction<float (*)(uint32_t stat)> HostGetStat{0x558E40};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostWantedRecord* wanted, int32_t level)> HostSetWantedLevel{
    0x562470};
inline constexpr HostFunction<float (*)(float x, float y, float z, uint8_t* found, int32_t arg)> HostFindGroundZ{
    0x5696C0};
inline constexpr HostFunction<HostEntity* (*)(float x, float y, float z, float radius, HostEntity* ignore,
                                              int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)>
    HostFindBlockingEntity{0x569E20};
inline constexpr HostFunction<HostBool (*)(const Vec3* from, const Vec3* to, int32_t a, int32_t b, int32_t c,
                                           int32_t d, int32_t e, int32_t f, int32_t g)>
    HostIsLineClear{0x56A490};
inline constexpr HostFunction<HostVehicle* (*)(int32_t player, int32_t arg)> HostGetPlayerVehicle{0x56E0D0};
inline constexpr HostFunction<HostPed* (*)(int32_t player)> HostGetPlayerPed{0x56E210};
inline constexpr HostFunction<HostWantedRecord* (*)(int32_t player)> HostGetPlayerWanted{0x56E230};
inline constexpr HostFunction<int32_t (*)(const Vec3* point)> HostGetRegionAt{0x572300};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostMenuManager* menu, int8_t direction, uint8_t* out,
                                                   uint8_t select)>
    HostMenuHandleInput{0x576FE0};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostMenuManager* menu, int32_t arg)> HostMenuDraw{0x5794A0};
inline constexpr HostFunction<int32_t (*)(int32_t handle)> HostGetBlipIndex{0x582870};
inline constexpr HostFunction<int32_t (*)(int32_t kind, float x, float y, float z, int32_t colour, int32_t display,
                                          int32_t arg)>
    HostAddCoordBlip{0x583820};
inline constexpr HostFunction<int32_t (*)(int32_t kind, int32_t pedHandle, int32_t colour, int32_t display)>
    HostAddEntityBlip{0x5839A0};
inline constexpr HostFunction<void (*)(int32_t handle, int32_t colour)> HostSetBlipColour{0x583AB0};
inline constexpr HostFunction<void (*)(int32_t handle, int32_t icon)> HostSetBlipIcon{0x583D70};
inline constexpr HostFunction<void (*)(int32_t handle, int32_t flag)> HostSetBlipFlag{0x583DB0};
inline constexpr HostFunction<void (*)(int32_t blipIndex, int32_t arg)> HostDrawRadarBlip{0x586D60};
inline constexpr HostFunction<void (*)(int32_t handle)> HostRemoveBlip{0x587CE0};
inline constexpr HostFunction<HostBool (*)()> HostIsStatsKeyDown{0x589650};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostPed* ped, HostEntity* target, int32_t a, int32_t b)>
    HostPedFaceEntity{0x5DEE40};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostPed* ped, int32_t ms)> HostPedSetFaceTime{0x5DF8D0};
inline constexpr HostFunction<HostBool (*)(HostPed* ped)> HostIsPedReserved{0x5F7F10};
inline constexpr HostFunction<HostBool (*)(uint32_t model)> HostIsModelFemale{0x611490};
inline constexpr HostFunction<HostPed* (*)(uint32_t pedType, uint32_t model, const Vec3* position, uint32_t arg)>
    HostCreatePed{0x612710};
inline constexpr HostFunction<void* (*)(uint32_t size)> HostAllocTask{0x61A5A0};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostTask* task, int32_t a, int32_t gesture, float blend,
                                                   int32_t b)>
    HostConstructGestureTask{0x61A8B0};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostTask* task, const char* animation, const char* block,
                                                   int32_t a, float blend, int32_t ms, int32_t b, int32_t c,
                                                   int32_t d, int32_t e)>
    HostConstructAnimTask{0x61A990};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostTask* task, HostPed* target, int32_t ms, int32_t a,
                                                   int32_t b, int32_t c, int32_t d)>
    HostConstructAttackTask{0x620E30};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostTask* task, int32_t ms, int32_t a, int32_t b, float blend)>
    HostConstructWaitTask{0x62F310};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostTask* task, HostVehicle* vehicle, int32_t a, int32_t b,
                                                   int32_t c, int32_t d)>
    HostConstructLeaveVehicleTask{0x63B8C0};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostTask* task, HostVehicle* vehicle, int32_t seat, int32_t a)>
    HostConstructEnterAsPassengerTask{0x640340};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostTask* task, HostPed* threat, int32_t a, float radius,
                                                   int32_t ms, int32_t b, float c)>
    HostConstructFleeTask{0x65C430};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostTask* task, int32_t mode, const Vec3* point, float a,
                                                   float b, float c, int32_t d, int32_t e, int32_t f)>
    HostConstructGoToPointTask{0x66EA30};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostTaskManager* manager, HostTask* task, int32_t slot,
                                                   int32_t arg)>
    HostSetPrimaryTask{0x681AF0};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostTaskManager* manager, HostTask* task, int32_t slot)>
    HostSetSecondaryTask{0x681B60};
inline constexpr HostFunction<HostBool (*)(const Vec3* world, Vec3* screen, float* w, float* h, int32_t a,
                                           int32_t b)>
    HostProjectToScreen{0x70CE30};
inline constexpr HostFunction<void (*)(float x, float y)> HostSetFontScale{0x719380};
inline constexpr HostFunction<void (*)(uint32_t value)> HostSetFontOption8{0x719420};
inline constexpr HostFunction<void (*)(uint32_t colour)> HostSetFontColour{0x719430};
inline constexpr HostFunction<void (*)(int32_t value)> HostSetFontOption1{0x719490};
inline constexpr HostFunction<void (*)(float x)> HostSetFontWrapX{0x7194D0};
inline constexpr HostFunction<void (*)(float value)> HostSetFontOption9{0x719500};
inline constexpr HostFunction<void (*)(int32_t value)> HostSetFontOption6{0x719570};
inline constexpr HostFunction<void (*)(int32_t value)> HostSetFontOption7{0x719590};
inline constexpr HostFunction<void (*)(int32_t value)> HostSetFontOption5{0x7195B0};
inline constexpr HostFunction<void (*)(int32_t a, int32_t b)> HostSetFontOption3{0x7195C0};
inline constexpr HostFunction<void (*)(int32_t value)> HostSetFontOption4{0x719600};
inline constexpr HostFunction<void (*)(int32_t value)> HostSetFontOption2{0x719610};
inline constexpr HostFunction<float (*)(const char* text, int32_t a, int32_t b)> HostGetTextWidth{0x71A0E0};
inline constexpr HostFunction<void (*)()> HostFlushText{0x71A210};
inline constexpr HostFunction<void (*)(float x, float y, const char* text)> HostPrintText{0x71A700};
inline constexpr HostFunction<void (*)(const float* rect, const uint32_t* colour)> HostDrawRect{0x727B60};
inline constexpr HostFunction<void(HOST_THISCALL*)(HostSprite* sprite, const float* rect, const uint32_t* colour)>
    HostDrawSprite{0x728350};

// ---- Virtual methods ---------------------------------------------------------------------------
inline constexpr HostVirtual<void(HOST_THISCALL*)(HostEntity* entity, float x, float y, float z, uint8_t arg)>
    HostEntityTeleport{14};
inline constexpr HostVirtual<int32_t(HOST_THISCALL*)(HostTask* task)> HostTaskGetType{4};

// ---- Globals and tables ------------------------------------------------------------------------
inline constexpr HostCodeWord HostModelStateTable{0x408B25};  // pointer to the model state table
inline constexpr HostCodeWord HostPathNodeStore{0x40CA27};    // pointer to the path node store
inline constexpr uintptr_t HostMenuPageTable = 0x8CE013;      // text key of page 0, row 0
inline constexpr HostGlobal<int32_t> HostEntryExitBusy{0x96A7CC};
inline constexpr HostGlobal<HostPool*> HostEntryExitPool{0x96A7D8};
inline constexpr HostGlobal<uint32_t> HostTalkLastTime{0x9691B4};
inline constexpr HostGlobal<HostPed*> HostTalkPartner{0x9691C0};
inline constexpr HostGlobal<int32_t> HostTalkActive{0x969A20};
inline constexpr HostGlobal<uint8_t> HostStoryFlag{0xB5F851};
inline constexpr uintptr_t HostCamera = 0xB6F028;  // the camera object itself
inline constexpr HostGlobal<Vec3> HostCameraPosition{0xB6F9CC};
inline constexpr HostGlobal<uint8_t> HostClockMinute{0xB70152};
inline constexpr HostGlobal<uint8_t> HostClockHour{0xB70153};
inline constexpr HostGlobal<HostPool*> HostPedPool{0xB74490};
inline constexpr HostGlobal<HostPool*> HostVehiclePool{0xB74494};
inline constexpr HostGlobal<uint8_t> HostPauseFlagA{0xB7CB48};
inline constexpr HostGlobal<uint8_t> HostPauseFlagB{0xB7CB49};
inline constexpr HostGlobal<uint32_t> HostGameTimeMs{0xB7CB84};
inline constexpr HostGlobal<HostPed*> HostPlayerInfoPed{0xB7CD98};
inline constexpr HostGlobal<int32_t> HostPlayerMoney{0xB7CE50};
inline constexpr HostGlobal<uint8_t> HostSfxVolume{0xBA6797};
inline constexpr HostGlobal<uint8_t> HostMenuActive{0xBA67A4};
inline constexpr HostGlobal<uint8_t> HostStatsKeyFlag{0xBAB1DE};
inline constexpr HostGlobal<int32_t> HostScreenWidth{0xC17044};
inline constexpr HostGlobal<int32_t> HostScreenHeight{0xC17048};
inline constexpr uintptr_t HostFontState = 0xC71A54;  // 124 bytes, fields in layout.h
inline constexpr HostGlobal<void*> HostD3DDevice{0xC97C28};

}  // namespace hostaddr

// ---- Version gate ------------------------------------------------------------------------------
inline constexpr uintptr_t HostImageBase = 0x400000;      // the executable's module handle
inline constexpr uintptr_t HostCodeSignature = 0x401000;  // u32 at the start of the code
inline constexpr uint32_t HostCodeSignatureValues[2] = {0x53EC8B55, 0x16197BE9};  // the two accepted builds

// ---- Redirected call sites ---------------------------------------------------------------------
// Each is a 5-byte near call (0xE8, signed 32-bit displacement). The expected target of a checked
// site is the address of the game function named beside it.
inline constexpr uintptr_t HostFrameCallSite = 0x53E981;     // per-frame update; target not checked
inline constexpr uintptr_t HostRenderCallSite = 0x53EBB1;    // frame drawing; target not checked
inline constexpr uintptr_t HostRestartCallSite = 0x748E48;   // restart path; target not checked
inline constexpr uintptr_t HostRadarBlipCallSites[2] = {0x588347, 0x588411};  // call HostDrawRadarBlip
inline constexpr uintptr_t HostRadarSpriteCallSite = 0x5860F7;                // calls HostDrawSprite
inline constexpr uintptr_t HostStatsKeyCallSite = 0x58FC45;                   // calls HostIsStatsKeyDown
inline constexpr uintptr_t HostMenuBackgroundCallSite = 0x57B9BB;             // calls HostDrawRect
inline constexpr uintptr_t HostMenuSpriteCallSite = 0x57B9FD;                 // calls HostDrawSprite
inline constexpr uintptr_t HostMenuTextCallSites[25] = {                      // call HostPrintText
    0x574001, 0x574313, 0x574DC1, 0x574E4D, 0x5750BA, 0x57511B, 0x575F89, 0x5764E7, 0x5791C4,
    0x579311, 0x579698, 0x579878, 0x57A1FA, 0x57A405, 0x57D9A1, 0x57DA52, 0x57DB00, 0x57EBAF,
    0x57EC9A, 0x57ED53, 0x57F737, 0x57F78C, 0x57F7CB, 0x57FAD1, 0x57FD5F};
inline constexpr uintptr_t HostMenuDrawCallSite = 0x57BA58;                   // calls HostMenuDraw
inline constexpr uintptr_t HostMenuInputCallSites[2] = {0x57B66F, 0x57B702};  // call HostMenuHandleInput
