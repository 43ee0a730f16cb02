/*
 * Checks the substitutes that take the place of the platform's settings, file and memory services,
 * mostly against real files in a temporary directory. Each test obtains them from
 * platform::UseSubstitutes() and arranges faults by setting their members directly. Results are
 * then judged by the return value and, for files, by what is left on disk. Faults set in one place
 * must not leak into the next, so the ReadAll table calls UseSubstitutes() again for each case and
 * relies on getting a set with no faults left over.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "plugin/platform/substitute/substitute.h"
#include "tests/support/profile_cases.h"
#include "tests/support/temp_dir.h"

TEST(SubstituteProfile, AnswersAsWindowsDoes) {
    auto& subs = platform::UseSubstitutes();
    TempDir dir;
    auto file = dir.path / "settings.ini";
    for (const auto& c : kProfileCases) {
        // The one file is rewritten for each case, so no case sees the keys of the one before it.
        WriteFileBytes(file, c.ini);
        EXPECT_EQ(subs.profile.GetInt(c.section, c.key, c.intFallback, file), c.intResult) << c.name;
        EXPECT_EQ(subs.profile.GetString(c.section, c.key, c.stringFallback, c.capacity, file),
                  std::u16string(c.stringResult)) << c.name;
    }
}

TEST(SubstituteProfile, WriteThenReadAndKeepOtherLines) {
    auto& subs = platform::UseSubstitutes();
    TempDir dir;
    auto file = dir.path / "settings.ini";
    WriteFileBytes(file, "; note\r\n[Interface]\r\nLanguage=tr\r\n\r\n[Controls]\r\nGreet=G\r\n");
    // The lower-case section name must find [Interface]: were case to count, a second section
    // would be added and the read below would still give "tr".
    ASSERT_TRUE(subs.profile.WriteString(u"interface", u"Language", u"en", file));
    // Three kinds of write are covered: replacing a key, adding a key to an existing section, and
    // here and on the next line adding a key and then a whole section.
    ASSERT_TRUE(subs.profile.WriteString(u"Interface", u"ScalePercent", u"125", file));
    ASSERT_TRUE(subs.profile.WriteString(u"Audio", u"Volume", u"80", file));
    EXPECT_EQ(subs.profile.GetString(u"Interface", u"Language", u"", 16, file), u"en");
    EXPECT_EQ(subs.profile.GetInt(u"Interface", u"ScalePercent", 0, file), 125u);
    EXPECT_EQ(subs.profile.GetInt(u"Audio", u"Volume", 0, file), 80u);
    EXPECT_EQ(subs.profile.GetString(u"Controls", u"Greet", u"", 16, file), u"G");
    EXPECT_NE(ReadFileBytes(file).find("; note"), std::string::npos);
    // Missing file: created by the write.
    ASSERT_TRUE(subs.profile.WriteString(u"World", u"AutoRestore", u"0", dir.path / "new.ini"));
    EXPECT_EQ(subs.profile.GetInt(u"World", u"AutoRestore", 1, dir.path / "new.ini"), 0u);
    subs.profile.failWrites = true;
    EXPECT_FALSE(subs.profile.WriteString(u"World", u"AutoRestore", u"1", dir.path / "new.ini"));
    // The fallback is 1 and so is the refused value, so a 0 can only be the value stored before
    // the failed write.
    EXPECT_EQ(subs.profile.GetInt(u"World", u"AutoRestore", 1, dir.path / "new.ini"), 0u);
}

// A file that starts with a byte-order mark keeps it when a key is written. Found by the settings
// fuzz target: a second mark, which keeps the first line from being a section, was taken for the
// file's own once the write had dropped the first, and [World] came to life.
TEST(SubstituteProfile, WriteKeepsTheByteOrderMark) {
    auto& subs = platform::UseSubstitutes();
    TempDir dir;
    auto file = dir.path / "settings.ini";
    WriteFileBytes(file, "\xEF\xBB\xBF\xEF\xBB\xBF[World]\r\nAutoRestore=0\r\n[Interface]\r\nLanguage=tr\r\n");
    // The stored value is 0 and the fallback 1, so a 1 shows that [World] was not recognised
    // behind the second mark. The same question after the write must get the same answer.
    EXPECT_EQ(subs.profile.GetInt(u"World", u"AutoRestore", 1, file), 1u);
    ASSERT_TRUE(subs.profile.WriteString(u"Interface", u"Language", u"en", file));
    EXPECT_EQ(subs.profile.GetString(u"Interface", u"Language", u"", 16, file), u"en");
    EXPECT_EQ(subs.profile.GetInt(u"World", u"AutoRestore", 1, file), 1u);
    // Both three-byte marks must survive, hence the comparison of the first six bytes.
    EXPECT_EQ(ReadFileBytes(file).compare(0, 6, "\xEF\xBB\xBF\xEF\xBB\xBF"), 0);

    WriteFileBytes(file, "\xEF\xBB\xBF[World]\r\nAutoRestore=0\r\n");
    ASSERT_TRUE(subs.profile.WriteString(u"World", u"SideEvents", u"0", file));
    // With a single mark the section is recognised, so the new key joins it after its last key
    // instead of opening another [World].
    EXPECT_EQ(ReadFileBytes(file), "\xEF\xBB\xBF[World]\r\nAutoRestore=0\r\nSideEvents=0\r\n");
}

TEST(SubstituteFiles, OperationsAndInjectedFailures) {
    auto& subs = platform::UseSubstitutes();
    auto& f = subs.files;
    TempDir dir;
    auto a = dir.path / "a", b = dir.path / "b";
    auto h = f.CreateForWrite(a);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(f.Write(h, "xyz", 3));
    EXPECT_TRUE(f.Flush(h));
    EXPECT_TRUE(f.Close(h));
    // The third argument refuses an existing target: the first copy creates b, the same call then
    // fails, and passing false overwrites.
    EXPECT_TRUE(f.Copy(a, b, true));
    EXPECT_FALSE(f.Copy(a, b, true));  // target exists
    EXPECT_TRUE(f.Copy(a, b, false));
    // Different content in b makes sure that the "xyz" found after the move came from a.
    WriteFileBytes(b, "old");
    EXPECT_TRUE(f.MoveReplace(a, b));
    EXPECT_EQ(ReadFileBytes(b), "xyz");
    std::error_code ec;
    // A missing file is an answer and not an error: false comes with a clear error code.
    EXPECT_FALSE(f.Exists(a, ec));
    EXPECT_FALSE(ec);
    for (auto op : {platform::FileOp::Exists, platform::FileOp::Copy, platform::FileOp::Move}) {
        // Assigning the set replaces the previous fault, so just one operation fails in each
        // round.
        f.failing = {op};
        // Exists can rightly return false, so its failure is read from the error code, while Copy
        // and Move report theirs by the return value.
        bool ok = op == platform::FileOp::Exists ? (f.Exists(b, ec), !ec)
                  : op == platform::FileOp::Copy ? f.Copy(b, dir.path / "c", false)
                                                 : f.MoveReplace(b, dir.path / "c");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(std::filesystem::exists(b));
    }
}

TEST(SubstituteFiles, ReadAllAndItsInjectedFailures) {
    TempDir dir;
    const auto file = dir.path / "velmarra.dat";
    const auto other = dir.path / "other.dat";
    // The length is given because the text holds a zero byte, at which the constructor would
    // otherwise stop. Six bytes must come back, with the line ending untranslated.
    const std::string bytes("a\r\nb\0c", 6);
    WriteFileBytes(file, bytes);
    WriteFileBytes(other, "other");
    struct Case {
        const char* name;
        std::function<void(platform::SubstituteFiles&)> arrange;
        std::filesystem::path read;
        size_t maxBytes;
        std::error_code error;  // none: the read succeeds with the file's bytes
    };
    const std::error_code none;
    // The limit is inclusive: the six-byte file passes with 6 and fails with 5. The out-of-memory
    // case names the file through an extra "." step, so the fault has to match the file and not
    // the spelling of its path.
    const Case cases[] = {
        {"whole file", [](auto&) {}, file, 1000, none},
        {"exactly the limit", [](auto&) {}, file, 6, none},
        {"missing", [](auto&) {}, dir.path / "missing", 1000, std::make_error_code(std::errc::no_such_file_or_directory)},
        {"locked", [](auto& f) { f.failing = {platform::FileOp::Read}; }, file, 1000,
         std::make_error_code(std::errc::permission_denied)},
        {"locked, that file only", [&](auto& f) { f.failingOn = {{platform::FileOp::Read, file}}; }, file, 1000,
         std::make_error_code(std::errc::permission_denied)},
        {"another file locked", [&](auto& f) { f.failingOn = {{platform::FileOp::Read, other}}; }, file, 1000, none},
        {"one byte over the limit", [](auto&) {}, file, 5, std::make_error_code(std::errc::file_too_large)},
        // Beyond 4 GB: the size must not be cut to its low 32 bits (5 here) on the way to the check.
        {"beyond 4 GB", [&](auto& f) { f.apparentSizes[file] = (uint64_t{1} << 32) + 5; }, file, SIZE_MAX,
         std::make_error_code(std::errc::file_too_large)},
        {"out of memory", [&](auto& f) { f.outOfMemory = {dir.path / "." / "velmarra.dat"}; }, file, 1000,
         std::make_error_code(std::errc::not_enough_memory)},
        {"another file out of memory", [&](auto& f) { f.outOfMemory = {other}; }, file, 1000, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& f = platform::UseSubstitutes().files;
        c.arrange(f);
        // Both outputs start out wrong on purpose: a successful read has to clear the old error,
        // and a failed one has to empty the old text.
        std::string read = "stale";
        std::error_code ec = std::make_error_code(std::errc::io_error);
        EXPECT_EQ(f.ReadAll(c.read, read, ec, c.maxBytes), !c.error);
        EXPECT_EQ(ec, c.error) << ec.message();
        EXPECT_EQ(read, c.error ? std::string() : bytes);
        EXPECT_TRUE(f.open.empty());  // closed on every way out
    }
    // The buffer keeps its capacity from one read to the next.
    auto& f = platform::UseSubstitutes().files;
    std::string read;
    std::error_code ec;
    // The text is far too long for a string's internal storage, so data() points to an allocated
    // buffer, and an unchanged address after the second read means that it was reused.
    WriteFileBytes(other, std::string(100000, 'x'));
    ASSERT_TRUE(f.ReadAll(other, read, ec, 1000000));
    const char* buffer = read.data();
    ASSERT_TRUE(f.ReadAll(other, read, ec, 1000000));
    EXPECT_EQ(read.data(), buffer);
}

TEST(SubstituteFiles, FaultsOnOneFileAndRemove) {
    auto& f = platform::UseSubstitutes().files;
    TempDir dir;
    const auto a = dir.path / "a", b = dir.path / "b";
    // Each fault is tied to an operation and a path. Creating b is not among them, so both files
    // open, and the later calls on hb must be traced back to b through the handle.
    f.failingOn = {{platform::FileOp::Write, b}, {platform::FileOp::Flush, b}, {platform::FileOp::Close, b},
                   {platform::FileOp::Move, b}, {platform::FileOp::Remove, b}};
    auto ha = f.CreateForWrite(a);
    auto hb = f.CreateForWrite(b);
    ASSERT_NE(ha, nullptr);
    ASSERT_NE(hb, nullptr);
    EXPECT_EQ(f.open.size(), 2u);
    EXPECT_TRUE(f.Write(ha, "a", 1));
    EXPECT_FALSE(f.Write(hb, "b", 1));
    EXPECT_TRUE(f.Flush(ha));
    EXPECT_FALSE(f.Flush(hb));
    EXPECT_TRUE(f.Close(ha));
    EXPECT_FALSE(f.Close(hb));
    EXPECT_TRUE(f.open.empty());  // a failing close still closes
    EXPECT_FALSE(f.MoveReplace(a, b));
    EXPECT_FALSE(f.Remove(b));
    EXPECT_TRUE(std::filesystem::exists(b));
    EXPECT_TRUE(f.MoveReplace(b, dir.path / "c"));  // b as the source, not the target
    // The refused move left a in place, so this first removal succeeds and only the second finds
    // nothing.
    EXPECT_TRUE(f.Remove(a));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(f.Remove(a));  // absent, as DeleteFileW
}

TEST(SubstituteMemory, TracksProtectionAndFails) {
    auto& m = platform::UseSubstitutes().memory;
    uint32_t old = 0;
    char buf[8];
    EXPECT_TRUE(m.Protect(buf, 4, platform::Memory::kPageExecuteReadWrite, &old));
    // Puts back the protection that the first call reported. This call reports in turn what it
    // replaced, which must be the value set by the first.
    EXPECT_TRUE(m.Protect(buf, 4, old, &old));
    EXPECT_EQ(old, platform::Memory::kPageExecuteReadWrite);
    // The failing address lies two bytes into the four-byte range, so a fault anywhere inside the
    // range counts, not just one at its start.
    m.failAt.insert(reinterpret_cast<uintptr_t>(buf) + 2);
    EXPECT_FALSE(m.Protect(buf, 4, platform::Memory::kPageExecuteReadWrite, &old));
}
