/*
 * Binds the actions to Windows virtual keys, converts keys to and from their names in the settings
 * file, and polls their state. Three arrays share one index, the ControlAction value: the action
 * names, the default bindings and the live keyBindings, which the polling tests and the display
 * text read. ReadControls splits a value at its comma and gives each half to ParseKeyName;
 * WriteControls goes through StoredKeyName, which tests a name against that same parser before
 * using it. Polling keeps no state here: the latch and the previous key states belong to the
 * caller.
 */
#include "plugin/core/bindings.h"

#include <cstdio>

#include "plugin/platform/platform.h"

namespace {

struct ActionInfo {
    const char16_t* settingKey;
    const char* name;
    const char* catalogKey;
};

// Rows stand in ControlAction order, since the action's value is the index. A missing row would
// still compile and leave null pointers at the end, so a new action needs its row here, its
// default below and a higher kControlActionCount.
constexpr ActionInfo kActions[kControlActionCount] = {
    {u"Focus", "Focus", "CTRL_FOCUS"},
    {u"Greet", "Greet", "CTRL_GREET"},
    {u"Provoke", "Provoke", "CTRL_PROVOKE"},
    {u"Defuse", "Defuse", "CTRL_DEFUSE"},
    {u"Rob", "Rob", "CTRL_ROB"},
    {u"Repair", "Repair", "CTRL_REPAIR"},
    {u"Phone", "Phone", "CTRL_PHONE"},
    {u"PhoneUp", "PhoneUp", "CTRL_PHONE_UP"},
    {u"PhoneDown", "PhoneDown", "CTRL_PHONE_DOWN"},
    {u"PhoneLeft", "PhoneLeft", "CTRL_PHONE_LEFT"},
    {u"PhoneRight", "PhoneRight", "CTRL_PHONE_RIGHT"},
    {u"PhoneSelect", "PhoneSelect", "CTRL_PHONE_SELECT"},
    {u"PhoneBack", "PhoneBack", "CTRL_PHONE_BACK"},
    {u"PhoneClose", "PhoneClose", "CTRL_PHONE_CLOSE"},
    {u"Vitals", "Vitals", "CTRL_VITALS"},
    {u"Contacts", "Contacts", "CTRL_CONTACTS"},
    {u"Meetings", "Meetings", "CTRL_MEETINGS"},
    {u"Save", "Save", "CTRL_SAVE"},
};

struct KeyName {
    int32_t key;
    std::string_view name;
};

// Searched in this order, so the first row of a key gives its name.
constexpr KeyName kKeyNameTable[] = {
    {0xA4, "LALT"},     {0xA5, "RALT"},   {0xA0, "LSHIFT"},   {0xA1, "RSHIFT"},   {0xA2, "LCTRL"},
    {0xA3, "RCTRL"},    {0x09, "TAB"},    {0x0D, "ENTER"},    {0x08, "BACKSPACE"}, {0x1B, "ESC"},
    {0x20, "SPACE"},    {0x26, "UP"},     {0x28, "DOWN"},     {0x25, "LEFT"},     {0x27, "RIGHT"},
    {0x2D, "INSERT"},   {0x2E, "DELETE"}, {0x24, "HOME"},     {0x23, "END"},      {0x21, "PAGEUP"},
    {0x22, "PAGEDOWN"}, {0x14, "CAPSLOCK"}, {0x01, "MOUSE1"}, {0x02, "MOUSE2"},   {0x04, "MOUSE3"},
    {0x05, "MOUSE4"},   {0x06, "MOUSE5"}, {0xBC, ","},        {0xBE, "."},        {0xBD, "-"},
    {0xBB, "+"},
};
static_assert(std::size(kKeyNameTable) == 31);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Knows upper-case digits only; ParseKeyName folds the text before calling it.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Long digit runs stop growing instead of wrapping, so "F4294967297" cannot come out as F1.
uint32_t SaturatingAppend(uint32_t value, uint32_t base, uint32_t digit) {
    // Tests before multiplying, because the product itself could wrap. For "4294967297" the value
    // is 429496729 when the last 7 arrives; the limit is (4294967295 - 7) / 10 = 429496728, so the
    // result sticks at the maximum, and further digits keep it there.
    if (value > (0xFFFFFFFFu - digit) / base) return 0xFFFFFFFFu;
    return value * base + digit;
}

bool IsDown(int32_t key) {
    // Bit 0x8000 means down at this moment; the other bits are masked out. The test for key > 0
    // comes first, so an unbound half is never polled.
    return key > 0 && (platform::Sys().input->AsyncKeyState(key) & 0x8000) != 0;
}

std::string HexKeyName(int32_t key) {
    // Room for any int32_t: "0x", at most eight digits and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(key));
    return buffer;
}

// The name a key is stored by. The display name serves where it reads back as the same key; the
// minus key ("-" means no key) and a comma as primary (it would split the value) are stored in the
// "0x" form instead, so that a binding survives a restart.
std::string StoredKeyName(int32_t key, bool primary) {
    if (key <= 0 || key > 255) return "-";
    std::string name = KeyDisplayName(key);
    // The minus key 0xBD displays as "-", which parses to 0, so it is stored as "0xBD". A comma is
    // stored as "0xBC" only as primary: ReadControls splits at the first comma, so "G,," still
    // yields the comma key as alternate.
    if (ParseKeyName(name) != key || (primary && name.find(',') != std::string::npos)) return HexKeyName(key);
    return name;
}

// Copies unit by unit without decoding, which is enough for key names because they are plain
// ASCII.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

// In ControlAction order, like kActions; a missing row would leave the last action without keys.
// Letters are written as characters because their virtual-key codes equal upper-case ASCII.
const KeyBindings kDefaultKeyBindings = {{
    {0xA4, 0},     // Focus: LALT
    {'G', 0},      // Greet
    {'H', 0},      // Provoke
    {'J', 0},      // Defuse
    {'R', 0},      // Rob
    {'E', 0},      // Repair
    {0x75, 'P'},   // Phone: F6
    {0x26, 'W'},   // PhoneUp: UP
    {0x28, 'S'},   // PhoneDown: DOWN
    {0x25, 'A'},   // PhoneLeft: LEFT
    {0x27, 'D'},   // PhoneRight: RIGHT
    {0x0D, 'E'},   // PhoneSelect: ENTER (E doubles as the Repair key)
    {0x08, 'Q'},   // PhoneBack: BACKSPACE
    {0x1B, 0},     // PhoneClose: ESC
    {0x09, 0},     // Vitals: TAB
    {0x76, 0},     // Contacts: F7
    {0x77, 0},     // Meetings: F8
    {0x79, 0},     // Save: F10
}};

KeyBindings keyBindings = kDefaultKeyBindings;

void ResetKeyBindings() { keyBindings = kDefaultKeyBindings; }

const char* ActionSettingName(ControlAction action) {
    uint32_t i = static_cast<uint32_t>(action);
    return i < kControlActionCount ? kActions[i].name : "";
}

const char* ActionNameKey(ControlAction action) {
    uint32_t i = static_cast<uint32_t>(action);
    return i < kControlActionCount ? kActions[i].catalogKey : "";
}

int32_t ParseKeyName(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    std::string s(text.substr(begin, end - begin));
    // Folding must come before the tests below: 'G' is 0x47, its own key code, while a raw 'g' is
    // 0x67, the code of NUM7.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

    if (s.empty() || s == "-" || s == "NONE") return 0;
    if (s.size() == 1 && (IsDigit(s[0]) || (s[0] >= 'A' && s[0] <= 'Z'))) return static_cast<unsigned char>(s[0]);
    if (s.size() >= 2 && s[0] == 'F' && s[1] >= '1' && s[1] <= '9') {
        uint32_t n = 0;
        for (size_t i = 1; i < s.size() && IsDigit(s[i]); ++i) n = SaturatingAppend(n, 10, static_cast<uint32_t>(s[i] - '0'));
        // F1 is 0x70, so "F6" gives 0x6F + 6 = 0x75. A larger number such as "F25" falls through
        // to the table, matches nothing there and ends as -1.
        if (n >= 1 && n <= 24) return static_cast<int32_t>(0x6F + n);
    }
    if (s.size() == 4 && s.compare(0, 3, "NUM") == 0 && IsDigit(s[3])) return 0x60 + (s[3] - '0');
    if (s.size() >= 2 && s[0] == '0' && s[1] == 'X') {
        // Hex digits only: "0x4Z" is no key rather than 0x04.
        if (s.size() == 2) return 0;
        uint32_t value = 0;
        for (size_t i = 2; i < s.size(); ++i) {
            int digit = HexDigit(s[i]);
            if (digit < 0) return 0;
            value = SaturatingAppend(value, 16, static_cast<uint32_t>(digit));
        }
        // Malformed or out-of-range hex gives 0, not -1, so in ReadControls it unbinds that half
        // instead of keeping its default. Saturation matters here too: "0x100000041" would
        // otherwise wrap to 0x41, the A key.
        return value >= 1 && value <= 255 ? static_cast<int32_t>(value) : 0;
    }
    // The text is upper case by now, so a table name with a lower-case letter could never match.
    // The "-" row is not reached from here, since "-" has already returned 0; it serves
    // KeyDisplayName.
    for (const KeyName& row : kKeyNameTable)
        if (row.name == s) return row.key;
    return -1;
}

std::string KeyDisplayName(int32_t key) {
    if (key == 0) return "-";
    // Digit and letter keys have their ASCII character as code, so the code is the name.
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A)) return std::string(1, static_cast<char>(key));
    if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x6F);
    if (key >= 0x60 && key <= 0x69) return "NUM" + std::string(1, static_cast<char>('0' + key - 0x60));
    for (const KeyName& row : kKeyNameTable)
        if (row.key == key) return std::string(row.name);
    return HexKeyName(key);
}

