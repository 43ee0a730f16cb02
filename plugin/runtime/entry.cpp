#include "plugin/runtime/entry.h"

#include "plugin/runtime/globals.h"

extern "C" void InitializeASI() {
    if (initializeCalled) return;
    initializeCalled = 1;
}
