#include <windows.h>

#include "plugin/platform/win32/win32.h"
#include "plugin/core/process.h"

// Loading the library only remembers its own module and selects the real Windows services; it
// touches no file and no game state. Everything else happens in InitializeASI.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        plugin.pluginModule = module;
        DisableThreadLibraryCalls(module);
        platform::UseWin32();
    }
    return TRUE;
}
