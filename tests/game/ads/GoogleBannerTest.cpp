// The ad network's banner and interstitial through the real scene: made once, hidden when a
// run is made ready, shown at each death, and the interstitial asked for on even deaths.
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/ads/DesktopAdSdk.h"
#include "engine/physics/BoxCollider2D.h"
#include "src/ads/GoogleBanner.h"
#include "src/core/TagDefine.h"
#include "src/online/HighscoreDeathPanel.h"
#include "src/ui/DeathPanel.h"
#include "tests/support/GameFixture.h"

using namespace vantrel;

namespace {

// Plays whole rounds through the loaded scene and reads the ads back from object names and
// captured log lines. A round is runAndDie, waitForButtons and retry in that order, since retry
// clicks buttons that are up only after the wait. The installed SDK, the GoogleBanner instance and
// the static deathCount outlive a scene load, so a test that needs its own sets them before its
// first round.
class AdNetwork : public testsupport::GameTest {
protected:
    // The SDK is set process-wide, so one left in place would serve the next test too.
    ~AdNetwork() override { engine::ads::setSdk(nullptr); }

    void useAds(bool fill, double loadSeconds) {
        engine::ads::DesktopAdSdk::Setup s;
        s.fill = fill;
        s.loadSeconds = loadSeconds;
        engine::ads::setSdk(std::make_unique<engine::ads::DesktopAdSdk>(s));
    }
    // A run that ends on a spike, then the game-over panel's two seconds.
    void runAndDie() {
        startRun();
        frames(5);
        die();
    }
    // runAndDie returns at the death, so a test can look at the banner before this wait. At 60
    // frames a second, 125 frames are about 2.08 seconds, just past the two.
    void waitForButtons() { frames(125); }
    void retry() {
        // An interstitial takes the presses meant for the panels, so it goes first; it is there
        // only after some deaths.
        if (scene().find("AdInterstitial")) click("AdClose");
        click("HighscoreDeathPanel/bgBtn");  // the top five covers the card until closed
        click("retryBtn");
        frames(1);
    }
    bool bannerVisible() { return scene().find("AdBannerTop") != nullptr; }
};

// An SDK whose banner view fails to hide, as a phone's may when its view has gone.
struct BrokenHideSdk : engine::ads::AdSdk {
    struct Banner : engine::ads::BannerView {
        void loadAd(const engine::ads::AdRequest&) override {}
        void show() override {}
        void hide() override { throw std::runtime_error("the view has gone"); }
    };
    struct Interstitial : engine::ads::InterstitialAd {
        void loadAd(const engine::ads::AdRequest&) override {}
        // Stays unloaded, so no interstitial comes up over the panels before the retry.
        bool isLoaded() const override { return false; }
        void show() override {}
    };
    std::unique_ptr<engine::ads::InterstitialAd> createInterstitial(const std::string&) override {
        return std::make_unique<Interstitial>();
    }
    std::unique_ptr<engine::ads::BannerView> createBannerView(const std::string&, engine::ads::AdSize,
                                                              engine::ads::AdPosition) override {
        return std::make_unique<Banner>();
    }
};

}  // namespace

TEST_F(AdNetwork, AFailedHideIsLoggedAndTheTitleComesUpAnyway) {
    engine::ads::setSdk(std::make_unique<BrokenHideSdk>());
    runAndDie();
    waitForButtons();
    capture_.clear();
    retry();
    EXPECT_EQ(capture_.count("Hide Top Banner error:the view has gone"), 1u);
    EXPECT_EQ(player().Status, PlayerStatus::Ready);
    EXPECT_TRUE(scene().find("ScoreText") == nullptr) << "the rest of making the run ready went on";
}

