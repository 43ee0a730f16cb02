// The street panel: the interaction card's draw list (rows, key circles, title, label line and the
// relationship bar), the subtitle band and the repair hint at two screen sizes, and what the UI
// pass draws of it over the fake game (the focused person's card and head marker, the subtitle
// alone, the help marker) without changing any state.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "plugin/core/bindings.h"
#include "plugin/core/text.h"
#include "plugin/interface/ui_pass.h"
#include "plugin/population/family.h"
#include "plugin/social/encounters.h"
#include "plugin/social/speech.h"
#include "plugin/social/street_panel.h"
#include "tests/native/drawing_fixture.h"

namespace {

namespace fg = fakegame;

constexpr UiColour kLight{240, 233, 215, 255};
constexpr UiColour kDim{160, 153, 138, 210};
constexpr UiColour kAccent{214, 184, 112, 255};
constexpr UiColour kKeyHole{10, 10, 9, 232};
constexpr UiColour kRed{196, 52, 42, 255};
constexpr UiColour kBarTrack{240, 233, 215, 60};
constexpr UiColour kHeadMarker{240, 237, 219, 245};

// A circle is a stack of horizontal strips, numbered 0 to 24 from the top, with strip 12 on the
// centre line. The key hole's strips follow the ring's, so row 2, for example, starts at rectangle
// 100. The helpers below rest on this order.
constexpr size_t kCircleStrips = 25;
constexpr size_t kRowRects = 2 * kCircleStrips;  // the ring and the key hole

class StreetPanelTest : public DrawingTest {
protected:
    // A model of a person who may be greeted, calmed, provoked and robbed right now.
    static CardModel ReadyModel() {
        CardModel m;
        m.canRob = m.canDefuse = m.cooldownReady = m.canGreet = true;
        m.relationLabel = "Yabanci";
        return m;
    }
    PersonRecord& NewPerson(bool female = false) { return CreatePersonRecord(worldRecord, female); }
    // Builds a card alone: the empty strings are the subtitle's speaker and line, the two false
    // flags keep the band and the repair hint off, and the 0 is the repair progress. Their
    // rectangles and texts would otherwise mix with the card's.
    static DrawList Card(const PersonRecord* person, const CardModel& model, float w = 1280, float h = 720,
                         bool inConversation = false) {
        return BuildInteractionCard(person, inConversation, "", "", false, false, 0, w, h, model);
    }
    // The texts of the four rows: caption and key label of each.
    static const TextCmd& Caption(const DrawList& list, int row) { return list.texts[2 * row]; }
    // Captions have even indices and key labels odd ones, so row 3 has texts 6 and 7, and the
    // title and label line follow as 8 and 9.
    static const TextCmd& KeyLabel(const DrawList& list, int row) { return list.texts[2 * row + 1]; }
    // The middle strip of a row's ring (outer) or key hole (inner) circle.
    static const RectCmd& MiddleStrip(const DrawList& list, int row, bool inner) {
        // For row 1 the ring's middle strip is rectangle 50 + 12 = 62 and the key hole's is 50 +
        // 25 + 12 = 87.
        return list.rects[row * kRowRects + (inner ? kCircleStrips : 0) + 12];
    }
    // The bar's rectangles come after the eight circles.
    static std::vector<RectCmd> BarRects(const DrawList& list) {
        // The first 200 rectangles belong to the circles, so the list must hold at least that
        // many. The rest keeps its drawing order: track, then the fill if there is one, then the
        // tick.
        return {list.rects.begin() + 4 * kRowRects, list.rects.end()};
    }
};

// Positions and sizes are products of a float scale and get a tolerance, while text, colour and
// alignment must match exactly. The command keeps its shadow as a number, hence the 1 or 0.
void ExpectText(const TextCmd& t, float x, float y, float width, float size, const std::string& text, UiColour colour,
                TextAlign align, bool shadow, const char* what) {
    EXPECT_NEAR(t.x, x, 1e-3) << what;
    EXPECT_NEAR(t.y, y, 1e-3) << what;
    EXPECT_NEAR(t.width, width, 1e-3) << what;
    EXPECT_NEAR(t.size, size, 1e-3) << what;
    EXPECT_EQ(t.text, text) << what;
    EXPECT_EQ(t.colour, colour) << what;
    EXPECT_EQ(t.align, align) << what;
    EXPECT_EQ(t.shadow, shadow ? 1 : 0) << what;
}

void ExpectRectCmd(const RectCmd& r, float x, float y, float w, float h, UiColour colour, const char* what) {
    EXPECT_NEAR(r.x, x, 1e-3) << what;
    EXPECT_NEAR(r.y, y, 1e-3) << what;
    EXPECT_NEAR(r.w, w, 1e-3) << what;
    EXPECT_NEAR(r.h, h, 1e-3) << what;
    EXPECT_EQ(r.colour, colour) << what;
}

// ---- The card ----------------------------------------------------------------------------------

TEST_F(StreetPanelTest, TheCardsGeometryAtTwoScreenSizes) {
    struct Row {
        float w, h, s;
    };
    // Both sizes are 16:9, so one scale s = w / 1280 = h / 720 fits both axes. A layout distance
    // that is not multiplied by s passes at the first size and fails at the second.
    for (const Row& row : {Row{1280, 720, 1.0f}, Row{1920, 1080, 1.5f}}) {
        SCOPED_TRACE(row.w);
        const float w = row.w, h = row.h, s = row.s;
        PersonRecord& p = NewPerson();
        const DrawList card = Card(&p, ReadyModel(), w, h);
        ASSERT_EQ(card.texts.size(), 10u);                // four rows of two, the title and the label line
        ASSERT_EQ(card.rects.size(), 4 * kRowRects + 2);  // no fill at affinity 0: track and tick
        const char* captions[4] = {"GREET", "CALM DOWN", "PROVOKE", "ROB"};
        const char* keys[4] = {"G", "J", "H", "R"};
        const float cx = w - 54 * s, r = 13 * s;
        for (int i = 0; i < 4; ++i) {
            const float top = h - 236 * s + i * 36 * s;
            ExpectText(Caption(card, i), w - 330 * s, top + 3 * s, 250 * s, 17 * s, captions[i], kLight,
                       TextAlign::Right, true, captions[i]);
            ExpectText(KeyLabel(card, i), cx - r, top + 4 * s, 2 * r, 15 * s, keys[i], kLight, TextAlign::Centre, false,
                       keys[i]);
            // 25 strips per circle; the middle one is the full diameter.
            ExpectRectCmd(MiddleStrip(card, i, false), cx - r, top + 12 * s, 2 * r, r / 12 + 0.3f, kLight, "ring");
            // The key hole's radius is 2.2 s smaller and it is drawn over the ring, which leaves
            // an edge of that width: 13 against 10.8 on the small screen. The 0.3 in the strip
            // height is not scaled.
            const float ri = r - 2.2f * s;
            ExpectRectCmd(MiddleStrip(card, i, true), cx - ri, top + 12 * s, 2 * ri, ri / 12 + 0.3f, kKeyHole, "hole");
            // The outermost strips of the ring: dy = ±12 r / 13.
            const RectCmd& first = card.rects[i * kRowRects];
            // Half a strip's width follows from the circle's equation at its height. With r = 13
            // the first strip lies 12 above the centre and reaches sqrt(169 - 144) = 5 to either
            // side.
            const float dy = -12 * r / 13, hw = std::sqrt(r * r - dy * dy);
            ExpectRectCmd(first, cx - hw, top + 12 * s + dy, 2 * hw, r / 12 + 0.3f, kLight, "first strip");
        }
        // The title, the label line and the bar end where the circles end: w - 54 s + 13 s is w -
        // 41 s, or 1239 on the small screen.
        const float nr = w - 41 * s, ty = h - 310 * s;
        ExpectText(card.texts[8], nr - 300 * s, ty, 300 * s, 22 * s, "Unknown man", kLight, TextAlign::Right, true,
                   "title");
        ExpectText(card.texts[9], nr - 300 * s, ty + 28 * s, 300 * s, 13 * s, "Stranger", kAccent, TextAlign::Right,
                   true, "label");
        // The tick is 7 units high against the track's 3 and starts 2 higher, so it stands out by
        // 2 above and below. It is one unit wide and shifted left by half of that, which centres
        // it on the track, at 1169 on the small screen.
        const auto bar = BarRects(card);
        ExpectRectCmd(bar[0], nr - 140 * s, ty + 50 * s, 140 * s, 3 * s, kBarTrack, "track");
        ExpectRectCmd(bar[1], nr - 70 * s - 0.5f * s, ty + 48 * s, s, 7 * s, kLight, "tick");
    }
}

TEST_F(StreetPanelTest, TheBarFillsFromTheCentreByAffinity) {
    struct Row {
        int32_t affinity;
        bool filled;
        float fromCentre;  // signed start relative to the centre, in units of s
        float width;
        UiColour colour;
    };
    // The fill takes 0.7 units a point: 25 gives 17.5 and -50 gives 35. A negative value ends at
    // the centre instead of starting there, and is red. -150 is held at -100, which keeps the fill
    // on its track, and 0 adds no rectangle.
    const Row rows[] = {
        {-50, true, -35, 35, kRed},  {0, false, 0, 0, kLight},     {100, true, 0, 70, kLight},
        {-150, true, -70, 70, kRed}, {25, true, 0, 17.5f, kLight},
    };
    for (const float s : {1.0f, 1.5f}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.affinity << " at " << s);
            PersonRecord& p = NewPerson();
            CardModel m = ReadyModel();
            m.affinity = row.affinity;
            const DrawList card = Card(&p, m, 1280 * s, 720 * s);
            const auto bar = BarRects(card);
            // The count has to be settled before bar[1] is read: with a fill that index is the
            // fill, without one it is the tick.
            ASSERT_EQ(bar.size(), row.filled ? 3u : 2u);
            const float centre = 1280 * s - 41 * s - 70 * s, y = 720 * s - 310 * s + 50 * s;
            if (row.filled) {
                ExpectRectCmd(bar[1], centre + row.fromCentre * s, y, row.width * s, 3 * s, row.colour, "fill");
            }
            EXPECT_EQ(bar.back().colour, kLight);  // the tick, drawn last
        }
    }
}

