/*
 * Defines the shared set of population event handlers, initially unconnected.
 */
#include "plugin/population/events.h"

PopulationEvents populationEvents;
