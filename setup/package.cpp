/*
 * Finds and checks the list of payloads stored at the end of a stream. The reader works backwards:
 * the trailer at the very end gives the index position, the index gives a count, and each record's
 * name is decoded to UTF-16 and then checked before its flag and payload range. Integers are
 * little-endian. Stream failures persist, so several reads may run in a row and be tested once
 * afterwards, but no value read may be relied on before that test.
 */
#include "setup/package.h"

#include <cstring>
#include <stdexcept>

namespace {

bool ReadBytes(std::istream& in, void* out, std::size_t count) {
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    return static_cast<bool>(in);
}

template <typename T>
T LittleEndian(const unsigned char* bytes) {
    T value = 0;
    // Starts at the last, most significant byte, so the host's byte order does not matter: 34 12
    // gives 0x12, then 0x1234.
    for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

template <typename T>
T ReadLittle(std::istream& in) {
    // Zeroed so that a failed read never returns indeterminate bytes; the caller must still test
    // the stream, since 0 is also a valid value.
    unsigned char bytes[sizeof(T)] = {};
    ReadBytes(in, bytes, sizeof(T));
    return LittleEndian<T>(bytes);
}

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Only text is folded, so upper must already be upper-case ASCII.
bool EqualsUpper(const std::u16string& text, const char* upper) {
    std::size_t n = std::strlen(upper);
    if (text.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (AsciiUpper(text[i]) != static_cast<char16_t>(upper[i])) return false;
    return true;
}

// Windows opens a device instead of a file for these bases, whatever extension follows.
bool IsDeviceName(const std::u16string& element) {
    // Cuts at the first dot, not the last: "nul.tar.gz" leaves "nul", and "CON .txt" leaves "CON"
    // once the blank is dropped.
    std::u16string base = element.substr(0, element.find(u'.'));
    while (!base.empty() && base.back() == u' ') base.pop_back();
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (EqualsUpper(base, device)) return true;
    if (base.size() == 4) {
        std::u16string stem = base.substr(0, 3);
        char16_t digit = base[3];
        // The three escapes are superscript 1, 2 and 3, which Windows also takes as port digits.
        bool portDigit = (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
                         digit == u'\u00B3';
        if (portDigit && (EqualsUpper(stem, "COM") || EqualsUpper(stem, "LPT"))) return true;
    }
    return false;
}

bool IsValidElement(const std::u16string& element) {
    if (element.empty()) return false;  // "a//b" or a trailing "/"
    if (element.back() == u'.' || element.back() == u' ') return false;  // also "." and ".."
    return !IsDeviceName(element);
}

}  // namespace

std::u16string PackageNameToUtf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        unsigned char lead = *p++;
        if (lead < 0x80) {
            out.push_back(lead);
            continue;
        }
        int extra;
        char32_t cp, min;
        // Leads 80 to BF are continuation bytes, C0 and C1 could only start overlong forms, and F5
        // and up would pass U+10FFFF. For C3 9C, cp starts as 3 and becomes 0xDC.
        if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; cp = lead & 0x1F; min = 0x80; }
        else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; cp = lead & 0x0F; min = 0x800; }
        else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; cp = lead & 0x07; min = 0x10000; }
        else throw std::runtime_error("Invalid UTF-8 in package name");
        if (end - p < extra) throw std::runtime_error("Invalid UTF-8 in package name");
        for (int i = 0; i < extra; ++i) {
            unsigned char c = *p++;
            if ((c & 0xC0) != 0x80) throw std::runtime_error("Invalid UTF-8 in package name");
            cp = (cp << 6) | (c & 0x3F);
        }
        // min catches the overlong forms that the lead ranges let through: E0 80 AF decodes to
        // 0x2F, below 0x800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw std::runtime_error("Invalid UTF-8 in package name");
        // U+1F600 leaves 0xF600, which splits into D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

bool IsValidPackageName(const std::u16string& name) {
    if (name.empty() || name.front() == u'/') return false;  // a root directory
    for (char16_t c : name)
        if (c == 0 || c == u':' || c == u'\\') return false;  // drive letters, shares, streams
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find(u'/', start);
        // On the last element slash is npos, and substr clamps the huge count to the end of the
        // name. After a trailing "/" start equals the size, which yields an empty element and a
        // refusal.
        if (!IsValidElement(name.substr(start, slash - start))) return false;
        if (slash == std::u16string::npos) return true;
        start = slash + 1;
    }
}

bool ReadPackageIndex(std::istream& in, std::vector<PackageEntry>& entries) {
    entries.clear();
    in.seekg(0, std::ios::end);
    std::streamoff end = in.tellg();
    if (!in || end < static_cast<std::streamoff>(kPackageTrailerSize)) return false;
    const uint64_t fileSize = static_cast<uint64_t>(end);

    in.seekg(static_cast<std::streamoff>(fileSize - kPackageTrailerSize));
    unsigned char trailer[kPackageTrailerSize];
    if (!ReadBytes(in, trailer, sizeof trailer) || std::memcmp(trailer + 8, kPackageMagic, 8) != 0) return false;
    const uint64_t indexOffset = LittleEndian<uint64_t>(trailer);
    // The size test comes first so that the subtraction cannot wrap. In a 120-byte file the offset
    // may be at most 100: the count then fills bytes 100 to 103 and the trailer starts at 104.
    if (fileSize < kPackageTrailerSize + 4 || indexOffset > fileSize - kPackageTrailerSize - 4) return false;

    in.seekg(static_cast<std::streamoff>(indexOffset));
    const uint32_t count = ReadLittle<uint32_t>(in);
    // The limit is applied before reserve, so a damaged count cannot ask for a huge allocation.
    if (!in || count > kPackageMaxCount) return false;
    entries.reserve(count);

    for (uint32_t i = 0; i < count; ++i) {
        PackageEntry entry;
        const uint16_t nameLength = ReadLittle<uint16_t>(in);
        entry.name.resize(in ? nameLength : 0);
        if (in) ReadBytes(in, entry.name.data(), entry.name.size());
        entry.flag = ReadLittle<uint8_t>(in);
        entry.offset = ReadLittle<uint64_t>(in);
        entry.size = ReadLittle<uint64_t>(in);
        // A record cut short by the end of the file is damage, not a bad name: test before converting.
        if (!in) return false;
        if (!IsValidPackageName(PackageNameToUtf16(entry.name))) return false;
        if (entry.flag > kPackageLoader) return false;
        // A payload must end at or before the index. Subtracting avoids the overflow that offset +
        // size could have: with the index at 1000 and offset 900, size 100 passes and 101 fails.
        if (entry.offset > indexOffset || entry.size > indexOffset - entry.offset) return false;
        if (entry.size >= (1ull << 32) || entry.size > kPackageMaxPayload) return false;
        // A record may end exactly where the trailer begins; one that ran into it has taken
        // trailer bytes for its own fields.
        std::streamoff position = in.tellg();
        if (position < 0 || static_cast<uint64_t>(position) > fileSize - kPackageTrailerSize) return false;
        entries.push_back(std::move(entry));
    }
    return true;
}
