#include "plugin/core/process.h"

void* pluginModule = nullptr;
uint8_t initializeCalled = 0;
uint8_t pluginDisabled = 0;
std::filesystem::path dataFolder;

bool autoRestoreEnabled = true;
float uiScale = 1.0f;
uint32_t autoCloseSeconds = 0;
bool reunionEnabled = false;
uint32_t uiLanguage = 0;

uint8_t recoveredFromBackup = 0;
uint32_t missedMeetingsAtStart = 0;
