// Links between persons: relatives are linked to the person they were generated for, and every such
// person gets one friend or rival nearby. News of the player's deeds travels along these links and
// the phone's Network tab shows them.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/population/world.h"

inline constexpr uint32_t kMaxLinksPerPerson = 8;

// Adds {min(a, b), max(a, b), kind} at the end of the list. Refused (false, nothing changed) for a
// or b 0 or beyond the person count, a == b, a kind above Spouse, a person already in 8 links,
// 65,536 links in the world, or a pair already linked in any kind. Does not set saveDirty.
bool AddConnection(WorldRecord& world, uint32_t a, uint32_t b, ConnectionKind kind);
// The catalog key naming the other person of the link as seen by viewerId; any viewer other than a
// is taken as b.
const char* GetConnectionLabel(const ConnectionRecord& connection, uint32_t viewerId);
// The number of links naming the person at either end.
uint32_t CountConnections(const WorldRecord& world, uint32_t personId);

// Whether two links of the list join the same two persons. Every link must already hold
// 1 <= a < b <= 32,768. Sorts a copy of the pairs (radix, two passes) instead of hashing them: the
// archive checks up to 65,536 links on every save.
bool HasDuplicatePair(const std::vector<ConnectionRecord>& links);

// A set of unordered person pairs, for the duplicate-link checks over a whole list of links.
struct ConnectionPairSet {
    // Empties the set and makes room for `expected` pairs without growing.
    void Reset(size_t expected);
    // True when the pair was not in the set yet. a == b is never stored.
    bool Insert(uint32_t a, uint32_t b);
    bool Contains(uint32_t a, uint32_t b) const;

private:
    static uint64_t Key(uint32_t a, uint32_t b);
    size_t Slot(uint64_t key) const;
    void Grow();
    std::vector<uint64_t> slots_;  // 0 = empty; keys are never 0 since a != b
    size_t count_ = 0;
    unsigned shift_ = 64;
};
