// The restart hook: the game calls it on its restart path in place of one of its own functions.
#pragma once

#include <cstdint>

// What the restart call site called before it was redirected; the hook continues into it.
extern "C" uintptr_t savedRestartTarget;

// Replacement of the game's restart call: saves a dirty world, resets the running game's state and
// continues into savedRestartTarget with the game's registers, arguments and return address intact,
// so the game's function runs exactly as if it had been called directly. Written in assembly; not
// to be called from C++ except through the convention of the function it stands in for.
extern "C" void RestartHook();

// The work the restart hook does before it continues into the game: save if dirty, then reset.
void RunRestartWork();
