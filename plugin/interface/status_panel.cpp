/*
 * Builds the status panel as a draw list from the values passed in, without touching shared state.
 * Lengths are in units of a 1280 by 720 layout times one scale, anchored to the left and bottom
 * edges. Row 0 shows honor as a bar growing either way from the middle; the other five rows fill
 * from the left.
 */
#include "plugin/interface/status_panel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plugin/core/catalog.h"

namespace {

constexpr UiColour kPanel{17, 23, 28, 244};
constexpr UiColour kAccent{163, 213, 172, 255};
constexpr UiColour kLabel{239, 239, 226, 255};
constexpr UiColour kBarBack{47, 59, 67, 255};
constexpr UiColour kLoss{210, 112, 102, 255};
constexpr const char* kRowKeys[6] = {"VITAL_HONOR", "VITAL_STAMINA", "VITAL_MUSCLE",
                                     "VITAL_FAT",   "VITAL_LUNG",    "VITAL_APPEAL"};

}  // namespace

DrawList BuildStatusPanel(int32_t honor, const std::array<float, 5>& stats, float w, float h) {
    const float b = std::min(w / 1280.0f, h / 720.0f);
    const float top = h - 390.0f * b;
    const auto rowY = [&](int i) { return top + (44.0f + 28.0f * i) * b; };
    const float barLeft = 184.0f * b, barWidth = 126.0f * b;

    DrawList list;
    list.AddRect(24.0f * b, top, 304.0f * b, 224.0f * b, kPanel);
    list.AddRect(24.0f * b, top, 3.0f * b, 224.0f * b, kAccent);
    list.AddText(40.0f * b, top + 13.0f * b, 272.0f * b, 16.0f * b, "VITAL_TITLE", kAccent);
    for (int i = 0; i < 6; ++i) {
        const float y = rowY(i);
        if (i == 0) {
            // The number is joined to the label, so this row is translated here while the others
            // hand over their key. It is not clamped: honor 150 reads "+150" beside a full bar.
            const std::string label = Translate(kRowKeys[0]) + "  " + (honor >= 1 ? "+" : "") + std::to_string(honor);
            list.AddText(40.0f * b, y, 140.0f * b, 13.0f * b, label, kLabel);
        } else {
            list.AddText(40.0f * b, y, 140.0f * b, 13.0f * b, kRowKeys[i], kLabel);
        }
        list.AddRect(barLeft, y + 4.0f * b, barWidth, 7.0f * b, kBarBack);
        if (i == 0) {
            const float v = static_cast<float>(std::clamp(honor, -100, 100)) / 100.0f;
            // A loss moves the left edge so that the width stays positive: honor -50 gives v =
            // -0.5, and the bar runs from 215.5 to the centre at 247 units.
            const float half = 63.0f * b, centre = barLeft + half;
            if (v >= 0.0f)
                list.AddRect(centre, y + 4.0f * b, v * half, 7.0f * b, kAccent);
            else
                list.AddRect(centre + v * half, y + 4.0f * b, std::fabs(v) * half, 7.0f * b, kLoss);
            list.AddRect(centre, y + 2.0f * b, b, 11.0f * b, kLabel);
        } else {
            // Row 0 is honor, so row i shows stats[i - 1]; a value of 250 fills a quarter, 31.5 of
            // 126 units.
            const float f = std::clamp(stats[i - 1] / 1000.0f, 0.0f, 1.0f);
            list.AddRect(barLeft, y + 4.0f * b, barWidth * f, 7.0f * b, kAccent);
        }
    }
    return list;
}
