// Every process and session struct of the plug-in back to its state at load, and the layers'
// events connected as start-up connects them. Every fixture calls it before and after its test, so
// no test sees what another left behind; a member added to a struct needs no line here.
#pragma once

void ResetPluginState();
