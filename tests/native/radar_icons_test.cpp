// The radar's meeting blips and the Vitals key, through the game's own call sites in the fake
// game: the notes set around one blip draw (also a nested one), the heart, question heart and
// meeting icon with their fall-backs to the next choice and to the game's sprite, and the
// statistics key answering for the Vitals binding.
#include "plugin/interface/radar_icons.h"

#include <string>
#include <vector>

#include "plugin/interface/ui_entries.h"
#include "plugin/media/icons.h"
#include "plugin/social/meetings.h"
#include "tests/native/drawing_fixture.h"

namespace {

using fakegame::CallsOf;
using fakegame::CallTarget;
using platform::SubstituteImage;

constexpr uint32_t kBlipSites[2] = {0x588347, 0x588411};
constexpr uint32_t kSpriteSite = 0x5860F7;
constexpr uint32_t kStatsSite = 0x58FC45;
constexpr uint32_t kSprite = 0xABC000;
// Each icon file in a colour of its own, so that a drawn quad tells which icon it shows.
constexpr uint32_t kHeartInk = 0xFFE8203A, kQuestionInk = 0xFFF0A020, kMeetingInk = 0xFF2080E0;

struct Notes {
    uint8_t contact;
    uint32_t stage;
    bool operator==(const Notes&) const = default;
};

class RadarIconsTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        UseDevice();
        ASSERT_TRUE(InstallHooks());
    }
    void Ship(const char* name, uint32_t ink) {
        subs->iconDecoder.images[plugin.dataFolder / "assets" / name] = SubstituteImage::Filled(128, 128, ink);
    }
    void ShipAll() {
        Ship("heart.png", kHeartInk);
        Ship("heartandqmark.png", kQuestionInk);
        Ship("meeting.png", kMeetingInk);
    }
    // A person with a meeting whose point has a radar blip; returns the blip's handle.
    int32_t Meeting(uint32_t romanceStage, fakegame::FVec point = {10, 20, 0}) {
        PersonRecord& person = CreatePersonRecord(worldRecord, true);
        person.romanceStage = romanceStage;
        const int32_t handle = HostAddCoordBlip({point.x, point.y, point.z}, 2);
        meetingsSession.meetingRuntimes[person.id].blip = handle;
        return handle;
    }
    static Notes NotesNow() { return {radarIconsProcess.blipIsContact, radarIconsProcess.blipRomanceStage}; }
    // The game's per-blip step at one of its sites, as the radar calls it.
    static void DrawBlip(int32_t index, int32_t arg = 0, int site = 0) {
        reinterpret_cast<void (*)(int32_t, int32_t)>(CallTarget(kBlipSites[site]))(index, arg);
    }
    // The sprite call inside the blip drawing.
    static void DrawSprite(const float (&rect)[4], const uint32_t* colour) {
        using Method = void(__attribute__((thiscall)) *)(uint32_t, const float*, const uint32_t*);
        reinterpret_cast<Method>(CallTarget(kSpriteSite))(kSprite, rect, colour);
    }
    static uint8_t StatsKey() { return reinterpret_cast<uint8_t (*)()>(CallTarget(kStatsSite))(); }
    // The colour of the icon texture a quad shows.
    uint32_t InkOf(const platform::SubstituteGraphics::QuadRecord& quad) {
        const auto* texture = graphics().Find(quad.texture);
        return texture == nullptr ? 0 : texture->pixels[64 * 128 + 64];
    }
};

