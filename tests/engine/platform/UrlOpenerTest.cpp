#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/platform/UrlOpener.h"

namespace {

// Every test swaps the launcher for a recorder: nothing is ever spawned, desktop or not.
class UrlOpener : public ::testing::Test {
protected:
    UrlOpener() {
        engine::setUrlLauncher([this](const std::vector<std::string>& argv) {
            launches_.push_back(argv);
            return launcherWorks_;
        });
    }
    ~UrlOpener() override { engine::setUrlLauncher({}); }

    engine::LogCapture logs_;
    std::vector<std::vector<std::string>> launches_;
    bool launcherWorks_ = true;
};

}  // namespace

TEST_F(UrlOpener, OnlyWebAddressesReachTheOpener) {
    struct Case {
        const char* url;
        bool opened;
    } cases[] = {
        {"http://127.0.0.1:8080/top", true},
        {"https://example.org", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"HtTp:x", true},
        {"market://details?id=com.vantrel.game", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"httpx://example.org", false},
        {"http//no-colon", false},
        {"http", false},
        {"example.org", false},
        {"", false},
        {"-flag", false},
        {" http://leading-space", false},
    };
    for (const auto& c : cases) {
        launches_.clear();
        logs_.clear();
        EXPECT_EQ(engine::openUrl(c.url), c.opened) << c.url;
        EXPECT_EQ(launches_.size(), c.opened ? 1u : 0u) << c.url;
        EXPECT_EQ(logs_.lines().size(), c.opened ? 0u : 1u) << c.url;
    }
}

TEST_F(UrlOpener, TheAddressIsOneArgumentExactlyAsGiven) {
    const std::string tricky = "https://example.org/a b?q=\"x\"&y='z';rm -rf ~|cat $(id) `id` \\ \n";
    ASSERT_TRUE(engine::openUrl(tricky));
    ASSERT_EQ(launches_.size(), 1u);
    EXPECT_EQ(launches_[0], (std::vector<std::string>{"xdg-open", tricky}));
}

TEST_F(UrlOpener, StoreAddressesAndAFailedStartAreLoggedOnce) {
    const std::string store = "market://details?id=com.vantrel.game";
    EXPECT_FALSE(engine::openUrl(store));
    EXPECT_TRUE(launches_.empty());
    ASSERT_EQ(logs_.lines().size(), 1u);
    EXPECT_NE(logs_.lines()[0].find(store), std::string::npos) << "the line names the address";

    logs_.clear();
    launcherWorks_ = false;
    EXPECT_FALSE(engine::openUrl("https://example.org"));
    EXPECT_EQ(launches_.size(), 1u);
    EXPECT_EQ(logs_.lines(), std::vector<std::string>{"Could not start xdg-open for https://example.org"});
}
