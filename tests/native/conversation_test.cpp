// The conversation actions over the fake game, frame by frame with the keys pressed and released:
// a greeting from the focus to the reply, the cooldown, the parting and busy lines, news and memory
// before the reply, calming, provocation with its cancelled meetings, arrest and attack, the clips
// chosen, the silent gates, and the subtitle's slot and its end.
#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "plugin/core/log.h"
#include "plugin/core/lowbias32.h"
#include "plugin/core/text.h"
#include "plugin/host/game.h"
#include "plugin/media/audio.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/family.h"
#include "plugin/social/conversation.h"
#include "plugin/social/encounters.h"
#include "plugin/social/replies.h"
#include "plugin/social/speech.h"
#include "tests/native/street_fixture.h"

namespace {

using namespace street;
using fg::Mem;

// The street fixture, with a person met a little farther off, the clips of the special provocations
// shipped too, and a person who welcomes every greeting.
class ConversationTest : public StreetTest {
protected:
    // The base set-up comes first because plugin.dataFolder is read straight after it. The four
    // rare clips have to exist as files so that tests can expect them to be chosen.
    void SetUp() override {
        StreetTest::SetUp();
        const fs::path folder = plugin.dataFolder / "audio";
        for (std::u16string_view name :
             {kEasterSongClip, kTurkishProvocationClip, kRussianProvocationClip, kSpanishProvocationClip})
            WriteFileBytes(folder / fs::path(name), "clip");
    }

    // Hides the base version to give other defaults. At 4 m a person can be talked to but is just
    // out of reach for a robbery, which RobWinsOverGreetInTheSameFrame depends on.
    Someone Meet(uint32_t pedType = 4, fg::FVec at = {0, 4, 0}) { return StreetTest::Meet(pedType, at); }

    // A person who accepts every first greeting: fond of the player and not angry.
    void MakeWelcoming(PersonRecord& p) {
        // The anger and grudge are cleared because either one can turn a greeting into a refusal
        // or a farewell. The silent-gate test also compares against the affinity of 100 set here.
        p.affinity = 100;
        p.anger = 0;
        p.grudge = 0;
    }

    // The tick from `from` on at which the predicate holds.
    static uint32_t FirstTickWhere(uint32_t from, const std::function<bool(uint32_t)>& holds) {
        // The search has no upper bound, so the predicate must hold at some tick. Callers start at
        // Now() + 16, one normal frame ahead, so the time they then pass to Press is at least 16.
        uint32_t t = from;
        while (!holds(t)) ++t;
        return t;
    }
};

// ---- A greeting ---------------------------------------------------------------------------------

TEST_F(ConversationTest, AGreetingGoesFromTheFocusToTheReply) {
    const Someone s = Meet();
    PersonRecord& p = Person(s.id);
    MakeWelcoming(p);
    // Known by name and talked to before: this greeting makes the person a contact.
    p.disclosures = kDisclosureName;
    p.talks = 3;
    // What the reply engine answers this person in this encounter.
    PersonRecord expectedPerson = p;
    // The expected reply is built from a copy of the person and a new encounter entry, so the real
    // record is untouched. It has to be built before the key is pressed, because the greeting
    // changes the record it is based on.
    EncounterState expectedEntry;
    expectedEntry.personId = s.id;
    const ConversationReply expected =
        BuildConversationReply(expectedPerson, expectedEntry, TalkKind::Greet, CanPedTalk(PedAt(s.slot)), 4);
    // These two guard the setup: if the person did not accept or did not become a contact, the
    // checks further down would be about something else.
    ASSERT_EQ(expected.result, ReplyResult::Accepted);
    ASSERT_TRUE(expected.newlyAcquainted);
    const uint32_t personsBefore = PersonCount(worldRecord);
    RemoveArchive();
    // Saves are compared as a difference, so those made while the person was met do not count.
    const size_t savesBefore = Saves();

    Press(kGreetKey);
    // Read after the press, this is the tick at which the action ran, since releasing the key
    // takes no time. The subtitle, cooldown and encounter times are all measured from it.
    const uint32_t now = Now();
    EXPECT_EQ(Subtitle().line, expected.line);
    EXPECT_EQ(Subtitle().speaker, DisplayName(p));
    EXPECT_EQ(Subtitle().endTick, now + 5500);
    // The cooldown is shorter than the 5500 ms of the subtitle, so a next turn can replace a line
    // that is still on screen.
    EXPECT_EQ(Cooldown(), now + 2800);
    const EncounterState* entry = FindEncounter(s.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->personId, s.id);
    EXPECT_EQ(entry->turns, 1u);
    EXPECT_EQ(entry->lastTick, now);
    EXPECT_EQ(entry->ped, encounterSession.focusPed);
    EXPECT_TRUE(p.isContact);

    // CJ's first-greeting clip; the person turns to him with a gesture.
    const auto played = Played();
    ASSERT_EQ(played.size(), 1u);
    // The easter song is allowed because it replaces the dealt clip at certain ticks, and this
    // test does not choose its tick.
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::GreetGuy, played[0]) || played[0] == kEasterSongClip);
    EXPECT_EQ(conversationProcess.voiceSeedCounter, 1u);
    const auto facing = fg::CallsOf("HostPedFaceEntity");
    ASSERT_EQ(facing.size(), 1u);
    EXPECT_EQ(facing[0].self, fg::PedAddress(s.slot));
    EXPECT_EQ(facing[0].args[0], fg::PedAddress(fg::kPlayerSlot));
    EXPECT_EQ(fg::CallsOf("HostPedSetFaceTime").size(), 1u);
    const fg::TaskInfo* gesture = fg::FindTask(fg::SecondaryTask(s.slot, 4));
    ASSERT_NE(gesture, nullptr);
    EXPECT_EQ(gesture->type, fg::task::Gesture);
    // This gesture goes with an accepted greeting; the refused provocation in a later test expects
    // 0x90 in the same argument.
    EXPECT_EQ(gesture->args[1], 0x0Cu);

    // A new contact: honor +1 (four points) with its sound cued, the news spread, the family made,
    // the notice, the phone redrawn, one save and the log line.
    EXPECT_EQ(worldRecord.honor, 4);
    EXPECT_EQ(audioSession.honorSoundDirection, 1);
    // Only growth is checked, so the test does not depend on how many relatives are made.
    EXPECT_GT(PersonCount(worldRecord), personsBefore);
    EXPECT_EQ(notice.text, "Gunlugune bir tanidik eklendi. F6 ile oku.");
    EXPECT_EQ(phoneSession.phoneRedraw, 1);
    // Several things changed at once, yet they are written in one save, and the dirty mark is down
    // again afterwards.
    EXPECT_EQ(Saves() - savesBefore, 1u);
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(CountLog("WALK SOCIAL identity=" + std::to_string(s.id) + " journal=1"), 1u);

    // Holding the key is one press.
    Hold(kGreetKey, true);
    // 3000 ms is past the cooldown of the first greeting, so the key going down here starts the
    // second turn. The next frame sees the key still down and adds no third.
    Frame(3000);
    Frame(16);
    Hold(kGreetKey, false);
    EXPECT_EQ(FindEncounter(s.id)->turns, 2u);
}

