#pragma once

// The plug-in's one export, called once by the ASI loader without arguments.
extern "C" void InitializeASI();
