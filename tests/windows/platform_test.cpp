// The Win32 services and the substitutes, side by side under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "plugin/platform/substitute/substitute.h"
#include "plugin/platform/win32/win32.h"
#include "plugin/core/process.h"
#include "plugin/core/log.h"
#include "tests/support/profile_cases.h"
#include "tests/support/temp_dir.h"
#include "tests/support/plugin_state.h"

// UseSubstitutes runs first and its return value is kept, so the substitute stays reachable after
// UseWin32 has put the real services into Sys(). Both then answer from the same file against one
// expected value. A row that fails only as "substitute" means the substitute differs from Windows;
// one that fails as "real" means the expectation itself does not hold there.
TEST(Win32Profile, AgreesWithSubstitute) {
    auto& subs = platform::UseSubstitutes();
    platform::UseWin32();
    auto& real = *platform::Sys().profile;
    TempDir dir;
    auto file = dir.path / "settings.ini";
    for (const auto& c : kProfileCases) {
        // Each row writes the whole file anew, so no key from the row before can answer for it.
        WriteFileBytes(file, c.ini);
        EXPECT_EQ(real.GetInt(c.section, c.key, c.intFallback, file), c.intResult) << "real: " << c.name;
        EXPECT_EQ(subs.profile.GetInt(c.section, c.key, c.intFallback, file), c.intResult) << "substitute: " << c.name;
        // The row's capacity goes to both, so they must also agree on what a buffer of that size
        // gives back.
        EXPECT_EQ(real.GetString(c.section, c.key, c.stringFallback, c.capacity, file), std::u16string(c.stringResult))
            << "real: " << c.name;
        EXPECT_EQ(subs.profile.GetString(c.section, c.key, c.stringFallback, c.capacity, file),
                  std::u16string(c.stringResult)) << "substitute: " << c.name;
    }
}

// Writes cross over in both directions. The real functions replace a value in an existing section
// and add a section the file lacks, and the substitute must find both.
TEST(Win32Profile, WrittenValuesReadByBoth) {
    auto& subs = platform::UseSubstitutes();
    platform::UseWin32();
    auto& real = *platform::Sys().profile;
    TempDir dir;
    auto file = dir.path / "settings.ini";
    WriteFileBytes(file, "[Interface]\r\nLanguage=tr\r\n");
    ASSERT_TRUE(real.WriteString(u"Interface", u"Language", u"ru", file));
    ASSERT_TRUE(real.WriteString(u"Controls", u"Greet", u"G", file));
    EXPECT_EQ(subs.profile.GetString(u"Interface", u"Language", u"", 16, file), u"ru");
    EXPECT_EQ(subs.profile.GetString(u"Controls", u"Greet", u"", 16, file), u"G");
    // The other direction: the substitute replaces the key that the real functions added, and the
    // real reader must then see H and not the earlier G.
    ASSERT_TRUE(subs.profile.WriteString(u"Controls", u"Greet", u"H", file));
    EXPECT_EQ(real.GetString(u"Controls", u"Greet", u"", 16, file), u"H");
}

// A second byte-order mark keeps the first line from being a section, before and after a write.
TEST(Win32Profile, ByteOrderMarkKeptByBoth) {
    auto& subs = platform::UseSubstitutes();
    platform::UseWin32();
    auto& real = *platform::Sys().profile;
    TempDir dir;
    auto file = dir.path / "settings.ini";
    const char* text = "\xEF\xBB\xBF\xEF\xBB\xBF[World]\r\nAutoRestore=0\r\n[Interface]\r\nLanguage=tr\r\n";
    // The cast gives both entries the type platform::Profile*, since a braced list in a range-for
    // needs a single element type. The file is written afresh for each writer, so the second does
    // not start from the first one's result.
    for (platform::Profile* writer : {static_cast<platform::Profile*>(&subs.profile), &real}) {
        WriteFileBytes(file, text);
        // The file says 0, so a result of 1 can only be the fallback: [World] was not taken as a
        // section.
        EXPECT_EQ(real.GetInt(u"World", u"AutoRestore", 1, file), 1u);
        EXPECT_EQ(subs.profile.GetInt(u"World", u"AutoRestore", 1, file), 1u);
        ASSERT_TRUE(writer->WriteString(u"Interface", u"Language", u"en", file));
        EXPECT_EQ(real.GetString(u"Interface", u"Language", u"", 16, file), u"en");
        EXPECT_EQ(subs.profile.GetString(u"Interface", u"Language", u"", 16, file), u"en");
        // Asked again after the write: a writer that dropped the marks while rewriting the file
        // would turn [World] into a real section, and this would become 0.
        EXPECT_EQ(real.GetInt(u"World", u"AutoRestore", 1, file), 1u);
        EXPECT_EQ(subs.profile.GetInt(u"World", u"AutoRestore", 1, file), 1u);
    }
}

