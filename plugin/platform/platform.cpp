/*
 * Holds the single service table, its pointers null until assigned.
 */
#include "plugin/platform/platform.h"

namespace platform {

Services& Sys() {
    static Services services;
    return services;
}

}  // namespace platform
