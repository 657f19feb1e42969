// Textures made ready to draw on the engine's workers (RenderSystem::prepareAhead): drawn the
// same to the bit as those made ready on the frame, at the reference size and at a window's
// smaller one, and never drawn stale once the texture changes.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/codec/Image.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

// Detail in every texel, so that sampling and the half-size copy both show in the frame.
// `alpha` below 1 varies the alpha from texel to texel.
TexturePtr patterned(int w, int h, Texture::Format format = Texture::Format::RGBA32, float alpha = 1) {
    auto t = std::make_shared<Texture>(w, h, format);
    auto& px = t->pixels();
    const int bpp = t->bytesPerPixel();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * bpp;
            p[0] = static_cast<uint8_t>(x * 7 + y * 3);
            p[1] = static_cast<uint8_t>(x * y);
            p[2] = static_cast<uint8_t>(255 - x * 5);
            if (bpp == 4) p[3] = alpha >= 1 ? 255 : static_cast<uint8_t>(alpha * 255 * ((x + 2 * y) % 5) / 4);
        }
    t->touch();
    return t;
}

TexturePtr asPng(const TexturePtr& t) {
    return Texture::fromPng(std::make_shared<const std::vector<uint8_t>>(codec::encodePng(*t)));
}

class PrepareAhead : public testsupport::EngineTest {
protected:
    PrepareAhead() {
        rs_ = &eng().addSystem(std::make_unique<RenderSystem>());
        auto& cam = scene().createObject("Main Camera").addComponent<Camera>();
        cam.orthographicSize = 9.6f;
        cam.backgroundColor = {0.2f, 0.3f, 0.4f};
        // Shrunk to under a third (a frame drawn at half size takes the half-size copy), and
        // turned and enlarged.
        small_ = &scene().createObject("small").addComponent<SpriteRenderer>();
        small_->gameObject().setPosition({-2, 1, 0});
        small_->gameObject().setLocalScale({0.3f, 0.3f, 1});
        large_ = &scene().createObject("large").addComponent<SpriteRenderer>();
        large_->gameObject().setPosition({1.5f, -1, 0});
        large_->gameObject().setLocalScale({2.5f, 2.5f, 1});
        large_->gameObject().setRotation(20);
        for (SpriteRenderer* s : {small_, large_}) s->sprite.pixelsPerUnit = 20;
    }

    void show(const TexturePtr& tex) {
        for (SpriteRenderer* s : {small_, large_}) s->sprite = Sprite::whole(tex, 20);
    }
    // The frame as drawn with `tex` on show, at the draw scale.
    std::vector<uint8_t> drawn(const TexturePtr& tex) {
        show(tex);
        frames(1);
        return rs_->frameRGBA();
    }
    // Has `tex` made ready on a worker and picked up, in a frame that does not draw it.
    void prepare(const TexturePtr& tex) {
        show(nullptr);
        rs_->prepareAhead(tex);
        frames(1);
    }

    RenderSystem* rs_;
    SpriteRenderer* small_;
    SpriteRenderer* large_;
};

struct Kind {
    const char* what;
    std::function<TexturePtr()> make;
};

const Kind kKinds[] = {
    {"opaque", [] { return patterned(64, 48); }},
    {"with alpha", [] { return patterned(64, 48, Texture::Format::RGBA32, 0.8f); }},
    {"RGB", [] { return patterned(64, 48, Texture::Format::RGB24); }},
    {"odd size", [] { return patterned(37, 23, Texture::Format::RGBA32, 0.6f); }},
    {"one texel wide", [] { return patterned(1, 40); }},
    {"one colour",
     [] {
         auto t = std::make_shared<Texture>(40, 40);
         t->fill({0.8f, 0.1f, 0.3f, 0.7f});
         return t;
     }},
    {"PNG not decoded yet, opaque", [] { return asPng(patterned(64, 48)); }},
    {"PNG not decoded yet, with alpha", [] { return asPng(patterned(64, 48, Texture::Format::RGBA32, 0.8f)); }},
};

}  // namespace