// Goes through the steps of a save in order: write, flush and close the temporary file, copy the
// old archive to the backup, then move the new one into place. The copy must come before the move,
// or the backup would hold the new bytes.
TEST(Win32Files, SaveStepsAndCopies) {
    platform::UseWin32();
    auto& f = *platform::Sys().files;
    TempDir dir;
    auto tmp = dir.path / "velmarra.dat.tmp", dat = dir.path / "velmarra.dat", bak = dir.path / "velmarra.dat.bak";
    WriteFileBytes(dat, "old archive\n");
    auto h = f.CreateForWrite(tmp);
    ASSERT_NE(h, nullptr);
    // Four bytes: three letters and the LF. A text-mode write would put five on disk.
    ASSERT_TRUE(f.Write(h, "new\n", 4));
    ASSERT_TRUE(f.Flush(h));
    ASSERT_TRUE(f.Close(h));
    ASSERT_TRUE(f.Copy(dat, bak, false));
    ASSERT_TRUE(f.MoveReplace(tmp, dat));
    EXPECT_EQ(ReadFileBytes(dat), "new\n");  // binary: no CR added
    EXPECT_EQ(ReadFileBytes(bak), "old archive\n");
    // With true as the last argument an existing target is refused. The backup is there from the
    // copy above, so this one has to fail.
    EXPECT_FALSE(f.Copy(dat, bak, true));
    std::error_code ec;
    // The move takes the temporary file away, so no copy of it stays beside the archive.
    EXPECT_FALSE(f.Exists(tmp, ec));
    EXPECT_TRUE(f.Exists(dat, ec));
}

TEST(Win32Files, ReadAllTellsALockedFileFromAMissingOne) {
    platform::UseWin32();
    auto& f = *platform::Sys().files;
    TempDir dir;
    const auto file = dir.path / "velmarra.dat";
    // 13 bytes of header line, 200,000 of filling and a final CR LF make 200,015 bytes, so a read
    // that stopped after a small first block would show in the comparison.
    const std::string bytes = std::string("VELMARRA 11\r\n") + std::string(200000, 'x') + "\r\n";
    WriteFileBytes(file, bytes);
    std::string read;
    std::error_code error;
    ASSERT_TRUE(f.ReadAll(file, read, error, SIZE_MAX));
    EXPECT_EQ(read, bytes);  // binary: the CR LF pairs stay
    EXPECT_FALSE(error);

    EXPECT_FALSE(f.ReadAll(dir.path / "missing.dat", read, error, SIZE_MAX));
    // The error carries the raw Windows code, which is how a caller tells a file that is not there
    // from one that is locked.
    EXPECT_EQ(error.value(), ERROR_FILE_NOT_FOUND);

    // Held open by another program without sharing.
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Sharing mode 0 on the held handle makes every further open for reading fail until it is
    // closed.
    EXPECT_FALSE(f.ReadAll(file, read, error, SIZE_MAX));
    EXPECT_EQ(error.value(), ERROR_SHARING_VIOLATION);
    CloseHandle(held);
    // A file the plug-in itself writes meanwhile (shared for writing) still reads.
    HANDLE writing = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writing, INVALID_HANDLE_VALUE);
    // This succeeds only if ReadAll itself opens with write sharing: Windows refuses an open that
    // does not allow the access another handle already has.
    EXPECT_TRUE(f.ReadAll(file, read, error, SIZE_MAX));
    CloseHandle(writing);
}

namespace {

// A file of `size` bytes that takes no disk space: the end set past nothing written.
void MakeSparseFile(const std::filesystem::path& file, uint64_t size) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT leaves only this helper, not the test that called it, and works here because the
    // function returns void.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    EXPECT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN));
    // SetEndOfFile puts the end where the file pointer stands, so the pointer has to be moved
    // first; without that the new file would stay empty.
    EXPECT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
}

// True when nobody holds the file open: an exclusive open succeeds.
bool NobodyHolds(const std::filesystem::path& file) {
    // Sharing mode 0 conflicts with any handle open for reading or writing. A missing file also
    // gives false, since OPEN_EXISTING creates nothing, so call this only for files known to
    // exist.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Closed before returning, or the check itself would block the next open of the file.
    CloseHandle(h);
    return true;
}

}  // namespace

