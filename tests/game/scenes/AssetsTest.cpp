// A sprite is read at its first request and decoded at its first draw; what it then holds must
// be what a plain decode of the file gives, and a broken file still takes the logged path.
#include <fstream>

#include <gtest/gtest.h>

#include "engine/codec/Image.h"
#include "engine/core/Log.h"
#include "scenes/Assets.h"
#include "tests/support/ScratchDir.h"

using namespace engine;

namespace {

void writePng(const std::filesystem::path& file, int w, int h, Color c) {
    Texture t(w, h);
    t.fill(c);
    t.setPixel(0, 0, {0, 0, 1, 1});
    ASSERT_TRUE(codec::writeFile(file.string(), codec::encodePng(t)));
}

}  // namespace

TEST(SpriteAssets, DecodedWhenFirstReadAsASingleLoadGivesAndBrokenFilesAreLogged) {
    testsupport::ScratchDir dir("assets");
    std::filesystem::create_directories(dir / "sprites");
    writePng(dir / "sprites" / "small.png", 3, 2, {1, 0, 0, 1});
    writePng(dir / "sprites" / "large.png", 800, 700, {0, 1, 0, 0.5f});  // with alpha
    for (int i = 0; i < 6; ++i) writePng(dir / "sprites" / ("n" + std::to_string(i) + ".png"), 5 + i, 4, {1, 1, 0, 1});
    std::ofstream(dir / "sprites" / "broken.png") << "not a picture";

    vantrel::assets::setRoot(dir.str());
    LogCapture logs;
    struct Case {
        const char* name;
        int w, h;
    } cases[] = {{"sprites/large.png", 800, 700}, {"sprites/small.png", 3, 2}, {"sprites/n5.png", 10, 4}};
    for (const Case& c : cases) {
        const TexturePtr t = vantrel::assets::texture(c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width(), c.w) << c.name;
        EXPECT_EQ(t->height(), c.h) << c.name;
        EXPECT_EQ(t->name, c.name);
        EXPECT_FALSE(t->holdsPixels()) << c.name;
        const auto single = codec::loadImageFile((dir / c.name).string());
        ASSERT_TRUE(single);
        EXPECT_EQ(t->pixels(), single.texture->pixels()) << c.name;
        EXPECT_EQ(vantrel::assets::texture(c.name), t) << "loaded once";
    }
    EXPECT_EQ(logs.countPrefix("Missing art"), 0u);
    const TexturePtr broken = vantrel::assets::texture("sprites/broken.png", 7, 9);
    EXPECT_EQ(broken->width(), 7);
    EXPECT_EQ(logs.count("Missing art sprites/broken.png; drawing a placeholder"), 1u);
    vantrel::assets::clearCache();
    vantrel::assets::setRoot(VANTREL_ASSET_DIR);
}
