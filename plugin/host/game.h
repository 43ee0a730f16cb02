// The game's functions and globals as typed calls, each named as the game names it. Arguments that
// the game takes but the plug-in always passes with the same value are filled in here (they are
// listed in each comment); the rest are the caller's.
#pragma once

#include <cstdint>

#include "plugin/host/addresses.h"
#include "plugin/host/layout.h"
#include "plugin/host/types.h"

// ---- Globals -----------------------------------------------------------------------------------
HOST_INLINE HostPool* HostPedPool() { return hostaddr::HostPedPool.get(); }
HOST_INLINE HostPool* HostVehiclePool() { return hostaddr::HostVehiclePool.get(); }
HOST_INLINE HostPool* HostEntryExitPool() { return hostaddr::HostEntryExitPool.get(); }
HOST_INLINE int32_t& HostEntryExitBusy() { return hostaddr::HostEntryExitBusy.get(); }
HOST_INLINE uint32_t& HostTalkLastTime() { return hostaddr::HostTalkLastTime.get(); }
HOST_INLINE HostPed*& HostTalkPartner() { return hostaddr::HostTalkPartner.get(); }
HOST_INLINE int32_t& HostTalkActive() { return hostaddr::HostTalkActive.get(); }
HOST_INLINE uint8_t HostStoryFlag() { return hostaddr::HostStoryFlag.get(); }
HOST_INLINE HostCameraObject* HostCamera() { return reinterpret_cast<HostCameraObject*>(hostaddr::HostCamera); }
HOST_INLINE Vec3 HostCameraPosition() { return hostaddr::HostCameraPosition.get(); }
HOST_INLINE uint8_t HostClockMinute() { return hostaddr::HostClockMinute.get(); }
HOST_INLINE uint8_t HostClockHour() { return hostaddr::HostClockHour.get(); }
HOST_INLINE uint8_t HostPauseFlagA() { return hostaddr::HostPauseFlagA.get(); }
HOST_INLINE uint8_t HostPauseFlagB() { return hostaddr::HostPauseFlagB.get(); }
HOST_INLINE uint32_t HostGameTimeMs() { return hostaddr::HostGameTimeMs.get(); }
HOST_INLINE HostPed* HostPlayerInfoPed() { return hostaddr::HostPlayerInfoPed.get(); }
HOST_INLINE int32_t& HostPlayerMoney() { return hostaddr::HostPlayerMoney.get(); }
HOST_INLINE uint8_t HostSfxVolume() { return hostaddr::HostSfxVolume.get(); }
HOST_INLINE uint8_t HostMenuActive() { return hostaddr::HostMenuActive.get(); }
HOST_INLINE uint8_t& HostStatsKeyFlag() { return hostaddr::HostStatsKeyFlag.get(); }
HOST_INLINE int32_t HostScreenWidth() { return hostaddr::HostScreenWidth.get(); }
HOST_INLINE int32_t HostScreenHeight() { return hostaddr::HostScreenHeight.get(); }
HOST_INLINE void* HostD3DDevice() { return hostaddr::HostD3DDevice.get(); }
// Base of the model state table (20 bytes per model), null while the game has none.
HOST_INLINE const uint8_t* HostModelStateTable() {
    return reinterpret_cast<const uint8_t*>(hostaddr::HostModelStateTable.read());
}
HOST_INLINE HostPathStore* HostPathNodeStore() {
    return reinterpret_cast<HostPathStore*>(hostaddr::HostPathNodeStore.read());
}
// The font state: 124 bytes, copied out and back around the plug-in's drawing.
HOST_INLINE uint8_t* HostFontState() { return reinterpret_cast<uint8_t*>(hostaddr::HostFontState); }
HOST_INLINE uint32_t& HostFontColour() { return hostoff::Field<uint32_t>(HostFontState(), hostoff::FontColour); }
HOST_INLINE float& HostFontScale() { return hostoff::Field<float>(HostFontState(), hostoff::FontScale); }
HOST_INLINE uint8_t& HostFontCentred() { return hostoff::Field<uint8_t>(HostFontState(), hostoff::FontCentred); }
HOST_INLINE uint8_t& HostFontRightAligned() {
    return hostoff::Field<uint8_t>(HostFontState(), hostoff::FontRightAligned);
}
// The 8-byte text key of a pause-menu row and the action byte right before it.
HOST_INLINE char* HostMenuRowKey(uint32_t page, uint32_t row) {
    return reinterpret_cast<char*>(hostaddr::HostMenuPageTable + page * hostoff::MenuPageStride +
                                   row * hostoff::MenuRowStride);
}
HOST_INLINE uint8_t& HostMenuRowAction(uint32_t page, uint32_t row) {
    return *reinterpret_cast<uint8_t*>(HostMenuRowKey(page, row) - 1);
}

