#include "plugin/core/log.h"

#include <charconv>

#include "plugin/platform/platform.h"
#include "plugin/core/process.h"

void WriteLogLine(const std::string& message) {
    // Before start-up knows the data folder a relative path would land in the current folder.
    if (plugin.dataFolder.empty()) return;
    try {
        char number[24];
        auto end = std::to_chars(number, number + sizeof number, platform::Sys().clock->TickCount64()).ptr;
        std::string line;
        line.reserve(static_cast<size_t>(end - number) + message.size() + 2);
        line.append(number, end).append(" ").append(message).append("\n");
        platform::Sys().files->AppendText(plugin.dataFolder / "Velmarra.log", line);
    } catch (...) {
        // A line that cannot be built or written is lost; the caller goes on.
    }
}
