#include <gtest/gtest.h>

#include "server/http/ClientAddress.h"

namespace vantrel::server {
namespace {

TEST(ClientAddress, OnlyANamedProxyIsBelievedAndOnlyWithAPlainAddress) {
    const std::vector<std::string> proxies = {"127.0.0.1", "::1"};
    struct Case {
        const char* peer;
        const char* header;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", "203.0.113.9", "203.0.113.9"},
        {"::1", "2001:db8::7", "2001:db8::7"},
        {"127.0.0.1", "", "127.0.0.1"},                         // the proxy sent none
        {"198.51.100.4", "203.0.113.9", "198.51.100.4"},        // a client naming itself anyone
        {"127.0.0.1", "203.0.113.9, 10.0.0.1", "127.0.0.1"},    // not one plain address
        {"127.0.0.1", "evil\r\nX: y", "127.0.0.1"},
    };
    for (const Case& c : cases) EXPECT_EQ(clientAddress(c.peer, c.header, proxies), c.expected) << c.peer << " " << c.header;
    EXPECT_EQ(clientAddress("127.0.0.1", "203.0.113.9", {}), "127.0.0.1");  // no proxy named
}

}  // namespace
}  // namespace vantrel::server
