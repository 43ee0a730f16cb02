#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

#include "plugin/host/position.h"
#include "plugin/population/archive.h"
#include "plugin/population/connections.h"
#include "plugin/population/family.h"
#include "plugin/population/person_grid.h"
#include "plugin/core/lowbias32.h"
#include "plugin/population/world.h"
#include "tests/support/world_fixtures.h"
#include "tests/support/plugin_state.h"

namespace {

PersonRecord Record(uint32_t id, bool female, HouseholdKind household) {
    PersonRecord r;
    r.id = id;
    r.isFemale = female;
    r.householdKind = household;
    return r;
}

struct Member {
    uint32_t id;
    const char* name;
    uint32_t age;
    const char* job;
};

void ExpectMembers(const Family& f, const Member (&expected)[6]) {
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(f.slots[k].id, expected[k].id) << k;
        EXPECT_EQ(f.slots[k].name, expected[k].name) << k;
        EXPECT_EQ(f.slots[k].age, expected[k].age) << k;
        EXPECT_EQ(f.slots[k].job, expected[k].job) << k;
    }
}

// A person the player knows by name, standing outdoors at (x, y).
PersonRecord& Known(WorldRecord& w, bool female, float x, float y, HouseholdKind household) {
    PersonRecord& p = CreatePersonRecord(w, female);
    p.disclosures = kDisclosureName;
    p.hasPresence = true;
    p.model = female ? 12 : 7;
    p.pedType = female ? 5 : 4;
    p.position = {x, y, 10.0f};
    p.heading = 1.5f;
    p.householdKind = household;
    return p;
}

PersonRecord& Stranger(WorldRecord& w, float x, float y) {
    PersonRecord& p = CreatePersonRecord(w, false);
    p.hasPresence = true;
    p.model = 20;
    p.pedType = 4;
    p.position = {x, y, 0.0f};
    return p;
}

bool Linked(const WorldRecord& w, uint32_t a, uint32_t b, ConnectionKind kind) {
    for (const ConnectionRecord& c : w.connections)
        if (c.a == std::min(a, b) && c.b == std::max(a, b)) return c.kind == kind;
    return false;
}

}  // namespace

TEST(BuildFamily, NamesAgesAndJobsFromTheTables) {
    // Derived by hand from the hash and the identity tables.
    ExpectMembers(BuildFamily(Record(1, false, HouseholdKind::Single)),
                  {{8, "Ivan Z. Ramirez", 44, "Guvenlikci"}, {9, "Bianca P. Ramirez", 67, "Emekli"},
                   {10, "Kevin A. Ramirez", 69, "Emekli"}, {11, "Dolores J. Ramirez", 43, "Tezgahtar"},
                   {12, "Mario E. Ramirez", 41, "Tamirci"}, {13, "Nathan K. Ramirez", 20, "Elektrikci"}});
    ExpectMembers(BuildFamily(Record(7, true, HouseholdKind::Family)),
                  {{56, "Maria J. Herrera", 50, "Tamirci"}, {57, "Rosa P. Herrera", 73, "Emekli"},
                   {58, "David C. Herrera", 75, "Emekli"}, {59, "Marcus L. Herrera", 49, "Sofor"},
                   {60, "Angela L. Herrera", 47, "Elektrikci"}, {61, "Daniel E. Herrera", 22, "Sofor"}});
    ExpectMembers(BuildFamily(Record(32768, false, HouseholdKind::Family)),
                  {{262144, "Dante R. Knight", 45, "Sofor"}, {262145, "Zoe T. Knight", 68, "Emekli"},
                   {262146, "Ivan I. Knight", 70, "Emekli"}, {262147, "Bianca M. Knight", 44, "Sofor"},
                   {262148, "Kevin Y. Knight", 42, "Asci"}, {262149, "Dolores D. Knight", 21, "Postaci"}});
}

