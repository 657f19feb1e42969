// The house-ad popup through the real scene, against an ads server on a loopback port: which
// lists bring it up, when it shows, how often, and what its buttons do.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/codec/Image.h"
#include "engine/net/HttpClient.h"
#include "engine/physics/BoxCollider2D.h"
#include "src/core/Settings.h"
#include "engine/platform/UrlOpener.h"
#include "engine/task/JobQueue.h"
#include "engine/ui/Graphic.h"
#include "src/ads/BannerManager.h"
#include "src/automation/ScriptRunner.h"
#include "src/core/TagDefine.h"
#include "src/online/Messages.h"
#include "tests/support/GameFixture.h"
#include "tests/support/LocalServers.h"
#include "tests/support/OnlineFixture.h"

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

// A 600 x 300 picture, the size of the ads list's popup image.
std::string pngBytes() {
    engine::Texture tex(600, 300);
    tex.fill({0.9f, 0.5f, 0.2f, 1});
    const auto bytes = engine::codec::encodePng(tex);
    return std::string(bytes.begin(), bytes.end());
}

// The ads server of this test process. The address of the ads list is made once per process,
// so one server on a free loopback port serves every test here, and each test sets what it
// answers. Images can be held back until the test lets them go.
class AdsServer {
public:
    static AdsServer& get() {
        static AdsServer s;
        return s;
    }

    void start() {
        srv_.server.Get("/DataService.svc/json/GetAdsList", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m_);
            lastQuery_ = req.get_param_value("AppId");
            ++lists_;
            res.set_content(list_, "application/json");
        });
        srv_.server.Get(R"(/img/.*)", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(m_);
            ++images_;
            // Bounded, so a test that forgets to let go cannot hang the server.
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return !hold_; });
            res.set_content(png_, "image/png");
        });
        png_ = pngBytes();
        srv_.start();
    }
    void stop() {
        holdImages(false);
        srv_.stop();
    }
    void reset() {
        holdImages(false);
        std::lock_guard<std::mutex> lock(m_);
        list_.clear();
        lists_ = images_ = 0;
    }
    void answer(std::string body) {
        std::lock_guard<std::mutex> lock(m_);
        list_ = std::move(body);
    }
    void holdImages(bool hold) {
        {
            std::lock_guard<std::mutex> lock(m_);
            hold_ = hold;
        }
        released_.notify_all();
    }
    int lists() {
        std::lock_guard<std::mutex> lock(m_);
        return lists_;
    }
    int images() {
        std::lock_guard<std::mutex> lock(m_);
        return images_;
    }
    std::string lastAppId() {
        std::lock_guard<std::mutex> lock(m_);
        return lastQuery_;
    }
    std::string url(const std::string& path) const { return srv_.url(path); }

private:
    testsupport::HttpServer srv_;
    std::mutex m_;
    std::condition_variable released_;
    std::string list_, png_, lastQuery_;
    int lists_ = 0, images_ = 0;
    bool hold_ = false;
};

// Starts the server and points the ads list at it before any test makes a run ready.
class AdsServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        AdsServer::get().start();
        const fs::path file = fs::temp_directory_path() / ("vantrel-ads-settings-" + std::to_string(::getpid()) + ".json");
        std::ofstream(file) << nlohmann::json{{"adsServerUrl", AdsServer::get().url("")}}.dump();
        engine::LogCapture quiet;
        vantrel::Settings::instance().load(file.string());
        fs::remove(file);
        ClientMessage::domainName();
    }
    void TearDown() override { AdsServer::get().stop(); }
};
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AdsServerEnvironment);

struct Ad {
    std::string type;
    std::string content;  // the image's address
    std::string link;
};

// The reply body: an object whose one text holds the JSON of the list, as the server sends it.
std::string adsList(int provider, const std::vector<Ad>& ads) {
    nlohmann::json list = nlohmann::json::array();
    int64_t id = 1;
    for (const Ad& a : ads)
        list.push_back({{"AdId", id++},
                        {"AdName", "Ad " + a.type},
                        {"AdTypeId", 1},
                        {"AdType", a.type},
                        {"Content", a.content},
                        {"LinkUrl", a.link},
                        {"Size", {{"SizeId", 1}, {"SizeName", "Popup"}, {"Width", 600}, {"Height", 300}}},
                        {"PlacementId", 1},
                        {"Placement", {{"PlacementId", 1}, {"PlacementName", "Title"}}}});
    const nlohmann::json inner = {
        {"status", "OK"},
        {"Data", {{"ProviderId", provider}, {"ProviderName", "Vantrel"}, {"Ads", list}, {"AdmobAdUnits", nlohmann::json::array()}}}};
    return nlohmann::json{{"GetAdsListResult", inner.dump()}}.dump();
}

class HouseAd : public testsupport::GameTest {
protected:
    HouseAd() {
        client_ = &engine::net::HttpClient::of(eng());
        engine::setUrlLauncher([this](const std::vector<std::string>& argv) {
            opened_.push_back(argv.back());
            return true;
        });
        AdsServer::get().reset();
    }
    ~HouseAd() override {
        AdsServer::get().reset();
        engine::setUrlLauncher({});
        // Back to a new process's flags for the next test.
        eng().setBackground(true);
        eng().setBackground(false);
    }

