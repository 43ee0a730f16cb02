// The phone's screen as a draw list, built from an in-memory world with the shipped translation
// table in English: the handset and the parts of every page, the titles, the notice in place of the
// body, the scrolling lists and their selection bar (also for a list that shrank under its row), the
// meeting pages, settings and controls, and the pages of one contact and of the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/core/bindings.h"
#include "plugin/core/catalog.h"
#include "plugin/core/process.h"
#include "plugin/core/text.h"
#include "plugin/interface/phone_pages.h"
#include "plugin/interface/phone_screen.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/family.h"
#include "plugin/population/world.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/messages.h"
#include "plugin/social/replies.h"
#include "plugin/social/venues.h"
#include "tests/support/plugin_state.h"

namespace {

// Braces turn each channel into an int, so a byte-sized channel is written as a number and not as
// a character. A failed colour comparison can then be read as red, green, blue and alpha.
inline void PrintTo(const UiColour& c, std::ostream* os) {
    *os << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ")";
}

// googletest builds a fresh fixture for each test, so the world and phone members start from their
// defaults. Only the plugin's globals outlive a test, and SetUp and TearDown reset those. The
// tests share one pattern: change the world or the phone, call Build, then look at the parts of
// the draw list by position or by text.
class PhoneScreenTest : public testing::Test {
protected:
    // The reset comes first, so the catalog and the language set after it are what the test sees.
    // Both must be in place before a test calls Translate, because many expected strings are taken
    // from the table rather than spelled out. Binary mode hands the loader the bytes of the table
    // unchanged, line ends included.
    void SetUp() override {
        ResetPluginState();
        std::ifstream in(std::string(VELMARRA_SOURCE_DIR) + "/data/languages.tsv", std::ios::binary);
        LoadLanguageCatalog(languageCatalog, in);
        plugin.uiLanguage = static_cast<uint32_t>(UiLanguage::English);
    }
    void TearDown() override { ResetPluginState(); }

    // Ids count from 1 while the vector counts from 0, hence id - 1. Asking for an id creates all
    // persons up to it: Person(11) in an empty world makes persons 1 to 11. Asking again for one
    // that exists creates nothing and gives the same record.
    PersonRecord& Person(uint32_t id) {
        while (PersonCount(world) < id) CreatePersonRecord(world, false);
        return world.persons[id - 1];
    }
    // Being a contact and having told one's name are two separate facts, and this sets both. The
    // name bit is added with |=, so disclosures set earlier stay. A test that wants a stranger in
    // the world uses Person instead, and one that wants other disclosures overwrites the field
    // afterwards.
    PersonRecord& Contact(uint32_t id) {
        PersonRecord& p = Person(id);
        p.disclosures |= kDisclosureName;
        p.isContact = true;
        return p;
    }
    // Persons are generated, so expected names are worked out from the record instead of being
    // written into the tests. The person must already exist; unlike Person, this creates nobody.
    std::string NameOf(uint32_t id) { return DisplayName(world.persons[id - 1]); }
    // AddMail answers 0 when it stores nothing, which would make later counts fail for a confusing
    // reason, so it is checked here. The function returns void because ASSERT needs that; a
    // failure leaves this helper only, and the calling test goes on. The text may be a catalog key
    // or finished wording.
    void Mail(uint32_t from, const std::string& text, bool outgoing, MailKind kind = MailKind::Text) {
        ASSERT_NE(AddMail(world, from, text, outgoing, kind, 0, false), 0u);
    }

    // The clock is a fixed string, so the status line is the same in every run. Nothing is cached
    // here: each call passes the present world and phone, so a test that changes either must build
    // again to see the effect.
    DrawList Build() { return BuildPhoneScreen(world, phone, "12:34"); }

    // The texts drawn at x in size `size`, top to bottom as added.
    static std::vector<const TextCmd*> TextsAt(const DrawList& list, float x, float size) {
        // The pointers lead into the list passed in and die with it, so callers keep the list in a
        // variable, or use the result within the same full expression. Position and size together
        // pick out one kind of text: settings labels and values both stand at x 44 and differ only
        // in size, 11 and 12.
        std::vector<const TextCmd*> out;
        for (const TextCmd& t : list.texts)
            if (t.x == x && t.size == size) out.push_back(&t);
        return out;
    }
    // Gives the first text that matches exactly, or null, which tests also use to show that
    // something is not drawn. Find(Build(), ...) may be passed straight to ExpectText, since the
    // temporary list lives until the end of that full expression.
    static const TextCmd* Find(const DrawList& list, std::string_view text) {
        for (const TextCmd& t : list.texts)
            if (t.text == text) return &t;
        return nullptr;
    }
    // The rectangles of the body: after the 21 of the handset and the title's rule, before the 18
    // of the footer and keypad.
    static std::vector<RectCmd> BodyRects(const DrawList& list) {
        // Without this check a short list would put the start of the slice behind its end. The
        // frame takes 22 and the footer 18, so 40 rectangles mean an empty body, and 41 give one
        // body rectangle, at index 22.
        if (list.rects.size() < kFrameRects + kFooterRects) return {};
        return {list.rects.begin() + kFrameRects, list.rects.end() - kFooterRects};
    }
    // The texts of the body: after the brand, the clock and the title, before the footer's 17.
    static std::vector<TextCmd> BodyTexts(const DrawList& list) {
        // The same guard for texts: 3 at the front and 17 at the back, so a page with nothing in
        // its body has 20 and yields an empty vector.
        if (list.texts.size() < 3 + kFooterTexts) return {};
        return {list.texts.begin() + 3, list.texts.end() - kFooterTexts};
    }
    // These three counts must follow the handset drawing. One part added to the frame or footer
    // without changing them shifts every body slice, and tests of unrelated pages fail. Here: 21
    // parts up to the status rule, then the rule under the title.
    static constexpr size_t kFrameRects = 21 + 1;
    // In drawing order: the footer rule, two soft keys, the centre key, twelve number keys, then
    // the microphone and the light, 18 in all.
    static constexpr size_t kFooterRects = 1 + 2 + 1 + 12 + 2;
    // In drawing order: Select and Back, the two soft key glyphs, OK, and the twelve key labels,
    // 17 in all.
    static constexpr size_t kFooterTexts = 2 + 2 + 1 + 12;