TEST_F(ConversationTest, TheCooldownHolds2800Ms) {
    const Someone s = Meet();
    MakeWelcoming(Person(s.id));
    Press(kGreetKey);
    const uint32_t answered = Now();
    ASSERT_EQ(FindEncounter(s.id)->turns, 1u);
    const std::string firstLine = Subtitle().line;

    Frame(1000);
    // 1000 and 1799 add up to 2799, one millisecond short. The refused press must not lengthen the
    // wait either, so the cooldown is still counted from the answered greeting.
    Press(kGreetKey, 1799);  // at 2799 ms
    EXPECT_EQ(Now() - answered, 2799u);
    EXPECT_EQ(FindEncounter(s.id)->turns, 1u);
    EXPECT_EQ(Subtitle().line, firstLine);
    EXPECT_EQ(Cooldown(), answered + 2800);
    // One millisecond more makes exactly 2800, so the end of the cooldown already counts as free.
    // The new turn starts a cooldown of its own.
    Press(kGreetKey, 1);  // at 2800 ms
    EXPECT_EQ(FindEncounter(s.id)->turns, 2u);
    EXPECT_EQ(Cooldown(), Now() + 2800);
}

TEST_F(ConversationTest, AFarewellGetsOnePartingLineAndThenSilence) {
    const Someone s = Meet();
    PersonRecord& p = Person(s.id);
    // A grudge of 50 makes the first greeting end the encounter: the reply engine says a farewell
    // and marks the entry over and closed. What follows depends on that entry, not on the grudge.
    p.grudge = 50;  // takes its leave at the first turn
    Press(kGreetKey);
    ASSERT_TRUE(FindEncounter(s.id)->over);
    ASSERT_TRUE(FindEncounter(s.id)->closed);
    EXPECT_EQ(std::count(std::begin(FarewellLines), std::end(FarewellLines), Subtitle().line), 1);
    const auto farewell = Played();
    ASSERT_EQ(farewell.size(), 1u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::ByeGuy, farewell[0]) || farewell[0] == kEasterSongClip);

    Press(kGreetKey, 2800);
    const uint32_t parted = Now();
    // The line is chosen from four by a hash of the person's id plus the tick, so the test can
    // work out the same choice from the time of the press.
    EXPECT_EQ(Subtitle().line, PartingLines[Lowbias32(s.id + parted) & 3]);
    EXPECT_EQ(Subtitle().endTick, parted + 5500);
    // The parting line has a longer wait than a reply, 4000 ms against 2800.
    EXPECT_EQ(Cooldown(), parted + 4000);
    EXPECT_EQ(FindEncounter(s.id)->partingSaid, 1u);
    EXPECT_EQ(FindEncounter(s.id)->lastTick, parted);
    const auto parting = Played();
    ASSERT_EQ(parting.size(), 2u);
    // The easter song is not accepted as an alternative here, in contrast to the farewell above.
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::ByeGuy, parting[1]));
    EXPECT_EQ(FindEncounter(s.id)->turns, 1u);  // no turn of the reply engine

    // Nothing more in this encounter.
    const uint32_t endTick = Subtitle().endTick;
    // The full 4000 ms have passed, so the silence comes from partingSaid and not from the
    // cooldown. The unchanged end tick shows that no new line was said.
    Press(kGreetKey, 4000);
    EXPECT_EQ(Subtitle().endTick, endTick);
    EXPECT_EQ(Played().size(), 2u);
    EXPECT_EQ(Cooldown(), parted + 4000);
}

