// The one platform-specific piece of the fake game: reserving the game's address range.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fakegame {

// Maps `size` bytes at exactly `address`, readable, writable and executable, zero-filled. Null when
// the range is taken or cannot be mapped.
void* MapFixedRange(uintptr_t address, size_t size);

}  // namespace fakegame
