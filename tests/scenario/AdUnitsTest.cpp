// The ad unit ids of the settings, as the real executable reads them at start.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/OfflineServers.h"
#include "tests/support/RunExe.h"
#include "tests/support/ScratchDir.h"

namespace {

// The search resumes one character after the start of each hit, so overlapping matches count
// separately. With no match the result is 0.
size_t countOf(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(AdUnits, AMalformedIdIsNamedOnceAtStart) {
    struct Case {
        const char* banner;
        const char* interstitial;
        int named;  // lines naming a malformed id
    } cases[] = {
        {"ca-app-pub-3940256099942544/6300978111", "ca-app-pub-3940256099942544/1033173712", 0},
        {"test-banner-unit-0000", "ca-app-pub-3940256099942544/1033173712", 1},
        {"ca-app-pub-3940256099942544/6300978111", "ca-app-pub-3940256099942544-1033173712", 1},
        {"", "12345", 2},
    };
    // An id counts as malformed when it is empty or lacks the slash, so the last case expects 2:
    // one line for "" and one for "12345". The third case differs from a good id only in a hyphen
    // where the slash belongs.
    for (const auto& c : cases) {
        const testsupport::ScratchDir dir("adunits");
        const auto settings = dir / "settings.json";
        auto keys = testsupport::offlineServers();
        keys["bannerAdUnit"] = c.banner;
        keys["interstitialAdUnit"] = c.interstitial;
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before the executable starts.
        std::ofstream(settings) << keys.dump();
        const auto log = dir / "run.log";
        const auto r = testsupport::runExe("--headless --frames 130 --no-render --data-dir " + (dir / "data").string() +
                                           " --settings " + settings.string() + " --log " + log.string());
        ASSERT_EQ(r.code, 0) << r.out;
        std::ifstream in(log);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(countOf(text, "is not an ad unit id"), static_cast<size_t>(c.named)) << c.banner << " " << c.interstitial;
        // With no malformed id, find gives npos, the largest size_t, and the order check below
        // would fail.
        if (c.named > 0) {
            EXPECT_LT(text.find("is not an ad unit id"), text.find("Init Banner Popup")) << "named at start";
        }
    }
}
