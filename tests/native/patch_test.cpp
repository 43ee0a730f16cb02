#include <gtest/gtest.h>

#include <cstring>

#include "plugin/platform/substitute/substitute.h"
#include "plugin/runtime/patch.h"

namespace {

// A small stretch of "code" in ordinary memory: call sites are placed by the test.
struct CodeBuffer {
    alignas(16) uint8_t bytes[256] = {};
    uintptr_t At(size_t offset) { return reinterpret_cast<uintptr_t>(bytes + offset); }
    void PutCall(size_t offset, uintptr_t target) {
        bytes[offset] = 0xE8;
        uint32_t d = static_cast<uint32_t>(target - At(offset) - 5);
        std::memcpy(bytes + offset + 1, &d, 4);
    }
};

}  // namespace

TEST(RedirectCall, RewritesDisplacementAndKeepsOldTarget) {
    auto& subs = platform::UseSubstitutes();
    CodeBuffer code;
    code.PutCall(0, 0x12345678);
    uintptr_t old = 0;
    ASSERT_TRUE(RedirectCall(code.At(0), 0x00401000, &old));
    EXPECT_EQ(old, 0x12345678u);
    EXPECT_EQ(CallTargetAt(code.At(0)), 0x00401000u);
    ASSERT_EQ(subs.memory.protects.size(), 2u);
    EXPECT_EQ(subs.memory.protects[0].address, code.At(1));
    EXPECT_EQ(subs.memory.protects[0].size, 4u);
    EXPECT_EQ(subs.memory.protects[0].protection, platform::Memory::kPageExecuteReadWrite);
    EXPECT_EQ(subs.memory.protects[1].protection, 0x20u);  // the previous protection is restored
    ASSERT_EQ(subs.memory.flushes.size(), 1u);
    EXPECT_EQ(subs.memory.flushes[0].address, code.At(0));
    EXPECT_EQ(subs.memory.flushes[0].size, 5u);
}

TEST(RedirectCall, RefusesNonCallAndProtectionFailure) {
    auto& subs = platform::UseSubstitutes();
    CodeBuffer code;
    code.bytes[0] = 0xE9;  // a jump, not a call
    uintptr_t old = 7;
    EXPECT_FALSE(RedirectCall(code.At(0), 0x401000, &old));
    EXPECT_EQ(old, 7u);
    code.PutCall(8, 0x500000);
    subs.memory.failAt.insert(code.At(9));
    EXPECT_FALSE(RedirectCall(code.At(8), 0x401000, &old));
    EXPECT_EQ(CallTargetAt(code.At(8)), 0x500000u);
}

TEST(RedirectCallChecked, OnlyFromTheExpectedTargetAndUndo) {
    platform::UseSubstitutes();
    CodeBuffer code;
    code.PutCall(0, 0x500000);
    EXPECT_FALSE(RedirectCallChecked(code.At(0), 0x600000, 0x500001));
    EXPECT_EQ(CallTargetAt(code.At(0)), 0x500000u);
    EXPECT_TRUE(RedirectCallChecked(code.At(0), 0x600000, 0x500000));
    // Undo by swapping the targets; a second undo finds the replacement gone and does nothing.
    EXPECT_TRUE(RedirectCallChecked(code.At(0), 0x500000, 0x600000));
    EXPECT_FALSE(RedirectCallChecked(code.At(0), 0x500000, 0x600000));
    EXPECT_EQ(CallTargetAt(code.At(0)), 0x500000u);
}

TEST(ApplyPatchBatch, AllOrNothing) {
    auto& subs = platform::UseSubstitutes();
    CodeBuffer code;
    for (int i = 0; i < 4; ++i) code.PutCall(i * 8, 0x700000);
    std::vector<HookPatch> rows;
    for (int i = 0; i < 4; ++i) rows.push_back({code.At(i * 8), 0x800000u + i, 0x700000});
    std::vector<uint8_t> before(code.bytes, code.bytes + sizeof code.bytes);

    // A mismatch anywhere: nothing is written at all.
    code.PutCall(24, 0x700004);
    before.assign(code.bytes, code.bytes + sizeof code.bytes);
    EXPECT_FALSE(ApplyPatchBatch(rows));
    EXPECT_EQ(std::vector<uint8_t>(code.bytes, code.bytes + sizeof code.bytes), before);
    EXPECT_TRUE(subs.memory.protects.empty());

    // A write that fails in the middle: the rows already done are undone in reverse order.
    code.PutCall(24, 0x700000);
    before.assign(code.bytes, code.bytes + sizeof code.bytes);
    subs.memory.failAt.insert(code.At(17));
    EXPECT_FALSE(ApplyPatchBatch(rows));
    EXPECT_EQ(std::vector<uint8_t>(code.bytes, code.bytes + sizeof code.bytes), before);
    // Rows 0 and 1 written (2 protects each), row 2 refused (1), then row 1 and row 0 undone.
    ASSERT_EQ(subs.memory.protects.size(), 9u);
    EXPECT_EQ(subs.memory.protects[5].address, code.At(9));
    EXPECT_EQ(subs.memory.protects[7].address, code.At(1));

    subs.memory.failAt.clear();
    EXPECT_TRUE(ApplyPatchBatch(rows));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(CallTargetAt(code.At(i * 8)), 0x800000u + i);
}
