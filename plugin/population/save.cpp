/*
 * Writes the world record to disk in steps that each finish before the next begins: a temporary
 * file is written, flushed and closed, the current archive is copied to the backup, then the new
 * file is moved into place. SaveArchive drives this and uses CopyArchiveFile for the backup step.
 * A failed step in SaveArchive becomes an exception, so one handler closes the handle, logs and
 * returns false.
 */
#include "plugin/population/save.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "plugin/platform/platform.h"
#include "plugin/population/archive.h"
#include "plugin/population/world.h"
#include "plugin/core/process.h"
#include "plugin/core/log.h"

SaveProcess saveProcess;

bool CopyArchiveFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& buffer) {
    platform::Files& files = *platform::Sys().files;
    std::filesystem::path temporary = to;
    temporary += ".tmp";
    std::error_code error;
    // Reading comes first, so a source that is missing or over the size limit returns before a
    // temporary file is created.
    if (!files.ReadAll(from, buffer, error, kMaxArchiveFileBytes)) return false;
    platform::Files::Handle handle = files.CreateForWrite(temporary);
    bool copied = handle && files.Write(handle, buffer.data(), buffer.size()) && files.Flush(handle);
    // Closed even after a failed write or flush, so the handle never leaks; a failed close also
    // spoils the copy.
    if (handle && !files.Close(handle)) copied = false;
    if (!copied || !files.MoveReplace(temporary, to)) {
        files.Remove(temporary);
        return false;
    }
    return true;
}

bool SaveArchive() {
    ArchiveWriteCache& cache = saveProcess.writeCache;
    platform::Files& files = *platform::Sys().files;
    platform::Files::Handle handle = nullptr;
    try {
        const std::filesystem::path temporary = plugin.dataFolder / "velmarra.dat.tmp";
        const std::filesystem::path archive = plugin.dataFolder / "velmarra.dat";
        const std::filesystem::path backup = plugin.dataFolder / "velmarra.dat.bak";

        handle = files.CreateForWrite(temporary);
        int64_t now = platform::Sys().clock->UnixTime();
        // Stamped before WriteArchive runs, so the record it formats already holds this save's
        // time. A clock at or below zero is stored as 0 because the field is unsigned.
        worldRecord.savedAt = now > 0 ? static_cast<uint64_t>(now) : 0;
        const std::string& text = WriteArchive(worldRecord, cache);
        if (!handle || !files.Write(handle, text.data(), text.size())) throw std::runtime_error("Write failed");
        // The move below writes the directory change through, not the file's data: without this the
        // archive could be replaced by a file whose contents never reached the disk.
        if (!files.Flush(handle)) throw std::runtime_error("Archive flush failed");
        platform::Files::Handle closing = handle;
        // Cleared before the close, so that a close that fails and throws does not make the
        // handler close the same handle twice.
        handle = nullptr;
        if (!files.Close(closing)) throw std::runtime_error("Archive close failed");

        // An archive that start-up could not read must not become the backup: the backup is then
        // the only good copy.
        if (!saveProcess.archiveUnreadableOnDisk) {
            std::error_code error;
            bool exists = files.Exists(archive, error);
            // A missing archive just means there is nothing to back up, but an error leaves that
            // unknown, so the save stops before replacing anything.
            if (error) throw std::filesystem::filesystem_error("exists", archive, error);
            if (exists && !CopyArchiveFile(archive, backup, saveProcess.backupBytes))
                throw std::runtime_error("Archive backup failed");
        }
        if (!files.MoveReplace(temporary, archive)) throw std::runtime_error("Archive replacement failed");

        saveDirty = 0;
        saveProcess.saveErrorLogged = 0;
        saveProcess.archiveUnreadableOnDisk = 0;
        return true;
    } catch (const std::exception& e) {
        if (handle) files.Close(handle);
        if (!saveProcess.saveErrorLogged) WriteLogLine(e.what());
        saveProcess.saveErrorLogged = 1;
        return false;
    }
}
