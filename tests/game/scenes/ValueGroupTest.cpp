// A group of values reads each declared field into its member, or names the first fault.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scenes/ValueGroup.h"

using nlohmann::json;
using vantrel::ValueGroup;
namespace rule = vantrel::rule;

namespace {

struct Inner : ValueGroup {
    // The initialiser runs while the object is built and registers the member, its key and its
    // rule. The value from the JSON arrives later, when readFields is called.
    int count = field(&Inner::count, "count", rule::WholeNumber{1, 9});
};

// Base members are initialised first, so count is registered ahead of name and both belong to one
// group, read from one JSON object.
struct Labelled : Inner {
    std::string name = field(&Labelled::name, "name", rule::Text{});
};

struct Sample : ValueGroup {
    float speed = field(&Sample::speed, "speed", rule::Number{0, 10});
    Labelled inner = field(&Sample::inner, "inner");
    // The list takes 2 to 3 elements, "numbers" is the word used for them in a fault, and the
    // inner pair is the range each element must keep.
    std::vector<float> rows = field(&Sample::rows, "rows", rule::List<rule::Number>{2, 3, "numbers", {0, 1}});
    engine::Vec2 at = field(&Sample::at, "at", rule::TwoNumbers{-5, 5});
};

// Holds a key that no field declares, so a successful read shows that unknown keys are passed
// over. The fractions are exact in binary and compare equal as floats.
json good() {
    return json::parse(R"({"speed": 2.5, "inner": {"count": 3, "name": "x", "comment": "ignored"},
                           "rows": [0.25, 0.5], "at": [-1, 4]})");
}

}  // namespace

TEST(ValueGroup, ReadsEachFieldIntoItsMember) {
    Sample s;
    ASSERT_EQ(s.readFields(good(), ""), "");
    EXPECT_EQ(s.speed, 2.5f);
    EXPECT_EQ(s.inner.count, 3);  // declared in the base of the nested group
    EXPECT_EQ(s.inner.name, "x");
    EXPECT_EQ(s.rows, (std::vector<float>{0.25f, 0.5f}));
    EXPECT_EQ(s.at, engine::Vec2(-1, 4));

    // A copy carries the values, and is not read into; reading the original leaves it alone.
    Sample copy = s;
    EXPECT_EQ(copy.inner.name, "x");
    json other = good();
    other["speed"] = 7;
    // The JSON is valid, so the exception comes from reading into a copy. The fields are
    // registered by pointer to member when a group is built, and only a group built that way may
    // be read.
    EXPECT_THROW((void)copy.readFields(other, ""), std::logic_error);
    ASSERT_EQ(s.readFields(other, ""), "");
    EXPECT_EQ(s.speed, 7.0f);
    EXPECT_EQ(copy.speed, 2.5f);
}

// The path given to readFields goes in front of each key with a dot. A wrong element of rows is
// named by its index, but a wrong half of the pair shows the pair whole. The value 3.0 is refused
// as a whole number because JSON keeps it as a float.
TEST(ValueGroup, TheFirstFaultNamesThePathAndTheRule) {
    struct Case {
        const char* pointer;
        json value;  // null: the key is removed
        const char* fault;
    } cases[] = {
        {"/speed", nullptr, "top.speed is missing"},
        {"/speed", 10.5, "top.speed is 10.5; it must be a number from 0 to 10"},
        {"/inner", 4, "top.inner is 4; it must be a group of values in braces"},
        {"/inner/count", nullptr, "top.inner.count is missing"},
        {"/inner/count", 3.0, "top.inner.count is 3.0; it must be a whole number from 1 to 9"},
        {"/inner/name", json::array({"x"}), "top.inner.name is [\"x\"]; it must be a text"},
        {"/rows", json::array({0.5}), "top.rows is [0.5]; it must be a list of 2 to 3 numbers"},
        {"/rows", json::object(), "top.rows is {}; it must be a list of 2 to 3 numbers"},
        {"/rows/1", 2, "top.rows[1] is 2; it must be a number from 0 to 1"},
        {"/at", json::array({1, 2, 3}), "top.at is [1,2,3]; it must be two numbers, each from -5 to 5"},
        {"/at/0", "1", "top.at is [\"1\",4]; it must be two numbers, each from -5 to 5"},
    };
    for (const auto& c : cases) {
        json v = good();
        const json::json_pointer p(c.pointer);
        // A key is removed through its parent, since a pointer to the value alone cannot erase it;
        // for /speed the parent is the whole document.
        if (c.value.is_null()) v[p.parent_pointer()].erase(p.back());
        else v[p] = c.value;
        Sample s;
        EXPECT_EQ(s.readFields(v, "top"), c.fault) << c.pointer;
    }

    // Two faults: the one declared first is named.
    json v = good();
    // Set first, and also first in the library's sorted key order, so naming speed shows that the
    // order of declaration decides.
    v["at"] = 9;
    v["speed"] = -1;
    Sample s;
    // With an empty path the key stands alone, without a leading dot.
    EXPECT_EQ(s.readFields(v, ""), "speed is -1; it must be a number from 0 to 10");
}

// Both mistakes are caught while the struct is being built, before any JSON is read, so merely
// creating such a group fails.
TEST(ValueGroup, AFieldDeclaredTwiceIsRefused) {
    // A line copied and only half changed: the second key fills the first member.
    struct SameMember : ValueGroup {
        float a = field(&SameMember::a, "a", rule::Number{0, 1});
        float b = field(&SameMember::a, "b", rule::Number{0, 1});
    };
    // Here the members differ and the key is shared, so one JSON value would fill two fields.
    struct SameKey : ValueGroup {
        float a = field(&SameKey::a, "a", rule::Number{0, 1});
        float b = field(&SameKey::b, "a", rule::Number{0, 1});
    };
    EXPECT_THROW(SameMember{}, std::logic_error);
    EXPECT_THROW(SameKey{}, std::logic_error);
}
