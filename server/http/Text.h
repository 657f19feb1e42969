// Checks and clean-ups of text that clients send.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::server {

// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view s);

// A display name as the board keeps it: control characters (C0, DEL, C1) dropped, then cut to
// at most `maxChars` code points. `s` must be valid UTF-8.
std::string cleanName(std::string_view s, std::size_t maxChars);

// `s` with every byte outside printable ASCII written as \xHH, so that a log line stays one line
// and shows exactly what arrived.
std::string printable(std::string_view s);

}  // namespace vantrel::server