TEST_F(RadarIconsTest, TheNotesHoldForOneBlipDrawAndComeBackAfterANestedOne) {
    const int32_t partner = Meeting(3);
    const int32_t contact = Meeting(0);
    const int32_t partnerIndex = HostGetBlipIndex(partner), contactIndex = HostGetBlipIndex(contact);
    ASSERT_NE(partnerIndex, contactIndex);
    std::vector<Notes> seen;
    game().onDrawRadarBlip = [&](int32_t index, int32_t) {
        seen.push_back(NotesNow());
        if (index == partnerIndex) {
            DrawBlip(contactIndex, 0, 1);  // the game draws another blip meanwhile
            seen.push_back(NotesNow());
        }
    };
    DrawBlip(partnerIndex, 4);
    EXPECT_EQ(seen, (std::vector<Notes>{{1, 3}, {1, 0}, {1, 3}}));
    EXPECT_EQ(NotesNow(), (Notes{0, 0}));
    // The game's step got its arguments unchanged.
    ASSERT_EQ(CallsOf("HostDrawRadarBlip").size(), 2u);
    EXPECT_EQ(CallsOf("HostDrawRadarBlip")[0].args, (std::vector<uint32_t>{uint32_t(partnerIndex), 4}));
    EXPECT_EQ(CallsOf("HostDrawRadarBlip")[1].args, (std::vector<uint32_t>{uint32_t(contactIndex), 0}));

    // Another blip of the radar is no meeting's.
    seen.clear();
    DrawBlip(contactIndex + 1);
    EXPECT_EQ(seen, (std::vector<Notes>{{0, 0}}));
}

TEST_F(RadarIconsTest, ABlipThatIsGoneOrNoneMatchesNothing) {
    const int32_t removed = Meeting(3);
    HostRemoveBlip(removed);
    ASSERT_EQ(HostGetBlipIndex(removed), -1);
    PersonRecord& withoutBlip = CreatePersonRecord(worldRecord, true);
    withoutBlip.romanceStage = 3;
    meetingsSession.meetingRuntimes[withoutBlip.id].blip = -1;
    std::vector<Notes> seen;
    game().onDrawRadarBlip = [&](int32_t, int32_t) { seen.push_back(NotesNow()); };
    DrawBlip(-1);
    DrawBlip(0);
    EXPECT_EQ(seen, (std::vector<Notes>{{0, 0}, {0, 0}}));
    // The runtime without a blip is not asked about.
    EXPECT_EQ(CallsOf("HostGetBlipIndex").size(), 3u);  // the test's own, then one per draw
}

TEST_F(RadarIconsTest, WhileTheStoryRunsOrThePlugInIsOffTheGameDrawsEveryBlip) {
    const int32_t partner = Meeting(3);
    const int32_t index = HostGetBlipIndex(partner);
    struct Case {
        const char* what;
        bool storyFlag, storyRunning, disabled;
    };
    const Case cases[] = {{"story flag", true, false, false},
                          {"story running", false, true, false},
                          {"plug-in disabled", false, false, true}};
    for (const Case& c : cases) {
        fakegame::Mem<uint8_t>(fakegame::at::StoryFlag) = c.storyFlag;
        game().storyRunning = c.storyRunning;
        plugin.pluginDisabled = c.disabled;
        std::vector<Notes> seen;
        game().onDrawRadarBlip = [&](int32_t, int32_t) { seen.push_back(NotesNow()); };
        const size_t asked = CallsOf("HostGetBlipIndex").size();
        DrawBlip(index);
        EXPECT_EQ(seen, (std::vector<Notes>{{0, 0}})) << c.what;
        EXPECT_EQ(CallsOf("HostGetBlipIndex").size(), asked) << c.what;
    }
}