TEST(Win32Files, ReadAllRefusesWhatCannotBeHeldAndClosesTheFileOnEveryPath) {
    platform::UseWin32();
    auto& f = *platform::Sys().files;
    TempDir dir;
    const auto small = dir.path / "small.dat";
    WriteFileBytes(small, std::string(200, 'x'));
    const auto beyond4GB = dir.path / "beyond.dat";
    MakeSparseFile(beyond4GB, (uint64_t{1} << 32) + 16);
    // Within the 32-bit size, above what one string can hold: the buffer cannot be had.
    const auto huge = dir.path / "huge.dat";
    // 7 * 2^29 is 3,758,096,384, still below 2^32 (4,294,967,296). The file therefore passes the
    // size check that stops the one beyond 4 GB and fails later, when memory is asked for.
    MakeSparseFile(huge, uint64_t{7} << 29);  // 3.5 GB
    // An empty error stands for success and also for the expected content of 200 x's, so a row
    // without an error has to use the small file.
    struct Case {
        const char* name;
        std::filesystem::path file;
        size_t maxBytes;
        std::error_code error;  // none: read whole
    };
    // The limit is inclusive: 200 bytes pass with a limit of 200 and are refused with 199.
    const Case cases[] = {
        {"at the limit", small, 200, {}},
        {"one byte over", small, 199, std::make_error_code(std::errc::file_too_large)},
        // The size is not cut to its low 32 bits (16) on the way to the check.
        {"beyond 4 GB", beyond4GB, SIZE_MAX, std::make_error_code(std::errc::file_too_large)},
        {"more than memory holds", huge, SIZE_MAX, std::make_error_code(std::errc::not_enough_memory)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand so that a failed read is seen to empty the string and not leave old
        // content in it.
        std::string read = "stale";
        std::error_code error;
        EXPECT_EQ(f.ReadAll(c.file, read, error, c.maxBytes), !c.error);
        // Two error codes are equal only if category and value both match, so a Windows code of
        // similar meaning would not pass here.
        EXPECT_EQ(error, c.error) << error.message();  // the generic code start-up tells damage by
        EXPECT_EQ(read, c.error ? std::string() : std::string(200, 'x'));
        // Asked inside the loop, right after each read, because a leaked handle would also disturb
        // later rows that use the same file.
        EXPECT_TRUE(NobodyHolds(c.file));
    }
    // A failed open and a completed read leave nothing open either.
    std::string read;
    std::error_code error;
    HANDLE held = CreateFileW(small.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(f.ReadAll(small, read, error, SIZE_MAX));
    // Our own exclusive handle has to go first, or NobodyHolds would report it in place of one
    // left by ReadAll.
    CloseHandle(held);
    EXPECT_TRUE(NobodyHolds(small));
}

// The second call finds nothing and returns false, so false alone does not mean that the file is
// still there.
TEST(Win32Files, RemoveDeletesAFile) {
    platform::UseWin32();
    auto& f = *platform::Sys().files;
    TempDir dir;
    const auto file = dir.path / "velmarra.dat.bak.tmp";
    WriteFileBytes(file, "half");
    EXPECT_TRUE(f.Remove(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(f.Remove(file));
}

TEST(Win32Log, TextModeLinesEndInCrLf) {
    platform::UseWin32();
    TempDir dir;
    ResetPluginState();
    plugin.dataFolder = dir.path;
    WriteLogLine("HOOK OK: one");
    // One call with an LF inside gives two lines on disk. Only the first starts with a tick, and
    // both ends become CR LF.
    WriteLogLine("two\nthree");
    ResetPluginState();
    std::string text = ReadFileBytes(dir.path / "Velmarra.log");
    // The leading space is the one that separates the tick from the message.
    EXPECT_NE(text.find(" HOOK OK: one\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" two\r\nthree\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    // The tick is the system's milliseconds since start.
    unsigned long long tick = std::stoull(text.substr(0, text.find(' ')));
    // The system tick is read after the line was written and never runs backwards, so it is an
    // upper bound for the logged one.
    EXPECT_LE(tick, GetTickCount64());
}

TEST(Win32Modules, OwnPathAndHandles) {
    platform::UseWin32();
    auto& m = *platform::Sys().modules;
    // A null name means the running program, as it does for GetModuleHandleW.
    EXPECT_EQ(m.ModuleHandle(nullptr), GetModuleHandleW(nullptr));
    EXPECT_NE(m.ModuleHandle(u"kernel32.dll"), nullptr);
    // A module that is not loaded in the test process gives null.
    EXPECT_EQ(m.ModuleHandle(u"samp.dll"), nullptr);
    auto path = m.ModuleFileName(nullptr);
    EXPECT_NE(path.find(u".exe"), std::u16string::npos);
}
