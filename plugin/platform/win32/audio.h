#pragma once

#include "plugin/platform/audio.h"

namespace platform {
// DirectShow's clip playback, as the Win32 service set installs it.
Audio* Win32AudioService();
}  // namespace platform