TEST(BuildFamily, LinksAndHouseholds) {
    Family f = BuildFamily(Record(7, true, HouseholdKind::Family));
    const uint32_t b = 56;
    EXPECT_EQ(f[FamilyRole::Self].motherId, b + 1);
    EXPECT_EQ(f[FamilyRole::Self].fatherId, b + 2);
    EXPECT_EQ(f[FamilyRole::Self].spouseId, b + 3);
    EXPECT_EQ(f[FamilyRole::Self].siblings.front(), b + 4);
    EXPECT_EQ(f[FamilyRole::Self].children.front(), b + 5);
    EXPECT_EQ(f[FamilyRole::Mother].children.size(), 2u);
    EXPECT_EQ(f[FamilyRole::Mother].children[1], b + 4);
    EXPECT_EQ(f[FamilyRole::Sibling].siblings.front(), b);
    EXPECT_EQ(f[FamilyRole::Child].motherId, b);  // a female Self is the child's mother
    EXPECT_EQ(f[FamilyRole::Child].fatherId, b + 3);
    Family m = BuildFamily(Record(7, false, HouseholdKind::Unset));
    EXPECT_EQ(m[FamilyRole::Child].motherId, b + 3);
    EXPECT_EQ(m[FamilyRole::Child].fatherId, b);

    PersonRecord single = Record(1, false, HouseholdKind::Single);
    EXPECT_FALSE(HasSpouse(single));
    EXPECT_FALSE(HasChild(single));
    Family s = BuildFamily(single);
    EXPECT_FALSE(s[FamilyRole::Spouse].name.empty());  // the slots keep their names
    EXPECT_EQ(s[FamilyRole::Child].motherId, 0u);
    PersonRecord noSpouse = Record(1, false, HouseholdKind::NoSpouse);
    EXPECT_FALSE(HasSpouse(noSpouse));
    EXPECT_TRUE(HasChild(noSpouse));
    EXPECT_TRUE(HasSpouse(Record(1, false, HouseholdKind::Unset)));
    EXPECT_TRUE(HasChild(Record(1, false, HouseholdKind::Family)));

    // The same record gives the same family every time.
    Family again = BuildFamily(Record(7, true, HouseholdKind::Family));
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(again.slots[k].name, f.slots[k].name);
        EXPECT_EQ(again.slots[k].children, f.slots[k].children);
    }
}

TEST(GetFamily, SeenFromAMotherRelative) {
    PersonRecord mother = Record(20, true, HouseholdKind::Single);
    mother.familyOrigin = 7;
    mother.familyRole = FamilyRole::Mother;
    mother.originFemale = true;
    Family origin = BuildFamily(Record(7, true, HouseholdKind::Unset));
    Family own = BuildFamily(mother);
    Family f = GetFamily(mother);
    EXPECT_EQ(f[FamilyRole::Self].name, "Rosa P. Herrera");
    EXPECT_EQ(f[FamilyRole::Self].id, 57u);
    EXPECT_EQ(f[FamilyRole::Spouse].name, origin[FamilyRole::Father].name);
    EXPECT_EQ(f[FamilyRole::Child].name, origin[FamilyRole::Self].name);
    // Her own parents are those of her own id, 23 and 25 years older than she is.
    EXPECT_EQ(f[FamilyRole::Mother].name, own[FamilyRole::Mother].name);
    EXPECT_EQ(f[FamilyRole::Mother].age, 73u + 23);
    EXPECT_EQ(f[FamilyRole::Father].age, 73u + 25);
    // No sibling in the origin family's mother slot: her own generated sibling stays.
    EXPECT_EQ(f[FamilyRole::Sibling].name, own[FamilyRole::Sibling].name);

    mother.disclosures = kDisclosureName;
    EXPECT_EQ(DisplayName(mother), "Rosa P. Herrera");
    mother.disclosures = kDisclosureJob;
    EXPECT_EQ(DisplayName(mother), "Yabanci");
}

TEST(GetFamily, InvalidIdsThrow) {
    PersonRecord r = Record(5, false, HouseholdKind::Single);
    r.familyOrigin = 5;
    r.familyRole = FamilyRole::Sibling;
    EXPECT_THROW(
        try { GetFamily(r); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid family origin");
            throw;
        },
        std::runtime_error);
    r.familyOrigin = 2;
    r.familyRole = FamilyRole::Self;
    EXPECT_THROW(GetFamily(r), std::runtime_error);
    for (uint32_t id : {0u, 32769u}) {
        try {
            BuildFamily(Record(id, false, HouseholdKind::Single));
            ADD_FAILURE() << id;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid family ID");
        }
    }
}

