#include <gtest/gtest.h>

#include "plugin/media/audio.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/social/consequences.h"
#include "tests/support/plugin_state.h"

namespace {

struct ConsequencesTest : testing::Test {
    void SetUp() override { ResetPluginState(); }
    void TearDown() override { ResetPluginState(); }
};

TEST_F(ConsequencesTest, HonorGainsCountFourTimesLossesTwice) {
    ChangeHonor(0);
    EXPECT_EQ(saveDirty, 0);
    ChangeHonor(-4);
    EXPECT_EQ(worldRecord.honor, -8);
    EXPECT_EQ(saveDirty, 1);
    ChangeHonor(1);
    EXPECT_EQ(worldRecord.honor, -4);
    worldRecord.honor = 99;
    ChangeHonor(1);
    EXPECT_EQ(worldRecord.honor, 100);
    worldRecord.honor = -99;
    ChangeHonor(-2);
    EXPECT_EQ(worldRecord.honor, -100);
}

TEST_F(ConsequencesTest, AnHonorChangeCuesItsSoundEvenAtTheLimit) {
    auto& subs = platform::UseSubstitutes();
    ChangeHonor(0);
    EXPECT_EQ(audioSession.honorSoundDirection, 0);
    worldRecord.honor = 100;
    ChangeHonor(1);
    EXPECT_EQ(worldRecord.honor, 100);
    EXPECT_EQ(audioSession.honorSoundDirection, 1);
    EXPECT_EQ(audioSession.honorSoundDueTick, subs.clock.TickCount() + 200);
    // A newer cue replaces the older one; with a voice clip playing it waits for the clip's end.
    audioSession.voicePlayer.graph = &subs;
    audioSession.voicePlayer.endTick = subs.clock.TickCount() + 2500;
    ChangeHonor(-3);
    EXPECT_EQ(audioSession.honorSoundDirection, -1);
    EXPECT_EQ(audioSession.honorSoundDueTick, subs.clock.TickCount() + 2700);
    audioSession = AudioSession{};
}

TEST_F(ConsequencesTest, NewsTravelsAlongTheLinks) {
    for (int i = 0; i < 6; ++i) CreatePersonRecord(worldRecord, false);
    auto& p = worldRecord.persons;
    p[4].alive = false;
    p[1].grudge = 90;
    worldRecord.connections = {{1, 2, ConnectionKind::Friend},
                               {1, 3, ConnectionKind::Rival},
                               {1, 5, ConnectionKind::Sibling},
                               {4, 6, ConnectionKind::Friend}};
    SpreadNetworkNews(worldRecord, 1, true, true);  // robbed or killed
    EXPECT_EQ(p[1].affinity, -25);
    EXPECT_EQ(p[1].grudge, 100u);
    EXPECT_EQ(p[1].anger, 18u);
    EXPECT_EQ(p[1].newsSubject, 1u);
    EXPECT_EQ(p[1].newsKind, NewsKind::SeverelyHarmed);
    EXPECT_EQ(p[2].affinity, 12);  // a rival is glad
    EXPECT_EQ(p[2].newsKind, NewsKind::Helped);
    EXPECT_EQ(p[4].affinity, 0);  // the dead hear nothing
    EXPECT_EQ(p[4].newsSubject, 0u);
    EXPECT_EQ(p[5].newsSubject, 0u);  // not linked to the subject

    SpreadNetworkNews(worldRecord, 1, false, true);  // good news: the severe flag means nothing
    EXPECT_EQ(p[1].affinity, -19);
    EXPECT_EQ(p[1].newsKind, NewsKind::Helped);
    EXPECT_EQ(p[2].affinity, 9);  // a rival loses half, rounded toward zero
    EXPECT_EQ(p[2].anger, 4u);
    EXPECT_EQ(p[2].grudge, 3u);
    EXPECT_EQ(p[2].newsKind, NewsKind::Harmed);

    SpreadNetworkNews(worldRecord, 6, true, false);  // named second in its link
    EXPECT_EQ(p[3].affinity, -8);
    EXPECT_EQ(p[3].anger, 4u);
    EXPECT_EQ(p[3].newsKind, NewsKind::Harmed);
}

}  // namespace
