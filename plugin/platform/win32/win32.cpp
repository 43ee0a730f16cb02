/*
 * Carries out the abstract platform services with Windows calls and installs them in one step.
 * UseWin32 creates one static object per service defined here and stores their addresses, with the
 * audio, graphics, text and image services from elsewhere, in the record that Sys returns. The
 * adapters keep no state of their own: an open file lives in the handle that CreateForWrite
 * returns and the caller passes to Write, Flush and finally Close. Failures come back as false,
 * null or an empty result, and ReadAll turns running out of memory into an error code too.
 */
#include "plugin/platform/win32/win32.h"

#include <windows.h>

#include <share.h>
#include <cstdio>
#include <ctime>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "plugin/platform/platform.h"
#include "plugin/platform/win32/audio.h"
#include "plugin/platform/win32/graphics.h"
#include "plugin/platform/win32/imaging.h"

namespace platform {
namespace {

// Valid while the string lives unchanged; both types hold 16-bit UTF-16 units on Windows.
const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// Must be called straight after the failed call, since a later Windows call on this thread can
// overwrite the code.
std::error_code LastError() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

// Closes a file handle on every way out of a scope, an exception included.
class HandleGuard {
public:
    explicit HandleGuard(HANDLE handle) : handle_(handle) {}
    ~HandleGuard() {
        if (Valid()) CloseHandle(handle_);
    }
    // A copy would close the same handle a second time.
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    // Windows calls differ in how they report failure: CreateFileW gives INVALID_HANDLE_VALUE,
    // others give null. Neither may be closed.
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

struct Win32Clock : Clock {
    // Milliseconds since the system started, wrapping to 0 after about 49.7 days. Unsigned
    // subtraction of two readings still gives the right distance across one wrap.
    uint32_t TickCount() override { return GetTickCount(); }
    uint64_t TickCount64() override { return GetTickCount64(); }
    int64_t UnixTime() override { return static_cast<int64_t>(std::time(nullptr)); }
};

struct Win32Input : Input {
    // The top bit tells whether the key is down now, so a held key reads as a negative number.
    int16_t AsyncKeyState(int virtualKey) override { return GetAsyncKeyState(virtualKey); }
    bool IsOwnProcessInForeground() override {
        HWND window = GetForegroundWindow();
        // There can be no foreground window for a moment, for example while the focus moves.
        if (!window) return false;
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        // Comparing processes instead of windows lets any window of this process count.
        return process == GetCurrentProcessId();
    }
};

struct Win32Modules : Modules {
    std::u16string ModuleFileName(void* module) override {
        // 32768 characters hold the longest path Windows allows, so no retry with a larger buffer
        // is needed.
        std::vector<wchar_t> buffer(32768);
        DWORD n = GetModuleFileNameW(static_cast<HMODULE>(module), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), n);
    }
    // Takes no reference on the module, so the handle is good only while something else keeps it
    // loaded.
    void* ModuleHandle(const char16_t* name) override {
        return GetModuleHandleW(reinterpret_cast<const wchar_t*>(name));
    }
};

struct Win32Memory : Memory {
    bool Protect(void* address, size_t size, uint32_t newProtection, uint32_t* oldProtection) override {
        // VirtualProtect fails without a place for the old protection, so a local one is passed
        // and the caller's pointer may be null. After a failure the caller may get 0.
        DWORD old = 0;
        BOOL ok = VirtualProtect(address, size, newProtection, &old);
        if (oldProtection) *oldProtection = old;
        return ok != FALSE;
    }
    bool FlushInstructionCache(const void* address, size_t size) override {
        // The leading colons pick the Windows function; without them the name would mean this
        // method.
        return ::FlushInstructionCache(GetCurrentProcess(), address, size) != FALSE;
    }
};

struct Win32Profile : Profile {
    uint32_t GetInt(const std::u16string& section, const std::u16string& key, int32_t fallback,
                    const std::filesystem::path& file) override {
        // The result is unsigned, so a stored -5 arrives as 4294967291 and gives -5 again when
        // cast to int32_t.
        return GetPrivateProfileIntW(W(section), W(key), fallback, file.c_str());
    }
    std::u16string GetString(const std::u16string& section, const std::u16string& key,
                             const std::u16string& fallback, uint32_t capacity,
                             const std::filesystem::path& file) override {
        // Capacity counts the terminating zero, so 16 gives at most 15 characters, and longer
        // values are cut. With 0 there is no room even for the terminator.
        if (capacity == 0) return {};
        std::vector<wchar_t> buffer(capacity, L'\0');
        DWORD n = GetPrivateProfileStringW(W(section), W(key), W(fallback), buffer.data(), capacity, file.c_str());
        return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), n);
    }
    bool WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value,
                     const std::filesystem::path& file) override {
        return WritePrivateProfileStringW(W(section), W(key), W(value), file.c_str()) != FALSE;
    }
};

