/*
 * Exercises the process-wide settings object through reset and load, judging each load by its
 * return value, the getters and the log lines captured meanwhile. The tests write small JSON texts
 * into a scratch directory and load them by path. Together they pin down that a load starts from
 * the defaults, that one bad value costs only its own key, that an unreadable file costs all of
 * them, and that no password reaches the log. The object outlives each test, so the fixture puts
 * it back to its defaults afterwards.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "src/core/Settings.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

class Settings : public ::testing::Test {
protected:
    // The instance is shared by the whole process, so values loaded here would otherwise leak into
    // whichever test runs next. Inside this fixture the bare name means the fixture itself, hence
    // the qualified one.
    ~Settings() override { vantrel::Settings::instance().reset(); }
    std::string write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of its statement, so the text is on
        // disk before the path is returned to be loaded.
        const fs::path p = dir_ / name;
        std::ofstream(p) << text;
        return p.string();
    }
    // The values are spelled out rather than read from the code, so changing a default or the
    // committed file alone makes a test fail.
    static void expectDefaults(const vantrel::Settings& s) {
        EXPECT_EQ(s.scoreServerUrl(), "http://127.0.0.1:8080");
        EXPECT_EQ(s.adsServerUrl(), "http://127.0.0.1:8080");
        EXPECT_EQ(s.servicePassword(), "00-00-00-00");
        EXPECT_EQ(s.storePackage(), "com.vantrel.game");
        EXPECT_EQ(s.bannerAdUnit(), "ca-app-pub-3940256099942544/6300978111");
        EXPECT_EQ(s.interstitialAdUnit(), "ca-app-pub-3940256099942544/1033173712");
        EXPECT_EQ(s.deviceName(), "");
    }
    bool logMentions(const std::string& needle) const {
        for (const auto& l : logs_.lines())
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }

    testsupport::ScratchDir dir_{"settings"};
    engine::LogCapture logs_;
    vantrel::Settings& settings_ = vantrel::Settings::instance();
};

}  // namespace

TEST_F(Settings, DefaultsAndTheCommittedFileAgree) {
    settings_.reset();
    expectDefaults(settings_);
    // A failed load leaves the defaults too, so only this result shows that the committed file was
    // really parsed.
    ASSERT_TRUE(settings_.load(VANTREL_ASSET_DIR "/settings.json"));
    expectDefaults(settings_);
    EXPECT_TRUE(logs_.lines().empty());
}

TEST_F(Settings, AFileOverridesWhatItNamesAndIgnoresUnknownKeys) {
    const std::string path = write("s.json", R"({
        "scoreServerUrl": "http://127.0.0.1:9000",
        "servicePassword": "s3cret-override",
        "storePackage": "org.example.runner",
        "someFutureKey": {"nested": [1, 2]}
    })");
    ASSERT_TRUE(settings_.load(path));
    EXPECT_EQ(settings_.scoreServerUrl(), "http://127.0.0.1:9000");
    EXPECT_EQ(settings_.servicePassword(), "s3cret-override");
    EXPECT_EQ(settings_.storePackage(), "org.example.runner");
    EXPECT_EQ(settings_.adsServerUrl(), "http://127.0.0.1:8080") << "keys not given keep their defaults";
    EXPECT_TRUE(logs_.lines().empty());

    // A second load starts from the defaults again, not from the first file.
    ASSERT_TRUE(settings_.load(write("t.json", R"({"adsServerUrl": "http://127.0.0.1:7000"})")));
    EXPECT_EQ(settings_.scoreServerUrl(), "http://127.0.0.1:8080");
    EXPECT_EQ(settings_.adsServerUrl(), "http://127.0.0.1:7000");
}

TEST_F(Settings, MissingOrMalformedFilesFallBackToDefaultsWithOneLine) {
    // In turn: an object cut off after a comma, valid JSON whose root is an array, an empty file,
    // and bytes that are not UTF-8.
    for (const char* bad : {R"({"scoreServerUrl": "http://x", "servicePassword": "hunter2-secret",)", "[1, 2]",
                            "", "\xFF\xFE{"}) {
        logs_.clear();
        // Moves one value off its default first, so the defaults seen after the bad load prove
        // that a failure resets the object rather than keeping the previous file's values.
        settings_.load(write("good.json", R"({"storePackage": "org.example.other"})"));
        const std::string path = write("bad.json", bad);
        EXPECT_FALSE(settings_.load(path)) << bad;
        expectDefaults(settings_);
        ASSERT_EQ(logs_.lines().size(), 1u) << bad;
        EXPECT_NE(logs_.lines()[0].find(path), std::string::npos) << "the line names the file";
        EXPECT_FALSE(logMentions("hunter2")) << "not even a fragment of the file's text";
    }

    logs_.clear();
    const std::string missing = (dir_ / "nope.json").string();
    EXPECT_FALSE(settings_.load(missing));
    expectDefaults(settings_);
    ASSERT_EQ(logs_.lines().size(), 1u);
    EXPECT_NE(logs_.lines()[0].find(missing), std::string::npos);
}

TEST_F(Settings, AWrongTypeKeepsThatDefaultAndThePasswordIsNeverLogged) {
    const std::string path = write("typed.json", R"({"servicePassword": 123456, "bannerAdUnit": ["x"],
                                                     "storePackage": "org.example.ok"})");
    // A wrong type does not fail the load: the two mistyped keys log one line each and the valid
    // third is still taken.
    EXPECT_TRUE(settings_.load(path));
    EXPECT_EQ(settings_.servicePassword(), "00-00-00-00");
    EXPECT_EQ(settings_.bannerAdUnit(), "ca-app-pub-3940256099942544/6300978111");
    EXPECT_EQ(settings_.storePackage(), "org.example.ok");
    EXPECT_EQ(logs_.lines().size(), 2u);
    EXPECT_FALSE(logMentions("123456"));

    logs_.clear();
    // A good file, a missing one and one broken by a trailing comma are loaded without clearing
    // the log between them, so the checks below cover all three paths.
    settings_.load(write("pw.json", R"({"servicePassword": "topsecret-value"})"));
    settings_.load((dir_ / "gone.json").string());
    settings_.load(write("pw2.json", R"({"servicePassword": "topsecret-value", })"));
    EXPECT_FALSE(logMentions("topsecret"));
    EXPECT_FALSE(logMentions("00-00-00-00"));
}

TEST_F(Settings, TheTestAdsFillAndDelayTakeTheirKindOrKeepTheDefault) {
    struct Case {
        const char* text;
        bool fill;
        double seconds;
        // One line is expected per rejected value: a negative delay and a non-boolean fill
        // together give 2. Zero seconds is accepted, while 1e9 is refused as too large, and
        // neither the number 0 nor the string "3" is converted.
        size_t lines;
    } cases[] = {
        {R"({})", true, 1.0, 0},
        {R"({"adFill": false, "adLoadSeconds": 2.5})", false, 2.5, 0},
        {R"({"adLoadSeconds": 0})", true, 0.0, 0},
        {R"({"adFill": "no", "adLoadSeconds": -1})", true, 1.0, 2},
        {R"({"adFill": 0, "adLoadSeconds": "3"})", true, 1.0, 2},
        {R"({"adLoadSeconds": 1e9})", true, 1.0, 1},
    };
    for (const auto& c : cases) {
        logs_.clear();
        EXPECT_TRUE(settings_.load(write("ads.json", c.text)));
        EXPECT_EQ(settings_.adFill(), c.fill) << c.text;
        EXPECT_EQ(settings_.adLoadSeconds(), c.seconds) << c.text;
        EXPECT_EQ(logs_.lines().size(), c.lines) << c.text;
    }
}
