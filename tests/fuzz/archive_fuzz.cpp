// Fuzz target for the archive reader. Whatever the reader accepts, the writer must accept too, and
// the text it writes must read back to a world that writes the very same text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "plugin/population/archive.h"

namespace {

std::optional<WorldRecord> Read(std::string_view text) {
    try {
        return ReadArchiveText(text);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<WorldRecord> world = Read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!world) return 0;
    std::string first;
    WriteArchive(*world, first);  // a throw here is a finding
    world.reset();
    std::optional<WorldRecord> again = Read(first);
    if (!again) __builtin_trap();
    std::string second;
    WriteArchive(*again, second);
    if (first != second) __builtin_trap();
    return 0;
}