TEST(GenerateFamily, SingleHouseholdGetsParentsAndSibling) {
    WorldRecord w;
    PersonRecord& p = Known(w, false, 100.0f, 200.0f, HouseholdKind::Single);
    GenerateFamily(w, 1);
    ASSERT_EQ(PersonCount(w), 4u);
    const uint32_t roles[] = {1, 2, 4};
    const int32_t models[] = {10, 14, 17};
    for (int i = 0; i < 3; ++i) {
        const PersonRecord& r = w.persons[1 + i];
        EXPECT_EQ(r.familyOrigin, 1u);
        EXPECT_EQ(static_cast<uint32_t>(r.familyRole), roles[i]);
        EXPECT_EQ(r.model, models[i]);
        EXPECT_EQ(r.pedType, r.isFemale ? 5 : 4);
        EXPECT_EQ(r.originFemale, false);
        EXPECT_TRUE(r.hasPresence);
        EXPECT_TRUE(r.alive);
        EXPECT_EQ(r.heading, 1.5f);
        EXPECT_EQ(r.position.z, 10.0f);
        // On a circle of 52 units at 72 degree steps.
        double angle = roles[i] * 1.2566370;
        EXPECT_NEAR(r.position.x, 100.0 + 52.0 * std::cos(angle), 1e-3);
        EXPECT_NEAR(r.position.y, 200.0 + 52.0 * std::sin(angle), 1e-3);
    }
    EXPECT_TRUE(w.persons[1].isFemale);
    EXPECT_FALSE(w.persons[2].isFemale);
    EXPECT_FALSE(w.persons[3].isFemale);  // a sibling has the person's gender
    EXPECT_TRUE(Linked(w, 1, 2, ConnectionKind::Mother));
    EXPECT_TRUE(Linked(w, 1, 3, ConnectionKind::Father));
    EXPECT_TRUE(Linked(w, 1, 4, ConnectionKind::Sibling));
    EXPECT_TRUE(Linked(w, 2, 3, ConnectionKind::Spouse));
    EXPECT_TRUE(Linked(w, 2, 4, ConnectionKind::Child));
    EXPECT_TRUE(Linked(w, 3, 4, ConnectionKind::Child));
    EXPECT_EQ(w.connections.size(), 6u);  // relatives are no friend candidates
    (void)p;

    // Called again it creates nothing.
    GenerateFamily(w, 1);
    EXPECT_EQ(PersonCount(w), 4u);
    EXPECT_EQ(w.connections.size(), 6u);
}

TEST(GenerateFamily, FamilyHouseholdGetsFiveRelatives) {
    WorldRecord w;
    Known(w, true, -500.0f, -500.0f, HouseholdKind::Family);
    GenerateFamily(w, 1);
    ASSERT_EQ(PersonCount(w), 6u);
    EXPECT_FALSE(w.persons[3].isFemale);  // the spouse has the other gender
    EXPECT_EQ(w.persons[3].model, 17);
    EXPECT_EQ(w.persons[5].isFemale, (Lowbias32(1) & 1) != 0);
    EXPECT_TRUE(Linked(w, 1, 4, ConnectionKind::Spouse));
    EXPECT_TRUE(Linked(w, 1, 6, ConnectionKind::Child));
    EXPECT_TRUE(Linked(w, 4, 6, ConnectionKind::Child));
    // The person has six links and every relative is named through its origin.
    EXPECT_EQ(CountConnections(w, 1), 5u);
    EXPECT_EQ(GetFamily(w.persons[3]).slots[0].name, BuildFamily(w.persons[0])[FamilyRole::Spouse].name);
    std::string text;
    EXPECT_NO_THROW(WriteArchive(w, text));
}

