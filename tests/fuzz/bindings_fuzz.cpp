// Fuzz target for the key-name parser and the [Controls] reader. The input is a list of values, one
// a line, given to the actions in order (Focus, Greet, ...) in a settings file that the profile
// substitute reads as Windows does; the lines beyond the 18th are only parsed as key names.
// - ParseKeyName: any text is a key 1..255, 0 for none or -1 for unknown, whatever the case of its
//   letters and the blanks around it.
// - ReadControls: every binding it makes is 0..255 on both halves; WriteControls writes them so that
//   ReadControls reads back the very same bindings, and writing those again gives the same file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/core/bindings.h"
#include "plugin/platform/substitute/substitute.h"
#include "tests/fuzz/scratch_file.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

bool InRange(const KeyBinding& binding) {
    return binding.primary >= 0 && binding.primary <= 255 && binding.alternate >= 0 && binding.alternate <= 255;
}

void CheckKeyName(std::string_view text) {
    const int32_t key = ParseKeyName(text);
    Check(key >= -1 && key <= 255);
    std::string other = " ";
    for (char c : text) other.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    other += "  ";
    Check(ParseKeyName(other) == key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::Substitutes& substitutes = platform::UseSubstitutes();
    static ScratchFile settings("settings.ini");
    (void)substitutes;

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string file = "[Controls]\r\n";
    uint32_t action = 0;
    for (size_t start = 0; start <= input.size();) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view value = input.substr(start, end - start);
        CheckKeyName(value);
        if (action < kControlActionCount) {
            file.append(ActionSettingName(static_cast<ControlAction>(action++))).append("=");
            file.append(value).append("\r\n");
        }
        start = end + 1;
    }
    settings.Write(reinterpret_cast<const uint8_t*>(file.data()), file.size());

    ReadControls(settings.file);
    const KeyBindings read = keyBindings;
    for (const KeyBinding& binding : read) Check(InRange(binding));

    WriteControls(settings.file);
    const std::string written = settings.Read();
    ResetKeyBindings();
    ReadControls(settings.file);
    Check(keyBindings == read);
    WriteControls(settings.file);
    Check(settings.Read() == written);
    return 0;
}
