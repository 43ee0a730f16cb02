#include "plugin/runtime/guarded_pass.h"

#include <exception>

namespace {

void Fail(void (*onFailure)(const char*), const char* message) {
    try {
        onFailure(message);
    } catch (...) {
        // A failure that cannot even be handled is dropped: the game's frame must go on.
    }
}

}  // namespace

void RunGuardedPass(void (*pass)(), void (*onFailure)(const char* message)) {
    try {
        pass();
    } catch (const std::exception& e) {
        Fail(onFailure, e.what());
    } catch (...) {
        Fail(onFailure, nullptr);  // not a standard exception: there is no message
    }
}