// ---- Streaming and world -----------------------------------------------------------------------
// (model, 0)
HOST_INLINE void HostRequestModel(int32_t model) { hostaddr::HostRequestModel.get()(model, 0); }
HOST_INLINE void HostRequestAreaAt(const Vec3& point) { hostaddr::HostRequestAreaAt.get()(&point); }
HOST_INLINE void HostLoadAreaAt(const Vec3& point) { hostaddr::HostLoadAreaAt.get()(&point); }
HOST_INLINE bool HostIsStoryRunning() { return hostaddr::HostIsStoryRunning.get()() != 0; }
// (x, y, z, &found, 0). The height counts only when found is set and the value is finite.
HOST_INLINE float HostFindGroundZ(float x, float y, float z, bool& found) {
    uint8_t flag = 0;
    float height = hostaddr::HostFindGroundZ.get()(x, y, z, &flag, 0);
    found = flag != 0;
    return height;
}
// (centre, radius, ignore, 1, 1, 1, 1, 1, 0); null = the sphere is free.
HOST_INLINE HostEntity* HostFindBlockingEntity(const Vec3& centre, float radius, HostEntity* ignore) {
    return hostaddr::HostFindBlockingEntity.get()(centre.x, centre.y, centre.z, radius, ignore, 1, 1, 1, 1, 1, 0);
}
// (from, to, 1, b, 0, 1, 1, 0, 0); b is 1 for the camera's view, 0 for the spawn search.
HOST_INLINE bool HostIsLineClear(const Vec3& from, const Vec3& to, int32_t b) {
    return hostaddr::HostIsLineClear.get()(&from, &to, 1, b, 0, 1, 1, 0, 0) != 0;
}
HOST_INLINE int32_t HostGetRegionAt(const Vec3& point) { return hostaddr::HostGetRegionAt.get()(&point); }
HOST_INLINE float HostGetStat(uint32_t stat) { return hostaddr::HostGetStat.get()(stat); }

// ---- Player ------------------------------------------------------------------------------------
HOST_INLINE HostPed* HostGetPlayerPed() { return hostaddr::HostGetPlayerPed.get()(0); }
HOST_INLINE HostVehicle* HostGetPlayerVehicle() { return hostaddr::HostGetPlayerVehicle.get()(0, 0); }
HOST_INLINE HostWantedRecord* HostGetPlayerWanted() { return hostaddr::HostGetPlayerWanted.get()(0); }
HOST_INLINE HostPad* HostGetPad() { return hostaddr::HostGetPad.get()(0); }
HOST_INLINE void HostSetWantedLevel(HostWantedRecord* wanted, int32_t level) {
    hostaddr::HostSetWantedLevel.get()(wanted, level);
}

// ---- Clock and camera --------------------------------------------------------------------------
// (1)
HOST_INLINE void HostAdvanceGameDays() { hostaddr::HostAdvanceGameDays.get()(1); }
// (hour, minute, 0)
HOST_INLINE void HostSetGameClock(int32_t hour, int32_t minute) { hostaddr::HostSetGameClock.get()(hour, minute, 0); }
// direction 0 fades out to black, 1 back in.
HOST_INLINE void HostCameraFade(float seconds, int32_t direction) {
    hostaddr::HostCameraFade.get()(HostCamera(), seconds, direction);
}
HOST_INLINE void HostResetCamera() { hostaddr::HostResetCamera.get()(HostCamera()); }
// (world, &screen, &w, &h, 1, 1); false = not projectable. Screen x and y are pixels.
HOST_INLINE bool HostProjectToScreen(const Vec3& world, Vec3& screen, float& w, float& h) {
    return hostaddr::HostProjectToScreen.get()(&world, &screen, &w, &h, 1, 1) != 0;
}

