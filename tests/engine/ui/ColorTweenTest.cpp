/*
 * Drives ColorTween frame by frame and reads the colour it leaves on a Text component. The fixture
 * installs a platform with a fixed time step, so a count of frames stands for a time within the
 * tween. The tests cover the endless swing between two colours, a restart in mid-swing, the end of
 * the tween with its object, and a tween added as a plain component.
 */
#include <gtest/gtest.h>

#include "engine/null/NullPlatform.h"
#include "engine/ui/ColorTween.h"
#include "tests/engine/ui/UIFixture.h"

using namespace engine;
using testsupport::UITest;

namespace {
// Quarter-second frames keep game time exact, so the ends of the tween can be compared exactly.
struct QuarterSeconds : NullPlatform {
    double frameDelta(Engine&) override { return 0.25; }
};
}  // namespace

class ColorTweens : public UITest {
protected:
    ColorTweens() { eng().setPlatform(std::make_unique<QuarterSeconds>()); }
};

TEST_F(ColorTweens, GoesToTheTargetAndBackWithoutEnd) {
    auto& o = element("Label", {0, 0, 100, 100});
    auto& label = o.addComponent<Text>();
    const Color from{1, 0, 0, 1}, to{0.2f, 0.4f, 0.8f, 0.5f};
    label.color = from;
    frames(2);  // the tween starts from whenever it is started
    auto& tw = ColorTween::start(label, to, 1.0f);
    EXPECT_EQ(tw.from(), from);

    struct Expect {
        int frames;  // frames since the start
        Color color;
    } expected[] = {
        {1, Color::lerp(from, to, 0.25f)}, {2, Color::lerp(from, to, 0.5f)}, {4, to},
        {6, Color::lerp(to, from, 0.5f)},  {8, from},                        {12, to},
        {16, from},
    };
    int at = 0;
    for (const auto& e : expected) {
        // Rows count from the start, so only the difference is run. A leg of 1 s is 4 frames:
        // after row 4, row 6 runs 2 more and finds the colour halfway back.
        frames(e.frames - at);
        at = e.frames;
        SCOPED_TRACE(at);
        EXPECT_EQ(label.color, e.color);
    }
}

TEST_F(ColorTweens, StartingAgainRestartsFromTheCurrentColourAndTheTweenDiesWithItsObject) {
    auto& o = element("Label", {0, 0, 100, 100});
    auto& label = o.addComponent<Text>();
    label.color = Color::black();
    ColorTween::start(label, Color::white(), 1.0f);
    frames(2);
    const Color mid = label.color;
    auto& again = ColorTween::start(label, {1, 0, 0, 1}, 0.5f);
    EXPECT_EQ(o.getComponent<ColorTween>(), &again);
    EXPECT_EQ(again.from(), mid);
    frames(2);
    EXPECT_EQ(label.color, (Color{1, 0, 0, 1}));

    // Once the object is destroyed `again` must not be touched, so the Ref is what tells that the
    // tween is gone.
    Ref<ColorTween> ref(&again);
    scene().destroy(o);
    frames(2);
    EXPECT_FALSE(ref);
}

TEST_F(ColorTweens, AddedAsAComponentItStartsFromTheLabelsColourAtStart) {
    auto& o = element("Label", {0, 0, 100, 100});
    auto& label = o.addComponent<Text>();
    label.color = {0, 1, 0, 1};
    auto& tw = o.addComponent<ColorTween>();
    tw.to = {0, 0, 1, 1};
    tw.duration = 0.5f;
    frames(1);  // start, then the first update at t = 0 of the tween
    EXPECT_EQ(label.color, (Color{0, 1, 0, 1}));
    // A leg of 0.5 s is two frames: two reach `to`, the next two return to the start colour.
    frames(2);
    EXPECT_EQ(label.color, (Color{0, 0, 1, 1}));
    frames(2);
    EXPECT_EQ(label.color, (Color{0, 1, 0, 1}));
}
