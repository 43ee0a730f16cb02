// The process state of the plug-in's entry and start-up: set once, when the library is loaded and
// when InitializeASI runs, and kept from load to unload. Nothing here belongs to a running game, so
// the session reset never touches it.
#pragma once

#include <cstdint>
#include <filesystem>

struct PluginProcess {
    void* pluginModule = nullptr;        // the library's own module, stored at process attach
    uint8_t initializeCalled = 0;        // once-guard of InitializeASI; never cleared
    uint8_t pluginDisabled = 0;          // start-up failed, the hooks were refused or the frame pass failed
    std::filesystem::path dataFolder;    // "Velmarra" beside the plug-in; empty until start-up sets it

    // Start-up settings.
    bool autoRestoreEnabled = true;
    float uiScale = 1.0f;
    uint32_t autoCloseSeconds = 0;
    bool reunionEnabled = false;
    uint32_t uiLanguage = 0;             // 0 Turkish, 1 Russian, 2 Spanish, 3 English

    uint8_t recoveredFromBackup = 0;     // the world was read from velmarra.dat.bak
    uint32_t missedMeetingsAtStart = 0;  // appointments the offline catch-up ended
};

extern PluginProcess plugin;
