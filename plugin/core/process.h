// Process-wide values of the plug-in's entry and start-up. They live from load to unload.
#pragma once

#include <cstdint>
#include <filesystem>

extern void* pluginModule;                   // the library's own module, stored at process attach
extern uint8_t initializeCalled;             // once-guard of InitializeASI; never cleared
extern uint8_t pluginDisabled;               // start-up failed or the hooks were refused
extern std::filesystem::path dataFolder;     // "Velmarra" beside the plug-in; empty until start-up sets it

// Start-up settings.
extern bool autoRestoreEnabled;
extern float uiScale;
extern uint32_t autoCloseSeconds;
extern bool reunionEnabled;
extern uint32_t uiLanguage;                  // 0 Turkish, 1 Russian, 2 Spanish, 3 English

extern uint8_t recoveredFromBackup;          // the world was read from velmarra.dat.bak
extern uint32_t missedMeetingsAtStart;       // appointments the offline catch-up ended
