// Test stand-ins for the Windows services. Each behaves like the Windows function where the
// plug-in relies on it, records what it was asked, and can be told to fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugin/platform/platform.h"
#include "plugin/platform/substitute/audio.h"
#include "plugin/platform/substitute/graphics.h"
#include "plugin/platform/substitute/imaging.h"

namespace platform {

struct SubstituteClock : Clock {
    uint64_t ticks = 1000;
    int64_t unixTime = 1700000000;
    uint32_t TickCount() override { return static_cast<uint32_t>(ticks); }
    uint64_t TickCount64() override { return ticks; }
    int64_t UnixTime() override { return unixTime; }
};

struct SubstituteInput : Input {
    std::set<int> down;  // virtual keys held now
    bool foreground = true;
    int16_t AsyncKeyState(int virtualKey) override {
        return down.count(virtualKey) ? static_cast<int16_t>(0x8000) : 0;
    }
    bool IsOwnProcessInForeground() override { return foreground; }
};

struct SubstituteModules : Modules {
    void* executable = reinterpret_cast<void*>(0x400000);
    std::map<void*, std::u16string> paths;     // module handle -> file path
    std::map<std::u16string, void*> loaded;    // lower-case module name -> handle
    std::u16string ModuleFileName(void* module) override;
    void* ModuleHandle(const char16_t* name) override;
};

struct SubstituteMemory : Memory {
    struct Call { uintptr_t address; size_t size; uint32_t protection; };
    std::vector<Call> protects;
    std::vector<Call> flushes;
    // A call whose range touches one of these addresses fails.
    std::set<uintptr_t> failAt;
    // The n-th Protect call (1-based) fails; 0 = none.
    int failProtectCall = 0;
    bool Protect(void* address, size_t size, uint32_t newProtection, uint32_t* oldProtection) override;
    bool FlushInstructionCache(const void* address, size_t size) override;
private:
    std::map<uintptr_t, uint32_t> current_;
};

// Reads and writes real .ini files as the profile functions do: sections and keys match without
// regard to case, values are trimmed of blanks (and one pair of enclosing quotes), numbers are read
// as GetPrivateProfileIntW reads them and returned unsigned.
struct SubstituteProfile : Profile {
    bool failWrites = false;
    uint32_t GetInt(const std::u16string& section, const std::u16string& key, int32_t fallback,
                    const std::filesystem::path& file) override;
    std::u16string GetString(const std::u16string& section, const std::u16string& key,
                             const std::u16string& fallback, uint32_t capacity,
                             const std::filesystem::path& file) override;
    bool WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value,
                     const std::filesystem::path& file) override;
};

enum class FileOp { Exists, Create, Write, Flush, Close, Copy, Move, Append, Read, Remove };

// Works on the real file system; each operation can be told to fail, on every file or on one.
struct SubstituteFiles : Files {
    std::set<FileOp> failing;  // fails on every file
    // Fails on that file only: the file a handle was opened on, the target of a copy or a move.
    std::set<std::pair<FileOp, std::filesystem::path>> failingOn;
    // A failing Write or Copy first writes half of its bytes, as on a disk that fills up (a failing
    // Copy has then replaced the target with the first half of the source).
    bool failHalfWay = false;
    // ReadAll takes these files to be this many bytes long, as for a file too large to read.
    std::map<std::filesystem::path, uint64_t> apparentSizes;
    // ReadAll cannot have the memory for these files' bytes (std::bad_alloc once the file is open).
    std::set<std::filesystem::path> outOfMemory;
    std::vector<FileOp> calls;  // every operation asked for, in order
    // The handles open now (CreateForWrite's and ReadAll's own), with their files.
    std::map<Handle, std::filesystem::path> open;
    bool Exists(const std::filesystem::path& file, std::error_code& error) override;
    Handle CreateForWrite(const std::filesystem::path& file) override;
    bool Write(Handle handle, const void* data, size_t size) override;
    bool Flush(Handle handle) override;
    bool Close(Handle handle) override;
    bool Copy(const std::filesystem::path& from, const std::filesystem::path& to, bool failIfExists) override;
    bool MoveReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void AppendText(const std::filesystem::path& file, const std::string& text) override;
    bool Remove(const std::filesystem::path& file) override;
    // A failing read reports access denied, as for a file another program holds locked.
    bool ReadAll(const std::filesystem::path& file, std::string& contents, std::error_code& error,
                 size_t maxBytes) override;
    // Records the call; true when it is to fail.
    bool Fails(FileOp op, const std::filesystem::path& file = {});

private:
    std::filesystem::path FileOf(Handle handle) const;
};

struct Substitutes {
    SubstituteClock clock;
    SubstituteInput input;
    SubstituteModules modules;
    SubstituteMemory memory;
    SubstituteProfile profile;
    SubstituteFiles files;
    SubstituteAudio audio;
    SubstituteGraphics graphics;
    SubstituteTextRasteriser textRasteriser;
    SubstituteIconDecoder iconDecoder;
    SubstitutePictureDecoder pictureDecoder;
};

// Fresh substitutes installed as the services in use; returns them for the test to steer.
Substitutes& UseSubstitutes();

// Parse an integer the way GetPrivateProfileIntW does (leading blanks, sign, 0x/0o/0b prefixes,
// digits until the first other character, wrapping on overflow).
uint32_t ProfileStringToUnsigned(const std::u16string& text);

}  // namespace platform