TEST_F(AdNetwork, TheBannerIsMadeOnceHiddenOnEachTitleAndShownAtEachDeath) {
    GoogleBanner* banner = GoogleBanner::Instance().tryGet();
    ASSERT_NE(banner, nullptr);
    frames(1);
    EXPECT_EQ(capture_.countPrefix("Hide Top Banner error:"), 0u) << "the first hide has nothing to hide";
    EXPECT_FALSE(bannerVisible());
    for (int death = 0; death < 3; ++death) {
        runAndDie();
        // Checked before the wait: the banner shows with the death itself, while its ad may take
        // until the buttons are up.
        EXPECT_TRUE(bannerVisible()) << "death " << death;
        waitForButtons();
        EXPECT_NE(scene().find("Ad"), nullptr) << "the banner's ad has arrived by now";
        retry();
        EXPECT_FALSE(bannerVisible()) << "hidden on the title after retry " << death;
    }
    EXPECT_EQ(capture_.count("Init Banner TOp"), 1u) << "one banner view for the process";
    EXPECT_EQ(GoogleBanner::Instance().raw(), banner) << "the instance from the first load serves every reload";
    EXPECT_EQ(scene().findObjectsOfType<GoogleBanner>().size(), 1u);
}

TEST_F(AdNetwork, AnEvenDeathWithoutALoadedInterstitialIsSteppedBackAndAsksAgain) {
    struct Case {
        bool fill;
        // The first case gets no ad, the second one only after 600 seconds, far beyond the few
        // seconds two rounds take.
        double loadSeconds;
    } cases[] = {{false, 1.0}, {true, 600.0}};
    for (const auto& c : cases) {
        // A fresh process's ads, made by this SDK.
        useAds(c.fill, c.loadSeconds);
        // The instance survives scene loads and keeps the ads it made, so it has to go after the
        // new SDK is set and before the load that makes its successor.
        scene().destroyImmediate(GoogleBanner::Instance()->gameObject());
        eng().loadScene(kGameSceneName);
        GameContainer::deathCount = 1;
        frames(1);
        capture_.clear();
        for (int i = 0; i < 2; ++i) {
            runAndDie();
            waitForButtons();
            // The death takes the count from 1 to 2, which is even, and with nothing loaded it
            // goes back to 1. The second death is then even again: one log line after the first,
            // two after the second.
            EXPECT_EQ(GameContainer::deathCount, 1) << "fill " << c.fill << ", death " << i;
            EXPECT_EQ(capture_.count("Init Banner Popup"), static_cast<size_t>(i + 1)) << "fill " << c.fill;
            EXPECT_EQ(scene().find("AdInterstitial"), nullptr);
            retry();
        }
    }
}

TEST_F(AdNetwork, TheInterstitialTakesEveryPressAndClosingLeavesTheGameOverPanelAsItWas) {
    GameContainer::deathCount = 1;
    runAndDie();
    waitForButtons();
    ASSERT_NE(scene().find("AdInterstitial"), nullptr);
    // Stays at 2, where a death without a loaded ad would step back to 1.
    EXPECT_EQ(GameContainer::deathCount, 2);
    // The top five's backdrop, which closes it, lies right under the interstitial.
    click("HighscoreDeathPanel/bgBtn");
    frames(2);
    click("AdClose");
    EXPECT_EQ(scene().find("AdInterstitial"), nullptr);
    EXPECT_EQ(player().Status, PlayerStatus::Death);
    EXPECT_EQ(StateMachine::Instance().CurrentState(), &DeathPanel::Instance());
    EXPECT_TRUE(DeathPanel::Instance().buttonGroup->activeInHierarchy());
    EXPECT_TRUE(HighscoreDeathPanel::Instance().guiMain->activeSelf()) << "the press under the ad reached nothing";
    EXPECT_TRUE(bannerVisible());
    // The same press as before, now reaching the backdrop and closing the top five, which uncovers
    // retryBtn.
    click("HighscoreDeathPanel/bgBtn");
    click("retryBtn");
    frames(1);
    EXPECT_EQ(player().Status, PlayerStatus::Ready);
}
