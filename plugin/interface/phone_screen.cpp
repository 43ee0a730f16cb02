#include "plugin/interface/phone_screen.h"

DrawList BuildPhoneScreen(const WorldRecord& world, const PhoneState& phone, const std::string& clockText) {
    // To build: the handset, the parts drawn on every page, the page titles, the phone's notice and
    // each page's body.
    return {};
}
