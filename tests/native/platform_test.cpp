#include <gtest/gtest.h>

#include "plugin/platform/substitute/substitute.h"
#include "tests/support/profile_cases.h"
#include "tests/support/temp_dir.h"

TEST(SubstituteProfile, AnswersAsWindowsDoes) {
    auto& subs = platform::UseSubstitutes();
    TempDir dir;
    auto file = dir.path / "settings.ini";
    for (const auto& c : kProfileCases) {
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
    ASSERT_TRUE(subs.profile.WriteString(u"interface", u"Language", u"en", file));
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
    EXPECT_EQ(subs.profile.GetInt(u"World", u"AutoRestore", 1, dir.path / "new.ini"), 0u);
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
    EXPECT_TRUE(f.Copy(a, b, true));
    EXPECT_FALSE(f.Copy(a, b, true));  // target exists
    EXPECT_TRUE(f.Copy(a, b, false));
    WriteFileBytes(b, "old");
    EXPECT_TRUE(f.MoveReplace(a, b));
    EXPECT_EQ(ReadFileBytes(b), "xyz");
    std::error_code ec;
    EXPECT_FALSE(f.Exists(a, ec));
    EXPECT_FALSE(ec);
    for (auto op : {platform::FileOp::Exists, platform::FileOp::Copy, platform::FileOp::Move}) {
        f.failing = {op};
        bool ok = op == platform::FileOp::Exists ? (f.Exists(b, ec), !ec)
                  : op == platform::FileOp::Copy ? f.Copy(b, dir.path / "c", false)
                                                 : f.MoveReplace(b, dir.path / "c");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(std::filesystem::exists(b));
    }
}

TEST(SubstituteFiles, ReadAllAndItsInjectedFailure) {
    auto& f = platform::UseSubstitutes().files;
    TempDir dir;
    const auto file = dir.path / "velmarra.dat";
    WriteFileBytes(file, std::string("a\r\nb\0c", 6));
    std::string read = "stale";
    std::error_code ec;
    ASSERT_TRUE(f.ReadAll(file, read, ec));
    EXPECT_EQ(read, std::string("a\r\nb\0c", 6));
    EXPECT_FALSE(f.ReadAll(dir.path / "missing", read, ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(read.empty());
    f.failing = {platform::FileOp::Read};  // as for a file another program holds locked
    EXPECT_FALSE(f.ReadAll(file, read, ec));
    EXPECT_EQ(ec, std::errc::permission_denied);
}

TEST(SubstituteMemory, TracksProtectionAndFails) {
    auto& m = platform::UseSubstitutes().memory;
    uint32_t old = 0;
    char buf[8];
    EXPECT_TRUE(m.Protect(buf, 4, platform::Memory::kPageExecuteReadWrite, &old));
    EXPECT_TRUE(m.Protect(buf, 4, old, &old));
    EXPECT_EQ(old, platform::Memory::kPageExecuteReadWrite);
    m.failAt.insert(reinterpret_cast<uintptr_t>(buf) + 2);
    EXPECT_FALSE(m.Protect(buf, 4, platform::Memory::kPageExecuteReadWrite, &old));
}
