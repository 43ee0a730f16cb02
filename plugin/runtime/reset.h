// The reset of the running game. The world record survives every game restart, but everything that
// ties it to the running game (which ped is which person, given tasks, the plug-in's radar marker,
// the pending restore, timers) means nothing once the game starts anew. The restart hook resets
// after saving a dirty world; the frame pass resets, without saving, when the game's running time
// goes backwards. The world record, the settings and the start-up flags are never reset.
#pragma once

void ResetSession();
