// The endings of a shared activity that pay off. CompleteActivity closes an activity whose goal was
// reached: a good meal is paid for and eaten, the outing is judged by the activity's score, the
// appointment is finished, the partner says a closing line, a partner in a romance may invite the
// player home, and the archive is saved. The meal scene is the other ending of a meal: the player
// greets the partner during it, both eat, the screen fades out, an hour passes and the meeting ends
// well with more health and affinity than a plain meal.
#pragma once

#include "plugin/host/entity.h"
#include "plugin/host/types.h"

inline constexpr int32_t kMealPrice = 20;

// The activity's goal was reached.
void CompleteActivity(HostPed* player);
// The meal scene's step, run instead of the activity's own rules while the scene runs.
void UpdateMealScene(const HostPool* pool, HostPed* player);
// The game's eating animation for 3.5 s in secondary slot 4, tracked as a gesture; skipped when the
// ped is gone, the gesture list is full, the animation is not loaded or the slot is taken.
void PlayEatAnimation(const HostPool* pool, const PedRef& ped);