TEST_F(RadarIconsTest, AMeetingsBlipShowsItsIconWithTheNextChoiceWhereOneIsMissing) {
    // The game's sprite rectangle {left, bottom, right, top}: 100..116 wide, 200..212 high.
    const float rect[4] = {100, 212, 116, 200};
    const uint32_t colour = 0xC0112233;  // alpha 0xC0
    struct Case {
        const char* what;
        uint32_t stage;
        std::vector<const char*> shipped;
        uint32_t ink;   // 0 = the game's sprite
        float grow;     // pixels larger on every side
    };
    const Case cases[] = {
        {"partner", 3, {"heart.png", "heartandqmark.png", "meeting.png"}, kHeartInk, 2},
        {"interested, stage 1", 1, {"heart.png", "heartandqmark.png", "meeting.png"}, kQuestionInk, 2},
        {"interested, stage 2", 2, {"heart.png", "heartandqmark.png", "meeting.png"}, kQuestionInk, 2},
        {"no romance", 0, {"heart.png", "heartandqmark.png", "meeting.png"}, kMeetingInk, 3},
        {"partner, heart missing", 3, {"heartandqmark.png", "meeting.png"}, kMeetingInk, 3},
        {"interested, question heart missing", 1, {"heart.png", "meeting.png"}, kMeetingInk, 3},
        {"partner, heart and meeting icon missing", 3, {"heartandqmark.png"}, 0, 0},
        {"no romance, meeting icon missing", 0, {"heart.png", "heartandqmark.png"}, 0, 0},
    };
    const std::pair<const char*, uint32_t> inks[] = {
        {"heart.png", kHeartInk}, {"heartandqmark.png", kQuestionInk}, {"meeting.png", kMeetingInk}};
    for (const Case& c : cases) {
        Fresh();
        UseDevice();
        ASSERT_TRUE(InstallHooks());
        for (const char* file : c.shipped)
            for (const auto& [name, ink] : inks)
                if (std::string(file) == name) Ship(name, ink);
        const int32_t index = HostGetBlipIndex(Meeting(c.stage));
        game().onDrawRadarBlip = [&](int32_t, int32_t) { DrawSprite(rect, &colour); };
        DrawBlip(index);
        if (c.ink == 0) {
            EXPECT_TRUE(graphics().quads.empty()) << c.what;
            ASSERT_EQ(game().sprites.size(), 1u) << c.what;
            EXPECT_EQ(game().sprites[0].sprite, kSprite) << c.what;
            EXPECT_EQ(game().sprites[0].colour, colour) << c.what;
            for (int i = 0; i < 4; ++i) EXPECT_EQ(game().sprites[0].rect[i], rect[i]) << c.what;
            continue;
        }
        EXPECT_TRUE(game().sprites.empty()) << c.what;
        ASSERT_EQ(graphics().quads.size(), 1u) << c.what;
        const auto& quad = graphics().quads[0];
        EXPECT_EQ(InkOf(quad), c.ink) << c.what;
        EXPECT_FLOAT_EQ(quad.corners[0].x, 100 - c.grow - 0.5f) << c.what;
        EXPECT_FLOAT_EQ(quad.corners[0].y, 200 - c.grow - 0.5f) << c.what;
        EXPECT_FLOAT_EQ(quad.corners[3].x, 116 + c.grow - 0.5f) << c.what;
        EXPECT_FLOAT_EQ(quad.corners[3].y, 212 + c.grow - 0.5f) << c.what;
        // Hearts and the meeting icon alike take the sprite colour's alpha.
        EXPECT_EQ(quad.corners[0].diffuse, 0xC0FFFFFFu) << c.what;
    }
}

TEST_F(RadarIconsTest, ASpriteRectangleGivenUpsideDownIsTakenByItsCorners) {
    ShipAll();
    const int32_t index = HostGetBlipIndex(Meeting(0));
    const float flipped[4] = {116, 200, 100, 212};  // right and left, top and bottom swapped
    const uint32_t colour = 0xFF000000;
    game().onDrawRadarBlip = [&](int32_t, int32_t) { DrawSprite(flipped, &colour); };
    DrawBlip(index);
    ASSERT_EQ(graphics().quads.size(), 1u);
    EXPECT_FLOAT_EQ(graphics().quads[0].corners[0].x, 97 - 0.5f);
    EXPECT_FLOAT_EQ(graphics().quads[0].corners[0].y, 197 - 0.5f);
    EXPECT_FLOAT_EQ(graphics().quads[0].corners[3].x, 119 - 0.5f);
    EXPECT_FLOAT_EQ(graphics().quads[0].corners[3].y, 215 - 0.5f);
}

