#include "plugin/core/notice.h"

#include <algorithm>
#include <string_view>

#include "plugin/core/ticks.h"

Notice notice;

void ShowNotice(const std::string& text) {
    // The caller may pass the slot's own text: copying it onto itself is then a no-op.
    if (&text != &notice.text) notice.text = text;
    constexpr std::string_view prefix = "Velmarra: ";
    if (notice.text.size() >= prefix.size() && std::string_view(notice.text).substr(0, prefix.size()) == prefix) {
        notice.text.erase(0, prefix.size());
    }
    const uint32_t now = NowTick();
    const uint32_t length = static_cast<uint32_t>(notice.text.size());
    const uint32_t duration = std::clamp<uint32_t>((length + 65u) * 40u, 3000u, 7500u);
    notice.startTick = now;
    notice.endTick = DeadlineAfter(now, duration);  // an end tick of 0 means "no notice"
}

void EndNotice() { notice.endTick = 0; }

bool IsNoticeShown(uint32_t now) { return !IsDeadlinePassed(now, notice.endTick); }
