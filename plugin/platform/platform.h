// Windows services the plug-in uses, each behind a small interface. The Win32 implementation
// (plugin/platform/win32) makes the real call; the substitute (plugin/platform/substitute) behaves
// the way the Windows function does where the plug-in relies on it and can be told to fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

// GetTickCount / GetTickCount64 and the Unix time.
struct Clock {
    virtual ~Clock() = default;
    virtual uint32_t TickCount() = 0;
    virtual uint64_t TickCount64() = 0;
    virtual int64_t UnixTime() = 0;  // seconds since 1970-01-01 UTC
};

// GetAsyncKeyState and the foreground window's process.
struct Input {
    virtual ~Input() = default;
    virtual int16_t AsyncKeyState(int virtualKey) = 0;  // bit 15: the key is down now
    virtual bool IsOwnProcessInForeground() = 0;        // the foreground window belongs to this process
};

// GetModuleFileNameW / GetModuleHandleW.
struct Modules {
    virtual ~Modules() = default;
    // The full path of a module; an empty string where GetModuleFileNameW returns 0.
    virtual std::u16string ModuleFileName(void* module) = 0;
    // GetModuleHandleW: null name = the executable; null result = not loaded.
    virtual void* ModuleHandle(const char16_t* name) = 0;
};

// VirtualProtect and FlushInstructionCache on the current process.
struct Memory {
    virtual ~Memory() = default;
    static constexpr uint32_t kPageReadWrite = 0x04;
    static constexpr uint32_t kPageExecuteReadWrite = 0x40;
    virtual bool Protect(void* address, size_t size, uint32_t newProtection, uint32_t* oldProtection) = 0;
    virtual bool FlushInstructionCache(const void* address, size_t size) = 0;
};

// The profile-string functions over an .ini file.
struct Profile {
    virtual ~Profile() = default;
    // GetPrivateProfileIntW: the value as the unsigned 32-bit number Windows returns.
    virtual uint32_t GetInt(const std::u16string& section, const std::u16string& key, int32_t fallback,
                            const std::filesystem::path& file) = 0;
    // GetPrivateProfileStringW into a buffer of `capacity` units: at most capacity - 1 units come back.
    virtual std::u16string GetString(const std::u16string& section, const std::u16string& key,
                                     const std::u16string& fallback, uint32_t capacity,
                                     const std::filesystem::path& file) = 0;
    // WritePrivateProfileStringW.
    virtual bool WriteString(const std::u16string& section, const std::u16string& key,
                             const std::u16string& value, const std::filesystem::path& file) = 0;
};

// Files written through the seam, so that every step of a save can be made to fail in a test.
struct Files {
    virtual ~Files() = default;
    using Handle = void*;  // null = not open
    // Test for existence; an error (other than absence) is reported in `error`.
    virtual bool Exists(const std::filesystem::path& file, std::error_code& error) = 0;
    // Create or truncate a file for writing in binary mode, shared for reading and writing.
    virtual Handle CreateForWrite(const std::filesystem::path& file) = 0;
    virtual bool Write(Handle handle, const void* data, size_t size) = 0;
    // FlushFileBuffers: the data reaches the disk.
    virtual bool Flush(Handle handle) = 0;
    virtual bool Close(Handle handle) = 0;
    // CopyFileW.
    virtual bool Copy(const std::filesystem::path& from, const std::filesystem::path& to, bool failIfExists) = 0;
    // MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
    virtual bool MoveReplace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Append text in text mode, shared for reading and writing (the log). Failures are silent.
    virtual void AppendText(const std::filesystem::path& file, const std::string& text) = 0;
    // DeleteFileW. False when the file is absent or cannot be deleted.
    virtual bool Remove(const std::filesystem::path& file) = 0;
    // Reads a whole file in binary mode, shared for reading and writing. False when the file cannot
    // be opened or read; `error` then tells why (absent, locked, access denied, ...). A file longer
    // than `maxBytes` is not read (std::errc::file_too_large), nor one whose bytes cannot be had in
    // memory (std::errc::not_enough_memory): both codes in the generic category, whatever the
    // platform. `contents` is emptied first but keeps its capacity, so a caller that reads the same
    // file again and again can keep one buffer.
    virtual bool ReadAll(const std::filesystem::path& file, std::string& contents, std::error_code& error,
                         size_t maxBytes) = 0;
};

struct Audio;  // plugin/platform/audio.h
struct Graphics;        // plugin/platform/graphics.h
struct TextRasteriser;  // plugin/platform/graphics.h
struct IconDecoder;     // plugin/platform/imaging.h
struct PictureDecoder;  // plugin/platform/imaging.h

struct Services {
    Clock* clock = nullptr;
    Input* input = nullptr;
    Modules* modules = nullptr;
    Memory* memory = nullptr;
    Profile* profile = nullptr;
    Files* files = nullptr;
    Audio* audio = nullptr;
    Graphics* graphics = nullptr;
    TextRasteriser* textRasteriser = nullptr;
    IconDecoder* iconDecoder = nullptr;
    PictureDecoder* pictureDecoder = nullptr;
};

// The services in use. The plug-in's entry installs the Win32 ones; test programs the substitutes.
Services& Sys();

}  // namespace platform
