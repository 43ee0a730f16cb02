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

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/population/world.h"

inline constexpr uint32_t kArchiveVersion = 11;

// The most bytes an archive file may have. The largest archive the writer can produce (every person
// at its longest person and routine lines, every link, a full mailbox of the longest messages) is
// about 16 MB, a full world as play makes it about 11 MB; the limit leaves four times that for the
// white space the reader takes. A larger file is damaged, whatever it holds, and is not read into
// memory: one beyond the 32-bit address space never could be, and one of hundreds of megabytes
// would take memory that the game needs.
inline constexpr size_t kMaxArchiveFileBytes = size_t{64} << 20;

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

// What a caller that writes the archive again and again (the save) keeps between two archives: each
// person's lines as last written, with the record they were made from. A person whose record is
// byte for byte unchanged gets its lines copied instead of formatted again, so a save after a few
// changes formats a few lines; the text is the same as without the cache. Every record is still
// checked on every write.
struct ArchiveWriteCache {
    struct Lines {
        uint32_t person = 0, personLength = 0;    // the person line in `text`
        uint32_t routine = 0, routineLength = 0;  // the routine line, length 0 when none
    };
    struct Generation {
        std::string text;
        std::vector<Lines> lines;              // by person index
        uint32_t links = 0, linksLength = 0;   // the connection lines in `text`
        bool linksKept = false;
    };
    Generation generations[2];
    int current = 0;                           // generations[current] is the archive last written
    std::vector<PersonRecord> persons;         // the records of that archive
    std::vector<ConnectionRecord> connections; // and its links
    std::vector<uint32_t> changed;             // scratch: persons formatted anew
    bool linksChanged = false;                 // scratch
};

// WriteArchive with the cache: the returned text lives in the cache until the call after next. A
// throw leaves the cache as it was.
const std::string& WriteArchive(const WorldRecord& world, ArchiveWriteCache& cache);

// One f32 as the archive writes it ("%.9g" of the value widened to double). `out` must hold 24
// bytes; returns the end of the text.
char* FormatArchiveFloat(char* out, float value);
// One float token as the reader takes it, from `first` (no white space before it): [sign] digits
// [. digits] [e [sign] digits], correctly rounded to f32. Returns the end of the token, or null
// for no number or a value beyond the f32 range (a value too small becomes zero or a subnormal).
const char* ParseArchiveFloat(const char* first, const char* last, float& value);
