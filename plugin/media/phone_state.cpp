#include "plugin/media/phone_state.h"

#include "plugin/host/layout.h"

PhoneState phoneState;
PhoneSession phoneSession;

void OpenPhoneUnlocked(uint32_t now) {
    phoneSession.phoneOpen = 1;
    phoneSession.phoneRedraw = 1;
    phoneSession.phoneLastInputTick = now;
}

void ClosePhone() {
    if (phoneSession.phonePadLocked && phoneSession.phonePadWord != nullptr)
        *phoneSession.phonePadWord = static_cast<uint16_t>(*phoneSession.phonePadWord & ~HostPadPhoneLockBit);
    phoneSession.phonePadLocked = 0;
    phoneSession.phonePadWord = nullptr;
    phoneSession.phoneOpen = 0;
}
