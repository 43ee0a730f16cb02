// The fake game's functions. Each sits behind a jump at the game function's address and has the
// game's convention: plain functions cdecl, methods thiscall (object in ECX, callee pops). Bool
// results are returned as 32-bit values with junk above AL, as the game's compiler leaves them.
// Every call is recorded; a method on the wrong object or a fixed argument with another value than
// the game's callers pass is recorded as a fault.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "fakegame/internal.h"

// On 32-bit x86 this puts the first parameter in ECX, so every method below takes its object as a
// plain uint32_t self in front of the stack arguments. Without the attribute, self would be read
// from the stack, each later argument would shift by one, and nobody would pop them.
#define FAKE_THISCALL __attribute__((thiscall))

namespace fakegame {
namespace detail {
namespace {

// Sixteen bytes leave room to spare: the longest result is "0x", eight digits and the terminator.
std::string Hex(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", v);
    return buffer;
}

// The three A overloads turn an argument into the 32-bit word that Call stores. A negative integer
// keeps its bits, so -1 becomes 0xFFFFFFFF. Floats go through Word because a cast to uint32_t
// would drop the fraction and turn 2.5 into 2.
uint32_t A(int32_t v) { return static_cast<uint32_t>(v); }
uint32_t A(uint32_t v) { return v; }
uint32_t A(float v) { return Word(v); }

// A fake is named after its game function: the function's Host name is "Host" and the fake's own
// name, so a fake passes its __func__ and the stub and method tables below derive the same names
// from the same identifiers. Those tables are thereby the one list of what the fake records.
std::string HostName(const char* fake) { return std::string("Host") + fake; }

// Appends one entry and returns a reference to it, so a fake that takes a string can set its text
// in the same statement. Use the reference at once: a later Record may move the entries. Plain
// functions leave self at 0.
Call& Record(const char* fake, std::vector<uint32_t> args, uint32_t self = 0) {
    std::string function = HostName(fake);
    if (!RecordsCallsOf(function)) {
        // A fake that its tables do not name: its calls could never be looked up.
        std::fprintf(stderr, "fake game: %s records calls but is in no stub or method table\n", function.c_str());
        std::abort();
    }
    Game().calls.push_back({std::move(function), self, std::move(args), {}});
    return Game().calls.back();
}

// Reports a broken expectation and lets the fake carry on, so the call still has its effect. Where
// going on would touch memory through a bad address, the fakes use "return Fault(...)" instead.
void Expect(const char* fake, bool ok, const char* what) {
    if (!ok) Fault(HostName(fake) + ": " + what);
}

// A game bool: AL holds the value, the rest of EAX is whatever the game's code left there.
uint32_t Bool(bool value) {
    // Each pattern has a zero low byte, so the OR puts the value in AL alone, and non-zero upper
    // bytes, so even false is a non-zero EAX. The third call with false returns 0x00000100: a
    // caller that tests all 32 bits takes it for true. Rotating the patterns keeps a caller from
    // relying on one of them.
    static const uint32_t junk[] = {0xFFFFFF00u, 0xABCDEF00u, 0x00000100u, 0x7F7F7F00u};
    static unsigned next = 0;
    return junk[next++ % 4] | (value ? 1u : 0u);
}

// Peds and vehicles are the two kinds of entity the fake knows, and methods shared by both check
// self with this.
bool IsLiveEntity(uint32_t e) { return IsLivePed(e) || IsLiveVehicle(e); }

// Copies the vector out of the caller's memory. The address must be readable, since nothing here
// checks for null. Fakes that take a point by address call this before Record, so that the
// coordinates are recorded and not a pointer to what may be a temporary.
FVec ReadVec(uint32_t address) {
    FVec v;
    std::memcpy(&v, reinterpret_cast<const void*>(address), sizeof v);
    return v;
}

float Distance(FVec a, FVec b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A handle holds the slot in its low 16 bits and the slot's version in the high ones. Comparing
// the whole handle, not just the slot, rejects one that outlived its blip: once slot 3 has gone
// from version 2 to 3, 0x20003 gives -1 and 0x30003 gives 3. The sign test comes first so that -1,
// the failure value of NewBlip, matches nothing.
int BlipIndexOf(int32_t handle) {
    const int index = handle & 0xFFFF;
    if (handle < 0 || index >= kBlipCount) return -1;
    const Blip& b = Game().blips[index];
    return b.active && b.handle == handle ? index : -1;
}

// The variant for callers that need the blip to exist. Null means the fault is already recorded,
// so the caller just skips its write. GetBlipIndex and RemoveBlip use BlipIndexOf directly,
// because a stale handle is no fault there.
Blip* LiveBlip(const char* fake, int32_t handle) {
    const int index = BlipIndexOf(handle);
    if (index < 0) {
        Fault(HostName(fake) + ": no blip has handle " + std::to_string(handle));
        return nullptr;
    }
    return &Game().blips[index];
}

int32_t NewBlip(Blip blip) {
    State& g = Game();
    // Lets a test see the failure of a full table without filling every slot. The result is the
    // same -1 as when no slot is free.
    if (g.blipsFull) return -1;
    for (int i = 0; i < kBlipCount; ++i) {
        if (g.blips[i].active) continue;
        // The version goes up before the handle is made, so a slot that is used again never
        // repeats the handle it had just before. Slot 5 at version 1 gives 0x10005, and 0x20005
        // the next time it is taken.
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
// The attribute realigns the stack on entry, so the function can be reached with only 4-byte
// alignment although the compiler counts on 16. Like its two neighbours it bumps a counter and
// does not call Record, which is why its stub needs no name.
__attribute__((force_align_arg_pointer)) void GameRender() { ++Game().renderCalls; }
__attribute__((force_align_arg_pointer)) void GameRestart() { ++Game().restartCalls; }

// ---- Streaming and world -------------------------------------------------------------------------
void RequestModel(int32_t model, int32_t flags) {
    Record(__func__, {A(model), A(flags)});
    Expect(__func__, flags == 0, "flags must be 0");
    Game().modelRequests.push_back(model);
    // The model becomes loaded within the request itself. With loadModelsOnRequest off, the
    // request is only noted, and the test decides when the model arrives. The range test keeps a
    // bad model number out of the state table; CreatePed uses the same limit of 20000.
    if (Game().loadModelsOnRequest && model >= 0 && model < 20000) SetModelLoaded(model, true);
}

void RequestAreaAt(uint32_t point) {
    FVec p = ReadVec(point);
    Record(__func__, {A(p.x), A(p.y), A(p.z)});
}

void LoadAreaAt(uint32_t point) {
    FVec p = ReadVec(point);
    Record(__func__, {A(p.x), A(p.y), A(p.z)});
}

FAKE_THISCALL void SetEntityHeading(uint32_t self, float radians) {
    Record(__func__, {A(radians)}, self);
    // Record has already run, so the call shows up even when the object is wrong. Returning here
    // matters because the next line reads memory relative to self.
    if (!IsLiveEntity(self)) return Fault(HostName(__func__) + ": not an entity " + Hex(self));
    const uint32_t matrix = Mem<uint32_t>(self + ent::Matrix);
    // An entity may have no matrix, and then the heading is recorded but stored nowhere.
    if (matrix != 0) {
        // The forward vector for an anticlockwise angle measured from +Y: heading 0 gives (0, 1),
        // and a quarter turn gives (-1, 0).
        Mem<float>(matrix + ent::MatrixForwardX) = -std::sin(radians);
        Mem<float>(matrix + ent::MatrixForwardY) = std::cos(radians);
    }
}

uint32_t IsStoryRunning() {
    Record(__func__, {});
    return Bool(Game().storyRunning);
}

uint32_t FindAnimBlock(const char* name) {
    // The pointer goes into the arguments and the characters into text, because a test cannot
    // count on the pointer once the caller's buffer is gone. A null name leaves text empty.
    Record(__func__, {Word(name)}).text = name ? name : "";
    // "FOOD" is the one block that exists, and the comparison is case-sensitive. Any other name,
    // or null, gives 0.
    return name != nullptr && std::strcmp(name, "FOOD") == 0 ? FoodAnimBlockAddress() : 0;
}

uint32_t FindAnimation(const char* name, uint32_t block) {
    Record(__func__, {Word(name), block}).text = name ? name : "";
    // The block must be the address FindAnimBlock returned, so a caller has to look up the block
    // first and pass it on. The right animation name with another block, or with 0, is not found.
    const bool known = name != nullptr && std::strcmp(name, "EAT_Burger") == 0 && block == FoodAnimBlockAddress();
    return known ? Word(W().eatAnimation) : 0;
}

uint32_t GetRegionAt(uint32_t point) {
    FVec p = ReadVec(point);
    Record(__func__, {A(p.x), A(p.y), A(p.z)});
    // Without a regionAt hook every point lies in region 0.
    return Game().regionAt ? static_cast<uint32_t>(Game().regionAt(p)) : 0;
}

float GetStat(uint32_t stat) {
    Record(__func__, {stat});
    // Looking up with find keeps a read from adding an entry to the map. A stat the test never set
    // reads as 0.
    auto it = Game().stats.find(stat);
    return it == Game().stats.end() ? 0.0f : it->second;
}

float FindGroundZ(float x, float y, float z, uint8_t* found, int32_t arg) {
    Record(__func__, {A(x), A(y), A(z), Word(found), A(arg)});
    Expect(__func__, arg == 0, "last argument must be 0");
    float height = 0.0f;
    // Without a hook there is ground everywhere at height 0. A hook that reports no hit and leaves
    // height alone also returns 0, so a caller has to tell the two apart by the found byte.
    const bool hit = Game().groundAt ? Game().groundAt(x, y, z, height) : true;
    // Exactly one byte is written. A caller that reads a wider variable through this pointer must
    // have cleared the rest itself.
    if (found != nullptr) *found = hit ? 1 : 0;
    else Fault(HostName(__func__) + ": null found pointer");
    return height;
}

// Returns the first entity whose sphere overlaps the one asked about, not the nearest. Blockers
// placed by the test are tried first, then peds, then vehicles, the last two in slot order. The
// ignore address applies to the two pool scans.
uint32_t FindBlockingEntity(float x, float y, float z, float radius, uint32_t ignore, int32_t a, int32_t b,
                            int32_t c, int32_t d, int32_t e, int32_t f) {
    Record(__func__, {A(x), A(y), A(z), A(radius), ignore, A(a), A(b), A(c), A(d), A(e), A(f)});
    Expect(__func__, a == 1 && b == 1 && c == 1 && d == 1 && e == 1 && f == 0, "flags must be 1, 1, 1, 1, 1, 0");
    const FVec centre{x, y, z};
    for (const Blocker& blocker : W().blockers) {
        if (Distance(centre, blocker.centre) < radius + blocker.radius) return blocker.entity;
    }
    for (int i = 0; i < pool::PedCapacity; ++i) {
        const uint32_t p = PedAddress(i);
        if (p == ignore || !IsLivePed(p)) continue;
        // A ped counts as a sphere of radius 0.5 around its position. For a query radius of 1.0, a
        // ped at distance 1.4 blocks and one at exactly 1.5 does not, because touching is not
        // overlap.
        if (Distance(centre, EntityPositionOf(p)) < radius + 0.5f) return p;
    }
    for (int i = 0; i < pool::VehicleCapacity; ++i) {
        const uint32_t v = VehicleAddress(i);
        if (v == ignore || !IsLiveVehicle(v)) continue;
        // Vehicles are treated as spheres of radius 2.0, whatever their model or direction, so a
        // query radius of 1.0 reaches those nearer than 3.0.
        if (Distance(centre, EntityPositionOf(v)) < radius + 2.0f) return v;
    }
    return 0;
}

// Both ends arrive as addresses and are recorded as six coordinates, which puts the flags at index
// 6 onwards in the recorded arguments. Only b may vary between callers, so it is the one flag the
// lineClear hook receives. Without a hook every line is clear.
uint32_t IsLineClear(uint32_t from, uint32_t to, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                     int32_t g) {
    const FVec p = ReadVec(from), q = ReadVec(to);
    Record(__func__, {A(p.x), A(p.y), A(p.z), A(q.x), A(q.y), A(q.z), A(a), A(b), A(c), A(d), A(e), A(f), A(g)});
    Expect(__func__, a == 1 && c == 0 && d == 1 && e == 1 && f == 0 && g == 0, "flags must be 1, b, 0, 1, 1, 0, 0");
    Expect(__func__, b == 0 || b == 1, "b must be 0 or 1");
    return Bool(Game().lineClear ? Game().lineClear(p, q, b) : true);
}

// ---- Player --------------------------------------------------------------------------------------------
uint32_t GetPlayerVehicle(int32_t player, int32_t arg) {
    Record(__func__, {A(player), A(arg)});
    Expect(__func__, player == 0 && arg == 0, "arguments must be 0, 0");
    // The Vehicle field counts only while bit 0 of StateFlags is set. An address left in the field
    // with the bit clear gives 0, so a test has to set both to put the player in a vehicle.
    if ((PedField<uint8_t>(kPlayerSlot, ped::StateFlags) & 0x01) == 0) return 0;
    return PedField<uint32_t>(kPlayerSlot, ped::Vehicle);
}

uint32_t GetPlayerPed(int32_t player) {
    Record(__func__, {A(player)});
    Expect(__func__, player == 0, "player must be 0");
    // The flag stands for the moments when there is no player ped, so that callers can be tested
    // against a null result. It raises no fault.
    return Game().noPlayerPed ? 0 : PedAddress(kPlayerSlot);
}

uint32_t GetPlayerWanted(int32_t player) {
    Record(__func__, {A(player)});
    Expect(__func__, player == 0, "player must be 0");
    return WantedAddress();
}

uint32_t GetPad(int32_t player) {
    Record(__func__, {A(player)});
    Expect(__func__, player == 0, "player must be 0");
    return Game().noPad ? 0 : PadAddress();
}

FAKE_THISCALL void SetWantedLevel(uint32_t self, int32_t level) {
    Record(__func__, {A(level)}, self);
    if (self != WantedAddress()) return Fault(HostName(__func__) + ": not the wanted record " + Hex(self));
    // The level is kept twice: in wantedLevels, which shows the sequence of calls, and in the
    // record itself, so that code reading the record afterwards sees the new value.
    Game().wantedLevels.push_back(level);
    Mem<uint32_t>(self + 0x2C) = static_cast<uint32_t>(level);
}

// ---- Clock and camera ----------------------------------------------------------------------------------
void AdvanceGameDays(int32_t days) {
    Record(__func__, {A(days)});
    Expect(__func__, days == 1, "days must be 1");
    Game().daysAdvanced += days;
}

void SetGameClock(int32_t hour, int32_t minute, int32_t arg) {
    Record(__func__, {A(hour), A(minute), A(arg)});
    Expect(__func__, arg == 0, "last argument must be 0");
    Expect(__func__, hour >= 0 && hour < 24 && minute >= 0 && minute < 60, "time out of range");
    // The sequence of sets is kept beside the current time, so two sets in a row stay visible even
    // though the second replaces the first.
    Game().clockSets.push_back({hour, minute});
    SetClock(hour, minute);
}

FAKE_THISCALL void CameraFade(uint32_t self, float seconds, int32_t direction) {
    Record(__func__, {A(seconds), A(direction)}, self);
    // With the wrong object the call is recorded, but no fade is noted. A test that looks only at
    // fades therefore sees nothing and has to rely on the fault.
    if (self != at::Camera) return Fault(HostName(__func__) + ": not the camera " + Hex(self));
    Expect(__func__, direction == 0 || direction == 1, "direction must be 0 or 1");
    Game().fades.push_back({seconds, direction});
}

FAKE_THISCALL void ResetCamera(uint32_t self) {
    Record(__func__, {}, self);
    if (self != at::Camera) return Fault(HostName(__func__) + ": not the camera " + Hex(self));
    ++Game().cameraResets;
}

// Projects one point, through the test's hook if there is one and otherwise with a simple camera
// that looks along +Y. World and screen are addresses of vectors, w and h of single floats.
uint32_t ProjectToScreen(uint32_t world, uint32_t screen, uint32_t w, uint32_t h, int32_t a, int32_t b) {
    const FVec p = ReadVec(world);
    Record(__func__, {A(p.x), A(p.y), A(p.z), A(a), A(b)});
    Expect(__func__, a == 1 && b == 1, "flags must be 1, 1");
    // The outputs are checked before anything is projected, because all three are written without
    // a further test below.
    if (screen == 0 || w == 0 || h == 0) {
        Fault(HostName(__func__) + ": null output");
        return Bool(false);
    }
    FVec out;
    bool ok;
    if (Game().project) {
        ok = Game().project(p, out);
    } else {
        const FVec camera = Mem<FVec>(at::CameraPosition);
        ok = p.y > camera.y;
        // Ten pixels per unit with no perspective, from the middle of the screen. World Z points
        // up and screen Y down, hence the minus. With the camera at the origin and a 640 by 480
        // screen, (5, 20, 3) lands on (370, 210) with depth 20.
        out = {Mem<int32_t>(at::ScreenWidth) / 2.0f + 10.0f * (p.x - camera.x),
               Mem<int32_t>(at::ScreenHeight) / 2.0f - 10.0f * (p.z - camera.z), p.y - camera.y};
    }
    // The outputs are written whether or not the point is visible. A caller has to go by the
    // returned bool, since a point behind the camera gets plausible coordinates too.
    Mem<FVec>(screen) = out;
    Mem<float>(w) = 10.0f;
    Mem<float>(h) = 10.0f;
    return Bool(ok);
}

// ---- Menu ------------------------------------------------------------------------------------------------
FAKE_THISCALL void MenuHandleInput(uint32_t self, int8_t direction, uint8_t* out, uint8_t select) {
    // The 8-bit parameters ignore whatever fills the rest of their stack slots. Direction is
    // widened with its sign and select without, so a direction of -1 is recorded as 0xFFFFFFFF and
    // a select of 0xFF as 0xFF.
    Record(__func__, {A(static_cast<int32_t>(direction)), Word(out), A(static_cast<uint32_t>(select))}, self);
    if (self != at::MenuManager) Fault(HostName(__func__) + ": not the menu manager " + Hex(self));
}

FAKE_THISCALL void MenuDraw(uint32_t self, int32_t arg) {
    Record(__func__, {A(arg)}, self);
    if (self != at::MenuManager) Fault(HostName(__func__) + ": not the menu manager " + Hex(self));
    // The hook runs inside the call, after it is recorded, so whatever a test draws there comes
    // between the start of the menu's drawing and the return to the caller.
    if (Game().onMenuDraw) Game().onMenuDraw();
}

// ---- Blips -----------------------------------------------------------------------------------------------
int32_t GetBlipIndex(int32_t handle) {
    Record(__func__, {A(handle)});
    return BlipIndexOf(handle);
}

int32_t AddCoordBlip(int32_t kind, float x, float y, float z, int32_t colour, int32_t display, int32_t arg) {
    Record(__func__, {A(kind), A(x), A(y), A(z), A(colour), A(display), A(arg)});
    Expect(__func__, kind == 4 && colour == 0 && arg == 0, "arguments must be 4, point, 0, display, 0");
    Expect(__func__, display == 2 || display == 3, "display must be 2 or 3");
    Blip blip;
    blip.point = {x, y, z};
    blip.display = display;
    const int32_t handle = NewBlip(blip);
    // The event is noted even when the table is full, with -1 as its handle, so a failed attempt
    // can still be seen.
    Game().blipEvents.push_back({BlipEvent::Op::AddCoord, handle, display});
    return handle;
}

int32_t AddEntityBlip(int32_t kind, int32_t pedHandle, int32_t colour, int32_t display) {
    Record(__func__, {A(kind), A(pedHandle), A(colour), A(display)});
    Expect(__func__, kind == 2 && colour == 0 && display == 3, "arguments must be 2, handle, 0, 3");
    // A ped handle is the slot index times 256 plus the slot's flag byte: 0x305 is slot 3 with
    // flag 5. The flag's top bit marks a free slot, so 0x85 in that slot does not match, and
    // neither does 6 after the slot was reused. The index is bounded before the flag is read,
    // which the order of the && terms guarantees.
    const int index = pedHandle >> 8;
    const bool live = pedHandle >= 0 && index < pool::PedCapacity && static_cast<int8_t>(PedSlotFlag(index)) >= 0 &&
                      (PedSlotFlag(index) & 0x7F) == (pedHandle & 0xFF);
    if (!live) {
        Fault(HostName(__func__) + ": ped handle " + Hex(static_cast<uint32_t>(pedHandle)) + " names no live ped");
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
    Record(__func__, {A(handle), A(colour)});
    // The event comes before the handle is looked up, here and in the two setters below, so
    // blipEvents keeps the full order of attempts, stale handles included.
    Game().blipEvents.push_back({BlipEvent::Op::Colour, handle, colour});
    if (Blip* b = LiveBlip(__func__, handle)) b->colour = colour;
}

void SetBlipIcon(int32_t handle, int32_t icon) {
    Record(__func__, {A(handle), A(icon)});
    Game().blipEvents.push_back({BlipEvent::Op::Icon, handle, icon});
    if (Blip* b = LiveBlip(__func__, handle)) b->icon = icon;
}

void SetBlipFlag(int32_t handle, int32_t flag) {
    Record(__func__, {A(handle), A(flag)});
    Expect(__func__, flag == 1, "flag must be 1");
    Game().blipEvents.push_back({BlipEvent::Op::Flag, handle, flag});
    if (Blip* b = LiveBlip(__func__, handle)) b->flag = flag;
}

void DrawRadarBlip(int32_t index, int32_t arg) {
    Record(__func__, {A(index), A(arg)});
    if (Game().onDrawRadarBlip) Game().onDrawRadarBlip(index, arg);
}

void RemoveBlip(int32_t handle) {
    Record(__func__, {A(handle)});
    Expect(__func__, handle != -1, "called with -1");
    Game().blipEvents.push_back({BlipEvent::Op::Remove, handle, 0});
    // Removing a blip that is already gone changes nothing and is no fault. Otherwise only active
    // is cleared: the version stays, so the next blip in this slot gets a new handle and the old
    // one goes on failing.
    const int index = BlipIndexOf(handle);
    if (index >= 0) Game().blips[index].active = false;
}

uint32_t IsStatsKeyDown() {
    Record(__func__, {});
    return Bool(Game().statsKeyDown);
}

// ---- Peds ------------------------------------------------------------------------------------------------
FAKE_THISCALL void PedFaceEntity(uint32_t self, uint32_t target, int32_t a, int32_t b) {
    Record(__func__, {target, A(a), A(b)}, self);
    if (!IsLivePed(self)) return Fault(HostName(__func__) + ": not a ped " + Hex(self));
    Expect(__func__, IsLiveEntity(target), "target is not an entity");
    Expect(__func__, a == 1 && b == 0, "arguments must be target, 1, 0");
}

FAKE_THISCALL void PedSetFaceTime(uint32_t self, int32_t ms) {
    Record(__func__, {A(ms)}, self);
    if (!IsLivePed(self)) return Fault(HostName(__func__) + ": not a ped " + Hex(self));
    Expect(__func__, ms == 1800, "time must be 1800");
}

uint32_t IsPedReserved(uint32_t pedAddress) {
    Record(__func__, {pedAddress});
    const int index = PedIndexOf(pedAddress);
    // The index is tested before it is used because PedIndexOf answers with a negative number for
    // an address that is no ped, and pedReserved is indexed with it below.
    if (index < 0 || !IsLivePed(pedAddress)) {
        Fault(HostName(__func__) + ": not a ped " + Hex(pedAddress));
        return Bool(false);
    }
    return Bool(W().pedReserved[index]);
}

uint32_t IsModelFemale(uint32_t model) {
    Record(__func__, {model});
    // A model beyond the end of the list counts as not female, so a test needs to fill the list
    // only as far as the models it uses.
    return Bool(model < Game().femaleModel.size() && Game().femaleModel[model]);
}

uint32_t CreatePed(uint32_t pedType, uint32_t model, uint32_t position, uint32_t arg) {
    const FVec p = ReadVec(position);
    Record(__func__, {pedType, model, A(p.x), A(p.y), A(p.z), arg});
    Expect(__func__, arg == 1, "last argument must be 1");
    int index = -1;
    // Each model's entry is 20 bytes, and its byte at 0x10 must be 1: for model 7 that is byte 156
    // of the table. The range test has to come first, and as model is unsigned it catches negative
    // numbers as well.
    if (model >= 20000 || ModelStateTable()[model * 20 + 0x10] != 1) {
        Fault(HostName(__func__) + ": model " + std::to_string(model) + " is not loaded");
    } else if (!Game().failCreatePed) {
        PedSpec desc;
        desc.type = pedType;
        desc.model = static_cast<int16_t>(model);
        desc.position = p;
        index = AddPed(desc);
    }
    // Every attempt is listed, and index -1 marks those that produced no ped.
    Game().spawns.push_back({pedType, model, p, index});
    if (index < 0) return 0;
    // With createPedOffSlot the ped exists, but the returned address lies 8 bytes into its slot,
    // so a caller that turns addresses into slot indices can be tested with one that is not a
    // slot's start.
    return PedAddress(index) + (Game().createPedOffSlot ? 8 : 0);
}

// ---- Tasks -----------------------------------------------------------------------------------------------
uint32_t AllocTask(uint32_t size) {
    // A task goes through three steps: this call makes the block and registers its address, one of
    // the Construct functions gives it a type, and SetPrimaryTask or SetSecondaryTask puts it in a
    // slot. A task that is registered but not yet built has type -1, and the later steps check for
    // that.
    Record(__func__, {size});
    if (Game().failAllocTask) return 0;
    if (size == 0 || size > 0x400) {
        Fault(HostName(__func__) + ": odd size " + std::to_string(size));
        return 0;
    }
    uint8_t* block = NewBlock(size);
    TaskInfo info;
    info.address = Word(block);
    info.size = size;
    W().tasks[info.address] = info;
    return info.address;
}

// The part shared by all task constructors. It returns null when the memory is unknown or too
// small, and then nothing has been written to it. The arguments are copied into the call record
// first and then moved into the task's own entry, so both can be examined.
TaskInfo* Construct(const char* fake, uint32_t self, uint32_t size, int32_t type, std::vector<uint32_t> args) {
    Record(fake, args, self);
    const std::string function = HostName(fake);
    auto it = W().tasks.find(self);
    if (it == W().tasks.end()) {
        Fault(function + ": " + Hex(self) + " was not allocated by HostAllocTask");
        return nullptr;
    }
    TaskInfo& info = it->second;
    // Size is the least the task needs; a larger block is accepted. A smaller one is refused
    // before any write, as the constructor would run past its end.
    if (info.size < size) {
        Fault(function + ": task of " + std::to_string(info.size) + " bytes, needs " +
              std::to_string(size));
        return nullptr;
    }
    if (info.type != -1) Fault(function + ": task built twice");
    // The first word of the object is its vtable pointer, so from here on virtual calls on the
    // task reach TaskGetType or a trap.
    Mem<uint32_t>(self) = Word(W().taskVtable.data());
    info.type = type;
    info.constructor = function;
    info.args = std::move(args);
    return &info;
}

void AttachAssociation(TaskInfo* info) {
    // Null means Construct has already reported why the task could not be built, so there is no
    // object to extend.
    if (info == nullptr) return;
    uint8_t* association = NewBlock(0x40);
    // Exactly two bytes are copied; the terminator of the literal is left out and the bytes after
    // the field keep their values.
    std::memcpy(association + task::AssociationFlags, "\x02\x00", 2);
    info->association = Word(association);
    // The address is stored in the task's memory as well as in TaskInfo: code that holds only the
    // task follows this field, while a test can start from the entry.
    Mem<uint32_t>(info->address + task::Association) = info->association;
}

FAKE_THISCALL void ConstructGestureTask(uint32_t self, int32_t a, int32_t gesture, float blend, int32_t b) {
    TaskInfo* info = Construct(__func__, self, 0x20, task::Gesture, {A(a), A(gesture), A(blend), A(b)});
    // Comparing floats with == is exact here and in the other checks, because values such as 4.0,
    // 45.0 and 255.0 have exact float representations. The gesture is the one argument left free.
    Expect(__func__, a == 0 && blend == 4.0f && b == 0, "arguments must be 0, gesture, 4.0, 0");
    AttachAssociation(info);
}

FAKE_THISCALL void ConstructAnimTask(uint32_t self, const char* animation, const char* block, int32_t a, float blend,
                                     int32_t ms, int32_t b, int32_t c, int32_t d, int32_t e) {
    TaskInfo* info = Construct(__func__, self, 0x64, task::Anim,
                               {Word(animation), Word(block), A(a), A(blend), A(ms), A(b), A(c), A(d), A(e)});
    Expect(__func__, animation != nullptr && block != nullptr, "null names");
    Expect(__func__, a == 0 && blend == 4.0f && ms == 3500 && b == 0 && c == 0 && d == 0 && e == 0,
           "arguments must be names, 0, 4.0, 3500, 0, 0, 0, 0");
    // The last recorded call is the one Construct just made, which holds only as long as nothing
    // records another call in between. The text joins both names with a comma, for example
    // "EAT_Burger,FOOD".
    if (animation != nullptr && block != nullptr) Game().calls.back().text = std::string(animation) + "," + block;
    AttachAssociation(info);
}

FAKE_THISCALL void ConstructAttackTask(uint32_t self, uint32_t target, int32_t ms, int32_t a, int32_t b, int32_t c,
                                       int32_t d) {
    // The time is recorded but not checked, because callers may choose it.
    Construct(__func__, self, 0x38, task::Attack, {target, A(ms), A(a), A(b), A(c), A(d)});
    Expect(__func__, IsLivePed(target), "target is not a ped");
    Expect(__func__, a == 0 && b == 0 && c == 100 && d == 0, "arguments must be target, ms, 0, 0, 100, 0");
}

FAKE_THISCALL void ConstructWaitTask(uint32_t self, int32_t ms, int32_t a, int32_t b, float blend) {
    Construct(__func__, self, 0x20, task::Wait, {A(ms), A(a), A(b), A(blend)});
    Expect(__func__, a == 0 && b == 0 && blend == 4.0f, "arguments must be ms, 0, 0, 4.0");
}

FAKE_THISCALL void ConstructComplyTask(uint32_t self, int32_t ms) {
    Construct(__func__, self, 0x34, task::Comply, {A(ms)});
    Expect(__func__, ms == 4000, "time must be 4000");
}

FAKE_THISCALL void ConstructLeaveVehicleTask(uint32_t self, uint32_t vehicle, int32_t a, int32_t b, int32_t c,
                                             int32_t d) {
    Construct(__func__, self, 0x34, task::LeaveVehicle, {vehicle, A(a), A(b), A(c), A(d)});
    Expect(__func__, IsLiveVehicle(vehicle), "not a vehicle");
    Expect(__func__, a == 0 && b == 0 && c == 1 && d == 0, "arguments must be vehicle, 0, 0, 1, 0");
}

FAKE_THISCALL void ConstructEnterAsPassengerTask(uint32_t self, uint32_t vehicle, int32_t seat, int32_t a) {
    Construct(__func__, self, 0x50, task::EnterAsPassenger, {vehicle, A(seat), A(a)});
    Expect(__func__, IsLiveVehicle(vehicle), "not a vehicle");
    // Seats run from 0 to 7. A value outside is reported, though the task is built all the same.
    Expect(__func__, seat >= 0 && seat < 8 && a == 1, "arguments must be vehicle, seat, 1");
}

FAKE_THISCALL void ConstructFleeTask(uint32_t self, uint32_t threat, int32_t a, float radius, int32_t ms, int32_t b,
                                     float c) {
    Construct(__func__, self, 0x40, task::Flee, {threat, A(a), A(radius), A(ms), A(b), A(c)});
    Expect(__func__, IsLivePed(threat), "threat is not a ped");
    Expect(__func__, a == 1 && radius == 45.0f && ms == 15000 && b == 1000 && c == 1.0f,
           "arguments must be threat, 1, 45.0, 15000, 1000, 1.0");
}

FAKE_THISCALL void ConstructGoToPointTask(uint32_t self, int32_t mode, uint32_t point, float a, float b, float c,
                                          int32_t d, int32_t e, int32_t f) {
    const FVec p = ReadVec(point);
    // The point is expanded into its coordinates, so ten words are recorded for eight arguments:
    // the mode at index 0, the point at 1 to 3, and a from index 4.
    Construct(__func__, self, 0x60, task::GoToPoint,
              {A(mode), A(p.x), A(p.y), A(p.z), A(a), A(b), A(c), A(d), A(e), A(f)});
    Expect(__func__,
           mode == 4 && a == 2.0f && b == 3.0f && c == 2.0f && d == 0 && e == -1 && f == 1,
           "arguments must be 4, point, 2.0, 3.0, 2.0, 0, -1, 1");
}

// Both setters end here and differ only in the base offset of their slots and in the flag stored
// with the event. All checks come before the write, so a bad manager, slot or task leaves the
// ped's memory as it was.
void SetTaskSlot(const char* fake, uint32_t manager, uint32_t base, int32_t slot, uint32_t taskAddress,
                 bool secondary) {
    const int pedIndex = PedIndexOfTaskManager(manager);
    if (pedIndex < 0) return Fault(HostName(fake) + ": not a task manager " + Hex(manager));
    if (slot < 0 || slot > 4) return Fault(HostName(fake) + ": slot " + std::to_string(slot));
    // Address 0 empties the slot and needs no lookup. Any other address must belong to a task that
    // has been allocated and also constructed.
    if (taskAddress != 0) {
        const TaskInfo* info = FindTask(taskAddress);
        if (info == nullptr || info->type == -1) {
            return Fault(HostName(fake) + ": " + Hex(taskAddress) + " is not a built task");
        }
    }
    const uint32_t slotAddress = manager + base + 4 * static_cast<uint32_t>(slot);
    // The event has to be made before the write, because its last member is the task the slot held
    // until now. The old task is not freed or changed here. Slots are 4 bytes apart, so slot 3
    // lies 12 bytes after the base.
    Game().taskEvents.push_back({pedIndex, secondary, slot, taskAddress, Mem<uint32_t>(slotAddress)});
    Mem<uint32_t>(slotAddress) = taskAddress;
}

FAKE_THISCALL void SetPrimaryTask(uint32_t self, uint32_t taskAddress, int32_t slot, int32_t arg) {
    Record(__func__, {taskAddress, A(slot), A(arg)}, self);
    Expect(__func__, arg == 0, "last argument must be 0");
    SetTaskSlot(__func__, self, ped::PrimarySlots, slot, taskAddress, false);
}

FAKE_THISCALL void SetSecondaryTask(uint32_t self, uint32_t taskAddress, int32_t slot) {
    Record(__func__, {taskAddress, A(slot)}, self);
    SetTaskSlot(__func__, self, ped::SecondarySlots, slot, taskAddress, true);
}

// ---- Virtual methods -------------------------------------------------------------------------------------
FAKE_THISCALL void EntityTeleport(uint32_t self, float x, float y, float z, uint8_t arg) {
    Record(__func__, {A(x), A(y), A(z), A(static_cast<uint32_t>(arg))}, self);
    if (!IsLiveEntity(self)) return Fault(HostName(__func__) + ": not an entity " + Hex(self));
    Expect(__func__, arg == 0, "last argument must be 0");
    // The position is changed for real, so later reads and FindBlockingEntity see the entity at
    // its new place, while teleports keeps the history.
    SetEntityPosition(self, {x, y, z});
    Game().teleports.push_back({self, {x, y, z}});
}

FAKE_THISCALL int32_t TaskGetType(uint32_t self) {
    Record(__func__, {}, self);
    const TaskInfo* info = FindTask(self);
    if (info == nullptr || info->type == -1) {
        Fault(HostName(__func__) + ": not a built task " + Hex(self));
        return -1;
    }
    return info->type;
}

template <int Slot>
FAKE_THISCALL void UnexpectedVirtual(uint32_t self) {
    // A function called through a table cannot tell which entry was used. Making the slot a
    // template parameter gives each slot a function of its own that can name it in the fault.
    Fault("virtual slot " + std::to_string(Slot) + " called on " + Hex(self));
}

template <size_t... Slots>
void FillTraps(std::array<uint32_t, kVtableSlots>& table, std::index_sequence<Slots...>) {
    ((table[Slots] = Word(reinterpret_cast<const void*>(&UnexpectedVirtual<static_cast<int>(Slots)>))), ...);
}

// ---- Text and 2D drawing ---------------------------------------------------------------------------------
void SetFontScale(float x, float y) {
    Record(__func__, {A(x), A(y)});
    // The font setters write to the game's own font state, so later calls depend on them:
    // GetTextWidth uses the horizontal scale, and PrintText takes a snapshot of the colour and
    // scale along with the alignment bytes.
    Mem<float>(at::FontState + font::ScaleX) = x;
    Mem<float>(at::FontState + font::ScaleY) = y;
}
void SetFontColour(uint32_t colour) {
    Record(__func__, {colour});
    Mem<uint32_t>(at::FontState + font::Colour) = colour;
}
void SetFontWrapX(float x) {
    Record(__func__, {A(x)});
    Mem<float>(at::FontState + font::WrapX) = x;
}
void SetFontOption1(int32_t v) {
    Record(__func__, {A(v)});
    Expect(__func__, v == 2, "value must be 2");
    Mem<int32_t>(at::FontState + font::Option1) = v;
}
void SetFontOption2(int32_t v) {
    Record(__func__, {A(v)});
    Expect(__func__, v == 1, "value must be 1");
    Mem<int32_t>(at::FontState + font::Option2) = v;
}
void SetFontOption3(int32_t a, int32_t b) {
    Record(__func__, {A(a), A(b)});
    Expect(__func__, a == 0 && b == 0, "values must be 0, 0");
    // The two values take adjacent 4-byte words, starting at Option3.
    Mem<int32_t>(at::FontState + font::Option3) = a;
    Mem<int32_t>(at::FontState + font::Option3 + 4) = b;
}
void SetFontOption4(int32_t v) {
    Record(__func__, {A(v)});
    Expect(__func__, v == 0, "value must be 0");
    Mem<int32_t>(at::FontState + font::Option4) = v;
}
void SetFontOption5(int32_t v) {
    Record(__func__, {A(v)});
    Expect(__func__, v == 1, "value must be 1");
    Mem<int32_t>(at::FontState + font::Option5) = v;
}
void SetFontOption6(int32_t v) {
    Record(__func__, {A(v)});
    Expect(__func__, v == 0, "value must be 0");
    Mem<int32_t>(at::FontState + font::Option6) = v;
}
void SetFontOption7(int32_t v) {
    Record(__func__, {A(v)});
    Expect(__func__, v == 0, "value must be 0");
    Mem<int32_t>(at::FontState + font::Option7) = v;
}
void SetFontOption8(uint32_t v) {
    Record(__func__, {v});
    Expect(__func__, v == 0, "value must be 0");
    Mem<uint32_t>(at::FontState + font::Option8) = v;
}
void SetFontOption9(float v) {
    Record(__func__, {A(v)});
    Expect(__func__, v == 255.0f, "value must be 255.0");
    Mem<float>(at::FontState + font::Option9) = v;
}

float GetTextWidth(const char* text, int32_t a, int32_t b) {
    Record(__func__, {Word(text), A(a), A(b)});
    Expect(__func__, a == 1 && b == 0, "arguments must be text, 1, 0");
    if (text == nullptr) {
        Fault(HostName(__func__) + ": null text");
        return 0.0f;
    }
    // Every character is 10 units wide at scale 1, so "Hello" at a horizontal scale of 0.5
    // measures 25. The scale is read at the time of the call, which means SetFontScale has to come
    // first.
    return static_cast<float>(std::strlen(text)) * 10.0f * Mem<float>(at::FontState + font::ScaleX);
}

void FlushText() { Record(__func__, {}); }

void PrintText(float x, float y, const char* text) {
    Record(__func__, {A(x), A(y), Word(text)}).text = text ? text : "";
    if (text == nullptr) return Fault(HostName(__func__) + ": null text");
    // The font state is read now because the next line of text may change it. A test can therefore
    // check each print with the settings it was drawn with.
    Game().prints.push_back({x, y, text, Mem<uint32_t>(at::FontState + font::Colour),
                             Mem<float>(at::FontState + font::ScaleX), Mem<float>(at::FontState + font::ScaleY),
                             Mem<uint8_t>(at::FontState + font::Centred),
                             Mem<uint8_t>(at::FontState + font::RightAligned)});
}

void DrawRect(const float* rect, const uint32_t* colour) {
    Record(__func__, {Word(rect), Word(colour)});
    if (rect == nullptr || colour == nullptr) return Fault(HostName(__func__) + ": null argument");
    Game().rects.push_back({{rect[0], rect[1], rect[2], rect[3]}, *colour});
    // The hook runs last, so it finds the new rectangle already at the end of rects.
    if (Game().onDrawRect) Game().onDrawRect(rect, *colour);
}

FAKE_THISCALL void DrawSprite(uint32_t self, const float* rect, const uint32_t* colour) {
    Record(__func__, {Word(rect), Word(colour)}, self);
    // A null sprite is reported but does not end the call, since self is only stored and never
    // read through. The two pointers checked next are dereferenced, so they do end it.
    if (self == 0) Fault(HostName(__func__) + ": null sprite");
    if (rect == nullptr || colour == nullptr) return Fault(HostName(__func__) + ": null argument");
    Game().sprites.push_back({self, {rect[0], rect[1], rect[2], rect[3]}, *colour});
}

// ---- Layout ----------------------------------------------------------------------------------------------
template <typename Fn>
const void* Code(Fn fn) {
    // Functions of different signatures and conventions have to share one table, so their type is
    // dropped here. That is harmless because the tables only supply addresses to jump to.
    return reinterpret_cast<const void*>(fn);
}

// A fake that records its calls, with the Host name it records them under (see HostName).
#define FAKE(fake) "Host" #fake, Code(&fake)

// A jump at a function's address of the game into its fake.
struct Stub {
    uint32_t address;
    const char* name;  // null for the fake's own targets of the three sites, which count instead
    const void* fake;
};

// Adding a fake means adding a row here, or to a method table if it is reached through a vtable;
// otherwise its first Record aborts. Each address must leave 5 bytes for the jump, which
// CheckDisjoint verifies.
const Stub kStubs[] = {
    {0x4087E0, FAKE(RequestModel)},
    {0x40ED80, FAKE(RequestAreaAt)},
    {0x40EB70, FAKE(LoadAreaAt)},
    {0x43E0C0, FAKE(SetEntityHeading)},
    {0x464D50, FAKE(IsStoryRunning)},
    {0x48E970, FAKE(ConstructComplyTask)},
    {0x4D3940, FAKE(FindAnimBlock)},
    {0x4D42F0, FAKE(FindAnimation)},
    {0x50AC20, FAKE(CameraFade)},
    {0x50BAB0, FAKE(ResetCamera)},
    {0x52D0B0, FAKE(AdvanceGameDays)},
    {0x52D150, FAKE(SetGameClock)},
    {0x53FB70, FAKE(GetPad)},
    {0x558E40, FAKE(GetStat)},
    {0x562470, FAKE(SetWantedLevel)},
    {0x5696C0, FAKE(FindGroundZ)},
    {0x569E20, FAKE(FindBlockingEntity)},
    {0x56A490, FAKE(IsLineClear)},
    {0x56E0D0, FAKE(GetPlayerVehicle)},
    {0x56E210, FAKE(GetPlayerPed)},
    {0x56E230, FAKE(GetPlayerWanted)},
    {0x572300, FAKE(GetRegionAt)},
    {0x576FE0, FAKE(MenuHandleInput)},
    {0x5794A0, FAKE(MenuDraw)},
    {0x582870, FAKE(GetBlipIndex)},
    {0x583820, FAKE(AddCoordBlip)},
    {0x5839A0, FAKE(AddEntityBlip)},
    {0x583AB0, FAKE(SetBlipColour)},
    {0x583D70, FAKE(SetBlipIcon)},
    {0x583DB0, FAKE(SetBlipFlag)},
    {0x586D60, FAKE(DrawRadarBlip)},
    {0x587CE0, FAKE(RemoveBlip)},
    {0x589650, FAKE(IsStatsKeyDown)},
    {0x5DEE40, FAKE(PedFaceEntity)},
    {0x5DF8D0, FAKE(PedSetFaceTime)},
    {0x5F7F10, FAKE(IsPedReserved)},
    {0x611490, FAKE(IsModelFemale)},
    {0x612710, FAKE(CreatePed)},
    {0x61A5A0, FAKE(AllocTask)},
    {0x61A8B0, FAKE(ConstructGestureTask)},
    {0x61A990, FAKE(ConstructAnimTask)},
    {0x620E30, FAKE(ConstructAttackTask)},
    {0x62F310, FAKE(ConstructWaitTask)},
    {0x63B8C0, FAKE(ConstructLeaveVehicleTask)},
    {0x640340, FAKE(ConstructEnterAsPassengerTask)},
    {0x65C430, FAKE(ConstructFleeTask)},
    {0x66EA30, FAKE(ConstructGoToPointTask)},
    {0x681AF0, FAKE(SetPrimaryTask)},
    {0x681B60, FAKE(SetSecondaryTask)},
    {0x70CE30, FAKE(ProjectToScreen)},
    {0x719380, FAKE(SetFontScale)},
    {0x719420, FAKE(SetFontOption8)},
    {0x719430, FAKE(SetFontColour)},
    {0x719490, FAKE(SetFontOption1)},
    {0x7194D0, FAKE(SetFontWrapX)},
    {0x719500, FAKE(SetFontOption9)},
    {0x719570, FAKE(SetFontOption6)},
    {0x719590, FAKE(SetFontOption7)},
    {0x7195B0, FAKE(SetFontOption5)},
    {0x7195C0, FAKE(SetFontOption3)},
    {0x719600, FAKE(SetFontOption4)},
    {0x719610, FAKE(SetFontOption2)},
    {0x71A0E0, FAKE(GetTextWidth)},
    {0x71A210, FAKE(FlushText)},
    {0x71A700, FAKE(PrintText)},
    {0x727B60, FAKE(DrawRect)},
    {0x728350, FAKE(DrawSprite)},
    // The fake's own targets of the frame, render and restart sites.
    {at::FrameTarget, nullptr, Code(&GameProcess)},
    {at::RenderTarget, nullptr, Code(&GameRender)},
    {at::RestartTarget, nullptr, Code(&GameRestart)},
};

// The virtual methods the fake implements, by their slot; every other slot traps.
struct Method {
    // An index into the table, not a byte offset. It must be below kVtableSlots.
    int slot;
    const char* name;
    const void* fake;
};
// FAKE expands to two initialisers, the name and the address, which is why both Stub and Method
// end with these two members in this order.
const Method kEntityMethods[] = {{ent::TeleportSlot, FAKE(EntityTeleport)}};
const Method kTaskMethods[] = {{task::TypeSlot, FAKE(TaskGetType)}};

template <size_t N>
void InitVtable(std::array<uint32_t, kVtableSlots>& table, const Method (&methods)[N]) {
    // The traps go in first and the real methods replace some of them. The other way round, the
    // traps would wipe out the methods.
    FillTraps(table, std::make_index_sequence<kVtableSlots>{});
    for (const Method& m : methods) table[m.slot] = Word(m.fake);
}

void WriteBranch(uint32_t from, uint8_t opcode, uint32_t target) {
    Mem<uint8_t>(from) = opcode;
    // The processor adds the displacement to the address after the 5-byte instruction. From
    // 0x588347 to 0x586D60 that is 0x586D60 - 0x58834C = -0x15EC, stored as 0xFFFFEA14. The
    // unsigned subtraction wraps, so backward branches need no special case.
    const int32_t displacement = static_cast<int32_t>(target - (from + 5));
    // The displacement starts one byte after the opcode and may be unaligned, hence the memcpy.
    std::memcpy(reinterpret_cast<void*>(from + 1), &displacement, 4);
}

// Everything the fake writes into the code part must sit apart: a stub overwriting a site (or the
// other way round) would be a fault of the fake itself.
void CheckDisjoint() {
    // Each span is a start address and a length in bytes: 4 for a data word, 5 for a stub's jump,
    // 6 for a site's call and its return.
    std::vector<std::pair<uint32_t, uint32_t>> spans = {{at::CodeSignature, 4},
                                                        {at::ModelStateTablePointer, 4},
                                                        {at::PathNodeStorePointer, 4}};
    for (const Stub& s : kStubs) spans.push_back({s.address, 5});
    for (const CallSite& c : kCallSites) spans.push_back({c.site, 6});
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
        // After sorting by start, comparing neighbours is enough to find out whether anything
        // overlaps. Spans may touch, as the test is for greater than. Two entries with the same
        // address also fail, since the first ends after the second begins.
        if (spans[i - 1].first + spans[i - 1].second > spans[i].first) {
            std::fprintf(stderr, "fake game: 0x%X overlaps 0x%X\n", spans[i - 1].first, spans[i].first);
            std::abort();
        }
    }
}

}  // namespace

void InitEntityVtable(std::array<uint32_t, kVtableSlots>& table) { InitVtable(table, kEntityMethods); }

void InitTaskVtable(std::array<uint32_t, kVtableSlots>& table) { InitVtable(table, kTaskMethods); }

bool RecordsCallsOf(const std::string& function) {
    // Built on the first call and kept, since Record asks on every call. The rows without a name
    // must be skipped: a std::string cannot be made from a null pointer.
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        for (const Stub& s : kStubs) {
            if (s.name != nullptr) out.insert(s.name);
        }
        for (const Method& m : kEntityMethods) out.insert(m.name);
        for (const Method& m : kTaskMethods) out.insert(m.name);
        return out;
    }();
    return names.count(function) != 0;
}

void InstallCode() {
    // The tables do not change while the program runs, so one check is enough. It happens on the
    // first call, before a single byte is written.
    static const bool checked = (CheckDisjoint(), true);
    (void)checked;
    Mem<uint32_t>(at::CodeSignature) = at::CodeSignatureValue;
    // 0xE9 is a jump, not a call, so the caller's return address stays on top of the stack. The
    // fake finds its arguments where it expects them and returns straight to the caller. Running
    // InstallCode again rewrites every stub and site, whatever has been put over them.
    for (const Stub& s : kStubs) WriteBranch(s.address, 0xE9, Word(s.fake));
    // Each site is its call followed by a return, so the argument-less ones can be executed.
    for (const CallSite& c : kCallSites) {
        // 0xE8 is a call, so control comes back to the return byte behind it. A site whose target
        // is a game function goes through two steps: the call lands on the stub, and the stub
        // jumps to the fake.
        WriteBranch(c.site, 0xE8, c.target);
        Mem<uint8_t>(c.site + 5) = 0xC3;
    }
}

}  // namespace detail

// The list is filled while the program starts, and the order of such set-up between source files
// is not fixed. InstallCode must therefore not be run from another file's static initialiser.
// Targets here must be addresses that have a stub in kStubs.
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
    // All these sites call the function behind PrintText. They are listed singly because each is a
    // separate place in the code that can be redirected on its own.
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
