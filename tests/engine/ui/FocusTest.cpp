// The keyboard's and the controller's way through the UI: which screen has the focus, where the
// arrows take it, what Enter, space and the south button press, what Back closes, and which
// presses the UI keeps from the game.
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/RenderSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UIScreen.h"
#include "tests/engine/ui/UIFixture.h"

using namespace engine;
using testsupport::UITest;

namespace {

class Focus : public UITest {
protected:
    // A full-screen root holding a screen, as the game's panels are.
    UIScreen& screenRoot(const std::string& name, Button* first = nullptr, int backOrder = 0) {
        auto& root = element(name, {0, 0, 1080, 1920});
        auto& s = root.addComponent<UIScreen>();
        s.firstFocus = Ref<Button>(first);
        s.backOrder = backOrder;
        return s;
    }
    void press(Key k) { key(k); }
    void pad(PadButton b, bool release = true) {
        step([b, release](Input& in) {
            in.pressPadButton(b);
            if (release) in.releasePadButton(b);
        });
    }
    std::string focused() {
        const GameObject* f = ui_->focusedObject();
        return f ? f->name() : "";
    }
};

}  // namespace

// A title's layout: one wide button above a row of three, and one more below the row's middle.
TEST_F(Focus, ArrowsAndTheDPadGoToTheNearestTargetThatWay) {
    auto& root = element("Menu", {0, 0, 1080, 1920});
    int n = 0;
    auto& play = button("Play", {240, 1200, 600, 200}, &n, &root);
    button("A", {100, 700, 200, 200}, &n, &root);
    button("B", {440, 700, 200, 200}, &n, &root);
    button("C", {780, 700, 200, 200}, &n, &root);
    button("D", {440, 300, 200, 200}, &n, &root);
    root.addComponent<UIScreen>().firstFocus = Ref<Button>(&play);

    // One walk: each step starts where the last one left the focus.
    struct Step {
        Key key;
        PadButton padButton;
        const char* to;
    } walk[] = {
        {Key::Right, PadButton::Right, "Play"},  // C lies more below than right of it
        {Key::Down, PadButton::Down, "B"},       // straight below first
        {Key::Left, PadButton::Left, "A"},
        {Key::Left, PadButton::Left, "A"},       // nothing further: it stays
        {Key::Right, PadButton::Right, "B"},     // along the row, not down to D
        {Key::Right, PadButton::Right, "C"},
        {Key::Down, PadButton::Down, "D"},
        {Key::Down, PadButton::Down, "D"},
        {Key::Up, PadButton::Up, "B"},
        {Key::Up, PadButton::Up, "Play"},
    };
    for (const bool usePad : {false, true}) {
        for (const Step& s : walk) {
            if (usePad) pad(s.padButton);
            else press(s.key);
            EXPECT_EQ(focused(), s.to) << (usePad ? "pad, step " : "keys, step ") << &s - walk;
        }
    }
    EXPECT_EQ(n, 0) << "moving presses nothing";
}

TEST_F(Focus, EnterSpaceAndSouthPressTheFocusedButtonOncePerPress) {
    int play = 0, other = 0;
    auto& root = element("Menu", {0, 0, 1080, 1920});
    auto& b = button("Play", {100, 100, 300, 200}, &play, &root);
    button("Other", {600, 100, 300, 200}, &other, &root);
    root.addComponent<UIScreen>().firstFocus = Ref<Button>(&b);

    EXPECT_FALSE(ui_->ringShown()) << "no ring before a key is used";
    press(Key::Enter);
    EXPECT_EQ(play, 1) << "the first press goes to the first focus";
    EXPECT_TRUE(ui_->ringShown());
    press(Key::Space);
    pad(PadButton::South);
    EXPECT_EQ(play, 3);
    for (PadButton p : {PadButton::East, PadButton::West, PadButton::North, PadButton::Back, PadButton::Start}) pad(p);
    EXPECT_EQ(play, 3) << "other buttons press nothing";
    for (int i = 0; i < 10; ++i) pad(PadButton::South, false);
    EXPECT_EQ(play, 4) << "held for many frames: one press";
    step([](Input& in) { in.releasePadButton(PadButton::South); });
    press(Key::Right);
    press(Key::Enter);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(play, 4);

    tap({50, 1800});  // a pointer press on nothing hides the ring and keeps the focus
    EXPECT_FALSE(ui_->ringShown());
    EXPECT_EQ(focused(), "Other");
}

