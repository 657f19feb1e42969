// The desktop stand-in of the ad network: when its ads load, what they cover and what they let
// through, and the ad unit ids it accepts.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/ads/DesktopAdSdk.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIScreen.h"
#include "tests/engine/ui/UIFixture.h"

using engine::ads::AdPosition;
using engine::ads::AdRequest;
using engine::ads::AdSize;
using engine::ads::DesktopAdSdk;

namespace {

// A well-formed id of sixteen digits, a slash and ten digits, so the tests using it are about
// loading and showing, not about refusal.
const std::string kUnit = "ca-app-pub-3940256099942544/1033173712";

// The tests tell what is on screen by object name: a null from find means that the ad, its view or
// its close button is not showing.
class DesktopAds : public testsupport::UITest {
protected:
    DesktopAdSdk::Setup setup(bool fill, double seconds) {
        DesktopAdSdk::Setup s;
        s.fill = fill;
        s.loadSeconds = seconds;
        return s;
    }
    engine::GameObject* find(const char* name) { return scene().find(name); }
    // The named object must exist and have a RectTransform; neither pointer is checked.
    engine::Vec2 centreOf(const char* name) { return find(name)->getComponent<engine::RectTransform>()->worldCenter(); }
};

}  // namespace

// The rejected rows with digit groups each break the form in one way (a digit count, the
// separator, a letter, upper case), so a failing row points at the rule that slipped.
TEST(AdUnitId, OnlyTheNetworksForm) {
    struct Case {
        const char* id;
        bool ok;
    } cases[] = {
        {"ca-app-pub-3940256099942544/6300978111", true},
        {"ca-app-pub-0000000000000000/0000000000", true},
        {"ca-app-pub-394025609994254/6300978111", false},    // 15 digits
        {"ca-app-pub-39402560999425440/6300978111", false},  // 17 digits
        {"ca-app-pub-3940256099942544/630097811", false},    // 9 digits
        {"ca-app-pub-3940256099942544~6300978111", false},   // the app id's separator
        {"ca-app-pub-3940256099942544/63009781x1", false},
        {"CA-APP-PUB-3940256099942544/6300978111", false},
        {"test-banner-unit-0000", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::ads::isAdUnitId(c.id), c.ok) << c.id;
}

// A frame here is a step of 1/60 s, so a delay of 1.0 s is 60 frames and one of 0.5 s is 30.
TEST_F(DesktopAds, AnInterstitialLoadsAfterItsDelayInFramesOrNever) {
    struct Case {
        bool fill;
        double seconds;
        std::string unit;
        int frames;  // frames from the request until it is loaded; -1: never
    } cases[] = {
        {true, 1.0, kUnit, 60},
        {true, 0.5, kUnit, 30},
        {false, 1.0, kUnit, -1},
        {true, 1.0, "test-interstitial-unit-0000", -1},
    };
    for (const auto& c : cases) {
        DesktopAdSdk sdk(setup(c.fill, c.seconds));
        auto ad = sdk.createInterstitial(c.unit);
        // Run before the request to show that the delay counts from loadAd: counted from creation,
        // the ad would be ready three frames early and the check one frame before the end would
        // fail.
        frames(3);
        EXPECT_FALSE(ad->isLoaded()) << "nothing loads before a request";
        ad->loadAd(AdRequest{});
        // Rows that must never load are watched for 600 frames, ten times what a 1.0 s delay
        // takes.
        const int wait = c.frames < 0 ? 600 : c.frames;
        frames(wait - 1);
        EXPECT_FALSE(ad->isLoaded()) << c.seconds << " s, fill " << c.fill << ", " << c.unit;
        frames(1);
        EXPECT_EQ(ad->isLoaded(), c.frames >= 0) << c.seconds << " s, fill " << c.fill << ", " << c.unit;
    }
}

// The bad id is used three times, through vet and both create calls, yet gives one log line.
// Counting all lines as well as the prefix shows that the good id added none.
TEST_F(DesktopAds, AMalformedUnitIdIsNamedOnceWhateverIsMadeForIt) {
    DesktopAdSdk sdk;
    EXPECT_FALSE(sdk.vet("bad-unit"));
    auto a = sdk.createInterstitial("bad-unit");
    auto b = sdk.createBannerView("bad-unit", AdSize::Banner, AdPosition::Top);
    EXPECT_TRUE(sdk.vet(kUnit));
    EXPECT_EQ(logs().lines().size(), 1u);
    EXPECT_EQ(logs().countPrefix("Ads: \"bad-unit\" is not an ad unit id"), 1u);
}

TEST_F(DesktopAds, TheInterstitialCoversEverythingUntilClosedAndIsUsedUp) {
    int clicks = 0;
    button("Below", {390, 860, 300, 200}, &clicks);
    DesktopAdSdk sdk(setup(true, 0.5));
    auto ad = sdk.createInterstitial(kUnit);
    ad->show();
    EXPECT_EQ(find("AdInterstitial"), nullptr) << "nothing to show before it has loaded";
    ad->loadAd(AdRequest{});
    frames(30);
    ASSERT_TRUE(ad->isLoaded());
    ad->show();
    ASSERT_NE(find("AdInterstitial"), nullptr);
    EXPECT_FALSE(ad->isLoaded()) << "showing uses the ad up";

    // The first tap is the centre of "Below" (390 + 150, 860 + 100), the second a corner away from
    // any button. The close button is looked up afterwards, so neither tap may have closed the ad.
    tap({540, 960});
    tap({5, 5});
    EXPECT_EQ(clicks, 0) << "nothing under the interstitial takes a press";
    const engine::Rect close = find("AdClose")->getComponent<engine::RectTransform>()->worldRect();
    // y grows upward on this 1920-high screen, so the button's lower edge must lie above 1620.
    EXPECT_GT(close.y, 1920 - 300) << "the close button sits at the top";
    tap(centreOf("AdClose"));
    EXPECT_EQ(find("AdInterstitial"), nullptr);
    tap({540, 960});
    EXPECT_EQ(clicks, 1) << "closing gives the screen back as it was";
    ad->show();
    EXPECT_EQ(find("AdInterstitial"), nullptr) << "a used ad does not show again";
}

TEST_F(DesktopAds, TheBannerShowsItsAdAtTheTopOnceLoadedAndOutlivesAReload) {
    // The scene is registered with nothing in it, so a banner found after the load has survived it
    // and was not built again by the scene.
    eng().registerScene("Game", [](engine::Scene&) {});
    DesktopAdSdk sdk(setup(true, 1.0));
    auto banner = sdk.createBannerView(kUnit, AdSize::Banner, AdPosition::Top);
    banner->loadAd(AdRequest{});
    // Unlike an interstitial, a banner may be shown before it has loaded: its view appears at once
    // and the ad joins it later.
    banner->show();
    ASSERT_NE(find("AdBannerTop"), nullptr);
    EXPECT_EQ(find("Ad"), nullptr) << "an empty view until the ad arrives";
    frames(60);
    ASSERT_NE(find("Ad"), nullptr);
    const engine::Rect r = find("Ad")->getComponent<engine::RectTransform>()->worldRect();
    // 320 x 3 = 960 and 50 x 3 = 150; centred in a width of 1080 that leaves (1080 - 960) / 2 = 60
    // on the left.
    EXPECT_EQ(r, (engine::Rect{60, 1920 - 150, 960, 150})) << "320 x 50 at three pixels a unit, top centre";

    eng().loadScene("Game");
    EXPECT_NE(find("AdBannerTop"), nullptr) << "the SDK's view is not part of the scene";
    banner->hide();
    EXPECT_EQ(find("AdBannerTop"), nullptr);
    // No request and no frame come between hide and show, so the ad must have been kept.
    banner->show();
    EXPECT_NE(find("Ad"), nullptr) << "shown again with the ad it has";
    banner.reset();
    frames(1);
    bool left = false;
    // find also gave null for a banner that was only hidden, so its null would not prove removal;
    // the scene's objects are walked by name instead.
    scene().forEachObject([&](engine::GameObject& o) { left |= o.name() == "AdBannerTop"; });
    EXPECT_FALSE(left) << "the view's objects go with it";
}

TEST_F(DesktopAds, WithoutFillTheBannerStaysEmpty) {
    DesktopAdSdk sdk(setup(false, 1.0));
    auto banner = sdk.createBannerView(kUnit, AdSize::Banner, AdPosition::Top);
    banner->loadAd(AdRequest{});
    banner->show();
    // Twice the 60 frames a filled request would take. The view is checked too, so a missing ad
    // cannot be mistaken for a banner that never showed.
    frames(120);
    EXPECT_NE(find("AdBannerTop"), nullptr);
    EXPECT_EQ(find("Ad"), nullptr);
}

// A keyboard or controller player is never stuck under the interstitial: the focus goes to its
// close button, and Back closes it before anything of the game's.
TEST_F(DesktopAds, KeysReachOnlyTheInterstitialsCloseAndBackClosesItFirst) {
    int below = 0, gameBack = 0;
    auto& menu = element("Menu", {0, 0, 1080, 1920});
    auto& play = button("Play", {390, 860, 300, 200}, &below, &menu);
    auto& screen = menu.addComponent<engine::UIScreen>();
    // Makes Play the rival for the focus: Enter would click it if the interstitial did not take
    // the focus, and it must have the focus back after each close.
    screen.firstFocus = engine::Ref<engine::Button>(&play);
    screen.backOrder = 4;
    screen.onBack.addListener([&] { ++gameBack; });
    DesktopAdSdk sdk(setup(true, 0.5));
    // Enter presses the focused close button, Escape goes through Back. The second round also
    // shows that a new ad can take the focus again after the first was closed.
    for (const engine::Key close : {engine::Key::Enter, engine::Key::Escape}) {
        auto ad = sdk.createInterstitial(kUnit);
        ad->loadAd(AdRequest{});
        frames(30);
        ad->show();
        ASSERT_NE(find("AdInterstitial"), nullptr);
        EXPECT_EQ(ui_->focusedObject(), find("AdClose"));
        // Tries to move the focus off the close button; if it got to Play, the Enter that follows
        // would count in `below`.
        key(engine::Key::Down);
        key(close);
        EXPECT_EQ(find("AdInterstitial"), nullptr) << "closed by " << static_cast<int>(close);
        // Both counters only go up and are not reset between rounds, so a sum of zero means that
        // neither moved in any round so far.
        EXPECT_EQ(below + gameBack, 0) << "nothing of the game's under it got the key";
        EXPECT_EQ(ui_->focusedObject(), &play.gameObject()) << "the game's screen has the focus again";
    }
}
