// The message store, the text exchange with its reply rules and relationship effects, the delivery
// of delayed replies and the memory key. Reply variants are lowbias32(nextMailId + person id) mod 3,
// worked out with a separate script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plugin/core/catalog.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/media/phone_state.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/population/archive.h"
#include "plugin/population/family.h"
#include "plugin/population/save.h"
#include "plugin/social/messages.h"
#include "tests/support/plugin_state.h"
#include "tests/support/temp_dir.h"

namespace {

// Fixture for the whole file. The tests call the plugin's functions directly against global state
// (worldRecord, messagesProcess, notice, phoneSession and others), so that state is reset both
// before and after each test. The data folder points into a temporary directory, which lets a test
// check whether a save wrote the archive, and time moves only when a test sets the clock or
// worldMinutes.
struct MessagesTest : testing::Test {
    platform::Substitutes& sys = platform::UseSubstitutes();
    TempDir dir;

    void SetUp() override {
        ResetPluginState();
        // The delivery test builds its due ticks around this same number. Starting well above zero
        // leaves room for a due tick that lies in the past.
        sys.clock.ticks = 100000;
        plugin.dataFolder = dir.path;
    }
    void TearDown() override { ResetPluginState(); }

    // Person ids are positions in the persons list counted from 1, so id 1 is persons[0]. Missing
    // persons are created up to the id asked for, and existing ones are returned unchanged. The id
    // must be at least 1.
    static PersonRecord& Person(uint32_t id) {
        while (PersonCount(worldRecord) < id) CreatePersonRecord(worldRecord, false);
        return worldRecord.persons[id - 1];
    }
    // A contact: its name known, in the phone.
    static PersonRecord& Contact(uint32_t id) {
        PersonRecord& p = Person(id);
        p.disclosures = kDisclosureName;
        p.isContact = true;
        return p;
    }
    // Only the tests that compare translated text or look up rows need this. The others compare
    // message keys, which are what the store holds. The file is opened in binary mode so that its
    // bytes reach the loader unconverted.
    static void LoadShippedCatalog() {
        std::ifstream in(VELMARRA_SOURCE_DIR "/data/languages.tsv", std::ios::binary);
        LoadLanguageCatalog(languageCatalog, in);
        plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::English);
    }
    // For texts that must go through: an empty status means accepted, and the returned string is
    // the key of the contact's reply. Refusals are tested by calling ReplyToText directly, because
    // this helper would report them as failures.
    static std::string Send(uint32_t id, TextKind kind) {
        const TextReply r = ReplyToText(worldRecord, id, static_cast<uint32_t>(kind));
        EXPECT_STREQ(r.status, "") << static_cast<uint32_t>(kind);
        return r.reply;
    }
};

// ---- The store -------------------------------------------------------------------------------------

TEST_F(MessagesTest, AddMailStoresAMessageWithTheNextId) {
    // Sender and subject must both name existing persons, so three are created for the ids 1 to 3
    // used below.
    Person(3);
    worldRecord.worldMinutes = 77;
    worldRecord.nextMailId = 40;
    EXPECT_EQ(AddMail(worldRecord, 2, "MAIL_INVITATION", false, MailKind::Invitation, 3, false), 40u);
    EXPECT_EQ(AddMail(worldRecord, 3, "TXT_HELLO", true, MailKind::Text, 0, true), 41u);
    EXPECT_EQ(AddMail(worldRecord, 1, "x", false, static_cast<MailKind>(6), 0, false), 42u);  // never produced, kept
    EXPECT_EQ(worldRecord.nextMailId, 43u);
    ASSERT_EQ(worldRecord.mail.size(), 3u);
    const MailRecord& in = worldRecord.mail[0];
    EXPECT_EQ(in.from, 2u);
    EXPECT_EQ(in.subject, 3u);
    EXPECT_EQ(in.kind, MailKind::Invitation);
    EXPECT_EQ(in.time, 77u);
    EXPECT_FALSE(in.outgoing);
    EXPECT_TRUE(in.unread);
    EXPECT_FALSE(in.isCall);
    EXPECT_EQ(in.text, "MAIL_INVITATION");
    EXPECT_TRUE(worldRecord.mail[1].outgoing);
    // A sent message is stored as already read, while the incoming one above starts unread.
    EXPECT_FALSE(worldRecord.mail[1].unread);
    EXPECT_TRUE(worldRecord.mail[1].isCall);
    EXPECT_EQ(saveDirty, 0);  // the callers mark the world changed
}

