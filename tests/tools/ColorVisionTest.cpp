#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tools/ColorVision.h"

using colorvision::Deficiency;

namespace {
int distance(std::array<uint8_t, 3> a, std::array<uint8_t, 3> b) {
    int d = 0;
    for (size_t i = 0; i < 3; ++i) d += std::abs(int(a[i]) - int(b[i]));
    return d;
}
}  // namespace

// Every row of each matrix sums to one, so greys (black and white included) stay as they are.
TEST(ColorVision, GreysAreUnchanged) {
    for (Deficiency d : {Deficiency::Deuteranopia, Deficiency::Protanopia, Deficiency::Tritanopia}) {
        for (uint8_t v : {0, 40, 128, 200, 255}) {
            EXPECT_LE(distance(colorvision::simulate(d, {v, v, v}), {v, v, v}), 3)
                << colorvision::nameOf(d) << " " << int(v);
        }
    }
}

// Hue in degrees, 0..360 (HSV).
double hue(std::array<uint8_t, 3> c) {
    const double r = c[0], g = c[1], b = c[2];
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    if (mx == mn) return 0;
    double h = mx == r ? (g - b) / (mx - mn) : mx == g ? 2 + (b - r) / (mx - mn) : 4 + (r - g) / (mx - mn);
    h *= 60;
    return h < 0 ? h + 360 : h;
}
double hueGap(std::array<uint8_t, 3> a, std::array<uint8_t, 3> b) {
    const double d = std::abs(hue(a) - hue(b));
    return std::min(d, 360 - d);
}

// The known confusions among the road colours: vermillion and orange take one hue under the
// red-green deficiencies, blue and bluish green under tritanopia, while the pairs each one keeps
// apart stay apart. A transposed or mistyped matrix fails these.
TEST(ColorVision, ConfusesThePairsEachDeficiencyConfuses) {
    const std::array<uint8_t, 3> blue{0x00, 0x72, 0xB2}, green{0x00, 0x9E, 0x73}, vermillion{0xD5, 0x5E, 0x00},
        orange{0xE6, 0x9F, 0x00};
    struct Case {
        Deficiency d;
        std::array<uint8_t, 3> a, b;
        bool confused;
    };
    const Case cases[] = {
        {Deficiency::Deuteranopia, vermillion, orange, true}, {Deficiency::Deuteranopia, blue, orange, false},
        {Deficiency::Protanopia, vermillion, orange, true},   {Deficiency::Protanopia, blue, vermillion, false},
        {Deficiency::Tritanopia, blue, green, true},          {Deficiency::Tritanopia, vermillion, green, false},
    };
    for (const Case& c : cases) {
        const double after = hueGap(colorvision::simulate(c.d, c.a), colorvision::simulate(c.d, c.b));
        if (c.confused) {
            EXPECT_LT(after, hueGap(c.a, c.b) / 2) << colorvision::nameOf(c.d);
        } else {
            EXPECT_GT(after, 90) << colorvision::nameOf(c.d);
        }
    }
}

TEST(ColorVision, TextureKeepsItsAlphaAndNamesRoundTrip) {
    engine::Texture t(2, 1);
    t.setPixel(0, 0, engine::Color(0.835f, 0.369f, 0.0f, 0.25f));
    t.setPixel(1, 0, engine::Color(0.0f, 0.447f, 0.698f, 1.0f));
    const uint64_t version = t.version();
    colorvision::simulate(Deficiency::Deuteranopia, t);
    EXPECT_NEAR(t.getPixel(0, 0).a, 0.25f, 0.01f);
    EXPECT_NEAR(t.getPixel(1, 0).a, 1.0f, 0.01f);
    EXPECT_NE(t.getPixel(0, 0).r, 0.835f);
    EXPECT_GT(t.version(), version) << "the renderer must see the change";
    for (Deficiency d : {Deficiency::Deuteranopia, Deficiency::Protanopia, Deficiency::Tritanopia})
        EXPECT_EQ(colorvision::parse(colorvision::nameOf(d)), d);
    EXPECT_FALSE(colorvision::parse("Deuteranopia").has_value());
}
