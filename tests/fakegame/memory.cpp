/*
 * Asks the system for pages at one exact address, with VirtualAlloc on Windows and mmap elsewhere,
 * and turns any other outcome into null, so a caller never has to compare the result with its
 * request.
 */
#include "fakegame/memory.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace fakegame {

void* MapFixedRange(uintptr_t address, size_t size) {
    void* wanted = reinterpret_cast<void*>(address);
#ifdef _WIN32
    void* got = VirtualAlloc(wanted, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    return got == wanted ? got : nullptr;
#else
    void* got = mmap(wanted, size, PROT_READ | PROT_WRITE | PROT_EXEC,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED) return nullptr;
    if (got != wanted) {  // a kernel that takes the flag only as a hint
        munmap(got, size);
        return nullptr;
    }
    return got;
#endif
}

}  // namespace fakegame