TEST(GenerateFamily, OnlyKnownOutdoorPersonsWithPresence) {
    WorldRecord w;
    Known(w, false, 0, 0, HouseholdKind::Single).disclosures = kDisclosureJob;
    Known(w, false, 0, 5000, HouseholdKind::Single).area = 3;
    Known(w, false, 5000, 0, HouseholdKind::Single).hasPresence = false;
    for (uint32_t id = 1; id <= 3; ++id) GenerateFamily(w, id);
    EXPECT_EQ(PersonCount(w), 3u);
    GenerateFamily(w, 0);
    GenerateFamily(w, 4);
    EXPECT_EQ(PersonCount(w), 3u);
}

TEST(GenerateFamily, RelativesThatWouldLeaveTheMapAreNotCreated) {
    WorldRecord w;
    Known(w, false, 29990.0f, 0.0f, HouseholdKind::Family);
    GenerateFamily(w, 1);
    // Mother (72 deg), Sibling (288 deg) and Child (360 deg) would stand beyond x = 30000.
    ASSERT_EQ(PersonCount(w), 3u);
    EXPECT_EQ(w.persons[1].familyRole, FamilyRole::Father);
    EXPECT_EQ(w.persons[2].familyRole, FamilyRole::Spouse);
    for (const PersonRecord& r : w.persons) EXPECT_TRUE(IsValidWorldPosition(r.position.x, r.position.y, r.position.z));
    std::string text;
    EXPECT_NO_THROW(WriteArchive(w, text));  // the world can still be saved
}

TEST(GenerateFamily, LinksExistingRelativesAlsoIndoorsOrUnknown) {
    // Relatives read from an archive without the links between them: whatever the person's state
    // now, the ones that exist are tied to each other (not to the person: that link is made only
    // when a relative is created).
    struct Case {
        const char* name;
        void (*change)(PersonRecord&);
    };
    const Case cases[] = {
        {"outdoors", [](PersonRecord&) {}},
        {"indoors", [](PersonRecord& p) { p.area = 3; }},
        {"unseen", [](PersonRecord& p) { p.hasPresence = false; }},
        {"name not known", [](PersonRecord& p) { p.disclosures = kDisclosureJob; }},
    };
    for (const Case& c : cases) {
        WorldRecord w;
        c.change(Known(w, false, 0, 0, HouseholdKind::Family));
        const FamilyRole roles[] = {FamilyRole::Mother, FamilyRole::Father, FamilyRole::Sibling};
        for (FamilyRole role : roles) {
            PersonRecord& r = CreatePersonRecord(w, role == FamilyRole::Mother);
            r.familyOrigin = 1;
            r.familyRole = role;
        }
        GenerateFamily(w, 1);
        EXPECT_TRUE(Linked(w, 2, 3, ConnectionKind::Spouse)) << c.name;
        EXPECT_TRUE(Linked(w, 2, 4, ConnectionKind::Child)) << c.name;
        EXPECT_TRUE(Linked(w, 3, 4, ConnectionKind::Child)) << c.name;
    }
    // A relative's own call links nothing of its origin's family.
    WorldRecord w;
    Known(w, false, 0, 0, HouseholdKind::Single).area = 3;
    for (FamilyRole role : {FamilyRole::Mother, FamilyRole::Father}) {
        PersonRecord& r = CreatePersonRecord(w, role == FamilyRole::Mother);
        r.familyOrigin = 1;
        r.familyRole = role;
    }
    GenerateFamily(w, 2);
    EXPECT_TRUE(w.connections.empty());
}

TEST(GenerateFamily, StopsAtTheLastPerson) {
    WorldRecord w;
    for (uint32_t i = 0; i < kMaxPersons - 2; ++i) CreatePersonRecord(w, false);
    PersonRecord& p = Known(w, false, 0, 0, HouseholdKind::Family);
    GenerateFamily(w, p.id);
    EXPECT_EQ(PersonCount(w), kMaxPersons);
    EXPECT_EQ(w.persons.back().familyRole, FamilyRole::Mother);
}

