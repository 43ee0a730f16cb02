#include "plugin/social/life_encounter.h"

std::string GetChildName(const PersonRecord& record) {
    // To build: "Morgan Johnson" when Lowbias32(id + 1709) is even, otherwise "Alex Johnson". Until
    // then the child has no name to show.
    (void)record;
    return {};
}
