/*
 * Tests the JSON reader and writer on two small records. A record names its keys in a fields
 * template that takes a visitor, and that one list serves both directions, so the order of its
 * calls is the order of the output. Reading is lenient about missing and unknown keys but throws
 * JsonError on a value of the wrong type or range.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/online/Json.h"
#include "src/online/Messages.h"

using namespace vantrel;

namespace {

struct Inner {
    // OptString keeps absent apart from empty: nullopt is written as null, an empty text as a pair
    // of quotes.
    OptString name;
    int32_t n = 0;
    template <class V>
    void fields(V& v) {
        v("name", name);
        v("n", n);
    }
};

struct Sample : ErrorMessage {
    int64_t big = 0;
    bool flag = false;
    std::vector<Inner> items;
    Inner nested;
    std::optional<Inner> maybe;
    template <class V>
    void fields(V& v) {
        // This template hides the base's, so without the call status, message and code would be
        // dropped in both directions. Coming first puts them first in the output.
        ErrorMessage::fields(v);
        v("big", big);
        v("flag", flag);
        v("items", items);
        v("nested", nested);
        v("maybe", maybe);
    }
};

}  // namespace

TEST(Json, WritesKeysInDeclarationOrderBaseFirstAndAbsentAsNull) {
    Sample s;
    s.status = "ok";
    s.message = "";  // empty, not absent
    s.code = -3;
    // Too large for 32 bits, so a narrowing on the way would change the digits.
    s.big = 5000000000LL;
    s.flag = true;
    s.items = {Inner{"a", 1}, Inner{std::nullopt, 2}};
    EXPECT_EQ(Json::write(s),
              R"({"status":"ok","message":"","code":-3,"big":5000000000,"flag":true,)"
              R"("items":[{"name":"a","n":1},{"name":null,"n":2}],"nested":{"name":null,"n":0},"maybe":null})");
    // Non-ASCII text goes out as UTF-8 bytes, not escapes.
    Inner u{"Zoë & co", 1};
    EXPECT_EQ(Json::write(u), "{\"name\":\"Zo\xC3\xAB & co\",\"n\":1}");
}

TEST(Json, ReadingKeepsDefaultsForMissingKeysAndIgnoresUnknownOnes) {
    // The list's null is not skipped: it becomes a second item with default values. The unknown
    // keys, extra and zzz, are passed over even when they hold nested values.
    const auto s = Json::read<Sample>(
        R"({"code":7,"extra":{"deep":[1,2]},"message":"","status":null,"items":[{"n":4,"zzz":1},null],)"
        R"("maybe":{"name":"m"}})");
    EXPECT_EQ(s.code, 7);
    EXPECT_EQ(s.message, OptString(""));  // empty text
    EXPECT_EQ(s.status, std::nullopt);    // null: absent
    EXPECT_EQ(s.big, 0);
    EXPECT_FALSE(s.flag);
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].n, 4);
    EXPECT_EQ(s.items[0].name, std::nullopt);
    EXPECT_EQ(s.items[1].n, 0);
    EXPECT_EQ(s.nested.n, 0);
    ASSERT_TRUE(s.maybe.has_value());
    EXPECT_EQ(s.maybe->name, OptString("m"));

    const auto round = Json::read<Sample>(Json::write(s));
    // The records have no comparison of their own, so their written forms are compared.
    EXPECT_EQ(Json::write(round), Json::write(s));
}

TEST(Json, RefusesWhatIsNotTheRecord) {
    const char* bad[] = {
        "",                        // empty text
        "not json",                //
        "[1,2]",                   // not an object
        "\"text\"",                //
        R"({"code":"7"})",         // text for a number
        R"({"code":2147483648})",  // out of 32-bit range
        R"({"code":1.5})",         // not whole
        R"({"flag":1})",           //
        R"({"items":{}})",         // object for a list
        R"({"nested":[]})",        // list for a record
        R"({"status":3})",         // number for a text
    };
    for (const char* text : bad) EXPECT_THROW(Json::read<Sample>(std::string(text)), JsonError) << text;
    // An absent text is refused like an empty one.
    EXPECT_THROW(Json::read<Sample>(OptString()), JsonError);
    // Both numbers are the lowest of their type and must pass, while 2147483648 above is one more
    // than a 32-bit field can hold.
    EXPECT_NO_THROW(Json::read<Sample>(R"({"code":-2147483648,"big":-9223372036854775808})"));
}
