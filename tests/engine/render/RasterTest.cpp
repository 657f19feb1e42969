// The texture cache behind the renderer: what a steady frame re-uses, what a change or a
// destroyed texture costs, and that recorded draws keep the pixels they were given.
#include <gtest/gtest.h>

#include "engine/render/Raster.h"

using namespace engine;

namespace {

TexturePtr filled(Color c, int size = 8) {
    auto t = std::make_shared<Texture>(size, size);
    t->fill(c);
    t->setPixel(0, 0, {0, 0, 0, 1});  // not one colour, so the texel path is used
    return t;
}

}  // namespace

TEST(TextureCache, UploadsOnlyWhenATextureChangesAndForgetsDestroyedOnes) {
    TextureCache cache;
    auto a = filled({1, 0, 0});
    cache.get(*a);
    cache.endFrame();
    cache.get(*a);
    cache.endFrame();
    EXPECT_EQ(cache.uploads(), 1u);
    a->setPixel(1, 1, {0, 1, 0});
    cache.get(*a);
    EXPECT_EQ(cache.uploads(), 2u);
    cache.endFrame();

    // A copy is a texture of its own; a destroyed texture's pixels leave the cache.
    auto b = std::make_shared<Texture>(*a);
    cache.get(*b);
    EXPECT_EQ(cache.uploads(), 3u);
    EXPECT_EQ(cache.bytes(), 2u * 8 * 8 * 4);
    a.reset();
    b.reset();
    cache.endFrame();
    EXPECT_EQ(cache.bytes(), 0u);
}

TEST(TextureCache, ATextureChangedAfterBeingDrawnKeepsTheEarlierDrawAsItWas) {
    // Like a UI that paints one scratch texture per label: draw, repaint, draw again.
    TextureCache cache;
    RasterCommands cmds(8, 4);
    std::vector<uint8_t> frame(8 * 4 * 4);
    const RasterTarget target{frame.data(), 8, 4, 0};
    auto scratch = filled({1, 0, 0}, 4);
    cmds.quad(cache.get(*scratch), {1, 1, 2, 2}, {0, 0}, {4, 0}, {0, 4}, Color::white());
    scratch->fill({0, 0, 1});
    cmds.quad(cache.get(*scratch), {1, 1, 2, 2}, {4, 0}, {4, 0}, {0, 4}, Color::white());
    cmds.execute(target, 0, 4);
    cache.endFrame();
    EXPECT_EQ(frame[0], 255);              // left half red
    EXPECT_EQ(frame[2], 0);
    EXPECT_EQ(frame[4 * 4 + 0], 0);        // right half blue
    EXPECT_EQ(frame[4 * 4 + 2], 255);
}
