/*
 * Turns a pointer into its slot number by dividing its byte offset from the pool's base by the
 * stride, refusing pointers that match no slot.
 */
#include "plugin/host/layout.h"

int32_t PoolIndexOf(const HostPool* pool, const void* object, uint32_t stride) {
    if (!IsPoolUsable(pool) || object == nullptr) return -1;
    const uintptr_t base = reinterpret_cast<uintptr_t>(pool->objects);
    const uintptr_t at = reinterpret_cast<uintptr_t>(object);
    // Below the base, the unsigned subtraction would wrap.
    if (at < base) return -1;
    const uintptr_t offset = at - base;
    if (offset % stride != 0) return -1;
    const uintptr_t index = offset / stride;
    return index < static_cast<uintptr_t>(pool->size) ? static_cast<int32_t>(index) : -1;
}
