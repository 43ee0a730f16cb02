/*
 * Calls ChangeHonor and SpreadNetworkNews directly, without frames, and checks what they leave in
 * the global world record: honor, feelings, remembered news and mail. Persons are named by ids
 * that start at 1 while the array starts at 0, so person 2 of a link is p[1]. The calls within a
 * test build on one another, and the expected values are running totals. The fixture resets the
 * plug-in's state before and after each test, because the record, the save flag and the audio
 * session are shared.
 */
#include <gtest/gtest.h>

#include "plugin/media/audio.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/social/consequences.h"
#include "plugin/social/messages.h"
#include "tests/support/plugin_state.h"

namespace {

struct ConsequencesTest : testing::Test {
    void SetUp() override { ResetPluginState(); }
    void TearDown() override { ResetPluginState(); }
};

TEST_F(ConsequencesTest, HonorGainsCountFourTimesLossesTwice) {
    ChangeHonor(0);
    // A change of 0 must not ask for a save.
    EXPECT_EQ(saveDirty, 0);
    ChangeHonor(-4);
    EXPECT_EQ(worldRecord.honor, -8);
    EXPECT_EQ(saveDirty, 1);
    // From -8 a gain of 1 counts as 4 and gives -4.
    ChangeHonor(1);
    EXPECT_EQ(worldRecord.honor, -4);
    // One step from the limit: 99 + 4 would be 103 and stops at 100. Below, -99 - 4 would be -103
    // and stops at -100.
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
    // The honor cannot rise any further, but the cue follows the sign of the change asked for, not
    // the change made.
    ChangeHonor(1);
    EXPECT_EQ(worldRecord.honor, 100);
    EXPECT_EQ(audioSession.honorSoundDirection, 1);
    EXPECT_EQ(audioSession.honorSoundDueTick, subs.clock.TickCount() + 200);
    // A newer cue replaces the older one; with a voice clip playing it waits for the clip's end.
    audioSession.voicePlayer.graph = &subs;
    audioSession.voicePlayer.endTick = subs.clock.TickCount() + 2500;
    ChangeHonor(-3);
    EXPECT_EQ(audioSession.honorSoundDirection, -1);
    // The clip ends in 2500 ms and the usual delay of 200 ms is added after it.
    EXPECT_EQ(audioSession.honorSoundDueTick, subs.clock.TickCount() + 2700);
    // Drops the graph pointer borrowed from the substitutes before the teardown resets the state.
    audioSession = AudioSession{};
}

TEST_F(ConsequencesTest, NewsTravelsAlongTheLinks) {
    for (int i = 0; i < 6; ++i) CreatePersonRecord(worldRecord, false);
    auto& p = worldRecord.persons;
    p[4].alive = false;
    // So close to 100 that the severe news runs into the upper limit.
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
    // The rival's feeling moves the other way by half of what a friend loses: 25 / 2 is 12.5, cut
    // to 12.
    EXPECT_EQ(p[2].affinity, 12);  // a rival is glad
    EXPECT_EQ(p[2].newsKind, NewsKind::Helped);
    EXPECT_EQ(p[4].affinity, 0);  // the dead hear nothing
    EXPECT_EQ(p[4].newsSubject, 0u);
    EXPECT_EQ(p[5].newsSubject, 0u);  // not linked to the subject

    SpreadNetworkNews(worldRecord, 1, false, true);  // good news: the severe flag means nothing
    // Good news gives a friend 6: -25 + 6 = -19. The rival below loses half of that, 12 - 3 = 9.
    EXPECT_EQ(p[1].affinity, -19);
    EXPECT_EQ(p[1].newsKind, NewsKind::Helped);
    EXPECT_EQ(p[2].affinity, 9);  // a rival loses half, rounded toward zero
    EXPECT_EQ(p[2].anger, 4u);
    EXPECT_EQ(p[2].grudge, 3u);
    EXPECT_EQ(p[2].newsKind, NewsKind::Harmed);

    SpreadNetworkNews(worldRecord, 6, true, false);  // named second in its link
    // Harm that is not severe costs 8, against 25 above. A link works from both ends, so person 4
    // hears of person 6 although it is named first.
    EXPECT_EQ(p[3].affinity, -8);
    EXPECT_EQ(p[3].anger, 4u);
    EXPECT_EQ(p[3].newsKind, NewsKind::Harmed);
}

TEST_F(ConsequencesTest, ContactsWriteAboutTheNews) {
    for (int i = 0; i < 5; ++i) CreatePersonRecord(worldRecord, false);
    auto& p = worldRecord.persons;
    for (int i : {1, 2, 3}) {
        p[i].disclosures = kDisclosureName;
        p[i].isContact = true;
    }
    p[3].alive = false;
    worldRecord.connections = {{1, 2, ConnectionKind::Friend},
                               {1, 3, ConnectionKind::Rival},
                               {1, 4, ConnectionKind::Sibling},
                               {1, 5, ConnectionKind::Friend}};  // 5 is no contact
    worldRecord.worldMinutes = 100;
    SpreadNetworkNews(worldRecord, 1, true, true);
    // Four persons are linked to the subject, but one is dead and one is no contact, which leaves
    // two to write.
    ASSERT_EQ(worldRecord.mail.size(), 2u);
    const MailRecord& warning = worldRecord.mail[0];
    EXPECT_EQ(warning.from, 2u);
    EXPECT_EQ(warning.text, "MAIL_NETWORK_WARNING");
    EXPECT_EQ(warning.kind, MailKind::NetworkNews);
    EXPECT_EQ(warning.subject, 1u);
    EXPECT_EQ(warning.time, 100u);
    EXPECT_FALSE(warning.outgoing);
    EXPECT_TRUE(warning.unread);
    EXPECT_FALSE(warning.isCall);
    EXPECT_EQ(worldRecord.mail[1].from, 3u);  // the rival is glad
    EXPECT_EQ(worldRecord.mail[1].text, "MAIL_NETWORK_THANKS");

    // Ten minutes later: each contact's text is compared with the newest message only, which is the
    // rival's, so both write again.
    worldRecord.worldMinutes = 110;
    SpreadNetworkNews(worldRecord, 1, false, false);
    ASSERT_EQ(worldRecord.mail.size(), 4u);
    EXPECT_EQ(worldRecord.mail[2].from, 2u);
    EXPECT_EQ(worldRecord.mail[2].text, "MAIL_NETWORK_THANKS");
    EXPECT_EQ(worldRecord.mail[3].from, 3u);
    EXPECT_EQ(worldRecord.mail[3].text, "MAIL_NETWORK_WARNING");  // good news of its rival
}

TEST_F(ConsequencesTest, OneContactWritesAboutOneSubjectOncePer30WorldMinutes) {
    for (int i = 0; i < 3; ++i) CreatePersonRecord(worldRecord, false);
    PersonRecord& contact = worldRecord.persons[1];
    contact.disclosures = kDisclosureName;
    contact.isContact = true;
    // The contact, person 2, is linked to both subjects, named second in one link and first in the
    // other.
    worldRecord.connections = {{1, 2, ConnectionKind::Friend}, {2, 3, ConnectionKind::Friend}};
    const struct {
        const char* name;
        uint64_t minute;
        uint32_t subject;
        // The total in the mailbox after the deed. Exactly 30 minutes after the last text is still
        // too early, 31 is enough. The last deed brings a text after only two minutes because the
        // newest message is about the other subject.
        size_t mails;
    } deeds[] = {
        {"first", 1000, 1, 1},
        {"ten minutes later", 1010, 1, 1},
        {"30 minutes after the text", 1030, 1, 1},
        {"31 minutes after it", 1031, 1, 2},
        {"another subject at once", 1032, 3, 3},
        {"the first subject again", 1033, 1, 4},
    };
    for (const auto& d : deeds) {
        worldRecord.worldMinutes = d.minute;
        SpreadNetworkNews(worldRecord, d.subject, true, false);
        EXPECT_EQ(worldRecord.mail.size(), d.mails) << d.name;
    }
    // Its affinity fell at every deed, texted or not.
    EXPECT_EQ(contact.affinity, -48);
    // A newer message of somebody else, and the contact writes at once.
    AddMail(worldRecord, 3, "TXT_REPLY_BYE", false, MailKind::Text, 0, false);
    // The world time is still 1033, the minute of the contact's last text on this subject, so it
    // is the newer message that lifts the wait: 4 + 1 + 1 = 6.
    SpreadNetworkNews(worldRecord, 1, true, false);
    EXPECT_EQ(worldRecord.mail.size(), 6u);
}

}  // namespace
