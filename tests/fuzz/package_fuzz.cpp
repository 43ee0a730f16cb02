// Fuzz target for the installer's package reader on any file. A package it accepts holds exactly
// the records that stand in the file at the trailer's index offset, each record ending before the
// trailer and each payload lying in the file before the index; every name stays below the folder it
// is installed into on Windows: no root, drive or stream part, no element that leaves or names the
// folder itself, also after Windows drops the dots and blanks at an element's end. A name that is no
// UTF-8 throws the conversion's message, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "setup/package.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

uint64_t Little(const uint8_t* bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

// Below the destination on Windows, where "\" separates as "/" does, ":" starts a drive or a stream
// and "x." or "x " open "x": every element a plain name.
bool StaysBelow(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (c == '\0' || c == ':' || c == '\\') return false;
    for (size_t start = 0;;) {
        size_t slash = name.find('/', start);
        std::string_view element = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // "." and ".." end in a dot too.
        if (element.empty() || element.back() == '.' || element.back() == ' ') return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    std::vector<PackageEntry> entries;
    bool accepted;
    try {
        accepted = ReadPackageIndex(in, entries);
    } catch (const std::runtime_error& error) {
        Check(std::strcmp(error.what(), "Invalid UTF-8 in package name") == 0);
        return 0;
    }
    if (!accepted) return 0;

    Check(size >= kPackageTrailerSize + 4 && std::memcmp(data + size - 8, kPackageMagic, 8) == 0);
    const uint64_t indexOffset = Little(data + size - 16, 8);
    Check(indexOffset <= size - kPackageTrailerSize - 4);
    Check(Little(data + indexOffset, 4) == entries.size());
    uint64_t at = indexOffset + 4;
    for (const PackageEntry& entry : entries) {
        const uint64_t recordSize = 2 + entry.name.size() + 1 + 8 + 8;
        Check(at + recordSize <= size - kPackageTrailerSize);
        const uint8_t* record = data + at;
        Check(Little(record, 2) == entry.name.size());
        Check(std::memcmp(record + 2, entry.name.data(), entry.name.size()) == 0);
        record += 2 + entry.name.size();
        Check(record[0] == entry.flag && entry.flag <= kPackageLoader);
        Check(Little(record + 1, 8) == entry.offset && Little(record + 9, 8) == entry.size);
        Check(entry.offset <= indexOffset && entry.size <= indexOffset - entry.offset);
        Check(entry.size <= kPackageMaxPayload);
        Check(StaysBelow(entry.name));
        at += recordSize;
    }
    return 0;
}