TEST_F(StreetPanelTest, TheRowsShowWhatWouldBeTakenNow) {
    struct Row {
        const char* name;
        std::function<void(CardModel&)> arrange;
        bool inConversation;
        const char* captions[4];
        bool lit[4];
    };
    // Caption and colour are decided apart. A refusal dims calming as well as greeting, although
    // canDefuse is still set, but leaves provoking and robbing lit. A running cooldown dims the
    // four rows and keeps their captions, and robbed wins over a canRob that is still true.
    const Row rows[] = {
        {"ready", [](CardModel&) {}, false, {"GREET", "CALM DOWN", "PROVOKE", "ROB"}, {true, true, true, true}},
        {"talking", [](CardModel&) {}, true, {"KEEP TALKING", "CALM DOWN", "PROVOKE", "ROB"}, {true, true, true, true}},
        {"refused",
         [](CardModel& m) { m.canGreet = false; },
         false,
         {"DOESN'T WANT TO TALK", "CALM DOWN", "PROVOKE", "ROB"},
         {false, false, true, true}},
        {"refused, with a scene's action",
         [](CardModel& m) {
             m.canGreet = true;  // what a scene's action makes of a refusal
             // The action label is a text key, and its translation takes the caption's place even
             // in a conversation, where KEEP TALKING would stand otherwise.
             m.actionLabel = "LIFE_GIVE_BEGGAR";
         },
         true,
         {"GIVE $10", "CALM DOWN", "PROVOKE", "ROB"},
         {true, true, true, true}},
        {"cooldown",
         [](CardModel& m) { m.cooldownReady = false; },
         false,
         {"GREET", "CALM DOWN", "PROVOKE", "ROB"},
         {false, false, false, false}},
        {"not to be calmed",
         [](CardModel& m) { m.canDefuse = false; },
         false,
         {"GREET", "CALM DOWN", "PROVOKE", "ROB"},
         {true, false, true, true}},
        {"a night call",
         [](CardModel& m) {
             // A night call lights the second row by itself. With canGreet and canDefuse both off
             // that row would be dim, yet it becomes a lit NO THANKS while the first row stays a
             // refusal.
             m.canDefuse = false;
             m.canGreet = false;
             m.nightCall = true;
         },
         false,
         {"DOESN'T WANT TO TALK", "NO THANKS", "PROVOKE", "ROB"},
         {false, true, true, true}},
        {"robbed",
         [](CardModel& m) { m.robbed = true; },
         false,
         {"GREET", "CALM DOWN", "PROVOKE", "ALREADY ROBBED"},
         {true, true, true, false}},
        {"police",
         [](CardModel& m) { m.canRob = false; },
         false,
         {"GREET", "CALM DOWN", "PROVOKE", "ROB"},
         {true, true, true, false}},
    };
    PersonRecord& p = NewPerson();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CardModel m = ReadyModel();
        row.arrange(m);
        const DrawList card = Card(&p, m, 1280, 720, row.inConversation);
        for (int i = 0; i < 4; ++i) {
            const UiColour colour = row.lit[i] ? kLight : kDim;
            EXPECT_EQ(Caption(card, i).text, row.captions[i]) << i;
            EXPECT_EQ(Caption(card, i).colour, colour) << i;
            EXPECT_EQ(KeyLabel(card, i).colour, colour) << i;
            EXPECT_EQ(MiddleStrip(card, i, false).colour, colour) << i;
            EXPECT_EQ(MiddleStrip(card, i, true).colour, kKeyHole) << i;
        }
    }
}

