/*
 * Checks Json through records made for these tests: writing, reading, the faults carried by
 * JsonError, filling absent values, and reading from a document parsed beforehand. Sample extends
 * ErrorMessage, so one record brings together inherited keys, both integer widths, a flag, a list,
 * a nested record and an optional one; Sparse and Holder serve the omitting and filling cases.
 * Written output is compared as whole text, so the order of the calls in each fields method is
 * part of what is checked.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/Json.h"
#include "protocol/Messages.h"

using namespace vantrel::protocol;

namespace {

struct Inner {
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
        // This fields hides the base's version rather than overriding it, so without this call
        // status, message and code would be neither read nor written. Being first, it puts them
        // ahead of big.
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
    // Too large for 32 bits, so a narrowed value would show in the output.
    s.big = 5000000000LL;
    s.flag = true;
    s.items = {Inner{"a", 1}, Inner{std::nullopt, 2}};
    EXPECT_EQ(Json::write(s),
              R"({"status":"ok","message":"","code":-3,"big":5000000000,"flag":true,)"
              R"("items":[{"name":"a","n":1},{"name":null,"n":2}],"nested":{"name":null,"n":0},"maybe":null})");
    // Non-ASCII text goes out as UTF-8 bytes, not escapes.
    Inner u{"Zoë & co", 1};
    // The bytes C3 AB are the UTF-8 form of the accented letter. The space after \xAB also ends
    // that escape; a hexadecimal digit there would be taken into it.
    EXPECT_EQ(Json::write(u), "{\"name\":\"Zo\xC3\xAB & co\",\"n\":1}");
}

TEST(Json, ReadingKeepsDefaultsForMissingKeysAndIgnoresUnknownOnes) {
    const auto s = Json::read<Sample>(
        R"({"code":7,"extra":{"deep":[1,2]},"message":"","status":null,"items":[{"n":4,"zzz":1},null],)"
        R"("maybe":{"name":"m"}})");
    EXPECT_EQ(s.code, 7);
    EXPECT_EQ(s.message, OptString(""));  // empty text
    EXPECT_EQ(s.status, std::nullopt);    // null: absent
    EXPECT_EQ(s.big, 0);
    EXPECT_FALSE(s.flag);
    // The null element is not dropped: it becomes an Inner with its defaults, hence two items and
    // an n of 0 in the second.
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].n, 4);
    EXPECT_EQ(s.items[0].name, std::nullopt);
    EXPECT_EQ(s.items[1].n, 0);
    EXPECT_EQ(s.nested.n, 0);
    ASSERT_TRUE(s.maybe.has_value());
    EXPECT_EQ(s.maybe->name, OptString("m"));

    // The records have no equality operator, so their written texts stand in for them.
    const auto round = Json::read<Sample>(Json::write(s));
    EXPECT_EQ(Json::write(round), Json::write(s));
}

TEST(Json, RefusesWhatIsNotTheRecordNamingTheKeyAndTheFault) {
    using Kind = JsonError::Kind;
    struct Case {
        const char* text;
        Kind kind;
        const char* key;
    };
    // An empty key means the fault concerns the text as a whole or its top value. Otherwise the
    // key is a path with list positions counted from 0, so "items[1].name" is the name in the
    // second item. 2147483648 is one past the largest int32_t, and 18446744073709551615 fits an
    // unsigned 64-bit number but not the signed big.
    const Case bad[] = {
        {"", Kind::NotJson, ""},
        {"not json", Kind::NotJson, ""},
        {"{\"code\":1", Kind::NotJson, ""},
        {"[1,2]", Kind::WrongKind, ""},
        {"\"text\"", Kind::WrongKind, ""},
        {R"({"code":"7"})", Kind::WrongKind, "code"},               // text for a number
        {R"({"code":2147483648})", Kind::OutOfRange, "code"},       // out of 32-bit range
        {R"({"code":-2147483649})", Kind::OutOfRange, "code"},      //
        {R"({"big":18446744073709551615})", Kind::OutOfRange, "big"},
        {R"({"code":1.5})", Kind::WrongKind, "code"},               // not whole
        {R"({"code":2.0})", Kind::WrongKind, "code"},               // whole, but written as a fraction
        {R"({"flag":1})", Kind::WrongKind, "flag"},                 //
        {R"({"items":{}})", Kind::WrongKind, "items"},              // object for a list
        {R"({"items":[{"n":1},{"name":5}]})", Kind::WrongKind, "items[1].name"},
        {R"({"nested":[]})", Kind::WrongKind, "nested"},            // list for a record
        {R"({"maybe":{"n":true}})", Kind::WrongKind, "maybe.n"},
        {R"({"status":3})", Kind::WrongKind, "status"},             // number for a text
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.text);
        try {
            Json::read<Sample>(std::string(c.text));
            // Reached only when the read threw nothing; the failure is recorded and the loop goes
            // on to the next case.
            ADD_FAILURE() << "read";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_EQ(e.key(), c.key) << e.what();
        }
    }
    // An absent text is refused with the same exception type as a malformed one.
    EXPECT_THROW(Json::read<Sample>(OptString()), JsonError);
    // The lowest value of each width is still in range; for code, one less is refused in the table
    // above.
    EXPECT_NO_THROW(Json::read<Sample>(R"({"code":-2147483648,"big":-9223372036854775808})"));
}

// The texts of the faults go into the game's log lines as they are.
TEST(Json, FaultTextsNameTheValue) {
    // Gives the fault's text, or "read" when nothing was thrown, so a text accepted by mistake
    // fails the comparison.
    const auto what = [](const std::string& text) {
        try {
            Json::read<Sample>(text);
        } catch (const JsonError& e) {
            return std::string(e.what());
        }
        return std::string("read");
    };
    EXPECT_EQ(what("[1]"), "JSON value at the top is not an object");
    EXPECT_EQ(what(R"({"items":[{"name":1}]})"), "JSON value \"items[0].name\" is not a text");
    EXPECT_EQ(what(R"({"code":5000000000})"), "JSON value \"code\" is not a number in range");
    EXPECT_EQ(what(R"({"code":0.5})"), "JSON value \"code\" is not a whole number");
    // Only the prefix is fixed here; the wording after it may vary.
    EXPECT_TRUE(what("").starts_with("JSON parse error: ")) << what("");
    try {
        // An absent text has its own wording after the same prefix.
        Json::read<Sample>(OptString());
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "JSON parse error: no text");
    }
}

namespace {

struct Sparse {
    OptString always;
    std::optional<int64_t> rank;
    template <class V>
    void fields(V& v) {
        v("always", always);
        // With the marker, an absent rank loses its key altogether, while an absent always is
        // written as null.
        v("rank", rank, omitWhenAbsent);
    }
};

// Sets optional members beside plain ones, and a Sparse inside, so that filling has to descend
// through each of these shapes.
struct Holder {
    OptString text;
    std::optional<Inner> inner;
    std::optional<std::vector<Inner>> list;
    std::vector<Inner> plain;
    Sparse sparse;
    template <class V>
    void fields(V& v) {
        v("text", text);
        v("inner", inner);
        v("list", list);
        v("plain", plain);
        v("sparse", sparse);
    }
};

}  // namespace

TEST(Json, AFieldMarkedOmitWhenAbsentIsLeftOutOnlyWhileAbsent) {
    Sparse s;
    EXPECT_EQ(Json::write(s), R"({"always":null})");
    // Zero is a present value: the key is left out for absence, not for 0.
    s.rank = 0;
    EXPECT_EQ(Json::write(s), R"({"always":null,"rank":0})");
    EXPECT_EQ(Json::read<Sparse>(R"({"rank":7})").rank, 7);
    EXPECT_EQ(Json::read<Sparse>(R"({"rank":null})").rank, std::nullopt);
    // The marker affects absence only; a text in place of the number is still refused.
    EXPECT_THROW(Json::read<Sparse>(R"({"rank":"7"})"), JsonError);
}

TEST(Json, FillAbsentGivesEveryKeyAValueAllTheWayDown) {
    Holder h = Json::read<Holder>(R"({"plain":[{"n":1}],"list":[{"name":"x"},{}]})");
    // The missing inner is created and filled, and the items of both lists are completed in place.
    // The rank in sparse stays absent because its field is marked omitWhenAbsent, so the expected
    // text has no such key.
    Json::fillAbsent(h);
    EXPECT_EQ(Json::write(h),
              R"({"text":"","inner":{"name":"","n":0},"list":[{"name":"x","n":0},{"name":"","n":0}],)"
              R"("plain":[{"name":"","n":1}],"sparse":{"always":""}})");
    // What was there stays.
    Holder full;
    full.text = "kept";
    // Present but empty: filling must not add an item to it.
    full.list.emplace();
    Json::fillAbsent(full);
    EXPECT_EQ(full.text, "kept");
    EXPECT_TRUE(full.list->empty());
}

TEST(Json, ADocumentParsedOnceReadsAsTheTextWould) {
    const std::string text = R"({"status":"ok","code":3,"items":[{"n":2}]})";
    const Json::Document doc = Json::parse(text);
    EXPECT_EQ(Json::write(Json::readDocument<Sample>(doc)), Json::write(Json::read<Sample>(text)));
    EXPECT_THROW(Json::parse("{"), JsonError);
    // An array is a valid document but not a record, so the check of the top value has to apply
    // here as well.
    EXPECT_THROW(Json::readDocument<Sample>(Json::Document::array()), JsonError);
}

// Read for a record, a key given twice is either JSON's usual last-one-wins or, asked for,
// a fault naming the key; the same key in different objects is no repeat.
TEST(Json, ARepeatedKeyIsRefusedWhenKeysMustBeUnique) {
    struct Case {
        const char* text;
        const char* repeated;  // nullptr: accepted in both modes
    };
    const std::vector<Case> cases = {
        {R"({"status":"a","status":"b"})", "status"},
        {R"({"code":1,"items":[{"n":1,"name":"x","n":2}]})", "n"},
        {R"({"nested":{"name":"a"},"maybe":{"name":"b"},"status":"s"})", nullptr},
        {R"({"items":[{"n":1},{"n":2}],"nested":{"n":3}})", nullptr},
        {R"({"a":{"b":{"c":1,"c":2}}})", "c"},
        {R"({"status":"a","stat\u0075s":"b"})", "status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The default mode accepts every case, including those with a repeat.
        EXPECT_NO_THROW(Json::read<Sample>(c.text));
        if (!c.repeated) {
            EXPECT_NO_THROW(Json::parse(c.text, Json::Keys::Unique));
            continue;
        }
        try {
            Json::read<Sample>(std::string(c.text), Json::Keys::Unique);
            ADD_FAILURE() << "accepted";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.kind(), JsonError::Kind::RepeatedKey);
            // The key is the bare name, "n" in the second case, not a path such as "items[0].n" as
            // for a value of the wrong kind.
            EXPECT_EQ(e.key(), c.repeated);
        }
    }
    // Malformed text is still malformed text.
    try {
        // The text stops after the key b, and asking for unique keys must not turn that into
        // another kind of fault.
        Json::parse(R"({"a":1,"b")", Json::Keys::Unique);
        ADD_FAILURE() << "accepted";
    } catch (const JsonError& e) {
        EXPECT_EQ(e.kind(), JsonError::Kind::NotJson);
    }
}
