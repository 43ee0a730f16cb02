#include "plugin/runtime/entry.h"

#include <exception>

#include "plugin/core/process.h"
#include "plugin/runtime/hooks.h"
#include "plugin/runtime/lifecycle.h"
#include "plugin/core/log.h"
#include "plugin/runtime/startup.h"

// Runs once, on the loader's thread, before any hook exists. Every way it can fail leaves the
// plug-in loaded but inert, and the game running unchanged: nothing may unwind into the loader.
extern "C" __attribute__((force_align_arg_pointer)) void InitializeASI() {
    if (plugin.initializeCalled) return;
    plugin.initializeCalled = 1;
    try {
        ConnectLayerEvents();
        StartPlugin();
        if (InstallHooks()) {
            WriteLogLine("HOOK OK: GTA SA 1.0 US persistent population adapter installed.");
        } else {
            plugin.pluginDisabled = 1;
            WriteLogLine("HOOK REFUSED: unsupported executable or multiplayer.");
        }
    } catch (const std::exception& e) {
        plugin.pluginDisabled = 1;
        try {
            WriteLogLine(e.what());  // lost while the data folder is not known yet
        } catch (...) {
        }
    } catch (...) {
        plugin.pluginDisabled = 1;  // not a standard exception: there is no message to log
    }
}