TEST(FriendOrRival, NearestStrangerOnce) {
    WorldRecord w;
    Known(w, false, 0, 0, HouseholdKind::Single).area = 2;  // indoors: no relatives, a friend all the same
    Stranger(w, 150, 0).area = 2;  // 3
    Stranger(w, 0, 100).area = 2;  // 3 ... the nearest
    Stranger(w, 0, -100).area = 2; // as near, higher id
    Stranger(w, 10, 0);            // nearer, but outdoors
    GenerateFamily(w, 1);
    ASSERT_EQ(w.connections.size(), 1u);
    const ConnectionRecord& c = w.connections[0];
    EXPECT_EQ(c.a, 1u);
    EXPECT_EQ(c.b, 3u);
    EXPECT_EQ(c.kind, Lowbias32(3 * 317 ^ 1) % 5 == 0 ? ConnectionKind::Rival : ConnectionKind::Friend);
    GenerateFamily(w, 1);
    EXPECT_EQ(w.connections.size(), 1u);  // one friend or rival only
    // A stranger takes its own nearest too (the known person stands 100 away).
    GenerateFamily(w, 4);
    EXPECT_TRUE(Linked(w, 4, 1, ConnectionKind::Friend) || Linked(w, 4, 1, ConnectionKind::Rival) ||
                Linked(w, 4, 2, ConnectionKind::Friend) || Linked(w, 4, 2, ConnectionKind::Rival));
}

TEST(FriendOrRival, RangeAndEligibility) {
    WorldRecord w;
    Known(w, false, 0, 0, HouseholdKind::Single).area = 1;
    Stranger(w, 180, 0).area = 1;                        // 180 units: out of range
    Stranger(w, 0, 120).area = 1;
    w.persons.back().alive = false;                      // dead
    Stranger(w, 0, 121).area = 1;
    w.persons.back().hasPresence = false;                // never seen
    Stranger(w, 0, 122).area = 1;
    w.persons.back().familyOrigin = 1;                   // somebody's relative
    w.persons.back().familyRole = FamilyRole::Sibling;
    PersonRecord& busy = Stranger(w, 0, 123);            // eight links already
    busy.area = 1;
    for (int i = 0; i < 8; ++i) {
        PersonRecord& other = Stranger(w, 9000, static_cast<float>(i * 1000));
        ASSERT_TRUE(AddConnection(w, busy.id, other.id, ConnectionKind::Friend));
    }
    GenerateFamily(w, 1);
    EXPECT_EQ(CountConnections(w, 1), 0u);
    Stranger(w, -179, 0).area = 1;
    GenerateFamily(w, 1);
    EXPECT_EQ(CountConnections(w, 1), 1u);
}

TEST(FriendOrRival, SkipsPersonsAlreadyLinked) {
    // A relative standing next to its origin: the origin is linked already, so the relative's
    // friend is the next nearest stranger instead of nobody.
    WorldRecord w;
    Known(w, false, 0, 0, HouseholdKind::Single);
    GenerateFamily(w, 1);
    ASSERT_EQ(PersonCount(w), 4u);
    EXPECT_EQ(CountConnections(w, 4), 3u);
    uint32_t far = Stranger(w, w.persons[3].position.x + 150, w.persons[3].position.y).id;
    GenerateFamily(w, 4);
    EXPECT_TRUE(Linked(w, 4, far, ConnectionKind::Friend) || Linked(w, 4, far, ConnectionKind::Rival));
}

TEST(FriendOrRival, OnlyForTheLivingWithPresence) {
    WorldRecord w;
    Known(w, false, 0, 0, HouseholdKind::Single).area = 1;
    w.persons[0].alive = false;
    Stranger(w, 10, 0).area = 1;
    GenerateFamily(w, 1);
    EXPECT_TRUE(w.connections.empty());
    WorldRecord v;
    PersonRecord& unseen = CreatePersonRecord(v, false);  // position 0, 0 but never seen
    (void)unseen;
    Stranger(v, 10, 0);
    GenerateFamily(v, 1);
    EXPECT_TRUE(v.connections.empty());
}

