/* A stand-in for a multiplayer client of the game, loaded by the host program that imports it:
   only its module name, samp.dll, matters. */
__declspec(dllexport) int SampClientVersion(void) { return 37; }
