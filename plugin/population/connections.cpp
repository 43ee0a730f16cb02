/*
 * Counts, adds, labels and checks the links between persons. A pair has no direction: the lookups
 * and set keys put the lower id first, and AddConnection stores it as a, which the kind depends
 * on. ConnectionPairSet is an open-addressing hash table that grows before it is half exceeded,
 * while HasDuplicatePair sorts packed pairs so that equal ones become neighbours.
 */
#include "plugin/population/connections.h"

#include <algorithm>

uint32_t CountConnections(const WorldRecord& world, uint32_t personId) {
    uint32_t n = 0;
    for (const ConnectionRecord& c : world.connections) n += (c.a == personId) + (c.b == personId);
    return n;
}

bool AddConnection(WorldRecord& world, uint32_t a, uint32_t b, ConnectionKind kind) {
    auto linksOf = [&world](uint32_t id) { return CountConnections(world, id); };
    auto linked = [&world](uint32_t x, uint32_t y) {
        const uint32_t lo = std::min(x, y), hi = std::max(x, y);
        return std::any_of(world.connections.begin(), world.connections.end(), [lo, hi](const ConnectionRecord& c) {
            return std::min(c.a, c.b) == lo && std::max(c.a, c.b) == hi;
        });
    };
    if (!CanAddConnection(world, a, b, kind, linksOf, linked)) return false;
    world.connections.push_back({std::min(a, b), std::max(a, b), kind});
    return true;
}

// The kind says what b is to a: in {3, 9, Mother} person 9 is the mother, so viewer 3 gets
// PHONE_MOTHER and viewer 9 gets PHONE_CHILD.
const char* GetConnectionLabel(const ConnectionRecord& connection, uint32_t viewerId) {
    bool viewerIsA = viewerId == connection.a;
    switch (connection.kind) {
        case ConnectionKind::Friend: return "NET_FRIEND";
        case ConnectionKind::Sibling: return "NET_SIBLING";
        case ConnectionKind::Rival: return "NET_RIVAL";
        case ConnectionKind::Spouse: return "PHONE_SPOUSE";
        case ConnectionKind::Mother: return viewerIsA ? "PHONE_MOTHER" : "PHONE_CHILD";
        case ConnectionKind::Father: return viewerIsA ? "PHONE_FATHER" : "PHONE_CHILD";
        case ConnectionKind::Child: return viewerIsA ? "PHONE_CHILD" : "NET_PARENT";
    }
    return "NET_FRIEND";  // kinds above Spouse never pass the archive or AddConnection
}

uint64_t ConnectionPairSet::Key(uint32_t a, uint32_t b) {
    uint32_t lo = std::min(a, b), hi = std::max(a, b);
    return (static_cast<uint64_t>(lo) << 32) | hi;
}

// The product mixes the key into its high bits and the shift keeps just enough of them to index
// the table, so shift_ is 56 for 256 slots. It must not run while shift_ is still 64, so Insert
// and Contains deal with an empty table first.
size_t ConnectionPairSet::Slot(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
}

void ConnectionPairSet::Reset(size_t expected) {
    size_t capacity = 16;
    unsigned bits = 4;
    // 100 expected pairs ask for 216 slots and get 256, a power of two as the probing masks need.
    while (capacity < expected * 2 + 16) {
        capacity *= 2;
        ++bits;
    }
    slots_.assign(capacity, 0);
    shift_ = 64 - bits;
    count_ = 0;
}

void ConnectionPairSet::Grow() {
    std::vector<uint64_t> old;
    old.swap(slots_);
    // Reset clears count_ and changes shift_, so the count is kept aside and the keys are placed
    // anew; 16 old slots become 64.
    size_t n = count_;
    Reset(old.empty() ? 8 : old.size());
    for (uint64_t key : old) {
        if (!key) continue;
        size_t mask = slots_.size() - 1, i = Slot(key);
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = key;
    }
    count_ = n;
}

bool ConnectionPairSet::Insert(uint32_t a, uint32_t b) {
    if (a == b) return false;
    if (slots_.empty() || (count_ + 1) * 2 > slots_.size()) Grow();
    uint64_t key = Key(a, b);
    size_t mask = slots_.size() - 1, i = Slot(key);
    while (slots_[i]) {
        if (slots_[i] == key) return false;
        i = (i + 1) & mask;
    }
    slots_[i] = key;
    ++count_;
    return true;
}

bool ConnectionPairSet::Contains(uint32_t a, uint32_t b) const {
    if (a == b || slots_.empty()) return false;
    uint64_t key = Key(a, b);
    size_t mask = slots_.size() - 1, i = Slot(key);
    while (slots_[i]) {
        if (slots_[i] == key) return true;
        i = (i + 1) & mask;
    }
    return false;
}

bool HasDuplicatePair(const std::vector<ConnectionRecord>& links) {
    const size_t n = links.size();
    if (n < 2) return false;
    // a < b <= 32,768: both fit 16 bits, so a << 16 | b names the pair.
    std::vector<uint32_t> keys(n), sorted(n);
    for (size_t i = 0; i < n; ++i) keys[i] = (links[i].a << 16) | (links[i].b & 0xFFFFu);
    // Sorts by b, then by a. Each pass keeps the order of equal digits, so (1,2), (1,3), (1,2)
    // ends with both copies of (1,2) side by side.
    for (int pass = 0; pass < 2; ++pass) {
        const int shift = pass * 16;
        std::vector<uint32_t> start(65537, 0);
        for (uint32_t k : keys) ++start[((k >> shift) & 0xFFFFu) + 1];
        for (size_t d = 1; d <= 65536; ++d) start[d] += start[d - 1];
        for (uint32_t k : keys) sorted[start[(k >> shift) & 0xFFFFu]++] = k;
        keys.swap(sorted);
    }
    for (size_t i = 1; i < n; ++i)
        if (keys[i] == keys[i - 1]) return true;
    return false;
}
