// The package appended to the installer's own file: payloads, an index of records and a 16-byte
// trailer (the index offset and "VLMPKG01"). Plain C++ without Windows headers, so the reader runs
// in the native tests too.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// What each record's flag asks of the installer.
enum PackageFlag : uint8_t {
    kPackageAlways = 0,        // written, replacing an existing file
    kPackageKeepExisting = 1,  // written only when the destination does not exist (settings.ini)
    kPackageLoader = 2,        // the ASI loader: only when the game folder has no loader at all
};

struct PackageEntry {
    std::string name;  // UTF-8 bytes as stored, "/" as separator, relative to the game folder
    uint8_t flag = 0;
    uint64_t offset = 0;  // absolute position of the payload in the installer file
    uint64_t size = 0;
};

inline constexpr char kPackageMagic[9] = "VLMPKG01";
inline constexpr uint64_t kPackageTrailerSize = 16;
inline constexpr uint32_t kPackageMaxCount = 10000;
inline constexpr uint64_t kPackageMaxPayload = 256ull * 1024 * 1024;

// Strict UTF-8 to UTF-16: overlong forms, surrogates, code points above U+10FFFF and truncated or
// stray sequences throw std::runtime_error.
std::u16string PackageNameToUtf16(const std::string& utf8);

// A name that stays inside the game folder and that Windows stores under exactly that name: not
// empty, no zero unit, ":" or "\", no leading "/", no empty element, no element "." or "..", none
// ending in a dot or a blank, and no device name (CON, NUL, COM1, ...) as an element's base.
bool IsValidPackageName(const std::u16string& name);

// Reads and checks the index of the package at the end of `in`. False: the package is damaged
// (`entries` then holds the records read before the bad one). A record name with invalid UTF-8
// throws std::runtime_error instead. Payloads are not read.
bool ReadPackageIndex(std::istream& in, std::vector<PackageEntry>& entries);
