// Checks and clean-ups of text that clients send.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::server {

// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view s);

// A display name as the board keeps it: control characters (C0, DEL, C1) and the invisible
// characters that can reorder or hide text dropped, then cut to at most `maxChars` code points.
// Dropped besides the controls: the bidirectional embeddings, overrides, isolates and marks
// (U+061C, U+200E, U+200F, U+202A-202E, U+2066-2069), the zero-width and joining characters
// (U+200B-200D, U+2060-2064, U+FEFF, U+180E), the line and paragraph separators (U+2028,
// U+2029), the soft hyphen (U+00AD), the deprecated format characters (U+206A-206F), the
// interlinear annotation marks (U+FFF9-FFFB), the shorthand format controls (U+1BCA0-1BCA3),
// the musical format characters (U+1D173-1D17A) and the tag characters (U+E0001,
// U+E0020-E007F). The visible format characters (the Arabic number signs) stay. `s` must be
// valid UTF-8.
std::string cleanName(std::string_view s, std::size_t maxChars);

// True when `s` is a host name, an IPv4 address or a bracketed IPv6 address, with an optional
// ":port" (1 to 65535): safe to put into an address as its authority.
bool isHostAndPort(std::string_view s);

// `s` with every byte outside printable ASCII written as \xHH, so that a log line stays one line
// and shows exactly what arrived.
std::string printable(std::string_view s);

}  // namespace vantrel::server
