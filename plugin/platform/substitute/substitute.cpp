/*
 * Installs a fresh set of fake system services and implements those for modules, memory
 * protection, .ini files and disk files. The .ini calls parse the file anew each time through
 * ReadLines and FindKey, and writing puts all the lines back, so nothing is cached between calls.
 * Disk operations work on real files but ask Fails first, which logs the operation and decides
 * whether it must fail. Handles opened for writing stay in `open` until closed, which also lets a
 * failure aimed at one file reach calls that receive only a handle.
 */
#include "plugin/platform/substitute/substitute.h"

#include "plugin/platform/utf8.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace platform {
namespace {

FILE* OpenFile(const std::filesystem::path& file, const char* mode) {
#ifdef _WIN32
    // The path is wide on Windows and needs _wfopen, which takes its mode as a wide string too.
    std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(file.c_str(), wmode.c_str());
#else
    return std::fopen(file.c_str(), mode);
#endif
}

// Folds the letters A to Z only; accented and other letters must match exactly.
std::u16string Lower(std::u16string s) {
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// Compares spelling without touching the disk: "a/./b" equals "a/b", but a relative and an
// absolute path to one file differ. An empty path matches nothing, so an unknown handle cannot
// trigger a failure set for a file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    return !a.empty() && a.lexically_normal() == b.lexically_normal();
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string Trim(const std::u16string& s) {
    // The text kept is the half-open range from b to e. For an all-blank string the first loop
    // runs b up to e, giving an empty result.
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The .ini files the plug-in reads are ASCII or UTF-8; anything else is taken a byte a unit.
std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    if (DecodeUtf8Strict(s, out)) return out;
    // Replaces whatever the failed decoding may have left in `out`.
    out.assign(s.begin(), s.end());
    return out;
}

// Turns the lines back into bytes for WriteString, choosing one to four bytes by the size of the
// code point.
std::string ToUtf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size()) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of i then skips the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            // The lead byte holds the top bits and each following byte six more: U+00E9 becomes C3
            // A9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            // Four bytes carry 3, 6, 6 and 6 bits: U+1F600 becomes F0 9F 98 80.
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The file's lines; `marked` tells whether it starts with a UTF-8 byte-order mark, which is no part
// of the first line.
std::vector<std::u16string> ReadLines(const std::filesystem::path& file, bool* marked = nullptr) {
    if (marked) *marked = false;
    // Binary mode delivers line ends unchanged on every platform; the carriage return is removed
    // below.
    std::ifstream in(file, std::ios::binary);
    std::vector<std::u16string> lines;
    // A file that cannot be opened reads as having no lines, so lookups give their fallback and
    // WriteString starts from nothing.
    if (!in) return lines;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        text.erase(0, kByteOrderMark.size());
        if (marked) *marked = true;
    }
    size_t start = 0;
    // A final newline adds no empty line, but blank lines in between are kept: "a\n\nb\n" gives
    // "a", "" and "b". WriteString relies on this to preserve the layout.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(FromUtf8(line));
        start = end + 1;
    }
    return lines;
}

// Text after the bracket is ignored and the name is normalised for comparison: "[ Sound ] x" gives
// "sound". A line without a closing bracket is no section.
bool IsSectionLine(const std::u16string& line, std::u16string* name) {
    std::u16string t = Trim(line);
    if (t.size() < 2 || t[0] != u'[') return false;
    size_t close = t.find(u']');
    if (close == std::u16string::npos) return false;
    if (name) *name = Lower(Trim(t.substr(1, close - 1)));
    return true;
}

// Finds key's line within section; returns the line index or -1; sectionEnd gets the index after
// the section's last line (-1 when the section is absent).
int FindKey(const std::vector<std::u16string>& lines, const std::u16string& section, const std::u16string& key,
            int* sectionEnd, std::u16string* value) {
    // Names are compared trimmed and in lower case on both sides, so case and outer blanks never
    // matter.
    std::u16string wantSection = Lower(Trim(section)), wantKey = Lower(Trim(key));
    bool inSection = false;
    int found = -1;
    if (sectionEnd) *sectionEnd = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::u16string name;
        if (IsSectionLine(lines[i], &name)) {
            // The search goes on after a match until the section ends, so that sectionEnd is
            // complete. If the key is missing and the section name occurs again, the later section
            // is searched too.
            if (inSection && found >= 0) return found;
            inSection = (name == wantSection);
            if (inSection && sectionEnd) *sectionEnd = static_cast<int>(i) + 1;
            continue;
        }
        if (!inSection) continue;
        // Blank lines do not move the end, so a new key goes above the gap before the next
        // section. For "[a]", "x=1", "", "[b]" the result is 2.
        if (sectionEnd && !Trim(lines[i]).empty()) *sectionEnd = static_cast<int>(i) + 1;
        size_t eq = lines[i].find(u'=');
        if (eq == std::u16string::npos) continue;
        // The first of several equal keys wins. A line such as ";x=1" has the key ";x" and so does
        // not match "x".
        if (found < 0 && Lower(Trim(lines[i].substr(0, eq))) == wantKey) {
            found = static_cast<int>(i);
            // Only the first equals sign separates, so "a=b=c" has the value "b=c".
            if (value) *value = Trim(lines[i].substr(eq + 1));
        }
    }
    return found;
}

}  // namespace