    // A world of the test's own, separate from the plugin's global worldRecord. Functions that
    // work on the global one do not see it unless the test copies it across.
    WorldRecord world;
    PhoneState phone;
};

// Uses EXPECT so that one run reports every field that is off. Exact comparison of floats works
// because the coordinates are whole numbers or halves, which a float holds without rounding.
void ExpectRect(const RectCmd& r, float x, float y, float w, float h, UiColour colour, const std::string& what) {
    EXPECT_EQ(r.x, x) << what;
    EXPECT_EQ(r.y, y) << what;
    EXPECT_EQ(r.w, w) << what;
    EXPECT_EQ(r.h, h) << what;
    EXPECT_EQ(r.colour, colour) << what;
}

// The null check is an ASSERT because the lines below read through the pointer, which may come
// straight from Find. It checks place, style and the absence of a shadow, but not the wording:
// callers compare that themselves, unless they found the text by its wording.
void ExpectText(const TextCmd* t, float x, float y, float width, float size, TextAlign align, UiColour colour,
                const std::string& what) {
    ASSERT_NE(t, nullptr) << what;
    EXPECT_EQ(t->x, x) << what;
    EXPECT_EQ(t->y, y) << what;
    EXPECT_EQ(t->width, width) << what;
    EXPECT_EQ(t->size, size) << what;
    EXPECT_EQ(t->align, align) << what;
    EXPECT_EQ(t->colour, colour) << what;
    EXPECT_EQ(t->shadow, 0) << what;
}

// ---- The handset, the title and the footer on every page -------------------------------------------

TEST_F(PhoneScreenTest, EveryPageHasTheHandsetItsTitleTheFooterAndTheKeypad) {
    struct Row {
        PhonePage page;
        std::string title;
    };
    // The escapes are the UTF-8 bytes of the single angle quotation marks that frame a title. The
    // blank after each opening mark is needed in the source too: a hex escape runs on over
    // following hex digits and would swallow the C of Contacts. Four pages are framed, the other
    // eight have the plain title.
    const Row rows[] = {
        {PhonePage::Contacts, "\xE2\x80\xB9 Contacts \xE2\x80\xBA"},
        {PhonePage::MeetingsList, "\xE2\x80\xB9 " + Translate("PHONE_MEETINGS") + " \xE2\x80\xBA"},
        {PhonePage::Settings, "\xE2\x80\xB9 " + Translate("PHONE_SETTINGS") + " \xE2\x80\xBA"},
        {PhonePage::ContactDetails, Translate("PHONE_CONTACT")},
        {PhonePage::MeetingDetails, Translate("PHONE_MEETINGS")},
        {PhonePage::Inbox, "\xE2\x80\xB9 Messages \xE2\x80\xBA"},
        {PhonePage::Conversation, "Messages"},
        {PhonePage::Compose, Translate("PHONE_WRITE")},
        {PhonePage::ContactActions, Translate("PHONE_ACTIONS")},
        {PhonePage::PlanActivity, Translate("PHONE_ACTIVITIES")},
        {PhonePage::ActivityTalk, Translate("PHONE_ACTIVITIES")},
        {PhonePage::Controls, Translate("PHONE_SET_CONTROLS")},
    };
    // The world has no persons, mail or appointments here, so the loop also shows that frame and
    // footer do not depend on there being anything to list.
    for (const Row& row : rows) {
        const std::string what = "page " + std::to_string(static_cast<uint32_t>(row.page));
        phone.page = row.page;
        const DrawList list = Build();
        // Both sizes are asserted before any indexing, since the checks below reach fixed
        // positions from the front and from the back.
        ASSERT_GE(list.rects.size(), kFrameRects + kFooterRects) << what;
        ASSERT_GE(list.texts.size(), 3 + kFooterTexts) << what;
        const auto& r = list.rects;
        ExpectRect(r[0], 274, 0, 14, 67, PhoneShadow, what + " antenna");
        ExpectRect(r[1], 269, 7, 24, 11, PhoneRim, what + " antenna tip");
        ExpectRect(r[2], 6, 41, 320, 597, PhoneShadow, what + " outline");
        ExpectRect(r[3], 0, 48, 332, 577, PhoneBody, what + " body");
        ExpectRect(r[4], 12, 47, 308, 584, PhoneRim, what + " rim");
        ExpectRect(r[5], 18, 52, 296, 573, PhoneBody, what + " face");
        // Five slots of width 10 at a pitch of 17 leave gaps of 7: they start at 124, 141, 158,
        // 175 and 192.
        for (int i = 0; i < 5; ++i) ExpectRect(r[6 + i], 124.0f + 17 * i, 70, 10, 3, PhoneRim, what + " speaker");
        ExpectRect(r[11], 23, 111, 286, 274, PhoneShadow, what + " bezel");
        ExpectRect(r[12], 29, 117, 274, 262, PhoneScreen, what + " screen");
        // Each bar is 3 taller than the one before and starts 3 higher, so all stand on one line.
        // The last has x 52, y 127 and height 12, and 127 + 12 is the 139 checked below.
        for (int i = 0; i < 4; ++i) {
            ExpectRect(r[13 + i], 37.0f + 5 * i, 136.0f - 3 * i, 3, 3.0f + 3 * i, PhoneInk, what + " signal");
            EXPECT_EQ(r[13 + i].y + r[13 + i].h, 139.0f) << what;
        }
        // The battery, its tip and inside, the status rule and the title's rule, in that order.
        ExpectRect(r[17], 274, 127, 19, 9, PhoneInk, what + " battery");
        ExpectRect(r[18], 293, 130, 2, 3, PhoneInk, what + " battery tip");
        ExpectRect(r[19], 276, 129, 14, 5, PhoneScreen, what + " battery inside");
        ExpectRect(r[20], 37, 148, 258, 1, PhoneHighlight, what + " status rule");
        ExpectRect(r[21], 37, 185, 258, 1, PhoneHighlight, what + " title rule");

        ExpectText(&list.texts[0], 30, 87, 272, 15, TextAlign::Centre, PhoneBrand, what + " brand");
        EXPECT_EQ(list.texts[0].text, "SA CELL");
        ExpectText(&list.texts[1], 70, 125, 188, 12, TextAlign::Centre, PhoneInk, what + " clock");
        EXPECT_EQ(list.texts[1].text, "12:34");
        ExpectText(&list.texts[2], 38, 157, 256, 18, TextAlign::Centre, PhoneInk, what + " title");
        EXPECT_EQ(list.texts[2].text, row.title) << what;

        // The footer: its rule, two soft keys, the centre key, twelve keys, the microphone, the light.
        const size_t f = r.size() - kFooterRects;
        ExpectRect(r[f], 37, 352, 258, 1, PhoneHighlight, what + " footer rule");
        ExpectRect(r[f + 1], 36, 401, 86, 29, PhoneRim, what + " left soft key");
        ExpectRect(r[f + 2], 211, 401, 86, 29, PhoneRim, what + " right soft key");
        ExpectRect(r[f + 3], 135, 394, 63, 50, PhoneShadow, what + " centre key");
        // Three keys to a row: i % 3 is the column and i / 3 the row. Key 4, the fifth, lies in
        // column 1 of row 1, at x 38 + 88 = 126 and y 457 + 36 = 493.
        for (int i = 0; i < 12; ++i)
            ExpectRect(r[f + 4 + i], 38.0f + 88 * (i % 3), 457.0f + 36 * (i / 3), 78, 28, PhoneRim, what + " key");
        ExpectRect(r[f + 16], 126, 615, 80, 2, PhoneRim, what + " microphone");
        ExpectRect(r[f + 17], 286, 93, 6, 4, PhoneLed, what + " light");
        const size_t t = list.texts.size() - kFooterTexts;
        ExpectText(&list.texts[t], 40, 358, 120, 13, TextAlign::Left, PhoneInk, what + " select");
        EXPECT_EQ(list.texts[t].text, "Select");
        ExpectText(&list.texts[t + 1], 163, 358, 130, 13, TextAlign::Right, PhoneInk, what + " back");
        EXPECT_EQ(list.texts[t + 1].text, "Back");
        ExpectText(&list.texts[t + 2], 38, 405, 82, 15, TextAlign::Centre, PhoneSoftKey, what + " glyph");
        ExpectText(&list.texts[t + 3], 213, 405, 82, 15, TextAlign::Centre, PhoneSoftKey, what + " glyph");
        EXPECT_EQ(list.texts[t + 3].text, "\xE2\x80\x94");
        ExpectText(&list.texts[t + 4], 139, 404, 55, 16, TextAlign::Centre, PhoneCentreKey, what + " OK");
        EXPECT_EQ(list.texts[t + 4].text, "OK");
        const char* labels[12] = {"1", "2 abc", "3 def", "4 ghi", "5 jkl", "6 mno", "7 pqrs", "8 tuv", "9 wxyz", "*", "0", "#"};
        // Each label box is set 3 in from its key and is 72 wide in a key of 78, which leaves 3 on
        // the right as well. Centred text therefore sits in the middle of the key.
        for (int i = 0; i < 12; ++i) {
            ExpectText(&list.texts[t + 5 + i], 41.0f + 88 * (i % 3), 462.0f + 36 * (i / 3), 72, 15, TextAlign::Centre,
                       PhoneKeyLabel, what + " key label");
            EXPECT_EQ(list.texts[t + 5 + i].text, labels[i]);
        }
    }
}

TEST_F(PhoneScreenTest, TheInboxTitleCountsTheUnreadMessages) {
    Contact(1);
    Contact(2);
    Mail(1, "TXT_REPLY_BYE", false);
    Mail(2, "TXT_REPLY_BYE", false);
    Mail(2, "TXT_HELLO", true);  // the player's own: never unread
    Mail(1, "TXT_REPLY_FINE", false);
    Mail(1, "TXT_REPLY_COLD", false);
    // Of five mails one is the player's own and this one is now read, which leaves the three that
    // the title counts.
    world.mail[3].unread = false;
    phone.page = PhonePage::Inbox;
    EXPECT_EQ(Build().texts[2].text, "\xE2\x80\xB9 Messages (3) \xE2\x80\xBA");
    // The conversation page has the same title, neither counted nor framed.
    phone.page = PhonePage::Conversation;
    EXPECT_EQ(Build().texts[2].text, "Messages");
    // With nothing unread the brackets go away altogether; the title does not say (0).
    for (MailRecord& m : world.mail) m.unread = false;
    phone.page = PhonePage::Inbox;
    EXPECT_EQ(Build().texts[2].text, "\xE2\x80\xB9 Messages \xE2\x80\xBA");
}

TEST_F(PhoneScreenTest, ANoticeReplacesTheBodyAndTheLeftSoftKeySaysOk) {
    // The contacts are there on purpose: without them an empty body would not show that the notice
    // took the place of the rows.
    for (uint32_t id = 1; id <= 3; ++id) Contact(id);
    phone.page = PhonePage::Contacts;
    // A text of the catalog's wording, and a long finished text that wraps into more than six lines.
    struct Row {
        std::string notice;
        std::vector<std::string> lines;
    };
    const std::string longText =
        "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
        "seventeen eighteen nineteen twenty twentyone twentytwo twentythree twentyfour twentyfive";
    // The expected lines come from the same wrapping function at 30 characters, then are cut to
    // six. The assertion between the two steps matters: if the text wrapped into six lines or
    // fewer, the cut would do nothing and the limit would go untested.
    std::vector<std::string> longLines = WrapUtf8Lines(longText, 30);
    ASSERT_GT(longLines.size(), 6u);
    longLines.resize(6);
    const Row rows[] = {
        {"PHONE_EMPTY", {"No contacts yet"}},
        {longText, longLines},
    };
    for (const Row& row : rows) {
        phone.notice = row.notice;
        const DrawList list = Build();
        EXPECT_EQ(list.texts[2].text, "\xE2\x80\xB9 Contacts \xE2\x80\xBA");  // the title stays the page's
        const std::vector<TextCmd> body = BodyTexts(list);
        ASSERT_EQ(body.size(), row.lines.size()) << row.notice;
        for (size_t i = 0; i < body.size(); ++i) {
            // Lines are 23 apart, so the sixth and last starts at 198 + 115 = 313, still above the
            // footer rule at 352.
            ExpectText(&body[i], 41, 198.0f + 23 * i, 248, 15, TextAlign::Left, PhoneInk, "notice line");
            EXPECT_EQ(body[i].text, row.lines[i]);
            // size() counts bytes, which equals characters here because both texts are plain
            // ASCII.
            EXPECT_LE(body[i].text.size(), 30u);
        }
        EXPECT_TRUE(BodyRects(list).empty());  // no contact rows, no selection bar
        // The first of the footer's texts is the left soft key's label, which reads Select on a
        // page without a notice.
        EXPECT_EQ(list.texts[list.texts.size() - kFooterTexts].text, "OK");
    }
}

// ---- Scrolling lists -----------------------------------------------------------------------------------

TEST_F(PhoneScreenTest, TheContactsWindowFollowsTheSelectedRow) {
    // Seven contacts among other persons: the list is the contacts only, in id order.
    const uint32_t ids[7] = {2, 3, 5, 6, 8, 9, 11};
    // Creating all eleven first leaves 1, 4, 7 and 10 as persons who are not contacts. The list
    // must skip them, so a row number cannot be mistaken for an id.
    Person(11);
    for (uint32_t id : ids) Contact(id);
    phone.page = PhonePage::Contacts;
    struct Row {
        uint32_t row;
        uint32_t first;     // index of the first contact shown
        uint32_t selected;  // visible row with the bar
    };
    // Row 9 lies past the end of the list (it shrank while the phone was closed): drawn as row 2.
    for (const Row& r : {Row{3, 0, 3}, Row{6, 2, 4}, Row{0, 0, 0}, Row{4, 0, 4}, Row{5, 1, 4}, Row{9, 0, 2}}) {
        phone.row = r.row;
        const DrawList list = Build();
        const std::vector<const TextCmd*> names = TextsAt(list, 44, 16);
        ASSERT_EQ(names.size(), 5u) << r.row;
        for (uint32_t i = 0; i < 5; ++i) {
            const std::string what = "row " + std::to_string(r.row) + " line " + std::to_string(i);
            EXPECT_EQ(names[i]->text, NameOf(ids[r.first + i])) << what;
            EXPECT_EQ(names[i]->y, 197.0f + 28 * i) << what;
            EXPECT_EQ(names[i]->width, 244.0f) << what;
            // The selected name takes the screen's own colour, so that it stands out against the
            // bar drawn in the highlight colour.
            EXPECT_EQ(names[i]->colour, i == r.selected ? PhoneScreen : PhoneInk) << what;
        }
        const std::vector<RectCmd> bars = BodyRects(list);
        ASSERT_EQ(bars.size(), 1u) << r.row;
        ExpectRect(bars[0], 36, 197.0f + 28 * r.selected - 1, 260, 26, PhoneHighlight, "bar");
    }
    // A short list stops at its end; an empty one says so.
    for (uint32_t id : {5u, 6u, 8u, 9u, 11u}) world.persons[id - 1].isContact = false;
    phone.row = 1;
    EXPECT_EQ(TextsAt(Build(), 44, 16).size(), 2u);
    for (PersonRecord& p : world.persons) p.isContact = false;
    const DrawList empty = Build();
    EXPECT_TRUE(BodyRects(empty).empty());
    ExpectText(Find(empty, "No contacts yet"), 41, 227, 248, 17, TextAlign::Centre, PhoneInk, "empty");
}

TEST_F(PhoneScreenTest, ControlsScrolledToItsResetRow) {
    phone.page = PhonePage::Controls;
    // Rows 0 to 17 are the actions and row 18 is the reset. Six rows fit, so selecting 18 makes 18
    // - 5 = 13 the first one shown.
    phone.row = 18;
    DrawList list = Build();
    // Rows 13 to 18: PhoneClose, Vitals, Contacts, Meetings, Save, then the reset row selected.
    const std::vector<const TextCmd*> labels = TextsAt(list, 44, 11);
    // Five, not six: the reset row is drawn in size 12, so this search for size 11 leaves it out.
    // The hint has size 11 too but stands at x 41.
    ASSERT_EQ(labels.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        // The row number is the action's number, so this relies on the order of ControlAction. An
        // action put in before the end moves the rows after it.
        const auto action = static_cast<ControlAction>(13 + i);
        EXPECT_EQ(labels[i]->text, Translate(ActionNameKey(action))) << i;
        EXPECT_EQ(labels[i]->y, 196.0f + 21 * i);
        EXPECT_EQ(labels[i]->colour, PhoneInk);
        const TextCmd* value = nullptr;
        // Every binding stands at x 150, so only the shared y tells which label a value belongs
        // to.
        for (const TextCmd& t : list.texts)
            if (t.x == 150 && t.y == labels[i]->y) value = &t;
        ExpectText(value, 150, 196.0f + 21 * i, 140, 11, TextAlign::Right, PhoneInk, "binding");
        EXPECT_EQ(value->text, BindingDisplayText(action));
    }
    // The reset row has no binding, so its label takes the full width of 244. It lies on the sixth
    // line, y 196 + 105 = 301, and its bar starts 2 higher, at 299.
    ExpectText(Find(list, "Reset to Defaults"), 44, 196 + 21 * 5, 244, 12, TextAlign::Left, PhoneScreen, "reset");
    const std::vector<RectCmd> bars = BodyRects(list);
    ASSERT_EQ(bars.size(), 1u);
    ExpectRect(bars[0], 36, 196 + 21 * 5 - 2, 260, 20, PhoneHighlight, "bar");
    ExpectText(Find(list, Translate("CTRL_HINT")), 41, 331, 248, 11, TextAlign::Centre, PhoneInk, "hint");

    // Waiting for a key on the Focus row: its value asks for one, the hint says how.
    phone.row = 0;
    phone.capturingKey = 1;
    list = Build();
    const TextCmd* first = nullptr;
    for (const TextCmd& t : list.texts)
        if (t.x == 150 && t.y == 196) first = &t;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, "Press a key...");
    EXPECT_EQ(first->colour, PhoneScreen);
    EXPECT_EQ(TextsAt(list, 44, 11)[0]->text, Translate("CTRL_FOCUS"));
    EXPECT_NE(Find(list, Translate("CTRL_PRESS_HINT")), nullptr);
    EXPECT_EQ(Find(list, "Reset to Defaults"), nullptr);  // rows 0 to 5 only
}

