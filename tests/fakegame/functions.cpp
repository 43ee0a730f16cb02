// The fake game's functions. Each sits behind a jump at the game function's address and has the
// game's convention: plain functions cdecl, methods thiscall (object in ECX, callee pops). Bool
// results are returned as 32-bit values with junk above AL, as the game's compiler leaves them.
// Every call is recorded; a method on the wrong object or a fixed argument with another value than
// the game's callers pass is recorded as a fault.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "fakegame/internal.h"

#define FAKE_THISCALL __attribute__((thiscall))

namespace fakegame {
namespace detail {
namespace {

std::string Hex(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", v);
    return buffer;
}

uint32_t A(int32_t v) { return static_cast<uint32_t>(v); }
uint32_t A(uint32_t v) { return v; }
uint32_t A(float v) { return Word(v); }

Call& Record(const char* function, std::initializer_list<uint32_t> args, uint32_t self = 0) {
    Game().calls.push_back({function, self, args, {}});
    return Game().calls.back();
}

void Expect(const char* function, bool ok, const char* what) {
    if (!ok) Fault(std::string(function) + ": " + what);
}

// A game bool: AL holds the value, the rest of EAX is whatever the game's code left there.
uint32_t Bool(bool value) {
    static const uint32_t junk[] = {0xFFFFFF00u, 0xABCDEF00u, 0x00000100u, 0x7F7F7F00u};
    static unsigned next = 0;
    return junk[next++ % 4] | (value ? 1u : 0u);
}

bool IsLiveEntity(uint32_t e) { return IsLivePed(e) || IsLiveVehicle(e); }

FVec ReadVec(uint32_t address) {
    FVec v;
    std::memcpy(&v, reinterpret_cast<const void*>(address), sizeof v);
    return v;
}

float Distance(FVec a, FVec b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int BlipIndexOf(int32_t handle) {
    const int index = handle & 0xFFFF;
    if (handle < 0 || index >= kBlipCount) return -1;
    const Blip& b = Game().blips[index];
    return b.active && b.handle == handle ? index : -1;
}

Blip* LiveBlip(const char* function, int32_t handle) {
    const int index = BlipIndexOf(handle);
    if (index < 0) {
        Fault(std::string(function) + ": no blip has handle " + std::to_string(handle));
        return nullptr;
    }
    return &Game().blips[index];
}

int32_t NewBlip(Blip blip) {
    State& g = Game();
    if (g.blipsFull) return -1;
    for (int i = 0; i < kBlipCount; ++i) {
        if (g.blips[i].active) continue;
        W().blipVersions[i] = static_cast<uint16_t>(W().blipVersions[i] + 1);
        blip.active = true;
        blip.handle = static_cast<int32_t>(i | (W().blipVersions[i] << 16));
        g.blips[i] = blip;
        return blip.handle;
    }
    return -1;
}

// ---- Frame, render, restart (what the three argument-less sites call) ----------------------------
__attribute__((force_align_arg_pointer)) void GameProcess() { ++Game().frameCalls; }
__attribute__((force_align_arg_pointer)) void GameRender() { ++Game().renderCalls; }
__attribute__((force_align_arg_pointer)) void GameRestart() { ++Game().restartCalls; }

// ---- Streaming and world -------------------------------------------------------------------------
void RequestModel(int32_t model, int32_t flags) {
    Record("HostRequestModel", {A(model), A(flags)});
    Expect("HostRequestModel", flags == 0, "flags must be 0");
    Game().modelRequests.push_back(model);
    if (Game().loadModelsOnRequest && model >= 0 && model < 20000) SetModelLoaded(model, true);
}

void RequestAreaAt(uint32_t point) {
    FVec p = ReadVec(point);
    Record("HostRequestAreaAt", {A(p.x), A(p.y), A(p.z)});
}

void LoadAreaAt(uint32_t point) {
    FVec p = ReadVec(point);
    Record("HostLoadAreaAt", {A(p.x), A(p.y), A(p.z)});
}

FAKE_THISCALL void SetEntityHeading(uint32_t self, float radians) {
    Record("HostSetEntityHeading", {A(radians)}, self);
    if (!IsLiveEntity(self)) return Fault("HostSetEntityHeading: not an entity " + Hex(self));
    const uint32_t matrix = Mem<uint32_t>(self + ent::Matrix);
    if (matrix != 0) {
        Mem<float>(matrix + ent::MatrixForwardX) = -std::sin(radians);
        Mem<float>(matrix + ent::MatrixForwardY) = std::cos(radians);
    }
}

uint32_t IsStoryRunning() {
    Record("HostIsStoryRunning", {});
    return Bool(Game().storyRunning);
}

uint32_t FindAnimBlock(const char* name) {
    Record("HostFindAnimBlock", {Word(name)}).text = name ? name : "";
    return name != nullptr && std::strcmp(name, "FOOD") == 0 ? FoodAnimBlockAddress() : 0;
}

uint32_t FindAnimation(const char* name, uint32_t block) {
    Record("HostFindAnimation", {Word(name), block}).text = name ? name : "";
    const bool known = name != nullptr && std::strcmp(name, "EAT_Burger") == 0 && block == FoodAnimBlockAddress();
    return known ? Word(W().eatAnimation) : 0;
}

uint32_t GetRegionAt(uint32_t point) {
    FVec p = ReadVec(point);
    Record("HostGetRegionAt", {A(p.x), A(p.y), A(p.z)});
    return Game().regionAt ? static_cast<uint32_t>(Game().regionAt(p)) : 0;
}

float GetStat(uint32_t stat) {
    Record("HostGetStat", {stat});
    auto it = Game().stats.find(stat);
    return it == Game().stats.end() ? 0.0f : it->second;
}

float FindGroundZ(float x, float y, float z, uint8_t* found, int32_t arg) {
    Record("HostFindGroundZ", {A(x), A(y), A(z), Word(found), A(arg)});
    Expect("HostFindGroundZ", arg == 0, "last argument must be 0");
    float height = 0.0f;
    const bool hit = Game().groundAt ? Game().groundAt(x, y, z, height) : true;
    if (found != nullptr) *found = hit ? 1 : 0;
    else Fault("HostFindGroundZ: null found pointer");
    return height;
}

uint32_t FindBlockingEntity(float x, float y, float z, float radius, uint32_t ignore, int32_t a, int32_t b,
                            int32_t c, int32_t d, int32_t e, int32_t f) {
    Record("HostFindBlockingEntity", {A(x), A(y), A(z), A(radius), ignore, A(a), A(b), A(c), A(d), A(e), A(f)});
    Expect("HostFindBlockingEntity", a == 1 && b == 1 && c == 1 && d == 1 && e == 1 && f == 0,
           "flags must be 1, 1, 1, 1, 1, 0");
    const FVec centre{x, y, z};
    for (const Blocker& blocker : W().blockers) {
        if (Distance(centre, blocker.centre) < radius + blocker.radius) return blocker.entity;
    }
    for (int i = 0; i < pool::PedCapacity; ++i) {
        const uint32_t p = PedAddress(i);
        if (p == ignore || !IsLivePed(p)) continue;
        if (Distance(centre, EntityPositionOf(p)) < radius + 0.5f) return p;
    }
    for (int i = 0; i < pool::VehicleCapacity; ++i) {
        const uint32_t v = VehicleAddress(i);
        if (v == ignore || !IsLiveVehicle(v)) continue;
        if (Distance(centre, EntityPositionOf(v)) < radius + 2.0f) return v;
    }
    return 0;
}

uint32_t IsLineClear(uint32_t from, uint32_t to, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                     int32_t g) {
    const FVec p = ReadVec(from), q = ReadVec(to);
    Record("HostIsLineClear", {A(p.x), A(p.y), A(p.z), A(q.x), A(q.y), A(q.z), A(a), A(b), A(c), A(d), A(e), A(f),
                               A(g)});
    Expect("HostIsLineClear", a == 1 && c == 0 && d == 1 && e == 1 && f == 0 && g == 0,
           "flags must be 1, b, 0, 1, 1, 0, 0");
    Expect("HostIsLineClear", b == 0 || b == 1, "b must be 0 or 1");
    return Bool(Game().lineClear ? Game().lineClear(p, q, b) : true);
}

// ---- Player --------------------------------------------------------------------------------------------
uint32_t GetPlayerVehicle(int32_t player, int32_t arg) {
    Record("HostGetPlayerVehicle", {A(player), A(arg)});
    Expect("HostGetPlayerVehicle", player == 0 && arg == 0, "arguments must be 0, 0");
    if ((PedField<uint8_t>(kPlayerSlot, ped::StateFlags) & 0x01) == 0) return 0;
    return PedField<uint32_t>(kPlayerSlot, ped::Vehicle);
}

uint32_t GetPlayerPed(int32_t player) {
    Record("HostGetPlayerPed", {A(player)});
    Expect("HostGetPlayerPed", player == 0, "player must be 0");
    return Game().noPlayerPed ? 0 : PedAddress(kPlayerSlot);
}

uint32_t GetPlayerWanted(int32_t player) {
    Record("HostGetPlayerWanted", {A(player)});
    Expect("HostGetPlayerWanted", player == 0, "player must be 0");
    return WantedAddress();
}

uint32_t GetPad(int32_t player) {
    Record("HostGetPad", {A(player)});
    Expect("HostGetPad", player == 0, "player must be 0");
    return PadAddress();
}

FAKE_THISCALL void SetWantedLevel(uint32_t self, int32_t level) {
    Record("HostSetWantedLevel", {A(level)}, self);
    if (self != WantedAddress()) return Fault("HostSetWantedLevel: not the wanted record " + Hex(self));
    Game().wantedLevels.push_back(level);
    Mem<uint32_t>(self + 0x2C) = static_cast<uint32_t>(level);
}

// ---- Clock and camera ----------------------------------------------------------------------------------
void AdvanceGameDays(int32_t days) {
    Record("HostAdvanceGameDays", {A(days)});
    Expect("HostAdvanceGameDays", days == 1, "days must be 1");
    Game().daysAdvanced += days;
}

void SetGameClock(int32_t hour, int32_t minute, int32_t arg) {
    Record("HostSetGameClock", {A(hour), A(minute), A(arg)});
    Expect("HostSetGameClock", arg == 0, "last argument must be 0");
    Expect("HostSetGameClock", hour >= 0 && hour < 24 && minute >= 0 && minute < 60, "time out of range");
    Game().clockSets.push_back({hour, minute});
    SetClock(hour, minute);
}

FAKE_THISCALL void CameraFade(uint32_t self, float seconds, int32_t direction) {
    Record("HostCameraFade", {A(seconds), A(direction)}, self);
    if (self != at::Camera) return Fault("HostCameraFade: not the camera " + Hex(self));
    Expect("HostCameraFade", direction == 0 || direction == 1, "direction must be 0 or 1");
    Game().fades.push_back({seconds, direction});
}

FAKE_THISCALL void ResetCamera(uint32_t self) {
    Record("HostResetCamera", {}, self);
    if (self != at::Camera) return Fault("HostResetCamera: not the camera " + Hex(self));
    ++Game().cameraResets;
}

uint32_t ProjectToScreen(uint32_t world, uint32_t screen, uint32_t w, uint32_t h, int32_t a, int32_t b) {
    const FVec p = ReadVec(world);
    Record("HostProjectToScreen", {A(p.x), A(p.y), A(p.z), A(a), A(b)});
    Expect("HostProjectToScreen", a == 1 && b == 1, "flags must be 1, 1");
    if (screen == 0 || w == 0 || h == 0) {
        Fault("HostProjectToScreen: null output");
        return Bool(false);
    }
    FVec out;
    bool ok;
    if (Game().project) {
        ok = Game().project(p, out);
    } else {
        const FVec camera = Mem<FVec>(at::CameraPosition);
        ok = p.y > camera.y;
        out = {Mem<int32_t>(at::ScreenWidth) / 2.0f + 10.0f * (p.x - camera.x),
               Mem<int32_t>(at::ScreenHeight) / 2.0f - 10.0f * (p.z - camera.z), p.y - camera.y};
    }
    Mem<FVec>(screen) = out;
    Mem<float>(w) = 10.0f;
    Mem<float>(h) = 10.0f;
    return Bool(ok);
}

// ---- Menu ------------------------------------------------------------------------------------------------
FAKE_THISCALL void MenuHandleInput(uint32_t self, int8_t direction, uint8_t* out, uint8_t select) {
    Record("HostMenuHandleInput", {A(static_cast<int32_t>(direction)), Word(out), A(static_cast<uint32_t>(select))},
           self);
    if (self != at::MenuManager) Fault("HostMenuHandleInput: not the menu manager " + Hex(self));
}

FAKE_THISCALL void MenuDraw(uint32_t self, int32_t arg) {
    Record("HostMenuDraw", {A(arg)}, self);
    if (self != at::MenuManager) Fault("HostMenuDraw: not the menu manager " + Hex(self));
}

// ---- Blips -----------------------------------------------------------------------------------------------
int32_t GetBlipIndex(int32_t handle) {
    Record("HostGetBlipIndex", {A(handle)});
    return BlipIndexOf(handle);
}

int32_t AddCoordBlip(int32_t kind, float x, float y, float z, int32_t colour, int32_t display, int32_t arg) {
    Record("HostAddCoordBlip", {A(kind), A(x), A(y), A(z), A(colour), A(display), A(arg)});
    Expect("HostAddCoordBlip", kind == 4 && colour == 0 && arg == 0, "arguments must be 4, point, 0, display, 0");
    Expect("HostAddCoordBlip", display == 2 || display == 3, "display must be 2 or 3");
    Blip blip;
    blip.point = {x, y, z};
    blip.display = display;
    const int32_t handle = NewBlip(blip);
    Game().blipEvents.push_back({BlipEvent::Op::AddCoord, handle, display});
    return handle;
}

int32_t AddEntityBlip(int32_t kind, int32_t pedHandle, int32_t colour, int32_t display) {
    Record("HostAddEntityBlip", {A(kind), A(pedHandle), A(colour), A(display)});
    Expect("HostAddEntityBlip", kind == 2 && colour == 0 && display == 3, "arguments must be 2, handle, 0, 3");
    const int index = pedHandle >> 8;
    const bool live = pedHandle >= 0 && index < pool::PedCapacity && static_cast<int8_t>(PedSlotFlag(index)) >= 0 &&
                      (PedSlotFlag(index) & 0x7F) == (pedHandle & 0xFF);
    if (!live) {
        Fault("HostAddEntityBlip: ped handle " + Hex(static_cast<uint32_t>(pedHandle)) + " names no live ped");
        return -1;
    }
    Blip blip;
    blip.onEntity = true;
    blip.pedHandle = pedHandle;
    blip.display = display;
    const int32_t handle = NewBlip(blip);
    Game().blipEvents.push_back({BlipEvent::Op::AddEntity, handle, pedHandle});
    return handle;
}

void SetBlipColour(int32_t handle, int32_t colour) {
    Record("HostSetBlipColour", {A(handle), A(colour)});
    Game().blipEvents.push_back({BlipEvent::Op::Colour, handle, colour});
    if (Blip* b = LiveBlip("HostSetBlipColour", handle)) b->colour = colour;
}

void SetBlipIcon(int32_t handle, int32_t icon) {
    Record("HostSetBlipIcon", {A(handle), A(icon)});
    Game().blipEvents.push_back({BlipEvent::Op::Icon, handle, icon});
    if (Blip* b = LiveBlip("HostSetBlipIcon", handle)) b->icon = icon;
}

void SetBlipFlag(int32_t handle, int32_t flag) {
    Record("HostSetBlipFlag", {A(handle), A(flag)});
    Expect("HostSetBlipFlag", flag == 1, "flag must be 1");
    Game().blipEvents.push_back({BlipEvent::Op::Flag, handle, flag});
    if (Blip* b = LiveBlip("HostSetBlipFlag", handle)) b->flag = flag;
}

void DrawRadarBlip(int32_t index, int32_t arg) { Record("HostDrawRadarBlip", {A(index), A(arg)}); }

void RemoveBlip(int32_t handle) {
    Record("HostRemoveBlip", {A(handle)});
    Expect("HostRemoveBlip", handle != -1, "called with -1");
    Game().blipEvents.push_back({BlipEvent::Op::Remove, handle, 0});
    const int index = BlipIndexOf(handle);
    if (index >= 0) Game().blips[index].active = false;
}

uint32_t IsStatsKeyDown() {
    Record("HostIsStatsKeyDown", {});
    return Bool(Game().statsKeyDown);
}

// ---- Peds ------------------------------------------------------------------------------------------------
FAKE_THISCALL void PedFaceEntity(uint32_t self, uint32_t target, int32_t a, int32_t b) {
    Record("HostPedFaceEntity", {target, A(a), A(b)}, self);
    if (!IsLivePed(self)) return Fault("HostPedFaceEntity: not a ped " + Hex(self));
    Expect("HostPedFaceEntity", IsLiveEntity(target), "target is not an entity");
    Expect("HostPedFaceEntity", a == 1 && b == 0, "arguments must be target, 1, 0");
}

FAKE_THISCALL void PedSetFaceTime(uint32_t self, int32_t ms) {
    Record("HostPedSetFaceTime", {A(ms)}, self);
    if (!IsLivePed(self)) return Fault("HostPedSetFaceTime: not a ped " + Hex(self));
    Expect("HostPedSetFaceTime", ms == 1800, "time must be 1800");
}

uint32_t IsPedReserved(uint32_t pedAddress) {
    Record("HostIsPedReserved", {pedAddress});
    const int index = PedIndexOf(pedAddress);
    if (index < 0 || !IsLivePed(pedAddress)) {
        Fault("HostIsPedReserved: not a ped " + Hex(pedAddress));
        return Bool(false);
    }
    return Bool(W().pedReserved[index]);
}

uint32_t IsModelFemale(uint32_t model) {
    Record("HostIsModelFemale", {model});
    return Bool(model < Game().femaleModel.size() && Game().femaleModel[model]);
}

uint32_t CreatePed(uint32_t pedType, uint32_t model, uint32_t position, uint32_t arg) {
    const FVec p = ReadVec(position);
    Record("HostCreatePed", {pedType, model, A(p.x), A(p.y), A(p.z), arg});
    Expect("HostCreatePed", arg == 1, "last argument must be 1");
    int index = -1;
    if (model >= 20000 || ModelStateTable()[model * 20 + 0x10] != 1) {
        Fault("HostCreatePed: model " + std::to_string(model) + " is not loaded");
    } else if (!Game().failCreatePed) {
        PedSpec desc;
        desc.type = pedType;
        desc.model = static_cast<int16_t>(model);
        desc.position = p;
        index = AddPed(desc);
    }
    Game().spawns.push_back({pedType, model, p, index});
    if (index < 0) return 0;
    return PedAddress(index) + (Game().createPedOffSlot ? 8 : 0);
}

// ---- Tasks -----------------------------------------------------------------------------------------------
uint32_t AllocTask(uint32_t size) {
    Record("HostAllocTask", {size});
    if (Game().failAllocTask) return 0;
    if (size == 0 || size > 0x400) {
        Fault("HostAllocTask: odd size " + std::to_string(size));
        return 0;
    }
    uint8_t* block = NewBlock(size);
    TaskInfo info;
    info.address = Word(block);
    info.size = size;
    W().tasks[info.address] = info;
    return info.address;
}

TaskInfo* Construct(const char* function, uint32_t self, uint32_t size, int32_t type, std::vector<uint32_t> args) {
    Game().calls.push_back({function, self, args, {}});
    auto it = W().tasks.find(self);
    if (it == W().tasks.end()) {
        Fault(std::string(function) + ": " + Hex(self) + " was not allocated by HostAllocTask");
        return nullptr;
    }
    TaskInfo& info = it->second;
    if (info.size < size) {
        Fault(std::string(function) + ": task of " + std::to_string(info.size) + " bytes, needs " +
              std::to_string(size));
        return nullptr;
    }
    if (info.type != -1) Fault(std::string(function) + ": task built twice");
    Mem<uint32_t>(self) = Word(W().taskVtable.data());
    info.type = type;
    info.constructor = function;
    info.args = std::move(args);
    return &info;
}

void AttachAssociation(TaskInfo* info) {
    if (info == nullptr) return;
    uint8_t* association = NewBlock(0x40);
    std::memcpy(association + task::AssociationFlags, "\x02\x00", 2);
    info->association = Word(association);
    Mem<uint32_t>(info->address + task::Association) = info->association;
}

FAKE_THISCALL void ConstructGestureTask(uint32_t self, int32_t a, int32_t gesture, float blend, int32_t b) {
    TaskInfo* info = Construct("HostConstructGestureTask", self, 0x20, task::Gesture, {A(a), A(gesture), A(blend), A(b)});
    Expect("HostConstructGestureTask", a == 0 && blend == 4.0f && b == 0, "arguments must be 0, gesture, 4.0, 0");
    AttachAssociation(info);
}

FAKE_THISCALL void ConstructAnimTask(uint32_t self, const char* animation, const char* block, int32_t a, float blend,
                                     int32_t ms, int32_t b, int32_t c, int32_t d, int32_t e) {
    TaskInfo* info = Construct("HostConstructAnimTask", self, 0x64, task::Anim,
                               {Word(animation), Word(block), A(a), A(blend), A(ms), A(b), A(c), A(d), A(e)});
    Expect("HostConstructAnimTask", animation != nullptr && block != nullptr, "null names");
    Expect("HostConstructAnimTask", a == 0 && blend == 4.0f && ms == 3500 && b == 0 && c == 0 && d == 0 && e == 0,
           "arguments must be names, 0, 4.0, 3500, 0, 0, 0, 0");
    if (animation != nullptr && block != nullptr) Game().calls.back().text = std::string(animation) + "," + block;
    AttachAssociation(info);
}

FAKE_THISCALL void ConstructAttackTask(uint32_t self, uint32_t target, int32_t ms, int32_t a, int32_t b, int32_t c,
                                       int32_t d) {
    Construct("HostConstructAttackTask", self, 0x38, task::Attack, {target, A(ms), A(a), A(b), A(c), A(d)});
    Expect("HostConstructAttackTask", IsLivePed(target), "target is not a ped");
    Expect("HostConstructAttackTask", a == 0 && b == 0 && c == 100 && d == 0, "arguments must be target, ms, 0, 0, 100, 0");
}

FAKE_THISCALL void ConstructWaitTask(uint32_t self, int32_t ms, int32_t a, int32_t b, float blend) {
    Construct("HostConstructWaitTask", self, 0x20, task::Wait, {A(ms), A(a), A(b), A(blend)});
    Expect("HostConstructWaitTask", a == 0 && b == 0 && blend == 4.0f, "arguments must be ms, 0, 0, 4.0");
}

FAKE_THISCALL void ConstructComplyTask(uint32_t self, int32_t ms) {
    Construct("HostConstructComplyTask", self, 0x34, task::Comply, {A(ms)});
    Expect("HostConstructComplyTask", ms == 4000, "time must be 4000");
}

FAKE_THISCALL void ConstructLeaveVehicleTask(uint32_t self, uint32_t vehicle, int32_t a, int32_t b, int32_t c,
                                             int32_t d) {
    Construct("HostConstructLeaveVehicleTask", self, 0x34, task::LeaveVehicle, {vehicle, A(a), A(b), A(c), A(d)});
    Expect("HostConstructLeaveVehicleTask", IsLiveVehicle(vehicle), "not a vehicle");
    Expect("HostConstructLeaveVehicleTask", a == 0 && b == 0 && c == 1 && d == 0,
           "arguments must be vehicle, 0, 0, 1, 0");
}

FAKE_THISCALL void ConstructEnterAsPassengerTask(uint32_t self, uint32_t vehicle, int32_t seat, int32_t a) {
    Construct("HostConstructEnterAsPassengerTask", self, 0x50, task::EnterAsPassenger, {vehicle, A(seat), A(a)});
    Expect("HostConstructEnterAsPassengerTask", IsLiveVehicle(vehicle), "not a vehicle");
    Expect("HostConstructEnterAsPassengerTask", seat >= 0 && seat < 8 && a == 1, "arguments must be vehicle, seat, 1");
}

FAKE_THISCALL void ConstructFleeTask(uint32_t self, uint32_t threat, int32_t a, float radius, int32_t ms, int32_t b,
                                     float c) {
    Construct("HostConstructFleeTask", self, 0x40, task::Flee, {threat, A(a), A(radius), A(ms), A(b), A(c)});
    Expect("HostConstructFleeTask", IsLivePed(threat), "threat is not a ped");
    Expect("HostConstructFleeTask", a == 1 && radius == 45.0f && ms == 15000 && b == 1000 && c == 1.0f,
           "arguments must be threat, 1, 45.0, 15000, 1000, 1.0");
}

FAKE_THISCALL void ConstructGoToPointTask(uint32_t self, int32_t mode, uint32_t point, float a, float b, float c,
                                          int32_t d, int32_t e, int32_t f) {
    const FVec p = ReadVec(point);
    Construct("HostConstructGoToPointTask", self, 0x60, task::GoToPoint,
              {A(mode), A(p.x), A(p.y), A(p.z), A(a), A(b), A(c), A(d), A(e), A(f)});
    Expect("HostConstructGoToPointTask",
           mode == 4 && a == 2.0f && b == 3.0f && c == 2.0f && d == 0 && e == -1 && f == 1,
           "arguments must be 4, point, 2.0, 3.0, 2.0, 0, -1, 1");
}

void SetTaskSlot(const char* function, uint32_t manager, uint32_t base, int32_t slot, uint32_t taskAddress,
                 bool secondary) {
    const int pedIndex = PedIndexOfTaskManager(manager);
    if (pedIndex < 0) return Fault(std::string(function) + ": not a task manager " + Hex(manager));
    if (slot < 0 || slot > 4) return Fault(std::string(function) + ": slot " + std::to_string(slot));
    if (taskAddress != 0) {
        const TaskInfo* info = FindTask(taskAddress);
        if (info == nullptr || info->type == -1) {
            return Fault(std::string(function) + ": " + Hex(taskAddress) + " is not a built task");
        }
    }
    const uint32_t slotAddress = manager + base + 4 * static_cast<uint32_t>(slot);
    Game().taskEvents.push_back({pedIndex, secondary, slot, taskAddress, Mem<uint32_t>(slotAddress)});
    Mem<uint32_t>(slotAddress) = taskAddress;
}

FAKE_THISCALL void SetPrimaryTask(uint32_t self, uint32_t taskAddress, int32_t slot, int32_t arg) {
    Record("HostSetPrimaryTask", {taskAddress, A(slot), A(arg)}, self);
    Expect("HostSetPrimaryTask", arg == 0, "last argument must be 0");
    SetTaskSlot("HostSetPrimaryTask", self, ped::PrimarySlots, slot, taskAddress, false);
}

FAKE_THISCALL void SetSecondaryTask(uint32_t self, uint32_t taskAddress, int32_t slot) {
    Record("HostSetSecondaryTask", {taskAddress, A(slot)}, self);
    SetTaskSlot("HostSetSecondaryTask", self, ped::SecondarySlots, slot, taskAddress, true);
}

// ---- Virtual methods -------------------------------------------------------------------------------------
FAKE_THISCALL void EntityTeleport(uint32_t self, float x, float y, float z, uint8_t arg) {
    Record("HostEntityTeleport", {A(x), A(y), A(z), A(static_cast<uint32_t>(arg))}, self);
    if (!IsLiveEntity(self)) return Fault("HostEntityTeleport: not an entity " + Hex(self));
    Expect("HostEntityTeleport", arg == 0, "last argument must be 0");
    SetEntityPosition(self, {x, y, z});
    Game().teleports.push_back({self, {x, y, z}});
}

FAKE_THISCALL int32_t TaskGetType(uint32_t self) {
    Record("HostTaskGetType", {}, self);
    const TaskInfo* info = FindTask(self);
    if (info == nullptr || info->type == -1) {
        Fault("HostTaskGetType: not a built task " + Hex(self));
        return -1;
    }
    return info->type;
}

template <int Slot>
FAKE_THISCALL void UnexpectedVirtual(uint32_t self) {
    Fault("virtual slot " + std::to_string(Slot) + " called on " + Hex(self));
}

template <size_t... Slots>
void FillTraps(std::array<uint32_t, kVtableSlots>& table, std::index_sequence<Slots...>) {
    ((table[Slots] = Word(reinterpret_cast<const void*>(&UnexpectedVirtual<static_cast<int>(Slots)>))), ...);
}

// ---- Text and 2D drawing ---------------------------------------------------------------------------------
void SetFontScale(float x, float y) {
    Record("HostSetFontScale", {A(x), A(y)});
    Mem<float>(at::FontState + font::ScaleX) = x;
    Mem<float>(at::FontState + font::ScaleY) = y;
}
void SetFontColour(uint32_t colour) {
    Record("HostSetFontColour", {colour});
    Mem<uint32_t>(at::FontState + font::Colour) = colour;
}
void SetFontWrapX(float x) { Record("HostSetFontWrapX", {A(x)}); }
void SetFontOption1(int32_t v) {
    Record("HostSetFontOption1", {A(v)});
    Expect("HostSetFontOption1", v == 2, "value must be 2");
}
void SetFontOption2(int32_t v) {
    Record("HostSetFontOption2", {A(v)});
    Expect("HostSetFontOption2", v == 1, "value must be 1");
}
void SetFontOption3(int32_t a, int32_t b) {
    Record("HostSetFontOption3", {A(a), A(b)});
    Expect("HostSetFontOption3", a == 0 && b == 0, "values must be 0, 0");
}
void SetFontOption4(int32_t v) {
    Record("HostSetFontOption4", {A(v)});
    Expect("HostSetFontOption4", v == 0, "value must be 0");
}
void SetFontOption5(int32_t v) {
    Record("HostSetFontOption5", {A(v)});
    Expect("HostSetFontOption5", v == 1, "value must be 1");
}
void SetFontOption6(int32_t v) {
    Record("HostSetFontOption6", {A(v)});
    Expect("HostSetFontOption6", v == 0, "value must be 0");
}
void SetFontOption7(int32_t v) {
    Record("HostSetFontOption7", {A(v)});
    Expect("HostSetFontOption7", v == 0, "value must be 0");
}
void SetFontOption8(uint32_t v) {
    Record("HostSetFontOption8", {v});
    Expect("HostSetFontOption8", v == 0, "value must be 0");
}
void SetFontOption9(float v) {
    Record("HostSetFontOption9", {A(v)});
    Expect("HostSetFontOption9", v == 255.0f, "value must be 255.0");
}

float GetTextWidth(const char* text, int32_t a, int32_t b) {
    Record("HostGetTextWidth", {Word(text), A(a), A(b)});
    Expect("HostGetTextWidth", a == 1 && b == 0, "arguments must be text, 1, 0");
    if (text == nullptr) {
        Fault("HostGetTextWidth: null text");
        return 0.0f;
    }
    return static_cast<float>(std::strlen(text)) * 10.0f * Mem<float>(at::FontState + font::ScaleX);
}

void FlushText() { Record("HostFlushText", {}); }

void PrintText(float x, float y, const char* text) {
    Record("HostPrintText", {A(x), A(y), Word(text)}).text = text ? text : "";
    if (text == nullptr) return Fault("HostPrintText: null text");
    Game().prints.push_back({x, y, text, Mem<uint32_t>(at::FontState + font::Colour),
                             Mem<float>(at::FontState + font::ScaleX), Mem<float>(at::FontState + font::ScaleY)});
}

void DrawRect(const float* rect, const uint32_t* colour) {
    Record("HostDrawRect", {Word(rect), Word(colour)});
    if (rect == nullptr || colour == nullptr) return Fault("HostDrawRect: null argument");
    Game().rects.push_back({{rect[0], rect[1], rect[2], rect[3]}, *colour});
}

FAKE_THISCALL void DrawSprite(uint32_t self, const float* rect, const uint32_t* colour) {
    Record("HostDrawSprite", {Word(rect), Word(colour)}, self);
    if (self == 0) Fault("HostDrawSprite: null sprite");
    if (rect == nullptr || colour == nullptr) return Fault("HostDrawSprite: null argument");
    Game().sprites.push_back({self, {rect[0], rect[1], rect[2], rect[3]}, *colour});
}

// ---- Layout ----------------------------------------------------------------------------------------------
template <typename Fn>
const void* Code(Fn fn) {
    return reinterpret_cast<const void*>(fn);
}

struct Stub {
    uint32_t address;
    const void* fake;
};

const Stub kStubs[] = {
    {0x4087E0, Code(&RequestModel)},
    {0x40ED80, Code(&RequestAreaAt)},
    {0x40EB70, Code(&LoadAreaAt)},
    {0x43E0C0, Code(&SetEntityHeading)},
    {0x464D50, Code(&IsStoryRunning)},
    {0x48E970, Code(&ConstructComplyTask)},
    {0x4D3940, Code(&FindAnimBlock)},
    {0x4D42F0, Code(&FindAnimation)},
    {0x50AC20, Code(&CameraFade)},
    {0x50BAB0, Code(&ResetCamera)},
    {0x52D0B0, Code(&AdvanceGameDays)},
    {0x52D150, Code(&SetGameClock)},
    {0x53FB70, Code(&GetPad)},
    {0x558E40, Code(&GetStat)},
    {0x562470, Code(&SetWantedLevel)},
    {0x5696C0, Code(&FindGroundZ)},
    {0x569E20, Code(&FindBlockingEntity)},
    {0x56A490, Code(&IsLineClear)},
    {0x56E0D0, Code(&GetPlayerVehicle)},
    {0x56E210, Code(&GetPlayerPed)},
    {0x56E230, Code(&GetPlayerWanted)},
    {0x572300, Code(&GetRegionAt)},
    {0x576FE0, Code(&MenuHandleInput)},
    {0x5794A0, Code(&MenuDraw)},
    {0x582870, Code(&GetBlipIndex)},
    {0x583820, Code(&AddCoordBlip)},
    {0x5839A0, Code(&AddEntityBlip)},
    {0x583AB0, Code(&SetBlipColour)},
    {0x583D70, Code(&SetBlipIcon)},
    {0x583DB0, Code(&SetBlipFlag)},
    {0x586D60, Code(&DrawRadarBlip)},
    {0x587CE0, Code(&RemoveBlip)},
    {0x589650, Code(&IsStatsKeyDown)},
    {0x5DEE40, Code(&PedFaceEntity)},
    {0x5DF8D0, Code(&PedSetFaceTime)},
    {0x5F7F10, Code(&IsPedReserved)},
    {0x611490, Code(&IsModelFemale)},
    {0x612710, Code(&CreatePed)},
    {0x61A5A0, Code(&AllocTask)},
    {0x61A8B0, Code(&ConstructGestureTask)},
    {0x61A990, Code(&ConstructAnimTask)},
    {0x620E30, Code(&ConstructAttackTask)},
    {0x62F310, Code(&ConstructWaitTask)},
    {0x63B8C0, Code(&ConstructLeaveVehicleTask)},
    {0x640340, Code(&ConstructEnterAsPassengerTask)},
    {0x65C430, Code(&ConstructFleeTask)},
    {0x66EA30, Code(&ConstructGoToPointTask)},
    {0x681AF0, Code(&SetPrimaryTask)},
    {0x681B60, Code(&SetSecondaryTask)},
    {0x70CE30, Code(&ProjectToScreen)},
    {0x719380, Code(&SetFontScale)},
    {0x719420, Code(&SetFontOption8)},
    {0x719430, Code(&SetFontColour)},
    {0x719490, Code(&SetFontOption1)},
    {0x7194D0, Code(&SetFontWrapX)},
    {0x719500, Code(&SetFontOption9)},
    {0x719570, Code(&SetFontOption6)},
    {0x719590, Code(&SetFontOption7)},
    {0x7195B0, Code(&SetFontOption5)},
    {0x7195C0, Code(&SetFontOption3)},
    {0x719600, Code(&SetFontOption4)},
    {0x719610, Code(&SetFontOption2)},
    {0x71A0E0, Code(&GetTextWidth)},
    {0x71A210, Code(&FlushText)},
    {0x71A700, Code(&PrintText)},
    {0x727B60, Code(&DrawRect)},
    {0x728350, Code(&DrawSprite)},
    // The fake's own targets of the frame, render and restart sites.
    {at::FrameTarget, Code(&GameProcess)},
    {at::RenderTarget, Code(&GameRender)},
    {at::RestartTarget, Code(&GameRestart)},
};

void WriteBranch(uint32_t from, uint8_t opcode, uint32_t target) {
    Mem<uint8_t>(from) = opcode;
    const int32_t displacement = static_cast<int32_t>(target - (from + 5));
    std::memcpy(reinterpret_cast<void*>(from + 1), &displacement, 4);
}

// Everything the fake writes into the code part must sit apart: a stub overwriting a site (or the
// other way round) would be a fault of the fake itself.
void CheckDisjoint() {
    std::vector<std::pair<uint32_t, uint32_t>> spans = {{at::CodeSignature, 4},
                                                        {at::ModelStateTablePointer, 4},
                                                        {at::PathNodeStorePointer, 4}};
    for (const Stub& s : kStubs) spans.push_back({s.address, 5});
    for (const CallSite& c : kCallSites) spans.push_back({c.site, 6});
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i - 1].first + spans[i - 1].second > spans[i].first) {
            std::fprintf(stderr, "fake game: 0x%X overlaps 0x%X\n", spans[i - 1].first, spans[i].first);
            std::abort();
        }
    }
}

}  // namespace

