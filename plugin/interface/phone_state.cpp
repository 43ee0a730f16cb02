/*
 * Defines the phone's process-wide flags and input tick, all starting at zero.
 */
#include "plugin/interface/phone_state.h"

uint8_t phoneOpen = 0;
uint8_t phoneRedraw = 0;
uint32_t phoneLastInputTick = 0;