TEST_F(PrepareAhead, DrawsTheSameToTheBitAsATextureMadeReadyOnTheFrame) {
    // The last two: made ready for one frame size, drawn at the other.
    const std::pair<float, float> scales[] = {{1, 1}, {0.5f, 0.5f}, {0.5f, 1}, {1, 0.5f}};
    for (const auto& [preparedAt, drawnAt] : scales)
        for (const Kind& k : kKinds) {
            SCOPED_TRACE(testing::Message() << k.what << ", made ready at " << preparedAt << ", drawn at " << drawnAt);
            rs_->setDrawScale(drawnAt);
            const TexturePtr onFrame = k.make();
            const std::vector<uint8_t> want = drawn(onFrame);

            rs_->setDrawScale(preparedAt);
            const TexturePtr ahead = k.make();
            prepare(ahead);
            EXPECT_TRUE(rs_->readyToDraw(*ahead));
            EXPECT_EQ(ahead->holdsPixels(), onFrame->holdsPixels()) << "decoded pixels kept as the frame keeps them";
            rs_->setDrawScale(drawnAt);
            EXPECT_TRUE(drawn(ahead) == want);
            EXPECT_EQ(ahead->holdsPixels(), onFrame->holdsPixels());
            EXPECT_EQ(ahead->pixels(), onFrame->pixels());
        }
}

TEST_F(PrepareAhead, WhatChangesAfterwardsIsWhatIsDrawn) {
    const struct {
        const char* when;
        bool pickedUp;  // the change comes after the frame that picked the work up
    } cases[] = {{"while the worker makes it", false}, {"before its first draw", true}};
    for (float scale : {1.0f, 0.5f})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.when << ", drawn at " << scale);
            rs_->setDrawScale(scale);
            const TexturePtr changed = patterned(64, 48);
            changed->fill({0, 1, 0, 1});
            const std::vector<uint8_t> want = drawn(changed);

            const TexturePtr tex = patterned(64, 48);
            if (c.pickedUp) prepare(tex);
            else rs_->prepareAhead(tex);
            tex->fill({0, 1, 0, 1});
            if (!c.pickedUp) frames(1);
            EXPECT_FALSE(rs_->readyToDraw(*tex)) << "what was made from the old pixels is let go";
            EXPECT_TRUE(drawn(tex) == want);
        }
}

TEST_F(PrepareAhead, APngThatCannotBeDecodedIsLeftToTheFrameWhichSaysWhy) {
    std::vector<uint8_t> png = codec::encodePng(*patterned(16, 16));
    const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    ASSERT_NE(idat, png.end());
    for (auto it = idat + 4; it < idat + 12 && it < png.end(); ++it) *it ^= 0x5A;
    const TexturePtr broken = Texture::fromPng(std::make_shared<const std::vector<uint8_t>>(png));
    ASSERT_TRUE(broken);
    broken->name = "broken";
    prepare(broken);
    EXPECT_FALSE(rs_->readyToDraw(*broken));
    EXPECT_EQ(logs().countPrefix("Could not decode texture"), 0u);
    drawn(broken);
    EXPECT_EQ(logs().countPrefix("Could not decode texture 'broken'"), 1u);
}

// What waits for the work (the image cache before it hands a download over) is told it is done
// and finds the texture ready without a frame in between; a texture nobody asked for is done.
TEST_F(PrepareAhead, FinishedOnceTheWorkIsPutInPlace) {
    const TexturePtr asked = asPng(patterned(64, 48));
    const TexturePtr notAsked = patterned(64, 48);
    rs_->prepareAhead(asked);
    EXPECT_TRUE(rs_->prepareFinished(*asked));  // waited for, as a headless run waits
    EXPECT_TRUE(rs_->readyToDraw(*asked));
    EXPECT_TRUE(rs_->prepareFinished(*notAsked));
    EXPECT_FALSE(rs_->readyToDraw(*notAsked));
}
