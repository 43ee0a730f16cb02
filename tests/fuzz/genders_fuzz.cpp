// Fuzz target for the pedestrian definition reader. Any lines leave every model unknown, male or
// female. Lines are read each on its own: reading them one stream a line sets the same table as
// reading the file, and a comment added to every line (itself a definition that would set model 0)
// changes nothing.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>

#include "plugin/population/genders.h"

namespace {

using Table = std::array<int8_t, sizeof modelFemaleTable>;

Table ReadTable(const std::string& text) {
    std::fill(std::begin(modelFemaleTable), std::end(modelFemaleTable), int8_t{-1});
    std::istringstream in(text, std::ios::binary);
    ReadPedsIde(in);
    Table table;
    std::copy(std::begin(modelFemaleTable), std::end(modelFemaleTable), table.begin());
    return table;
}

Table ReadEachLine(const std::string& text) {
    std::fill(std::begin(modelFemaleTable), std::end(modelFemaleTable), int8_t{-1});
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::istringstream in(text.substr(start, end - start), std::ios::binary);
        ReadPedsIde(in);
        start = end + 1;
    }
    Table table;
    std::copy(std::begin(modelFemaleTable), std::end(modelFemaleTable), table.begin());
    return table;
}

std::string WithComments(const std::string& text) {
    std::string out;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        out.append(text, start, end - start).append("# 0, a, a, CIVFEMALE, S, woman");
        if (end < text.size()) out.push_back('\n');
        start = end + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Table table = ReadTable(text);
    for (int8_t entry : table)
        if (entry < -1 || entry > 1) __builtin_trap();
    if (ReadEachLine(text) != table) __builtin_trap();
    if (ReadTable(WithComments(text)) != table) __builtin_trap();
    return 0;
}
