// Links between persons: relatives are linked to the person they were generated for, and every such
// person gets one friend or rival nearby. News of the player's deeds travels along these links and
// the phone's Network tab shows them.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/population/world.h"

inline constexpr uint32_t kMaxLinksPerPerson = 8;

// The one rule for a new link, kept by AddConnection and by the family generation alike: a and b are
// distinct persons of the world, the kind is at most Spouse, each of the two takes part in fewer than
// 8 links, the world holds fewer than 65,536 links, and the pair is not linked in any kind yet.
// linksOf(id) answers how many links name a person and linked(a, b) whether the pair is linked; both
// are asked only about persons of the world, so a caller that adds many links may answer them from
// lookups it keeps instead of scanning the list.
template <typename LinksOf, typename Linked>
bool CanAddConnection(const WorldRecord& world, uint32_t a, uint32_t b, ConnectionKind kind, LinksOf&& linksOf,
                      Linked&& linked) {
    const uint32_t count = PersonCount(world);
    if (a == 0 || b == 0 || a == b || a > count || b > count) return false;
    if (static_cast<uint32_t>(kind) > static_cast<uint32_t>(ConnectionKind::Spouse)) return false;
    if (linksOf(a) >= kMaxLinksPerPerson || linksOf(b) >= kMaxLinksPerPerson) return false;
    if (world.connections.size() >= kMaxConnections) return false;
    return !linked(a, b);
}

// Adds {min(a, b), max(a, b), kind} at the end of the list when CanAddConnection allows it, asked
// of the list itself; false (nothing changed) otherwise. Does not set saveDirty.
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
