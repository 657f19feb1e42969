/*
 * Checks the rectangles RectTransform works out from anchors, pivot, position and size, read
 * straight after the values are set, with no frame run in between. A table covers single objects
 * inside one parent, a second test follows a chain from the canvas down to a nested corner, and
 * the last checks that UI components bring a RectTransform with them.
 */
#include <gtest/gtest.h>

#include "tests/engine/ui/UIFixture.h"

using namespace engine;
using testsupport::UITest;

namespace {

struct LayoutCase {
    const char* name;
    Vec2 anchorMin, anchorMax, pos, size, pivot;
    Rect expected;  // inside a parent at {100, 200, 400, 600}
};

// The size is the span between the anchors plus sizeDelta, and the pivot sits at the same fraction
// of that span, moved by the position. In the last row the anchors span x 300 to 500, so the width
// is 200 - 10 = 190 and the left edge, where the pivot is, lands at 300 + 10 = 310. Y grows
// upwards.
const LayoutCase kCases[] = {
    {"centred point", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {0.5f, 0.5f}, {250, 475, 100, 50}},
    {"bottom-left point, offset", {0, 0}, {0, 0}, {10, 20}, {30, 40}, {0, 0}, {110, 220, 30, 40}},
    {"top-right point, pivot at its corner", {1, 1}, {1, 1}, {-5, -5}, {50, 60}, {1, 1}, {445, 735, 50, 60}},
    {"stretched", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 200, 400, 600}},
    {"stretched with 20 px margins", {0, 0}, {1, 1}, {0, 0}, {-40, -40}, {0.5f, 0.5f}, {120, 220, 360, 560}},
    {"bottom strip, full width", {0, 0}, {1, 0}, {0, 30}, {0, 60}, {0.5f, 0.5f}, {100, 200, 400, 60}},
    {"right half, pivot left", {0.5f, 0}, {1, 1}, {10, 0}, {-10, 0}, {0, 0.5f}, {310, 200, 190, 600}},
};

}  // namespace

class RectLayout : public UITest {};

TEST_F(RectLayout, AnchorsPivotAndSizeInsideTheParentRect) {
    auto& parent = element("Parent", {100, 200, 400, 600});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto& o = scene().createObject(c.name, &parent);
        auto& rt = o.addComponent<RectTransform>();
        rt.anchorMin = c.anchorMin;
        rt.anchorMax = c.anchorMax;
        rt.anchoredPosition = c.pos;
        rt.sizeDelta = c.size;
        rt.pivot = c.pivot;
        EXPECT_EQ(rt.worldRect(), c.expected);
    }
}

TEST_F(RectLayout, CanvasCoversTheFrameAndNestingComposes) {
    auto& crt = *canvas_->getComponent<RectTransform>();
    crt.place({0.5f, 0.5f}, {5, 5}, {10, 10});  // a canvas ignores its own values
    EXPECT_EQ(crt.worldRect(), (Rect{0, 0, 1080, 1920}));

    auto& panel = scene().createObject("Panel", canvas_);
    panel.addComponent<RectTransform>().place({0.5f, 0.5f}, {0, 0}, {600, 400});
    // An object without a RectTransform passes its parent's rect through.
    auto& group = scene().createObject("Group", &panel);
    auto& inner = scene().createObject("Inner", &group);
    auto& irt = inner.addComponent<RectTransform>();
    irt.stretch();
    irt.sizeDelta = {-100, -100};
    auto& corner = scene().createObject("Corner", &inner);
    auto& cr = corner.addComponent<RectTransform>();
    cr.place({1, 0}, {0, 0}, {40, 40}, {1, 0});

    EXPECT_EQ(panel.getComponent<RectTransform>()->worldRect(), (Rect{240, 760, 600, 400}));
    // The panel is centred in the frame: 540 - 300 = 240 and 960 - 200 = 760. Inner is 100 smaller
    // each way about the same centre, so its edges move in by 50.
    EXPECT_EQ(irt.worldRect(), (Rect{290, 810, 500, 300}));
    // Anchor and pivot are both the bottom-right corner, at x = 290 + 500 = 790, so the left edge
    // is 790 - 40 = 750.
    EXPECT_EQ(cr.worldRect(), (Rect{750, 810, 40, 40}));
    EXPECT_EQ(cr.worldCenter(), (Vec2{770, 830}));

    // Layout follows the parents' current values.
    panel.getComponent<RectTransform>()->anchoredPosition = {-100, 0};
    // Moving the panel 100 to the left carries the corner along, through Group and Inner, from 750
    // to 650.
    EXPECT_EQ(cr.worldRect(), (Rect{650, 810, 40, 40}));
}

TEST_F(RectLayout, GraphicsAndButtonsBringTheirRectTransform) {
    auto& o = scene().createObject("Label", canvas_);
    auto& t = o.addComponent<Text>();
    ASSERT_NE(o.getComponent<RectTransform>(), nullptr);
    // Compares addresses: the graphic must use the very component found on its object, not a
    // second one.
    EXPECT_EQ(&t.rectTransform(), o.getComponent<RectTransform>());
    auto& b = scene().createObject("Button", canvas_);
    b.addComponent<Button>();
    EXPECT_NE(b.getComponent<RectTransform>(), nullptr);
}
