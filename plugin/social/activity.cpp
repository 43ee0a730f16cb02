#include "plugin/social/activity.h"

uint32_t ActivityPersonId() {
    // To build: the person id of the running activity's partner. Until then no activity runs.
    return 0;
}

void SayActivityReply(uint32_t kind) {
    // To build: the partner's answer to one talk reply, once per kind and activity.
    (void)kind;
}

void EndActivity(bool failed) {
    // To build: the end of the running activity, its penalties when failed, the partner's task
    // withdrawn.
    (void)failed;
}