// A refusal returns 0, stores nothing and leaves nextMailId where it was, so a failed call does
// not use up an id.
TEST_F(MessagesTest, AddMailRefusesWhatTheArchiveCouldNotHold) {
    const struct {
        const char* name;
        uint32_t from;
        uint32_t subject;
        uint32_t kind;
        uint32_t nextMailId;
        std::string text;
    } cases[] = {
        {"no sender", 0, 0, 0, 1, "a"},
        {"sender beyond the persons", 4, 0, 0, 1, "a"},
        {"subject beyond the persons", 1, 4, 0, 1, "a"},
        {"kind 7", 1, 0, 7, 1, "a"},
        {"ids used up", 1, 0, 0, 1000000000, "a"},
        {"empty text", 1, 0, 0, 1, ""},
        // 800 continuation bytes: cut back to nothing on the character boundary.
        {"a text that cleans to nothing", 1, 0, 0, 1, std::string(800, '\x80')},
    };
    // The state is rebuilt for each row so that one row's outcome cannot hide another's. With
    // three persons, id 4 is the first one beyond the list, both as sender and as subject.
    for (const auto& c : cases) {
        ResetPluginState();
        Person(3);
        worldRecord.nextMailId = c.nextMailId;
        EXPECT_EQ(AddMail(worldRecord, c.from, c.text, false, static_cast<MailKind>(c.kind), c.subject, false), 0u)
            << c.name;
        EXPECT_TRUE(worldRecord.mail.empty()) << c.name;
        EXPECT_EQ(worldRecord.nextMailId, c.nextMailId) << c.name;
    }
    // The last id that is still given.
    worldRecord.nextMailId = 999999999;
    // The upper limit is exclusive: 999999999 is handed out, while 1000000000 is refused in the
    // table above. The sender is still there from the last pass of the loop.
    EXPECT_EQ(AddMail(worldRecord, 1, "a", false, MailKind::Text, 0, false), 999999999u);
}

TEST_F(MessagesTest, The257thMessageDropsTheOldest) {
    Person(1);
    // Ids start at 1 and texts at m0, so message i gets the id i + 1. Once id 257 is added, id 1
    // with text m0 is gone and the store begins with id 2, text m1.
    for (uint32_t i = 0; i < 256; ++i)
        AddMail(worldRecord, 1, "m" + std::to_string(i), false, MailKind::Text, 0, false);
    ASSERT_EQ(worldRecord.mail.size(), 256u);
    EXPECT_EQ(worldRecord.mail.front().id, 1u);
    EXPECT_EQ(AddMail(worldRecord, 1, "last", false, MailKind::Text, 0, false), 257u);
    ASSERT_EQ(worldRecord.mail.size(), 256u);
    EXPECT_EQ(worldRecord.mail.front().id, 2u);
    EXPECT_EQ(worldRecord.mail.front().text, "m1");
    EXPECT_EQ(worldRecord.mail.back().id, 257u);
    // The store stays in order of rising ids after the oldest message is dropped from the front.
    for (size_t i = 1; i < worldRecord.mail.size(); ++i) EXPECT_LT(worldRecord.mail[i - 1].id, worldRecord.mail[i].id);
}

TEST_F(MessagesTest, TextsAreCleanedAndCutOnACharacterBoundary) {
    Person(1);
    // Bytes 767 and 768 are one two-byte character: it would straddle the limit and goes whole.
    const std::string straddling = std::string(767, 'a') + "\xC3\xA7" + std::string(31, 'b');
    // 767 + 2 + 31 bytes. The limit is 768, so the two-byte character would have only its first
    // byte inside, and the stored text ends at 767 bytes instead.
    ASSERT_EQ(straddling.size(), 800u);
    // Here the character takes bytes 766 and 767 and ends exactly at the limit of 768, so it is
    // kept and only the 32 letters after it are cut.
    const std::string fitting = std::string(766, 'a') + "\xC3\xA7" + std::string(32, 'b');
    const struct {
        std::string text;
        std::string stored;
    } cases[] = {
        {straddling, std::string(767, 'a')},
        {fitting, std::string(766, 'a') + "\xC3\xA7"},
        {std::string(800, 'z'), std::string(768, 'z')},
        {"line\nbreak\ttab", "line break tab"},
    };
    // The rows share one store, so the check looks at the last message, the one just added.
    for (const auto& c : cases) {
        ASSERT_NE(AddMail(worldRecord, 1, c.text, false, MailKind::Text, 0, false), 0u);
        EXPECT_EQ(worldRecord.mail.back().text, c.stored);
    }
}

// Quotes, backslashes and multi-byte characters must come back from the file exactly as they were
// stored. The third text holds a backslash followed by the letter n, which must not be read back
// as a line break.
TEST_F(MessagesTest, OddTextsSurviveTheArchive) {
    Person(2);
    const std::string texts[] = {"first line\nsecond line", "she said \"hi\"",   "back\\slash \\n not a break",
                                 std::string(800, 'q'),     "Zero's \"Shop\"\\", "\xC3\xA7ok g\xC3\xBCzel"};
    for (const std::string& t : texts) ASSERT_NE(AddMail(worldRecord, 2, t, false, MailKind::Text, 1, false), 0u);
    // AddMail leaves this flag alone, so the test marks the world changed itself, as a caller
    // would.
    saveDirty = 1;
    ASSERT_TRUE(SaveArchive());
    std::ifstream in(dir.path / "velmarra.dat", std::ios::binary);
    const WorldRecord read = ReadArchive(in);
    ASSERT_EQ(read.mail.size(), worldRecord.mail.size());
    for (size_t i = 0; i < read.mail.size(); ++i) EXPECT_EQ(read.mail[i], worldRecord.mail[i]) << i;
    // The line break had already become a space when the message was added, so the file is
    // compared with the cleaned text, not with the one passed in. The same goes for the 800
    // letters, cut to 768 before saving.
    EXPECT_EQ(read.mail[0].text, "first line second line");
    EXPECT_EQ(read.mail[3].text.size(), 768u);
    EXPECT_EQ(read.nextMailId, worldRecord.nextMailId);
}