TEST_F(ConversationTest, ABusyPersonAnswersOnceAndThenNotAtAll) {
    const Someone s = Meet();
    MakeWelcoming(Person(s.id));
    // A task in this slot that the plugin did not give means the person is occupied. The welcoming
    // record shows that this alone is enough for the refusal.
    fg::SetPrimaryTaskSlot(s.slot, 1, fg::MakeTask(fg::task::Wait));  // a task of the game's own
    Press(kGreetKey);
    const uint32_t now = Now();
    EXPECT_EQ(Subtitle().line, BusyLines[Lowbias32(s.id + now) & 3]);
    EXPECT_EQ(Cooldown(), now + 3500);
    const EncounterState* entry = FindEncounter(s.id);
    EXPECT_TRUE(entry->over && entry->refused && entry->closed);
    // The busy line is given without the reply engine, so no turn is counted and no clip is
    // played.
    EXPECT_EQ(entry->turns, 0u);
    EXPECT_TRUE(Played().empty());

    // The person is free again and the cooldown has run out, but the encounter was closed by the
    // busy answer. The end tick still belongs to the first line, so nothing new was said.
    fg::SetPrimaryTaskSlot(s.slot, 1, 0);
    Press(kGreetKey, 3500);
    EXPECT_EQ(Subtitle().endTick, now + 5500);
    EXPECT_EQ(FindEncounter(s.id)->turns, 0u);
}

// ---- News and memories come before the reply ------------------------------------------------------

