/*
 * Collects rectangles and translated texts in a list's own units and replays them on the game's
 * screen, applying scale and origin only while drawing, so the list itself stays unchanged.
 */
#include "plugin/media/draw_list.h"

#include "plugin/core/catalog.h"
#include "plugin/host/game.h"
#include "plugin/media/text_textures.h"

void DrawList::AddRect(float x, float y, float w, float h, UiColour colour) { rects.push_back({x, y, w, h, colour}); }

void DrawList::AddText(float x, float y, float width, float size, std::string_view key, TextAlign align,
                       UiColour colour) {
    // The final 0 is the shadow flag; a text gets a shadow only if its stored entry is changed
    // afterwards.
    texts.push_back({x, y, width, size, Translate(key), colour, align, 0});
}

void DrawList::AddText(float x, float y, float width, float size, std::string_view key, UiColour colour) {
    AddText(x, y, width, size, key, TextAlign::Left, colour);
}

void DrawDrawList(const DrawList& list, float scale, float originX, float originY, bool withShadows) {
    for (const RectCmd& r : list.rects) {
        const float left = originX + r.x * scale, top = originY + r.y * scale;
        // With scale 2 and originX 10, x 5 and w 20 give left 20 and right 60.
        const float corners[4] = {left, top + r.h * scale, left + r.w * scale, top};  // left, bottom, right, top
        const uint32_t colour = UiColourValue(r.colour);
        HostDrawRect(corners, &colour);
    }
    for (const TextCmd& t : list.texts) {
        DrawCatalogText(originX + t.x * scale, originY + t.y * scale, t.width * scale, t.size, scale, t.text, t.colour,
                        t.align, withShadows && t.shadow != 0);
    }
}
