/*
 * Checks how key names are parsed and shown, how the bindings go out to the [Controls] section of
 * a settings file and come back, and how held, pressed and newly captured keys are read. The
 * fixture tests share one global table, keyBindings, so the plugin state is reset before and after
 * each of them. The round trips write the table, overwrite it with junk keys and only then read,
 * so that a read which does nothing can't pass. The keyboard is a substitute whose list of key
 * codes that are down is set by hand before each query.
 */
#include <gtest/gtest.h>

#include "plugin/platform/substitute/substitute.h"
#include "plugin/core/bindings.h"
#include "tests/support/settings_cases.h"
#include "tests/support/temp_dir.h"
#include "tests/support/plugin_state.h"

namespace {

// dir must stay declared above file, since file is built from its path. The path is only a name at
// first: settings.ini exists once a test has written it, which the failed write test relies on.
struct BindingsTest : testing::Test {
    platform::Substitutes& subs = platform::UseSubstitutes();
    TempDir dir;
    std::filesystem::path file = dir.path / "settings.ini";
    void SetUp() override { ResetPluginState(); }
    void TearDown() override { ResetPluginState(); }
    // The "?" is the fallback for a key that isn't in the file, so a result of "?" means the
    // setting was not written.
    std::u16string Stored(const char16_t* key) { return subs.profile.GetString(u"Controls", key, u"?", 64, file); }
};

}  // namespace

TEST(KeyNames, BothWays) {
    struct Row { const char* name; int32_t key; };
    const Row rows[] = {
        {"-", 0},        {"0", 0x30},      {"9", 0x39},        {"A", 0x41},        {"Z", 0x5A},
        {"F1", 0x70},    {"F10", 0x79},    {"F24", 0x87},      {"NUM0", 0x60},     {"NUM9", 0x69},
        {"LALT", 0xA4},  {"RALT", 0xA5},   {"LSHIFT", 0xA0},   {"RSHIFT", 0xA1},   {"LCTRL", 0xA2},
        {"RCTRL", 0xA3}, {"TAB", 0x09},    {"ENTER", 0x0D},    {"BACKSPACE", 0x08}, {"ESC", 0x1B},
        {"SPACE", 0x20}, {"UP", 0x26},     {"DOWN", 0x28},     {"LEFT", 0x25},     {"RIGHT", 0x27},
        {"INSERT", 0x2D}, {"DELETE", 0x2E}, {"HOME", 0x24},    {"END", 0x23},      {"PAGEUP", 0x21},
        {"PAGEDOWN", 0x22}, {"CAPSLOCK", 0x14}, {"MOUSE1", 0x01}, {"MOUSE2", 0x02}, {"MOUSE3", 0x04},
        {"MOUSE4", 0x05}, {"MOUSE5", 0x06}, {",", 0xBC},       {".", 0xBE},        {"+", 0xBB},
        {"0xC0", 0xC0},  {"0x03", 0x03},   {"0xFF", 0xFF},     {"0x10", 0x10},     {"0x88", 0x88},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(KeyDisplayName(r.key), r.name) << r.name;
        EXPECT_EQ(ParseKeyName(r.name), r.key) << r.name;
    }
    // The minus key is shown by its sign, which as a value means no key.
    EXPECT_EQ(KeyDisplayName(0xBD), "-");
    EXPECT_EQ(ParseKeyName("-"), 0);
}

// This also proves that no two of these keys share a name: the shared name could read back as only
// one of them.
TEST(KeyNames, EveryKeyButMinusReadsBackFromItsName) {
    for (int32_t key = 1; key <= 255; ++key) {
        if (key == 0xBD) continue;
        EXPECT_EQ(ParseKeyName(KeyDisplayName(key)), key) << KeyDisplayName(key);
    }
}

TEST(KeyNames, Parsing) {
    struct Row { const char* text; int32_t key; };
    // Two results stand for failure: 0 is no key, -1 is text that names nothing. Bad hex gives 0,
    // not -1. Case and outer spaces are ignored, but a tab is not trimmed. 0x1000000047 must not
    // be cut to 32 bits, which would leave 0x47, the letter G.
    const Row rows[] = {
        {"", 0},           {"   ", 0},        {"none", 0},        {"NoNe", 0},       {" - ", 0},
        {"g", 'G'},        {"  g  ", 'G'},    {"lalt", 0xA4},     {"num7", 0x67},    {"f12", 0x7B},
        {"\tG", -1},       {"G ,", -1},       {"GG", -1},         {"ALT", -1},       {"?", -1},
        {"F25", -1},       {"F0", -1},        {"F05", -1},        {"F", 'F'},         {"F99", -1},
        {"F5X", 0x74},     // the number is read as far as digits go
        {"F4294967297", -1},                  // no wrap to F1
        {"F99999999999999999999", -1},
        {"NUM", -1},       {"NUM10", -1},     {"NUMX", -1},
        {"0x", 0},         {"0x0", 0},        {"0x100", 0},       {"0x4Z", 0},       {"0x 41", 0},
        {"0x-1", 0},       {"0x+41", 0},      {"0x1000000047", 0}, {"0x00000047", 'G'}, {"0xbd", 0xBD},
    };
    for (const auto& r : rows) EXPECT_EQ(ParseKeyName(r.text), r.key) << '"' << r.text << '"';
}