// Each call destroys the previous set, so references obtained earlier become invalid and all
// recorded calls and settings start afresh. No other thread may use the services during the
// exchange, as Sys() briefly points to the deleted set. The last set lives until the process ends.
Substitutes& UseSubstitutes() {
    static Substitutes* current = nullptr;
    delete current;
    current = new Substitutes();
    // Each member needs its own assignment here; a service left out would keep whatever pointer
    // Sys() held before, possibly into the deleted set.
    Sys().clock = &current->clock;
    Sys().input = &current->input;
    Sys().modules = &current->modules;
    Sys().memory = &current->memory;
    Sys().profile = &current->profile;
    Sys().files = &current->files;
    Sys().audio = &current->audio;
    Sys().graphics = &current->graphics;
    Sys().textRasteriser = &current->textRasteriser;
    Sys().iconDecoder = &current->iconDecoder;
    Sys().pictureDecoder = &current->pictureDecoder;
    return *current;
}

// Reads blanks, signs, an optional base prefix and then digits, stopping at the first character
// that does not fit. Text with no usable digit, such as "" or "abc", gives 0.
uint32_t ProfileStringToUnsigned(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    // Any run of signs is accepted and each minus flips the result, so "--5" is 5.
    while (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') negative = !negative;
        ++i;
    }
    uint32_t base = 10;
    // A prefix needs a second character, so a lone "0" stays decimal. "0x1F" gives 31, "0o17"
    // gives 15 and "0b101" gives 5.
    if (i + 1 < text.size() && text[i] == u'0') {
        char16_t p = text[i + 1];
        if (p == u'x' || p == u'X') { base = 16; i += 2; }
        else if (p == u'o' || p == u'O') { base = 8; i += 2; }
        else if (p == u'b' || p == u'B') { base = 2; i += 2; }
    }
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        uint32_t digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else break;
        // Letters are decoded whatever the base and rejected here, so decimal "12ab" stops at 12.
        if (digit >= base) break;
        // Unsigned arithmetic wraps on overflow: "4294967297" gives 1.
        value = value * base + digit;
    }
    // The negative is formed modulo 2^32, so "-5" gives 4294967291, which is -5 again when
    // converted to int32_t.
    return negative ? 0u - value : value;
}

std::u16string SubstituteModules::ModuleFileName(void* module) {
    auto it = paths.find(module);
    return it == paths.end() ? std::u16string() : it->second;
}

void* SubstituteModules::ModuleHandle(const char16_t* name) {
    // A null name asks for the running program, as with GetModuleHandleW.
    if (!name) return executable;
    // The name is lowered before the lookup, so keys in `loaded` must be lower case to be found.
    auto it = loaded.find(Lower(name));
    return it == loaded.end() ? nullptr : it->second;
}

bool SubstituteMemory::Protect(void* address, size_t size, uint32_t newProtection, uint32_t* oldProtection) {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    // Recorded before either failure can return, which also makes the list's size the 1-based
    // number of this call for the test below.
    protects.push_back({a, size, newProtection});
    if (failProtectCall > 0 && static_cast<int>(protects.size()) == failProtectCall) return false;
    // The range excludes its end: address 0x1000 with size 16 covers 0x1000 to 0x100F. A failure
    // here leaves the remembered protection unchanged.
    for (uintptr_t f : failAt)
        if (f >= a && f < a + size) return false;
    // Protection is remembered by exact start address, not by page, so restoring it must use the
    // address of the first call.
    auto it = current_.find(a);
    uint32_t previous = it == current_.end() ? 0x20u /* PAGE_EXECUTE_READ */ : it->second;
    current_[a] = newProtection;
    if (oldProtection) *oldProtection = previous;
    return true;
}

bool SubstituteMemory::FlushInstructionCache(const void* address, size_t size) {
    flushes.push_back({reinterpret_cast<uintptr_t>(address), size, 0});
    return true;
}

