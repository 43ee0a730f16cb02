#include "plugin/social/meetings.h"

MeetingsProcess meetingsProcess;