TEST_F(StreetPanelTest, TheKeyCirclesNameTheCurrentBindings) {
    keyBindings[static_cast<uint32_t>(ControlAction::Greet)].primary = 0x74;  // F5
    keyBindings[static_cast<uint32_t>(ControlAction::Defuse)].primary = 'K';
    keyBindings[static_cast<uint32_t>(ControlAction::Provoke)].primary = 0;
    keyBindings[static_cast<uint32_t>(ControlAction::Rob)].alternate = 'T';  // the primary is shown
    PersonRecord& p = NewPerson();
    const DrawList card = Card(&p, ReadyModel());
    EXPECT_EQ(KeyLabel(card, 0).text, "F5");
    EXPECT_EQ(KeyLabel(card, 1).text, "K");
    EXPECT_EQ(KeyLabel(card, 2).text, "-");
    EXPECT_EQ(KeyLabel(card, 3).text, "R");
}

TEST_F(StreetPanelTest, TheTitleAndLabelLine) {
    struct Row {
        const char* name;
        bool female, nameKnown;
        const char* job;
        const char* relation;
        bool titleIsName;
        std::string title, label;
    };
    // The job goes where the name leaves room. Without a known name it is the title and the
    // relation stands alone below; with one it moves to the label line, before the relation. With
    // neither, the title is Unknown man or Unknown woman. Jobs and relations are given as keys
    // that the panel translates, Polis to Cop for example.
    const Row rows[] = {
        {"a stranger", false, false, "", "Yabanci", false, "Unknown man", "Stranger"},
        {"a stranger, a woman", true, false, "", "Yabanci", false, "Unknown woman", "Stranger"},
        {"a police officer", false, false, "Polis", "Yabanci", false, "Cop", "Stranger"},
        {"a police officer known by name", false, true, "Polis", "Tanidik", true, "", "Cop  /  Acquaintance"},
        {"a friend", true, true, "", "Arkadas", true, "", "Friend"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PersonRecord& p = NewPerson(row.female);
        if (row.nameKnown) p.disclosures = kDisclosureName;
        CardModel m = ReadyModel();
        m.jobLabel = row.job;
        m.relationLabel = row.relation;
        const DrawList card = Card(&p, m);
        EXPECT_EQ(card.texts[8].text, row.titleIsName ? DisplayName(p) : row.title);
        EXPECT_EQ(card.texts[9].text, row.label);
    }
    EXPECT_STREQ(JobLabelOfPedType(6), "Polis");
    for (int32_t type : {7, 12, 16}) EXPECT_STREQ(JobLabelOfPedType(type), "Cete uyesi") << type;
    const char* rest[] = {"Satici", "Saglik gorevlisi", "Itfaiyeci", "Suclu", "Evsiz", "Sokak kadini"};
    for (int32_t type = 17; type <= 22; ++type) EXPECT_STREQ(JobLabelOfPedType(type), rest[type - 17]) << type;
    // A type without a job label gives an empty string, not a null pointer, and so do numbers such
    // as -1 and 23 on either side of the labelled types.
    for (int32_t type : {4, 5, 23, 0, -1}) EXPECT_STREQ(JobLabelOfPedType(type), "") << type;
}

// ---- The subtitle and the repair hint -------------------------------------------------------------

TEST_F(StreetPanelTest, ASubtitleOfThreeLinesShowsTwoInItsBand) {
    const std::string word = "abcdefghi";  // 9 letters and a blank: 7 words fill one 74-character line
    std::string text;
    // Seven words and their blanks take 7 * 10 - 1 = 69 characters and an eighth would make 79,
    // more than 74, so the 20 words wrap into lines of 7, 7 and 6.
    for (int i = 0; i < 20; ++i) text += (i ? " " : "") + word;
    ASSERT_EQ(WrapUtf8Lines(text, 74).size(), 3u);
    for (const float s : {1.0f, 1.5f}) {
        SCOPED_TRACE(s);
        const float w = 1280 * s, h = 720 * s;
        // No person is passed, so there are no rows, title or bar, and the counts below are those
        // of the band alone.
        const DrawList list = BuildInteractionCard(nullptr, false, "Yabanci", text, true, false, 0, w, h, CardModel{});
        ASSERT_EQ(list.rects.size(), 10u);
        // Ten strips of 19 units cover the bottom 190 of the screen. Their alpha grows by 11 a
        // strip, from 18 at the top to 117 at the bottom, which gives the band a soft upper edge.
        for (int i = 0; i < 10; ++i) {
            ExpectRectCmd(list.rects[i], 0, h - 190 * s + 19 * i * s, w, 19 * s, {5, 5, 4, uint8_t(18 + 11 * i)},
                          "shade");
        }
        ASSERT_EQ(list.texts.size(), 3u);
        // The speaker stands 112 units above the bottom edge and the lines follow 26 apart, at
        // 608, 634 and 660 on the small screen.
        const float pw = 980 * s, px = (w - pw) / 2;
        ExpectText(list.texts[0], px, h - 112 * s, pw, 15 * s, "Stranger", kAccent, TextAlign::Centre, true, "speaker");
        const auto lines = WrapUtf8Lines(text, 74);
        for (int i = 0; i < 2; ++i) {
            ExpectText(list.texts[1 + i], px, h - 112 * s + (26 + 26 * i) * s, pw, 21 * s, lines[i], kLight,
                       TextAlign::Centre, true, "line");
        }
    }
    // The line is translated; on a narrower screen the band's text keeps its scaled width, centred.
    const DrawList narrow =
        BuildInteractionCard(nullptr, false, "Yabanci", "NIGHT_DECLINED", true, false, 0, 900, 720, CardModel{});
    // 900 by 720 is narrower than 16:9 and the scale follows the width: 900 / 1280 = 0.703 gives a
    // column of about 689 that starts near 105.5. Scaled by the height it would stay 980 wide and
    // not fit.
    EXPECT_EQ(narrow.texts[1].text, "Your loss, handsome.");
    EXPECT_NEAR(narrow.texts[1].width, 980 * 900 / 1280.0f, 1e-3);
    EXPECT_NEAR(narrow.texts[1].x, (900 - 980 * 900 / 1280.0f) / 2, 1e-3);
    // No line: no band.
    EXPECT_TRUE(
        BuildInteractionCard(nullptr, false, "Yabanci", text, false, false, 0, 1280, 720, CardModel{}).rects.empty());
}

TEST_F(StreetPanelTest, TheRepairHintFillsOverFourSecondsAndNamesTheRepairKey) {
    struct Row {
        uint32_t progress;
        float fill;  // of 340
    };
    for (const Row row : {Row{0, 0}, Row{1000, 85}, Row{4000, 340}, Row{9000, 340}}) {
        SCOPED_TRACE(row.progress);
        const DrawList list =
            BuildInteractionCard(nullptr, false, "", "", false, true, row.progress, 1920, 1080, CardModel{});
        const float s = 1.5f, px = 1920 - 398 * s, py = 1080 - 388 * s;
        // Unlike the relationship bar, the hint keeps its fill rectangle at progress 0, with a
        // width of 0, so the count is the same for each row. The width is 340 * progress / 4000,
        // held at 340 from 4000 on.
        ASSERT_EQ(list.rects.size(), 4u);
        ExpectRectCmd(list.rects[0], px, py, 370 * s, 58 * s, kKeyHole, "panel");
        ExpectRectCmd(list.rects[1], px, py, 370 * s, s, {240, 233, 215, 90}, "edge");
        ExpectRectCmd(list.rects[2], px + 15 * s, py + 43 * s, 340 * s, 4 * s, {240, 233, 215, 50}, "track");
        ExpectRectCmd(list.rects[3], px + 15 * s, py + 43 * s, row.fill * s, 4 * s, kRed, "fill");
        ASSERT_EQ(list.texts.size(), 1u);
        ExpectText(list.texts[0], px + 15 * s, py + 10 * s, 340 * s, 17 * s, "Hold E  /  Check the battery connection",
                   kLight, TextAlign::Left, false, "hint");
    }
    keyBindings[static_cast<uint32_t>(ControlAction::Repair)].primary = 'F';
    EXPECT_EQ(BuildInteractionCard(nullptr, false, "", "", false, true, 0, 1280, 720, CardModel{}).texts[0].text,
              "Hold F  /  Check the battery connection");
    plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::Russian);
    const std::string russian =
        BuildInteractionCard(nullptr, false, "", "", false, true, 0, 1280, 720, CardModel{}).texts[0].text;
    // The Russian sentence is not spelled out here. The key, still the F bound above, must begin
    // right after the first blank, so it follows the first word as it does in English.
    EXPECT_EQ(russian.find("F  /  "), russian.find(" ") + 1) << russian;
}

