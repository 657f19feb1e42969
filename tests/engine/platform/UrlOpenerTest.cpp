/*
 * Tests which addresses openUrl() passes to the desktop opener, and what it logs when none is
 * opened. The fixture installs a launcher that records the argument list and returns
 * launcherWorks_. A test sets that result if needed, calls openUrl(), and compares the return
 * value with the recorded launches and the captured log lines. A refused address leaves no launch
 * and one line; an accepted one leaves a launch, and a line only if the launcher reports failure.
 */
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
    // The installed lambda points at this fixture, so it is replaced before the members it writes
    // to are destroyed.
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
        {"HtTp://x", true},
        {"http://[::1]:8080/", true},
        {"HtTp:x", false},
        {"http:", false},
        {"http:--help", false},
        {"https://", false},
        {"http://exa mple.org", false},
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
        // Both recorders are emptied for each case, so the counts below belong to this address
        // alone.
        launches_.clear();
        logs_.clear();
        EXPECT_EQ(engine::openUrl(c.url), c.opened) << c.url;
        EXPECT_EQ(launches_.size(), c.opened ? 1u : 0u) << c.url;
        EXPECT_EQ(logs_.lines().size(), c.opened ? 0u : 1u) << c.url;
    }
}

TEST_F(UrlOpener, ControlCharactersAndOverlongAddressesAreRefused) {
    using namespace std::string_literals;
    const std::string base = "https://example.org/";
    // The s suffix keeps the bytes after the NUL. base has 20 bytes, so the last case adds
    // kMaxUrlBytes - 19 letters and ends one byte over the limit.
    const std::string cases[] = {
        base + "a\nForged log line",
        "https://example.org\0.evil.example"s,  // a C opener would stop at the NUL
        base + "\x7f",
        base + "tab\there",
        base + std::string(engine::kMaxUrlBytes - base.size() + 1, 'a'),
    };
    for (const auto& url : cases) {
        logs_.clear();
        EXPECT_FALSE(engine::openUrl(url)) << url.size();
        EXPECT_TRUE(launches_.empty());
        // Stops on a wrong count, because the next lines index the first entry.
        ASSERT_EQ(logs_.lines().size(), 1u);
        EXPECT_EQ(logs_.lines()[0].find('\n'), std::string::npos);
        EXPECT_LT(logs_.lines()[0].size(), 400u) << "a long address is cut in the line";
    }
    EXPECT_TRUE(engine::openUrl(base + std::string(engine::kMaxUrlBytes - base.size(), 'a'))) << "8 KiB exactly";
}

TEST_F(UrlOpener, TheAddressIsOneArgumentExactlyAsGiven) {
    // A space is refused in the host but accepted here, after the slash.
    const std::string tricky = "https://example.org/a b?q=\"x\"&y='z';rm -rf ~|cat $(id) `id` \\ ";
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
    // The failed attempt is recorded too, so a second try would make this 2.
    EXPECT_EQ(launches_.size(), 1u);
    EXPECT_EQ(logs_.lines(), std::vector<std::string>{"Could not start xdg-open for https://example.org"});
}
