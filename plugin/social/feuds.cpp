/*
 * Killing spreads along the connection list into the person records, and a per-frame pass over the
 * ped pool turns those flags into attacks. StartFeuds and UpdateFeudAttacks meet only in the world
 * record, so a relative without a ped simply waits until one is bound to it. The attack pass
 * writes the next-attempt ticks that the pause correction moves.
 */
#include "plugin/social/feuds.h"

#include "plugin/core/catalog.h"
#include "plugin/core/notice.h"
#include "plugin/core/ticks.h"
#include "plugin/host/entity.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/audio.h"
#include "plugin/population/family.h"
#include "plugin/population/registry.h"
#include "plugin/social/speech.h"

FeudsProcess feudsProcess;

void StartFeuds(const PersonRecord& dead) {
    bool changed = false;
    const uint32_t count = PersonCount(worldRecord);
    for (const ConnectionRecord& link : worldRecord.connections) {
        if (link.kind == ConnectionKind::Friend || link.kind == ConnectionKind::Rival) continue;
        uint32_t other = 0;
        if (link.a == dead.id) other = link.b;
        else if (link.b == dead.id) other = link.a;
        // Ids start at 1, so 0 means the link does not touch the dead person, and persons is
        // indexed by id - 1.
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

void ExcludeFeudPausedTime(uint32_t dt, uint32_t now) {
    if (dt == 0) return;
    const uint32_t before = now - dt;
    for (auto& [id, nextAttempt] : feudsProcess.feudCooldowns) {
        // Only gaps still running when the pause began move. With dt 5000 and now 12000, a
        // deadline of 10000 lies after 7000 and becomes 15000, again 3000 ahead.
        if (!IsDeadlinePassed(before, nextAttempt)) nextAttempt = DeadlineAfter(nextAttempt, dt);
    }
}

void UpdateFeudAttacks(const HostPool* pool, HostPed* player) {
    if (!IsPoolUsable(pool)) return;
    const uint32_t now = NowTick();
    const uint32_t count = PersonCount(worldRecord);
    const Vec3 playerPosition = EntityPosition(player);
    const uint8_t playerArea = EntityArea(player);
    for (uint32_t i = 0; i < static_cast<uint32_t>(pool->size); ++i) {
        if (!IsPoolSlotInUse(pool, i)) continue;
        const uint32_t id = PersonIdOfPed(MakePedRef(pool, i));
        if (id == 0 || id > count) continue;
        PersonRecord& person = worldRecord.persons[id - 1];
        if (person.feud == 0) continue;
        HostPed* ped = PoolPed(pool, i);
        if (!IsAmbientPed(ped, player) || PedIsInVehicle(ped) || EntityArea(ped) != playerArea) continue;
        if (PedHealth(ped) <= 0.0f) continue;
        // The checks up to here come before the cooldown entry, so a relative out of range or in a
        // vehicle does not use up an attempt.
        if (DistanceSq(EntityPosition(ped), playerPosition) > kFeudRangeSq) continue;

        // The gap starts with the attempt: a relative that cannot attack now is tried again only
        // after it.
        uint32_t& nextAttempt = feudsProcess.feudCooldowns[id];
        // A first lookup inserts 0, which counts as no wait.
        if (nextAttempt != 0 && !IsDeadlinePassed(now, nextAttempt)) continue;
        nextAttempt = DeadlineAfter(now, kFeudAttackGapMs);

        if (IsPedBusy(ped) || !HasFreeTaskSlot(ped)) continue;
        if (!GiveAttackTask(ped, player, true)) continue;
        // Line and clip follow only an accepted attack task.
        SaySpeechLine(person, "FEUD_LINE");
        PlayVoiceClip(DealVoiceClip(VoiceClipCategory::Fight, id + now));
    }
}
