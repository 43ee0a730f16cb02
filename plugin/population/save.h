// The atomic save: the whole world record goes to "velmarra.dat.tmp", the archive it replaces is
// copied to "velmarra.dat.bak" (through "velmarra.dat.bak.tmp"), and only then is the new file moved
// over "velmarra.dat", so a save that fails at any point leaves the stored archive and its backup as
// they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "plugin/population/archive.h"

struct SaveProcess {
    // A failed save has been logged and no save has succeeded since: of a run of failures only the
    // first is logged.
    uint8_t saveErrorLogged = 0;
    // Start-up found "velmarra.dat" unreadable and took the world from the backup. The next save then
    // replaces the archive without copying it over that good backup; a successful save clears it.
    uint8_t archiveUnreadableOnDisk = 0;
    // Kept from one save to the next: the text of the last archive and the records it was made from,
    // so that a save after a few changes formats only the persons that changed.
    ArchiveWriteCache writeCache;
    // The previous archive on its way to the backup. Kept, with the archive's size, from one save to
    // the next, so that a save does not allocate that much anew.
    std::string backupBytes;
};
extern SaveProcess saveProcess;

// Saves the process-wide world into the data folder. True when the archive was replaced; false on
// any failure, whose message is logged once (see saveErrorLogged). Clears saveDirty only on
// success, so the autosave tries again. Game thread only; never throws.
bool SaveArchive();

// Copies an archive file through a temporary file of its own ("<to>.tmp"), flushed to disk and only
// then moved over `to`: a disk that fills up, or a crash half-way, leaves the old `to` whole instead
// of a truncated one. False on any failure; `to` is then as it was and the temporary file removed.
// `buffer` holds the bytes on the way (kept by the caller so that repeated copies do not allocate).
bool CopyArchiveFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& buffer);