// Such names need not read back: 0x100 is shown as "0x100", yet parsing that text gives 0, as it
// lies past the last key code, 0xFF.
TEST(KeyNames, OtherValuesShowInHex) {
    EXPECT_EQ(KeyDisplayName(0x100), "0x100");
    EXPECT_EQ(KeyDisplayName(0x6A), "0x6A");  // past NUM9
    EXPECT_EQ(KeyDisplayName(0x6F), "0x6F");  // just below F1
}

TEST_F(BindingsTest, ActionNamesAndDisplayText) {
    // The three arrays are indexed by the value of the action, so they fix the order of
    // ControlAction. A new action needs an entry in each of them at its own place, or the loop
    // below compares the wrong rows or runs past their end.
    const char* const settingNames[] = {"Focus", "Greet", "Provoke", "Defuse", "Rob", "Repair", "Phone",
                                        "PhoneUp", "PhoneDown", "PhoneLeft", "PhoneRight", "PhoneSelect",
                                        "PhoneBack", "PhoneClose", "Vitals", "Contacts", "Meetings", "Save"};
    const char* const catalogKeys[] = {"CTRL_FOCUS", "CTRL_GREET", "CTRL_PROVOKE", "CTRL_DEFUSE", "CTRL_ROB",
                                       "CTRL_REPAIR", "CTRL_PHONE", "CTRL_PHONE_UP", "CTRL_PHONE_DOWN",
                                       "CTRL_PHONE_LEFT", "CTRL_PHONE_RIGHT", "CTRL_PHONE_SELECT",
                                       "CTRL_PHONE_BACK", "CTRL_PHONE_CLOSE", "CTRL_VITALS", "CTRL_CONTACTS",
                                       "CTRL_MEETINGS", "CTRL_SAVE"};
    const char* const shown[] = {"LALT", "G", "H", "J", "R", "E", "F6 / P", "UP / W", "DOWN / S", "LEFT / A",
                                 "RIGHT / D", "ENTER / E", "BACKSPACE / Q", "ESC", "TAB", "F7", "F8", "F10"};
    for (uint32_t i = 0; i < kControlActionCount; ++i) {
        auto a = static_cast<ControlAction>(i);
        EXPECT_STREQ(ActionSettingName(a), settingNames[i]);
        EXPECT_STREQ(ActionNameKey(a), catalogKeys[i]);
        EXPECT_EQ(BindingDisplayText(a), shown[i]);
    }
    // The actions run from 0 to 17, so 18 is the first value outside. Names outside are empty
    // strings, not null, which EXPECT_STREQ would tell apart.
    auto outside = static_cast<ControlAction>(18);
    EXPECT_STREQ(ActionSettingName(outside), "");
    EXPECT_STREQ(ActionNameKey(outside), "");
    EXPECT_EQ(BindingDisplayText(outside), "");
    EXPECT_EQ(BindingDisplayText(static_cast<ControlAction>(0xFFFFFFFFu)), "");

    // An empty primary is still shown as "-" when there is an alternate, while an empty alternate
    // is left out: the default Focus shows just "LALT".
    keyBindings[0] = {0, 0xC0};
    EXPECT_EQ(BindingDisplayText(ControlAction::Focus), "- / 0xC0");
}

TEST_F(BindingsTest, ReadControlsEdgeCases) {
    for (const auto& c : kControlsCases) {
        WriteFileBytes(file, "[Controls]\r\n" + c.ini + "\r\n");
        keyBindings[static_cast<uint32_t>(c.action)] = {0x99, 0x98};  // every read starts from the defaults
        ReadControls(file);
        const KeyBinding& b = keyBindings[static_cast<uint32_t>(c.action)];
        EXPECT_EQ(b.primary, c.primary) << c.name;
        EXPECT_EQ(b.alternate, c.alternate) << c.name;
        // The other actions keep their defaults.
        for (uint32_t i = 0; i < kControlActionCount; ++i) {
            // The table isn't reset between cases, so this also catches a key left over from an
            // earlier case that was about another action.
            if (i == static_cast<uint32_t>(c.action)) continue;
            EXPECT_TRUE(keyBindings[i] == kDefaultKeyBindings[i]) << c.name;
        }
    }
}