TEST_F(ConversationTest, TheFirstGreetingWithPendingNewsTellsOnlyTheNews) {
    const struct {
        const char* name;
        NewsKind kind;
        bool subjectKnown;
        bool subjectAlive;
        bool validSubject;
        std::string line;  // "{0}" stands for the subject's name
    } cases[] = {
        {"harmed, known", NewsKind::Harmed, true, true, true,
         "Word is {0} got a problem with you. Watch yourself, CJ."},
        {"helped, known", NewsKind::Helped, true, true, true, "Word is {0} owes you one. Good looking out, CJ."},
        {"helped, dead", NewsKind::Helped, true, false, true, "Word is {0} owes you one. Good looking out, CJ."},
        {"severe, dead", NewsKind::SeverelyHarmed, true, false, true,
         "Word is {0} is gone, and it's on you. I won't forget that."},
        {"harmed, unknown", NewsKind::Harmed, false, true, true,
         "Word is someone got a problem with you. Watch yourself, CJ."},
        {"no subject", NewsKind::Harmed, false, true, false,
         "Word is someone got a problem with you. Watch yourself, CJ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new game state, so that persons, news and cooldowns of the case
        // before cannot affect it.
        Fresh();
        PersonRecord& subject = CreatePersonRecord(worldRecord, false);
        subject.alive = c.subjectAlive;
        if (c.subjectKnown) subject.disclosures = kDisclosureName;
        // The id is noted before another person is made, and the subject is later looked up by it,
        // so the test does not lean on an older reference.
        const uint32_t subjectId = subject.id;
        const Someone s = Meet();
        PersonRecord& p = Person(s.id);
        MakeWelcoming(p);
        p.newsKind = c.kind;
        // A subject of 0 means that there is none. The line then says "someone", just as it does
        // for a subject whose name the player has not learned.
        p.newsSubject = c.validSubject ? subjectId : 0;
        RemoveArchive();
        const size_t savesBefore = Saves();

        Press(kGreetKey);
        std::string line = c.line;
        // Only the marker's three characters are replaced, with the name the player would see.
        // Lines without a marker are compared as they stand.
        if (line.find("{0}") != std::string::npos) line.replace(line.find("{0}"), 3, DisplayName(Person(subjectId)));
        EXPECT_EQ(Subtitle().line, line);
        EXPECT_EQ(Cooldown(), Now() + 3000);
        // The news is cleared as it is told, which is why the next greeting gets through to the
        // reply. Clearing it changes the record, hence the one save below.
        EXPECT_EQ(p.newsKind, NewsKind::None);
        EXPECT_EQ(FindEncounter(s.id)->turns, 0u);
        EXPECT_TRUE(Played().empty());
        EXPECT_EQ(Saves() - savesBefore, 1u);

        // The next greeting reaches the reply engine.
        Press(kGreetKey, 3000);
        EXPECT_EQ(FindEncounter(s.id)->turns, 1u);
        EXPECT_EQ(Played().size(), 1u);
    }
}

TEST_F(ConversationTest, AMemoryIsToldOnceAtTheFirstGreeting) {
    const struct {
        const char* name;
        std::function<void(PersonRecord&)> arrange;
        uint32_t bit;
        const char* key;
    } cases[] = {
        {"robbed", [](PersonRecord& p) { p.robbed = 1; }, kMemoryRobberyRecalled, "MEM_ROBBERY"},
        {"battery", [](PersonRecord& p) { p.batteryHelps = 1; }, kMemoryBatteryRecalled, "MEM_BATTERY"},
        {"argument", [](PersonRecord& p) { p.memoryFlags = kMemoryArgument; }, kMemoryArgumentRecalled, "MEM_ARGUMENT"},
        {"outing", [](PersonRecord& p) { p.goodOutings = 2; }, kMemoryOutingRecalled, "MEM_OUTING"},
        // The robbery comes first; once told, the battery is not told in its place.
        {"robbed and helped, told",
         [](PersonRecord& p) {
             p.robbed = 1;
             p.batteryHelps = 1;
             p.memoryFlags = kMemoryRobberyRecalled;
         },
         0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Someone s = Meet();
        PersonRecord& p = Person(s.id);
        MakeWelcoming(p);
        // The person's name must be known for a memory to be told; the last part of this test
        // leaves it out and goes straight to the conversation.
        p.disclosures = kDisclosureName;
        c.arrange(p);
        // Taken after the case is arranged, because the argument and already-told cases set flags
        // of their own. Telling a memory must add its bit and keep the others.
        const uint32_t flagsBefore = p.memoryFlags;
        Press(kGreetKey);
        // A case without a key expects no memory at all: the robbery was told before, the battery
        // help is not used as a substitute, and the first greeting is already a turn.
        if (c.key == nullptr) {
            EXPECT_EQ(FindEncounter(s.id)->turns, 1u);
            EXPECT_EQ(p.memoryFlags, flagsBefore);
            continue;
        }
        EXPECT_EQ(Subtitle().line, c.key);
        EXPECT_EQ(p.memoryFlags, flagsBefore | c.bit);
        // A memory has a wait of 3500 ms, longer than the 3000 of news, and like news it takes no
        // turn of the reply engine.
        EXPECT_EQ(Cooldown(), Now() + 3500);
        EXPECT_EQ(FindEncounter(s.id)->turns, 0u);
        // Then the conversation itself.
        Press(kGreetKey, 3500);
        EXPECT_EQ(FindEncounter(s.id)->turns, 1u);
    }
    // Without the name the person tells nothing of the kind.
    Fresh();
    const Someone s = Meet();
    MakeWelcoming(Person(s.id));
    Person(s.id).robbed = 1;
    Press(kGreetKey);
    EXPECT_EQ(FindEncounter(s.id)->turns, 1u);
    EXPECT_EQ(Person(s.id).memoryFlags, 0u);
}

// ---- Calming -----------------------------------------------------------------------------------

TEST_F(ConversationTest, CalmingCallsOffTheAttackAndIsRefusedWhereItCannotWork) {
    const Someone s = Meet();
    PersonRecord& p = Person(s.id);
    // Anger has to be above 0 for calming to do anything, as the "not angry" case below shows.
    p.anger = 40;
    ASSERT_TRUE(GiveAttackTask(PedAt(s.slot), PedAt(fg::kPlayerSlot), false));
    // Makes sure that an attack is really under way, so that the empty slot after calming proves
    // something.
    ASSERT_NE(fg::PrimaryTask(s.slot, 3), 0u);
    Press(kDefuseKey);
    EXPECT_EQ(std::count(std::begin(CalmLines), std::end(CalmLines), Subtitle().line), 1);
    EXPECT_LT(p.anger, 46u);
    EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u);  // the attack is called off
    // The attack was also entered in the plugin's list of timed tasks. Calming has to remove it in
    // both places.
    EXPECT_TRUE(tasksSession.timedTasks.empty());
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::Calm, Played()[0]));
    EXPECT_TRUE(FindEncounter(s.id)->defused);

    const struct {
        const char* name;
        std::function<void(PersonRecord&, EncounterState&)> arrange;
    } refused[] = {
        {"calmed already", [](PersonRecord& q, EncounterState&) { q.anger = 30; }},
        {"not angry",
         [](PersonRecord& q, EncounterState& e) {
             // Clears the mark left by the successful calming, so that the missing anger is the
             // only reason for the refusal. The next two cases clear it for the same purpose.
             q.anger = 0;
             e.defused = false;
         }},
        {"grudge 55",
         [](PersonRecord& q, EncounterState& e) {
             // There is plenty of anger to calm here, so it is the grudge that stands in the way.
             q.anger = 60;
             q.grudge = 55;
             e.defused = false;
         }},
        {"provoked after calming",
         [](PersonRecord& q, EncounterState& e) {
             q.anger = 30;
             // The case before left a grudge of 55 on the same person. It is taken back so that
             // only provokedAfterDefuse can refuse.
             q.grudge = 0;
             e.defused = false;
             e.provokedAfterDefuse = true;
         }},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        // The cases run in order on one person and one encounter. The first relies on the defused
        // mark set by the calming above, so the order matters.
        r.arrange(p, EncounterOf(s.id));
        const uint32_t endTick = Subtitle().endTick, anger = p.anger;
        // 3000 ms is longer than the cooldown, so the refusals are not just presses made too
        // early.
        Press(kDefuseKey, 3000);
        EXPECT_EQ(Subtitle().endTick, endTick);
        EXPECT_EQ(p.anger, anger);
    }
    EXPECT_EQ(Played().size(), 1u);
}

TEST_F(ConversationTest, AnArmedPersonIsCalmedWithAFearfulClip) {
    const Someone s = Meet();
    Person(s.id).anger = 40;
    fg::PedField<uint32_t>(s.slot, fg::ped::Weapons + 2 * fg::ped::WeaponStride) = 22;  // a pistol
    Press(kDefuseKey);
    ASSERT_EQ(Played().size(), 1u);
    // The anger and the key are the same as in the calming test, where the clip came from the Calm
    // set. The weapon makes the difference.
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::Fearful, Played()[0]));
}