void InitEntityVtable(std::array<uint32_t, kVtableSlots>& table) {
    FillTraps(table, std::make_index_sequence<kVtableSlots>{});
    table[ent::TeleportSlot] = Word(Code(&EntityTeleport));
}

void InitTaskVtable(std::array<uint32_t, kVtableSlots>& table) {
    FillTraps(table, std::make_index_sequence<kVtableSlots>{});
    table[task::TypeSlot] = Word(Code(&TaskGetType));
}

void InstallCode() {
    static const bool checked = (CheckDisjoint(), true);
    (void)checked;
    Mem<uint32_t>(at::CodeSignature) = at::CodeSignatureValue;
    for (const Stub& s : kStubs) WriteBranch(s.address, 0xE9, Word(s.fake));
    // Each site is its call followed by a return, so the argument-less ones can be executed.
    for (const CallSite& c : kCallSites) {
        WriteBranch(c.site, 0xE8, c.target);
        Mem<uint8_t>(c.site + 5) = 0xC3;
    }
}

}  // namespace detail

const std::vector<CallSite> kCallSites = [] {
    std::vector<CallSite> sites = {{at::FrameSite, at::FrameTarget},
                                   {at::RenderSite, at::RenderTarget},
                                   {at::RestartSite, at::RestartTarget},
                                   {0x588347, 0x586D60},
                                   {0x588411, 0x586D60},
                                   {0x5860F7, 0x728350},
                                   {0x58FC45, 0x589650},
                                   {0x57B9BB, 0x727B60},
                                   {0x57B9FD, 0x728350}};
    for (uint32_t site : {0x574001u, 0x574313u, 0x574DC1u, 0x574E4Du, 0x5750BAu, 0x57511Bu, 0x575F89u, 0x5764E7u,
                          0x5791C4u, 0x579311u, 0x579698u, 0x579878u, 0x57A1FAu, 0x57A405u, 0x57D9A1u, 0x57DA52u,
                          0x57DB00u, 0x57EBAFu, 0x57EC9Au, 0x57ED53u, 0x57F737u, 0x57F78Cu, 0x57F7CBu, 0x57FAD1u,
                          0x57FD5Fu}) {
        sites.push_back({site, 0x71A700});
    }
    sites.push_back({0x57BA58, 0x5794A0});
    sites.push_back({0x57B66F, 0x576FE0});
    sites.push_back({0x57B702, 0x576FE0});
    return sites;
}();

}  // namespace fakegame
