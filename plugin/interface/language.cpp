#include "plugin/interface/language.h"

#include "plugin/core/catalog.h"
#include "plugin/core/log.h"
#include "plugin/core/process.h"
#include "plugin/media/phone_state.h"
#include "plugin/platform/platform.h"

void CycleLanguage(int direction) {
    plugin.uiLanguage = (plugin.uiLanguage + 1 + (direction < 0 ? 2u : 0u)) & 3u;
    // Without a data folder there is no settings file to write; a relative path would land in the
    // game's current folder.
    bool saved = !plugin.dataFolder.empty() &&
                 platform::Sys().profile->WriteString(u"Interface", u"Language", LanguageCode(plugin.uiLanguage),
                                                      plugin.dataFolder / "settings.ini");
    if (!saved) WriteLogLine("Could not save language setting");
    phoneSession.phoneRedraw = 1;
}
