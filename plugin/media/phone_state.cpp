#include "plugin/media/phone_state.h"

uint8_t phoneOpen = 0;
uint8_t phoneRedraw = 0;
uint32_t phoneLastInputTick = 0;

void OpenPhoneUnlocked(uint32_t now) {
    phoneOpen = 1;
    phoneRedraw = 1;
    phoneLastInputTick = now;
}