uint32_t SubstituteProfile::GetInt(const std::u16string& section, const std::u16string& key, int32_t fallback,
                                   const std::filesystem::path& file) {
    std::u16string value;
    // An absent key is detected here, before GetString, whose empty result would not tell it from
    // an empty value.
    if (FindKey(ReadLines(file), section, key, nullptr, &value) < 0) return static_cast<uint32_t>(fallback);
    // Goes through GetString so that quotes are removed before the number is read: "7" in quotes
    // gives 7.
    value = GetString(section, key, u"", 256, file);
    // An empty value gives the fallback, whereas text that is not a number gives 0.
    if (value.empty()) return static_cast<uint32_t>(fallback);
    return ProfileStringToUnsigned(value);
}

std::u16string SubstituteProfile::GetString(const std::u16string& section, const std::u16string& key,
                                            const std::u16string& fallback, uint32_t capacity,
                                            const std::filesystem::path& file) {
    std::u16string value;
    if (FindKey(ReadLines(file), section, key, nullptr, &value) < 0) {
        // Only trailing spaces are taken off the fallback, and quotes in it are kept, unlike those
        // of a value from the file.
        value = fallback;
        while (!value.empty() && value.back() == u' ') value.pop_back();
    } else if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
               value.back() == value.front()) {
        // Removes one matching pair only. The length test keeps a single quote mark from counting
        // as both ends.
        value = value.substr(1, value.size() - 2);
    }
    // The capacity includes a terminating zero, so 4 cuts "hello" to "hel". Zero must leave first,
    // because subtracting 1 from it would wrap to a huge limit.
    if (capacity == 0) return {};
    if (value.size() > capacity - 1) value.resize(capacity - 1);
    return value;
}

bool SubstituteProfile::WriteString(const std::u16string& section, const std::u16string& key,
                                    const std::u16string& value, const std::filesystem::path& file) {
    // Refused before the file is read or opened, so its contents stay as they were.
    if (failWrites) return false;
    bool marked = false;
    std::vector<std::u16string> lines = ReadLines(file, &marked);
    int sectionEnd = -1;
    // sectionEnd selects the case when the key is absent: insert into the existing section, or
    // append a new one if it is still -1.
    int at = FindKey(lines, section, key, &sectionEnd, nullptr);
    std::u16string line = key + u"=" + value;
    if (at >= 0) {
        // The whole line is replaced, including the key's old spelling and spacing. Only the first
        // of duplicate keys changes, which is the one reading finds.
        lines[at] = line;
    } else if (sectionEnd >= 0) {
        lines.insert(lines.begin() + sectionEnd, line);
    } else {
        lines.push_back(u"[" + section + u"]");
        lines.push_back(line);
    }
    // Opening empties the file, so everything to be kept must already be in `lines`.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // The mark stays: without it, a second mark at the start of the first line would be taken for
    // the file's own and that line would change its meaning.
    if (marked) out << kByteOrderMark;
    // Every line gets a carriage return and newline, whatever ending it had before.
    for (auto& l : lines) out << ToUtf8(l) << "\r\n";
    return static_cast<bool>(out);
}

// Called at the start of an operation, so `calls` includes attempts that are then refused.
// `failing` applies to an operation on any file, `failingOn` to one operation on one file.
bool SubstituteFiles::Fails(FileOp op, const std::filesystem::path& file) {
    calls.push_back(op);
    if (failing.count(op) != 0) return true;
    for (const auto& [failingOp, failingFile] : failingOn)
        if (failingOp == op && SameFile(failingFile, file)) return true;
    return false;
}

std::filesystem::path SubstituteFiles::FileOf(Handle handle) const {
    auto it = open.find(handle);
    return it == open.end() ? std::filesystem::path() : it->second;
}