// The inbox holds incoming messages only, newest first. A conversation holds both directions,
// oldest first.
TEST_F(MessagesTest, InboxConversationAndUnreadCount) {
    Person(3);
    AddMail(worldRecord, 1, "a", false, MailKind::Text, 0, false);  // id 1
    AddMail(worldRecord, 2, "b", true, MailKind::Text, 0, false);   // id 2, sent
    AddMail(worldRecord, 2, "c", false, MailKind::Text, 0, false);  // id 3
    AddMail(worldRecord, 1, "d", true, MailKind::Text, 0, false);   // id 4, sent
    AddMail(worldRecord, 3, "e", false, MailKind::Text, 0, false);  // id 5
    // Index 2 is id 3. With it read, ids 1 and 5 are the unread incoming messages, which gives the
    // count of 2. Counting the sent message marked below would make it 3.
    worldRecord.mail[2].unread = false;
    worldRecord.mail[1].unread = true;  // a sent message never counts

    // The lists hold pointers to messages, so the ids are copied out to compare both content and
    // order.
    auto ids = [](const std::vector<const MailRecord*>& list) {
        std::vector<uint32_t> out;
        for (const MailRecord* m : list) out.push_back(m->id);
        return out;
    };
    EXPECT_EQ(ids(ListInboxMessages(worldRecord)), (std::vector<uint32_t>{5, 3, 1}));
    EXPECT_EQ(ids(ListPersonMessages(worldRecord, 1)), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(ids(ListPersonMessages(worldRecord, 2)), (std::vector<uint32_t>{2, 3}));
    EXPECT_TRUE(ListPersonMessages(worldRecord, 9).empty());
    EXPECT_EQ(CountUnreadMessages(worldRecord), 2u);
    EXPECT_TRUE(ListInboxMessages(WorldRecord{}).empty());
}

TEST_F(MessagesTest, TheShownTextIsTranslatedAndNamesItsSubject) {
    LoadShippedCatalog();
    PersonRecord& known = Person(12);
    const std::string stranger = Translate("Yabanci");
    // Makes sure that the table really supplied a translation. If the key came back unchanged, the
    // comparisons below could pass without any catalog.
    ASSERT_NE(stranger, "Yabanci");
    const std::string warning = Translate("MAIL_NETWORK_WARNING");
    ASSERT_NE(warning.find("{0}"), std::string::npos);

    MailRecord news;
    news.text = "MAIL_NETWORK_WARNING";
    news.subject = 12;
    std::string expected = warning;
    // 3 is the length of "{0}". A subject whose name is not yet known is shown by the translated
    // word for a stranger.
    expected.replace(expected.find("{0}"), 3, stranger);
    EXPECT_EQ(FormatMessageText(worldRecord.persons, news), expected);

    // The message itself is unchanged, yet its shown text now carries the name. The name is looked
    // up when the text is formatted, not stored with the message.
    known.disclosures = kDisclosureName;
    const std::string name = DisplayName(known);
    expected = warning;
    expected.replace(expected.find("{0}"), 3, name);
    EXPECT_EQ(FormatMessageText(worldRecord.persons, news), expected);

    news.subject = 13;  // names nobody: "{0}" stays
    EXPECT_EQ(FormatMessageText(worldRecord.persons, news), warning);

    MailRecord sent;
    sent.outgoing = true;
    sent.text = "TXT_SORRY";
    EXPECT_EQ(FormatMessageText(worldRecord.persons, sent), Translate("TXT_SORRY"));
    EXPECT_NE(Translate("TXT_SORRY"), "TXT_SORRY");
    sent.text = "MAIL_INVITATION";  // sent, and not one of the player's texts: as it stands
    EXPECT_EQ(FormatMessageText(worldRecord.persons, sent), "MAIL_INVITATION");
    MailRecord incoming;
    incoming.text = "TXT_REPLY_BYE";
    EXPECT_EQ(FormatMessageText(worldRecord.persons, incoming), Translate("TXT_REPLY_BYE"));
}

// ---- Texting ---------------------------------------------------------------------------------------

TEST_F(MessagesTest, ATextIsRefusedWhenTheContactCannotTakeIt) {
    // A contact who refuses the player, whether by a block or by anger of 60 or more, gives
    // MAIL_BLOCKED. The other refusals give PHONE_UNAVAILABLE.
    const struct {
        const char* name;
        uint32_t id;
        uint32_t kind;
        void (*change)(PersonRecord&);
        uint32_t nextMailId;
        const char* status;
    } cases[] = {
        {"nobody", 0, 0, [](PersonRecord&) {}, 1, "PHONE_UNAVAILABLE"},
        {"beyond the persons", 3, 0, [](PersonRecord&) {}, 1, "PHONE_UNAVAILABLE"},
        {"text 6", 1, 6, [](PersonRecord&) {}, 1, "PHONE_UNAVAILABLE"},
        {"dead", 1, 0, [](PersonRecord& p) { p.alive = false; }, 1, "PHONE_UNAVAILABLE"},
        {"not a contact", 1, 0, [](PersonRecord& p) { p.isContact = false; }, 1, "PHONE_UNAVAILABLE"},
        {"blocked", 1, 0, [](PersonRecord& p) { p.blocked = 1; }, 1, "MAIL_BLOCKED"},
        {"anger 60", 1, 0, [](PersonRecord& p) { p.anger = 60; }, 1, "MAIL_BLOCKED"},
        {"no room for two ids", 1, 0, [](PersonRecord&) {}, 999999999, "PHONE_UNAVAILABLE"},
    };
    for (const auto& c : cases) {
        ResetPluginState();
        PersonRecord& p = Contact(1);
        Person(2);
        c.change(p);
        worldRecord.nextMailId = c.nextMailId;
        // Taken after the row's own change, so the comparison below shows whether the refused text
        // altered the person. In the rows for ids 0 and 3 it shows that person 1 was not touched
        // in their place.
        const PersonRecord before = p;
        const TextReply r = ReplyToText(worldRecord, c.id, c.kind);
        EXPECT_STREQ(r.status, c.status) << c.name;
        EXPECT_STREQ(r.reply, "") << c.name;
        EXPECT_TRUE(worldRecord.mail.empty()) << c.name;
        EXPECT_EQ(worldRecord.persons[0], before) << c.name;
    }
    // One id short of the refusal, and anger 59, still go through.
    Contact(1).anger = 59;
    // An accepted text needs two ids, one for itself and one for the reply to come. From 999999998
    // both 999999998 and 999999999 are free, while from 999999999 only one is left and the text is
    // refused. Kind 5 is also the highest one accepted, as 6 is refused above.
    worldRecord.nextMailId = 999999998;
    EXPECT_STREQ(ReplyToText(worldRecord, 1, 5).status, "");
}

// A contact is cold from anger 25 or grudge 35, or once robbed. Coldness replaces the usual
// answers to a greeting and a check, but a goodbye is answered the same even at anger 50. An
// apology gets one of three replies: fine when there is no coldness, sorry when there is, and no
// forgiveness from grudge 55. The variants follow from the saved id counter and not from a random
// draw, so each row can choose one by setting nextMailId.
TEST_F(MessagesTest, TheReplyDependsOnTheTextAndTheContactsMood) {
    const struct {
        const char* name;
        TextKind kind;
        uint32_t nextMailId;  // person 1: variant 0 at 1, 1 at 2, 2 at 13
        void (*change)(PersonRecord&);
        const char* reply;
    } cases[] = {
        {"hello 0", TextKind::Hello, 1, [](PersonRecord&) {}, "TXT_REPLY_HELLO_0"},
        {"hello 1", TextKind::Hello, 2, [](PersonRecord&) {}, "TXT_REPLY_HELLO_1"},
        {"hello 2", TextKind::Hello, 13, [](PersonRecord&) {}, "TXT_REPLY_HELLO_2"},
        {"anger 25 is cold", TextKind::Hello, 1, [](PersonRecord& p) { p.anger = 25; }, "TXT_REPLY_COLD"},
        {"anger 24 is not", TextKind::Hello, 1, [](PersonRecord& p) { p.anger = 24; }, "TXT_REPLY_HELLO_0"},
        {"grudge 35 is cold", TextKind::Hello, 1, [](PersonRecord& p) { p.grudge = 35; }, "TXT_REPLY_COLD"},
        {"robbed is cold", TextKind::Hello, 1, [](PersonRecord& p) { p.robbed = 1; }, "TXT_REPLY_COLD"},
        {"check 1", TextKind::Check, 2, [](PersonRecord&) {}, "TXT_REPLY_CHECK_1"},
        {"check 2", TextKind::Check, 13, [](PersonRecord&) {}, "TXT_REPLY_CHECK_2"},
        {"check, with its family", TextKind::Check, 1, [](PersonRecord& p) { p.busyUntilMinute = 101; },
         "MAIL_FAMILY_PLANS"},
        {"check, the family time over", TextKind::Check, 1, [](PersonRecord& p) { p.busyUntilMinute = 100; },
         "TXT_REPLY_CHECK_0"},
        {"check, cold", TextKind::Check, 1,
         [](PersonRecord& p) {
             // Two rules apply in this row: anger 30 is cold, and at minute 100 the contact is
             // with its family until 500. The cold reply wins.
             p.anger = 30;
             p.busyUntilMinute = 500;
         },
         "TXT_REPLY_COLD"},
        {"memory of nothing", TextKind::Memory, 1, [](PersonRecord&) {}, "TXT_REPLY_NO_MEMORY"},
        {"memory of an outing", TextKind::Memory, 1, [](PersonRecord& p) { p.goodOutings = 1; }, "MEM_OUTING"},
        {"sorry, fine", TextKind::Sorry, 1, [](PersonRecord&) {}, "TXT_REPLY_FINE"},
        {"sorry, cold", TextKind::Sorry, 1, [](PersonRecord& p) { p.grudge = 40; }, "TXT_REPLY_SORRY"},
        {"sorry, unforgiving", TextKind::Sorry, 1, [](PersonRecord& p) { p.grudge = 55; }, "TXT_REPLY_NO_FORGIVE"},
        {"insult", TextKind::Insult, 1, [](PersonRecord&) {}, "TXT_REPLY_INSULT"},
        {"bye", TextKind::Bye, 1, [](PersonRecord& p) { p.anger = 50; }, "TXT_REPLY_BYE"},
    };
    for (const auto& c : cases) {
        ResetPluginState();
        // The family rows sit on either side of this minute: busy until 101 still counts as family
        // time, busy until 100 is already over.
        worldRecord.worldMinutes = 100;
        c.change(Contact(1));
        worldRecord.nextMailId = c.nextMailId;
        EXPECT_EQ(Send(1, c.kind), c.reply) << c.name;
        // Only the player's text is stored here. The reply is returned to the caller and does not
        // enter the store until it is delivered. The insult adds no further message either, since
        // this contact has no connections to spread the news.
        ASSERT_EQ(worldRecord.mail.size(), 1u) << c.name;
        const MailRecord& sent = worldRecord.mail[0];
        // The kind is the index into the key array, so the array and the enum must keep the same
        // order.
        EXPECT_EQ(sent.text, TextMessageKeys[static_cast<uint32_t>(c.kind)]) << c.name;
        EXPECT_TRUE(sent.outgoing) << c.name;
        EXPECT_EQ(sent.kind, MailKind::Text) << c.name;
        // For a sent message this field names the contact it went to, which is how both directions
        // end up in the same conversation.
        EXPECT_EQ(sent.from, 1u) << c.name;
        EXPECT_EQ(sent.subject, 0u) << c.name;
        EXPECT_EQ(sent.time, 100u) << c.name;
    }
}

TEST_F(MessagesTest, TextingTheSameContactAgainWaitsFiveWorldMinutes) {
    Contact(1);
    Contact(2);
    worldRecord.worldMinutes = 1000;
    Send(1, TextKind::Hello);
    worldRecord.worldMinutes = 1004;
    // At 1004 only four minutes have passed since 1000, so the text is refused and nothing is
    // stored. At 1005 the wait is over.
    EXPECT_STREQ(ReplyToText(worldRecord, 1, 0).status, "TXT_WAIT");
    EXPECT_EQ(worldRecord.mail.size(), 1u);
    Send(2, TextKind::Hello);  // another contact does not wait
    // An incoming message of the contact does not count as sent.
    AddMail(worldRecord, 1, "MAIL_INVITATION", false, MailKind::Invitation, 0, false);
    // The invitation arrived at 1004, one minute ago. If it counted as a sent text, the goodbye
    // below would still have to wait.
    worldRecord.worldMinutes = 1005;
    Send(1, TextKind::Bye);
    EXPECT_EQ(worldRecord.mail.size(), 4u);
}

// An effect stamps the minute plus one, and the next needs 30 minutes from that stamp. The insult
// at 1000 stamps 1001, so 1026 is too early (25) and 1031 counts (30). That one stamps 1032, so
// 1057 is too early and 1062 is the third to count, which blocks the contact.
TEST_F(MessagesTest, ThreeInsultsAtLeast31MinutesApartBlockTheContact) {
    Contact(1);
    const struct {
        uint64_t minute;
        uint32_t provocations;
        bool blocked;
    } steps[] = {{1000, 1, false}, {1026, 1, false}, {1031, 2, false}, {1057, 2, false}, {1062, 3, true}};
    for (const auto& s : steps) {
        worldRecord.worldMinutes = s.minute;
        // Set again before each step, so the 0 checked at the end must come from the last insult.
        worldRecord.persons[0].romanceStage = 2;
        // Within the gap the insult is still sent and answered, and only its effect is skipped.
        // The steps are at least five minutes apart, so the wait between texts does not refuse
        // them.
        Send(1, TextKind::Insult);
        EXPECT_EQ(worldRecord.persons[0].provocations, s.provocations) << s.minute;
        EXPECT_EQ(worldRecord.persons[0].blocked, s.blocked ? 1u : 0u) << s.minute;
    }
    const PersonRecord& p = worldRecord.persons[0];
    // These totals come from the three insults that counted. The two within the gap add nothing.
    EXPECT_EQ(p.affinity, -18);
    EXPECT_EQ(p.anger, 36u);
    EXPECT_EQ(p.grudge, 24u);
    EXPECT_EQ(p.memoryFlags, kMemoryArgument);
    EXPECT_EQ(p.romanceStage, 0u);
    EXPECT_EQ(p.textEffectMinute, 1063u);
    // Late enough that the wait between texts cannot be the cause, and anger 36 is below the 60
    // that refuses by itself, so the status comes from the block.
    worldRecord.worldMinutes = 2000;
    EXPECT_STREQ(ReplyToText(worldRecord, 1, 0).status, "MAIL_BLOCKED");

    // Street provocations count too: one insult on top of two of them blocks at once.
    PersonRecord& q = Contact(2);
    q.provocations = 2;
    EXPECT_TRUE(ApplyTextInteraction(worldRecord, 2, TextEffect::Rude));
    EXPECT_EQ(q.blocked, 1u);
}

TEST_F(MessagesTest, AReconcilingTextCalmsDownToTheGrudgesFloor) {
    // anger = max(grudge * 3 / 5, anger - 8), as a calming on the street.
    const struct {
        // Anger 20 with grudge 30: the floor is 30 * 3 / 5 = 18 and 20 - 8 = 12, so 18 remains.
        // The floor also lifts anger 5 to 18, but anger 0 stays 0. Without a grudge, 5 goes to 0
        // and not below. Grudge 55 no longer forgives and keeps 40, while grudge 54 gives a floor
        // of 162 / 5 = 32, the same as 40 - 8.
        uint32_t anger, grudge, after;
    } cases[] = {{30, 0, 22}, {5, 0, 0},  {30, 30, 22}, {20, 30, 18},
                 {5, 30, 18}, {0, 30, 0}, {40, 55, 40}, {40, 54, 32}};
    for (const auto& c : cases) {
        ResetPluginState();
        PersonRecord& p = Contact(1);
        p.anger = c.anger;
        p.grudge = c.grudge;
        worldRecord.worldMinutes = 500;
        // The result is true even where the anger does not change, as with grudge 55: it tells
        // that the effect was taken up and the gap started.
        EXPECT_TRUE(ApplyTextInteraction(worldRecord, 1, TextEffect::Reconcile)) << c.anger << "/" << c.grudge;
        EXPECT_EQ(p.anger, c.after) << c.anger << "/" << c.grudge;
        EXPECT_EQ(p.textEffectMinute, 501u);
    }
}

// An apology that is turned down still uses up the effect gap. The stamp is 301, and at 330 only
// 29 of the 30 minutes have passed, so the insult is sent without being counted as a provocation.
TEST_F(MessagesTest, AnUnforgivingContactKeepsItsAngerAndTheGapStartsAllTheSame) {
    PersonRecord& p = Contact(1);
    p.grudge = 60;
    p.anger = 40;
    worldRecord.worldMinutes = 300;
    EXPECT_EQ(Send(1, TextKind::Sorry), "TXT_REPLY_NO_FORGIVE");
    EXPECT_EQ(p.anger, 40u);
    EXPECT_EQ(p.textEffectMinute, 301u);
    worldRecord.worldMinutes = 330;
    Send(1, TextKind::Insult);
    EXPECT_EQ(p.provocations, 0u);  // within the gap
}

TEST_F(MessagesTest, TextEffectsSkipTheDeadTheBlockedAndNone) {
    const struct {
        const char* name;
        uint32_t id;
        void (*change)(PersonRecord&);
        TextEffect effect;
    } cases[] = {
        {"nobody", 0, [](PersonRecord&) {}, TextEffect::Rude},
        {"beyond", 2, [](PersonRecord&) {}, TextEffect::Rude},
        {"dead", 1, [](PersonRecord& p) { p.alive = false; }, TextEffect::Rude},
        {"blocked", 1, [](PersonRecord& p) { p.blocked = 1; }, TextEffect::Reconcile},
        {"within the gap", 1, [](PersonRecord& p) { p.textEffectMinute = 71; }, TextEffect::Rude},
        {"none", 1, [](PersonRecord&) {}, TextEffect::None},
    };
    for (const auto& c : cases) {
        ResetPluginState();
        PersonRecord& p = Contact(1);
        p.anger = 20;
        c.change(p);
        // The row within the gap has the stamp 71, which is 29 minutes ago and so one short of the
        // 30 needed.
        worldRecord.worldMinutes = 100;
        const PersonRecord before = p;
        EXPECT_FALSE(ApplyTextInteraction(worldRecord, c.id, c.effect)) << c.name;
        // The whole record must be equal, so a skipped effect may not even move the stamp. For ids
        // 0 and 2 this shows that person 1 was not hit instead.
        EXPECT_EQ(p, before) << c.name;
    }
    // The minute of the last effect is kept within its range.
    PersonRecord& p = Contact(1);
    worldRecord.worldMinutes = 1000000000;
    EXPECT_TRUE(ApplyTextInteraction(worldRecord, 1, TextEffect::Reconcile));
    // The minute plus one would be 1000000001. The stamp is held at 1000000000.
    EXPECT_EQ(p.textEffectMinute, 1000000000u);
}

TEST_F(MessagesTest, AnInsultIsBadNewsAmongTheContactsLinks) {
    PersonRecord& insulted = Contact(1);
    PersonRecord& friendOf = Contact(2);
    Person(3);
    // The insulted person 1 has a friend and a rival. The news costs affinity with the friend (-8)
    // and gains some with the rival (+4).
    worldRecord.connections = {{1, 2, ConnectionKind::Friend}, {1, 3, ConnectionKind::Rival}};
    worldRecord.worldMinutes = 50;
    Send(1, TextKind::Insult);
    EXPECT_EQ(friendOf.affinity, -8);
    EXPECT_EQ(friendOf.newsKind, NewsKind::Harmed);
    EXPECT_EQ(friendOf.newsSubject, 1u);
    EXPECT_EQ(worldRecord.persons[2].affinity, 4);
    // The insult itself and the friend's warning. The rival sends nothing.
    ASSERT_EQ(worldRecord.mail.size(), 2u);
    EXPECT_EQ(worldRecord.mail[1].from, 2u);
    EXPECT_EQ(worldRecord.mail[1].text, "MAIL_NETWORK_WARNING");
    // The news goes to the linked persons only. The one who was insulted does not receive it.
    EXPECT_EQ(insulted.newsKind, NewsKind::None);
}

// ---- Delivery ----------------------------------------------------------------------------------

TEST_F(MessagesTest, DueRepliesArriveInOrderAndTheOthersWait) {
    LoadShippedCatalog();
    Contact(1);
    Contact(2);
    // Equals the clock set in SetUp, so the due ticks below are relative to the current time.
    const uint32_t now = 100000;
    // Each entry holds the person, the reply key and the due tick. Replies that are due arrive in
    // list order, not by due tick: the last entry was due at now - 5, before the second one, yet
    // it is stored after it.
    messagesProcess.delayedReplies = {{1, "TXT_REPLY_HELLO_0", now + 10},
                                      {2, "TXT_REPLY_BYE", now},
                                      {1, "TXT_REPLY_FINE", 0},
                                      {2, "TXT_REPLY_COLD", now - 5}};
    DeliverDelayedReplies();
    ASSERT_EQ(worldRecord.mail.size(), 3u);
    EXPECT_EQ(worldRecord.mail[0].text, "TXT_REPLY_BYE");
    EXPECT_EQ(worldRecord.mail[1].text, "TXT_REPLY_FINE");
    EXPECT_EQ(worldRecord.mail[2].text, "TXT_REPLY_COLD");
    for (const MailRecord& m : worldRecord.mail) {
        EXPECT_FALSE(m.outgoing);
        EXPECT_TRUE(m.unread);
        EXPECT_EQ(m.kind, MailKind::Text);
        EXPECT_EQ(m.subject, 0u);
    }
    ASSERT_EQ(messagesProcess.delayedReplies.size(), 1u);
    EXPECT_EQ(messagesProcess.delayedReplies[0].key, "TXT_REPLY_HELLO_0");
    // The notice of the last reply names its sender; each reply was saved.
    EXPECT_EQ(notice.text, TranslateFormat("MAIL_FROM", DisplayName(worldRecord.persons[1])));
    // Saving clears the flag, so 0 together with the archive file below shows that the change was
    // written and not just marked.
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(phoneSession.phoneRedraw, 1);
    EXPECT_TRUE(std::filesystem::exists(dir.path / "velmarra.dat"));

    // One tick early the reply still waits. It arrives on its due tick exactly, so the comparison
    // includes equality.
    sys.clock.ticks = now + 9;
    DeliverDelayedReplies();
    EXPECT_EQ(messagesProcess.delayedReplies.size(), 1u);
    sys.clock.ticks = now + 10;
    DeliverDelayedReplies();
    EXPECT_TRUE(messagesProcess.delayedReplies.empty());
    EXPECT_EQ(worldRecord.mail.size(), 4u);
}

TEST_F(MessagesTest, AReplyIntoTheOpenConversationIsReadAtOnceWithoutANotice) {
    Contact(1);
    Contact(2);
    // An older unread message from each contact. The delivery into the open conversation must mark
    // the whole conversation with contact 1 as read, not just the new reply, and leave contact 2
    // alone.
    AddMail(worldRecord, 1, "MAIL_INVITATION", false, MailKind::Invitation, 0, false);
    AddMail(worldRecord, 2, "MAIL_INVITATION", false, MailKind::Invitation, 0, false);
    phoneSession.phoneOpen = 1;
    phoneState.page = PhonePage::Conversation;
    phoneState.contact = 1;
    messagesProcess.delayedReplies = {{1, "TXT_REPLY_BYE", 0}};
    DeliverDelayedReplies();
    ASSERT_EQ(worldRecord.mail.size(), 3u);
    EXPECT_FALSE(worldRecord.mail[0].unread);
    EXPECT_TRUE(worldRecord.mail[1].unread);  // another contact's
    EXPECT_FALSE(worldRecord.mail[2].unread);
    // An end tick of 0 means that no notice was shown.
    EXPECT_EQ(notice.endTick, 0u);

    // The same page with the phone closed, or another page, announces it.
    const struct {
        uint8_t open;
        PhonePage page;
        uint32_t contact;
    } others[] = {{0, PhonePage::Conversation, 1}, {1, PhonePage::Inbox, 1}, {1, PhonePage::Conversation, 2}};
    // Each row breaks one of the three conditions for reading at once: the phone open, the
    // conversation page shown, and that page belonging to the sender.
    for (const auto& o : others) {
        // Cleared for each row, as a notice left from the row before would satisfy the check
        // below.
        notice = Notice{};
        phoneSession.phoneOpen = o.open;
        phoneState.page = o.page;
        phoneState.contact = o.contact;
        messagesProcess.delayedReplies = {{1, "TXT_REPLY_BYE", 0}};
        DeliverDelayedReplies();
        EXPECT_TRUE(worldRecord.mail.back().unread);
        EXPECT_NE(notice.endTick, 0u);
    }
}

TEST_F(MessagesTest, AReplyOfTheDeadIsDroppedAndARefusedOneStillLeavesTheList) {
    // The reply was already waiting when the contact died, so delivery has to check again whether
    // the sender is alive.
    Contact(1).alive = false;
    Contact(2);
    messagesProcess.delayedReplies = {{1, "TXT_REPLY_BYE", 0}};
    DeliverDelayedReplies();
    EXPECT_TRUE(messagesProcess.delayedReplies.empty());
    EXPECT_TRUE(worldRecord.mail.empty());
    EXPECT_EQ(notice.endTick, 0u);
    // Dropping the reply of a dead contact does not save. As no file exists yet, its presence at
    // the end proves that the second delivery wrote it.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "velmarra.dat"));

    // No id left: nothing is stored, the reply is gone all the same and the world saved.
    worldRecord.nextMailId = 1000000000;
    // Person 9 does not exist, as only two were created. That entry has to leave the list as well,
    // or it would be tried again on each later delivery.
    messagesProcess.delayedReplies = {{2, "TXT_REPLY_BYE", 0}, {9, "TXT_REPLY_BYE", 0}};
    DeliverDelayedReplies();
    EXPECT_TRUE(messagesProcess.delayedReplies.empty());
    EXPECT_TRUE(worldRecord.mail.empty());
    EXPECT_TRUE(std::filesystem::exists(dir.path / "velmarra.dat"));
}

TEST_F(MessagesTest, TheMemoryKeyTakesTheFirstMemoryThatApplies) {
    const struct {
        uint32_t robbed, batteryHelps, memoryFlags, goodOutings;
        const char* key;
    } cases[] = {
        {1, 1, kMemoryArgument, 1, "MEM_ROBBERY"},
        {0, 1, kMemoryArgument, 1, "MEM_BATTERY"},
        {0, 0, kMemoryArgument, 1, "MEM_ARGUMENT"},
        {0, 0, kMemoryGoodOuting, 1, "MEM_OUTING"},
        {0, 0, kMemoryArgumentRecalled | kMemoryGoodOuting, 0, ""},
    };
    // A robbery comes before battery help, then an argument, then an outing. The last row shows
    // that the outing depends on the count and not on its flag, and that an argument already
    // recalled no longer gives a key.
    for (const auto& c : cases) {
        PersonRecord p;
        p.robbed = c.robbed;
        p.batteryHelps = c.batteryHelps;
        p.memoryFlags = c.memoryFlags;
        p.goodOutings = c.goodOutings;
        EXPECT_STREQ(GetMemoryKey(p), c.key);
    }
}

// The other tests mostly compare keys and would pass even if the table lacked a row. This one ties
// those keys to the shipped languages file.
TEST_F(MessagesTest, EveryKeyOfTheTextsIsARowOfTheShippedTable) {
    LoadShippedCatalog();
    const char* const keys[] = {"TXT_HELLO",
                                "TXT_CHECK",
                                "TXT_MEMORY",
                                "TXT_SORRY",
                                "TXT_INSULT",
                                "TXT_BYE",
                                "TXT_WAIT",
                                "TXT_REPLY_HELLO_0",
                                "TXT_REPLY_HELLO_1",
                                "TXT_REPLY_HELLO_2",
                                "TXT_REPLY_COLD",
                                "TXT_REPLY_CHECK_0",
                                "TXT_REPLY_CHECK_1",
                                "TXT_REPLY_CHECK_2",
                                "TXT_REPLY_NO_MEMORY",
                                "TXT_REPLY_NO_FORGIVE",
                                "TXT_REPLY_SORRY",
                                "TXT_REPLY_FINE",
                                "TXT_REPLY_INSULT",
                                "TXT_REPLY_BYE",
                                "MAIL_BLOCKED",
                                "MAIL_FAMILY_PLANS",
                                "MAIL_FROM",
                                "PHONE_UNAVAILABLE",
                                "MEM_ROBBERY",
                                "MEM_BATTERY",
                                "MEM_ARGUMENT",
                                "MEM_OUTING",
                                "MAIL_NETWORK_THANKS",
                                "MAIL_NETWORK_WARNING"};
    for (const char* key : keys) {
        EXPECT_EQ(languageCatalog.rows.count(key), 1u) << key;
    }
    // Goes through the array that the sending code uses, so a text added there without a table row
    // fails here even if the list above was not extended.
    for (const char* key : TextMessageKeys) EXPECT_EQ(languageCatalog.rows.count(key), 1u) << key;
}

}  // namespace
