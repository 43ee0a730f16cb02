#include "plugin/media/phone_state.h"

PhoneState phoneState;
PhoneSession phoneSession;

void OpenPhoneUnlocked(uint32_t now) {
    phoneSession.phoneOpen = 1;
    phoneSession.phoneRedraw = 1;
    phoneSession.phoneLastInputTick = now;
}
