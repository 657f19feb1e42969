#pragma once
// UTF-8: walking text by code points (the UI's caret moves, limits and line breaks) and
// reading and writing single code points. Malformed input never swallows the text after it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::utf8 {

// U+FFFD, what stands in for a malformed sequence or a value that is no character.
inline constexpr uint32_t kReplacement = 0xFFFD;

inline bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Code points in `s` (a stray continuation byte counts as none).
inline size_t length(std::string_view s) {
    size_t n = 0;
    for (unsigned char b : s) n += !isContinuation(b);
    return n;
}

// Byte offset of the code point boundary after `i` / before `i`.
inline size_t next(std::string_view s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}
inline size_t prev(std::string_view s, size_t i) {
    if (i == 0) return 0;
    if (i > s.size()) i = s.size();
    --i;
    while (i > 0 && isContinuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

// Byte offset after `count` code points from `from`.
inline size_t advance(std::string_view s, size_t from, size_t count) {
    size_t i = from;
    for (size_t k = 0; k < count && i < s.size(); ++k) i = next(s, i);
    return i;
}

// The code point starting at `i` and its byte length; U+FFFD for a malformed sequence (one
// byte consumed), so a bad byte never swallows the text after it.
struct Decoded {
    uint32_t cp;
    size_t len;
};
inline Decoded decode(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return {kReplacement, 1};
    uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (!isContinuation(b)) return {kReplacement, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacement, 1};
    return {cp, len};
}

// Appends the UTF-8 bytes of `cp`; U+FFFD for what is no Unicode scalar value (a surrogate or
// beyond U+10FFFF), so what is written always reads back.
inline void append(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace engine::utf8
