#include "src/online/Messages.h"

#include "protocol/Wire.h"
#include "src/core/Settings.h"

namespace vantrel {

const std::string& ClientMessage::domainName() {
    // Read once per process: the settings are loaded before the first request.
    static const std::string name = protocol::adsListUrl(Settings::instance().adsServerUrl());
    return name;
}

}  // namespace vantrel
