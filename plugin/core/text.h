// Small pure text helpers shared by the whole plug-in: UTF-8 and UTF-16 conversions, cleaning of
// stored texts and wrapping of UTF-8 text into lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 to UTF-16. Invalid UTF-8 (as MultiByteToWideChar with MB_ERR_INVALID_CHARS judges it) falls
// back to one unit per byte, bytes 0x80..0xFF widened as signed 8-bit values.
std::u16string Utf8ToWide(const std::string& text);
// The same into `out`, which keeps its capacity: a caller that converts in every frame reuses one.
void Utf8ToWideInto(std::string_view text, std::u16string& out);
// UTF-16 to UTF-8, as WideCharToMultiByte with CP_UTF8 converts it: a lone surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);

// Control bytes (below 0x20) become blanks; a text longer than `limit` bytes is cut without leaving
// a partial UTF-8 sequence.
std::string SanitizeText(std::string text, uint32_t limit);

// Lines of at most maxChars characters, broken at the last blank within the window where there is
// one (not at the window's first position), cut hard otherwise. maxChars must be at least 1.
std::vector<std::string> WrapUtf8Lines(std::string text, uint32_t maxChars);