    AdsServer& server() { return AdsServer::get(); }
    std::string image(const std::string& name) { return server().url("/img/" + name); }
    void offer(const std::string& name = "house.png", const std::string& link = "https://example.org/vantrel") {
        server().answer(adsList(1, {{"Image", image(name), link}}));
    }

    // Frames in which whatever was sent is answered before each frame starts.
    void framesSettled(int n) {
        for (int i = 0; i < n; ++i) {
            settle();
            frames(1);
        }
    }
    void settle() { testsupport::settleNetwork(*client_); }
    // The list is asked for at the first frame and read at the runner's check one second later;
    // an image that is not in the cache comes a frame or two after that.
    void untilTheAdIsIn() { framesSettled(64); }

    bool popupShown() { return scene().find("bannerPanel") != nullptr; }
    BannerManager& manager() { return BannerManager::Instance(); }

    // A run that ends at once, then the retry once its button is there.
    void runDieRetry() {
        startRun();
        frames(5);
        die();
        frames(125);
        if (scene().find("AdInterstitial")) click("AdClose");
        click("HighscoreDeathPanel/bgBtn");  // the top five covers the card until closed
        click("retryBtn");
        frames(1);
        ASSERT_EQ(player().Status, PlayerStatus::Ready);
    }
    void toBackgroundAndBack() {
        auto lines = ScriptRunner::parse(std::to_string(eng().time().frameCount) + " background\n" +
                                         std::to_string(eng().time().frameCount + 1) + " foreground\n");
        auto runner = std::make_shared<ScriptRunner>(std::move(lines));
        eng().addFrameHook([runner](engine::Engine& e) { runner->beforeFrame(e); });
        frames(2);
    }

    const fs::path& dir_ = data_.path;  // the data folder: the image cache is under it
    engine::net::HttpClient* client_ = nullptr;
    std::vector<std::string> opened_;
};

}  // namespace

TEST_F(HouseAd, ListsWithoutAnAcceptableAdShowNothingAndAreAskedForAgain) {
    struct Case {
        const char* what;
        std::string body;
        size_t errors;  // "GetBanner Error: " lines
    } cases[] = {
        {"provider 2", adsList(2, {{"Image", image("a.png"), "https://example.org"}}), 0},
        {"a video first, an image second",
         adsList(1, {{"Video", image("v.png"), "https://example.org/v"}, {"Image", image("i.png"), "https://example.org/i"}}),
         0},
        {"a type in lower case", adsList(1, {{"image", image("a.png"), "https://example.org"}}), 0},
        {"an empty list", adsList(1, {}), 1},
        {"no Data", nlohmann::json{{"GetAdsListResult", R"({"status":"OK"})"}}.dump(), 1},
        {"not JSON inside", nlohmann::json{{"GetAdsListResult", "<html>"}}.dump(), 1},
        {"an empty reply", "", 1},
        // 520,000 arrays deep, within the 1 MiB limit, read off the frame: outside and inside.
        {"nested deep", std::string(520000, '[') + std::string(520000, ']'), 1},
        {"nested deep inside",
         nlohmann::json{{"GetAdsListResult", std::string(520000, '[') + std::string(520000, ']')}}.dump(), 1},
    };
    for (const auto& c : cases) {
        server().reset();
        server().answer(c.body);
        eng().loadScene(kGameSceneName);
        capture_.clear();
        untilTheAdIsIn();
        eng().loadScene(kGameSceneName);
        untilTheAdIsIn();
        EXPECT_FALSE(popupShown()) << c.what;
        EXPECT_EQ(server().lists(), 2) << c.what << ": each run made ready asks again";
        EXPECT_EQ(server().images(), 0) << c.what;
        EXPECT_EQ(capture_.countPrefix("Download Bannerk: "), 0u) << c.what;
        EXPECT_EQ(capture_.countPrefix("GetBanner Error: "), 2 * c.errors) << c.what;
        EXPECT_FALSE(BannerManager::isBannerReady()) << c.what;
    }
    EXPECT_EQ(server().lastAppId(), "42");
}

TEST_F(HouseAd, AnImageInTheCacheShowsAsSoonAsTheListIsRead) {
    engine::Texture tex(600, 300);
    tex.fill({0.1f, 0.6f, 0.3f, 1});
    fs::create_directories(dir_ / "DLC" / "Collection");
    ASSERT_TRUE(engine::codec::writeFile((dir_ / "DLC" / "Collection" / "cached.png").string(), engine::codec::encodeJpeg(tex, 75)));
    offer("cached.png");
    framesSettled(60);
    EXPECT_FALSE(popupShown()) << "the list is read at the runner's check one second in";
    framesSettled(1);
    EXPECT_TRUE(popupShown());
    EXPECT_EQ(capture_.count("Download Bannerk: " + image("cached.png")), 1u);
    EXPECT_EQ(server().images(), 0) << "no download for a cached image";
    ASSERT_TRUE(manager().bannerImg->texture);
    EXPECT_EQ(manager().bannerImg->texture->width(), 600);
}

