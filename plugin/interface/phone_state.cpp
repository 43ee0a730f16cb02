#include "plugin/interface/phone_state.h"

uint8_t phoneRedraw = 0;
