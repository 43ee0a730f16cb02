/*
 * Defines shared plug-in state with the values it holds until something else writes it.
 */
#include "plugin/runtime/globals.h"

void* pluginModule = nullptr;
uint8_t initializeCalled = 0;
uint8_t pluginDisabled = 0;
std::filesystem::path dataFolder;

bool autoRestoreEnabled = true;
float uiScale = 1.0f;
uint32_t autoCloseSeconds = 0;
bool reunionEnabled = false;
uint32_t uiLanguage = 0;

// Four blocks of 64 and seven of 8 make 312; a shorter list would leave zeros at the end, not -1.
int8_t modelFemaleTable[312] = {
#define VM_U8 -1, -1, -1, -1, -1, -1, -1, -1
#define VM_U64 VM_U8, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8
    VM_U64, VM_U64, VM_U64, VM_U64, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8,
#undef VM_U64
#undef VM_U8
};
uint8_t recoveredFromBackup = 0;
uint32_t missedMeetingsAtStart = 0;

static_assert(sizeof(modelFemaleTable) == 312);
