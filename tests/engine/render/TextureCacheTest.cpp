// The texture cache behind the renderer: what a steady frame re-uses, what a change or a
// destroyed texture costs, that recorded draws keep the pixels they were given, and how
// textures kept as PNG bytes decode, let go and keep what was written to them.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/codec/Image.h"
#include "engine/core/Log.h"
#include "engine/render/RasterCommands.h"
#include "engine/render/TextureCache.h"

using namespace engine;

namespace {

TexturePtr filled(Color c, int size = 8) {
    auto t = std::make_shared<Texture>(size, size);
    t->fill(c);
    t->setPixel(0, 0, {0, 0, 0, 1});  // not one colour, so the texel path is used
    return t;
}

std::shared_ptr<const std::vector<uint8_t>> pngOf(const Texture& t) {
    return std::make_shared<const std::vector<uint8_t>>(codec::encodePng(t));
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

TEST(TextureCache, PngTexturesDecodeWhenReadAndLetGoOnlyWhatTheyCanDecodeAgain) {
    struct Case {
        const char* what;
        Color fill;
        bool heldAfterDraw;  // an opaque texture's pixels are the cache's copy too
    } cases[] = {{"opaque", {1, 0, 0, 1}, true}, {"with alpha", {0, 1, 0, 0.5f}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TexturePtr src = filled(c.fill, 6);
        const TexturePtr t = Texture::fromPng(pngOf(*src));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->width(), 6);
        EXPECT_EQ(t->height(), 6);
        EXPECT_FALSE(t->holdsPixels());

        TextureCache cache;
        const RasterImage first = cache.get(*t);
        EXPECT_EQ(first.opaque, c.heldAfterDraw);
        EXPECT_EQ(t->holdsPixels(), c.heldAfterDraw);
        cache.endFrame();
        EXPECT_EQ(t->pixels(), src->pixels()) << "decoded again as it was";
        EXPECT_EQ(t->getPixel(0, 5), src->getPixel(0, 5));

        // A copy decodes on its own; a write makes the pixels the texture's own for good.
        auto copy = std::make_shared<Texture>(*t);
        copy->setPixel(2, 2, {0, 0, 1, 1});
        cache.get(*copy);
        cache.endFrame();
        EXPECT_TRUE(copy->holdsPixels());
        EXPECT_EQ(copy->getPixel(2, 2), Color(0, 0, 1, 1));
        EXPECT_EQ(t->getPixel(2, 2), src->getPixel(2, 2));
        EXPECT_EQ(cache.uploads(), 2u);
    }
}

TEST(TextureCache, BytesThatAreNoUsablePngAreNotDeferredAndABrokenBodyReadsTransparent) {
    std::vector<uint8_t> png = *pngOf(*filled({1, 1, 1, 1}, 4));
    auto withSize = [&](uint32_t w, uint32_t h) {
        std::vector<uint8_t> b = png;
        for (int i = 0; i < 4; ++i) {
            b[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
            b[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
        }
        return b;
    };
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    const std::vector<uint8_t> refused[] = {text, std::vector<uint8_t>(png.begin(), png.begin() + 20),
                                            std::vector<uint8_t>(png.begin(), png.begin() + 40), withSize(0, 4),
                                            withSize(100000, 4), withSize(8000, 8000)};
    for (const auto& bytes : refused)
        EXPECT_EQ(Texture::fromPng(std::make_shared<const std::vector<uint8_t>>(bytes)), nullptr);

    // Chunks as they should be, but the compressed pixels are noise.
    std::vector<uint8_t> broken = png;
    const auto idat = std::search(broken.begin(), broken.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    ASSERT_NE(idat, broken.end());
    for (auto it = idat + 4; it < idat + 12 && it < broken.end(); ++it) *it ^= 0x5A;
    const TexturePtr t = Texture::fromPng(std::make_shared<const std::vector<uint8_t>>(broken));
    ASSERT_TRUE(t);
    t->name = "broken";
    LogCapture logs;
    EXPECT_EQ(t->getPixel(1, 1), Color(0, 0, 0, 0));
    EXPECT_EQ(t->pixels().size(), 4u * 4 * 4);
    TextureCache cache;
    cache.get(*t);
    EXPECT_EQ(logs.countPrefix("Could not decode texture 'broken'"), 1u) << "tried once";
}
