// The frame and the drawing hooks run the plug-in inside the game's own call: nothing the plug-in
// throws may unwind into the game's frames.
#pragma once

// Runs the pass; whatever it throws is caught. A standard exception's message goes to onFailure,
// any other exception to onFailure(nullptr). Nothing onFailure throws leaves either.
void RunGuardedPass(void (*pass)(), void (*onFailure)(const char* message));
