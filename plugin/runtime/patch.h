// Redirection of the game's near call instructions (E8 + signed 32-bit displacement).
#pragma once

#include <cstdint>
#include <vector>

// One row of a batch: the call site, the function it is to call, and the function it must call now.
struct HookPatch {
    uintptr_t site;
    uintptr_t newTarget;
    uintptr_t expectedTarget;
};

// The target of the call at `site`, or 0 when the site holds no E8 call.
uintptr_t CallTargetAt(uintptr_t site);

// Points the call at `site` to newTarget; oldTarget receives the previous target. False when the
// site is not a call or its bytes cannot be made writable.
bool RedirectCall(uintptr_t site, uintptr_t newTarget, uintptr_t* oldTarget);

// The same, but only when the site now calls expectedTarget. With the two targets swapped it undoes
// a redirection, and does nothing where the site no longer calls the replacement.
bool RedirectCallChecked(uintptr_t site, uintptr_t newTarget, uintptr_t expectedTarget);

// All rows or none: every row is checked first; if a write fails, the rows already redirected are
// put back in reverse order.
bool ApplyPatchBatch(const std::vector<HookPatch>& rows);

template <typename F>
uintptr_t CodeAddress(F* function) {
    return reinterpret_cast<uintptr_t>(function);
}
