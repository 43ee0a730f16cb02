/*
 * Defines the single process-wide record that start-up and settings code share.
 */
#include "plugin/core/process.h"

PluginProcess plugin;