TEST_F(PhoneScreenTest, SettingsShowTheLanguageSideEventsScaleAndControls) {
    phone.page = PhonePage::Settings;
    phone.sideEventsShown = 0;
    phone.scaleShown = 110;
    // The row is masked with 3 instead of being checked against the end: 7 & 3 = 3 selects the
    // controls row, the same as row 3 would.
    for (uint32_t row : {0u, 2u, 7u}) {  // row & 3 selects
        phone.row = row;
        const DrawList list = Build();
        const std::vector<const TextCmd*> labels = TextsAt(list, 44, 11);
        const std::vector<const TextCmd*> values = TextsAt(list, 44, 12);
        ASSERT_EQ(labels.size(), 4u);
        ASSERT_EQ(values.size(), 4u);
        // The first three are the present values of their settings. Controls has no value of its
        // own, so it shows just the angle mark.
        const std::string expected[4] = {"English", Translate("PHONE_OFF"), "110%", "\xE2\x80\xBA"};
        const char* keys[4] = {"PHONE_LANGUAGE", "PHONE_SET_EVENTS", "PHONE_SET_SCALE", "PHONE_SET_CONTROLS"};
        for (uint32_t i = 0; i < 4; ++i) {
            const bool selected = (row & 3u) == i;
            EXPECT_EQ(labels[i]->text, Translate(keys[i]));
            EXPECT_EQ(labels[i]->y, 196.0f + 31 * i);
            // Each setting takes two lines, the label and, 13 below it, the value set to the
            // right. The pitch of 31 holds both.
            ExpectText(values[i], 44, 196.0f + 31 * i + 13, 244, 12, TextAlign::Right, selected ? PhoneScreen : PhoneInk,
                       "value");
            EXPECT_EQ(values[i]->text, expected[i]);
        }
        const std::vector<RectCmd> bars = BodyRects(list);
        ASSERT_EQ(bars.size(), 1u);
        // The bar is 29 high because it covers label and value together. For the last row it
        // starts at 196 + 93 - 2 = 287.
        ExpectRect(bars[0], 36, 196.0f + 31 * (row & 3u) - 2, 260, 29, PhoneHighlight, "bar");
        EXPECT_NE(Find(list, Translate("PHONE_SET_HINT")), nullptr);
    }
}

