// The restart hook's entry. The game calls it with whatever registers, arguments and return address
// its displaced function expects, and that function must see all of them unchanged. So the entry is
// a few instructions of assembly: keep every register and the flags, run the plug-in's work on a
// realigned stack, put everything back and jump (not call) into the displaced function, which then
// returns straight to the game.
#include <cstdint>

#include "plugin/runtime/restart.h"

#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/runtime/lifecycle.h"

#if defined(_WIN32)
#define VM_SYMBOL(name) "_" #name
#else
#define VM_SYMBOL(name) #name
#endif

extern "C" {
uintptr_t savedRestartTarget = 0;
}

void RunRestartWork() {
    if (saveDirty) SaveArchive();  // a failure is logged by the save and leaves the world dirty
    ResetSession();
}

extern "C" __attribute__((used, force_align_arg_pointer)) void RestartHookWork() {
    try {
        RunRestartWork();
    } catch (...) {
        // Nothing may unwind into the game; its own function runs regardless.
    }
}

// cld: the plug-in's code relies on a clear direction flag; popfl gives the game back its own.
asm(".text\n"
    ".globl " VM_SYMBOL(RestartHook) "\n"
    VM_SYMBOL(RestartHook) ":\n"
    "    pushal\n"
    "    pushfl\n"
    "    cld\n"
    "    call " VM_SYMBOL(RestartHookWork) "\n"
    "    popfl\n"
    "    popal\n"
    "    jmp *" VM_SYMBOL(savedRestartTarget) "\n");
