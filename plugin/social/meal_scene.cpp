/*
 * Closes a shared activity and pays out its results, either when its goal is reached or through
 * the timed meal scene. Both routes hand the partner's Due appointment to FinishMeeting, copy the
 * partner's ped before EndActivity clears the state, mark the save and the phone as changed, and
 * save the archive near the end. The plain route can refuse and leave the activity running when
 * the player cannot pay; the scene takes what he has and always finishes. UpdateMealScene has to
 * be called repeatedly, as each call advances at most one stage.
 */
#include "plugin/social/meal_scene.h"

#include <algorithm>

#include "plugin/core/catalog.h"
#include "plugin/core/notice.h"
#include "plugin/core/ticks.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/family.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/social/activity.h"
#include "plugin/social/life_offers.h"
#include "plugin/social/meetings.h"
#include "plugin/social/speech.h"

namespace {

constexpr float kMealHealth = 10.0f;
constexpr float kMealSceneHealth = 25.0f;
constexpr int32_t kMealSceneAffinity = 6;
// Both times count from the start of the scene, which leaves about 1.2 seconds for the fade before
// the clock and the peds are changed.
constexpr uint32_t kFadeOutAfterMs = 3500;
constexpr uint32_t kSceneEndMs = 4700;
constexpr uint32_t kEatAnimationMs = 4000;
constexpr uint8_t kHoursPerDay = 24;

// Health grows by the amount, at most to the ped's maximum.
void Heal(HostPed* ped, float amount) { PedHealth(ped) = std::min(PedHealth(ped) + amount, PedMaxHealth(ped)); }

// The partner's first Due appointment, null when there is none.
Appointment* FirstDueAppointment(uint32_t personId) {
    for (Appointment& a : worldRecord.appointments) {
        if (a.personId == personId && a.state == AppointmentState::Due) return &a;
    }
    return nullptr;
}

}  // namespace

void PlayEatAnimation(const HostPool* pool, const PedRef& ped) {
    if (!IsPoolUsable(pool) || !IsPedRefLive(pool, ped) || tasksSession.gestures.size() >= kMaxGestures) return;
    HostAnimBlock* block = HostFindAnimBlock("FOOD");
    // A missing or unloaded animation skips the gesture; the meal itself goes on, since nothing is
    // reported back.
    if (block == nullptr || AnimBlockLoaded(block) == 0 || HostFindAnimation("EAT_Burger", block) == nullptr) return;
    PlaySecondaryTask(pool, ped, HostAnimTaskSize, kEatAnimationMs,
                      [](HostTask* task, const void*) { HostConstructAnimTask(task, "EAT_Burger", "FOOD"); }, nullptr);
}

void CompleteActivity(HostPed* player) {
    ActivityState& s = activitySession.activityState;
    if (s.personId == 0) return;
    WorldRecord& world = worldRecord;
    Appointment* appointment = FirstDueAppointment(s.personId);
    // Without a Due appointment there is nothing to judge or reward, so the activity just closes.
    if (appointment == nullptr) {
        EndActivity(false);
        return;
    }
    PersonRecord& person = world.persons[s.personId - 1];
    const PedRef partner = s.partner;  // EndActivity zeroes the state
    // A score of exactly zero still counts as a good outing.
    const bool good = s.score >= 0;
    const HostPool* pool = HostPedPool();
    if (good && s.kind == ActivityKind::Meal) {
        // The price is charged only when the game's money belongs to this ped. Returning here
        // keeps the activity and the appointment open, so a later call can still pay.
        if (HostPlayerInfoPed() != player || HostPlayerMoney() < kMealPrice) {
            // Said once: the done rule asks again every frame while the meal goes on.
            if (!s.noMoneyShown) ShowNotice("ACT_NO_MONEY");
            s.noMoneyShown = 1;
            return;
        }
        HostPlayerMoney() -= kMealPrice;
        Heal(player, kMealHealth);
        if (IsPoolUsable(pool)) PlayEatAnimation(pool, partner);
    }
    FinishMeeting(world, *appointment, person, good, IsRomanceAvailable(world.persons, person));
    SaySpeechLine(person, good ? "ACT_GOOD_END" : "ACT_BAD_END");
    saveDirty = 1;
    phoneSession.phoneRedraw = 1;
    EndActivity(false);
    // Asked after FinishMeeting so that this outing counts: a partner with 3 good dates who gains
    // the fourth here can invite the player at once.
    if (good && CanOfferRomanceHome(person) && IsPoolUsable(pool)) OfferRomanceHome(pool, player, person, partner);
    SaveArchive();
}

void UpdateMealScene(const HostPool* pool, HostPed* player) {
    ActivityState& s = activitySession.activityState;
    // Unsigned subtraction gives the right elapsed time even when the tick counter wraps during
    // the scene.
    const uint32_t t = NowTick() - s.mealTick;
    if (s.stage == ActivityStage::MealScene && t > kFadeOutAfterMs) {
        s.stage = ActivityStage::MealSceneFaded;
        FadeScreen(true);
        return;
    }
    if (s.stage != ActivityStage::MealSceneFaded || t < kSceneEndMs) return;

    WorldRecord& world = worldRecord;
    PersonRecord& person = world.persons[s.personId - 1];
    for (Appointment& a : world.appointments) {
        if (a.personId != s.personId || a.state != AppointmentState::Due) continue;
        int32_t& money = HostPlayerMoney();
        // Takes at most what is there: a player with 12 dollars pays 12 and ends at 0. Zero or
        // negative money is left alone.
        if (HostPlayerInfoPed() == player && money > 0) money -= std::min(kMealPrice, money);
        Heal(player, kMealSceneHealth);
        FinishMeeting(world, a, person, true, IsRomanceAvailable(world.persons, person));
        // Comes on top of the 5 that FinishMeeting adds, so affinity 50 becomes 61; both steps
        // stop at 100.
        person.affinity = std::min(person.affinity + kMealSceneAffinity, 100);
    }
    // From 23:40 the hour becomes 24, so the day advances and the clock is set to 0:40. The day
    // must be moved by hand because the clock is set directly.
    const uint32_t hour = HostClockHour() + 1u;
    if (hour >= kHoursPerDay) HostAdvanceGameDays();
    HostSetGameClock(static_cast<int32_t>(hour % kHoursPerDay), HostClockMinute());

    const PedRef partner = s.partner;  // EndActivity zeroes the state (and fades back in)
    EndActivity(false);
    // The partner has gone its way by the time the screen is back.
    if (IsPoolUsable(pool) && IsPedRefLive(pool, partner)) {
        HostPed* ped = PedOfRef(pool, partner);
        Vec3 spot;
        const Vec3 at = EntityPosition(player);
        // A partner in a vehicle, reserved, or without a hidden spot stays where it is.
        if (!PedIsInVehicle(ped) && !IsPedReserved(ped) && FindHiddenSpawnPoint(at.x, at.y, at.z, player, &spot, true)) {
            HostEntityTeleport(ped, spot);
        }
    }
    FadeScreen(false);
    saveDirty = 1;
    phoneSession.phoneRedraw = 1;
    SaveArchive();
    ShowNotice(TranslateFormat("ACT_MEAL_SCENE_DONE", DisplayName(person)));
}
