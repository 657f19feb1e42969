#include "server/http/ClientAddress.h"

#include <algorithm>

namespace vantrel::server {

std::string clientAddress(const std::string& peer, const std::string& realIpHeader,
                          const std::vector<std::string>& trustedProxies) {
    const bool trusted = std::find(trustedProxies.begin(), trustedProxies.end(), peer) != trustedProxies.end();
    // An address is short and plain; anything else is not one the proxy wrote.
    const bool plain = !realIpHeader.empty() && realIpHeader.size() <= 45 &&
                       realIpHeader.find_first_not_of("0123456789abcdefABCDEF.:") == std::string::npos;
    return trusted && plain ? realIpHeader : peer;
}

}  // namespace vantrel::server