// ---- Provocation -------------------------------------------------------------------------------

TEST_F(ConversationTest, AProvocationCancelsTheLiveMeetingsOfThePerson) {
    const Someone s = Meet();
    const uint32_t other = CreatePersonRecord(worldRecord, false).id;
    // One meeting in each state that matters, and one of another person as a control.
    worldRecord.appointments = {
        {s.id, AppointmentState::Scheduled, 60000, 60000, 0, 0, 0, ActivityKind::Meal},
        {s.id, AppointmentState::Due, 0, 60000, 0, 0, 0, ActivityKind::Walk},
        {s.id, AppointmentState::Met, 0, 60000, 0, 0, 0, ActivityKind::Walk},
        {other, AppointmentState::Scheduled, 60000, 60000, 0, 0, 0, ActivityKind::Meal},
    };
    Press(kProvokeKey);
    // Scheduled and Due are the live states and are ended. A meeting already marked Met is left as
    // it is, and so is the one with the other person.
    EXPECT_EQ(worldRecord.appointments[0].state, AppointmentState::Ended);
    EXPECT_EQ(worldRecord.appointments[1].state, AppointmentState::Ended);
    EXPECT_EQ(worldRecord.appointments[2].state, AppointmentState::Met);
    EXPECT_EQ(worldRecord.appointments[3].state, AppointmentState::Scheduled);
    EXPECT_EQ(FindEncounter(s.id)->turns, 1u);  // and the provocation is answered
    // The notice of the cancellation stays unless the reply shows one of its own (a stranger's
    // provocation makes none).
    EXPECT_EQ(notice.text, "Stranger called off your meeting after that.");

    // With no live meeting left nothing is cancelled and no notice shown.
    notice.text.clear();
    Press(kProvokeKey, 2800);
    EXPECT_EQ(notice.text, "");
}

TEST_F(ConversationTest, AProvocationLosesHonorAndSpreadsBadNews) {
    const Someone s = Meet(7);  // a gang member never attacks when provoked
    PersonRecord& p = Person(s.id);
    const uint32_t friendId = CreatePersonRecord(worldRecord, false).id;
    // The link is written directly, so the lower id has to be put first here, as AddConnection
    // would do.
    worldRecord.connections = {{std::min(s.id, friendId), std::max(s.id, friendId), ConnectionKind::Friend}};
    Press(kProvokeKey);
    EXPECT_LT(p.affinity, 0);
    EXPECT_EQ(worldRecord.honor, -2);
    EXPECT_EQ(audioSession.honorSoundDirection, -1);
    // The friend was not spoken to. The loss of 8 and the pending bad news reach that person
    // through the link alone.
    EXPECT_EQ(Person(friendId).affinity, -8);
    EXPECT_EQ(Person(friendId).newsKind, NewsKind::Harmed);
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::Taunt, Played()[0]));  // English: never a curse clip
    const fg::TaskInfo* gesture = fg::FindTask(fg::SecondaryTask(s.slot, 4));
    ASSERT_NE(gesture, nullptr);
    EXPECT_EQ(gesture->args[1], 0x90u);  // refused
}

TEST_F(ConversationTest, AProvokedPoliceOfficerArrestsThePlayerWithoutLoweringHisWantedLevel) {
    // The level is raised to 2 when it is lower and left alone otherwise. An empty levelsSet means
    // that the game was not asked to set a level at all, not that it was set to the same value.
    const struct {
        uint32_t wantedBefore;
        std::vector<int32_t> levelsSet;
        uint32_t wantedAfter;
    } cases[] = {{0, {2}, 2}, {1, {2}, 2}, {2, {}, 2}, {4, {}, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wantedBefore);
        Fresh();
        const Someone s = Meet(6);
        PersonRecord& p = Person(s.id);
        // Two earlier provocations are written into the record, so one key press is enough to
        // reach the arrest.
        p.provocations = 2;  // the third one breaks a police officer's patience
        Mem<uint32_t>(fg::WantedAddress() + 0x2C) = c.wantedBefore;
        Press(kProvokeKey);
        EXPECT_EQ(p.blocked, 1u);
        EXPECT_EQ(Subtitle().line, kArrestLine);
        EXPECT_EQ(game().wantedLevels, c.levelsSet);
        EXPECT_EQ(Mem<uint32_t>(fg::WantedAddress() + 0x2C), c.wantedAfter);
        EXPECT_EQ(notice.text, "POLICE_ARREST");
        ASSERT_EQ(Played().size(), 1u);
        EXPECT_TRUE(IsClipOf(VoiceClipCategory::Dismay, Played()[0]));
        EXPECT_EQ(fg::PrimaryTask(s.slot, 3), 0u);  // an officer never attacks
    }
}