// ---- Through the UI pass -------------------------------------------------------------------------

class StreetPanelPassTest : public StreetPanelTest {
protected:
    // A street ped before the player, bound to a person and focused with Focus held.
    struct Someone {
        int slot;
        uint32_t id;
    };
    // Writes the focus into the session directly. The reference repeats the slot, generation and
    // model that the person was bound with, so both name one ped. The binding is checked with
    // EXPECT because gtest's ASSERT macros do not compile in a function that returns a value.
    Someone Focused(uint32_t pedType = 4) {
        fg::PedSpec desc;
        desc.type = pedType;
        desc.position = {0, 4, 0};
        const int slot = fg::AddPed(desc);
        const uint32_t id = NewPerson().id;
        EXPECT_TRUE(BindPersonToPed(slot, fg::PedSlotFlag(slot), desc.model, id));
        encounterSession.focusActive = 1;
        encounterSession.focusPersonId = id;
        encounterSession.focusPed = {static_cast<uint32_t>(slot), fg::PedSlotFlag(slot), desc.model};
        return {slot, id};
    }
    std::vector<DrawnRect> RectsOf(UiColour colour) {
        std::vector<DrawnRect> out;
        for (const DrawnRect& r : Rects())
            if (r.colour == colour) out.push_back(r);
        return out;
    }
    // The colour the game's font printed a text in (the texts fall back to it without a device).
    bool PrintedIn(const std::string& text, UiColour colour) {
        for (const fg::TextPrint& p : game().prints)
            if (p.text == text && p.colour == UiColourValue(colour)) return true;
        return false;
    }
};

