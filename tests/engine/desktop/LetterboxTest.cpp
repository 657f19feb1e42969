// The window shows the 1080x1920 frame as large as fits with black bars; pointer positions
// come back through the same box into target pixels with the origin at the bottom-left.
#include <gtest/gtest.h>

#include "engine/desktop/Letterbox.h"

using engine::Letterbox;
using engine::Vec2;

TEST(Letterbox, FitsNineBySixteenAndMapsPointsBack) {
    struct Case {
        int w, h;
        float x, y, bw, bh;             // expected box in window units
        Vec2 window, target;            // a window point and where it lands
    };
    const Case cases[] = {
        {540, 960, 0, 0, 540, 960, {270, 480}, {540, 960}},        // the default window: no bars
        {540, 960, 0, 0, 540, 960, {0, 0}, {0, 1920}},             // its top-left is the frame's top-left
        {1080, 960, 270, 0, 540, 960, {270, 960}, {0, 0}},         // wide: bars left and right
        {1080, 960, 270, 0, 540, 960, {100, 480}, {-340, 960}},    // a point on a bar stays outside
        {540, 1200, 0, 120, 540, 960, {540, 1080}, {1080, 0}},     // tall: bars above and below
        {1080, 1920, 0, 0, 1080, 1920, {1079.5f, 0.5f}, {1079.5f, 1919.5f}},
    };
    for (const Case& c : cases) {
        const Letterbox b = Letterbox::fit(c.w, c.h, 1080, 1920);
        EXPECT_FLOAT_EQ(b.x, c.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(b.y, c.y) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(b.w, c.bw) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(b.h, c.bh) << c.w << "x" << c.h;
        const Vec2 t = b.toTarget(c.window, 1920);
        EXPECT_NEAR(t.x, c.target.x, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(t.y, c.target.y, 1e-3) << c.w << "x" << c.h;
    }
    // A minimised window (0x0) gives an empty box and no division by zero.
    const Letterbox none = Letterbox::fit(0, 0, 1080, 1920);
    EXPECT_EQ(none.pixels().w, 0);
    EXPECT_EQ(none.toTarget({10, 10}, 1920), Vec2(0, 0));
}
