// Closing the phone: only the lock bit the phone set is cleared, the phone's page stays, and every
// place of the frame pass, the hooks and the reset that closes the phone gives the controls back.
#include <gtest/gtest.h>

#include <stdexcept>

#include "plugin/host/game.h"
#include "plugin/media/phone_state.h"
#include "plugin/runtime/frame.h"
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

}  // namespace
