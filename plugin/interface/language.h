// The interface language as the player changes it from the phone's settings page.
#pragma once

// One step forward (direction >= 0) or back in Turkish, Russian, Spanish, English; stores the new
// code in settings.ini ("Could not save language setting" is logged when that fails) and makes an
// open phone rebuild its screen.
void CycleLanguage(int direction);
