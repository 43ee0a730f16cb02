#pragma once

#include <string>
#include <string_view>

namespace platform {

// Decodes UTF-8 into UTF-16; false on any sequence MultiByteToWideChar with MB_ERR_INVALID_CHARS
// refuses (bad lead or continuation byte, truncation, overlong form, surrogate, above U+10FFFF).
bool DecodeUtf8Strict(std::string_view text, std::u16string& out);

}  // namespace platform
