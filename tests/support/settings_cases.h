// settings.ini cases that the settings and bindings readers rely on. The native suites run them
// through the profile substitute, the Wine suite through the real profile functions too, so that a
// difference between the two shows up here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/core/bindings.h"
#include "plugin/core/settings.h"

// What a first start writes as settings.ini, byte for byte; stated here rather than taken from the
// plug-in, so that a change to the plug-in's text fails the suites.
inline constexpr std::string_view kExpectedDefaultSettingsText =
    "[World]\r\n"
    "AutoRestore=1\r\n"
    "; Set 0 to disable natural returns. F9 still allows a manual reunion.\r\n"
    "\r\n"
    "[Interface]\r\n"
    "ScalePercent=100\r\n"
    "AutoCloseSeconds=0\r\n";

// One settings text and the number the settings reader must make of it. The row holds no section,
// key, default or limits of its own, so expected is the value after all of these have been
// applied.
struct NumericSettingCase {
    const char* name;
    const char* ini;
    NumericSetting setting;
    // The value after clamping. For the scale, 300 becomes 125, 50 becomes 75, and an absent key
    // gives 100.
    uint32_t expected;
};

// Values are read as unsigned 32-bit numbers before they are clamped, so -5 becomes 4294967291 and
// ends at the upper limit 125, not the lower. 4294967386 wraps to 90 and is in range. Text such as
// big reads as 0 and is raised to 75, while an empty value counts as absent and gives 100. A
// switch is not reduced to 0 or 1: EnableReunion=2 stays 2.
inline const NumericSettingCase kNumericSettingCases[] = {
    {"scale in range", "[Interface]\r\nScalePercent=110\r\n", setting::ScalePercent, 110},
    {"scale above", "[Interface]\r\nScalePercent=300\r\n", setting::ScalePercent, 125},
    {"scale below", "[Interface]\r\nScalePercent=50\r\n", setting::ScalePercent, 75},
    {"scale negative is above 2^31", "[Interface]\r\nScalePercent=-5\r\n", setting::ScalePercent, 125},
    {"scale 2^31 + 1", "[Interface]\r\nScalePercent=2147483649\r\n", setting::ScalePercent, 125},
    {"scale wraps past 2^32", "[Interface]\r\nScalePercent=4294967386\r\n", setting::ScalePercent, 90},
    {"scale hexadecimal", "[Interface]\r\nScalePercent=0x6E\r\n", setting::ScalePercent, 110},
    {"scale trailing text", "[Interface]\r\nScalePercent=90%\r\n", setting::ScalePercent, 90},
    {"scale not a number reads 0", "[Interface]\r\nScalePercent=big\r\n", setting::ScalePercent, 75},
    {"scale empty value", "[Interface]\r\nScalePercent=\r\n", setting::ScalePercent, 100},
    {"scale line without equals", "[Interface]\r\nScalePercent\r\n", setting::ScalePercent, 100},
    {"scale other case", "[INTERFACE]\r\nscalepercent=90\r\n", setting::ScalePercent, 90},
    {"scale in another section", "[World]\r\nScalePercent=90\r\n", setting::ScalePercent, 100},
    {"scale blanks", "[Interface]\r\n ScalePercent =  80 \r\n", setting::ScalePercent, 80},
    {"scale LF line ends", "[Interface]\nScalePercent=80\n", setting::ScalePercent, 80},
    {"auto close above", "[Interface]\r\nAutoCloseSeconds=500\r\n", setting::AutoCloseSeconds, 120},
    {"auto close negative", "[Interface]\r\nAutoCloseSeconds=-1\r\n", setting::AutoCloseSeconds, 120},
    {"auto close in range", "[Interface]\r\nAutoCloseSeconds=30\r\n", setting::AutoCloseSeconds, 30},
    {"auto close absent", "[Interface]\r\n", setting::AutoCloseSeconds, 0},
    {"first event below", "[World]\r\nFirstEventSeconds=5\r\n", setting::FirstEventSeconds, 15},
    {"first event above", "[World]\r\nFirstEventSeconds=1000\r\n", setting::FirstEventSeconds, 300},
    {"first event absent", "[World]\r\n", setting::FirstEventSeconds, 45},
    {"voice above", "[Audio]\r\nVoicePercent=250\r\n", setting::VoicePercent, 100},
    {"honor negative", "[Audio]\r\nHonorPercent=-20\r\n", setting::HonorPercent, 100},
    {"honor absent", "", setting::HonorPercent, 10},
    {"auto restore off", "[World]\r\nAutoRestore=0\r\n", setting::AutoRestore, 0},
    {"auto restore absent", "[World]\r\n", setting::AutoRestore, 1},
    {"reunion absent", "[World]\r\nAutoRestore=0\r\n", setting::EnableReunion, 0},
    {"reunion on", "[Development]\r\nEnableReunion=2\r\n", setting::EnableReunion, 2},
    {"menu language row absent", "", setting::MenuLanguageRow, 0},
    {"modern menu absent", "", setting::ModernMenu, 1},
};

struct LanguageSettingCase {
    const char* name;
    const char* ini;
    // The position of the language: 0 for tr, 1 for ru, 2 for es and 3 for en.
    uint32_t expected;
};

