#include "plugin/social/feuds.h"

#include "plugin/core/catalog.h"
#include "plugin/core/notice.h"
#include "plugin/population/family.h"

void StartFeuds(const PersonRecord& dead) {
    bool changed = false;
    const uint32_t count = PersonCount(worldRecord);
    for (const ConnectionRecord& link : worldRecord.connections) {
        if (link.kind == ConnectionKind::Friend || link.kind == ConnectionKind::Rival) continue;
        uint32_t other = 0;
        if (link.a == dead.id) other = link.b;
        else if (link.b == dead.id) other = link.a;
        if (other == 0 || other > count) continue;
        PersonRecord& relative = worldRecord.persons[other - 1];
        if (!relative.alive) continue;
        relative.feud = 1;
        relative.blocked = 1;
        relative.affinity = -100;
        relative.grudge = 100;
        relative.anger = 100;
        changed = true;
    }
    if (changed) ShowNotice(TranslateFormat("FEUD_START", GetFamily(dead)[FamilyRole::Self].name));
}