bool SubstituteFiles::Exists(const std::filesystem::path& file, std::error_code& error) {
    error.clear();
    if (Fails(FileOp::Exists, file)) {
        // An error code sets a failed check apart from a file that is merely absent, for which the
        // error stays clear.
        error = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    return std::filesystem::exists(file, error);
}

Files::Handle SubstituteFiles::CreateForWrite(const std::filesystem::path& file) {
    if (Fails(FileOp::Create, file)) return nullptr;
    FILE* f = OpenFile(file, "wb");
    // Entered only if opening succeeded, so what remains in `open` has not been closed.
    if (f) open[f] = file;
    return f;
}

bool SubstituteFiles::Write(Handle handle, const void* data, size_t size) {
    // Asked before the null check, so a write on a null handle is logged as well.
    const bool fail = Fails(FileOp::Write, FileOf(handle));
    if (!handle) return false;
    if (fail) {
        // Leaves a partial file as an interrupted write would: of 5 bytes, 2 are written, and the
        // call still reports failure.
        if (failHalfWay) std::fwrite(data, 1, size / 2, static_cast<FILE*>(handle));
        return false;
    }
    return std::fwrite(data, 1, size, static_cast<FILE*>(handle)) == size;
}

bool SubstituteFiles::Flush(Handle handle) {
    if (Fails(FileOp::Flush, FileOf(handle)) || !handle) return false;
    return std::fflush(static_cast<FILE*>(handle)) == 0;
}

bool SubstituteFiles::Close(Handle handle) {
    // A null handle returns before Fails here, so unlike Write and Flush it leaves no entry in
    // `calls`.
    if (!handle) return false;
    // Must come before the erase, since FileOf needs the entry to find the path.
    bool fail = Fails(FileOp::Close, FileOf(handle));
    open.erase(handle);
    bool ok = std::fclose(static_cast<FILE*>(handle)) == 0;  // the handle is gone either way
    return ok && !fail;
}

bool SubstituteFiles::Copy(const std::filesystem::path& from, const std::filesystem::path& to, bool failIfExists) {
    std::error_code ec;
    // Failures are matched against the destination, not the source.
    if (Fails(FileOp::Copy, to)) {
        // The half copy is skipped when an existing target must be kept, because a real copy would
        // not have touched it either.
        if (failHalfWay && !(failIfExists && std::filesystem::exists(to, ec))) {
            std::ifstream in(from, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::ofstream(to, std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                                       static_cast<std::streamsize>(bytes.size() / 2));
        }
        return false;
    }
    auto opt = failIfExists ? std::filesystem::copy_options::none : std::filesystem::copy_options::overwrite_existing;
    return std::filesystem::copy_file(from, to, opt, ec) && !ec;
}

bool SubstituteFiles::MoveReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (Fails(FileOp::Move, to)) return false;
    std::error_code ec;
    // An existing target is replaced by the rename.
    std::filesystem::rename(from, to, ec);
    return !ec;
}

void SubstituteFiles::AppendText(const std::filesystem::path& file, const std::string& text) {
    // There is no result to report, so a refused append shows only in `calls`.
    if (Fails(FileOp::Append, file)) return;
    if (FILE* f = OpenFile(file, "a")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

bool SubstituteFiles::Remove(const std::filesystem::path& file) {
    if (Fails(FileOp::Remove, file)) return false;
    std::error_code ec;
    return std::filesystem::remove(file, ec) && !ec;  // false for an absent file, as DeleteFileW
}

bool SubstituteFiles::ReadAll(const std::filesystem::path& file, std::string& contents, std::error_code& error,
                              size_t maxBytes) {
    // Cleared before anything can fail, so the caller never sees contents of an earlier read.
    contents.clear();
    error.clear();
    if (Fails(FileOp::Read, file)) {
        error = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    FILE* f = OpenFile(file, "rb");
    if (f == nullptr) {
        // Read straight after the failed open, before another library call can change errno.
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    // Closed on every way out, as the Win32 form's handle.
    open[f] = file;
    struct Closer {
        SubstituteFiles& files;
        FILE* f;
        ~Closer() {
            // Erased before fclose, while the pointer may still be used as a key.
            files.open.erase(f);
            std::fclose(f);
        }
    } closer{*this, f};
    uint64_t size = 0;
    // An apparent size replaces the real one in the limit check, so a small file can be refused as
    // too large. It does not change how many bytes are read.
    bool apparent = false;
    for (const auto& [sized, bytes] : apparentSizes)
        if (SameFile(sized, file)) size = bytes, apparent = true;
    if (!apparent) {
        std::error_code sizeError;
        size = std::filesystem::file_size(file, sizeError);
        if (sizeError) {
            error = sizeError;
            return false;
        }
    }
    // A file of exactly maxBytes is accepted.
    if (size > maxBytes) {
        error = std::make_error_code(std::errc::file_too_large);
        return false;
    }
    // Covers the requested shortage as well as real ones from reserve and append; length_error is
    // what reserve throws for a size no string can have.
    try {
        for (const auto& starved : outOfMemory)
            if (SameFile(starved, file)) throw std::bad_alloc();
        contents.reserve(static_cast<size_t>(size));
        char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            // Checked again while reading, as the file may hold more than the size said. With a
            // limit of 100 and 90 bytes held, a chunk of 20 exceeds the remaining 10. Subtracting
            // cannot wrap, because the contents never pass the limit.
            if (got > maxBytes - contents.size()) {
                error = std::make_error_code(std::errc::file_too_large);
                contents.clear();
                return false;
            }
            contents.append(chunk, got);
        }
        // fread returns 0 both at the end and on an error, so the two are told apart here.
        if (std::ferror(f) != 0) {
            error = std::make_error_code(std::errc::io_error);
            contents.clear();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Both handlers are empty and continue here, where any partly read text is dropped and the
    // shortage becomes an error code instead of an exception.
    contents.clear();
    error = std::make_error_code(std::errc::not_enough_memory);
    return false;
}

}  // namespace platform
