/*
 * Puts the plug-in's global state back by assigning a newly constructed value to each process and
 * session object, layer by layer, and then connects the layers' events again. The objects are
 * assigned in place, so their addresses stay valid, while references to elements they held, such
 * as a person in worldRecord, do not outlive the call. The connecting has to come last, because
 * the event structs are among the objects replaced.
 */
#include "tests/support/plugin_state.h"

#include <algorithm>
#include <iterator>

#include "plugin/core/bindings.h"
#include "plugin/core/catalog.h"
#include "plugin/core/notice.h"
#include "plugin/core/process.h"
#include "plugin/host/tasks.h"
#include "plugin/interface/menu_language_row.h"
#include "plugin/interface/menu_theme.h"
#include "plugin/interface/radar_icons.h"
#include "plugin/interface/phone_keys.h"
#include "plugin/interface/ui_entries.h"
#include "plugin/interface/ui_pass.h"
#include "plugin/media/audio.h"
#include "plugin/media/icons.h"
#include "plugin/media/phone_state.h"
#include "plugin/media/text_textures.h"
#include "plugin/population/events.h"
#include "plugin/population/genders.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/population.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/runtime/frame.h"
#include "plugin/runtime/hooks.h"
#include "plugin/runtime/lifecycle.h"
#include "plugin/runtime/restart.h"
#include "plugin/social/activity.h"
#include "plugin/social/ambush.h"
#include "plugin/social/battery.h"
#include "plugin/social/directions.h"
#include "plugin/social/conversation.h"
#include "plugin/social/encounters.h"
#include "plugin/social/feuds.h"
#include "plugin/social/invitations.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/life_offers.h"
#include "plugin/social/messages.h"
#include "plugin/social/meetings.h"
#include "plugin/social/robbery.h"
#include "plugin/social/speech.h"
#include "plugin/social/routines.h"
#include "plugin/social/side_events.h"

// Each temporary takes its values from the struct's own member initialisers, so no default is
// written a second time here. That covers new members only: a new global process or session object
// needs its own assignment in this function, or its contents pass from one test to the next.
void ResetPluginState() {
    // core
    plugin = PluginProcess{};
    languageCatalog = LanguageCatalog{};
    ResetKeyBindings();
    notice = Notice{};
    // host
    tasksSession = TasksSession{};
    // population
    worldRecord = WorldRecord{};
    saveDirty = 0;
    // A built-in array cannot be assigned from a braced temporary as the structs are, so it is
    // filled in place. The value at rest is -1, not 0, so zeroing the table would not be a reset.
    std::fill(std::begin(modelFemaleTable), std::end(modelFemaleTable), int8_t{-1});
    personGrid = PersonGrid{};
    pedRegistry = PedRegistry{};
    restoreSession = RestoreSession{};
    restoreProcess = RestoreProcess{};
    saveProcess = SaveProcess{};
    // Follows the replacement of worldRecord, since a plain assignment tells no index that the
    // persons it was built from are gone.
    InvalidatePopulationIndex();
    populationEvents = PopulationEvents{};
    // media
    phoneState = PhoneState{};
    phoneSession = PhoneSession{};
    textTexturesProcess = TextTexturesProcess{};
    audioSystem = AudioSystem{};
    audioSession = AudioSession{};
    iconsProcess = IconsProcess{};
    // social
    encounterSession = EncounterSession{};
    messagesProcess = MessagesProcess{};
    meetingsSession = MeetingsSession{};
    activitySession = ActivitySession{};
    invitationsProcess = InvitationsProcess{};
    speechSession = SpeechSession{};
    conversationProcess = ConversationProcess{};
    sideEventsProcess = SideEventsProcess{};
    sideEventsSession = SideEventsSession{};
    batteryProcess = BatteryProcess{};
    batterySession = BatterySession{};
    directionsSession = DirectionsSession{};
    ambushSession = AmbushSession{};
    lifeEncounterSession = LifeEncounterSession{};
    lifeOffersSession = LifeOffersSession{};
    lifeEncounterEvents = LifeEncounterEvents{};
    routinesProcess = RoutinesProcess{};
    routinesSession = RoutinesSession{};
    robberySession = RobberySession{};
    feudsProcess = FeudsProcess{};
    // interface
    uiEntriesProcess = UiEntriesProcess{};
    uiPassProcess = UiPassProcess{};
    radarIconsProcess = RadarIconsProcess{};
    menuThemeProcess = MenuThemeProcess{};
    menuLanguageRowProcess = MenuLanguageRowProcess{};
    phoneKeysProcess = PhoneKeysProcess{};
    // runtime
    frameProcess = FrameProcess{};
    frameSession = FrameSession{};
    hooksProcess = HooksProcess{};
    savedRestartTarget = 0;
    // Fills populationEvents and lifeEncounterEvents again after they were emptied above. Called
    // any earlier, its connections would be wiped by those assignments.
    ConnectLayerEvents();
}