// ---- Meetings ------------------------------------------------------------------------------------------

TEST_F(PhoneScreenTest, MeetingCountdownsAndStates) {
    for (uint32_t id = 1; id <= 4; ++id) Contact(id);
    struct Row {
        AppointmentState state;
        uint32_t msUntilDue;
        std::string shown;
    };
    // The seconds are rounded up, so a meeting still ahead does not read as 0: 1 ms shows 1 s,
    // 1000 ms still 1 s, and 1001 ms already 2 s. The other states show a fixed word whatever the
    // time, and Ended and Free share one.
    const Row rows[] = {
        {AppointmentState::Scheduled, 1, "In 1 s"},     {AppointmentState::Scheduled, 1000, "In 1 s"},
        {AppointmentState::Scheduled, 1001, "In 2 s"},  {AppointmentState::Scheduled, 15000, "In 15 s"},
        {AppointmentState::Due, 0, "On the way"},       {AppointmentState::Met, 0, "Met"},
        {AppointmentState::Ended, 0, "Cancelled"},      {AppointmentState::Free, 0, "Cancelled"},
    };
    phone.page = PhonePage::MeetingsList;
    for (const Row& row : rows) {
        // Each round replaces the whole list with one appointment. The phone's row is still 0, so
        // that entry is the selected one and its texts are expected in the selected colour.
        world.appointments = {Appointment{2, row.state, row.msUntilDue, 1000, 0, 0, 0, ActivityKind::Meal}};
        const DrawList list = Build();
        const std::vector<const TextCmd*> states = TextsAt(list, 44, 12);
        ASSERT_EQ(states.size(), 1u);
        ExpectText(states[0], 44, 217, 244, 12, TextAlign::Left, PhoneScreen, row.shown);
        EXPECT_EQ(states[0]->text, row.shown);
        ExpectText(Find(list, NameOf(2)), 44, 197, 244, 15, TextAlign::Left, PhoneScreen, "name");
        // at() throws when there is no rectangle, which fails the test instead of reading past the
        // end. The height of 43 covers the name and the state below it.
        ExpectRect(BodyRects(list).at(0), 36, 196, 260, 43, PhoneHighlight, "bar");
    }
    // Four appointments in storage order, three shown; row 3 scrolls one down.
    world.appointments.clear();
    for (uint32_t id = 1; id <= 4; ++id)
        world.appointments.push_back({id, AppointmentState::Met, 0, 0, 0, 0, 0, ActivityKind::Meal});
    // Three entries fit, so row 3 makes 3 - 2 = 1 the first index and contacts 2, 3 and 4 are
    // shown, with the last one selected.
    phone.row = 3;
    const DrawList four = Build();
    const std::vector<const TextCmd*> names = TextsAt(four, 44, 15);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0]->text, NameOf(2));
    EXPECT_EQ(names[2]->text, NameOf(4));
    EXPECT_EQ(names[2]->colour, PhoneScreen);
    // The row is still 3 when the list becomes empty, so the page has to cope with a selection
    // that points at nothing.
    world.appointments.clear();
    ExpectText(Find(Build(), Translate("PHONE_NO_MEETINGS")), 41, 227, 248, 17, TextAlign::Centre, PhoneInk, "none");
}

