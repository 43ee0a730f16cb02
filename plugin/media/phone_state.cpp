/*
 * Opens and closes the phone and moves between its pages, contact tabs and conversations.
 * OpenPhone sets one bit in the pad's lock word and remembers the word's address in phoneSession;
 * ClosePhone clears that bit through the same address. What is shown lives in phoneState, and
 * phoneRedraw is raised when the phone opens or its page changes.
 */
#include "plugin/media/phone_state.h"

#include "plugin/core/bindings.h"
#include "plugin/host/game.h"
#include "plugin/host/layout.h"

PhoneState phoneState;
PhoneSession phoneSession;

namespace {

// Must stay a power of two, because StepContactTab wraps with a mask.
constexpr uint32_t kContactTabCount = 8;

bool HasRomanceFamilyTab(const PersonRecord& record) {
    return record.romanceStage >= 3 || record.childStage != ChildStage::None;
}

}  // namespace

bool OpenPhone(uint32_t now) {
    if (HostTalkActive() != 0) return false;
    HostPad* pad = HostGetPad();
    if (pad == nullptr) return false;
    uint16_t& lockWord = PadLockWord(pad);
    if (lockWord != 0) return false;  // somebody else holds the controls
    lockWord = static_cast<uint16_t>(lockWord | HostPadPhoneLockBit);
    phoneSession.phonePadWord = &lockWord;
    phoneSession.phonePadLocked = 1;
    phoneSession.phoneOpen = 1;
    phoneSession.phoneRedraw = 1;
    phoneSession.phoneLastInputTick = now;
    phoneState.notice.clear();
    return true;
}

// Takes no lock and leaves phonePadLocked as it is, so when that is 0 ClosePhone does not touch
// the pad.
void OpenPhoneUnlocked(uint32_t now) {
    phoneSession.phoneOpen = 1;
    phoneSession.phoneRedraw = 1;
    phoneSession.phoneLastInputTick = now;
}

void ClosePhone() {
    // Clears only the phone's own bit; others set in the word meanwhile survive.
    if (phoneSession.phonePadLocked && phoneSession.phonePadWord != nullptr)
        *phoneSession.phonePadWord = static_cast<uint16_t>(*phoneSession.phonePadWord & ~HostPadPhoneLockBit);
    phoneSession.phonePadLocked = 0;
    phoneSession.phonePadWord = nullptr;
    phoneSession.phoneOpen = 0;
    phoneState.capturingKey = 0;
}

void ApplyPhoneCloseKey() {
    const bool held = IsActionHeld(ControlAction::PhoneClose);
    // A block lasts until the key is seen released, so a press still held from before cannot close
    // the phone.
    if (!held) phoneSession.closeKeyBlocked = 0;
    if (held && phoneSession.phoneOpen && !phoneState.capturingKey && !phoneSession.closeKeyBlocked) ClosePhone();
}

void KeepPadUnlockedWhileClosed() {
    if (phoneSession.phoneOpen) return;
    HostPad* pad = HostGetPad();
    if (pad == nullptr) return;
    uint16_t& lockWord = PadLockWord(pad);
    lockWord = static_cast<uint16_t>(lockWord & ~HostPadPhoneLockBit);
}

void SwitchPhonePage(PhonePage page) {
    phoneState.page = page;
    phoneState.row = 0;
    phoneState.capturingKey = 0;
    phoneSession.phoneRedraw = 1;
}

std::vector<uint32_t> ListContacts(const std::vector<PersonRecord>& persons) {
    std::vector<uint32_t> ids;
    for (const PersonRecord& record : persons) {
        if (record.isContact) ids.push_back(record.id);
    }
    return ids;
}

void StepContactTab(const PersonRecord& record, int direction) {
    // Adding 7 steps back by one without going below zero: from tab 0, (0 + 7) & 7 = 7.
    const uint32_t step = direction < 0 ? kContactTabCount - 1 : 1;
    // Moves at least once, and goes on only past the romance tab when the record has no use for
    // it, so the loop ends after two steps at most.
    do {
        phoneState.tab = (phoneState.tab + step) & (kContactTabCount - 1);
    } while (phoneState.tab == static_cast<uint32_t>(ContactTab::RomanceFamily) && !HasRomanceFamilyTab(record));
}

void OpenConversation(uint32_t personId) {
    phoneState.contact = personId;
    phoneState.page = PhonePage::Conversation;
    phoneState.threadScroll = 0;
    for (MailRecord& mail : worldRecord.mail) {
        if (mail.from == personId && !mail.outgoing) mail.unread = false;
    }
    // Raised even when no mail was unread.
    saveDirty = 1;
    phoneSession.phoneRedraw = 1;
}
