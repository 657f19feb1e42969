/*
 * Runs parseUrl over a table of addresses and checks which ones parse and what scheme and host
 * come out: the scheme in lower case, the host without user, password or port.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/net/UrlParts.h"

using engine::net::parseUrl;
using engine::net::UrlSpaces;

TEST(UrlParts, SchemeAndHostAsARequestWouldReadThem) {
    using namespace std::string_literals;
    // The scheme and host columns count only where parsed is true; elsewhere they are left empty.
    // The url is a std::string because one row has a NUL inside it.
    struct Case {
        std::string url;
        UrlSpaces spaces;
        bool parsed;
        const char* scheme;
        const char* host;
    } cases[] = {
        {"HTTPS://example.org/a?b#c", UrlSpaces::Refused, true, "https", "example.org"},
        {"http://user:pw@127.0.0.1:8080/top", UrlSpaces::Refused, true, "http", "127.0.0.1"},
        {"http://[::1]:8080/", UrlSpaces::Refused, true, "http", "[::1]"},
        {"file:///etc/passwd", UrlSpaces::Refused, true, "file", ""},
        {"market://details?id=x", UrlSpaces::Refused, false, "", ""},
        {"https://example.org/a b", UrlSpaces::Allowed, true, "https", "example.org"},
        {"https://example.org/a b", UrlSpaces::Refused, false, "", ""},
        {"http://exa mple.org", UrlSpaces::Allowed, false, "", ""},
        {"https://", UrlSpaces::Refused, false, "", ""},
        {"no scheme at all", UrlSpaces::Allowed, false, "", ""},
        {"", UrlSpaces::Refused, false, "", ""},
        // Cut at the NUL the parser would see a different, valid address.
        {"https://example.org\0.evil.example"s, UrlSpaces::Refused, false, "", ""},
    };
    for (const auto& c : cases) {
        const auto parts = parseUrl(c.url, c.spaces);
        ASSERT_EQ(parts.has_value(), c.parsed) << c.url;
        // The assert has already compared the refusal with the table, so nothing is left to check
        // for this row.
        if (!parts) continue;
        EXPECT_EQ(parts->scheme, c.scheme) << c.url;
        EXPECT_EQ(parts->host, c.host) << c.url;
    }
}
