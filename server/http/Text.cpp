/*
 * Checks and filters text one code point or one byte at a time, with no state kept between calls.
 * isValidUtf8 and cleanName both step through a string by the length that decode returns, so they
 * agree on where each character ends. cleanName relies on its caller having checked the text with
 * isValidUtf8 first. isHostAndPort and printable look at single bytes and accept input that is not
 * UTF-8.
 */
#include "server/http/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <cstdio>

namespace vantrel::server {
namespace {

// Length of the UTF-8 sequence at `s[i]` and its code point; 0 when malformed.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before the loop reads past it.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // `min` catches overlong forms: C0 AF decodes to 0x2F, below 0x80, and is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// The characters of Text.h's list: shown as nothing, they can reverse, hide or fake the text
// around them on another player's screen.
bool isHiding(char32_t cp) {
    constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E},
        {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    for (const auto& [lo, hi] : kRanges) {
        if (cp >= lo && cp <= hi) return true;
    }
    return false;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        const std::size_t n = decode(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string cleanName(std::string_view s, std::size_t maxChars) {
    std::string out;
    std::size_t chars = 0;
    // Only kept characters count towards the limit: with maxChars 2, "a", U+200B, "b", "c" gives
    // "ab".
    for (std::size_t i = 0; i < s.size() && chars < maxChars;) {
        char32_t cp;
        std::size_t n = decode(s, i, cp);
        if (n == 0) n = 1, cp = 0;  // not reached for valid input; drop the byte
        if (!isControl(cp) && !isHiding(cp)) {
            out.append(s.substr(i, n));
            ++chars;
        }
        i += n;
    }
    return out;
}

bool isHostAndPort(std::string_view s) {
    const auto digits = [](std::string_view d) {
        return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::string_view host = s;
    if (s.starts_with('[')) {
        const std::size_t close = s.find(']');
        // The shortest bracketed form is "[::]", whose bracket closes at index 3.
        if (close == std::string_view::npos || close < 3) return false;
        const std::string_view inner = s.substr(1, close - 1);
        if (!std::all_of(inner.begin(), inner.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return false;
        host = {};
        s.remove_prefix(close + 1);
        if (s.empty()) return true;
        if (!s.starts_with(':')) return false;
        s.remove_prefix(1);
    } else {
        // An IPv6 address without brackets fails: "::1" has an empty host, and "fe80::1" leaves
        // ":1" as its port.
        const std::size_t colon = s.find(':');
        host = s.substr(0, colon);
        s = colon == std::string_view::npos ? std::string_view() : s.substr(colon + 1);
        if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') return false;
        if (!std::all_of(host.begin(), host.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
            }))
            return false;
        // Without a colon there is no port to check; "host:" goes on and fails on its empty port.
        if (colon == std::string_view::npos) return true;
    }
    // What is left is the port.
    if (!digits(s) || s.size() > 5) return false;
    // At most five digits reach stoi, so it cannot overflow; 99999 is refused by the range below.
    const int port = std::stoi(std::string(s));
    return port >= 1 && port <= 65535;
}

std::string printable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        // The backslash is escaped too, so a client that sends the four characters \x0A is logged
        // as \x5Cx0A, distinct from a real line feed.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out.push_back(c);
        } else {
            // Room for the backslash, the x, two hex digits and the terminating null.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        }
    }
    return out;
}

}  // namespace vantrel::server
