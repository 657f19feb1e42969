#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scenes/Assets.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

class AssetLookup : public ::testing::Test {
protected:
    // A folder of assets: a scene file marks it as the game's.
    void assets(const std::string& dir, bool withScene = true) {
        fs::create_directories(root_ / dir / "scene");
        if (withScene) std::ofstream(root_ / dir / "scene/game.json") << "{}";
    }
    testsupport::ScratchDir scratch_{"assets"};
    const fs::path& root_ = scratch_.path;
};

struct Layout {
    const char* what;
    std::vector<const char*> assetDirs;  // folders that hold a scene file
    std::vector<const char*> emptyDirs;  // folders named like assets, without one
    const char* exe;
    const char* expected;  // "" when nothing is found
};

}  // namespace

TEST_F(AssetLookup, NearestFolderBesideOrAboveTheExecutable) {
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
        const std::string expected = *l.expected ? (root_ / l.expected).string() : std::string();
        EXPECT_EQ(vantrel::assets::locateRoot(root_ / l.exe), expected);
        for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
    }
}
