#pragma once

namespace platform {
// Install the real Windows services as the services in use.
void UseWin32();
}  // namespace platform
