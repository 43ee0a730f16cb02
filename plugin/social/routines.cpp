#include "plugin/social/routines.h"

void ReleaseRoutinePed(uint32_t personId) {
    // To build: the routine runtimes; until they exist no person walks a routine.
}