namespace {

// The families of a whole world the plain way: every rule applied with full scans of the world.
void ReferenceGenerate(WorldRecord& w, uint32_t id) {
    if (id == 0 || id > PersonCount(w)) return;
    const PersonRecord p = w.persons[id - 1];
    auto relative = [&](uint32_t role) -> uint32_t {
        for (const PersonRecord& r : w.persons)
            if (r.familyOrigin == id && static_cast<uint32_t>(r.familyRole) == role) return r.id;
        return 0;
    };
    if (p.familyOrigin == 0 && (p.disclosures & kDisclosureName) && p.hasPresence && p.area == 0) {
        FamilySlot self = GetFamily(p).slots[0];
        for (uint32_t role = 1; role <= 5; ++role) {
            if (PersonCount(w) >= kMaxPersons) break;
            if (role == 3 && self.spouseId == 0) continue;
            if (role == 5 && self.children.empty()) break;
            if (relative(role)) continue;
            bool female = role == 1 ? true : role == 2 ? false : role == 3 ? !p.isFemale : role == 4 ? p.isFemale : (Lowbias32(id) & 1);
            float x = p.position.x + static_cast<float>(std::cos(role * 1.2566370) * 52.0f);
            float y = p.position.y + static_cast<float>(std::sin(role * 1.2566370) * 52.0f);
            if (!IsValidWorldPosition(x, y, p.position.z)) continue;
            PersonRecord& r = CreatePersonRecord(w, female);
            r.area = p.area;
            r.hasPresence = p.hasPresence;
            r.familyOrigin = id;
            r.familyRole = static_cast<FamilyRole>(role);
            r.originFemale = p.isFemale;
            r.position = {x, y, p.position.z};
            r.heading = p.heading;
            r.model = role == 1 ? 10 : role == 2 ? 14 : female ? 41 : 17;
            r.pedType = female ? 5 : 4;
            const ConnectionKind kinds[] = {ConnectionKind::Friend, ConnectionKind::Mother, ConnectionKind::Father,
                                            ConnectionKind::Spouse, ConnectionKind::Sibling, ConnectionKind::Child};
            AddConnection(w, id, r.id, kinds[role]);
        }
    }
    if (p.familyOrigin == 0) {
        const std::tuple<uint32_t, uint32_t, ConnectionKind> pairs[] = {
            {1, 2, ConnectionKind::Spouse}, {1, 4, ConnectionKind::Child}, {2, 4, ConnectionKind::Child}, {3, 5, ConnectionKind::Child}};
        for (auto [x, y, kind] : pairs) {
            uint32_t a = relative(x), b = relative(y);
            if (a && b) AddConnection(w, a, b, kind);
        }
    }
    if (!p.alive || !p.hasPresence) return;
    for (const ConnectionRecord& c : w.connections)
        if ((c.a == id || c.b == id) && (c.kind == ConnectionKind::Friend || c.kind == ConnectionKind::Rival)) return;
    uint32_t best = 0;
    float bestDistance = 0;
    for (const PersonRecord& q : w.persons) {
        if (q.id == id || q.familyOrigin != 0 || !q.alive || !q.hasPresence || q.area != p.area) continue;
        if (CountConnections(w, q.id) >= 8) continue;
        bool linked = false;
        for (const ConnectionRecord& c : w.connections) linked |= (c.a == std::min(id, q.id) && c.b == std::max(id, q.id));
        if (linked) continue;
        float dx = q.position.x - p.position.x, dy = q.position.y - p.position.y, d = dx * dx + dy * dy;
        if (d < 32400.0f && (best == 0 || d < bestDistance)) {
            best = q.id;
            bestDistance = d;
        }
    }
    if (best) AddConnection(w, id, best, Lowbias32(best * 317 ^ id) % 5 == 0 ? ConnectionKind::Rival : ConnectionKind::Friend);
}

// A crowded world: persons close together so that friends, ties and the link limit all occur.
WorldRecord Crowd(uint32_t seed, uint32_t count, uint32_t spread) {
    WorldShape shape;
    shape.persons = count;
    shape.connections = count / 2;
    shape.mail = 0;
    WorldRecord w = MakeRandomWorld(seed, shape);
    uint32_t k = 0;
    for (PersonRecord& p : w.persons) {
        ++k;
        if (p.hasPresence || k % 3 == 0) {
            p.hasPresence = true;
            if (p.model < 0) p.model = 7, p.pedType = 4;
            p.position = {static_cast<float>((Lowbias32(seed + k) % spread)) - spread / 2.0f + 0.25f * (k % 4),
                          static_cast<float>((Lowbias32(seed * 31 + k) % spread)) - spread / 2.0f, 5.0f};
            if (k % 50 == 0) p.position.x = 29980.0f;  // near the edge
        }
        if (k % 4 == 0) p.area = 0;
    }
    return w;
}

// The process-wide world and grid, fresh for each test.
struct EnsureFamilies : testing::Test {
    void SetUp() override { ResetPluginState(); }
    void TearDown() override { ResetPluginState(); }
};

}  // namespace