std::string BindingDisplayText(ControlAction action) {
    uint32_t i = static_cast<uint32_t>(action);
    if (i >= kControlActionCount) return {};
    std::string text = KeyDisplayName(keyBindings[i].primary);
    // The default Phone binding, 0x75 and 'P', reads "F6 / P".
    if (keyBindings[i].alternate != 0) text.append(" / ").append(KeyDisplayName(keyBindings[i].alternate));
    return text;
}

void ReadControls(const std::filesystem::path& settingsFile) {
    platform::Profile& profile = *platform::Sys().profile;
    for (uint32_t i = 0; i < kControlActionCount; ++i) {
        KeyBinding& binding = keyBindings[i];
        // Starts from the default, not from the binding in use, so a second read leaves nothing
        // behind from the first.
        binding = kDefaultKeyBindings[i];
        std::u16string value = profile.GetString(u"Controls", kActions[i].settingKey, u"", 64, settingsFile);
        if (value.empty()) continue;
        std::string bytes;
        bytes.reserve(value.size());
        // A unit outside ASCII becomes '?', which occurs in no key name. Cutting it to its low
        // byte could spell a real key: U+0147 would turn into 'G'.
        for (char16_t unit : value) bytes.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        size_t comma = bytes.find(',');
        int32_t primary = ParseKeyName(std::string_view(bytes).substr(0, comma));
        // Without a comma the substr above takes the whole value as primary. An empty half parses
        // to 0, so ",P" leaves the primary unbound and sets only the alternate.
        int32_t alternate = comma == std::string::npos ? 0 : ParseKeyName(std::string_view(bytes).substr(comma + 1));
        // Only -1 keeps the default; 0 is a valid choice of no key and must be stored.
        if (primary >= 0) binding.primary = primary;
        if (alternate >= 0) binding.alternate = alternate;
    }
}

