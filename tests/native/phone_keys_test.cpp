// The phone driven by the frame pass, frame by frame over the fake game with keys held and let go:
// opening and closing it, the ring of the top pages and Back, a key held while it opens, the
// phone's notice, a text and its reply, the settings and controls pages and what they write to
// settings.ini, key capture and its end with every close, lists that shrank while the phone was
// closed, the contact's tabs, the network scroll, the routine marker and the meeting's buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/core/bindings.h"
#include "plugin/core/lowbias32.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/core/settings.h"
#include "plugin/host/game.h"
#include "plugin/interface/phone_keys.h"
#include "plugin/interface/phone_pages.h"
#include "plugin/interface/ui_pass.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/world.h"
#include "plugin/social/messages.h"
#include "plugin/social/routines.h"
#include "plugin/social/side_events.h"
#include "tests/native/runtime_fixture.h"

namespace {

namespace fg = fakegame;

// The default bindings' keys.
constexpr int kPhone = 0x75;    // F6
constexpr int kUp = 0x26, kDown = 0x28, kLeft = 0x25, kRight = 0x27;
constexpr int kSelect = 0x0D;   // ENTER
constexpr int kBack = 0x08;     // BACKSPACE
constexpr int kEsc = 0x1B;      // PhoneClose
constexpr int kContacts = 0x76, kMeetings = 0x77;
constexpr int kFocus = 0xA4;    // LALT
constexpr uint16_t kPhoneBit = 0x4000;

class PhoneKeysTest : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        UseDataFolder();
        fg::SetClock(14, 30);
        Frame();  // the first active frame: its notices and settings
    }

    void Frame(uint32_t afterMs = 16) {
        AdvanceTicks(afterMs);
        UpdateFrame();
    }
    void Wait(uint32_t ms) { AdvanceTicks(ms); }
    void Hold(int key) { subs->input.down.insert(key); }
    void Release(int key) { subs->input.down.erase(key); }
    // One press: down for a frame, then up for a frame.
    void Tap(int key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            Hold(key);
            Frame();
            Release(key);
            Frame();
        }
    }
    uint16_t& LockWord() { return fg::Mem<uint16_t>(fg::PadAddress() + 0x10E); }
    void Open() {
        ASSERT_EQ(phoneSession.phoneOpen, 0);
        Tap(kPhone);
        ASSERT_EQ(phoneSession.phoneOpen, 1);
    }
    // The phone open on a page, with a row.
    void OpenOn(PhonePage page, uint32_t row = 0) {
        Open();
        phoneState.page = page;
        phoneState.row = row;
    }

    PersonRecord& Person(uint32_t id) {
        while (PersonCount(worldRecord) < id) CreatePersonRecord(worldRecord, false);
        return worldRecord.persons[id - 1];
    }
    PersonRecord& Contact(uint32_t id) {
        PersonRecord& p = Person(id);
        p.disclosures |= kDisclosureName;
        p.isContact = true;
        return p;
    }
    void Mail(uint32_t from, const std::string& text, bool outgoing, MailKind kind = MailKind::Text) {
        ASSERT_NE(AddMail(worldRecord, from, text, outgoing, kind, 0, false), 0u);
    }
    std::u16string Setting(const char16_t* section, const char16_t* key) {
        return subs->profile.GetString(section, key, u"(none)", 64, SettingsPath());
    }
    // A dismissed notice, so that the page's keys act again.
    void DismissNotice() {
        ASSERT_FALSE(phoneState.notice.empty());
        Tap(kSelect);
        ASSERT_TRUE(phoneState.notice.empty());
    }
};

// ---- Opening and closing -----------------------------------------------------------------------------

