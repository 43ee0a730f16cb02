// Key bindings: 18 actions, each with a primary and an alternate Windows virtual key, kept in the
// [Controls] section of settings.ini, and the two polling tests the passes and scenes use.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

enum class ControlAction : uint32_t {
    Focus, Greet, Provoke, Defuse, Rob, Repair, Phone, PhoneUp, PhoneDown, PhoneLeft, PhoneRight,
    PhoneSelect, PhoneBack, PhoneClose, Vitals, Contacts, Meetings, Save,
};
inline constexpr uint32_t kControlActionCount = 18;

// Virtual-key codes; 0 or less is no key.
struct KeyBinding {
    int32_t primary = 0;
    int32_t alternate = 0;
    friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};
using KeyBindings = std::array<KeyBinding, kControlActionCount>;  // indexed by ControlAction

extern const KeyBindings kDefaultKeyBindings;
// The bindings in use, process-wide; the defaults until ReadControls runs.
extern KeyBindings keyBindings;

// Every binding, primary and alternate, back to its default.
void ResetKeyBindings();

// The [Controls] key of an action ("Focus", "PhoneUp", ...); empty for an action of 18 or more.
const char* ActionSettingName(ControlAction action);
// The catalog key naming the action on the controls page ("CTRL_FOCUS", ...); empty for 18 or more.
const char* ActionNameKey(ControlAction action);

// A key name as written in settings.ini: a virtual key, 0 for none, -1 for a name it does not know.
int32_t ParseKeyName(std::string_view text);
// The name a key is shown by: "-" for none, "G", "F6", "NUM7", "LALT", ..., else "0x" and two hex digits.
std::string KeyDisplayName(int32_t key);
// The primary's name, with " / " and the alternate's name when there is one; empty for 18 or more.
std::string BindingDisplayText(ControlAction action);

// Fills keyBindings from [Controls]: an absent or empty value keeps the default, an unknown name
// keeps that half's default, a value without a comma clears the alternate.
void ReadControls(const std::filesystem::path& settingsFile);
// Writes all 18 values as "primary,alternate"; every value reads back as the same binding. Results
// are not checked: the bindings in memory stay as they are.
void WriteControls(const std::filesystem::path& settingsFile);

// Either key of the binding is down now.
bool IsActionHeld(ControlAction action);
// True once per press: on the first poll that sees either key down. The caller keeps one latch byte
// per use.
bool IsActionPressed(ControlAction action, uint8_t& latch);
// Polls the keys 1..255 but the generic Shift, Ctrl and Alt codes (16, 17, 18), records each one's
// state in `previous` and returns the first key that is down now and was not at the previous poll,
// or 0.
int32_t CaptureKey(uint8_t (&previous)[256]);