TEST_F(StreetPanelPassTest, TheFocusedPersonsCardAndHeadMarker) {
    for (const float s : {1.0f, 1.5f}) {
        SCOPED_TRACE(s);
        Fresh();
        fg::SetScreenSize(int32_t(1280 * s), int32_t(720 * s));
        const Someone someone = Focused();
        DrawInterfaceFrame();
        EXPECT_EQ(Rects().size(), 4 * kRowRects + 2 + 10);  // the card and the marker's ten strips
        EXPECT_TRUE(PrintedIn("GREET", kLight));
        EXPECT_TRUE(PrintedIn("Unknown man", kLight));
        // The marker: the ped's head one metre up projects to (w/2, h/2 + 10) in the fake.
        const auto marker = RectsOf(kHeadMarker);
        ASSERT_EQ(marker.size(), 10u);
        // The marker is a triangle pointing down at the head. Its strips shrink from a half width
        // of 8 units to 0.8, and their 10 * 1.44 = 14.4 units of height, begun 18 above the point,
        // leave 3.6 free over it. The floor of one pixel is not reached at these two sizes.
        const float sx = 640 * s, sy = 360 * s + 10, step = 1.44f * s;
        for (int i = 0; i < 10; ++i) {
            const float half = (1 - i / 10.0f) * 8 * s;
            ExpectRect(marker[i], sx - half, sy - 18 * s + i * step, 2 * half, std::max(step, 1.0f), kHeadMarker,
                       "marker");
        }
        EXPECT_EQ(someone.id, encounterSession.focusPersonId);
        // Drawing inserts no encounter.
        EXPECT_TRUE(encounterSession.encounterTracker.empty());
    }
}