struct Win32Files : Files {
    bool Exists(const std::filesystem::path& file, std::error_code& error) override {
        return std::filesystem::exists(file, error);
    }
    // Empties a file that already exists. Failure is turned into null, so callers have one value
    // to test for.
    Handle CreateForWrite(const std::filesystem::path& file) override {
        // Shared for reading and writing: a viewer or backup tool may hold the file meanwhile.
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        return h == INVALID_HANDLE_VALUE ? nullptr : h;
    }
    // WriteFile takes a 32-bit length, so large data goes out in pieces of 1 GiB: 2.5 GiB takes
    // three calls. A size of 0 succeeds without any call. After a failure part of the data may
    // already be in the file.
    bool Write(Handle handle, const void* data, size_t size) override {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size), written = 0;
            if (!WriteFile(handle, p, chunk, &written, nullptr) || written != chunk) return false;
            p += chunk;
            size -= chunk;
        }
        return true;
    }
    // Closing a file does not force its data out of the system's cache; this does.
    bool Flush(Handle handle) override { return FlushFileBuffers(handle) != FALSE; }
    bool Close(Handle handle) override { return CloseHandle(handle) != FALSE; }
    bool Copy(const std::filesystem::path& from, const std::filesystem::path& to, bool failIfExists) override {
        return CopyFileW(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE) != FALSE;
    }
    // Replaces an existing target and returns only once the move is on disk. Source and target
    // must be on the same volume, as copying is not allowed as a substitute.
    bool MoveReplace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    }
    // A file that cannot be opened is skipped silently, and the caller is not told.
    void AppendText(const std::filesystem::path& file, const std::string& text) override {
        // Text mode: each line end becomes CR LF on disk. Shared so a viewer can follow the file.
        if (FILE* f = _wfsopen(file.c_str(), L"a", _SH_DENYNO)) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    bool Remove(const std::filesystem::path& file) override { return DeleteFileW(file.c_str()) != FALSE; }
    // On success contents holds the whole file; on failure it is empty and error says why.
    // Contents are complete or absent, so a caller has no partial text to deal with.
    bool ReadAll(const std::filesystem::path& file, std::string& contents, std::error_code& error,
                 size_t maxBytes) override {
        contents.clear();
        error.clear();
        const HandleGuard h(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.Valid()) {
            error = LastError();
            return false;
        }
        // The 64-bit size: a file beyond the 32-bit address space is refused here, not cut to its low
        // 32 bits.
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(h.Get(), &size)) {
            error = LastError();
            return false;
        }
        if (static_cast<uint64_t>(size.QuadPart) > maxBytes) {
            error = std::make_error_code(std::errc::file_too_large);
            return false;
        }
        try {
            // One allocation up front, so a lack of memory usually shows before anything is read.
            // The size is only a hint: the loop reads until the end of the file.
            contents.reserve(static_cast<size_t>(size.QuadPart));
            char chunk[65536];
            while (true) {
                DWORD got = 0;
                if (!ReadFile(h.Get(), chunk, sizeof chunk, &got, nullptr)) {
                    error = LastError();
                    contents.clear();
                    return false;
                }
                if (got == 0) return true;
                // Others may write the file meanwhile: it can grow past the limit while it is read.
                if (got > maxBytes - contents.size()) {
                    error = std::make_error_code(std::errc::file_too_large);
                    contents.clear();
                    return false;
                }
                // The check above keeps contents at or below maxBytes, so its subtraction cannot
                // wrap in the next round.
                contents.append(chunk, got);
            }
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        // Reached only from the two handlers above: both mean that the text did not fit in memory.
        contents.clear();
        error = std::make_error_code(std::errc::not_enough_memory);
        return false;
    }
};

}  // namespace

// The record keeps plain pointers, so the objects are static and last until the program ends. It
// must run before anything uses a service through Sys.
void UseWin32() {
    static Win32Clock clock;
    static Win32Input input;
    static Win32Modules modules;
    static Win32Memory memory;
    static Win32Profile profile;
    static Win32Files files;
    Services& s = Sys();
    s.clock = &clock;
    s.input = &input;
    s.modules = &modules;
    s.memory = &memory;
    s.profile = &profile;
    s.files = &files;
    s.audio = Win32AudioService();
    s.graphics = &Win32Graphics();
    s.textRasteriser = &Win32TextRasteriser();
    s.iconDecoder = &Win32IconDecoder();
    s.pictureDecoder = &Win32PictureDecoder();
}

}  // namespace platform