// With no file to read, the keys in memory are not kept: the changed Phone binding at index 6 goes
// back to its default too.
TEST_F(BindingsTest, MissingFileRestoresDefaults) {
    keyBindings[6] = {0x41, 0x42};
    ReadControls(dir.path / "absent.ini");
    EXPECT_TRUE(keyBindings == kDefaultKeyBindings);
}

TEST_F(BindingsTest, WrittenValues) {
    WriteControls(file);
    EXPECT_EQ(Stored(u"Focus"), u"LALT,-");
    EXPECT_EQ(Stored(u"Phone"), u"F6,P");
    EXPECT_EQ(Stored(u"PhoneBack"), u"BACKSPACE,Q");
    EXPECT_EQ(Stored(u"Save"), u"F10,-");
    for (uint32_t i = 0; i < kControlActionCount; ++i) {
        // The setting names are plain ASCII, so widening them one char at a time gives the right
        // UTF-16 key.
        std::string name = ActionSettingName(static_cast<ControlAction>(i));
        EXPECT_NE(Stored(std::u16string(name.begin(), name.end()).c_str()), u"?") << name;
    }

    // A comma can stand as itself only in the second half: split at the first comma, "G,," still
    // leaves a comma for the alternate. As primary it has to be written in hex.
    keyBindings[1] = {'G', 0xBC};   // comma as alternate: the primary's name and two commas
    keyBindings[2] = {0xC0, 0};     // a key without a name
    keyBindings[3] = {0xBD, 0xBD};  // minus: its sign would read as no key
    keyBindings[4] = {0xBC, 'R'};   // comma as primary: it would split the value
    WriteControls(file);
    EXPECT_EQ(Stored(u"Greet"), u"G,,");
    EXPECT_EQ(Stored(u"Provoke"), u"0xC0,-");
    EXPECT_EQ(Stored(u"Defuse"), u"0xBD,0xBD");
    EXPECT_EQ(Stored(u"Rob"), u"0xBC,R");
}

TEST_F(BindingsTest, RoundTripOfDefaultsAndMendedKeys) {
    WriteControls(file);
    keyBindings.fill({0x99, 0x98});
    ReadControls(file);
    EXPECT_TRUE(keyBindings == kDefaultKeyBindings);

    // Starts from the defaults, so the actions from index 8 on are checked as well. Index 4 joins
    // both comma rules, hex in front and the sign behind; index 6 has an alternate without a
    // primary.
    const KeyBindings changed = [] {
        KeyBindings b = kDefaultKeyBindings;
        b[0] = {0xBD, 0};      // minus as primary
        b[1] = {'G', 0xBD};    // minus as alternate
        b[2] = {0xBC, 0};      // comma as primary
        b[3] = {'J', 0xBC};    // comma as alternate
        b[4] = {0xBC, 0xBC};
        b[5] = {0xC0, 0xDE};
        b[6] = {0, 'P'};
        b[7] = {0, 0};
        return b;
    }();
    keyBindings = changed;
    WriteControls(file);
    keyBindings.fill({0x99, 0x98});
    ReadControls(file);
    for (uint32_t i = 0; i < kControlActionCount; ++i) {
        EXPECT_EQ(keyBindings[i].primary, changed[i].primary) << i;
        EXPECT_EQ(keyBindings[i].alternate, changed[i].alternate) << i;
    }
}

TEST_F(BindingsTest, RoundTripOfEveryKeyInBothHalves) {
    // The two halves add up to 256, so both stay within 1 to 255: key 1 is paired with 255, and
    // minus, 189, with 67. Odd actions hold the key as primary and even ones as alternate, so one
    // pass tries it in both places.
    for (int32_t key = 1; key <= 255; ++key) {
        for (uint32_t i = 0; i < kControlActionCount; ++i)
            keyBindings[i] = i % 2 ? KeyBinding{key, 255 - key + 1} : KeyBinding{256 - key, key};
        const KeyBindings written = keyBindings;
        WriteControls(file);
        keyBindings.fill({0x99, 0x98});
        ReadControls(file);
        // ASSERT ends the test at the first key that fails, instead of reporting the rest of the
        // 255 as well.
        ASSERT_TRUE(keyBindings == written) << "key " << key;
    }
}

