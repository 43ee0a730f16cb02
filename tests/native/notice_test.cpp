/*
 * Checks what text a notice keeps and how long it stays up, with a substitute clock in place of
 * real time. ShowNotice fills one shared slot from the current tick, IsNoticeShown is asked about
 * chosen ticks, and EndNotice ends it early. That slot outlives a test, so plugin state is reset
 * before and after each.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugin/core/notice.h"
#include "plugin/platform/substitute/substitute.h"
#include "tests/support/plugin_state.h"

namespace {

struct NoticeTest : testing::Test {
    platform::Substitutes& sys = platform::UseSubstitutes();
    void SetUp() override {
        ResetPluginState();
        sys.clock.ticks = 50000;
    }
    void TearDown() override { ResetPluginState(); }
    uint32_t Duration() const { return notice.endTick - notice.startTick; }
};

TEST_F(NoticeTest, DurationFollowsStoredLength) {
    struct Case {
        size_t length;
        uint32_t ms;
    };
    // The time is (length + 65) * 40 ms, held between 3000 and 7500: 0 gives 2600, raised to 3000;
    // 123 gives 7520, cut to 7500.
    for (const Case c : {Case{0, 3000}, Case{10, 3000}, Case{16, 3240}, Case{122, 7480}, Case{123, 7500},
                         Case{5000, 7500}}) {
        ShowNotice(std::string(c.length, 'k'));
        EXPECT_EQ(notice.startTick, 50000u);
        EXPECT_EQ(Duration(), c.ms) << c.length;
    }
}

TEST_F(NoticeTest, PrefixIsDroppedOnceAndOnlyAtTheStart) {
    ShowNotice("Velmarra: Kisi yukleniyor...");
    EXPECT_EQ(notice.text, "Kisi yukleniyor...");
    EXPECT_EQ(Duration(), 3320u);  // (18 + 65) * 40: from the shortened text
    ShowNotice("Velmarra: Velmarra: x");
    EXPECT_EQ(notice.text, "Velmarra: x");
    ShowNotice("Velmarra: ");
    EXPECT_EQ(notice.text, "");
    // Not at the start, wrong case, no trailing space: each misses the exact prefix.
    for (const char* kept : {"a Velmarra: b", "velmarra: b", "Velmarra:"}) {
        ShowNotice(kept);
        EXPECT_EQ(notice.text, kept);
    }
}

TEST_F(NoticeTest, ShownUntilItsEndAndEndedByCallers) {
    ShowNotice("first");
    sys.clock.ticks = 51000;
    ShowNotice("second");  // replaces the first at once, timed from now
    EXPECT_EQ(notice.text, "second");
    EXPECT_EQ(notice.startTick, 51000u);
    EXPECT_TRUE(IsNoticeShown(53999));
    EXPECT_FALSE(IsNoticeShown(54000));
    ShowNotice(notice.text);  // the slot's own text
    EXPECT_EQ(notice.text, "second");
    EndNotice();
    EXPECT_FALSE(IsNoticeShown(51001));
    EXPECT_FALSE(IsNoticeShown(52000));
}

TEST_F(NoticeTest, WrapsAcrossTheTickLimit) {
    sys.clock.ticks = 0xFFFFFF00u;
    ShowNotice("MAIL_NEW_MESSAGE");
    // Sixteen characters give 3240 ms, and the unsigned sum wraps to 2984, below the start, so
    // comparing raw ticks would end the notice at once.
    EXPECT_EQ(notice.endTick, 0xFFFFFF00u + 3240u);
    EXPECT_TRUE(IsNoticeShown(0xFFFFFFF0u));
    EXPECT_TRUE(IsNoticeShown(100));
    EXPECT_FALSE(IsNoticeShown(0xFFFFFF00u + 3240u));
    // A sum landing exactly on 0 would mean "no notice"; it ends one tick later instead.
    sys.clock.ticks = 0u - 3000u;
    ShowNotice("x");
    EXPECT_NE(notice.endTick, 0u);
    EXPECT_TRUE(IsNoticeShown(0u - 1u));
}

}  // namespace