TEST_F(StreetPanelPassTest, TheCardReadsTheEncounterAndThePerson) {
    const Someone s = Focused();
    // Ids start at 1, so the record is at index id - 1. The rows change it through this reference,
    // and no further person is created while it is in use.
    PersonRecord& p = worldRecord.persons[s.id - 1];
    struct Row {
        const char* name;
        std::function<void()> arrange;
        const char* greet;
        bool greetLit, calmLit, robLit;
    };
    // The rows build on each other: what one arranges stays until a later one takes it back. The
    // anger of 30 holds to the end, which is why calming lights up again once the grudge, and
    // later defused, is cleared. Moving or removing a row changes what the ones after it test.
    const Row rows[] = {
        {"a stranger, not angry", [] {}, "GREET", true, false, true},
        {"angry", [&] { p.anger = 30; }, "GREET", true, true, true},
        // The grudge counts with or without an encounter.
        {"angry with a grudge of 55, no encounter", [&] { p.grudge = 55; }, "GREET", true, false, true},
        {"talking",
         [&] {
             p.grudge = 0;
             EncounterOf(s.id).turns = 1;
         },
         "KEEP TALKING", true, true, true},
        {"calmed", [&] { EncounterOf(s.id).defused = true; }, "KEEP TALKING", true, false, true},
        {"over",
         [&] {
             EncounterOf(s.id).defused = false;
             // An encounter that is over no longer counts as a conversation, although its turns
             // are still 1, so the caption goes back to GREET.
             EncounterOf(s.id).over = true;
         },
         "GREET", true, true, true},
        {"refused", [&] { EncounterOf(s.id).refused = true; }, "DOESN'T WANT TO TALK", false, false, true},
        {"blocked",
         [&] {
             EncounterOf(s.id).refused = false;
             p.blocked = 1;
         },
         "DOESN'T WANT TO TALK", false, false, true},
        {"robbed",
         [&] {
             p.blocked = 0;
             p.robbed = 1;
         },
         "GREET", true, true, false},
        {"cooldown", [&] { encounterSession.interactionCooldownUntil = Now() + 1; }, "GREET", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        // Counted after the arrangement, which may add an encounter itself, so that a difference
        // can only come from drawing. The prints are cleared because a text left from the row
        // before would satisfy the checks.
        const size_t entries = encounterSession.encounterTracker.size();
        game().prints.clear();
        DrawInterfaceFrame();
        EXPECT_TRUE(PrintedIn(row.greet, row.greetLit ? kLight : kDim));
        EXPECT_TRUE(PrintedIn("CALM DOWN", row.calmLit ? kLight : kDim));
        EXPECT_TRUE(PrintedIn(p.robbed ? "ALREADY ROBBED" : "ROB", row.robLit ? kLight : kDim));
        EXPECT_EQ(encounterSession.encounterTracker.size(), entries);
    }
}

TEST_F(StreetPanelPassTest, APoliceOfficerCannotBeRobbedAndIsTitledByTheJob) {
    Focused(6);
    DrawInterfaceFrame();
    // The caption stays ROB and only its colour shows that robbing is refused. The label line does
    // not repeat the job, since the title already shows it.
    EXPECT_TRUE(PrintedIn("ROB", kDim));
    EXPECT_TRUE(PrintedIn("Cop", kLight));
    EXPECT_TRUE(PrintedIn("Stranger", kAccent));
}

TEST_F(StreetPanelPassTest, NoCardWithoutAFocusThatIsHeldAndLive) {
    const struct {
        const char* name;
        std::function<void(const Someone&)> arrange;
    } rows[] = {
        {"Focus not held", [](const Someone&) { encounterSession.focusActive = 0; }},
        {"no target", [](const Someone&) { encounterSession.focusPersonId = 0; }},
        {"ped gone", [](const Someone& s) { fg::FreePed(s.slot); }},
        {"no usable pool", [](const Someone&) { fg::PedPool()->size = 0; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        // The focus is set up in full first and the row then takes one thing away, so a card that
        // still appears points at that one condition.
        const Someone s = Focused();
        ShowNotice("x");  // something else to show, so that the pass runs
        row.arrange(s);
        DrawInterfaceFrame();
        EXPECT_EQ(Rects().size(), 4u);  // the notice's alone
        EXPECT_TRUE(RectsOf(kHeadMarker).empty());
        fg::PedPool()->size = fg::pool::PedCapacity;
    }
}

TEST_F(StreetPanelPassTest, ASpeechLineAloneRunsThePassAndShowsTheBand) {
    PersonRecord& p = NewPerson();
    SaySpeechLine(p, "NIGHT_DECLINED");
    DrawInterfaceFrame();
    EXPECT_EQ(Rects().size(), 10u);
    EXPECT_TRUE(PrintedIn("Stranger", kAccent));
    EXPECT_TRUE(PrintedIn("Your loss, handsome.", kLight));
    // 5.5 s later it is gone, and nothing else is there to show.
    AdvanceTicks(5500);
    // Starts the fake's records over, so that the checks below see the second frame alone.
    fg::Reset();
    DrawInterfaceFrame();
    EXPECT_TRUE(Rects().empty());
    // An empty list of rectangles could also come from a pass that ran and found nothing to draw;
    // the absent font call shows that it did not get that far.
    EXPECT_EQ(CallCount("HostSetFontOption1"), 0u);
}

TEST_F(StreetPanelPassTest, TheHelpMarkerNeedsASceneWithAPerson) {
    // The player's own slot, in its first generation, is what an all-zero ped reference names.
    fg::Mem<uint8_t>(fg::PedPool()->flags) = 0;
    // Were the empty reference not live, the marker would be missing for that reason and the test
    // would pass without testing the need for a scene. The notice then gives the pass something to
    // run for.
    ASSERT_TRUE(IsPedRefLive(HostPedPool(), PedRef{}));
    ShowNotice("x");
    DrawInterfaceFrame();
    EXPECT_FALSE(PrintedIn("HELP", {235, 213, 142, 255}));
    EXPECT_TRUE(RectsOf({235, 213, 142, 255}).empty());
    EXPECT_STREQ(GetEventActionLabel(1), "");
}

}  // namespace