TEST_F(RadarIconsTest, SpritesOutsideAMeetingsBlipAndWithoutADeviceAreTheGamesOwn) {
    ShipAll();
    const float rect[4] = {1, 2, 3, 4};
    const uint32_t colour = 0xFFFFFFFF;
    DrawSprite(rect, &colour);  // not inside a blip draw at all
    const int32_t index = HostGetBlipIndex(Meeting(3));
    game().onDrawRadarBlip = [&](int32_t, int32_t) { DrawSprite(rect, &colour); };
    DrawBlip(index + 1);  // another blip
    UseDevice(0);
    DrawBlip(index);  // the meeting's, without a device to draw the icon on
    EXPECT_TRUE(graphics().quads.empty());
    EXPECT_EQ(game().sprites.size(), 3u);
}

TEST_F(RadarIconsTest, TheMeetingSpriteIsTheMeetingIconOnTheGamesDevice) {
    EXPECT_FALSE(DrawMeetingSprite(10, 10, 28, 28, 255));  // not shipped
    Fresh();
    UseDevice();
    ShipAll();
    ASSERT_TRUE(DrawMeetingSprite(40, 151, 28, 28, 0x7F));
    ASSERT_EQ(subs->iconDecoder.opens.size(), 1u);
    EXPECT_EQ(subs->iconDecoder.opens[0], plugin.dataFolder / "assets" / "meeting.png");
    ASSERT_EQ(graphics().quads.size(), 1u);
    EXPECT_EQ(graphics().quads[0].device, reinterpret_cast<void*>(kDevice));
    EXPECT_EQ(InkOf(graphics().quads[0]), kMeetingInk);
    EXPECT_EQ(graphics().quads[0].corners[0].diffuse, 0x7FFFFFFFu);
    EXPECT_FLOAT_EQ(graphics().quads[0].corners[3].x, 40 + 28 - 0.5f);
}

TEST_F(RadarIconsTest, TheStatisticsKeyAnswersForTheVitalsBinding) {
    struct Case {
        const char* what;
        KeyBinding binding;
        std::vector<int> down;
        bool gameKeyDown;
        bool storyRunning, disabled;
        uint8_t answer;
        int flag;  // what the game's statistics flag holds afterwards; -1 = left as it was
        bool gameAsked;
    };
    const Case cases[] = {
        {"primary held", {0x09, 0x56}, {0x09}, false, false, false, 1, 1, false},
        {"alternate held", {0x09, 0x56}, {0x56}, false, false, false, 1, 1, false},
        {"neither held", {0x09, 0x56}, {0x10}, true, false, false, 0, 0, false},
        {"no key bound", {0, 0}, {0x09}, true, false, false, 0, 0, false},
        {"negative keys bound", {-1, -1}, {0x09}, true, false, false, 0, 0, false},
        {"story running, game key down", {0x09, 0}, {0x09}, true, true, false, 1, -1, true},
        {"story running, game key up", {0x09, 0}, {0x09}, false, true, false, 0, -1, true},
        {"plug-in disabled", {0x09, 0}, {}, true, false, true, 1, -1, true},
    };
    for (const Case& c : cases) {
        Fresh();
        ASSERT_TRUE(InstallHooks());
        keyBindings[static_cast<size_t>(ControlAction::Vitals)] = c.binding;
        subs->input.down.insert(c.down.begin(), c.down.end());
        game().statsKeyDown = c.gameKeyDown;
        game().storyRunning = c.storyRunning;
        plugin.pluginDisabled = c.disabled;
        fakegame::Mem<uint8_t>(fakegame::at::StatsKeyFlag) = 0x5A;
        EXPECT_EQ(StatsKey(), c.answer) << c.what;
        EXPECT_EQ(fakegame::Mem<uint8_t>(fakegame::at::StatsKeyFlag), c.flag < 0 ? 0x5A : c.flag) << c.what;
        EXPECT_EQ(CallsOf("HostIsStatsKeyDown").size(), c.gameAsked ? 1u : 0u) << c.what;
    }
}

}  // namespace
