// The save archive "velmarra.dat": the whole world record as one text file. The writer always
// produces the current version 11; the reader takes every version from 1 to 11 and fills in what an
// older one lacks, so an old archive is upgraded by reading it and saving again. Both check every
// value against the ranges of the world record: a damaged archive is never half-loaded, and a world
// the writer accepts always reads back.
//
// On disk every line ends with CR LF, tokens are separated by single blanks, and floats are written
// as "%.9g" writes the value widened to double (nine significant digits read every f32 back
// exactly). The reader treats any run of white space alike, so it takes LF-only files as well.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "plugin/population/world.h"

inline constexpr uint32_t kArchiveVersion = 11;

// Reads a whole archive from the stream (start-up opens the file in text mode). Returns a newly
// built world record; throws std::runtime_error with a short English message (such as "Corrupt
// person record") for anything it does not accept.
WorldRecord ReadArchive(std::istream& in);
// The same over archive text already in memory.
WorldRecord ReadArchiveText(std::string_view text);

// Appends the version-11 archive of the world to `out`, exactly as it goes on disk (CR LF line
// ends). Checks each part before writing it and throws std::runtime_error with the writer's message
// (such as "Invalid presence state"); what was appended before the throw stays in `out`.
void WriteArchive(const WorldRecord& world, std::string& out);

// One f32 as the archive writes it ("%.9g" of the value widened to double). `out` must hold 24
// bytes; returns the end of the text.
char* FormatArchiveFloat(char* out, float value);