// ---- Entities and peds -------------------------------------------------------------------------
HOST_INLINE void HostSetEntityHeading(HostEntity* entity, float radians) {
    hostaddr::HostSetEntityHeading.get()(entity, radians);
}
// Virtual slot 14: (position, 0).
HOST_INLINE void HostEntityTeleport(HostEntity* entity, const Vec3& position) {
    hostaddr::HostEntityTeleport.of(entity)(entity, position.x, position.y, position.z, 0);
}
// (ped, target, 1, 0)
HOST_INLINE void HostPedFaceEntity(HostPed* ped, HostEntity* target) {
    hostaddr::HostPedFaceEntity.get()(ped, target, 1, 0);
}
// (ped, 1800)
HOST_INLINE void HostPedSetFaceTime(HostPed* ped) { hostaddr::HostPedSetFaceTime.get()(ped, 1800); }
// Asked only for ped types 4 and above; true = the game holds the ped for its own use.
HOST_INLINE bool HostIsPedReserved(HostPed* ped) { return hostaddr::HostIsPedReserved.get()(ped) != 0; }
HOST_INLINE bool HostIsModelFemale(uint32_t model) { return hostaddr::HostIsModelFemale.get()(model) != 0; }
// (type, model, &position, 1); a ped of the ped pool, or null.
HOST_INLINE HostPed* HostCreatePed(uint32_t pedType, uint32_t model, const Vec3& position) {
    return hostaddr::HostCreatePed.get()(pedType, model, &position, 1);
}

// ---- Tasks -------------------------------------------------------------------------------------
HOST_INLINE HostTask* HostAllocTask(uint32_t size) {
    return static_cast<HostTask*>(hostaddr::HostAllocTask.get()(size));
}
// Virtual slot 4.
HOST_INLINE int32_t HostTaskGetType(HostTask* task) { return hostaddr::HostTaskGetType.of(task)(task); }
// (task, 0, gesture, 4.0, 0)
HOST_INLINE void HostConstructGestureTask(HostTask* task, int32_t gesture) {
    hostaddr::HostConstructGestureTask.get()(task, 0, gesture, 4.0f, 0);
}
// (task, animation, block, 0, 4.0, 3500, 0, 0, 0, 0)
HOST_INLINE void HostConstructAnimTask(HostTask* task, const char* animation, const char* block) {
    hostaddr::HostConstructAnimTask.get()(task, animation, block, 0, 4.0f, 3500, 0, 0, 0, 0);
}
// (task, target, ms, 0, 0, 100, 0)
HOST_INLINE void HostConstructAttackTask(HostTask* task, HostPed* target, int32_t ms) {
    hostaddr::HostConstructAttackTask.get()(task, target, ms, 0, 0, 100, 0);
}
// (task, ms, 0, 0, 4.0)
HOST_INLINE void HostConstructWaitTask(HostTask* task, int32_t ms) {
    hostaddr::HostConstructWaitTask.get()(task, ms, 0, 0, 4.0f);
}
// (task, 4000)
HOST_INLINE void HostConstructComplyTask(HostTask* task) { hostaddr::HostConstructComplyTask.get()(task, 4000); }
// (task, vehicle, 0, 0, 1, 0)
HOST_INLINE void HostConstructLeaveVehicleTask(HostTask* task, HostVehicle* vehicle) {
    hostaddr::HostConstructLeaveVehicleTask.get()(task, vehicle, 0, 0, 1, 0);
}
// (task, vehicle, seat, 1)
HOST_INLINE void HostConstructEnterAsPassengerTask(HostTask* task, HostVehicle* vehicle, int32_t seat) {
    hostaddr::HostConstructEnterAsPassengerTask.get()(task, vehicle, seat, 1);
}
// (task, threat, 1, 45.0, 15000, 1000, 1.0)
HOST_INLINE void HostConstructFleeTask(HostTask* task, HostPed* threat) {
    hostaddr::HostConstructFleeTask.get()(task, threat, 1, 45.0f, 15000, 1000, 1.0f);
}
// (task, 4, &point, 2.0, 3.0, 2.0, 0, -1, 1)
HOST_INLINE void HostConstructGoToPointTask(HostTask* task, const Vec3& point) {
    hostaddr::HostConstructGoToPointTask.get()(task, 4, &point, 2.0f, 3.0f, 2.0f, 0, -1, 1);
}
// (manager, task or null, 3, 0): installs the task in primary slot 3, or empties it.
HOST_INLINE void HostSetPrimaryTask(HostTaskManager* manager, HostTask* task) {
    hostaddr::HostSetPrimaryTask.get()(manager, task, HostPlugInPrimarySlot, 0);
}
// (manager, task or null, 4): the same for secondary slot 4.
HOST_INLINE void HostSetSecondaryTask(HostTaskManager* manager, HostTask* task) {
    hostaddr::HostSetSecondaryTask.get()(manager, task, HostPlugInSecondarySlot);
}
HOST_INLINE HostAnimBlock* HostFindAnimBlock(const char* block) { return hostaddr::HostFindAnimBlock.get()(block); }
HOST_INLINE HostAnimation* HostFindAnimation(const char* name, HostAnimBlock* block) {
    return hostaddr::HostFindAnimation.get()(name, block);
}