TEST_F(PhoneScreenTest, MeetingDetailsShowThePlaceDistanceStateAndButtons) {
    Contact(1);
    const Venue& venue = GetVenues()[0];
    // The first meeting lies 10 units off the venue's own point, so the venue is found by nearness
    // and not by equal coordinates. The second is put far out on purpose.
    world.appointments = {
        Appointment{1, AppointmentState::Due, 0, 120500, venue.x + 10, venue.y, venue.z, ActivityKind::Pool},
        Appointment{1, AppointmentState::Met, 0, 0, -2900, -2900, 5, ActivityKind::Meal},
    };
    // A precondition of the second half: if a venue were added near this point, the page would
    // gain a line, and this says so directly instead of leaving a puzzling count of texts.
    ASSERT_STREQ(GetVenueKeyNear(-2900, -2900), "");
    phone.page = PhonePage::MeetingDetails;
    phone.row = 0;
    // On this page tab picks the button: 0 is the route, 1 is cancel. That is why the last text is
    // expected in the selected colour.
    phone.tab = 1;
    phone.distance = 42;
    DrawList list = Build();
    std::vector<TextCmd> body = BodyTexts(list);
    ASSERT_EQ(body.size(), 7u);
    ExpectText(&body[0], 41, 197, 248, 16, TextAlign::Left, PhoneInk, "name");
    EXPECT_EQ(body[0].text, NameOf(1));
    ExpectText(&body[1], 41, 210, 248, 12, TextAlign::Left, PhoneInk, "venue");
    EXPECT_EQ(body[1].text, Translate(venue.key));
    ExpectText(&body[2], 41, 224, 248, 13, TextAlign::Left, PhoneInk, "distance");
    EXPECT_EQ(body[2].text, "Distance: 42 m");
    ExpectText(&body[3], 41, 247, 248, 13, TextAlign::Left, PhoneInk, "state");
    // Waiting time is rounded up like the countdown: 120500 ms is 120.5 s and shows as 121.
    EXPECT_EQ(body[3].text, "Waiting: 121 s left");
    ExpectText(&body[4], 41, 267, 248, 11, TextAlign::Left, PhoneInk, "outside");
    EXPECT_EQ(body[4].text, Translate("PHONE_MEET_OUTSIDE"));
    ExpectText(&body[5], 44, 289, 244, 14, TextAlign::Left, PhoneInk, "route");
    EXPECT_EQ(body[5].text, Translate("PHONE_ROUTE"));
    ExpectText(&body[6], 44, 316, 244, 14, TextAlign::Left, PhoneScreen, "cancel");
    EXPECT_EQ(body[6].text, Translate("PHONE_CANCEL"));
    std::vector<RectCmd> rects = BodyRects(list);
    ASSERT_EQ(rects.size(), 2u);
    ExpectRect(rects[0], 37, 279, 258, 1, PhoneHighlight, "rule");
    ExpectRect(rects[1], 37, 315, 258, 25, PhoneHighlight, "bar");

    // A finished meeting away from any venue: no place, no hint to meet outside.
    phone.row = 1;
    phone.tab = 0;
    body = BodyTexts(Build());
    // Without the venue and the outside hint, seven texts become five: name, distance, state and
    // two buttons. The distance stays at y 224, so a missing venue leaves its line blank and does
    // not pull the others up. Index 3 is now the route button, selected by tab 0.
    ASSERT_EQ(body.size(), 5u);
    EXPECT_EQ(body[1].y, 224);
    EXPECT_EQ(body[2].text, "Met");
    EXPECT_EQ(body[3].colour, PhoneScreen);
    // The list shrank under the page: nothing in the body.
    phone.row = 2;
    list = Build();
    EXPECT_TRUE(BodyTexts(list).empty());
    EXPECT_TRUE(BodyRects(list).empty());
}

// ---- The pages of the messages -------------------------------------------------------------------------

TEST_F(PhoneScreenTest, ThreadLinesWrapAtTwentySixWithGapsAndTheTypingLine) {
    Contact(1);
    Contact(2);
    // No messages: with typing the thread is the translated typing line alone, the contact's.
    std::vector<ThreadLine> lines = BuildThreadLines(world, 1, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "typing...");
    EXPECT_FALSE(lines[0].outgoing);
    EXPECT_FALSE(lines[0].isGap);
    EXPECT_TRUE(BuildThreadLines(world, 1, false).empty());

    const std::string sixty(60, 'x');
    Mail(1, "TXT_HELLO", true);       // "Hey, what's up?": one line
    Mail(2, "TXT_REPLY_BYE", false);  // another contact's: not in this thread
    Mail(1, sixty, false);            // no blank: cut hard into 26, 26 and 8
    Mail(1, "one two three four five six seven eight", false);
    lines = BuildThreadLines(world, 1, true);
    struct Expected {
        std::string text;
        bool outgoing, isGap;
    };
    // A line holds at most 26 characters and breaks at a blank where there is one: "one two three
    // four five" has 23, and " six" would make 27. Gaps stand between messages, not before the
    // first or after the last, and the typing line is set off like one more message. Keys are
    // translated, while other texts pass through as they are.
    const Expected expected[] = {
        {"Hey, what's up?", true, false},
        {"", false, true},
        {std::string(26, 'x'), false, false},
        {std::string(26, 'x'), false, false},
        {std::string(8, 'x'), false, false},
        {"", false, true},
        {"one two three four five", false, false},
        {"six seven eight", false, false},
        {"", false, true},
        {"typing...", false, false},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
        EXPECT_EQ(lines[i].outgoing, expected[i].outgoing) << i;
        EXPECT_EQ(lines[i].isGap, expected[i].isGap) << i;
    }
}

TEST_F(PhoneScreenTest, TheConversationShowsEightLinesBackFromItsScroll) {
    Contact(1);
    // Five messages, one of two lines: ten lines with their gaps, twelve with the typing line and
    // the gap before it.
    Mail(1, "line 0", false);
    Mail(1, "line 1", true);
    Mail(1, "aaaa bbbb cccc dddd eeee ffff", false);
    Mail(1, "line 3", true);
    Mail(1, "line 4", false);
    phone.page = PhonePage::Conversation;
    phone.contact = 1;
    phone.typing = 1;
    const std::vector<ThreadLine> lines = BuildThreadLines(world, 1, true);
    ASSERT_EQ(lines.size(), 12u);
    struct Row {
        uint32_t scroll;
        size_t first, end;
    };
    for (const Row& r : {Row{0, 4, 12}, Row{4, 0, 8}, Row{2, 2, 10}, Row{40, 0, 0}}) {
        const ThreadWindow w = VisibleThreadLines(lines.size(), r.scroll);
        EXPECT_EQ(w.first, r.first) << r.scroll;
        EXPECT_EQ(w.end, r.end) << r.scroll;
        phone.threadScroll = r.scroll;
        const DrawList list = Build();
        std::vector<const TextCmd*> shown;
        // The size is part of the filter because the footer's Select also stands at x 40, in size
        // 13.
        for (const TextCmd& t : list.texts)
            if ((t.x == 40 || t.x == 100) && t.size == 12) shown.push_back(&t);
        size_t k = 0;
        for (size_t j = r.first; j < r.end; ++j) {
            // A gap draws no text but still uses up its place: y is taken from j, which counts
            // gaps, while k counts only drawn lines.
            if (lines[j].isGap) continue;
            ASSERT_LT(k, shown.size()) << r.scroll;
            const float y = 194.0f + 15.5f * static_cast<float>(j - r.first);
            if (lines[j].outgoing) {
                ExpectText(shown[k], 100, y, 192, 12, TextAlign::Right, PhoneScreen, "player's line");
            } else {
                ExpectText(shown[k], 40, y, 192, 12, TextAlign::Left, PhoneInk, "contact's line");
            }
            EXPECT_EQ(shown[k]->text, lines[j].text);
            ++k;
        }
        // The loop above shows that each expected line is there; this shows that no further ones
        // are drawn outside the window.
        EXPECT_EQ(k, shown.size()) << r.scroll;
    }
    // The bubbles of scroll 0, lines 4 to 11: the long message's two lines, "line 3" (the player's),
    // "line 4" and the typing line; the gaps have none.
    phone.threadScroll = 0;
    const std::vector<RectCmd> bubbles = BodyRects(Build());
    ASSERT_EQ(bubbles.size(), 5u);
    // A bubble starts 1 above its line and 4 to the left of its text. It is 15 high at a pitch of
    // 15.5, so neighbouring lines of one message almost touch. The player's bubbles are moved 60
    // to the right and use the highlight colour.
    ExpectRect(bubbles[0], 36, 194 - 1, 200, 15, PhoneBubble, "first line of the long message");
    ExpectRect(bubbles[1], 36, 194 + 15.5f - 1, 200, 15, PhoneBubble, "its second line");
    ExpectRect(bubbles[2], 96, 194 + 15.5f * 3 - 1, 200, 15, PhoneHighlight, "the player's line");
    ExpectRect(bubbles[4], 36, 194 + 15.5f * 7 - 1, 200, 15, PhoneBubble, "typing");
    EXPECT_EQ(lines[11].text, "typing...");
    EXPECT_NE(Find(Build(), Translate("MAIL_REPLY_HINT")), nullptr);

    // The contact's newest message is an invitation: the hint says Select plans it.
    Mail(1, "MAIL_INVITATION", false, MailKind::Invitation);
    ExpectText(Find(Build(), Translate("MAIL_ACCEPT_INVITE")), 41, 331, 248, 11, TextAlign::Centre, PhoneInk, "hint");
    // None: no thread.
    phone.contact = 0;
    // Typing has to be cleared as well, since it adds a line of its own even to a thread without
    // messages.
    phone.typing = 0;
    EXPECT_NE(Find(Build(), "No messages"), nullptr);
}

