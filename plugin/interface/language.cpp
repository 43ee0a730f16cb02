#include "plugin/interface/language.h"

#include "plugin/core/catalog.h"
#include "plugin/core/log.h"
#include "plugin/core/process.h"
#include "plugin/media/phone_state.h"
#include "plugin/platform/platform.h"

void CycleLanguage(int direction) {
    uiLanguage = (uiLanguage + 1 + (direction < 0 ? 2u : 0u)) & 3u;
    // Without a data folder there is no settings file to write; a relative path would land in the
    // game's current folder.
    bool saved = !dataFolder.empty() &&
                 platform::Sys().profile->WriteString(u"Interface", u"Language", LanguageCode(uiLanguage),
                                                      dataFolder / "settings.ini");
    if (!saved) WriteLogLine("Could not save language setting");
    phoneRedraw = 1;
}
