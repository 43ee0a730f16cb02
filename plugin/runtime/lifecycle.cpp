#include "plugin/runtime/lifecycle.h"

#include "plugin/population/events.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/restore.h"
#include "plugin/social/consequences.h"

void ConnectLayerEvents() {
    populationEvents.personKilledByPlayer = &HandlePersonKilledByPlayer;
    populationEvents.personRecycled = &ForgetPerson;
}

void ForgetPerson(uint32_t personId) {
    ForgetRestoreOf(personId);
    RemovePersonFromGrid(personGrid, personId);
}
