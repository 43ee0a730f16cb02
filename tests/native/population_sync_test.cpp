/*
 * Exercises, against a simulated game, how street peds in pool slots are tied to lasting person
 * records, and what follows from the tie: captured presence, reattachment, recycling, the
 * aftermath of a death and the search for ambush candidates. A typical test adds peds, lets Sync
 * run one pass, then reads the binding through PersonOf and the record through Person. The
 * registry, the world record, the person grid and the save flag are shared globals, so loops over
 * cases call SetUp again to start from an empty world. Because of that reset, ids can be written
 * as plain numbers: the first record of a world is id 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "plugin/core/catalog.h"
#include "plugin/population/genders.h"
#include "plugin/population/family.h"
#include "plugin/social/consequences.h"
#include "tests/support/population_fixture.h"

namespace {

namespace fg = fakegame;
using fg::FVec;
using fg::PedSpec;

// ---- The registry ----------------------------------------------------------------------------------

TEST_F(PopulationTest, RegistryBindsBothWays) {
    const int a = AddStreetPed({0, 0, 0}), b = AddStreetPed({5, 0, 0});
    // The two records get ids 1 and 2 in order of creation, and the calls below name them by
    // number. Id 0 means "no person", so binding it is refused and lookups return it when nothing
    // matches.
    CreatePersonRecord(worldRecord, false);
    CreatePersonRecord(worldRecord, false);
    const PedRef ra = RefOf(a), rb = RefOf(b);
    EXPECT_FALSE(BindPersonToPed(ra.poolIndex, ra.generation, ra.model, 0));
    ASSERT_TRUE(BindPersonToPed(ra.poolIndex, ra.generation, ra.model, 1));
    EXPECT_TRUE(IsPersonBound(1));
    EXPECT_EQ(PersonIdOfPed(ra), 1u);
    // A lookup must agree on slot, generation and model together. Flipping the lowest generation
    // bit or adding one to the model is enough to miss, which keeps a reference to an earlier
    // occupant of the slot from finding the present one's person.
    EXPECT_EQ(PersonIdOfPed(ra.poolIndex, ra.generation ^ 1, ra.model), 0u);
    EXPECT_EQ(PersonIdOfPed(ra.poolIndex, ra.generation, ra.model + 1), 0u);
    PedRef found;
    ASSERT_TRUE(FindPedOfPerson(1, found));
    EXPECT_EQ(found, ra);
    // The person has a ped already: a second one is refused; the same slot reference may bind again.
    EXPECT_FALSE(BindPersonToPed(rb.poolIndex, rb.generation, rb.model, 1));
    EXPECT_TRUE(BindPersonToPed(ra.poolIndex, ra.generation, ra.model, 1));
    // Binding another person to the slot releases the first.
    ASSERT_TRUE(BindPersonToPed(ra.poolIndex, ra.generation, ra.model, 2));
    // The tie is one to one in both directions, but the two conflicts end differently: a person
    // who already has a ped refuses a second one, while a slot that already has a person gives it
    // up to the newcomer.
    EXPECT_FALSE(IsPersonBound(1));
    EXPECT_EQ(PersonIdOfPed(ra), 2u);
    // Unbinding goes by slot alone, with no generation or model to match, and clears the lookup
    // from person to ped as well.
    UnbindPed(ra.poolIndex);
    EXPECT_FALSE(IsPersonBound(2));
    EXPECT_FALSE(FindPedOfPerson(2, found));
    UnbindPed(77);  // nothing there
    // Repeating a binding, replacing one and unbinding an empty slot must all leave the count in
    // balance. At most one binding existed at a time, and it is gone now.
    EXPECT_EQ(pedRegistry.count, 0u);
}

// Pruning asks whether the slot still holds the ped that was bound, not where that ped stands. A
// move to (50, 50) keeps the binding, while a freed slot, a new occupant on the very same spot or
// a changed model ends it.
TEST_F(PopulationTest, PruneDropsBindingsWhosePedIsGone) {
    struct Case {
        const char* name;
        std::function<void(int)> change;
        // True when the change must cost the person the binding at the next prune.
        bool stale;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](int) {}, false},
        {"moved", [](int p) { fg::MovePed(p, {50, 50, 0}); }, false},
        {"freed", [](int p) { fg::FreePed(p); }, true},
        {"reused on the same spot", [](int p) { fg::ReusePedSlot(p, PedSpec{}); }, true},
        {"other model", [](int p) { fg::PedField<int16_t>(p, fg::ent::Model) = 21; }, true},
    };
    for (const Case& c : cases) {
        // A fresh world per case makes the new record id 1 again, the id that the bind and the
        // check below rely on.
        SetUp();
        const int p = AddStreetPed({1, 1, 0});
        CreatePersonRecord(worldRecord, false);
        const PedRef ref = RefOf(p);
        ASSERT_TRUE(BindPersonToPed(ref.poolIndex, ref.generation, ref.model, 1));
        c.change(p);
        PrunePedRegistry(Pool());
        EXPECT_EQ(IsPersonBound(1), !c.stale) << c.name;
    }
    // A slot beyond the pool's size.
    SetUp();
    CreatePersonRecord(worldRecord, false);
    // Binding receives bare numbers and no pool, so slot 200 is accepted here. The prune does get
    // the pool and has to treat an index beyond its size as a ped that is gone, without reading
    // the slot.
    ASSERT_TRUE(BindPersonToPed(200, 3, 20, 1));
    PrunePedRegistry(Pool());
    EXPECT_FALSE(IsPersonBound(1));
}

// A pool that is not usable: null, without its object or flag array, or of a size outside 1..9999.
struct BrokenPool {
    const char* name;
    // Damages one field of a copied header. The null entry has no function here, so Broken has to
    // test the null flag before it calls this.
    void (*breakIt)(fg::PoolHeader&);
    bool null = false;
};
// The sizes sit just outside the accepted range: 0 and -1 below its lower end of 1, and 10,000 one
// above its upper end of 9,999.
const BrokenPool kBrokenPools[] = {
    {"null", nullptr, true},
    {"no objects", [](fg::PoolHeader& p) { p.objects = 0; }},
    {"no flags", [](fg::PoolHeader& p) { p.flags = 0; }},
    {"no slots", [](fg::PoolHeader& p) { p.size = 0; }},
    {"negative size", [](fg::PoolHeader& p) { p.size = -1; }},
    {"10,000 slots", [](fg::PoolHeader& p) { p.size = 10000; }},
};
// The damage goes into the caller's copy, so the real pool stays intact and can still be read
// after the call under test. The returned pointer refers to that copy, which must therefore
// outlive its use. The cast holds only as long as fg::PoolHeader and HostPool share the same
// layout.
const HostPool* Broken(const BrokenPool& b, fg::PoolHeader& copy) {
    if (b.null) return nullptr;
    copy = *fg::PedPool();
    b.breakIt(copy);
    return reinterpret_cast<const HostPool*>(&copy);
}

TEST_F(PopulationTest, PruneReadsNothingOfAnUnusablePool) {
    for (const BrokenPool& b : kBrokenPools) {
        SetUp();
        const int p = AddStreetPed({1, 1, 0});
        CreatePersonRecord(worldRecord, false);
        const PedRef ref = RefOf(p);
        ASSERT_TRUE(BindPersonToPed(ref.poolIndex, ref.generation, ref.model, 1));
        // Declared inside the loop so that damage from one case does not carry over to the next,
        // and alive until the end of the body because the pool pointer refers to it.
        fg::PoolHeader copy;
        PrunePedRegistry(Broken(b, copy));
        EXPECT_TRUE(IsPersonBound(1)) << b.name;  // nothing known about the ped: the binding stays
        EXPECT_EQ(PersonOf(p), 1u) << b.name;
    }
}

// ---- Binding the street population -----------------------------------------------------------------

TEST_F(PopulationTest, BindsEveryAmbientPedAndNoOther) {
    // The three accepted peds touch the ends of the ranges: types 4 and 23 are the lowest and
    // highest allowed, and 311 is the highest model. The list of others steps just past them with
    // types 3 and 24 and model 312.
    const int a = AddStreetPed({10, 10, 1}, 20, 4);
    const int b = AddStreetPed({20, 10, 1}, 41, 7);
    const int c = AddStreetPed({30, 10, 1}, 311, 23);
    std::vector<int> others;
    // Each ped in this list fails a single condition: another creator, a type or model out of
    // range, no health left, or the reserved mark.
    others.push_back(fg::AddPed([] { PedSpec s; s.creator = 2; return s; }()));
    others.push_back(AddStreetPed({0, 0, 0}, 20, 3));
    others.push_back(AddStreetPed({0, 0, 0}, 20, 24));
    others.push_back(AddStreetPed({0, 0, 0}, 312, 7));
    others.push_back(AddStreetPed({0, 0, 0}, -5, 7));
    others.push_back(fg::AddPed([] { PedSpec s; s.health = 0; return s; }()));
    others.push_back(fg::AddPed([] { PedSpec s; s.reserved = true; return s; }()));
    // Two sources can make a person female, the game's own answer for a model and the plugin's
    // table. Model 41 is set in the first and 311 in the second, and either one suffices; model 20
    // is in neither, so person 1 stays male.
    game().femaleModel[41] = true;
    modelFemaleTable[311] = 1;

    Sync();
    ASSERT_EQ(PersonCount(worldRecord), 3u);
    // Ids come out in the order in which the peds were added, and the rejected peds use up none.
    EXPECT_EQ(PersonOf(a), 1u);
    EXPECT_EQ(PersonOf(b), 2u);
    EXPECT_EQ(PersonOf(c), 3u);
    for (int o : others) EXPECT_EQ(PersonOf(o), 0u) << o;
    EXPECT_EQ(PersonOf(fg::kPlayerSlot), 0u);
    const PersonRecord& rb = Person(2);
    EXPECT_TRUE(rb.hasPresence);
    EXPECT_EQ(rb.model, 41);
    EXPECT_EQ(rb.pedType, 7);
    EXPECT_EQ(rb.position, (Vec3{20, 10, 1}));
    EXPECT_TRUE(rb.isFemale);
    EXPECT_FALSE(Person(1).isFemale);
    EXPECT_TRUE(Person(3).isFemale);
    EXPECT_EQ(saveDirty, 1);
    EXPECT_NE(Log().find("Registered 3 ambient people; total=3\n"), std::string::npos);

    // A second pass finds them all bound: nothing new, nothing logged.
    const std::string log = Log();
    Sync();
    EXPECT_EQ(PersonCount(worldRecord), 3u);
    EXPECT_EQ(Log(), log);
}

TEST_F(PopulationTest, PresenceAndCellsFollowThePeds) {
    const int p = AddStreetPed({10, 10, 0});
    Sync();
    const uint32_t id = PersonOf(p);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(personGrid.cellOf.at(id), (PersonCell{0, 0}));
    struct Move {
        FVec to;
        PersonCell cell;
    };
    // Cells are 128 units wide and coordinates are rounded down, not towards zero. So 300 / 128 =
    // 2.34 gives 2, and -5 gives -1 where truncation would give 0. The borders follow suit: 127.9
    // is still in cell 0, -128 is exactly the start of cell -1, -128.01 falls into -2, and 256
    // opens cell 2.
    for (const Move& m : {Move{{300, -5, 2}, {2, -1}}, Move{{-0.5f, 127.9f, 0}, {-1, 0}}, Move{{-128, -128, 0}, {-1, -1}},
                          Move{{-128.01f, 256, 0}, {-2, 2}}}) {
        fg::MovePed(p, m.to);
        fg::PedField<float>(p, fg::ped::Heading) = 1.25f;
        Sync();
        EXPECT_EQ(Person(id).position, (Vec3{m.to.x, m.to.y, m.to.z}));
        EXPECT_EQ(Person(id).heading, 1.25f);
        EXPECT_EQ(personGrid.cellOf.at(id), m.cell);
        EXPECT_EQ(personGrid.cells.size(), 1u);  // the old cell is gone
    }
    // The game takes the ped back and gives the slot to another one: a new person, the old one free.
    fg::ReusePedSlot(p, [] { PedSpec s; s.position = {5, 5, 0}; return s; }());
    Sync();
    EXPECT_FALSE(IsPersonBound(id));
    // The newcomer has to get a record of its own. The first person is free again but their name
    // was never learned, so they may not be taken over by a ped that happens to appear nearby.
    EXPECT_EQ(PersonOf(p), 2u);
}

TEST_F(PopulationTest, PedsNotMadeByTheStreetAreNotCapturedOnceBound) {
    const int p = AddStreetPed({10, 10, 0});
    Sync();
    // With creator 2 this ped would not have been bound in the first place. A binding made earlier
    // survives the change, but capture stops: the ped moves to (40, 40) while the record stays at
    // (10, 10).
    fg::PedField<uint8_t>(p, fg::ped::Creator) = 2;
    fg::MovePed(p, {40, 40, 0});
    Sync();
    EXPECT_EQ(Person(1).position, (Vec3{10, 10, 0}));
    EXPECT_TRUE(IsPersonBound(1));
}

// ---- Reattachment ------------------------------------------------------------------------------------

struct ReattachCase {
    const char* name;
    std::function<void()> arrange;  // adds persons (the known one first) and peds
    // Whether the first ped must end up as person 1; if not, person 1 must stay without a ped.
    bool reattached;
};

// A match needs a living person whose name is known, the same model, type and area, at most 30
// units of horizontal distance and at most 4 of height. The limits count as inside: from (100,
// 100, 5) to (118, 124, 9) is 18 and 24 across, exactly 30, and 4 up. At 29 units the extra height
// of 5 alone spoils the match.
TEST_F(PopulationTest, ReattachesOnlyAnUnambiguousKnownPerson) {
    // A ped added with only a position matches a person of model 20, type 7 and area 0, so a case
    // that changes one of these on either side tests that property alone.
    const std::vector<ReattachCase> cases = {
        {"same spot", [] { AddSeenPerson({100, 100, 5}, 20, 7, 0, true); AddStreetPed({110, 100, 5}); }, true},
        {"30 units and 4 higher",
         [] { AddSeenPerson({100, 100, 5}, 20, 7, 0, true); AddStreetPed({118, 124, 9}); }, true},
        {"29 units and 5 higher",
         [] { AddSeenPerson({100, 100, 5}, 20, 7, 0, true); AddStreetPed({129, 100, 10}); }, false},
        {"31 units", [] { AddSeenPerson({100, 100, 5}, 20, 7, 0, true); AddStreetPed({131, 100, 5}); }, false},
        {"name unknown", [] { AddSeenPerson({100, 100, 5}, 20, 7, 0, false); AddStreetPed({100, 100, 5}); }, false},
        {"other model", [] { AddSeenPerson({100, 100, 5}, 21, 7, 0, true); AddStreetPed({100, 100, 5}); }, false},
        {"other type", [] { AddSeenPerson({100, 100, 5}, 20, 8, 0, true); AddStreetPed({100, 100, 5}); }, false},
        {"other area", [] { AddSeenPerson({100, 100, 5}, 20, 7, 3, true); AddStreetPed({100, 100, 5}); }, false},
        {"dead",
         [] {
             // Everything else about this person matches, so being dead is the sole reason for the
             // refusal.
             Person(AddSeenPerson({100, 100, 5}, 20, 7, 0, true)).alive = false;
             AddStreetPed({100, 100, 5});
         },
         false},
        {"two known persons match",
         [] {
             AddSeenPerson({100, 100, 5}, 20, 7, 0, true);
             // The ped is 0 units from one person and 10 from the other. The nearer one is not
             // preferred: two possible people mean that neither is taken.
             AddSeenPerson({90, 100, 5}, 20, 7, 0, true);
             AddStreetPed({100, 100, 5});
         },
         false},
        {"a second ped of that kind near the person",
         [] {
             AddSeenPerson({100, 100, 5}, 20, 7, 0, true);
             AddStreetPed({100, 100, 5});
             // This ped is 20 units from the person, so either ped could be the one who left.
             // Uniqueness is required on the side of the peds too.
             AddStreetPed({120, 100, 5});
         },
         false},
        {"a second ped near the ped but far from the person",
         [] {
             AddSeenPerson({100, 100, 5}, 20, 7, 0, true);
             AddStreetPed({125, 100, 5});
             // Rival peds are counted around the person's last position, not around the ped. This
             // one is 20 units from the first ped but 45 from the person, outside the reach of 30,
             // so the first ped remains the sole claimant.
             AddStreetPed({145, 100, 5});
         },
         true},
        {"across a cell border, diagonally",
         [] { AddSeenPerson({120, 120, 5}, 20, 7, 0, true); AddStreetPed({140, 140, 5}); }, true},
        {"across the cell border at the origin",
         [] { AddSeenPerson({-10, -10, 5}, 20, 7, 0, true); AddStreetPed({10, 10, 5}); }, true},
        {"two known persons match, in different cells",
         [] {
             AddSeenPerson({100, 100, 5}, 20, 7, 0, true);
             // With cells of 128 units, x = 100 lies in cell 0 and x = 135 in cell 1, while the
             // ped at 118 is 18 and 17 units from them. A search confined to the ped's own cell
             // would miss the second person and reattach wrongly.
             AddSeenPerson({135, 100, 5}, 20, 7, 0, true);
             AddStreetPed({118, 100, 5});
         },
         false},
        {"a ped of another model near the person",
         [] {
             AddSeenPerson({100, 100, 5}, 20, 7, 0, true);
             AddStreetPed({100, 100, 5});
             // Model 22 could not be this person, so the ped does not count as a rival claimant,
             // although it stands only 5 units away.
             AddStreetPed({105, 100, 5}, 22);
         },
         true},
    };
    for (const ReattachCase& c : cases) {
        SetUp();
        c.arrange();
        Sync();
        const int first = 1;  // the first ped after the player
        // The arrange step adds the known person first, so that person is id 1. A refused ped
        // still gets a person, just under another id.
        EXPECT_EQ(PersonOf(first) == 1, c.reattached) << c.name;
        EXPECT_EQ(Log().find("Reattached known contact id=1\n") != std::string::npos, c.reattached) << c.name;
        if (!c.reattached) {
            // Checked apart from the first ped, because in the cases with several peds one of the
            // others might have taken the person instead.
            EXPECT_FALSE(IsPersonBound(1)) << c.name;
        }
    }
}

TEST_F(PopulationTest, KnownPersonWhosePedLeftComesBackByReattachment) {
    const int p = AddStreetPed({100, 100, 5});
    Sync();
    Person(1).disclosures = kDisclosureName;  // learned while bound, as a conversation does
    Sync();
    fg::FreePed(p);
    Sync();
    EXPECT_FALSE(IsPersonBound(1));
    // The new ped is 10 and 5 units off, about 11.2 in all, and 1 higher, well within reach of the
    // last captured position.
    const int q = AddStreetPed({110, 105, 6});
    Sync();
    EXPECT_EQ(PersonOf(q), 1u);
    EXPECT_EQ(PersonCount(worldRecord), 1u);
    // A person bound elsewhere is not a candidate.
    const int r = AddStreetPed({100, 100, 5});
    Sync();
    // Person 1 now stands at (110, 105, 6), about 11.2 units from this ped, with the same model
    // and type and a known name. Being bound already is what rules that person out, so a new
    // record is made.
    EXPECT_EQ(PersonOf(r), 2u);
}

TEST_F(PopulationTest, ANameLearnedWithoutAPedCountsAtTheNextPass) {
    // Two persons the pass has seen, neither known yet; both lose their peds.
    const int a = AddStreetPed({100, 100, 5});
    // Model 30 and a distant position keep this person and the first one from being taken for each
    // other.
    const int b = AddStreetPed({-300, 40, 2}, 30);
    AddStreetPed({-500, 0, 0}, 31);  // a ped that keeps every pass busy
    Sync();
    const uint32_t first = PersonOf(a), second = PersonOf(b);
    fg::FreePed(a);
    fg::FreePed(b);
    Sync();
    // A name learned while the person has no ped (news, a message), behind the pass's back.
    Person(first).disclosures = kDisclosureName;
    // The name was set straight in the record with no call to InvalidatePopulationIndex. The pass
    // has to notice by itself once 250 ticks have gone by.
    sys.clock.ticks += 250;
    const int back = AddStreetPed({110, 95, 6});
    Sync();
    EXPECT_EQ(PersonOf(back), first);
    EXPECT_NE(Log().find("Reattached known contact id=" + std::to_string(first) + "\n"), std::string::npos);
    // The other one learned a pass later, after a new ped was already seen near it.
    sys.clock.ticks += 250;
    // Only 10 units from where the second person was last seen and of the right model, but the
    // name is still unknown at this pass, so the ped gets a new record.
    const int stranger = AddStreetPed({-290, 40, 2}, 30);
    Sync();
    EXPECT_NE(PersonOf(stranger), second);
    Person(second).disclosures = kDisclosureName;
    sys.clock.ticks += 250;
    // About 7.1 units from the person's last position. The stranger still stands nearby with the
    // same model, yet it has a person of its own and so does not make the match ambiguous.
    const int returning = AddStreetPed({-305, 45, 2}, 30);
    Sync();
    EXPECT_EQ(PersonOf(returning), second);
    // The first two people, the ped that keeps the pass busy and the stranger make four. The two
    // returns must not have added any.
    EXPECT_EQ(PersonCount(worldRecord), 4u);
}

// ---- Recycling ---------------------------------------------------------------------------------------

MailRecord Mail(uint32_t from, uint32_t subject) {
    // The fixed id 1 cannot clash, because each case that uses this helper puts a single message
    // into a fresh world.
    MailRecord mail;
    mail.id = 1;
    mail.from = from;
    mail.subject = subject;
    mail.text = "x";
    return mail;
}

// Fills up to the count rather than adding that many, so ids run from 1 to count without gaps. The
// new records are blank and thus free for recycling, which is why the tests mark them in use right
// afterwards.
void FillWorld(uint32_t count) {
    while (PersonCount(worldRecord) < count) CreatePersonRecord(worldRecord, false);
}

TEST_F(PopulationTest, SocialStateClearedBehindThePassIsRecycledWithinThirtySeconds) {
    FillWorld(12000);
    // One meeting is enough to protect a record from recycling. Marking them all first lets a test
    // choose exactly which ones are free by setting the field back to 0.
    for (uint32_t id = 1; id <= 12000; ++id) Person(id).timesMet = 1;
    const int first = AddStreetPed({0, 10, 0});
    Sync();  // nothing to recycle: a new record
    ASSERT_EQ(PersonOf(first), 12001u);
    Person(12001).timesMet = 1;
    Person(5).timesMet = 0;  // behind the pass's back
    // The full 30,000 ticks are the longest the pass may go without noticing a change that nobody
    // reported to it.
    sys.clock.ticks += 30000;
    const int second = AddStreetPed({0, 20, 0});
    Sync();
    EXPECT_EQ(PersonOf(second), 5u);
    // Told at once, the pass sees it at once.
    Person(7).timesMet = 0;
    // The clock stands still between this change and the next pass, so it is this call alone that
    // makes record 7 visible as free.
    InvalidatePopulationIndex();
    const int third = AddStreetPed({0, 30, 0});
    Sync();
    EXPECT_EQ(PersonOf(third), 7u);
}

TEST_F(PopulationTest, From12000RecordsNewPedsRecycleFromTheCursor) {
    FillWorld(11999);
    for (uint32_t id = 1; id <= 11999; ++id) Person(id).timesMet = 1;  // nothing recyclable yet
    // Record 12,000 is created; from then on a new ped recycles.
    const int a = AddStreetPed({0, 10, 0});
    // With 11,999 records the world is still one short of the point where recycling begins, so
    // this ped gets a new record.
    Sync();
    EXPECT_EQ(PersonOf(a), 12000u);
    Person(12000).timesMet = 1;

    // Clean records at 5, 7, 9 and 11999; the cursor sits at index 8 (id 9).
    for (uint32_t id : {5u, 7u, 9u, 11999u}) Person(id).timesMet = 0;
    worldRecord.recycleCursor = 8;
    InvalidatePopulationIndex();
    std::vector<int> peds;
    // Five peds meet four free records, so the last one shows what happens when the search runs
    // dry.
    for (int i = 0; i < 5; ++i) peds.push_back(AddStreetPed({static_cast<float>(i * 3), 20, 0}));
    Sync();
    EXPECT_EQ(PersonOf(peds[0]), 9u);
    EXPECT_EQ(PersonOf(peds[1]), 11999u);
    EXPECT_EQ(PersonOf(peds[2]), 5u);  // wrapped around
    EXPECT_EQ(PersonOf(peds[3]), 7u);
    EXPECT_EQ(PersonOf(peds[4]), 12001u);  // nothing left to recycle: a new record
    // The cursor is the zero-based index just after the last record taken. It goes from 8 to 9 for
    // id 9, to 11999 for id 11999, wraps round to 5 for id 5 and ends at 7 for id 7. The fruitless
    // search for the fifth ped leaves it there.
    EXPECT_EQ(worldRecord.recycleCursor, 7u);
    // The message counts newly created records, not recycled ones: one, although five peds got a
    // person.
    EXPECT_NE(Log().find("Registered 1 ambient people; total=12001\n"), std::string::npos);
}

TEST_F(PopulationTest, WhatKeepsARecordFromBeingRecycled) {
    struct Case {
        const char* name;
        std::function<void(uint32_t id)> apply;  // to the record that would otherwise be taken
    };
    // Builds a change that sets a single field of the record. Member and value are captured by
    // copy because the returned function is called long after this one has ended.
    auto field = [](auto member, auto value) {
        return [member, value](uint32_t id) { Person(id).*member = value; };
    };
    // A single trace of social life is enough to protect a record, whether it is stored in the
    // record itself or elsewhere and merely refers to its id. Affinity is tried at -1 because a
    // bad opinion has to count as much as a good one. A new field that should protect records
    // needs an entry here.
    const std::vector<Case> cases = {
        {"familyOrigin", field(&PersonRecord::familyOrigin, 3u)},
        {"familyRole", field(&PersonRecord::familyRole, FamilyRole::Child)},
        {"timesMet", field(&PersonRecord::timesMet, 1u)},
        {"disclosures", field(&PersonRecord::disclosures, kDisclosureAge)},
        {"affinity", field(&PersonRecord::affinity, -1)},
        {"anger", field(&PersonRecord::anger, 1u)},
        {"encounters", field(&PersonRecord::encounters, 1u)},
        {"lastResult", field(&PersonRecord::lastResult, ReplyResult::Refused)},
        {"talks", field(&PersonRecord::talks, 1u)},
        {"meetings", field(&PersonRecord::meetings, 1u)},
        {"batteryHelps", field(&PersonRecord::batteryHelps, 1u)},
        {"lastInteraction", field(&PersonRecord::lastInteraction, InteractionKind::Job)},
        {"isContact", field(&PersonRecord::isContact, true)},
        {"robbed", field(&PersonRecord::robbed, 1u)},
        {"helpsGiven", field(&PersonRecord::helpsGiven, 4u)},
        {"grudge", field(&PersonRecord::grudge, 1u)},
        {"newsSubject", field(&PersonRecord::newsSubject, 2u)},
        {"newsKind", field(&PersonRecord::newsKind, NewsKind::Helped)},
        {"provocations", field(&PersonRecord::provocations, 1u)},
        {"blocked", field(&PersonRecord::blocked, 1u)},
        {"feud", field(&PersonRecord::feud, 1u)},
        {"romanceStage", field(&PersonRecord::romanceStage, 1u)},
        {"goodDates", field(&PersonRecord::goodDates, 1u)},
        {"homeVisits", field(&PersonRecord::homeVisits, 1u)},
        {"childStage", field(&PersonRecord::childStage, ChildStage::Expecting)},
        {"a connection", [](uint32_t id) { worldRecord.connections.push_back({1, id, ConnectionKind::Friend}); }},
        {"an appointment", [](uint32_t id) { worldRecord.appointments.push_back(Appointment{id}); }},
        {"a message from it", [](uint32_t id) { worldRecord.mail.push_back(Mail(id, 0)); }},
        {"a message about it", [](uint32_t id) { worldRecord.mail.push_back(Mail(2, id)); }},
        {"another's family origin", [](uint32_t id) { Person(3).familyOrigin = id; }},
        {"another's news", [](uint32_t id) { Person(3).newsSubject = id; }},
        {"bound",
         [](uint32_t id) {
             // This ped holds record 10 from before the pass, so the ped added later has to look
             // for another record.
             const PedRef r = RefOf(AddStreetPed({0, 90, 0}));
             BindPersonToPed(r.poolIndex, r.generation, r.model, id);
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        FillWorld(12000);
        for (uint32_t id = 1; id <= 12000; ++id) Person(id).timesMet = 1;
        // Records 10 and 11 are both free, and cursor 9 is the index of id 10. Without the change
        // under test, id 10 would be taken, so getting 11 proves that the change was respected.
        Person(10).timesMet = 0;  // the one clean record in the way
        Person(11).timesMet = 0;
        worldRecord.recycleCursor = 9;
        c.apply(10);
        const int p = AddStreetPed({0, 10, 0});
        Sync();
        EXPECT_EQ(PersonOf(p), 11u) << c.name;
        // Id 11 has index 10, so the cursor has moved to 11.
        EXPECT_EQ(worldRecord.recycleCursor, 11u) << c.name;
        // The plain search of the world record agrees.
        worldRecord.recycleCursor = 9;
        // Record 11 is now bound to the new ped, and the search below skips bound people. Once
        // released it is free again, because the presence written by the pass does not protect a
        // record.
        UnbindPed(static_cast<uint32_t>(p));
        EXPECT_EQ(FindRecyclableIdentity(worldRecord, IsPersonBound), 11u) << c.name;
    }
}

TEST_F(PopulationTest, RecycledRecordStartsOverAndForgetsItsPast) {
    FillWorld(12000);
    for (uint32_t id = 1; id <= 12000; ++id) Person(id).timesMet = 1;
    PersonRecord& old = Person(42);
    old.timesMet = 0;
    old.hasPresence = true;
    old.model = 50;
    old.pedType = 9;
    old.position = {900, 900, 10};
    old.health = 3;
    old.area = 4;
    // Being dead does not protect a record either, and the next owner must start out alive.
    old.alive = false;
    old.hasRoutine = true;  // routine, message-day and outing fields do not keep a record
    old.homePoint = {1, 2, 3};
    old.lastDailyMessageDay = 8;
    old.goodOutings = 2;
    old.memoryFlags = 0x10;
    old.busyUntilMinute = 99;
    old.isFemale = true;
    // The position was written directly, so the grid has to be told. (900, 900) lies in cell (7,
    // 7), since 900 / 128 = 7.03.
    UpdatePersonCell(old);
    // Three places outside the record also remember people by id. If recycling left them alone,
    // the new person would inherit the old one's retry time, spawn mark and reunion.
    restoreProcess.restoreRetryAt[42] = 123;
    restoreSession.spawnedPersons.insert(42);
    restoreProcess.reunionPersonId = 42;

    const int p = AddStreetPed({10, -20, 2}, 20, 5);
    Sync();
    ASSERT_EQ(PersonOf(p), 42u);
    // Starts from a default record and sets only what the new ped supplies, so comparing whole
    // records catches any leftover of the old person, including fields not named here.
    PersonRecord expected;
    expected.id = 42;
    expected.isFemale = false;
    expected.model = 20;
    expected.pedType = 5;
    expected.position = {10, -20, 2};
    expected.hasPresence = true;
    // The household kind is not left at its default but worked out afresh for the id.
    expected.householdKind = NewHouseholdKind(42);
    EXPECT_EQ(Person(42), expected);
    EXPECT_EQ(restoreProcess.restoreRetryAt.count(42), 0u);
    EXPECT_EQ(restoreSession.spawnedPersons.count(42), 0u);
    EXPECT_EQ(restoreProcess.reunionPersonId, 0u);
    EXPECT_EQ(personGrid.cellOf.at(42), (PersonCell{0, -1}));
    // The old person was alone in that cell, so the cell itself has to go, not just its entry.
    EXPECT_EQ(personGrid.cells.count(PackPersonCell({7, 7})), 0u);
}

TEST_F(PopulationTest, FullWorldLeavesPedsWithoutPersonUntilOneIsFree) {
    FillWorld(kMaxPersons);
    for (PersonRecord& r : worldRecord.persons) r.timesMet = 1;
    Person(500).timesMet = 0;  // a clean stranger, on the street now
    const PedRef held = RefOf(AddStreetPed({0, 50, 0}));
    // Bound by hand before the first pass. The record is clean, and the binding is what keeps it
    // from being handed to the waiting ped.
    ASSERT_TRUE(BindPersonToPed(held.poolIndex, held.generation, held.model, 500));
    const int waiting = AddStreetPed({0, 60, 0});
    // Several passes show that a failed search has no creeping effect: no record beyond the limit
    // and no log line.
    for (int i = 0; i < 3; ++i) Sync();
    EXPECT_EQ(PersonOf(waiting), 0u);
    EXPECT_EQ(PersonCount(worldRecord), kMaxPersons);
    EXPECT_EQ(Log().find("Registered"), std::string::npos);
    // The stranger's ped leaves: its record is free for the waiting ped at the next pass.
    fg::FreePed(static_cast<int>(held.poolIndex));
    // One pass is enough, which requires that the binding of the departed ped is dropped before
    // records are sought for peds without one.
    Sync();
    EXPECT_EQ(PersonOf(waiting), 500u);
}

TEST_F(PopulationTest, RecyclingAgreesWithThePlainSearchOnRandomWorlds) {
    // The seed is fixed, so the same worlds come up on each run and a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        SetUp();
        FillWorld(12000 + rng() % 50);
        const uint32_t count = PersonCount(worldRecord);
        for (uint32_t id = 1; id <= count; ++id) {
            // Of 100 rolls, 85 give the record a talk, 3 a connection and 2 make it the subject of
            // someone's news. The remaining 10 leave it alone, so about a tenth of the world,
            // slightly less because news also protects its holder, stays free.
            const uint32_t roll = rng() % 100;
            if (roll < 85) Person(id).talks = 1;
            else if (roll < 88) worldRecord.connections.push_back({1, id, ConnectionKind::Friend});
            else if (roll < 90) Person(1 + rng() % count).newsSubject = id;
        }
        worldRecord.recycleCursor = rng() % count;
        // Copied before the pass, cursor included, so that the plain search can replay the same
        // choices from the same starting point.
        WorldRecord copy = worldRecord;
        std::vector<int> peds;
        for (int i = 0; i < 40; ++i) peds.push_back(AddStreetPed({static_cast<float>(i), 0, 0}));
        Sync();
        for (int p : peds) {
            // The copy has no bindings, so nothing is reported as bound here. Records handed out
            // are marked by a talk below instead, which excludes them from the next search just as
            // well.
            const uint32_t expected = FindRecyclableIdentity(copy, [](uint32_t) { return false; });
            const uint32_t got = PersonOf(p);
            if (expected == 0) {
                // With no free record left, the pass must have created one, and its id lies above
                // the former count.
                EXPECT_GT(got, count) << round;
            } else {
                EXPECT_EQ(got, expected) << round;
                copy.persons[expected - 1].talks = 1;  // taken
            }
        }
        // Choosing the same records is not enough. The cursor must end in the same place too, or
        // later passes would drift away from the plain search.
        EXPECT_EQ(worldRecord.recycleCursor, copy.recycleCursor) << round;
    }
}

// ---- Capture and death ---------------------------------------------------------------------------------

// Every field of the presence comes from the ped, each from its own place, and nothing else of the
// record changes.
TEST_F(PopulationTest, CaptureWritesThePedsPresence) {
    // Position, type, model and area all get distinct values, so a field read from the wrong place
    // shows up. The fractions can be held exactly in a float, which makes comparing for equality
    // sound.
    const int p = AddStreetPed({-12.5f, 300.25f, 7.5f}, 41, 9, 5);
    fg::PedField<float>(p, fg::ped::Heading) = -2.75f;
    fg::PedField<float>(p, fg::ped::Health) = 63.5f;
    game().femaleModel[41] = true;
    PersonRecord& r = CreatePersonRecord(worldRecord, false);
    r.timesMet = 3;
    r.disclosures = kDisclosureName;
    // The expectation begins as a copy of the record, so the meeting and the known name must come
    // through the capture untouched.
    PersonRecord expected = r;
    expected.isFemale = true;
    expected.position = {-12.5f, 300.25f, 7.5f};
    expected.heading = -2.75f;
    expected.alive = true;
    expected.pedType = 9;
    expected.model = 41;
    expected.health = 63.5f;
    expected.area = 5;
    expected.hasPresence = true;
    CapturePedState(r, Ped(p));
    EXPECT_EQ(r, expected);
    // Capture also places the person in the grid: -12.5 rounds down to cell -1, and 300.25 / 128 =
    // 2.35 gives cell 2.
    EXPECT_EQ(personGrid.cellOf.at(r.id), (PersonCell{-1, 2}));
    // The ped steps outdoors and is hurt: the record follows, area and health included.
    fg::PedField<uint8_t>(p, fg::ent::Area) = 0;
    fg::PedField<float>(p, fg::ped::Health) = 20000;  // clamped to the top
    CapturePedState(r, Ped(p));
    EXPECT_EQ(r.area, 0u);
    EXPECT_EQ(r.health, 10000.0f);
}

TEST_F(PopulationTest, CaptureRejectsValuesOutOfRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(int)> change;
        bool taken;
    };
    // The position limits themselves are already outside: 30,000 for x and y in either direction
    // and 10,000 for z. Models must stay below 312 and types between 4 and 23. Health is treated
    // differently: too high a value is cut to 10,000, and only one that is not a number rejects
    // the ped.
    const std::vector<Case> cases = {
        {"sound", [](int) {}, true},
        {"x not finite", [nan](int p) { fg::MovePed(p, {nan, 0, 0}); }, false},
        {"x at the edge", [](int p) { fg::MovePed(p, {30000, 0, 0}); }, false},
        {"y at the edge", [](int p) { fg::MovePed(p, {0, -30000, 0}); }, false},
        {"z at the edge", [](int p) { fg::MovePed(p, {0, 0, 10000}); }, false},
        {"heading not finite", [inf](int p) { fg::PedField<float>(p, fg::ped::Heading) = inf; }, false},
        {"health not a number", [nan](int p) { fg::PedField<float>(p, fg::ped::Health) = nan; }, false},
        {"health above the top is clamped", [](int p) { fg::PedField<float>(p, fg::ped::Health) = 20000; }, true},
        {"model 312", [](int p) { fg::PedField<int16_t>(p, fg::ent::Model) = 312; }, false},
        {"model negative", [](int p) { fg::PedField<int16_t>(p, fg::ent::Model) = -1; }, false},
        {"ped type 3", [](int p) { fg::PedField<uint32_t>(p, fg::ped::Type) = 3; }, false},
        {"ped type 24", [](int p) { fg::PedField<uint32_t>(p, fg::ped::Type) = 24; }, false},
    };
    for (const Case& c : cases) {
        SetUp();
        const int p = AddStreetPed({1, 2, 3});
        PersonRecord& r = CreatePersonRecord(worldRecord, false);
        c.change(p);
        CapturePedState(r, Ped(p));
        EXPECT_EQ(r.hasPresence, c.taken) << c.name;
        // A rejected capture must not ask for a save either. Creating the record does not set the
        // flag, so a 1 here comes from the capture.
        EXPECT_EQ(saveDirty, c.taken ? 1 : 0) << c.name;
        if (c.taken) {
            EXPECT_LE(r.health, 10000.0f) << c.name;
        }
    }
}

struct DeathTest : PopulationTest {
    uint32_t victim = 0;
    int ped = -1;
    // The pass creates and binds the victim first, and the name is added afterwards. Knowing the
    // name decides whether the family learns whom to blame.
    void Arrange(bool known) {
        ped = AddStreetPed({10, 10, 0});
        Sync();
        victim = PersonOf(ped);
        if (known) Person(victim).disclosures = kDisclosureName;
    }
    // The pass judges a death by what the ped's memory holds at that moment, so health and damager
    // are both written before Sync. The damager is the address of a ped or vehicle, or 0 for none.
    void Kill(uint32_t damager) {
        fg::PedField<float>(ped, fg::ped::Health) = 0;
        fg::PedField<uint32_t>(ped, fg::ped::LastDamager) = damager;
        Sync();
    }
};

TEST_F(DeathTest, KilledByThePlayerTurnsTheFamilyAgainstHim) {
    Arrange(true);
    const uint32_t mother = AddSeenPerson({300, 300, 0});
    const uint32_t friendId = AddSeenPerson({300, 300, 0});
    const uint32_t rival = AddSeenPerson({300, 300, 0});
    const uint32_t deadSibling = AddSeenPerson({300, 300, 0});
    Person(deadSibling).alive = false;
    // The victim comes first in each connection and the kind says what the other person is to
    // them. The four cover living kin, a friend, a rival and kin who is already dead.
    worldRecord.connections = {{victim, mother, ConnectionKind::Mother},
                               {victim, friendId, ConnectionKind::Friend},
                               {victim, rival, ConnectionKind::Rival},
                               {victim, deadSibling, ConnectionKind::Sibling}};
    Kill(fg::PedAddress(fg::kPlayerSlot));
    EXPECT_FALSE(Person(victim).alive);
    const PersonRecord& m = Person(mother);
    // Living kin go to the extreme at once: a feud, a block, affinity at -100, and grudge and
    // anger at 100.
    EXPECT_EQ(m.feud, 1u);
    EXPECT_EQ(m.blocked, 1u);
    EXPECT_EQ(m.affinity, -100);
    EXPECT_EQ(m.grudge, 100u);
    EXPECT_EQ(m.anger, 100u);
    EXPECT_EQ(Person(friendId).feud, 0u);
    EXPECT_EQ(Person(friendId).affinity, -25);  // the news still reaches the friend
    EXPECT_EQ(Person(rival).feud, 0u);
    // The rival warms to the player by 12, where the friend cools by 25. Neither is family, so no
    // feud starts with them.
    EXPECT_EQ(Person(rival).affinity, 12);
    // A sibling would join the feud, but the dead are passed over.
    EXPECT_EQ(Person(deadSibling).feud, 0u);
    EXPECT_EQ(worldRecord.honor, -8);
    EXPECT_EQ(notice.text, TranslateFormat("FEUD_START", GetFamily(Person(victim))[FamilyRole::Self].name));
    // A dead person does not come back to life.
    fg::PedField<float>(ped, fg::ped::Health) = 100;
    Sync();
    EXPECT_FALSE(Person(victim).alive);
    // The same death must not be charged twice: honor stays at -8 although the ped showed health
    // again.
    EXPECT_EQ(worldRecord.honor, -8);
}

TEST_F(DeathTest, KilledByThePlayersCarCounts) {
    Arrange(false);
    const int car = fg::AddVehicle(fg::VehicleSpec{});
    // The damager below is the car's address, not the player's. Blame reaches the player through
    // the driver's seat.
    fg::SetDriver(car, fg::kPlayerSlot);
    Kill(fg::VehicleAddress(car));
    EXPECT_EQ(worldRecord.honor, -8);
    EXPECT_EQ(notice.endTick, 0u);  // the name was unknown: no family feud
}

TEST_F(DeathTest, OtherDeathsHaveNoConsequences) {
    Arrange(true);
    const uint32_t mother = AddSeenPerson({300, 300, 0});
    worldRecord.connections = {{victim, mother, ConnectionKind::Mother}};
    // Another living ped does the killing. The victim is still recorded as dead, but neither honor
    // nor the mother's feelings may change, although the name is known and she is family.
    const int stranger = AddStreetPed({200, 200, 0}, 30);
    Kill(fg::PedAddress(stranger));
    EXPECT_FALSE(Person(victim).alive);
    EXPECT_EQ(worldRecord.honor, 0);
    EXPECT_EQ(Person(mother).feud, 0u);
    EXPECT_EQ(Person(mother).affinity, 0);
    // Neither does a death with no damager while the player is on foot.
    SetUp();
    Arrange(false);
    Kill(0);
    EXPECT_FALSE(Person(victim).alive);
    EXPECT_EQ(worldRecord.honor, 0);
}

// ---- Candidates for an ambush --------------------------------------------------------------------------

TEST_F(PopulationTest, CandidatePedsNearestFirstAndFiltered) {
    fg::MovePed(fg::kPlayerSlot, {0, 0, 0});
    fg::SetCameraPosition({0, -50, 2});
    // The expected order follows distance from the player at the origin: 8, then about 12.4 for
    // (3, 12), 15 for the talker and 20. The other peds each fail one test, such as 2 units being
    // below the minimum of 4 and 40 above the maximum of 25.
    const int far = AddStreetPed({0, 20, 0}, 20, 4);
    const int nearest = AddStreetPed({0, 8, 0}, 20, 5);
    const int middle = AddStreetPed({3, 12, 0}, 20, 21);
    const int tooNear = AddStreetPed({0, 2, 0}, 20, 4);
    const int tooFar = AddStreetPed({0, 40, 0}, 20, 4);
    const int worker = AddStreetPed({1, 9, 0}, 20, 7);
    const int armed = AddStreetPed({1, 10, 0}, 20, 4);
    // The weapon sits in the slot with index 2, so the search has to look beyond the first slot.
    fg::PedField<uint32_t>(armed, fg::ped::Weapons + 2 * fg::ped::WeaponStride) = 22;
    const int indoors = AddStreetPed({1, 11, 0}, 20, 4, 2);
    const int taken = AddStreetPed({2, 11, 0}, 20, 4);
    fg::SetPrimaryTaskSlot(taken, 3, fg::MakeTask(1));
    const int contact = AddStreetPed({2, 13, 0}, 20, 4);
    const int hidden = AddStreetPed({-2, 14, 0}, 20, 20);
    // Blocks the line of sight to the hidden ped alone, recognised by its coordinates, which a
    // float holds exactly.
    game().lineClear = [&](FVec, FVec to, int32_t) { return !(to.x == -2 && to.y == 14); };
    CreatePersonRecord(worldRecord, false).isContact = true;
    const PedRef rc = RefOf(contact);
    BindPersonToPed(rc.poolIndex, rc.generation, rc.model, 1);
    const int talker = AddStreetPed({0, 15, 0}, 20, 20);  // type 20 is taken, but cannot talk

    std::vector<PedRef> out;
    // The limits are 4 and 25 units. The last argument asks for peds that can talk: false here,
    // and true further down, where the ped of type 20 drops out.
    FindCandidatePeds(out, Pool(), Player(), 4, 25, false);
    std::vector<uint32_t> slots;
    for (const PedRef& r : out) slots.push_back(r.poolIndex);
    const std::vector<uint32_t> expected = {uint32_t(nearest), uint32_t(middle), uint32_t(talker), uint32_t(far)};
    EXPECT_EQ(slots, expected);
    // The list still holds the earlier result. The search has to replace its contents, not add to
    // them.
    FindCandidatePeds(out, Pool(), Player(), 4, 25, true);
    slots.clear();
    for (const PedRef& r : out) slots.push_back(r.poolIndex);
    EXPECT_EQ(slots, (std::vector<uint32_t>{uint32_t(nearest), uint32_t(middle), uint32_t(far)}));
    (void)tooNear, (void)tooFar, (void)worker, (void)indoors, (void)hidden;
}

// Each check of the ambush search on its own: one ped that passes every other one, at 10 units in
// front of the camera.
TEST_F(PopulationTest, CandidatePedChecks) {
    struct Case {
        const char* name;
        std::function<void(int p)> change;
        bool candidate;
    };
    // The lambda must return nothing, because ASSERT_TRUE leaves the enclosing function with a
    // plain return when it fails.
    auto bindTo = [](int p, bool contact, uint32_t feud) {
        PersonRecord& r = CreatePersonRecord(worldRecord, false);
        r.isContact = contact;
        if (contact) r.disclosures = kDisclosureName;
        r.feud = feud;
        const PedRef ref = RefOf(p);
        ASSERT_TRUE(BindPersonToPed(ref.poolIndex, ref.generation, ref.model, r.id));
    };
    // A binding alone does not rule a ped out; being a contact or in a feud does. Both distance
    // limits count as inside, so 4 and 25 units pass. Health must be above zero, however little,
    // and a weapon counts in a slot as late as index 12, while type 1, the fists, does not.
    const std::vector<Case> cases = {
        {"free and unbound", [](int) {}, true},
        {"bound to a stranger", [&](int p) { bindTo(p, false, 0); }, true},
        {"bound to a contact", [&](int p) { bindTo(p, true, 0); }, false},
        {"bound to a person in a feud", [&](int p) { bindTo(p, false, 1); }, false},
        {"driving a car", [](int p) { fg::SetDriver(fg::AddVehicle(fg::VehicleSpec{}), p); }, false},
        {"a passenger", [](int p) { fg::SetPassenger(fg::AddVehicle(fg::VehicleSpec{}), 1, p); }, false},
        {"busy with a task of its own", [](int p) { fg::SetPrimaryTaskSlot(p, 2, fg::MakeTask(1)); }, false},
        {"the game's conversation partner",
         [](int p) {
             // Both values are needed: a conversation must be running and its partner must be this
             // ped. The next case leaves the conversation running but points at another ped, and
             // the candidate stays.
             fg::Mem<int32_t>(fg::at::TalkActive) = 1;
             fg::Mem<uint32_t>(fg::at::TalkPartner) = fg::PedAddress(p);
         },
         false},
        {"a conversation of the game with someone else",
         [](int) {
             fg::Mem<int32_t>(fg::at::TalkActive) = 1;
             fg::Mem<uint32_t>(fg::at::TalkPartner) = fg::PedAddress(fg::kPlayerSlot);
         },
         true},
        {"dead", [](int p) { fg::PedField<float>(p, fg::ped::Health) = 0; }, false},
        {"health below zero", [](int p) { fg::PedField<float>(p, fg::ped::Health) = -5; }, false},
        {"barely alive", [](int p) { fg::PedField<float>(p, fg::ped::Health) = 0.01f; }, true},
        {"no weapon but fists", [](int p) { fg::PedField<uint32_t>(p, fg::ped::Weapons + 0 * fg::ped::WeaponStride) = 1; }, true},
        {"a weapon of type 39", [](int p) { fg::PedField<uint32_t>(p, fg::ped::Weapons + 12 * fg::ped::WeaponStride) = 39; }, false},
        {"at the near limit", [](int p) { fg::MovePed(p, {0, 4, 0}); }, true},
        {"at the far limit", [](int p) { fg::MovePed(p, {0, 25, 0}); }, true},
    };
    for (const Case& c : cases) {
        SetUp();
        fg::MovePed(fg::kPlayerSlot, {0, 0, 0});
        fg::SetCameraPosition({0, -50, 2});
        const int p = AddStreetPed({0, 10, 0}, 20, 4);
        c.change(p);
        std::vector<PedRef> out;
        FindCandidatePeds(out, Pool(), Player(), 4, 25, false);
        EXPECT_EQ(out.size(), c.candidate ? 1u : 0u) << c.name;
        // The size is tested again because EXPECT_EQ carries on after a failure, and reading the
        // first element of an empty list would be undefined.
        if (c.candidate && out.size() == 1) {
            EXPECT_EQ(out[0], RefOf(p)) << c.name;
        }
    }
}

TEST_F(PopulationTest, CandidatePedsFromAnUnusablePoolAreNone) {
    for (const BrokenPool& b : kBrokenPools) {
        SetUp();
        fg::MovePed(fg::kPlayerSlot, {0, 0, 0});
        fg::SetCameraPosition({0, -50, 2});
        AddStreetPed({0, 8, 0}, 20, 4);  // a candidate in the sound pool
        // The list starts with one meaningless reference, so both searches have to deal with old
        // contents.
        std::vector<PedRef> out = {PedRef{}};
        FindCandidatePeds(out, Pool(), Player(), 4, 25, false);
        // Shows that the ped is found in the sound pool. Without this, an empty result below could
        // come from a faulty arrangement and prove nothing.
        ASSERT_EQ(out.size(), 1u) << b.name;
        fg::PoolHeader copy;
        FindCandidatePeds(out, Broken(b, copy), Player(), 4, 25, false);
        // An unusable pool must also clear the list. Leaving the earlier reference in it would
        // pass off an old result as a current candidate.
        EXPECT_TRUE(out.empty()) << b.name;
    }
}

}  // namespace
