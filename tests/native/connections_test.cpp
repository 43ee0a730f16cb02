/*
 * Checks the rules for links between persons: which pairs AddConnection takes, how a link reads
 * from either end, and how repeated pairs are found. A link is an unordered pair stored with the
 * lower id first, and the pair alone identifies it, whatever its kind. Most AddConnection tests
 * build a small world with WithPersons, add links and look at the list, while the tests of labels
 * and pair sets need no world.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugin/population/connections.h"
#include "plugin/population/world.h"

namespace {

// Ids run from 1 to n in the order of creation, which is why the tests use 0 and n + 1 as ids that
// do not exist.
WorldRecord WithPersons(uint32_t n) {
    WorldRecord w;
    for (uint32_t i = 0; i < n; ++i) CreatePersonRecord(w, false);
    return w;
}

}  // namespace

TEST(AddConnection, StoresLowerIdFirstAndOnePairOnce) {
    WorldRecord w = WithPersons(6);
    ASSERT_TRUE(AddConnection(w, 5, 3, ConnectionKind::Friend));
    ASSERT_EQ(w.connections.size(), 1u);
    // The call gave 5 before 3, yet 3 is stored first. The two refusals below come from the pair
    // alone, as both ask for another kind.
    EXPECT_EQ(w.connections[0], (ConnectionRecord{3, 5, ConnectionKind::Friend}));
    EXPECT_FALSE(AddConnection(w, 3, 5, ConnectionKind::Rival));
    EXPECT_FALSE(AddConnection(w, 5, 3, ConnectionKind::Sibling));
    EXPECT_EQ(w.connections.size(), 1u);
    EXPECT_EQ(CountConnections(w, 3), 1u);
    EXPECT_EQ(CountConnections(w, 5), 1u);
    EXPECT_EQ(CountConnections(w, 4), 0u);
}

TEST(AddConnection, Refusals) {
    WorldRecord w = WithPersons(4);
    EXPECT_FALSE(AddConnection(w, 0, 2, ConnectionKind::Friend));
    EXPECT_FALSE(AddConnection(w, 2, 0, ConnectionKind::Friend));
    EXPECT_FALSE(AddConnection(w, 2, 2, ConnectionKind::Friend));
    EXPECT_FALSE(AddConnection(w, 2, 5, ConnectionKind::Friend));
    // The ids are good here, so the refusal is about the kind. The same pair is accepted at the
    // end of the test, which shows that a refused call leaves nothing behind.
    EXPECT_FALSE(AddConnection(w, 1, 2, static_cast<ConnectionKind>(7)));
    EXPECT_TRUE(w.connections.empty());
    EXPECT_TRUE(AddConnection(w, 1, 2, ConnectionKind::Spouse));
}

TEST(AddConnection, EightLinksPerPerson) {
    WorldRecord w = WithPersons(12);
    // Others 2 to 9 are eight persons, which fills person 1. The limit is then tested with 1 as
    // the lower and as the higher id given.
    for (uint32_t other = 2; other <= 9; ++other) ASSERT_TRUE(AddConnection(w, 1, other, ConnectionKind::Friend));
    EXPECT_FALSE(AddConnection(w, 1, 10, ConnectionKind::Friend));  // 10 has room, 1 has not
    EXPECT_FALSE(AddConnection(w, 11, 1, ConnectionKind::Friend));
    EXPECT_TRUE(AddConnection(w, 10, 11, ConnectionKind::Friend));
}

TEST(AddConnection, AtMost65536Links) {
    WorldRecord w = WithPersons(kMaxPersons);
    // Distinct pairs, every person in at most four links.
    for (uint32_t i = 0; w.connections.size() < kMaxConnections; ++i) {
        // With 32768 persons, the first round links each id to the next one (step 1) and the
        // second to the next but one (step 2). The links are pushed directly, without
        // AddConnection's checks.
        uint32_t a = 1 + i % kMaxPersons, step = 1 + i / kMaxPersons;
        w.connections.push_back({a, a + step, ConnectionKind::Friend});
    }
    WorldRecord fresh = WithPersons(kMaxPersons);
    fresh.connections = w.connections;
    // This pair has a step of 768, so it is not in the list, and both ends have room. Only the
    // total can refuse it, and removing one link is enough to let it in.
    EXPECT_FALSE(AddConnection(fresh, 32000, 32768, ConnectionKind::Friend));
    fresh.connections.pop_back();
    EXPECT_TRUE(AddConnection(fresh, 32000, 32768, ConnectionKind::Friend));
}

TEST(ConnectionLabel, AsSeenFromEachEnd) {
    struct Case {
        ConnectionKind kind;
        const char* fromA;
        const char* fromB;
    };
    // Only the family kinds Mother, Father and Child read differently from the two ends. Child
    // gives the b end the neutral NET_PARENT.
    const Case cases[] = {
        {ConnectionKind::Friend, "NET_FRIEND", "NET_FRIEND"},
        {ConnectionKind::Sibling, "NET_SIBLING", "NET_SIBLING"},
        {ConnectionKind::Rival, "NET_RIVAL", "NET_RIVAL"},
        {ConnectionKind::Mother, "PHONE_MOTHER", "PHONE_CHILD"},
        {ConnectionKind::Father, "PHONE_FATHER", "PHONE_CHILD"},
        {ConnectionKind::Child, "PHONE_CHILD", "NET_PARENT"},
        {ConnectionKind::Spouse, "PHONE_SPOUSE", "PHONE_SPOUSE"},
    };
    for (const Case& c : cases) {
        ConnectionRecord link{4, 9, c.kind};
        EXPECT_STREQ(GetConnectionLabel(link, 4), c.fromA);
        EXPECT_STREQ(GetConnectionLabel(link, 9), c.fromB);
        EXPECT_STREQ(GetConnectionLabel(link, 77), c.fromB);  // anyone but a is taken as b
    }
}

TEST(ConnectionPairSet, UnorderedPairs) {
    ConnectionPairSet set;
    set.Reset(0);
    EXPECT_TRUE(set.Insert(3, 5));
    EXPECT_FALSE(set.Insert(5, 3));
    EXPECT_TRUE(set.Contains(5, 3));
    EXPECT_FALSE(set.Contains(3, 6));
    EXPECT_FALSE(set.Insert(4, 4));
    // Growing past the reserved size keeps every pair.
    for (uint32_t i = 1; i < 5000; ++i) ASSERT_TRUE(set.Insert(i, i + 7000));
    for (uint32_t i = 1; i < 5000; ++i) ASSERT_TRUE(set.Contains(i + 7000, i));
    // Both numbers are in the set, but in the pairs 1 with 7001 and 2 with 7002, so a check of
    // single ids would answer wrongly here.
    EXPECT_FALSE(set.Contains(1, 7002));
    set.Reset(10);
    EXPECT_FALSE(set.Contains(3, 5));
}

TEST(HasDuplicatePair, SortsOutRepeatedPairs) {
    std::vector<ConnectionRecord> links;
    EXPECT_FALSE(HasDuplicatePair(links));
    // Each a gets six partners, from a + 1 to a + 186 in steps of 37. For a = 150 these include
    // 188, which is used for the repeated pair at the end.
    for (uint32_t a = 1; a < 300; ++a)
        for (uint32_t b = a + 1; b < a + 200 && b <= 32768; b += 37) links.push_back({a, b, ConnectionKind::Friend});
    links.push_back({32767, 32768, ConnectionKind::Friend});
    links.push_back({1, 32768, ConnectionKind::Friend});
    EXPECT_FALSE(HasDuplicatePair(links));
    // Pairs that share the low or high half of the key are still different pairs.
    links.push_back({2, 32768, ConnectionKind::Friend});
    links.push_back({1, 32767, ConnectionKind::Friend});
    EXPECT_FALSE(HasDuplicatePair(links));
    // The pair 150 and 188 is already there as Friend. Making it Rival does not make it a
    // different pair.
    links.push_back({150, 150 + 1 + 37, ConnectionKind::Rival});
    EXPECT_TRUE(HasDuplicatePair(links));
}