TEST_F(ConversationTest, AProvokedHotheadAttacksWithoutAGesture) {
    const Someone s = Meet(4);
    PersonRecord& p = Person(s.id);
    // This much anger makes an ordinary person answer the provocation with an attack; the
    // assertion after the press checks that premise before the task is examined.
    p.anger = 70;
    Press(kProvokeKey);
    ASSERT_EQ(p.lastResult, ReplyResult::Attacks);
    const fg::TaskInfo* attack = fg::FindTask(fg::PrimaryTask(s.slot, 3));
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->type, fg::task::Attack);
    EXPECT_EQ(attack->args[0], fg::PedAddress(fg::kPlayerSlot));
    // The attack is also listed as a timed task marked hostile, the same list that calming has to
    // empty.
    ASSERT_EQ(tasksSession.timedTasks.size(), 1u);
    EXPECT_TRUE(tasksSession.timedTasks[0].hostile);
    // This slot holds the gesture in the other tests. It stays empty here because an attacker does
    // not gesture.
    EXPECT_EQ(fg::SecondaryTask(s.slot, 4), 0u);
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_TRUE(IsClipOf(VoiceClipCategory::Fight, Played()[0]));
}

TEST_F(ConversationTest, TheRareClipsReplaceTheDealtOneAndEnglishHasNoCurse) {
    // Greeting: the easter song at one tick in 150.
    {
        const Someone s = Meet();
        MakeWelcoming(Person(s.id));
        // The choice depends only on the tick and the person's id, so a fitting tick can be
        // searched for in advance instead of being left to chance.
        const uint32_t at = FirstTickWhere(Now() + 16, [&](uint32_t t) { return Lowbias32(t * 7 + s.id) % 150 == 0; });
        // The difference is the length of the frame, so the press lands exactly on the tick that
        // was found.
        Press(kGreetKey, at - Now());
        ASSERT_EQ(Played().size(), 1u);
        EXPECT_EQ(Played()[0], kEasterSongClip);
    }
    const struct {
        UiLanguage language;
        std::u16string_view clip;  // empty: the dealt taunt
    } cases[] = {{UiLanguage::Turkish, kTurkishProvocationClip},
                 {UiLanguage::Russian, kRussianProvocationClip},
                 {UiLanguage::Spanish, kSpanishProvocationClip},
                 {UiLanguage::English, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        Fresh();
        plugin.uiLanguage = static_cast<uint32_t>(c.language);
        // Type 7 does not attack when provoked, so a fight clip cannot take the place of the one
        // under test.
        const Someone s = Meet(7);
        // Here one tick in four fits. English uses a fitting tick too, which shows that it gets
        // the ordinary taunt by rule and not by luck.
        const uint32_t at = FirstTickWhere(Now() + 16, [&](uint32_t t) { return (Lowbias32(t + s.id * 3) & 3) == 0; });
        Press(kProvokeKey, at - Now());
        ASSERT_EQ(Played().size(), 1u);
        if (c.clip.empty()) {
            EXPECT_TRUE(IsClipOf(VoiceClipCategory::Taunt, Played()[0]));
        } else {
            EXPECT_EQ(Played()[0], c.clip);
        }
    }
}

// ---- Encounters ----------------------------------------------------------------------------------

TEST_F(ConversationTest, AStaleEncounterStartsAfreshAfterFiveMinutesAndEasesTheGrudge) {
    // The limit is 300000 ms and counts as reached: 299999 keeps the old encounter. Renewal takes
    // 5 off the grudge, 30 to 25 and 5 to 0, and a grudge of 0 stays 0 instead of wrapping round.
    const struct {
        uint32_t sinceLast;
        uint32_t grudgeBefore;
        bool renewed;
        uint32_t grudgeAfter;
    } cases[] = {{299999, 30, false, 30}, {300000, 30, true, 25}, {600000, 5, true, 0}, {300000, 0, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sinceLast);
        Fresh();
        const Someone s = Meet();
        PersonRecord& p = Person(s.id);
        p.grudge = c.grudgeBefore;
        p.anger = 0;  // a calming then ends the action without a reply, and without a save
        EncounterState& entry = EncounterOf(s.id);
        entry.personId = s.id;
        entry.turns = 3;
        entry.over = entry.closed = true;
        entry.stale = true;
        // The 16 is the frame that Press adds before the action runs, so the encounter's age at
        // that moment is exactly sinceLast. The subtraction is unsigned and gives the right age
        // even if it wraps.
        entry.lastTick = Now() + 16 - c.sinceLast;
        frameSession.nextPopulationTick = Now() + 1000000;  // no binding step to mark the world
        // Cleared last, so that a mark seen after the press comes from the action and not from the
        // setup.
        saveDirty = 0;
        Press(kDefuseKey);
        const EncounterState& after = *FindEncounter(s.id);
        EXPECT_EQ(after.stale, !c.renewed);
        // Renewal empties the entry, so the three old turns are gone. Below the limit the entry is
        // left as it was.
        EXPECT_EQ(after.turns, c.renewed ? 0u : 3u);
        EXPECT_EQ(after.lastTick, Now() - c.sinceLast);  // kept
        EXPECT_EQ(p.grudge, c.grudgeAfter);
        // The eased grudge is a change of the record: the world is marked for the next save.
        EXPECT_EQ(saveDirty, c.grudgeAfter != c.grudgeBefore ? 1 : 0);
        EXPECT_EQ(Subtitle().endTick, 0u);
    }
}

// ---- The gates -----------------------------------------------------------------------------------

TEST_F(ConversationTest, EachSilentGateDoesNothing) {
    const struct {
        const char* name;
        std::function<void(const Someone&)> arrange;
    } cases[] = {
        {"Focus not held", [this](const Someone&) { Hold(kFocusKey, false); }},
        {"cooldown", [this](const Someone&) { encounterSession.interactionCooldownUntil = Now() + 1000; }},
        {"game conversation", [](const Someone&) { Mem<int32_t>(fg::at::TalkActive) = 1; }},
        {"in a car he does not drive",
         [](const Someone&) {
             // The player sits in the car as a passenger. The car does not move, so the seat alone
             // closes the gate.
             fg::VehicleSpec car;
             const int v = fg::AddVehicle(car);
             fg::SetPassenger(v, 0, fg::kPlayerSlot);
         }},
        {"driving a moving car",
         [](const Someone&) {
             fg::VehicleSpec car;
             const int v = fg::AddVehicle(car);
             fg::SetDriver(v, fg::kPlayerSlot);
             // The squared speed is 0.0009 + 0.0001 = 0.0010, which counts as moving. The test
             // with the stopped car uses 0.0008, so the limit lies between the two.
             fg::VehicleField<fg::FVec>(v, fg::ent::Velocity) = {0.03f, 0.01f, 0};
         }},
        {"writing a text",
         [](const Someone&) {
             // Both values are needed: the phone is open and shows the page for writing. Other
             // pages do not block talking, as holding Focus closes the phone there.
             phoneSession.phoneOpen = 1;
             phoneState.page = PhonePage::Compose;
         }},
        // The target is kept for 100 ms between searches: the action's own gates see the change.
        {"too far",
         [](const Someone& s) {
             fg::MovePed(s.slot, {0, 8.1f, 0});
         }},
        {"not visible",
         [this](const Someone&) { game().lineClear = [](fg::FVec, fg::FVec, int32_t) { return false; }; }},
        {"dead", [](const Someone& s) { fg::PedField<float>(s.slot, fg::ped::Health) = 0; }},
        {"held by the game", [](const Someone& s) { fg::SetPedReserved(s.slot, true); }},
        {"ped rebound",
         [](const Someone& s) {
             // The new ped has the same type, place and slot as the old one, so only a check of
             // its identity can tell that it is not the person in focus.
             fg::PedSpec other;
             other.type = 4;
             other.position = {0, 4, 0};
             fg::ReusePedSlot(s.slot, other);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const Someone s = Meet();
        MakeWelcoming(Person(s.id));
        RemoveArchive();
        const size_t savesBefore = Saves();
        // The gate is closed only after the person has been met and is the target, so each case
        // tests a target that has become unusable.
        c.arrange(s);
        // Read after arrange, because the cooldown case sets this value itself. It must come out
        // unchanged in every case.
        const uint32_t cooldownBefore = encounterSession.interactionCooldownUntil;
        // A time of 0 keeps the clock still, so the target is not searched for again and the
        // cooldown of the second case cannot run out between the presses.
        for (int key : {kGreetKey, kProvokeKey}) Press(key, 0);
        // Without anger the calming would be refused anyway and would prove nothing about the
        // gate. It is set only now so that the greeting still met a welcoming person.
        Person(s.id).anger = 20;
        Press(kDefuseKey, 0);
        EXPECT_EQ(Subtitle().endTick, 0u);
        EXPECT_TRUE(Played().empty());
        EXPECT_EQ(Saves(), savesBefore);
        EXPECT_EQ(CountLog("WALK SOCIAL identity=" + std::to_string(s.id) + " journal=0"), 0u);
        EXPECT_TRUE(fg::CallsOf("HostPedFaceEntity").empty());
        const EncounterState* entry = FindEncounter(s.id);
        // A gate may act before or after an encounter is entered, so both are accepted as long as
        // no turn was taken.
        EXPECT_TRUE(entry == nullptr || entry->turns == 0);
        EXPECT_EQ(encounterSession.interactionCooldownUntil, cooldownBefore);
        EXPECT_EQ(Person(s.id).affinity, 100);
    }
}

TEST_F(ConversationTest, ThePlayerTalksFromTheSeatOfACarHeDrivesAndHasStopped) {
    const Someone s = Meet();
    MakeWelcoming(Person(s.id));
    fg::VehicleSpec car;
    const int v = fg::AddVehicle(car);
    fg::SetDriver(v, fg::kPlayerSlot);
    // The car counts as stopped below a small squared speed, not only at zero, so a car that still
    // rolls slightly does not block talking.
    fg::VehicleField<fg::FVec>(v, fg::ent::Velocity) = {0.02f, 0.02f, 0};  // 0.0008
    Press(kGreetKey);
    EXPECT_EQ(encounterSession.focusActive, 1);
    EXPECT_EQ(FindEncounter(s.id)->turns, 1u);
}

TEST_F(ConversationTest, HoldingFocusClosesThePhoneButNotWhileATextIsWritten) {
    const Someone s = Meet();
    // The order matters: the first round leaves Focus active, so the second also shows that
    // opening the writing page ends it.
    for (const PhonePage page : {PhonePage::Contacts, PhonePage::Compose}) {
        SCOPED_TRACE(static_cast<int>(page));
        phoneSession.phoneOpen = 1;
        phoneState.page = page;
        // No key is pressed here. Focus is still held from meeting the person, and one frame is
        // enough for it to act on the phone.
        Frame();
        const bool writing = page == PhonePage::Compose;
        EXPECT_EQ(phoneSession.phoneOpen, writing ? 1 : 0);
        EXPECT_EQ(encounterSession.focusActive, writing ? 0 : 1);
        EXPECT_EQ(encounterSession.focusPersonId, writing ? 0u : s.id);
    }
}

TEST_F(ConversationTest, TheGamesConversationAtTheActionDropsTheTarget) {
    const Someone s = Meet();
    MakeWelcoming(Person(s.id));
    ASSERT_NE(encounterSession.focusPersonId, 0u);
    Mem<int32_t>(fg::at::TalkActive) = 1;
    // Called directly, because a frame would notice the game's conversation first and the action's
    // own check would not be reached.
    HandleConversationAction(HostPedPool(), PedAt(fg::kPlayerSlot), TalkKind::Greet);
    EXPECT_EQ(encounterSession.focusPersonId, 0u);
    EXPECT_EQ(encounterSession.focusPed, PedRef{});
    // The action stops before it enters an encounter, so the person counts as not yet spoken to.
    EXPECT_EQ(FindEncounter(s.id), nullptr);
    EXPECT_EQ(Subtitle().endTick, 0u);
}

TEST_F(ConversationTest, RobWinsOverGreetInTheSameFrame) {
    const Someone s = Meet();
    MakeWelcoming(Person(s.id));
    // Both keys go down before the frame, so both presses are new in the same frame and the order
    // of the actions decides.
    Hold(kRobKey, true);
    Hold(kGreetKey, true);
    Frame();
    // The robbery ran (4 m is beyond its reach), the greeting did not.
    EXPECT_EQ(notice.text, "Soymak icin kisiye biraz daha yaklas (4 metreden az).");
    EXPECT_EQ(Subtitle().endTick, 0u);
    EXPECT_TRUE(FindEncounter(s.id) == nullptr || FindEncounter(s.id)->turns == 0);
    // Defuse wins over Greet and Provoke, once the robbery's 1.5 s are over.
    Hold(kRobKey, false);
    Hold(kGreetKey, false);
    // The failed robbery also starts a wait. With it still running, the calming below would be
    // ignored.
    Frame(1500);
    Person(s.id).anger = 20;
    Hold(kGreetKey, true);
    Hold(kProvokeKey, true);
    Hold(kDefuseKey, true);
    Frame();
    EXPECT_TRUE(FindEncounter(s.id)->defused);
    // Calming is not a turn, so a count of 0 shows that neither the greeting nor the provocation
    // ran in that frame.
    EXPECT_EQ(FindEncounter(s.id)->turns, 0u);
}

// ---- The subtitle --------------------------------------------------------------------------------

TEST_F(ConversationTest, TheSubtitleNamesTheSpeakerAsTheLineIsSaidAndLasts5500Ms) {
    PersonRecord& p = CreatePersonRecord(worldRecord, true);
    SaySpeechLine(p, "NIGHT_DECLINED");
    // The name is not disclosed yet, so the speaker is the stranger's key, stored untranslated.
    EXPECT_EQ(Subtitle().speaker, "Yabanci");
    EXPECT_EQ(Subtitle().line, "NIGHT_DECLINED");
    EXPECT_EQ(Subtitle().endTick, Now() + 5500);
    // The end tick itself is outside the line's time: shown at 5499 ms, gone at 5500.
    EXPECT_TRUE(IsSpeechLineShown(Now() + 5499));
    EXPECT_FALSE(IsSpeechLineShown(Now() + 5500));
    // Learning the name does not change a line already said; the name appears with the next line
    // because the speaker is set as that line is said.
    p.disclosures = kDisclosureName;
    SaySpeechLine(p, "MEM_OUTING");  // a newer line replaces the older one at once
    EXPECT_EQ(Subtitle().speaker, DisplayName(p));
    EXPECT_NE(Subtitle().speaker, "Yabanci");
    EXPECT_EQ(Subtitle().line, "MEM_OUTING");
    EndSpeechLine();
    EXPECT_FALSE(IsSpeechLineShown(Now()));
    // Ending a line stops it from being shown but leaves its text in place, so the text alone does
    // not tell whether a line is on screen.
    EXPECT_EQ(Subtitle().line, "MEM_OUTING");
}

TEST_F(ConversationTest, TheGamesConversationStoryPlayAndTheResetEndTheSubtitle) {
    const struct {
        const char* name;
        std::function<void()> event;
    } cases[] = {
        {"game conversation",
         [this] {
             Mem<int32_t>(fg::at::TalkActive) = 1;
             Frame();
         }},
        {"story play",
         [this] {
             game().storyRunning = true;
             Frame();
         }},
        {"reset", [] { ResetSession(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both states are switched off and a frame is run before the line is said, so that the
        // event of the previous case cannot end the new line.
        Mem<int32_t>(fg::at::TalkActive) = 0;
        game().storyRunning = false;
        Frame();
        SaySpeechLine(CreatePersonRecord(worldRecord, false), "MEM_OUTING");
        encounterSession.interactionCooldownUntil = Now() + 1000;
        c.event();
        EXPECT_EQ(Subtitle().endTick, 0u);
        // The cooldown is checked for the reset alone, which has to clear it along with the
        // subtitle. The other two events are checked for the subtitle only.
        if (std::string(c.name) == "reset") {
            EXPECT_EQ(encounterSession.interactionCooldownUntil, 0u);
        }
    }
}

}  // namespace