// A title, a popup over it that never takes the focus, and a panel that comes over both.
TEST_F(Focus, TheTopmostScreenWithAFirstFocusHasTheKeys) {
    int play = 0, rank = 0, ad = 0, close = 0;
    UIScreen& title = screenRoot("Title");
    auto& playBtn = button("Play", {240, 1200, 600, 200}, &play, &title.gameObject());
    button("Rank", {440, 300, 200, 200}, &rank, &title.gameObject());
    title.firstFocus = Ref<Button>(&playBtn);
    UIScreen& popup = screenRoot("Popup", nullptr, 2);
    popup.gameObject().getComponent<RectTransform>()->place({0, 0}, {200, 1500}, {680, 300}, {0, 0});
    button("Ad", {0, 0, 680, 300}, &ad, &popup.gameObject());
    UIScreen& panel = screenRoot("Panel");
    panel.gameObject().addComponent<Image>();  // covers everything under it
    auto& closeBtn = button("Close", {440, 300, 200, 200}, &close, &panel.gameObject());
    panel.firstFocus = Ref<Button>(&closeBtn);
    panel.gameObject().setActive(false);

    press(Key::Down);
    EXPECT_EQ(focused(), "Rank");
    press(Key::Up);
    press(Key::Up);
    EXPECT_EQ(focused(), "Play") << "the popup's ad is never a place for the focus";
    press(Key::Down);
    EXPECT_TRUE(ui_->takesKeys());

    panel.gameObject().setActive(true);
    EXPECT_EQ(focused(), "Close") << "the panel that came over takes the focus";
    press(Key::Enter);
    EXPECT_EQ(close, 1);
    panel.gameObject().setActive(false);
    EXPECT_EQ(focused(), "Rank") << "back on the title, the focus is where it was";

    title.gameObject().setActive(false);  // as in a run: only the popup is left
    EXPECT_FALSE(ui_->takesKeys()) << "Enter and space are the game's";
    EXPECT_EQ(focused(), "");
    press(Key::Enter);
    press(Key::Space);
    pad(PadButton::South);
    EXPECT_EQ(play + rank + ad, 0);
}

TEST_F(Focus, ACoveredOrDisabledButtonIsPassedOver) {
    int first = 0, second = 0;
    UIScreen& s = screenRoot("Menu");
    auto& a = button("First", {100, 100, 300, 200}, &first, &s.gameObject());
    auto& b = button("Second", {600, 100, 300, 200}, &second, &s.gameObject());
    s.firstFocus = Ref<Button>(&a);
    // Something drawn later that covers the first button's centre, as a card would.
    auto& cover = element("Cover", {150, 150, 200, 100});
    cover.addComponent<Image>();

    press(Key::Enter);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1) << "the first focus is covered: the next one that can be reached";
    cover.setActive(false);
    b.interactable = false;
    press(Key::Enter);
    EXPECT_EQ(first, 1);
    a.gameObject().setActive(false);
    EXPECT_FALSE(ui_->takesKeys()) << "nothing left to press";
    press(Key::Enter);
    EXPECT_EQ(first + second, 2);
}

TEST_F(Focus, BackClosesTheShownClosableScreenWithTheHighestOrder) {
    struct Case {
        std::vector<int> orders;  // of the screens shown, in draw order; -1: not closable
        int closed;               // index of the one Back closes; -1: none
    } cases[] = {
        {{-1}, -1},            // a title alone: nothing happens
        {{-1, 2}, 1},          // a popup over it
        {{-1, 2, 4}, 2},       // a panel over that
        {{-1, 4, 2}, 1},       // the order decides, not the drawing
        {{1, 3, 2}, 1},
        {{3, 3}, 1},           // equals: the one on top
    };
    for (const Case& c : cases) {
        std::vector<int> closedCount(c.orders.size(), 0);
        std::vector<GameObject*> roots;
        for (size_t i = 0; i < c.orders.size(); ++i) {
            UIScreen& s = screenRoot("S" + std::to_string(i), nullptr, std::max(0, c.orders[i]));
            if (c.orders[i] >= 0) s.onBack.addListener([&closedCount, i] { ++closedCount[i]; });
            roots.push_back(&s.gameObject());
        }
        // One hidden screen of the highest order: only screens shown count.
        UIScreen& hidden = screenRoot("Hidden", nullptr, 99);
        int hiddenCount = 0;
        hidden.onBack.addListener([&] { ++hiddenCount; });
        hidden.gameObject().setActive(false);

        press(Key::Escape);
        pad(PadButton::East);
        for (size_t i = 0; i < c.orders.size(); ++i)
            EXPECT_EQ(closedCount[i], static_cast<int>(i) == c.closed ? 2 : 0) << "case " << &c - cases << " screen " << i;
        EXPECT_EQ(hiddenCount, 0);
        for (GameObject* r : roots) scene().destroyImmediate(*r);
        scene().destroyImmediate(hidden.gameObject());
    }
}

