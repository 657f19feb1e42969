// The address a request's limits count against.
//
// Behind a reverse proxy every request comes from the proxy's address, and one limit for all
// players would refuse nearly everyone. A proxy that the operator names is believed when it says
// who its client was (X-Real-IP, which the proxy sets itself and a client cannot add to); from
// any other peer the header is ignored, since a client could write anything there.
#pragma once

#include <string>
#include <vector>

namespace vantrel::server {

std::string clientAddress(const std::string& peer, const std::string& realIpHeader,
                          const std::vector<std::string>& trustedProxies);

}  // namespace vantrel::server