TEST_F(PhoneScreenTest, TheInboxMarksUnreadSendersUntilTheirConversationIsOpened) {
    Contact(1);
    Contact(2);
    Mail(1, "TXT_REPLY_FINE", false);
    Mail(2, "MAIL_INVITATION", false, MailKind::Invitation);
    // The player's own text is the newest mail with person 2, yet the inbox still previews the
    // invitation: outgoing mail neither adds a row nor replaces the preview.
    Mail(2, "TXT_HELLO", true);
    phone.page = PhonePage::Inbox;
    DrawList list = Build();
    std::vector<const TextCmd*> senders = TextsAt(list, 44, 14);
    ASSERT_EQ(senders.size(), 2u);
    // Newest first: the invitation from 2, then 1; the first row selected.
    EXPECT_EQ(senders[0]->text, "* " + NameOf(2));
    EXPECT_EQ(senders[0]->colour, PhoneScreen);
    EXPECT_EQ(senders[1]->text, "* " + NameOf(1));
    // Rows are 45 apart, and within a row the preview stands 21 below the sender.
    EXPECT_EQ(senders[1]->y, 198 + 45);
    const std::vector<const TextCmd*> previews = TextsAt(list, 44, 11);
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[0]->y, 198 + 21);
    // Only the first wrapped line of the message is shown, at the same width of 30 that notices
    // use.
    EXPECT_EQ(previews[0]->text, WrapUtf8Lines(Translate("MAIL_INVITATION"), 30).front());
    ExpectRect(BodyRects(list).at(0), 36, 197, 260, 43, PhoneHighlight, "bar");

    // OpenConversation takes only an id and works on the global world, so the test's world is
    // copied there and the result copied back. Without the second copy the mail here would still
    // be unread.
    worldRecord = world;
    OpenConversation(1);
    world = worldRecord;
    phone.page = PhonePage::Inbox;
    list = Build();
    senders = TextsAt(list, 44, 14);
    // Opening one conversation marks only that sender's mail as read; the other row keeps its
    // star.
    EXPECT_EQ(senders[1]->text, NameOf(1));
    EXPECT_EQ(senders[0]->text, "* " + NameOf(2));
    world.mail.clear();
    ExpectText(Find(Build(), "No messages"), 41, 227, 248, 15, TextAlign::Centre, PhoneInk, "empty");
}

TEST_F(PhoneScreenTest, ComposeAndTheChoicePages) {
    Contact(1);
    phone.contact = 1;
    phone.page = PhonePage::Compose;
    // Three texts fit on this page, so row 4 makes 4 - 2 = 2 the first shown and puts the
    // selection on the third line, 62 below the first.
    phone.row = 4;
    DrawList list = Build();
    ExpectText(Find(list, NameOf(1)), 41, 197, 248, 13, TextAlign::Left, PhoneInk, "name");
    std::vector<const TextCmd*> texts = TextsAt(list, 44, 13);
    ASSERT_EQ(texts.size(), 3u);  // rows 2 to 4
    EXPECT_EQ(texts[0]->text, Translate("TXT_MEMORY"));
    EXPECT_EQ(texts[2]->text, Translate("TXT_INSULT"));
    EXPECT_EQ(texts[2]->y, 222 + 62);
    EXPECT_EQ(texts[2]->colour, PhoneScreen);
    ExpectRect(BodyRects(list).at(0), 36, 222 + 62 - 1, 260, 30, PhoneHighlight, "bar");
    EXPECT_NE(Find(list, Translate("MAIL_SEND_HINT")), nullptr);
    phone.contact = 7;  // names nobody
    EXPECT_NE(Find(Build(), "Unknown"), nullptr);

    struct Row {
        PhonePage page;
        uint32_t activityContact;
        std::vector<const char*> keys;
    };
    // The first two rows differ only in activityContact: when it is the contact on the page, the
    // actions gain an entry for stopping. The lists have three or four entries, so the wrapped
    // selection below differs between them.
    const Row rows[] = {
        {PhonePage::ContactActions, 0, {"PHONE_MESSAGE", "PHONE_ACTIVITIES", "PHONE_INVITE"}},
        {PhonePage::ContactActions, 1, {"PHONE_MESSAGE", "PHONE_ACTIVITIES", "PHONE_INVITE", "ACT_STOP"}},
        {PhonePage::PlanActivity, 0, {"ACT_MEAL", "ACT_POOL", "ACT_DRIVE", "ACT_WALK"}},
        {PhonePage::ActivityTalk, 1, {"ACT_ASK", "ACT_JOKE", "ACT_LISTEN"}},
    };
    phone.contact = 1;
    for (const Row& row : rows) {
        phone.page = row.page;
        phone.activityContact = row.activityContact;
        // 5 % 3 = 2 marks the last entry of the lists with three, and 5 % 4 = 1 the second of
        // those with four. Stopping at the end instead would mark the last in both.
        phone.row = 5;  // past the end: drawn as row 5 mod n
        list = Build();
        ExpectText(Find(list, NameOf(1)), 41, 195, 248, 12, TextAlign::Left, PhoneInk, "name");
        texts = TextsAt(list, 44, 14);
        ASSERT_EQ(texts.size(), row.keys.size());
        const uint32_t selected = 5 % row.keys.size();
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i]->text, Translate(row.keys[i]));
            EXPECT_EQ(texts[i]->y, 219.0f + 24 * i);
            EXPECT_EQ(texts[i]->colour, i == selected ? PhoneScreen : PhoneInk);
        }
        ExpectRect(BodyRects(list).at(0), 36, 219.0f + 24 * selected - 1, 260, 25, PhoneHighlight, "bar");
    }
}

// ---- One contact ----------------------------------------------------------------------------------------

