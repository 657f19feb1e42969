// Cutting a frame into bands and drawing them on several threads is only a way of drawing it
// faster: a busy frame (a stretched backdrop, hundreds of turned, tinted, mirrored and half
// transparent sprites, solid panels, text, and opaque strips that hide what is under them)
// must come out the same to the bit as when it is drawn in one go on one thread.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/BandWorkers.h"
#include "engine/render/RasterCommands.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextRenderer.h"

using namespace engine;

namespace {

constexpr int W = 1080, H = 1920;

TexturePtr gradient() {
    auto t = std::make_shared<Texture>(8, 64);  // stretched far: each texel covers many pixels
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 8; ++x) t->setPixel(x, y, {0.2f + x * 0.05f, 0.3f, 0.4f + y * 0.008f, 1});
    return t;
}

// Opaque with a darker rim (the copy paths).
TexturePtr tile() {
    auto t = std::make_shared<Texture>(100, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool rim = x < 6 || y < 6 || x >= 94 || y >= 54;
            t->setPixel(x, y, rim ? Color{0.5f, 0.5f, 0.55f, 1} : Color{0.9f, 0.9f, 0.92f, 1});
        }
    return t;
}

// Soft edged and mostly transparent (the blending paths).
TexturePtr disc() {
    auto t = std::make_shared<Texture>(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot(x - 31.5f, y - 31.5f) / 32.0f;
            t->setPixel(x, y, {1, x / 63.0f, y / 63.0f, std::clamp((1 - d) * 4, 0.0f, 1.0f)});
        }
    return t;
}

// One colour throughout (the uniform path).
TexturePtr panel() {
    auto t = std::make_shared<Texture>(16, 16);
    t->fill({0.1f, 0.6f, 0.3f, 0.7f});
    return t;
}

struct BusyFrame {
    TextureCache cache;
    TextRenderer text{VANTREL_TEST_FONT_DIR "/DejaVuSans.ttf"};
    TexturePtr back = gradient(), tileTex = tile(), discTex = disc(), panelTex = panel();
    Text label;

    // Records the frame into `cmds`, which draws at `scale` times the reference size.
    void record(RasterCommands& cmds) {
        std::minstd_rand rng(20240607);
        auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        cmds.clear({0.05f, 0.05f, 0.1f, 1});
        const RasterImage bg = cache.get(*back), t = cache.get(*tileTex), d = cache.get(*discTex),
                          p = cache.get(*panelTex);
        cmds.quad(bg, {0, 0, 8, 64}, {0, 0}, {W, 0}, {0, H}, Color::white());
        for (int i = 0; i < 400; ++i) {
            const Vec2 o{uni(-100, W), uni(-100, H)};
            const float a = uni(0, 6.2832f), s = uni(0.2f, 2.5f);
            const bool turned = i % 3 == 0;
            const Vec2 ex = turned ? Vec2{std::cos(a), std::sin(a)} * (100 * s) : Vec2{100 * s, 0};
            const Vec2 ey = turned ? Vec2{-std::sin(a), std::cos(a)} * (60 * s) : Vec2{0, 60 * s};
            const Color tint = i % 4 == 0 ? Color::white() : Color{uni(0, 1), uni(0, 1), uni(0, 1), uni(0.2f, 1)};
            switch (i % 5) {
                case 0: cmds.quad(t, {0, 0, 100, 60}, o, ex, ey, tint, i % 2 == 0); break;
                case 1: cmds.quad(d, {8, 8, 48, 48}, o, ex, ey, tint, i % 7 == 0); break;
                case 2: cmds.quad(p, {0, 0, 16, 16}, o, ex, ey, tint); break;
                case 3: cmds.fillRect({o.x, o.y, 80 * s, 50 * s}, {uni(0, 1), uni(0, 1), uni(0, 1), uni(0, 1)}); break;
                default: cmds.quad(t, {10.5f, 5.25f, 40, 30}, o, ex, ey, tint); break;
            }
            // Now and then an opaque strip across the whole width hides what is under it.
            if (i % 90 == 45) cmds.quad(t, {20, 20, 60, 20}, {-3, uni(0, H - 200)}, {W + 6, 0}, {0, uni(40, 200)},
                                       Color::white());
        }
        label.text = "Only 1 in 10 persons can score 10";
        label.fontSize = 64;
        TextRaster* r = text.prepare(label, 900);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->texture);
        const RasterImage glyphs = cache.get(*r->texture);
        const Rect src{0, 0, static_cast<float>(r->width), static_cast<float>(r->height)};
        for (int k = 0; k < 6; ++k)
            cmds.quad(glyphs, src, {90.0f + k * 3, 200.0f + k * 290}, {src.w, 0}, {0, src.h},
                      {1, 0.9f, 0.4f, 0.5f + k * 0.1f});
        cmds.fillRect({0, 1700, W, 120}, {0, 0, 0, 0.5f});
    }
};

// Where two frames first differ, and how many pixels do, for the failure message.
std::string difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w) {
    size_t first = 0, count = 0;
    for (size_t i = 0; i < a.size() / 4; ++i)
        if (std::memcmp(&a[i * 4], &b[i * 4], 4) != 0 && count++ == 0) first = i;
    if (count == 0) return {};
    return std::to_string(count) + " pixels differ, the first at x " + std::to_string(first % w) + ", row " +
           std::to_string(first / w) + " from the top";
}

}  // namespace

TEST(RasterBands, ManyBandsOnManyThreadsDrawWhatOneBandDraws) {
    LogCapture logs;
    BandWorkers four(4);
    ASSERT_EQ(four.threads(), 4);
    // At the reference size, and at the smaller size a window draws, through the half-size copies.
    for (const float scale : {1.0f, 0.6f}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        BusyFrame scene;
        scene.cache.setHalfSize(scale < 1);
        const int fw = static_cast<int>(W * scale + 0.5f), fh = static_cast<int>(H * scale + 0.5f);
        RasterCommands cmds(W, H);
        cmds.setOutput(scale, fw, fh);
        scene.record(cmds);
        ASSERT_GT(cmds.size(), 350u);

        // Each frame starts as different junk, so a pixel that no band draws shows too.
        std::vector<uint8_t> whole(static_cast<size_t>(fw) * fh * 4, 0x00);
        cmds.execute({whole.data(), fw, fh, 0}, 0, fh);
        const struct {
            const char* how;
            int rows;
            BandWorkers* workers;
        } ways[] = {{"64 rows on four threads", 64, &four}, {"7 rows on four threads", 7, &four},
                    {"one row at a time, on the caller", 1, nullptr}, {"64 rows, on the caller", 64, nullptr}};
        for (const auto& way : ways) {
            std::vector<uint8_t> banded(whole.size(), 0xA5);
            cmds.executeInBands({banded.data(), fw, fh, 0}, way.rows, way.workers);
            EXPECT_EQ(difference(whole, banded, fw), "") << way.how;
        }
        scene.cache.endFrame();
    }
    EXPECT_TRUE(logs.lines().empty());
}
