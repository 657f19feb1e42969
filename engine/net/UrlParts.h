#pragma once
// An address taken apart by the same parser the HTTP client hands it to (libcurl's URL API),
// so whoever checks an address before passing it on reads its scheme and host exactly as a
// request to it would. Pure: no network, no curl state shared with the client.
#include <optional>
#include <string>

namespace engine::net {

// Whether a space inside the address is taken as part of it (browsers take them) or refused.
enum class UrlSpaces { Refused, Allowed };

struct UrlParts {
    std::string scheme;  // lower case, as the parser normalises it
    std::string host;    // empty when the address names none ("file:///x"); IPv6 in brackets
};

// Nothing when the parser does not take the address (a scheme libcurl does not know, such as
// market:, included), or when it holds a NUL (which the parser would read as the end, leaving a
// different address).
std::optional<UrlParts> parseUrl(const std::string& url, UrlSpaces spaces);

}  // namespace engine::net