TEST_F(PhoneScreenTest, TheTabsOfAContact) {
    PersonRecord& p = Contact(1);
    p.isFemale = true;
    p.meetings = 4;
    p.homeVisits = 3;
    // The family comes from the contact's record and holds the full names and jobs, told or not.
    // The disclosure bits set in the loop decide how much of it the page shows.
    const Family family = GetFamily(p);
    phone.page = PhonePage::ContactDetails;
    phone.contact = 1;
    struct Row {
        ContactTab tab;
        uint32_t disclosures;
        InteractionKind lastInteraction;
        uint32_t batteryHelps;
        ChildStage childStage;
        std::vector<std::string> lines;  // the tab's content, then its button
    };
    const std::string unknown = "Unknown";
    // The expected strings are worked out here, before the loop writes to the contact. The
    // Memories rows fix an order of precedence: a robbery is shown even after a battery help, a
    // battery help goes before an outing, and only without both does the last interaction decide.
    // In the Info rows the job depends on its disclosure bit, while sex and relationship are shown
    // without one. An unborn child changes the first and third lines of the romance tab.
    const Row rows[] = {
        {ContactTab::Info, kDisclosureName, InteractionKind::None, 0, ChildStage::None,
         {Translate("PHONE_UNKNOWN_JOB"), Translate("PHONE_FEMALE"), Translate(GetRelationshipLabel(p)),
          Translate("PHONE_OPEN_ACTIONS")}},
        {ContactTab::Info, kDisclosureName | kDisclosureJob, InteractionKind::None, 0, ChildStage::None,
         {Translate(std::string(family[FamilyRole::Self].job)), Translate("PHONE_FEMALE"),
          Translate(GetRelationshipLabel(p)), Translate("PHONE_OPEN_ACTIONS")}},
        {ContactTab::Family, kDisclosureName | kDisclosureMother | kDisclosureSibling, InteractionKind::None, 0,
         ChildStage::None,
         {"Mother: " + family[FamilyRole::Mother].name, "Father: " + unknown,
          Translate("PHONE_SIBLING") + ": " + family[FamilyRole::Sibling].name, "Child: " + unknown,
          Translate("PHONE_OPEN_ACTIONS")}},
        {ContactTab::Memories, kDisclosureName, InteractionKind::Robbed, 1, ChildStage::None,
         {TranslateFormat("PHONE_ENCOUNTERS", "4"), Translate("PHONE_BAD_MEMORY"), Translate("PHONE_OPEN_ACTIONS")}},
        {ContactTab::Memories, kDisclosureName, InteractionKind::Outing, 1, ChildStage::None,
         {TranslateFormat("PHONE_ENCOUNTERS", "4"), Translate("PHONE_BATTERY_MEMORY"), Translate("PHONE_OPEN_ACTIONS")}},
        {ContactTab::Memories, kDisclosureName, InteractionKind::Outing, 0, ChildStage::None,
         {TranslateFormat("PHONE_ENCOUNTERS", "4"), Translate("PHONE_MEETING_MEMORY"), Translate("PHONE_OPEN_ACTIONS")}},
        {ContactTab::Memories, kDisclosureName, InteractionKind::Talk, 0, ChildStage::None,
         {TranslateFormat("PHONE_ENCOUNTERS", "4"), Translate("PHONE_TALK_MEMORY"), Translate("PHONE_OPEN_ACTIONS")}},
        {ContactTab::RomanceFamily, kDisclosureName, InteractionKind::None, 0, ChildStage::Expecting,
         {Translate("ROMANCE_EXPECTING"), TranslateFormat("ROMANCE_HOME_COUNT", "3"), Translate("ROMANCE_FAMILY_SAVED"),
          Translate("ROMANCE_PLAN")}},
        {ContactTab::RomanceFamily, kDisclosureName, InteractionKind::None, 0, ChildStage::None,
         {Translate("ROMANCE_NO_CHILD"), TranslateFormat("ROMANCE_HOME_COUNT", "3"), Translate("ROMANCE_PLAN_HINT"),
          Translate("ROMANCE_PLAN")}},
        {ContactTab::Actions, kDisclosureName, InteractionKind::None, 0, ChildStage::None,
         {Translate("PHONE_ACTIONS_HINT"), Translate("PHONE_OPEN_ACTIONS")}},
        {ContactTab::Messages, kDisclosureName, InteractionKind::None, 0, ChildStage::None,
         {Translate("PHONE_MESSAGES_HINT"), Translate("PHONE_MESSAGES")}},
        {ContactTab::Routine, kDisclosureName, InteractionKind::None, 0, ChildStage::None,
         {Translate("ROUTINE_WORK_HOURS"), Translate("ROUTINE_SOCIAL_HOURS"), Translate("ROUTINE_HOME_HOURS"),
          Translate("PHONE_ROUTINE_ROUTE")}},
    };
    // Indexed by the number of the tab, so the order must be that of ContactTab. Network is named
    // here but has no row above, because its lines depend on links between persons; the network
    // tests below cover it.
    const char* tabNames[8] = {"PHONE_INFO",     "PHONE_FAMILY",  "PHONE_MEMORIES", "PHONE_NETWORK",
                               "ROMANCE_FAMILY", "PHONE_ACTIONS", "PHONE_MESSAGES", "PHONE_ROUTINE"};
    for (const Row& row : rows) {
        const std::string what = "tab " + std::to_string(static_cast<uint32_t>(row.tab));
        p.disclosures = row.disclosures;
        p.lastInteraction = row.lastInteraction;
        p.batteryHelps = row.batteryHelps;
        p.childStage = row.childStage;
        phone.tab = static_cast<uint32_t>(row.tab);
        const DrawList list = Build();
        const std::vector<TextCmd> body = BodyTexts(list);
        // Two texts come before the content on each tab, the name and the framed tab title, so
        // content starts at index 2.
        ASSERT_EQ(body.size(), 2 + row.lines.size()) << what;
        ExpectText(&body[0], 41, 196, 248, 16, TextAlign::Left, PhoneInk, what + " name");
        EXPECT_EQ(body[0].text, NameOf(1));
        ExpectText(&body[1], 41, 216, 248, 11, TextAlign::Centre, PhoneInk, what + " tab line");
        EXPECT_EQ(body[1].text, FramedTitle(Translate(tabNames[static_cast<uint32_t>(row.tab)])));
        for (size_t i = 0; i < row.lines.size(); ++i) EXPECT_EQ(body[2 + i].text, row.lines[i]) << what << " " << i;
        // The button is the last text and its rule the last rectangle, at the same height on each
        // tab however few lines stand above.
        ExpectText(&body.back(), 41, 331, 248, 14, TextAlign::Centre, PhoneInk, what + " button");
        const std::vector<RectCmd> rects = BodyRects(list);
        ASSERT_FALSE(rects.empty());
        ExpectRect(rects.back(), 37, 323, 258, 1, PhoneHighlight, what + " rule");
    }
    // The places of the Info and Family lines.
    p.disclosures = kDisclosureName;
    phone.tab = static_cast<uint32_t>(ContactTab::Info);
    std::vector<TextCmd> body = BodyTexts(Build());
    for (int i = 0; i < 3; ++i) ExpectText(&body[2 + i], 41, 238.0f + 24 * i, 248, 14, TextAlign::Left, PhoneInk, "info");
    phone.tab = static_cast<uint32_t>(ContactTab::Family);
    body = BodyTexts(Build());
    for (int i = 0; i < 4; ++i) ExpectText(&body[2 + i], 41, 235.0f + 20 * i, 248, 12, TextAlign::Left, PhoneInk, "family");
    // A contact id that names nobody draws no body.
    phone.contact = 9;
    EXPECT_TRUE(BodyTexts(Build()).empty());
}