TEST_F(BindingsTest, FailedWritesKeepTheBindingsInMemory) {
    subs.profile.failWrites = true;
    keyBindings[0] = {'K', 0};
    WriteControls(file);
    EXPECT_EQ(keyBindings[0].primary, 'K');
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(BindingsTest, Held) {
    EXPECT_FALSE(IsActionHeld(ControlAction::Phone));
    subs.input.down = {'P'};
    EXPECT_TRUE(IsActionHeld(ControlAction::Phone));  // the alternate
    // 0x75 is F6, the primary: F1 is 0x70 and the codes follow on.
    subs.input.down = {0x75};
    EXPECT_TRUE(IsActionHeld(ControlAction::Phone));
    EXPECT_FALSE(IsActionHeld(ControlAction::Greet));
    // Asking doesn't use the key up, so both actions see it, whichever is asked first.
    subs.input.down = {'E'};  // one key, two actions
    EXPECT_TRUE(IsActionHeld(ControlAction::Repair));
    EXPECT_TRUE(IsActionHeld(ControlAction::PhoneSelect));
    EXPECT_FALSE(IsActionHeld(static_cast<ControlAction>(18)));

    // No key is ever polled for a binding of none, whatever the keyboard says about key 0.
    keyBindings[1] = {0, -1};
    subs.input.down = {0, -1};
    EXPECT_FALSE(IsActionHeld(ControlAction::Greet));
}

TEST_F(BindingsTest, PressedOncePerPress) {
    // The latch belongs to the caller and holds whether the action was down at the last call. A
    // press is down now with the latch at 0, so the caller has to keep asking while the key is up:
    // only a call that sees it released clears the latch.
    uint8_t latch = 0;
    EXPECT_FALSE(IsActionPressed(ControlAction::Greet, latch));
    EXPECT_EQ(latch, 0);
    subs.input.down = {'G'};
    EXPECT_TRUE(IsActionPressed(ControlAction::Greet, latch));
    EXPECT_EQ(latch, 1);
    for (int frame = 0; frame < 50; ++frame) EXPECT_FALSE(IsActionPressed(ControlAction::Greet, latch));
    subs.input.down.clear();
    EXPECT_FALSE(IsActionPressed(ControlAction::Greet, latch));
    EXPECT_EQ(latch, 0);
    subs.input.down = {'G'};
    EXPECT_TRUE(IsActionPressed(ControlAction::Greet, latch));

    // Switching from one key of the binding to the other without a gap is the same press.
    uint8_t phone = 0;
    subs.input.down = {0x75};
    EXPECT_TRUE(IsActionPressed(ControlAction::Phone, phone));
    subs.input.down = {0x75, 'P'};
    EXPECT_FALSE(IsActionPressed(ControlAction::Phone, phone));
    subs.input.down = {'P'};
    EXPECT_FALSE(IsActionPressed(ControlAction::Phone, phone));

    // Each use keeps its own latch.
    uint8_t other = 0;
    // P has been down since before this latch was first used. A latch that starts at 0 therefore
    // reports a key already held as a new press.
    EXPECT_TRUE(IsActionPressed(ControlAction::Phone, other));

    // Starts at 1 so that the 0 below shows the latch was cleared, not just left alone.
    uint8_t outside = 1;
    EXPECT_FALSE(IsActionPressed(static_cast<ControlAction>(18), outside));
    EXPECT_EQ(outside, 0);
}

TEST_F(BindingsTest, Capture) {
    // One byte per key code, kept by the caller from call to call: a key is new when it is down
    // and its byte is 0. With the array all zero, a key already held counts as new.
    uint8_t states[256] = {};
    EXPECT_EQ(CaptureKey(states), 0);

    // Shift held: the generic code is skipped and the left variant is captured.
    subs.input.down = {16, 0xA0};
    EXPECT_EQ(CaptureKey(states), 0xA0);
    EXPECT_EQ(states[0xA0], 1);
    EXPECT_EQ(states[16], 0);  // never polled
    EXPECT_EQ(CaptureKey(states), 0);  // still held: not new

    // The lowest new key wins, and every later key's state is stored all the same.
    subs.input.down = {16, 17, 18, 0xA0, 'K', 'B', 0xFF};
    // Left Shift is still held from before, so it isn't new. Of the new keys B is 0x42, below K at
    // 0x4B and 0xFF.
    EXPECT_EQ(CaptureKey(states), 'B');
    EXPECT_EQ(states['K'], 1);
    EXPECT_EQ(states[0xFF], 1);
    EXPECT_EQ(states[17], 0);
    EXPECT_EQ(states[18], 0);
    EXPECT_EQ(CaptureKey(states), 0);  // K and 0xFF were recorded, so they are not new now

    // This call sees B released and clears its byte; without it the B below would still count as
    // held and not be captured.
    subs.input.down = {16, 17, 18};
    EXPECT_EQ(CaptureKey(states), 0);
    EXPECT_EQ(states['B'], 0);
    subs.input.down = {'B'};
    EXPECT_EQ(CaptureKey(states), 'B');

    // Esc is captured like any key; the controls page decides that it cancels.
    subs.input.down = {0x1B};
    EXPECT_EQ(CaptureKey(states), 0x1B);
}
