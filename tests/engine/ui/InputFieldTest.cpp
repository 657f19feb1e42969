/*
 * Feeds taps, typed text and keys to InputField and compares what its two events report with the
 * text, caret and focus it ends up with. Each test takes a record from the fixture and builds a
 * field whose listeners write into that record. Typed text counts only while the field has the
 * focus, so a test taps the field or calls focus() before it types.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/ui/InputField.h"
#include "tests/engine/ui/UIFixture.h"

using namespace engine;
using testsupport::UITest;

class TextInput : public UITest {
protected:
    struct Recorded {
        std::vector<std::string> changes, ends;
    };
    // A focused field ends its edit as the scene goes, so the records outlive the engine.
    ~TextInput() override { engine_.reset(); }
    Recorded& record() { return records_.emplace_back(); }
    // A deque, because the listeners hold references to its elements: emplace_back on a deque
    // leaves those valid, while a vector could move the records when a second one is added.
    std::deque<Recorded> records_;

    // Builds an Image and an InputField on one object, with a stretched child Text as the label
    // that shows the value. `rec` is captured by reference, so it must outlive the field.
    InputField& field(const std::string& name, Rect r, Recorded& rec) {
        auto& o = element(name, r);
        o.addComponent<Image>();
        auto& f = o.addComponent<InputField>();
        auto& label = scene().createObject("Text", &o);
        label.addComponent<RectTransform>().stretch();
        f.textComponent = &label.addComponent<Text>();
        f.onValueChanged.addListener([&rec](const std::string& t) { rec.changes.push_back(t); });
        f.onEndEdit.addListener([&rec](const std::string& t) { rec.ends.push_back(t); });
        return f;
    }
};

TEST_F(TextInput, TypingRaisesValueChangedPerKeystrokeAndEnterEndsTheEditOnce) {
    auto& rec = record();
    auto& f = field("Name", {100, 100, 600, 100}, rec);
    type("x");  // not focused: ignored
    EXPECT_TRUE(rec.changes.empty());

    tap({200, 150});
    ASSERT_TRUE(f.isFocused());
    type("ab");
    type("c");
    // "ab" arrives in one call, yet each character raises its own event.
    EXPECT_EQ(rec.changes, (std::vector<std::string>{"a", "ab", "abc"}));
    EXPECT_EQ(f.textComponent->text, "abc");  // the label shows it

    key(Key::Enter);
    EXPECT_FALSE(f.isFocused());
    EXPECT_EQ(rec.ends, (std::vector<std::string>{"abc"}));
    // The edit is already over, so neither this Enter nor the text after it reaches the field.
    key(Key::Enter);
    type("d");
    EXPECT_EQ(rec.ends.size(), 1u);
    EXPECT_EQ(f.text(), "abc");
}

TEST_F(TextInput, LosingFocusEndsTheEditOnceWhicheverWayItGoes) {
    auto& a = record();
    auto& b = record();
    auto& fa = field("A", {100, 100, 400, 100}, a);
    auto& fb = field("B", {100, 300, 400, 100}, b);

    tap({150, 150});
    tap({150, 150});  // pressing the focused field again keeps it
    EXPECT_TRUE(a.ends.empty());
    type("1");
    press({900, 1500});  // a press elsewhere ends it, before the release
    EXPECT_FALSE(fa.isFocused());
    EXPECT_EQ(a.ends, (std::vector<std::string>{"1"}));
    release({900, 1500});
    EXPECT_EQ(a.ends.size(), 1u);

    tap({150, 150});
    tap({150, 350});  // focusing another field ends the first
    // The second edit typed nothing and still raised onEndEdit: the event marks the end of an
    // edit, not a change.
    EXPECT_EQ(a.ends.size(), 2u);
    EXPECT_TRUE(fb.isFocused());
    fa.focus();       // in code, too
    EXPECT_EQ(b.ends.size(), 1u);
    EXPECT_TRUE(fa.isFocused());

    fa.gameObject().setActive(false);  // deactivation
    EXPECT_FALSE(fa.isFocused());
    EXPECT_EQ(a.ends.size(), 3u);
    fa.gameObject().setActive(true);
    EXPECT_EQ(a.ends.size(), 3u);
    tap({150, 150});
    fa.unfocus();
    // With no edit open this call raises nothing, so the count goes from 3 to 4 and not to 5.
    fa.unfocus();
    EXPECT_EQ(a.ends.size(), 4u);
}

TEST_F(TextInput, BackspaceAndCaretKeysWorkOnCodePoints) {
    auto& rec = record();
    auto& f = field("Name", {100, 100, 600, 100}, rec);
    tap({200, 150});
    type("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // a, e-acute, euro, emoji: 1-4 bytes
    rec.changes.clear();
    for (int i = 0; i < 5; ++i) key(Key::Backspace);  // the fifth finds nothing to delete
    // Each Backspace takes one whole code point, so the 10 bytes shrink to 6, 3, 1 and 0. The
    // fifth press changes nothing and raises no event.
    EXPECT_EQ(rec.changes, (std::vector<std::string>{"a\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9", "a", ""}));

    type("x\xC3\xA9y");
    key(Key::Left);
    key(Key::Left);
    // Two steps left from the end pass "y" and the two-byte e-acute. Steps of single bytes would
    // stop at 2, inside the letter.
    EXPECT_EQ(f.caret(), 1u);
    key(Key::Delete);
    EXPECT_EQ(f.text(), "xy");
    type("\xE2\x82\xAC");
    EXPECT_EQ(f.text(), "x\xE2\x82\xAC" "y");
    key(Key::Home);
    key(Key::Backspace);  // nothing before the caret
    EXPECT_EQ(f.text(), "x\xE2\x82\xAC" "y");
    key(Key::End);
    key(Key::Backspace);
    EXPECT_EQ(f.text(), "x\xE2\x82\xAC");

    // Control characters and broken bytes are not text.
    type("\n\t\x80z\r");
    EXPECT_EQ(f.text(), "x\xE2\x82\xAC" "z");
}

TEST_F(TextInput, CharacterLimitCountsCodePoints) {
    struct Case {
        int limit;
        std::string typed, expected;
        // Expected count of onValueChanged. Characters refused at the limit raise none: "abcdef"
        // with limit 3 gives 3 events, and limit 0 means no limit, so it gives all 6.
        size_t changes;
    } cases[] = {
        {3, "abcdef", "abc", 3},
        {2, "\xC3\xA9\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xC3\xA9", 2},
        {4, "\xF0\x9F\x98\x80x\xF0\x9F\x98\x80yz", "\xF0\x9F\x98\x80x\xF0\x9F\x98\x80y", 4},
        {0, "abcdef", "abcdef", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto& rec = record();
        auto& f = field("Field", {100, 100, 600, 100}, rec);
        f.characterLimit = c.limit;
        f.focus();
        type(c.typed);
        EXPECT_EQ(f.text(), c.expected);
        EXPECT_EQ(rec.changes.size(), c.changes);
        // Each case puts its field on the same rect, so the old one, still focused, goes before
        // the next is built.
        scene().destroyImmediate(f.gameObject());
    }
}

TEST_F(TextInput, SetTextRaisesValueChangedOnlyWhenTheTextChanges) {
    auto& rec = record();
    auto& f = field("Name", {100, 100, 600, 100}, rec);
    f.setText("hello");
    f.setText("hello");
    f.characterLimit = 3;
    f.setText("abcdef");
    // The repeated "hello" adds no entry, nor does lowering the limit by itself. "abcdef" is cut
    // to 3 characters and reported once, already cut.
    EXPECT_EQ(rec.changes, (std::vector<std::string>{"hello", "abc"}));
    EXPECT_TRUE(rec.ends.empty());
    f.focus();
    EXPECT_EQ(f.caret(), 3u);
}