TEST_F(PhoneScreenTest, TheFamilyTabsChildLine) {
    // Single households have no child in the generated family: the line tells what the player knows.
    PersonRecord& p = Contact(1);
    p.householdKind = HouseholdKind::Single;
    // States the assumption the rows rest on: with a child in the generated family, the second and
    // third rows would expect a name instead of None.
    ASSERT_FALSE(HasChild(p));
    phone.page = PhonePage::ContactDetails;
    phone.contact = 1;
    phone.tab = static_cast<uint32_t>(ContactTab::Family);
    struct Row {
        uint32_t disclosures;
        ChildStage stage;
        std::string line;
    };
    // Without the disclosure bit the line says Unknown; with it, a household without a child says
    // None, and one still expected does not change that. Once born, the child is named even
    // without the bit.
    const Row rows[] = {
        {kDisclosureName, ChildStage::None, "Child: Unknown"},
        {kDisclosureName | kDisclosureChild, ChildStage::None, "Child: None"},
        {kDisclosureName | kDisclosureChild, ChildStage::Expecting, "Child: None"},
        {kDisclosureName, ChildStage::Born, "Child: " + GetChildName(p)},
    };
    for (const Row& row : rows) {
        p.disclosures = row.disclosures;
        p.childStage = row.stage;
        // Index 5 is the child: name, tab title, mother, father and sibling come before it.
        EXPECT_EQ(BodyTexts(Build()).at(5).text, row.line);
    }
    // A family with a child names it once told.
    p.householdKind = HouseholdKind::Family;
    ASSERT_TRUE(HasChild(p));
    p.disclosures = kDisclosureName | kDisclosureChild;
    EXPECT_EQ(BodyTexts(Build()).at(5).text, "Child: " + GetFamily(p)[FamilyRole::Child].name);
}

TEST_F(PhoneScreenTest, TheNetworkLabelsSeenFromBothEndsOfAFamilyLink) {
    // Person 2 is the mother generated for contact 1: the link {1, 2, Mother} reads "2 is 1's mother".
    PersonRecord& contact = Contact(1);
    PersonRecord& mother = Person(2);
    // These two fields tie person 2 to contact 1 as a generated relative. The link alone says only
    // how they are related; the friend in the second link has no such tie and stays unknown even
    // when the contact has told of its mother.
    mother.familyOrigin = 1;
    mother.familyRole = FamilyRole::Mother;
    mother.isFemale = true;
    Person(3);
    // A link reads "the second is the first's ...". Seen from the second person it has to be
    // turned round, so Mother becomes Child on the mother's page.
    world.connections = {{1, 2, ConnectionKind::Mother}, {1, 3, ConnectionKind::Friend}};
    phone.page = PhonePage::ContactDetails;
    phone.tab = static_cast<uint32_t>(ContactTab::Network);
    const std::string motherName = GetFamily(mother)[FamilyRole::Self].name;
    const std::string contactName = GetFamily(contact)[FamilyRole::Self].name;
    struct Row {
        uint32_t viewer;
        uint32_t contactDisclosures, motherDisclosures;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        // The contact has not told of its mother, and she has not given her name: unknown.
        {1, kDisclosureName, 0, {"Mother: Unknown", "Friend: Unknown"}},
        // The contact told of its mother: her name, she being a relative generated for it.
        {1, kDisclosureName | kDisclosureMother, 0, {"Mother: " + motherName, "Friend: Unknown"}},
        // Seen from the mother: the contact is her child, named since the player knows its name.
        {2, kDisclosureName, kDisclosureName, {"Child: " + contactName}},
        // From the mother again, with the contact's mother bit set: that bit is not the mother's to give.
        {2, kDisclosureMother, kDisclosureName | kDisclosureChild, {"Child: Unknown"}},
    };
    // Each round sets both persons' disclosures afresh, so no row depends on the one before. The
    // mother's page lists one line only, because the friendship does not involve her.
    for (const Row& row : rows) {
        contact.disclosures = row.contactDisclosures;
        mother.disclosures = row.motherDisclosures;
        phone.contact = row.viewer;
        const DrawList list = Build();
        const std::vector<const TextCmd*> lines = TextsAt(list, 59, 12);
        ASSERT_EQ(lines.size(), row.lines.size()) << row.viewer;
        for (size_t i = 0; i < lines.size(); ++i) {
            ExpectText(lines[i], 59, 239.0f + 25 * i, 230, 12, TextAlign::Left, PhoneInk, "line");
            EXPECT_EQ(lines[i]->text, row.lines[i]);
        }
        const std::vector<RectCmd> rects = BodyRects(list);
        // Each link has a mark of two rectangles, an upright and a thin stroke leading to the
        // text, and the rule above the button adds one: five for the contact's two links, three
        // for the mother's one.
        ASSERT_EQ(rects.size(), 2 * row.lines.size() + 1);
        ExpectRect(rects[0], 44, 242, 3, 15, PhoneHighlight, "mark");
        ExpectRect(rects[1], 47, 248, 8, 1, PhoneHighlight, "mark");
        EXPECT_NE(Find(list, Translate("NET_SCROLL")), nullptr);
    }
}

TEST_F(PhoneScreenTest, TheNetworkTabScrollsSpousesOfNoSpouseHouseholdsAndShowsEmpty) {
    Contact(1);
    for (uint32_t id = 2; id <= 7; ++id) Person(id);
    phone.page = PhonePage::ContactDetails;
    phone.tab = static_cast<uint32_t>(ContactTab::Network);
    phone.contact = 1;
    EXPECT_NE(Find(Build(), Translate("NET_EMPTY")), nullptr);
    ExpectText(Find(Build(), Translate("NET_EMPTY")), 41, 252, 248, 13, TextAlign::Centre, PhoneInk, "empty");

    // Six links (one not the contact's), in storage order; a spouse of a NoSpouse household is an ex.
    world.connections = {{1, 2, ConnectionKind::Spouse}, {1, 3, ConnectionKind::Rival}, {2, 3, ConnectionKind::Friend},
                         {1, 4, ConnectionKind::Friend}, {1, 5, ConnectionKind::Sibling}, {1, 6, ConnectionKind::Child},
                         {1, 7, ConnectionKind::Friend}};
    // Index 1 is person 2, the spouse, not the contact: the household of the person at the other
    // end of the link turns the label into Ex.
    world.persons[1].householdKind = HouseholdKind::NoSpouse;
    // One label for each of the contact's six links. The link between 2 and 3 has none, so a page
    // that counted it would be off by one from the third line on.
    const std::vector<std::string> labels = {"Ex", Translate("NET_RIVAL"), "Friend", Translate("NET_SIBLING"),
                                             "Child", "Friend"};
    struct Row {
        uint32_t scroll;
        uint32_t first;  // the first of the contact's links shown
    };
    // Scroll 3 shows the last three; a scroll beyond the links that exist shows the last three too.
    for (const Row& r : {Row{0, 0}, Row{1, 1}, Row{3, 3}, Row{9, 3}}) {
        phone.networkScroll = r.scroll;
        const DrawList list = Build();
        const std::vector<const TextCmd*> lines = TextsAt(list, 59, 12);
        ASSERT_EQ(lines.size(), 3u) << r.scroll;
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i]->text, labels[r.first + i] + ": Unknown") << r.scroll;
    }
    // Links gone while the scroll stayed: the last ones, never an empty tab.
    world.connections.resize(2);
    phone.networkScroll = 3;
    const DrawList shrunk = Build();
    const std::vector<const TextCmd*> lines = TextsAt(shrunk, 59, 12);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->text, "Ex: Unknown");
}

}  // namespace