TEST_F(PhoneKeysTest, ThePhoneKeyOpensOnlyOnAFreePadAndClosesWithItsOwnBit) {
    struct Refusal {
        const char* name;
        void (*set)(PhoneKeysTest&);
    };
    const Refusal refusals[] = {
        {"a lock the game set", [](PhoneKeysTest& t) { t.LockWord() = 0x0001; }},
        {"no pad", [](PhoneKeysTest&) { fg::Game().noPad = true; }},
        {"the game's conversation", [](PhoneKeysTest&) { fg::Mem<int32_t>(fg::at::TalkActive) = 1; }},
        {"Focus held", [](PhoneKeysTest& t) { t.Hold(kFocus); }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        SetUp();
        r.set(*this);
        const uint16_t before = LockWord();
        Tap(kPhone);
        EXPECT_EQ(phoneSession.phoneOpen, 0);
        EXPECT_EQ(phoneSession.phonePadLocked, 0);
        EXPECT_EQ(LockWord(), before);
        TearDown();
    }
    SetUp();

    // Focus held: the press is consumed; letting Focus go while the key stays down opens nothing.
    Hold(kFocus);
    Hold(kPhone);
    Frame();
    Release(kFocus);
    Frame();
    EXPECT_EQ(phoneSession.phoneOpen, 0);
    Release(kPhone);
    Frame();

    phoneState.notice = "TXT_WAIT";
    Hold(kPhone);
    Frame();
    EXPECT_EQ(phoneSession.phoneOpen, 1);
    EXPECT_EQ(phoneSession.phonePadLocked, 1);
    EXPECT_EQ(phoneSession.phonePadWord, &LockWord());
    EXPECT_EQ(LockWord(), kPhoneBit);
    EXPECT_EQ(phoneSession.phoneRedraw, 1);
    EXPECT_EQ(phoneSession.phoneLastInputTick, Now());
    EXPECT_TRUE(phoneState.notice.empty());
    Release(kPhone);
    Frame();
    EXPECT_EQ(phoneSession.phoneOpen, 1);  // held keys act once

    LockWord() |= 0x0002;  // the game locks something of its own meanwhile
    Tap(kPhone);
    EXPECT_EQ(phoneSession.phoneOpen, 0);
    EXPECT_EQ(phoneSession.phonePadLocked, 0);
    EXPECT_EQ(LockWord(), 0x0002);

    // While the phone is closed its bit never stays, whoever set it.
    LockWord() = kPhoneBit | 0x0002;
    Frame();
    EXPECT_EQ(LockWord(), 0x0002);
}

TEST_F(PhoneKeysTest, TheCloseKeyClosesAnOpenPhoneWhileItIsHeldButNotDuringACapture) {
    Open();
    Hold(kEsc);
    Frame();
    EXPECT_EQ(phoneSession.phoneOpen, 0);
    Release(kEsc);
    Frame();

    OpenOn(PhonePage::Controls, 1);
    phoneState.capturingKey = 1;
    Hold(kEsc);
    Frame();  // the capture's first frame records what is down; the phone stays
    Frame();
    EXPECT_EQ(phoneSession.phoneOpen, 1);
}

TEST_F(PhoneKeysTest, TheRingOfTopPagesAndBackThroughEveryPage) {
    Open();
    const PhonePage forward[] = {PhonePage::Inbox, PhonePage::MeetingsList, PhonePage::Settings, PhonePage::Contacts};
    for (PhonePage page : forward) {
        phoneState.row = 2;
        Tap(kRight);
        EXPECT_EQ(phoneState.page, page);
        EXPECT_EQ(phoneState.row, 0u);
    }
    const PhonePage backward[] = {PhonePage::Settings, PhonePage::MeetingsList, PhonePage::Inbox, PhonePage::Contacts};
    for (PhonePage page : backward) {
        Tap(kLeft);
        EXPECT_EQ(phoneState.page, page);
    }
    // Left wins when both are pressed.
    Hold(kLeft);
    Hold(kRight);
    Frame();
    EXPECT_EQ(phoneState.page, PhonePage::Settings);
    Release(kLeft);
    Release(kRight);
    Frame();

    // Settings -> Controls through its last row; Left and Right do nothing there.
    Tap(kUp);
    EXPECT_EQ(phoneState.row, 3u);
    Tap(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::Controls);
    EXPECT_EQ(phoneState.row, 0u);
    Tap(kRight);
    EXPECT_EQ(phoneState.page, PhonePage::Controls);

    struct Step {
        PhonePage from;
        PhonePage to;
    };
    const Step backs[] = {
        {PhonePage::Controls, PhonePage::Settings},          {PhonePage::MeetingsList, PhonePage::Contacts},
        {PhonePage::Settings, PhonePage::Contacts},          {PhonePage::ContactDetails, PhonePage::Contacts},
        {PhonePage::Inbox, PhonePage::Contacts},             {PhonePage::MeetingDetails, PhonePage::MeetingsList},
        {PhonePage::Conversation, PhonePage::ContactActions}, {PhonePage::PlanActivity, PhonePage::ContactActions},
        {PhonePage::ActivityTalk, PhonePage::ContactActions}, {PhonePage::ContactActions, PhonePage::ContactDetails},
        {PhonePage::Compose, PhonePage::Conversation},
    };
    for (const Step& step : backs) {
        phoneState.page = step.from;
        phoneState.row = 1;
        const uint32_t tick = Now();
        Tap(kBack);
        EXPECT_EQ(phoneState.page, step.to) << static_cast<uint32_t>(step.from);
        EXPECT_EQ(phoneState.row, 0u) << static_cast<uint32_t>(step.from);
        EXPECT_EQ(phoneSession.phoneLastInputTick, tick + 16);
        EXPECT_EQ(phoneSession.phoneOpen, 1);
    }
    // Back on Contacts closes the phone; it reopens there.
    phoneState.page = PhonePage::Contacts;
    phoneState.row = 3;
    Tap(kBack);
    EXPECT_EQ(phoneSession.phoneOpen, 0);
    EXPECT_EQ(LockWord(), 0);
    EXPECT_EQ(phoneState.row, 0u);
    Open();
    EXPECT_EQ(phoneState.page, PhonePage::Contacts);
}

TEST_F(PhoneKeysTest, AKeyHeldWhileThePhoneOpensActsOnlyOncePressedAgain) {
    for (uint32_t id = 1; id <= 3; ++id) Contact(id);
    Hold(kDown);
    Frame();
    Open();
    Frame();
    EXPECT_EQ(phoneState.row, 0u);
    Release(kDown);
    Frame();
    Tap(kDown);
    EXPECT_EQ(phoneState.row, 1u);
}

TEST_F(PhoneKeysTest, ANoticeTakesOnlySelectOrBackAndLeavesThePageAsItWas) {
    for (uint32_t id = 1; id <= 3; ++id) Contact(id);
    for (int dismiss : {kSelect, kBack}) {
        OpenOn(PhonePage::Contacts, 1);
        phoneState.notice = "TXT_WAIT";
        const uint32_t tick = phoneSession.phoneLastInputTick;
        Tap(kDown);
        Tap(kRight);
        EXPECT_EQ(phoneState.row, 1u);
        EXPECT_EQ(phoneState.page, PhonePage::Contacts);
        EXPECT_EQ(phoneState.notice, "TXT_WAIT");
        Tap(dismiss);
        EXPECT_TRUE(phoneState.notice.empty());
        EXPECT_EQ(phoneState.page, PhonePage::Contacts);
        EXPECT_EQ(phoneState.row, 1u);
        EXPECT_EQ(phoneSession.phoneOpen, 1);
        EXPECT_EQ(phoneSession.phoneLastInputTick, tick);  // no key of the page was used
        Tap(kPhone);
    }
}

// ---- Texts -----------------------------------------------------------------------------------------

TEST_F(PhoneKeysTest, AHelloIsAnsweredAfterItsDueTimeAndArrivesReadInItsOpenConversation) {
    Contact(1);
    Contact(2);
    Open();
    Tap(kDown);    // the second contact
    Tap(kSelect);  // ContactDetails, Info
    ASSERT_EQ(phoneState.page, PhonePage::ContactDetails);
    ASSERT_EQ(phoneState.contact, 2u);
    Tap(kSelect);  // ContactActions
    Tap(kSelect);  // Message: Compose
    ASSERT_EQ(phoneState.page, PhonePage::Compose);
    Hold(kSelect);
    Frame();  // Hello sent
    const uint32_t sentAt = Now();
    Release(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::Conversation);
    EXPECT_TRUE(phoneState.notice.empty());
    ASSERT_EQ(worldRecord.mail.size(), 1u);
    EXPECT_EQ(worldRecord.mail[0].text, "TXT_HELLO");
    EXPECT_TRUE(worldRecord.mail[0].outgoing);
    ASSERT_EQ(messagesProcess.delayedReplies.size(), 1u);
    const uint32_t due = sentAt + 2500 + Lowbias32(14 * 60 + 30 + 2) % 3500;
    EXPECT_EQ(messagesProcess.delayedReplies[0].personId, 2u);
    EXPECT_EQ(messagesProcess.delayedReplies[0].dueTick, due);
    EXPECT_EQ(saveDirty, 0);  // saved at once

    Frame();
    EXPECT_EQ(phoneState.typing, 1);
    AdvanceTicks(due - 1 - Now());
    UpdateFrame();
    EXPECT_EQ(worldRecord.mail.size(), 1u);
    Frame(1);
    ASSERT_EQ(worldRecord.mail.size(), 2u);
    EXPECT_EQ(worldRecord.mail[1].from, 2u);
    EXPECT_FALSE(worldRecord.mail[1].outgoing);
    EXPECT_FALSE(worldRecord.mail[1].unread);  // the conversation is open
    EXPECT_TRUE(messagesProcess.delayedReplies.empty());
    Frame();
    EXPECT_EQ(phoneState.typing, 0);
    EXPECT_NE(notice.text.rfind("MAIL_FROM", 0), 0u);

    // A second text within five world minutes is refused: no reply on its way, the world saved.
    Tap(kSelect);  // Compose
    ASSERT_EQ(phoneState.page, PhonePage::Compose);
    saveDirty = 1;
    Tap(kSelect);
    EXPECT_EQ(phoneState.notice, "TXT_WAIT");
    EXPECT_TRUE(messagesProcess.delayedReplies.empty());
    EXPECT_EQ(worldRecord.mail.size(), 2u);
    EXPECT_EQ(saveDirty, 0);
}

TEST_F(PhoneKeysTest, ComposeWrapsAndBackReturnsToTheConversationWithItsMessagesRead) {
    Contact(1);
    Mail(1, "TXT_REPLY_FINE", false);
    OpenOn(PhonePage::Compose, 5);
    phoneState.contact = 1;
    Tap(kDown);
    EXPECT_EQ(phoneState.row, 0u);
    Tap(kUp);
    EXPECT_EQ(phoneState.row, 5u);
    Tap(kBack);
    EXPECT_EQ(phoneState.page, PhonePage::Conversation);
    EXPECT_EQ(phoneState.row, 0u);
    EXPECT_FALSE(worldRecord.mail[0].unread);
}

TEST_F(PhoneKeysTest, TheConversationScrollsBackAsFarAsItsLinesGo) {
    Contact(1);
    // Five one-line messages: nine lines with their gaps, one beyond the eight shown.
    for (int i = 0; i < 5; ++i) Mail(1, "line " + std::to_string(i), i % 2 == 0);
    struct Row {
        size_t extraMessages;
        uint32_t limit;
    };
    // 9 lines: 1 back; 11 lines: 3 back; 7 lines: none.
    OpenOn(PhonePage::Conversation);
    phoneState.contact = 1;
    ASSERT_EQ(BuildThreadLines(worldRecord, 1, false).size(), 9u);
    Tap(kUp, 4);
    EXPECT_EQ(phoneState.threadScroll, 1u);
    Mail(1, "line 5", false);
    Tap(kUp, 4);
    EXPECT_EQ(phoneState.threadScroll, 3u);
    Tap(kDown);
    EXPECT_EQ(phoneState.threadScroll, 2u);
    Tap(kDown, 3);
    EXPECT_EQ(phoneState.threadScroll, 0u);
    worldRecord.mail.resize(4);  // 7 lines
    Tap(kUp);
    EXPECT_EQ(phoneState.threadScroll, 0u);

    // Select: an invitation as the newest message plans the meeting, unless the thread is scrolled
    // back; otherwise, and with Right, it is the answer.
    Mail(1, "MAIL_INVITATION", false, MailKind::Invitation);
    Tap(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::PlanActivity);
    phoneState.page = PhonePage::Conversation;
    phoneState.threadScroll = 1;
    Tap(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::Compose);
    phoneState.page = PhonePage::Conversation;
    phoneState.threadScroll = 0;
    Mail(1, "TXT_HELLO", true);
    Tap(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::Compose);
    phoneState.page = PhonePage::Conversation;
    Tap(kRight);
    EXPECT_EQ(phoneState.page, PhonePage::Compose);
    EXPECT_EQ(phoneState.row, 0u);
}

TEST_F(PhoneKeysTest, TheInboxOpensTheSendersConversation) {
    Contact(1);
    Contact(2);
    Mail(1, "TXT_REPLY_FINE", false);
    Mail(2, "TXT_REPLY_BYE", false);
    OpenOn(PhonePage::Inbox);
    Tap(kDown);  // newest first: the second row is contact 1's
    Tap(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::Conversation);
    EXPECT_EQ(phoneState.contact, 1u);
    EXPECT_FALSE(worldRecord.mail[0].unread);
    EXPECT_TRUE(worldRecord.mail[1].unread);
}

// ---- Lists that shrank -------------------------------------------------------------------------------

TEST_F(PhoneKeysTest, SelectOnAListThatShrankWhileThePhoneWasClosed) {
    struct Case {
        const char* name;
        PhonePage page;
        void (*fill)(PhoneKeysTest&);
        void (*shrink)(PhoneKeysTest&);
        void (*check)(PhoneKeysTest&);
    };
    const Case cases[] = {
        {"contacts", PhonePage::Contacts,
         [](PhoneKeysTest& t) {
             for (uint32_t id = 1; id <= 5; ++id) t.Contact(id);
         },
         [](PhoneKeysTest&) {
             for (uint32_t id = 1; id <= 5; ++id) worldRecord.persons[id - 1].isContact = id == 3;
         },
         [](PhoneKeysTest&) {
             EXPECT_EQ(phoneState.page, PhonePage::ContactDetails);
             EXPECT_EQ(phoneState.contact, 3u);
         }},
        {"inbox", PhonePage::Inbox,
         [](PhoneKeysTest& t) {
             for (uint32_t id = 1; id <= 5; ++id) {
                 t.Contact(id);
                 t.Mail(id, "TXT_REPLY_FINE", false);
             }
         },
         [](PhoneKeysTest&) { worldRecord.mail.resize(2); },
         [](PhoneKeysTest&) {
             // Row 4 of two messages is row 0: the newest, contact 2's.
             EXPECT_EQ(phoneState.page, PhonePage::Conversation);
             EXPECT_EQ(phoneState.contact, 2u);
         }},
        {"meetings", PhonePage::MeetingsList,
         [](PhoneKeysTest& t) {
             for (uint32_t id = 1; id <= 5; ++id) {
                 t.Contact(id);
                 worldRecord.appointments.push_back({id, AppointmentState::Met, 0, 0, 0, 0, 0, ActivityKind::Meal});
             }
         },
         [](PhoneKeysTest&) { worldRecord.appointments.resize(3); },
         [](PhoneKeysTest&) {
             EXPECT_EQ(phoneState.page, PhonePage::MeetingDetails);
             EXPECT_EQ(phoneState.row, 1u);  // 4 mod 3
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.fill(*this);
        OpenOn(c.page);
        Tap(kDown, 4);
        ASSERT_EQ(phoneState.row, 4u);
        Tap(kPhone);
        c.shrink(*this);
        Open();
        Tap(kSelect);
        c.check(*this);
        TearDown();
    }
}

TEST_F(PhoneKeysTest, AnEmptyListIgnoresUpDownAndSelect) {
    OpenOn(PhonePage::Contacts, 3);
    Tap(kDown);
    Tap(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::Contacts);
    EXPECT_EQ(phoneState.row, 0u);
    Tap(kRight);
    EXPECT_EQ(phoneState.page, PhonePage::Inbox);
    Tap(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::Inbox);
}

// ---- Settings and controls ---------------------------------------------------------------------------

TEST_F(PhoneKeysTest, TheScaleStepsAreWrittenToSettingsIni) {
    OpenOn(PhonePage::Settings, 2);
    struct Step {
        float from;
        uint32_t to;
    };
    for (const Step& s : {Step{1.0f, 110}, Step{1.1f, 125}, Step{1.25f, 75}, Step{0.75f, 90}, Step{0.9f, 100},
                          Step{0.8f, 90}}) {
        plugin.uiScale = s.from;
        Tap(kSelect);
        EXPECT_FLOAT_EQ(plugin.uiScale, s.to / 100.0f) << s.from;
        const std::string digits = std::to_string(s.to);
        EXPECT_EQ(Setting(u"Interface", u"ScalePercent"), std::u16string(digits.begin(), digits.end()));
        EXPECT_EQ(phoneState.scaleShown, s.to);
        EXPECT_EQ(phoneState.page, PhonePage::Settings);
    }
}

TEST_F(PhoneKeysTest, TheLanguageAndSideEventsRowsWriteTheirSettings) {
    OpenOn(PhonePage::Settings, 1);
    Hold(kSelect);
    Frame();
    // Shown at once, in the frame of the change: the screen is rebuilt in this frame's UI pass.
    EXPECT_FALSE(sideEventsProcess.sideEventsEnabled);
    EXPECT_EQ(phoneState.sideEventsShown, 0);
    EXPECT_EQ(phoneSession.phoneRedraw, 1);
    EXPECT_EQ(Setting(u"World", u"SideEvents"), u"0");
    Release(kSelect);
    Frame();
    Tap(kSelect);
    EXPECT_TRUE(sideEventsProcess.sideEventsEnabled);
    EXPECT_EQ(Setting(u"World", u"SideEvents"), u"1");

    Tap(kUp);
    Tap(kSelect);
    EXPECT_EQ(plugin.uiLanguage, 1u);
    EXPECT_EQ(Setting(u"Interface", u"Language"), u"ru");
    // Select and Right in one frame: the value changes, then the ring moves on.
    Hold(kSelect);
    Hold(kRight);
    Frame();
    EXPECT_EQ(plugin.uiLanguage, 2u);
    EXPECT_EQ(phoneState.page, PhonePage::Contacts);
}

TEST_F(PhoneKeysTest, ACapturedKeyIsWrittenToControlsAndEscLeavesTheBinding) {
    OpenOn(PhonePage::Settings, 3);
    Tap(kSelect);
    ASSERT_EQ(phoneState.page, PhonePage::Controls);
    Tap(kDown);  // Greet
    Tap(kSelect);
    EXPECT_EQ(phoneState.capturingKey, 1);
    Frame();
    Tap(0x4B);  // K
    EXPECT_EQ(phoneState.capturingKey, 0);
    EXPECT_EQ(keyBindings[1], (KeyBinding{0x4B, 0}));
    EXPECT_EQ(Setting(u"Controls", u"Greet"), u"K,-");
    EXPECT_EQ(Setting(u"Controls", u"Phone"), u"F6,P");  // all eighteen are written
    EXPECT_EQ(phoneSession.phoneOpen, 1);

    // The Phone row: the new key becomes the primary, the alternate stays.
    phoneState.row = 6;
    Tap(kSelect);
    Frame();
    Tap(0x74);  // F5
    EXPECT_EQ(keyBindings[6], (KeyBinding{0x74, 0x50}));
    EXPECT_EQ(Setting(u"Controls", u"Phone"), u"F5,P");

    // A phone key captured does not also act on the phone while it is held.
    phoneState.row = 2;
    Tap(kSelect);
    Frame();
    Hold(kDown);
    Frame();
    Frame();
    EXPECT_EQ(keyBindings[2], (KeyBinding{kDown, 0}));
    EXPECT_EQ(phoneState.row, 2u);
    Release(kDown);
    Frame();

    // Esc cancels: the binding stays, the phone stays open however long Esc is held, and Esc closes it
    // again once let go and pressed anew.
    phoneState.row = 3;
    Tap(kSelect);
    Frame();
    Hold(kEsc);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(phoneState.capturingKey, 0);
    EXPECT_EQ(keyBindings[3], kDefaultKeyBindings[3]);
    EXPECT_EQ(Setting(u"Controls", u"Defuse"), u"J,-");
    EXPECT_EQ(phoneSession.phoneOpen, 1);
    Release(kEsc);
    Frame();
    Hold(kEsc);
    Frame();
    EXPECT_EQ(phoneSession.phoneOpen, 0);
    Release(kEsc);
    Frame();

    // The reset row: every binding back to its default, written. The Phone key is F5 by now.
    Tap(0x74);
    ASSERT_EQ(phoneSession.phoneOpen, 1);
    phoneState.page = PhonePage::Controls;
    phoneState.row = 0;
    Tap(kUp);
    ASSERT_EQ(phoneState.row, 18u);
    Tap(kSelect);
    EXPECT_EQ(phoneState.notice, "CTRL_RESET_DONE");
    EXPECT_EQ(keyBindings, kDefaultKeyBindings);
    EXPECT_EQ(Setting(u"Controls", u"Greet"), u"G,-");
    EXPECT_EQ(Setting(u"Controls", u"Phone"), u"F6,P");
}

TEST_F(PhoneKeysTest, AKeyCaptureNeverOutlivesThePhone) {
    // Select on a binding, then the phone goes away (or its page changes) before a key is captured:
    // the capture ends with it, and no key pressed later on the Controls page is bound. The page keys
    // come in the capture's first frame, which only records the keys already down.
    struct Case {
        const char* name;
        bool inFirstFrame;
        void (*leave)(PhoneKeysTest&);
    };
    const Case cases[] = {
        {"Phone key", false, [](PhoneKeysTest& t) { t.Tap(kPhone); }},
        {"Contacts key", true, [](PhoneKeysTest& t) { t.Tap(kContacts); }},
        {"Meetings key", true, [](PhoneKeysTest& t) { t.Tap(kMeetings); }},
        {"pause", false,
         [](PhoneKeysTest& t) {
             fg::SetPaused(true, false);
             t.Frame();
             fg::SetPaused(false, false);
         }},
        {"idle time", false,
         [](PhoneKeysTest& t) {
             plugin.autoCloseSeconds = 1;
             t.Wait(1000);
             DrawInterfaceFrame();
         }},
        {"reset", false, [](PhoneKeysTest&) { ResetSession(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::filesystem::remove(SettingsPath());
        OpenOn(PhonePage::Controls, 1);
        Hold(kSelect);
        Frame();
        Release(kSelect);
        ASSERT_EQ(phoneState.capturingKey, 1);
        if (!c.inFirstFrame) Frame();
        c.leave(*this);
        EXPECT_EQ(phoneState.capturingKey, 0);
        if (!phoneSession.phoneOpen) Tap(kPhone);  // the Phone key itself binds nothing
        ASSERT_EQ(phoneSession.phoneOpen, 1);
        phoneState.page = PhonePage::Controls;
        phoneState.row = 1;
        Tap(0x4B);
        EXPECT_EQ(keyBindings[1], kDefaultKeyBindings[1]);
        EXPECT_EQ(Setting(u"Controls", u"Greet"), u"(none)");
        // The close key works again.
        Tap(kEsc);
        EXPECT_EQ(phoneSession.phoneOpen, 0);
        TearDown();
    }
}

TEST_F(PhoneKeysTest, TheContactsAndMeetingsKeysSwitchAnOpenPhoneOnly) {
    Tap(kContacts);
    Tap(kMeetings);
    EXPECT_EQ(phoneSession.phoneOpen, 0);
    OpenOn(PhonePage::Settings, 2);
    Tap(kMeetings);
    EXPECT_EQ(phoneState.page, PhonePage::MeetingsList);
    EXPECT_EQ(phoneState.row, 0u);
    phoneState.page = PhonePage::Compose;
    phoneState.row = 3;
    Tap(kContacts);
    EXPECT_EQ(phoneState.page, PhonePage::Contacts);
    EXPECT_EQ(phoneState.row, 0u);
    // Both in one frame: Meetings first, then Contacts.
    Hold(kMeetings);
    Hold(kContacts);
    Frame();
    EXPECT_EQ(phoneState.page, PhonePage::Contacts);
}

// ---- One contact -------------------------------------------------------------------------------------

TEST_F(PhoneKeysTest, TheContactsTabsStepOverRomanceFamilyUnlessItExists) {
    PersonRecord& p = Contact(1);
    OpenOn(PhonePage::Contacts);
    Tap(kSelect);
    ASSERT_EQ(phoneState.page, PhonePage::ContactDetails);
    EXPECT_EQ(phoneState.tab, static_cast<uint32_t>(ContactTab::Info));
    struct Step {
        uint32_t romanceStage;
        ChildStage child;
        ContactTab from;
        int key;
        ContactTab to;
    };
    const Step steps[] = {
        {2, ChildStage::None, ContactTab::Memories, kRight, ContactTab::Network},
        {2, ChildStage::None, ContactTab::Network, kRight, ContactTab::Actions},
        {3, ChildStage::None, ContactTab::Network, kRight, ContactTab::RomanceFamily},
        {0, ChildStage::Born, ContactTab::Network, kRight, ContactTab::RomanceFamily},
        {0, ChildStage::None, ContactTab::Actions, kLeft, ContactTab::Network},
        {0, ChildStage::None, ContactTab::Actions, kUp, ContactTab::Network},
        {0, ChildStage::None, ContactTab::Memories, kDown, ContactTab::Network},
        {0, ChildStage::None, ContactTab::Info, kLeft, ContactTab::Routine},
        {0, ChildStage::None, ContactTab::Routine, kDown, ContactTab::Info},
    };
    for (const Step& s : steps) {
        p.romanceStage = s.romanceStage;
        p.childStage = s.child;
        phoneState.tab = static_cast<uint32_t>(s.from);
        Tap(s.key);
        EXPECT_EQ(phoneState.tab, static_cast<uint32_t>(s.to)) << static_cast<uint32_t>(s.from) << " " << s.key;
    }
    // Select on Info, Family, Memories and Actions leads to the actions; on Messages to the thread.
    for (ContactTab tab : {ContactTab::Info, ContactTab::Family, ContactTab::Memories, ContactTab::Actions}) {
        phoneState.page = PhonePage::ContactDetails;
        phoneState.tab = static_cast<uint32_t>(tab);
        Tap(kSelect);
        EXPECT_EQ(phoneState.page, PhonePage::ContactActions);
    }
    phoneState.page = PhonePage::ContactDetails;
    phoneState.tab = static_cast<uint32_t>(ContactTab::Messages);
    Tap(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::Conversation);
    EXPECT_EQ(phoneState.contact, 1u);
    // A contact that names nobody: its keys do nothing.
    phoneState.page = PhonePage::ContactDetails;
    phoneState.contact = 5;
    phoneState.tab = 0;
    Tap(kRight);
    Tap(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::ContactDetails);
    EXPECT_EQ(phoneState.tab, 0u);
}

TEST_F(PhoneKeysTest, TheNetworkScrollKeepsThreeLinksInView) {
    Contact(1);
    for (uint32_t id = 2; id <= 7; ++id) Person(id);
    OpenOn(PhonePage::ContactDetails);
    phoneState.contact = 1;
    phoneState.tab = static_cast<uint32_t>(ContactTab::Network);
    worldRecord.connections = {{1, 2, ConnectionKind::Friend}, {1, 3, ConnectionKind::Friend},
                               {1, 4, ConnectionKind::Friend}};
    Tap(kDown);
    EXPECT_EQ(phoneState.networkScroll, 0u);
    Tap(kUp);
    EXPECT_EQ(phoneState.networkScroll, 0u);
    for (uint32_t id = 5; id <= 7; ++id) worldRecord.connections.push_back({1, id, ConnectionKind::Friend});
    for (uint32_t expected : {1u, 2u, 3u, 0u}) {
        Tap(kDown);
        EXPECT_EQ(phoneState.networkScroll, expected);
    }
    Tap(kUp);
    EXPECT_EQ(phoneState.networkScroll, 3u);
    Tap(kSelect);  // nothing on this tab
    EXPECT_EQ(phoneState.page, PhonePage::ContactDetails);
    EXPECT_TRUE(phoneState.notice.empty());
}

TEST_F(PhoneKeysTest, TheRoutineMarkerPutsTheUsualPlaceOnTheRadar) {
    PersonRecord& p = Contact(1);
    p.hasRoutine = true;
    p.homePoint = {100, 200, 10};
    p.workPoint = {300, 400, 12};
    p.hangoutPoint = {500, 600, 14};
    OpenOn(PhonePage::ContactDetails);
    phoneState.contact = 1;
    phoneState.tab = static_cast<uint32_t>(ContactTab::Routine);

    // Without the job told, or without the places, no marker.
    for (bool hasRoutine : {true, false}) {
        p.hasRoutine = hasRoutine;
        p.disclosures = kDisclosureName | (hasRoutine ? 0 : kDisclosureJob);
        Tap(kSelect);
        EXPECT_EQ(phoneState.notice, "ROUTINE_NOT_READY");
        DismissNotice();
    }
    EXPECT_TRUE(game().blipEvents.empty());

    p.hasRoutine = true;
    p.disclosures = kDisclosureName | kDisclosureJob;
    Vec3 place;
    GetRoutinePlace(place, p, 14 * 60 + 30, worldRecord.worldMinutes);
    ASSERT_EQ(routinesProcess.routineRouteBlip, -1);
    Hold(kSelect);
    Frame();
    const uint32_t at = Now();
    Release(kSelect);
    Frame();
    EXPECT_EQ(phoneState.notice, "ROUTINE_ROUTE_READY");
    ASSERT_EQ(game().blipEvents.size(), 2u);  // no removal before the first: -1 is no marker
    EXPECT_EQ(game().blipEvents[0].op, fg::BlipEvent::Op::AddCoord);
    EXPECT_EQ(game().blipEvents[0].value, 2);
    EXPECT_EQ(game().blipEvents[1].op, fg::BlipEvent::Op::Icon);
    EXPECT_EQ(game().blipEvents[1].value, 37);
    const int32_t first = routinesProcess.routineRouteBlip;
    EXPECT_EQ(first, game().blipEvents[0].handle);
    const fg::Blip& blip = game().blips[first & 0xFFFF];
    EXPECT_EQ(blip.point.x, place.x);
    EXPECT_EQ(blip.point.y, place.y);
    EXPECT_EQ(blip.point.z, place.z);
    EXPECT_EQ(routinesProcess.routineRouteBlipUntil, at + 180000);

    // Again: the old marker goes first.
    DismissNotice();
    Tap(kSelect);
    ASSERT_EQ(game().blipEvents.size(), 5u);
    EXPECT_EQ(game().blipEvents[2].op, fg::BlipEvent::Op::Remove);
    EXPECT_EQ(game().blipEvents[2].handle, first);
    EXPECT_NE(routinesProcess.routineRouteBlip, -1);

    // The game gives no marker: the route is not ready.
    DismissNotice();
    game().blipsFull = true;
    Tap(kSelect);
    EXPECT_EQ(phoneState.notice, "ROUTINE_NOT_READY");
    EXPECT_EQ(routinesProcess.routineRouteBlip, -1);
    EXPECT_EQ(game().blipEvents.back().op, fg::BlipEvent::Op::AddCoord);
}

TEST_F(PhoneKeysTest, TheFamilyPlanWaitsUntilThePartnerIsReady) {
    PersonRecord& p = Contact(1);
    p.romanceStage = 3;
    OpenOn(PhonePage::ContactDetails);
    phoneState.contact = 1;
    phoneState.tab = static_cast<uint32_t>(ContactTab::RomanceFamily);
    Tap(kSelect);
    EXPECT_EQ(phoneState.notice, "ROMANCE_PLAN_WAIT");
    EXPECT_EQ(p.childStage, ChildStage::None);
    DismissNotice();
    p.childStage = ChildStage::Expecting;
    Tap(kSelect);
    EXPECT_EQ(phoneState.notice, "ROMANCE_PLAN_EXISTS");
}

TEST_F(PhoneKeysTest, TheChoicePagesLeadOnAndSetThePlannedActivity) {
    Contact(1);
    OpenOn(PhonePage::ContactActions);
    phoneState.contact = 1;
    Tap(kUp);  // three rows while no activity runs with the contact
    EXPECT_EQ(phoneState.row, 2u);
    phoneState.plannedActivity = 3;
    Tap(kSelect);
    EXPECT_EQ(phoneState.plannedActivity, 0u);  // an invitation for a meal, answered on the phone
    DismissNotice();
    phoneState.row = 1;
    Tap(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::PlanActivity);
    EXPECT_EQ(phoneState.row, 0u);
    Tap(kDown, 2);
    Tap(kSelect);
    EXPECT_EQ(phoneState.plannedActivity, 2u);
    DismissNotice();
    Tap(kUp, 3);
    EXPECT_EQ(phoneState.row, 3u);
    phoneState.page = PhonePage::ContactActions;
    phoneState.row = 0;
    Tap(kSelect);
    EXPECT_EQ(phoneState.page, PhonePage::Compose);
}

// ---- Meetings ----------------------------------------------------------------------------------------

TEST_F(PhoneKeysTest, TheMeetingsButtonsRouteAndCancel) {
    Contact(1);
    Contact(2);
    fg::MovePed(fg::kPlayerSlot, {10, 20, 5});
    worldRecord.appointments = {
        {1, AppointmentState::Met, 0, 0, 0, 0, 0, ActivityKind::Meal},
        {2, AppointmentState::Scheduled, 15000, 300000, 10 + 30, 20 + 40, 5, ActivityKind::Walk},
    };
    OpenOn(PhonePage::MeetingsList);
    Tap(kDown);
    Tap(kSelect);
    ASSERT_EQ(phoneState.page, PhonePage::MeetingDetails);
    EXPECT_EQ(phoneState.row, 1u);
    EXPECT_EQ(phoneState.tab, 0u);
    EXPECT_EQ(phoneState.distance, 50u);
    fg::MovePed(fg::kPlayerSlot, {10, 20 + 10.9f, 5});
    Frame();
    EXPECT_EQ(phoneState.distance, 41u);  // refreshed in every frame, truncated

    Tap(kSelect);
    EXPECT_EQ(phoneState.notice, "PHONE_ROUTE_READY");
    DismissNotice();
    for (int key : {kUp, kLeft, kRight}) {
        Tap(key);
        EXPECT_EQ(phoneState.tab, key == kLeft ? 0u : 1u);
    }
    saveDirty = 0;
    Tap(kSelect);
    EXPECT_EQ(phoneState.notice, "PHONE_INVITE_CANCEL");
    EXPECT_EQ(worldRecord.appointments[1].state, AppointmentState::Ended);
    EXPECT_EQ(saveDirty, 0);  // marked and saved
    EXPECT_TRUE(std::filesystem::exists(plugin.dataFolder / "velmarra.dat"));
    DismissNotice();
    Tap(kSelect);  // finished now, with either button
    EXPECT_EQ(phoneState.notice, "PHONE_CANCELLED");
    DismissNotice();
    Tap(kDown);
    Tap(kSelect);
    EXPECT_EQ(phoneState.notice, "PHONE_CANCELLED");
    DismissNotice();

    // The appointment went while the page showed it: back to the list.
    worldRecord.appointments.resize(1);
    Frame();
    EXPECT_EQ(phoneState.page, PhonePage::MeetingsList);
    EXPECT_EQ(phoneState.row, 0u);
}

}  // namespace
