// The Win32 forms of the image decoders, installed by UseWin32.
#pragma once

#include "plugin/platform/imaging.h"

namespace platform {
IconDecoder& Win32IconDecoder();
PictureDecoder& Win32PictureDecoder();
}  // namespace platform