TEST_F(EnsureFamilies, StartUpPassMatchesThePlainRules) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        // Dense crowds and sparse ones, whose nearest stranger is often more than a cell away.
        WorldRecord start = Crowd(seed, 300, seed <= 2 ? 1200 : 4000);
        WorldRecord expected = start;
        uint32_t n = PersonCount(expected);
        for (uint32_t id = 1; id <= n; ++id) {
            const PersonRecord& p = expected.persons[id - 1];
            if (p.familyOrigin == 0 && (p.disclosures & kDisclosureName)) ReferenceGenerate(expected, id);
        }
        worldRecord = start;
        ClearPersonGrid(personGrid);
        saveDirty = 0;
        EnsureKnownFamilies();
        ASSERT_EQ(DescribeWorldDifference(worldRecord, expected), "") << "seed " << seed;
        EXPECT_EQ(saveDirty, 1);
        // The crowd is dense enough for every rule to matter: many relatives and friends.
        EXPECT_GT(PersonCount(worldRecord), n + 50);
        uint32_t social = 0;
        for (size_t i = start.connections.size(); i < worldRecord.connections.size(); ++i)
            social += worldRecord.connections[i].kind == ConnectionKind::Friend || worldRecord.connections[i].kind == ConnectionKind::Rival;
        EXPECT_GT(social, 15u);

        // One by one, as play reveals persons, gives the same.
        worldRecord = start;
        for (uint32_t id = 1; id <= n; ++id) {
            const PersonRecord& p = worldRecord.persons[id - 1];
            if (p.familyOrigin == 0 && (p.disclosures & kDisclosureName)) EnsureFamily(id);
        }
        ASSERT_EQ(DescribeWorldDifference(worldRecord, expected), "") << "seed " << seed;

        // Relatives are one level deep, no (origin, role) twice, and the world can be saved and read.
        std::set<std::pair<uint32_t, uint32_t>> keys;
        for (const PersonRecord& r : worldRecord.persons) {
            if (r.familyOrigin == 0) continue;
            EXPECT_LT(r.familyOrigin, r.id);
            EXPECT_EQ(worldRecord.persons[r.familyOrigin - 1].familyOrigin, 0u);
            EXPECT_TRUE(keys.insert({r.familyOrigin, static_cast<uint32_t>(r.familyRole)}).second);
        }
        for (uint32_t id = 1; id <= PersonCount(worldRecord); ++id) {
            EXPECT_LE(CountConnections(worldRecord, id), std::max(8u, CountConnections(start, id))) << id;
        }
        std::string text;
        ASSERT_NO_THROW(WriteArchive(worldRecord, text));
        EXPECT_EQ(DescribeWorldDifference(ReadArchiveText(text), worldRecord), "");
    }
}

