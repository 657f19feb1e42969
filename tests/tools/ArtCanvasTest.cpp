// What artgen writes: its premultiplied float canvas as straight 8-bit RGBA, with the colour of
// fully transparent pixels bled in from their neighbours (a tinted white sprite filtered by the
// game must not pick up a dark fringe), written through the engine's encoder without a change.
#include <array>

#include <gtest/gtest.h>

#include "engine/codec/Image.h"
#include "tests/support/ScratchDir.h"
#include "tools/art/Canvas.h"

namespace {

using Rgba = std::array<int, 4>;

Rgba pixelOf(const engine::Texture& t, int x, int y) {
    const uint8_t* p = t.pixels().data() + (static_cast<size_t>(y) * t.width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// One row: opaque red, empty, half-covered green, then empty pixels ever further from it.
art::Canvas row() {
    art::Canvas cv(9, 1);
    cv.px[0] = {1, 0, 0, 1};
    cv.px[2] = {0, 0.5f, 0, 0.5f};  // premultiplied: green at half alpha
    return cv;
}

}  // namespace

TEST(ArtCanvas, TransparentPixelsTakeTheirNeighboursColourAFewPixelsDeep) {
    const engine::Texture t = art::toTexture(row());
    ASSERT_EQ(t.width(), 9);
    ASSERT_EQ(t.height(), 1);
    const struct {
        int x;
        Rgba want;
        const char* why;
    } cases[] = {
        {0, {255, 0, 0, 255}, "opaque stays"},
        {1, {128, 128, 0, 0}, "between two: their mean"},
        {2, {0, 255, 0, 128}, "straight colour of a premultiplied one"},
        {3, {0, 255, 0, 0}, "next to green"},
        {6, {0, 255, 0, 0}, "four pixels out"},
        {7, {255, 255, 255, 0}, "beyond the bleed: white"},
        {8, {255, 255, 255, 0}, "beyond the bleed: white"},
    };
    for (const auto& c : cases) EXPECT_EQ(pixelOf(t, c.x, 0), c.want) << "x=" << c.x << ": " << c.why;
}

TEST(ArtCanvas, WritesThePngThatDecodesToItsPixelsAndSaysWhenItCannot) {
    testsupport::ScratchDir dir("artcanvas");
    art::Canvas cv(5, 3);
    art::fill(cv, [](art::V2 p) { return art::sdCircle(p, {2.5f, 1.5f}, 1.6f); }, art::solid(art::hex(0x3366CC, 0.8f)));
    const std::string path = (dir / "dot.png").string();
    std::string error;
    ASSERT_TRUE(art::writePng(cv, path, error)) << error;

    const engine::codec::DecodeResult back = engine::codec::loadImageFile(path);
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(back.texture->pixels(), art::toTexture(cv).pixels());

    EXPECT_FALSE(art::writePng(cv, (dir / "no-such-folder" / "dot.png").string(), error));
    EXPECT_FALSE(error.empty());
}
