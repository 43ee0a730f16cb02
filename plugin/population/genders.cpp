/*
 * Settles the gender of pedestrian models from a text stream into a fixed table that starts out
 * all unknown, and asks the host about any model the table leaves open, so a lookup made before
 * the reading still gets an answer.
 */
#include "plugin/population/genders.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>

#include "plugin/host/game.h"

// Four runs of 64 and seven of 8 make 312 entries of -1; entries left at zero would read as male.
int8_t modelFemaleTable[312] = {
#define VM_U8 -1, -1, -1, -1, -1, -1, -1, -1
#define VM_U64 VM_U8, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8
    VM_U64, VM_U64, VM_U64, VM_U64, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8, VM_U8,
#undef VM_U64
#undef VM_U8
};
static_assert(sizeof(modelFemaleTable) == 312);

namespace {
constexpr int32_t kModelCount = static_cast<int32_t>(sizeof(modelFemaleTable));
}

void ReadPedsIde(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        long long id = 0;
        std::string name, textures, pedType, behaviour, animGroup;
        // Blank lines, rows with fewer than six fields and rows that do not begin with a number
        // end here.
        if (!(fields >> id >> name >> textures >> pedType >> behaviour >> animGroup)) continue;
        if (id < 0 || id >= kModelCount) continue;
        std::transform(animGroup.begin(), animGroup.end(), animGroup.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool female = pedType == "CIVFEMALE" || pedType == "PROSTITUTE" ||
                            animGroup.find("woman") != std::string::npos || animGroup == "female";
        // A later row with the same id overwrites an earlier one.
        modelFemaleTable[id] = female ? 1 : 0;
    }
}

bool IsModelFemale(int32_t model) {
    if (model >= 0 && model < kModelCount && modelFemaleTable[model] >= 0) return modelFemaleTable[model] != 0;
    return HostIsModelFemale(static_cast<uint32_t>(model));
}
