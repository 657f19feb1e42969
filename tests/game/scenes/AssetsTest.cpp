/*
 * Builds throwaway folders on disk and checks how the game finds its asset root and how it loads
 * sprites from it. The first part lays out one small tree per table row and asks locateRoot which
 * folder belongs to a given executable path. The second writes PNG files, points the asset root at
 * them and compares each requested texture with a direct decode of the same file. The root and the
 * texture cache are shared by the whole process, so the sprite test puts them back at its end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/codec/Image.h"
#include "engine/core/Log.h"
#include "scenes/Assets.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

class AssetLookup : public ::testing::Test {
protected:
    // A folder of assets: a scene file marks it as the game's.
    void assets(const std::string& dir, bool withScene = true) {
        // The scene folder is made even when no scene file follows, so the rows without one test
        // for the file and not just for the folder.
        fs::create_directories(root_ / dir / "scene");
        if (withScene) std::ofstream(root_ / dir / "scene/game.json") << "{}";
    }
    testsupport::ScratchDir scratch_{"assets"};
    // Bound to a member of scratch_, so scratch_ must stay declared above it: members are built in
    // declaration order.
    const fs::path& root_ = scratch_.path;
};

// One row of the table. All paths are relative to the scratch folder, and exe is only a path: no
// such file is created.
struct Layout {
    const char* what;
    std::vector<const char*> assetDirs;  // folders that hold a scene file
    std::vector<const char*> emptyDirs;  // folders named like assets, without one
    const char* exe;
    const char* expected;  // "" when nothing is found
};

}  // namespace

TEST_F(AssetLookup, NearestFolderBesideOrAboveTheExecutable) {
    // The search starts in the executable's own folder and climbs two levels at most. For
    // build/tests/unit/t the folder build is two above unit, so build/assets is found; for
    // a/b/c/vantrel the folder holding assets is three above c, so the answer is empty.
    const Layout layouts[] = {
        {"installed prefix", {"usr/share/vantrel"}, {}, "usr/bin/vantrel", "usr/share/vantrel"},
        {"build tree", {"build/assets"}, {}, "build/vantrel", "build/assets"},
        {"build folder inside the source", {"src/assets"}, {}, "src/build/vantrel", "src/assets"},
        {"executable in a sub-folder of the build", {"build/assets"}, {}, "build/tests/unit/t", "build/assets"},
        {"beside wins over above", {"p/bin/assets", "p/share/vantrel"}, {}, "p/bin/vantrel", "p/bin/assets"},
        {"a folder without the scene is skipped", {"usr/share/vantrel"}, {"usr/bin/assets"}, "usr/bin/vantrel",
         "usr/share/vantrel"},
        {"three folders up is too far", {"assets"}, {}, "a/b/c/vantrel", ""},
        {"nothing", {}, {"opt/assets"}, "opt/bin/vantrel", ""},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        for (const char* d : l.assetDirs) assets(d);
        for (const char* d : l.emptyDirs) assets(d, false);
        // An empty expectation must stay an empty string; joined to the root it would become the
        // scratch folder itself.
        const std::string expected = *l.expected ? (root_ / l.expected).string() : std::string();
        EXPECT_EQ(vantrel::assets::locateRoot(root_ / l.exe), expected);
        // The rows share one root, so each tree is cleared before the next; a leftover
        // usr/share/vantrel could answer for a later row.
        for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
    }
}

using namespace engine;

namespace {

// The assertion inside returns from this helper alone: a failed write is recorded, but the calling
// test carries on.
void writePng(const std::filesystem::path& file, int w, int h, Color c) {
    Texture t(w, h);
    t.fill(c);
    // One blue corner pixel makes the picture uneven, so a flipped or shifted decode would not
    // compare equal.
    t.setPixel(0, 0, {0, 0, 1, 1});
    ASSERT_TRUE(codec::writeFile(file.string(), codec::encodePng(t)));
}

}  // namespace

// A sprite is read at its first request and decoded at its first draw; what it then holds must
// be what a plain decode of the file gives, and a broken file still takes the logged path.
TEST(SpriteAssets, DecodedWhenFirstReadAsASingleLoadGivesAndBrokenFilesAreLogged) {
    testsupport::ScratchDir dir("assets");
    std::filesystem::create_directories(dir / "sprites");
    writePng(dir / "sprites" / "small.png", 3, 2, {1, 0, 0, 1});
    writePng(dir / "sprites" / "large.png", 800, 700, {0, 1, 0, 0.5f});  // with alpha
    // Widths run from 5 to 10, so n5.png is 5 + 5 = 10 pixels wide, as the table below expects.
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
        // Has to come before pixels() is called below: size and name are known by now, while the
        // pixels are not yet held.
        EXPECT_FALSE(t->holdsPixels()) << c.name;
        const auto single = codec::loadImageFile((dir / c.name).string());
        ASSERT_TRUE(single);
        EXPECT_EQ(t->pixels(), single.texture->pixels()) << c.name;
        // Compares pointers, so a second request must hand back the very same texture object.
        EXPECT_EQ(vantrel::assets::texture(c.name), t) << "loaded once";
    }
    // Checked before the broken file is asked for, since that request logs a line with this
    // prefix.
    EXPECT_EQ(logs.countPrefix("Missing art"), 0u);
    const TexturePtr broken = vantrel::assets::texture("sprites/broken.png", 7, 9);
    EXPECT_EQ(broken->width(), 7);
    EXPECT_EQ(logs.count("Missing art sprites/broken.png; drawing a placeholder"), 1u);
    vantrel::assets::clearCache();
    vantrel::assets::setRoot(VANTREL_ASSET_DIR);
}
