/*
 * Reads and rewrites the targets of E8 calls in the game's code. The checked and batch functions
 * compare the present target with the expected one before they write, so a site that calls
 * something else is left as it is. Each write lifts the page protection for the four displacement
 * bytes and then puts it back.
 */
#include "plugin/runtime/patch.h"

#include <cstring>

#include "plugin/platform/platform.h"

namespace {

constexpr uint8_t kCallOpcode = 0xE8;

// Rewrites the displacement of the call at `site`; the caller has checked the opcode.
bool WriteDisplacement(uintptr_t site, uintptr_t newTarget) {
    auto& memory = *platform::Sys().memory;
    void* bytes = reinterpret_cast<void*>(site + 1);
    uint32_t previous = 0;
    if (!memory.Protect(bytes, 4, platform::Memory::kPageExecuteReadWrite, &previous)) return false;
    // The displacement counts from the instruction after the call, 5 bytes on: a call at 0x401000
    // to 0x402000 stores 0x402000 - 0x401000 - 5 = 0xFFB. A target before the site wraps to a
    // negative value.
    uint32_t displacement = static_cast<uint32_t>(newTarget - site - 5);
    std::memcpy(bytes, &displacement, 4);
    uint32_t ignored = 0;
    memory.Protect(bytes, 4, previous, &ignored);
    memory.FlushInstructionCache(reinterpret_cast<void*>(site), 5);
    return true;
}

}  // namespace

uintptr_t CallTargetAt(uintptr_t site) {
    const auto* p = reinterpret_cast<const uint8_t*>(site);
    if (p[0] != kCallOpcode) return 0;
    int32_t displacement;
    std::memcpy(&displacement, p + 1, 4);
    return static_cast<uintptr_t>(static_cast<uint32_t>(site + 5 + static_cast<uint32_t>(displacement)));
}

bool RedirectCall(uintptr_t site, uintptr_t newTarget, uintptr_t* oldTarget) {
    if (*reinterpret_cast<const uint8_t*>(site) != kCallOpcode) return false;
    *oldTarget = CallTargetAt(site);
    return WriteDisplacement(site, newTarget);
}

bool RedirectCallChecked(uintptr_t site, uintptr_t newTarget, uintptr_t expectedTarget) {
    if (CallTargetAt(site) != expectedTarget) return false;
    return WriteDisplacement(site, newTarget);
}

bool ApplyPatchBatch(const std::vector<HookPatch>& rows) {
    for (const auto& row : rows)
        if (CallTargetAt(row.site) != row.expectedTarget) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (RedirectCallChecked(rows[i].site, rows[i].newTarget, rows[i].expectedTarget)) continue;
        // Row i was never written, so the undo starts at i - 1; with i = 0 there is nothing to
        // undo.
        for (size_t k = i; k-- > 0;) {
            if (CallTargetAt(rows[k].site) == rows[k].newTarget) WriteDisplacement(rows[k].site, rows[k].expectedTarget);
        }
        return false;
    }
    return true;
}
