// The fake game's one platform piece, for the host program laid out like the game: here the game's
// address range is not free memory to reserve but this executable's own image (its headers and the
// section that holds the game's code), so taking the range means making it writable.
#include <windows.h>

#include "fakegame/memory.h"

namespace fakegame {

void* MapFixedRange(uintptr_t address, size_t size) {
    HMODULE self = GetModuleHandleW(nullptr);
    MEMORY_BASIC_INFORMATION info;
    for (uintptr_t at = address; at < address + size;
         at = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize) {
        if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) != sizeof info) return nullptr;
        if (info.AllocationBase != self || info.State != MEM_COMMIT) return nullptr;
    }
    DWORD previous = 0;
    if (!VirtualProtect(reinterpret_cast<void*>(address), size, PAGE_EXECUTE_READWRITE, &previous)) return nullptr;
    return reinterpret_cast<void*>(address);
}

}  // namespace fakegame
