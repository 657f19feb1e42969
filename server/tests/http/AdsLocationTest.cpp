#include "server/http/AdsLocation.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace vantrel::server {
namespace {

namespace fs = std::filesystem;

struct Layout {
    const char* name;
    const char* exe;       // relative to the scratch folder
    std::vector<const char*> adsFiles;  // created
    const char* expected;  // relative; "" for not found
};

class AdsLocationTest : public ::testing::TestWithParam<Layout> {};

TEST_P(AdsLocationTest, FindsTheAdsThatBelongToTheExecutable) {
    const Layout& c = GetParam();
    testing::TempDir dir;
    for (const char* f : c.adsFiles) {
        fs::create_directories((dir.path() / f).parent_path());
        std::ofstream(dir.path() / f) << "{}";
    }
    const std::string found = locateAdsFile(dir.path() / c.exe);
    const std::string expected = *c.expected ? (dir.path() / c.expected).lexically_normal().string() : "";
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AdsLocationTest,
    ::testing::Values(
        Layout{"BuildTree", "build/server/vantrel-server", {"build/server/ads/ads.json"}, "build/server/ads/ads.json"},
        Layout{"InstalledPrefix", "usr/bin/vantrel-server", {"usr/share/vantrel-server/ads/ads.json"},
               "usr/share/vantrel-server/ads/ads.json"},
        // The nearest copy wins over one further up.
        Layout{"NearestFirst", "p/bin/vantrel-server",
               {"p/bin/ads/ads.json", "p/share/vantrel-server/ads/ads.json"}, "p/bin/ads/ads.json"},
        Layout{"TooFarAbove", "a/b/c/d/vantrel-server", {"a/ads/ads.json"}, ""},
        Layout{"FolderNotFile", "bin/vantrel-server", {"bin/ads/ads.json/x"}, ""},
        Layout{"Nothing", "bin/vantrel-server", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::server