// ---- Radar blips -------------------------------------------------------------------------------
HOST_INLINE int32_t HostGetBlipIndex(int32_t handle) { return hostaddr::HostGetBlipIndex.get()(handle); }
// (4, point, 0, display, 0); display 2 or 3. -1 = no blip.
HOST_INLINE int32_t HostAddCoordBlip(const Vec3& point, int32_t display) {
    return hostaddr::HostAddCoordBlip.get()(4, point.x, point.y, point.z, 0, display, 0);
}
// (2, ped handle, 0, 3). -1 = no blip.
HOST_INLINE int32_t HostAddEntityBlip(int32_t pedHandle) { return hostaddr::HostAddEntityBlip.get()(2, pedHandle, 0, 3); }
HOST_INLINE void HostSetBlipColour(int32_t handle, int32_t colour) { hostaddr::HostSetBlipColour.get()(handle, colour); }
HOST_INLINE void HostSetBlipIcon(int32_t handle, int32_t icon) { hostaddr::HostSetBlipIcon.get()(handle, icon); }
// (handle, 1)
HOST_INLINE void HostSetBlipFlag(int32_t handle) { hostaddr::HostSetBlipFlag.get()(handle, 1); }
HOST_INLINE void HostRemoveBlip(int32_t handle) { hostaddr::HostRemoveBlip.get()(handle); }
HOST_INLINE void HostDrawRadarBlip(int32_t blipIndex, int32_t arg) { hostaddr::HostDrawRadarBlip.get()(blipIndex, arg); }
HOST_INLINE bool HostIsStatsKeyDown() { return hostaddr::HostIsStatsKeyDown.get()() != 0; }

// ---- Menu --------------------------------------------------------------------------------------
HOST_INLINE void HostMenuHandleInput(HostMenuManager* menu, int8_t direction, uint8_t* out, uint8_t select) {
    hostaddr::HostMenuHandleInput.get()(menu, direction, out, select);
}
HOST_INLINE void HostMenuDraw(HostMenuManager* menu, int32_t arg) { hostaddr::HostMenuDraw.get()(menu, arg); }

// ---- 2D drawing and text -----------------------------------------------------------------------
// rect = {left, bottom, right, top}; colour = R, G, B, A bytes.
HOST_INLINE void HostDrawRect(const float rect[4], const uint32_t* colour) { hostaddr::HostDrawRect.get()(rect, colour); }
HOST_INLINE void HostDrawSprite(HostSprite* sprite, const float rect[4], const uint32_t* colour) {
    hostaddr::HostDrawSprite.get()(sprite, rect, colour);
}
HOST_INLINE void HostSetFontScale(float x, float y) { hostaddr::HostSetFontScale.get()(x, y); }
HOST_INLINE void HostSetFontColour(uint32_t colour) { hostaddr::HostSetFontColour.get()(colour); }
HOST_INLINE void HostSetFontWrapX(float x) { hostaddr::HostSetFontWrapX.get()(x); }
// The ten text settings, applied in the order option 1 to 9, then the wrap edge. Fixed values:
// 1 (2), 2 (1), 3 (0, 0), 4 (0), 5 (1), 6 (0), 7 (0), 8 (0), 9 (255.0).
HOST_INLINE void HostSetFontOption1() { hostaddr::HostSetFontOption1.get()(2); }
HOST_INLINE void HostSetFontOption2() { hostaddr::HostSetFontOption2.get()(1); }
HOST_INLINE void HostSetFontOption3() { hostaddr::HostSetFontOption3.get()(0, 0); }
HOST_INLINE void HostSetFontOption4() { hostaddr::HostSetFontOption4.get()(0); }
HOST_INLINE void HostSetFontOption5() { hostaddr::HostSetFontOption5.get()(1); }
HOST_INLINE void HostSetFontOption6() { hostaddr::HostSetFontOption6.get()(0); }
HOST_INLINE void HostSetFontOption7() { hostaddr::HostSetFontOption7.get()(0); }
HOST_INLINE void HostSetFontOption8() { hostaddr::HostSetFontOption8.get()(0); }
HOST_INLINE void HostSetFontOption9() { hostaddr::HostSetFontOption9.get()(255.0f); }
// (text, 1, 0): width in the current font.
HOST_INLINE float HostGetTextWidth(const char* text) { return hostaddr::HostGetTextWidth.get()(text, 1, 0); }
HOST_INLINE void HostFlushText() { hostaddr::HostFlushText.get()(); }
HOST_INLINE void HostPrintText(float x, float y, const char* text) { hostaddr::HostPrintText.get()(x, y, text); }