// The value must match a code exactly, in small letters, and anything else falls back to 0. Blanks
// around it and a pair of quotes are gone before the comparison, but a trailing comment is not, so
// "en ; English" gives 0. Section and key names match in either case, unlike the value.
inline const LanguageSettingCase kLanguageSettingCases[] = {
    {"tr", "[Interface]\r\nLanguage=tr\r\n", 0},
    {"ru", "[Interface]\r\nLanguage=ru\r\n", 1},
    {"es", "[Interface]\r\nLanguage=es\r\n", 2},
    {"en", "[Interface]\r\nLanguage=en\r\n", 3},
    {"capitals are Turkish", "[Interface]\r\nLanguage=EN\r\n", 0},
    {"absent", "[Interface]\r\nScalePercent=100\r\n", 0},
    {"empty", "[Interface]\r\nLanguage=\r\n", 0},
    {"blanks around", "[Interface]\r\nLanguage=  es  \r\n", 2},
    {"quoted", "[Interface]\r\nLanguage=\"ru\"\r\n", 1},
    {"word", "[Interface]\r\nLanguage=english\r\n", 0},
    {"inline comment is part of the value", "[Interface]\r\nLanguage=en ; English\r\n", 0},
    {"key in other case", "[interface]\r\nLANGUAGE=ru\r\n", 1},
};

// One line of key bindings and the two keys it must give for one action. An expected default shows
// up as an ordinary key code, so PhoneUp rows with 0x26 and 'W' are those where the defaults
// survive.
struct ControlsCase {
    const char* name;
    // Owns its text, because the last rows of the table are put together with operator+ and a
    // plain pointer would be left pointing into a destroyed temporary.
    std::string ini;  // the [Controls] section's lines
    ControlAction action;
    // A Windows virtual-key code, such as 0x74 for F5 or the capital letter itself for a letter
    // key. 0 means that no key is bound.
    int32_t primary;
    int32_t alternate;
};

// The value is split at its first comma, so in "G,," the second comma is itself the alternate key,
// 0xBC. Without a comma the alternate is cleared, but a wholly empty value keeps both defaults. An
// unknown word keeps the default on its own side only, whereas malformed or oversized hex gives 0.
// F4294967297 must not wrap round to F1. At most 63 characters count: H, 61 blanks and a comma
// fill them, so the J after them is lost, while with 60 blanks J is the 63rd and is kept.
inline const ControlsCase kControlsCases[] = {
    {"F5 alone", "Phone=F5", ControlAction::Phone, 0x74, 0},
    {"F5 and minus", "Phone=F5,-", ControlAction::Phone, 0x74, 0},
    {"comma then P", "Phone=,P", ControlAction::Phone, 0, 'P'},
    {"NONE and an alternate", "Phone=none,NUM0", ControlAction::Phone, 0, 0x60},
    {"small g between blanks", "Greet= g ", ControlAction::Greet, 'G', 0},
    {"NUM7", "Greet=NUM7", ControlAction::Greet, 0x67, 0},
    {"hex F1", "Greet=0x70", ControlAction::Greet, 0x70, 0},
    {"hex zero", "Greet=0x00", ControlAction::Greet, 0, 0},
    {"unknown word keeps default", "Greet=banana", ControlAction::Greet, 'G', 0},
    {"F25 keeps default", "Focus=F25", ControlAction::Focus, 0xA4, 0},
    {"long F-number keeps default", "Focus=F4294967297", ControlAction::Focus, 0xA4, 0},
    {"hex with a non-hex digit", "Greet=0x4Z", ControlAction::Greet, 0, 0},
    {"long hex is no key", "Greet=0x100000047", ControlAction::Greet, 0, 0},
    {"hex with leading zeros", "Greet=0x0000000047", ControlAction::Greet, 'G', 0},
    {"both unknown keep both", "PhoneUp=banana,apple", ControlAction::PhoneUp, 0x26, 'W'},
    {"no comma clears alternate", "PhoneUp=X", ControlAction::PhoneUp, 'X', 0},
    {"unknown alternate keeps it", "PhoneUp=X,apple", ControlAction::PhoneUp, 'X', 'W'},
    {"comma as alternate", "Greet=G,,", ControlAction::Greet, 'G', 0xBC},
    {"unnamed key in hex", "Greet=0xC0", ControlAction::Greet, 0xC0, 0},
    {"minus in hex", "Greet=0xBD,0xBD", ControlAction::Greet, 0xBD, 0xBD},
    {"non-ASCII keeps default", "PhoneUp=\xC3\x9C,Q", ControlAction::PhoneUp, 0x26, 'Q'},
    {"empty value keeps both", "PhoneUp=", ControlAction::PhoneUp, 0x26, 'W'},
    {"table names", "PhoneSelect=rshift,mouse4", ControlAction::PhoneSelect, 0xA1, 0x05},
    {"value cut at 63 characters", "PhoneUp=H" + std::string(61, ' ') + ",J", ControlAction::PhoneUp, 'H', 0},
    {"value of 63 characters", "PhoneUp=H" + std::string(60, ' ') + ",J", ControlAction::PhoneUp, 'H', 'J'},
};
