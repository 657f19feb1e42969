/*
 * Sends pointer presses, moves and releases at a canvas and checks which button's click counter
 * goes up. Rectangles are x, y, width and height, with x and y counted from the parent's corner. A
 * press goes to the topmost target under the pointer, or to the button above it in the hierarchy,
 * and becomes a click only when the release lands on that same button.
 */
#include <gtest/gtest.h>

#include "tests/engine/ui/UIFixture.h"

using namespace engine;
using testsupport::UITest;

class ButtonClicks : public UITest {};

TEST_F(ButtonClicks, OnlyTheTopmostTargetUnderThePointerGetsThePress) {
    int below = 0, above = 0;
    // Below spans 100 to 400 on both axes and Above 200 to 500, so 250 lies in both and 150 only
    // in Below.
    button("Below", {100, 100, 300, 300}, &below);
    button("Above", {200, 200, 300, 300}, &above);  // later sibling: drawn and hit on top

    tap({250, 250});  // both overlap here
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 0);
    tap({150, 150});  // only the lower one
    EXPECT_EQ(below, 1);
    tap({600, 600});  // nothing
    EXPECT_EQ(above + below, 2);
}

TEST_F(ButtonClicks, ACoveringGraphicBlocksUnlessItIsNoRaycastTarget) {
    int clicks = 0;
    button("Button", {100, 100, 200, 100}, &clicks);
    auto& cover = element("Cover", {0, 0, 1080, 400});
    auto& img = cover.addComponent<Image>();
    // Half transparent, yet it still blocks: raycastTarget decides what is hit, not how solid the
    // graphic looks.
    img.color = {0, 0, 0, 0.5f};

    tap({150, 150});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ui_->hitTest({150, 150}), &cover);

    img.raycastTarget = false;
    tap({150, 150});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonClicks, APressOnAChildLabelGoesToTheButton) {
    int clicks = 0;
    auto& b = button("Button", {100, 100, 400, 200}, &clicks);
    // Placed inside the button, the label starts at 110, 110 and spans 100 by 50, so the tap at
    // 120, 120 hits it first. It has no click handler of its own, and the press passes up to its
    // parent.
    auto& label = element("Label", {10, 10, 100, 50}, &b.gameObject());
    label.addComponent<Text>().text = "Play";
    EXPECT_EQ(ui_->hitTest({120, 120}), &label);
    tap({120, 120});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonClicks, PressAndReleaseMustBothLandOnTheButton) {
    int clicks = 0, other = 0;
    auto& b = button("Button", {100, 100, 200, 200}, &clicks);
    button("Other", {500, 100, 200, 200}, &other);

    press({150, 150});
    EXPECT_TRUE(b.pressed());
    release({900, 900});  // released outside
    EXPECT_FALSE(b.pressed());
    EXPECT_EQ(clicks, 0);

    press({150, 150});
    release({550, 150});  // released on another button: neither is clicked
    EXPECT_EQ(clicks + other, 0);

    press({550, 150});
    release({150, 150});
    EXPECT_EQ(clicks + other, 0);

    press({110, 110});
    step([](Input& in) { in.movePointer({250, 250}); });
    release({290, 290});  // moved but stayed inside
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonClicks, HoldingClicksOnceOnRelease) {
    int clicks = 0;
    auto& b = button("Button", {100, 100, 200, 200}, &clicks);
    press({150, 150});
    // Pressing again at each step while already down must neither start a new press nor click.
    for (int i = 0; i < 30; ++i) step([](Input& in) { in.pressPointer({150, 150}); });  // still held
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(b.pressed());
    release({150, 150});
    // Extra frames would show a click that came late or was repeated.
    frames(5);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonClicks, InactiveOrNonInteractableButtonsIgnorePresses) {
    int clicks = 0, under = 0;
    button("Under", {100, 100, 200, 200}, &under);
    auto& panel = element("Panel", {0, 0, 1080, 1920});
    auto& b = button("Button", {100, 100, 200, 200}, &clicks, &panel);

    panel.setActive(false);  // the whole subtree: not hit, so the button under it gets the press
    tap({150, 150});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(under, 1);

    panel.setActive(true);
    b.interactable = false;  // still covers what lies under it
    tap({150, 150});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(under, 1);

    b.interactable = true;
    tap({150, 150});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonClicks, DeactivatingAPressedButtonCancelsThePress) {
    int clicks = 0;
    auto& b = button("Button", {100, 100, 200, 200}, &clicks);
    press({150, 150});
    ASSERT_TRUE(b.pressed());
    b.gameObject().setActive(false);
    EXPECT_FALSE(b.pressed());
    // Active again before the release, the button is back under the pointer, so only the cancelled
    // press can keep the count at 0.
    b.gameObject().setActive(true);
    release({150, 150});
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonClicks, HigherSortingOrderCanvasIsOnTopAndHandlersMayChangeTheWorld) {
    int low = 0, high = 0;
    // The fixture's canvas comes first in the scene; its higher order puts it on top anyway.
    canvas_->getComponent<Canvas>()->sortingOrder = 10;
    auto& later = scene().createObject("Later");
    later.addComponent<Canvas>().sortingOrder = 5;
    auto& hb = button("High", {100, 100, 200, 200}, &high);
    button("Low", {100, 100, 200, 200}, &low, &later);
    tap({150, 150});
    EXPECT_EQ(high, 1);
    EXPECT_EQ(low, 0);

    // A click handler that destroys its own button is fine.
    hb.onClick.addListener([&] { scene().destroyImmediate(hb.gameObject()); });
    // Both listeners run: the counter reaches 2 and the button is destroyed during its own click.
    // From here `hb` refers to a destroyed object, and the next tap falls through to Low on the
    // canvas beneath.
    tap({150, 150});
    EXPECT_EQ(high, 2);
    tap({150, 150});
    EXPECT_EQ(low, 1);
}