TEST_F(Focus, AFieldTakenByTheFocusHasEveryKeyUntilItsEditEnds) {
    std::deque<std::string> ends;
    int closed = 0, pressed = 0;
    UIScreen& s = screenRoot("Panel", nullptr, 4);
    s.onBack.addListener([&] { ++closed; });
    auto& ok = button("Ok", {400, 200, 280, 160}, &pressed, &s.gameObject());
    s.firstFocus = Ref<Button>(&ok);
    auto& box = element("Name", {140, 800, 800, 120}, &s.gameObject());
    box.addComponent<Image>();
    auto& field = box.addComponent<InputField>();
    auto& text = scene().createObject("Text", &box);
    text.addComponent<RectTransform>().stretch();
    field.textComponent = &text.addComponent<Text>();
    field.onEndEdit.addListener([&](const std::string& t) { ends.push_back(t); });

    press(Key::Up);
    EXPECT_EQ(focused(), "Name");
    press(Key::Enter);
    ASSERT_TRUE(field.isFocused()) << "Enter starts the edit";
    EXPECT_TRUE(ui_->takesKeys());
    step([](Input& in) {
        in.typeText("a b");
        in.pressKey(Key::Space);
        in.releaseKey(Key::Space);
    });
    press(Key::Down);
    EXPECT_EQ(field.text(), "a b");
    EXPECT_EQ(focused(), "Name") << "the arrows stay in the field";
    press(Key::Escape);
    EXPECT_FALSE(field.isFocused());
    EXPECT_EQ(ends, std::deque<std::string>{"a b"});
    EXPECT_EQ(closed, 0) << "Back ended the edit and closed nothing";
    press(Key::Down);
    press(Key::Enter);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(closed, 0);
    press(Key::Escape);
    EXPECT_EQ(closed, 1);
    engine_.reset();  // while `ends` is still there
}

TEST_F(Focus, PressesTheUiTakesAreNotTheGames) {
    int clicks = 0;
    auto& icon = button("Icon", {200, 200, 130, 130}, &clicks);
    icon.gameObject().getComponent<Image>()->hitMargin = 35;  // a 200 x 200 backing's worth
    auto& label = element("Label", {600, 200, 300, 100}).addComponent<Text>();
    label.text = "a label lets presses through";
    label.raycastTarget = false;
    auto& bare = element("BareField", {600, 900, 300, 100});  // a field with nothing drawn
    bare.addComponent<InputField>();

    struct Case {
        Vec2 at;
        bool taken;
    } cases[] = {
        {{265, 265}, true},  // the icon
        {{170, 170}, true},  // its margin
        {{160, 160}, false}, // past it
        {{700, 250}, false}, // the label
        {{700, 950}, true},  // the field's rect
        {{540, 1500}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ui_->takesPressAt(c.at), c.taken) << c.at.x << ", " << c.at.y;
    tap({170, 170});
    EXPECT_EQ(clicks, 1) << "a press in the margin clicks the icon";
}

TEST_F(Focus, TheRingIsDrawnAroundThePressAreaOfTheFocus) {
    auto& rs = eng().addSystem(std::make_unique<RenderSystem>());
    FocusRing::Style style;
    style.color = {1, 0, 0, 1};
    style.width = 8;
    style.gap = 6;
    ui_->setFocusRing(style);
    int n = 0;
    auto& root = element("Menu", {0, 0, 1080, 1920});
    auto& b = button("Round", {440, 860, 200, 200}, &n, &root);
    b.gameObject().getComponent<Image>()->color = {0, 0, 1, 1};
    root.addComponent<UIScreen>().firstFocus = Ref<Button>(&b);
    auto red = [&](int x, int y) {
        const Color c = rs.pixelAt(x, y);
        return c.r > 0.8f && c.g < 0.2f && c.b < 0.2f;
    };
    frames(1);
    EXPECT_FALSE(red(540, 860 - 10)) << "no ring before a key";
    press(Key::Down);  // nowhere to go: it stays, and the ring shows
    frames(1);
    // 6 px out from the rect, 8 px wide: below, above, left and right of the middle.
    EXPECT_TRUE(red(540, 860 - 10));
    EXPECT_TRUE(red(540, 1060 + 9));
    EXPECT_TRUE(red(440 - 10, 960));
    EXPECT_TRUE(red(640 + 10, 960));
    EXPECT_FALSE(red(540, 860 - 20)) << "outside the stroke";
    EXPECT_FALSE(red(540, 960)) << "the button itself";
    EXPECT_FALSE(red(440 - 10, 860 - 10)) << "the corner is round";
}
