#include "src/online/Messages.h"

#include "src/core/Settings.h"

namespace vantrel {

const std::string& ClientMessage::domainName() {
    // Read once per process: the settings are loaded before the first request.
    static const std::string name = Settings::instance().adsServerUrl() + "/DataService.svc/json/GetAdsList?AppId=42";
    return name;
}

}  // namespace vantrel
