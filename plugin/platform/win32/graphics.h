// The Win32 forms of the drawing services, installed by UseWin32.
#pragma once

#include "plugin/platform/graphics.h"

namespace platform {
Graphics& Win32Graphics();
TextRasteriser& Win32TextRasteriser();
}  // namespace platform
