#include "plugin/social/activity.h"

// To build: the shared activity. Until it exists none runs, which is what these report.
uint32_t ActivityPartnerId() { return 0; }

bool ChooseActivityAction(uint32_t personId, uint32_t choice) {
    // To build: the partner's talk replies through the activity's menu.
    return false;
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