void WriteControls(const std::filesystem::path& settingsFile) {
    platform::Profile& profile = *platform::Sys().profile;
    for (uint32_t i = 0; i < kControlActionCount; ++i) {
        // An unbound half is written as "-", so the default Focus binding becomes "LALT,-".
        std::string value = StoredKeyName(keyBindings[i].primary, true) + "," +
                            StoredKeyName(keyBindings[i].alternate, false);
        profile.WriteString(u"Controls", kActions[i].settingKey, Widen(value), settingsFile);
    }
}

bool IsActionHeld(ControlAction action) {
    uint32_t i = static_cast<uint32_t>(action);
    if (i >= kControlActionCount) return false;
    return IsDown(keyBindings[i].primary) || IsDown(keyBindings[i].alternate);
}

// The latch is 1 while the action stays held. Polls of up, down, down, up, down return false,
// true, false, false, true. Moving from primary to alternate without a poll that sees both up is
// still one press. Two actions must not share a latch: the released one would clear it and the
// held one would fire again.
bool IsActionPressed(ControlAction action, uint8_t& latch) {
    if (!IsActionHeld(action)) {
        latch = 0;
        return false;
    }
    bool fresh = latch == 0;
    latch = 1;
    return fresh;
}

int32_t CaptureKey(uint8_t (&previous)[256]) {
    platform::Input& input = *platform::Sys().input;
    int32_t found = 0;
    for (int key = 1; key <= 255; ++key) {
        // Windows reports these generic codes together with the left and right ones (0xA0 to
        // 0xA5); being lower, they would be found first and hide which side was pressed.
        if (key == 16 || key == 17 || key == 18) continue;
        uint8_t down = (input.AsyncKeyState(key) & 0x8000) != 0 ? 1 : 0;
        // The loop goes on after a hit so that each polled key's state is recorded; stopping early
        // would report a second key pressed in the same poll as new next time. With several new
        // keys the lowest code wins. On a zeroed array, keys already held count as new.
        if (found == 0 && down && !previous[key]) found = key;
        previous[key] = down;
    }
    return found;
}
