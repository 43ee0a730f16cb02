// The romance predicates and the child's name that the phone, the outings and the LIFE layer share.
#include <gtest/gtest.h>

#include "plugin/population/world.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/life_offers.h"
#include "tests/support/plugin_state.h"

namespace {

struct LifeOffersTest : testing::Test {
    void SetUp() override { ResetPluginState(); }
    void TearDown() override { ResetPluginState(); }
    // A woman of her own household (no spouse in her family), alive and not blocked.
    PersonRecord& Candidate() {
        PersonRecord& r = CreatePersonRecord(worldRecord, true);
        r.householdKind = HouseholdKind::Single;
        return r;
    }
};

}  // namespace

TEST_F(LifeOffersTest, ARomanceCandidateIsAWomanOfHerOwnWithoutASpouse) {
    struct Case {
        const char* name;
        void (*change)(PersonRecord&);
        bool candidate;
    };
    const Case cases[] = {
        {"single woman", [](PersonRecord&) {}, true},
        {"no spouse in a family without one", [](PersonRecord& r) { r.householdKind = HouseholdKind::NoSpouse; }, true},
        {"a man", [](PersonRecord& r) { r.isFemale = false; }, false},
        {"a generated relative",
         [](PersonRecord& r) {
             r.familyOrigin = 1;
             r.familyRole = FamilyRole::Sibling;
         },
         false},
        {"a spouse in her family", [](PersonRecord& r) { r.householdKind = HouseholdKind::Family; }, false},
        {"dead", [](PersonRecord& r) { r.alive = false; }, false},
        {"blocked", [](PersonRecord& r) { r.blocked = 1; }, false},
    };
    for (const Case& c : cases) {
        SetUp();
        CreatePersonRecord(worldRecord, false);  // id 1, the origin a relative may name
        PersonRecord& r = Candidate();
        c.change(r);
        EXPECT_EQ(IsRomanceCandidate(r), c.candidate) << c.name;
    }
}

TEST_F(LifeOffersTest, TheChildsNameFollowsTheDiceOfThePartnersId) {
    // Lowbias32(id + 1709) worked out separately: even for ids 1, 3, 10 and 100, odd for 2, 4 and 5.
    const struct {
        uint32_t id;
        const char* name;
    } cases[] = {{1, "Morgan Johnson"}, {2, "Alex Johnson"},  {3, "Morgan Johnson"},  {4, "Alex Johnson"},
                 {5, "Alex Johnson"},   {10, "Morgan Johnson"}, {100, "Morgan Johnson"}};
    for (const auto& c : cases) {
        PersonRecord r;
        r.id = c.id;
        EXPECT_EQ(GetChildName(r), c.name) << c.id;
    }
}

TEST_F(LifeOffersTest, OneLivingPartnerAtATimeMakesAnOutingADate) {
    PersonRecord& her = Candidate();
    EXPECT_TRUE(IsRomanceAvailable(worldRecord.persons, her));
    her.romanceStage = 3;  // herself the partner: still available
    EXPECT_TRUE(IsRomanceAvailable(worldRecord.persons, her));
    PersonRecord& other = Candidate();
    EXPECT_FALSE(IsRomanceAvailable(worldRecord.persons, other));
    her.alive = false;  // a partner who has died is nobody's rival
    EXPECT_TRUE(IsRomanceAvailable(worldRecord.persons, other));
    her.alive = true;
    her.romanceStage = 2;
    EXPECT_TRUE(IsRomanceAvailable(worldRecord.persons, other));
    other.isFemale = false;  // no candidate at all
    EXPECT_FALSE(IsRomanceAvailable(worldRecord.persons, other));
}

TEST_F(LifeOffersTest, ThePartnerInvitesThePlayerHomeAfterANewDateWhenFondAndCalm) {
    struct Case {
        const char* name;
        void (*change)(PersonRecord&);
        bool offers;
    };
    const Case cases[] = {
        {"ready", [](PersonRecord&) {}, true},
        {"stage 2", [](PersonRecord& r) { r.romanceStage = 2; }, false},
        {"three good dates", [](PersonRecord& r) { r.goodDates = 3; r.datesAtLastVisit = 2; }, false},
        {"affinity 59", [](PersonRecord& r) { r.affinity = 59; }, false},
        {"anger 20", [](PersonRecord& r) { r.anger = 20; }, false},
        {"grudge 20", [](PersonRecord& r) { r.grudge = 20; }, false},
        {"blocked", [](PersonRecord& r) { r.blocked = 1; }, false},
        {"no date since the last visit", [](PersonRecord& r) { r.datesAtLastVisit = 4; }, false},
        {"a fifth date after it", [](PersonRecord& r) { r.datesAtLastVisit = 4; r.goodDates = 5; }, true},
        {"a man", [](PersonRecord& r) { r.isFemale = false; }, false},
    };
    for (const Case& c : cases) {
        PersonRecord& r = Candidate();
        r.romanceStage = 3;
        r.goodDates = 4;
        r.datesAtLastVisit = 3;
        r.affinity = 60;
        r.anger = 19;
        r.grudge = 19;
        c.change(r);
        EXPECT_EQ(CanOfferRomanceHome(r), c.offers) << c.name;
    }
}
