// Closing the phone: only the lock bit the phone set is cleared, the phone's page stays, and every
// place of the frame pass, the hooks and the reset that closes the phone gives the controls back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "plugin/host/game.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/world.h"
#include "plugin/runtime/frame.h"
#include "plugin/social/messages.h"
#include "plugin/runtime/guarded_pass.h"
#include "tests/native/runtime_fixture.h"

namespace {

constexpr uint16_t kPhoneBit = 0x4000;
constexpr uint16_t kGamesBit = 0x0001;  // a lock the game set itself

class PhoneStateTest : public RuntimeTest {
public:
    uint16_t& LockWord() { return fakegame::Mem<uint16_t>(fakegame::PadAddress() + 0x10E); }
    void Frame(uint32_t afterMs = 16) {
        AdvanceTicks(afterMs);
        UpdateFrame();
    }
    // The phone open with the player's controls locked, as the Phone key opens it.
    void OpenLocked() {
        LockWord() = kPhoneBit | kGamesBit;
        phoneSession.phonePadWord = &LockWord();
        phoneSession.phonePadLocked = 1;
        phoneSession.phoneOpen = 1;
        phoneSession.phoneLastInputTick = Now();
    }
    void ExpectClosed() {
        EXPECT_EQ(phoneSession.phoneOpen, 0);
        EXPECT_EQ(phoneSession.phonePadLocked, 0);
        EXPECT_EQ(phoneSession.phonePadWord, nullptr);
        EXPECT_EQ(LockWord(), kGamesBit);
    }
    platform::Substitutes& Subs() { return *subs; }
};

TEST_F(PhoneStateTest, ClosingClearsOnlyThePhonesBitAndKeepsThePage) {
    OpenLocked();
    phoneState.page = PhonePage::Conversation;
    phoneState.row = 3;
    phoneState.contact = 17;
    phoneState.notice = "PHONE_SENT";
    ClosePhone();
    ExpectClosed();
    EXPECT_EQ(phoneState.page, PhonePage::Conversation);
    EXPECT_EQ(phoneState.row, 3u);
    EXPECT_EQ(phoneState.contact, 17u);
    EXPECT_EQ(phoneState.notice, "PHONE_SENT");

    // A phone opened without locking (a restored person) clears no bit; neither does a second close.
    LockWord() = kPhoneBit;
    OpenPhoneUnlocked(Now());
    ClosePhone();
    ClosePhone();
    EXPECT_EQ(phoneSession.phoneOpen, 0);
    EXPECT_EQ(LockWord(), kPhoneBit);
}

TEST_F(PhoneStateTest, EveryPlaceThatClosesThePhoneGivesTheControlsBack) {
    struct Case {
        const char* name;
        void (*close)(PhoneStateTest&);
    };
    const Case cases[] = {
        {"pause",
         [](PhoneStateTest& t) {
             fakegame::SetPaused(true, false);
             t.Frame();
         }},
        {"menu",
         [](PhoneStateTest& t) {
             fakegame::Mem<uint8_t>(fakegame::at::MenuActive) = 1;
             t.Frame();
         }},
        {"background",
         [](PhoneStateTest& t) {
             t.Subs().input.foreground = false;
             t.Frame();
         }},
        {"dead player",
         [](PhoneStateTest& t) {
             PedHealth(reinterpret_cast<HostPed*>(fakegame::PedAddress(fakegame::kPlayerSlot))) = 0.0f;
             t.Frame();
         }},
        {"story",
         [](PhoneStateTest& t) {
             fakegame::Mem<uint8_t>(fakegame::at::StoryFlag) = 1;
             t.Frame();
         }},
        {"game conversation",
         [](PhoneStateTest& t) {
             fakegame::Mem<int32_t>(fakegame::at::TalkActive) = 1;
             t.Frame();
         }},
        {"failed frame pass",
         [](PhoneStateTest&) { RunGuardedPass([] { throw std::runtime_error("x"); }, &OnFramePassFailure); }},
        {"failed UI pass",
         [](PhoneStateTest&) { RunGuardedPass([] { throw std::runtime_error("x"); }, &OnUiPassFailure); }},
        {"reset", [](PhoneStateTest&) { ResetSession(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh game, substitutes and plug-in for each place
        UseDataFolder();
        Frame();
        OpenLocked();
        c.close(*this);
        ExpectClosed();
        for (const std::string& fault : fakegame::Game().faults) ADD_FAILURE() << "fake game fault: " << fault;
    }
}


TEST_F(PhoneStateTest, ContactsConversationsAndClosingAndReopening) {
    EXPECT_TRUE(ListContacts(worldRecord.persons).empty());
    for (int i = 0; i < 6; ++i) CreatePersonRecord(worldRecord, false);
    for (uint32_t id : {5u, 2u, 6u}) {
        worldRecord.persons[id - 1].disclosures = kDisclosureName;
        worldRecord.persons[id - 1].isContact = true;
    }
    EXPECT_EQ(ListContacts(worldRecord.persons), (std::vector<uint32_t>{2, 5, 6}));

    // The conversation with a person: its incoming messages read, never the player's own flag touched.
    ASSERT_NE(AddMail(worldRecord, 2, "TXT_REPLY_FINE", false, MailKind::Text, 0, false), 0u);
    ASSERT_NE(AddMail(worldRecord, 2, "TXT_HELLO", true, MailKind::Text, 0, false), 0u);
    ASSERT_NE(AddMail(worldRecord, 5, "TXT_REPLY_BYE", false, MailKind::Text, 0, false), 0u);
    worldRecord.mail[1].unread = true;  // a flag only the player's side could carry
    phoneState.threadScroll = 4;
    saveDirty = 0;
    OpenConversation(2);
    EXPECT_EQ(phoneState.page, PhonePage::Conversation);
    EXPECT_EQ(phoneState.contact, 2u);
    EXPECT_EQ(phoneState.threadScroll, 0u);
    EXPECT_FALSE(worldRecord.mail[0].unread);
    EXPECT_TRUE(worldRecord.mail[1].unread);
    EXPECT_TRUE(worldRecord.mail[2].unread);
    EXPECT_EQ(saveDirty, 1);
    EXPECT_EQ(phoneSession.phoneRedraw, 1);
    EXPECT_EQ(phoneSession.phoneOpen, 0);  // it does not open the phone
    OpenConversation(6);  // nobody wrote: an empty thread
    EXPECT_EQ(phoneState.contact, 6u);

    // Closed and opened again with the Phone key: the same page, row, contact and tab; no notice.
    phoneState.row = 2;
    phoneState.tab = 5;
    phoneState.notice = "PHONE_SENT";
    LockWord() = 0;
    ASSERT_TRUE(OpenPhone(Now()));
    ClosePhone();
    ASSERT_TRUE(OpenPhone(Now()));
    EXPECT_EQ(phoneState.page, PhonePage::Conversation);
    EXPECT_EQ(phoneState.row, 2u);
    EXPECT_EQ(phoneState.contact, 6u);
    EXPECT_EQ(phoneState.tab, 5u);
    EXPECT_TRUE(phoneState.notice.empty());
    EXPECT_EQ(LockWord(), kPhoneBit);
    // An open phone holds the lock: a second opening finds the word taken.
    EXPECT_FALSE(OpenPhone(Now()));
}

TEST_F(PhoneStateTest, StepContactTabPassesRomanceFamilyUnlessThePersonHasIt) {
    PersonRecord& p = CreatePersonRecord(worldRecord, true);
    struct Row {
        uint32_t romanceStage;
        ChildStage child;
        ContactTab from;
        int direction;
        ContactTab to;
    };
    const Row rows[] = {
        {2, ChildStage::None, ContactTab::Memories, 1, ContactTab::Network},
        {2, ChildStage::None, ContactTab::Network, 1, ContactTab::Actions},
        {2, ChildStage::None, ContactTab::Actions, -1, ContactTab::Network},
        {3, ChildStage::None, ContactTab::Network, 1, ContactTab::RomanceFamily},
        {0, ChildStage::Expecting, ContactTab::Actions, -1, ContactTab::RomanceFamily},
        {0, ChildStage::None, ContactTab::Info, -1, ContactTab::Routine},
        {0, ChildStage::None, ContactTab::Routine, 1, ContactTab::Info},
    };
    for (const Row& row : rows) {
        p.romanceStage = row.romanceStage;
        p.childStage = row.child;
        phoneState.tab = static_cast<uint32_t>(row.from);
        StepContactTab(p, row.direction);
        EXPECT_EQ(phoneState.tab, static_cast<uint32_t>(row.to))
            << static_cast<uint32_t>(row.from) << " " << row.direction;
    }
}

}  // namespace
