// Code points written as UTF-8 read back as themselves, at every length of sequence; what is no
// character is written as U+FFFD; and a malformed sequence reads as U+FFFD one byte long, so the
// text after it survives.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Utf8.h"

using namespace engine;

TEST(Utf8, CodePointsWriteAndReadBackAtEveryLength) {
    const struct {
        uint32_t cp;
        const char* bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F426, "\xF0\x9F\x90\xA6"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        std::string out;
        utf8::append(out, c.cp);
        EXPECT_EQ(out, c.bytes) << std::hex << c.cp;
        const utf8::Decoded d = utf8::decode(out, 0);
        EXPECT_EQ(d.cp, c.cp) << std::hex << c.cp;
        EXPECT_EQ(d.len, out.size()) << std::hex << c.cp;
    }
    std::string nul;
    utf8::append(nul, 0);
    EXPECT_EQ(nul, std::string(1, '\0'));
}

TEST(Utf8, WhatIsNoCharacterIsWrittenAsTheReplacement) {
    for (uint32_t cp : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        std::string out = "x";
        utf8::append(out, cp);
        EXPECT_EQ(out, "x\xEF\xBF\xBD") << std::hex << cp;
    }
}

TEST(Utf8, AMalformedSequenceReadsAsOneReplacementByte) {
    for (const char* bad : {"\x80", "\xC3", "\xC3(", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xF8\x88\x80\x80\x80", "\xFF"}) {
        const std::string s = std::string(bad) + "z";
        const utf8::Decoded d = utf8::decode(s, 0);
        EXPECT_EQ(d.cp, utf8::kReplacement) << s;
        EXPECT_EQ(d.len, 1u) << s;
    }
}