// The limits of links hold for relatives and friends as they hold for AddConnection: a person in
// 8 links takes no more, and a world of 65,536 links takes none. Relatives are created all the same.
TEST_F(EnsureFamilies, LinksKeepTheLimitsOfAddConnection) {
    struct Case {
        const char* name;
        uint32_t personLinks;  // links the known person takes part in already (none a friend or rival)
        uint32_t worldLinks;   // links in the world before (at least personLinks)
    };
    // Person 1 is known (household Single: its Mother, Father and Sibling are created after the
    // fillers below), person 2 a stranger beside it who would be its friend.
    const Case cases[] = {
        {"room everywhere", 0, 0},
        {"the person in 7 links", 7, 7},
        {"the person in 8 links", 8, 8},
        {"65,535 links in the world", 0, kMaxConnections - 1},
        {"65,536 links in the world", 0, kMaxConnections},
    };
    constexpr uint32_t kFillers = 20000;  // persons 3 .. 20002, without presence
    for (const Case& c : cases) {
        WorldRecord w;
        Known(w, false, 0, 0, HouseholdKind::Single);
        Stranger(w, 20, 0);
        for (uint32_t i = 0; i < kFillers; ++i) CreatePersonRecord(w, false);
        const uint32_t mother = PersonCount(w) + 1, father = mother + 1, sibling = mother + 2;
        for (uint32_t i = 0; i < c.personLinks; ++i) w.connections.push_back({1, 3 + i, ConnectionKind::Sibling});
        for (uint32_t i = 0; w.connections.size() < c.worldLinks; ++i) {
            const uint32_t a = 100 + i % 16000, step = 1 + i / 16000;  // distinct pairs among the fillers
            w.connections.push_back({a, a + step, ConnectionKind::Sibling});
        }
        // The links that room allows, in the order of the rules: the person and each new relative,
        // the relatives among themselves, the friend.
        std::vector<ConnectionRecord> expected;
        size_t room = kMaxConnections - w.connections.size();
        uint32_t personRoom = kMaxLinksPerPerson - c.personLinks;
        auto add = [&](ConnectionRecord link, bool person) {
            if (room == 0 || (person && personRoom == 0)) return;
            expected.push_back(link);
            --room;
            if (person) --personRoom;
        };
        add({1, mother, ConnectionKind::Mother}, true);
        add({1, father, ConnectionKind::Father}, true);
        add({1, sibling, ConnectionKind::Sibling}, true);
        add({mother, father, ConnectionKind::Spouse}, false);
        add({mother, sibling, ConnectionKind::Child}, false);
        add({father, sibling, ConnectionKind::Child}, false);
        add({1, 2, Lowbias32(2 * 317 ^ 1) % 5 == 0 ? ConnectionKind::Rival : ConnectionKind::Friend}, true);

        // Once through the plain generation, once through the start-up pass with its lookups.
        for (int startUp = 0; startUp < 2; ++startUp) {
            ResetPluginState();
            WorldRecord world = w;
            if (startUp) {
                worldRecord = w;
                EnsureKnownFamilies();
                world = worldRecord;
            } else {
                GenerateFamily(world, 1);
            }
            const std::string name = std::string(c.name) + (startUp ? ", start-up" : ", plain");
            ASSERT_EQ(PersonCount(world), sibling) << name;  // the relatives exist whatever the links
            const std::vector<ConnectionRecord> added(world.connections.begin() + w.connections.size(),
                                                      world.connections.end());
            EXPECT_EQ(added, expected) << name;
            EXPECT_LE(world.connections.size(), kMaxConnections) << name;
            EXPECT_LE(CountConnections(world, 1), kMaxLinksPerPerson) << name;
        }
    }
}

TEST_F(EnsureFamilies, NewRelativesEnterTheGrid) {
    Known(worldRecord, false, 1000.0f, 1000.0f, HouseholdKind::Single);
    saveDirty = 0;
    EnsureFamily(1);
    EXPECT_EQ(saveDirty, 1);
    ASSERT_EQ(PersonCount(worldRecord), 4u);
    EXPECT_EQ(personGrid.cellOf.count(1), 0u);  // only the new records are placed
    for (uint32_t id = 2; id <= 4; ++id) {
        const Vec3& at = worldRecord.persons[id - 1].position;
        ASSERT_EQ(personGrid.cellOf.count(id), 1u);
        EXPECT_EQ(personGrid.cellOf.at(id), PersonCellAt(at.x, at.y));
    }
    // A relative of a relative is never made, and EnsureFamily of a relative only looks for a friend.
    EnsureFamily(2);
    EXPECT_EQ(PersonCount(worldRecord), 4u);
}