TEST_F(HouseAd, AnImageThatArrivesDuringTheRunWaitsForTheNextTitle) {
    offer("late.png", "https://example.org/late");
    server().holdImages(true);
    frames(1);
    settle();
    frames(60);  // the list is read, and the image asked for
    for (int i = 0; i < 5000 && server().images() == 0; ++i) {
        client_->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server().images(), 1);
    startRun();
    server().holdImages(false);
    framesSettled(10);
    EXPECT_TRUE(BannerManager::isBannerReady()) << "the image is in";
    EXPECT_FALSE(popupShown()) << "but the run has started";
    die();
    frames(125);
    if (scene().find("AdInterstitial")) click("AdClose");
    click("HighscoreDeathPanel/bgBtn");
    click("retryBtn");
    frames(1);
    EXPECT_TRUE(popupShown()) << "the next title shows it";
    settle();
    EXPECT_EQ(server().lists(), 1) << "from what it has, without asking again";
    ASSERT_TRUE(manager().bannerImg->texture) << "the new scene's popup has the image";
    click("bannerBtn");
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/late"}) << "and the link";
}

TEST_F(HouseAd, InARealTimeRunTheImageReachesThePopupOnALaterFrameOnceItIsReady) {
    eng().jobs().setPickup(engine::JobQueue::Pickup::WhenReady);
    offer("big.png");
    server().holdImages(true);
    // The list is read off the frame and taken at the runner's first check.
    for (int i = 0; i < 64 && capture_.countPrefix("Download Bannerk: ") == 0; ++i) {
        settle();
        testsupport::settleWorkers(eng().jobs());
        frames(1);
    }
    ASSERT_EQ(capture_.count("Download Bannerk: " + image("big.png")), 1u);
    {
        testsupport::HoldWorkers hold(eng().jobs());
        server().holdImages(false);
        settle();
        frames(5);
        EXPECT_FALSE(popupShown()) << "the image is in, its decoding waits for a worker, the title goes on";
        EXPECT_FALSE(BannerManager::isBannerReady());
    }
    int later = 0;
    for (; later < 10 && !popupShown(); ++later) {
        testsupport::settleWorkers(eng().jobs());
        frames(1);
    }
    ASSERT_TRUE(popupShown());
    ASSERT_TRUE(manager().bannerImg->texture);
    EXPECT_EQ(manager().bannerImg->texture->width(), 600);
    EXPECT_TRUE(fs::exists(dir_ / "DLC" / "Collection" / "big.png")) << "cached before it was shown";
}

TEST_F(HouseAd, ComesUpTwiceUntilTheAppGoesToTheBackground) {
    offer();
    untilTheAdIsIn();
    std::vector<bool> shown{popupShown()};
    for (int retry = 0; retry < 3; ++retry) {
        if (popupShown()) click("bannerPanel/closeBtn");
        runDieRetry();
        framesSettled(64);
        shown.push_back(popupShown());
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false, false})) << "the first title and the first retry's";
    EXPECT_EQ(server().lists(), 1);
    EXPECT_EQ(server().images(), 1);

    toBackgroundAndBack();
    EXPECT_FALSE(BannerManager::isBannerReady());
    EXPECT_FALSE(BannerManager::hasShown());
    runDieRetry();
    settle();
    EXPECT_EQ(server().lists(), 2) << "asked again after the trip to the background";
    framesSettled(64);
    EXPECT_TRUE(popupShown()) << "and up again, its image from the cache";
    EXPECT_EQ(server().images(), 1);
}

TEST_F(HouseAd, TheAdOpensItsLinkAndStaysTheCloseButtonHidesIt) {
    offer("house.png", "https://example.org/vantrel");
    untilTheAdIsIn();
    ASSERT_TRUE(popupShown());
    click("bannerBtn");
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/vantrel"});
    EXPECT_TRUE(popupShown()) << "a tap leaves the popup open";
    click("bannerPanel/closeBtn");
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(opened_.size(), 1u);
}

// During a run every tap is meant as a jump: one that lands on the ad opens nothing, and a tap
// on the title's popup still does.
TEST_F(HouseAd, DuringARunATapOnTheAdOpensNothing) {
    offer("house.png", "https://example.org/vantrel");
    untilTheAdIsIn();
    ASSERT_TRUE(popupShown());
    startRun();
    frames(40);
    click("bannerBtn");
    EXPECT_TRUE(opened_.empty()) << "the run goes on";
    EXPECT_TRUE(popupShown());
    die();
    frames(125);
    if (scene().find("AdInterstitial")) click("AdClose");
    click("HighscoreDeathPanel/closeBtn");
    click("retryBtn");
    frames(1);
    ASSERT_TRUE(popupShown()) << "up again on the next title";
    click("bannerBtn");
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/vantrel"});
}
