// What a press can reach while the house-ad popup is up: never the ad through a card drawn over
// it, never the bird's jump through the popup, and the dump's rectangles say the same as the UI.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "src/ads/BannerManager.h"
#include "src/online/HighscoreDeathPanel.h"
#include "tests/support/GameFixture.h"

using namespace vantrel;
using nlohmann::json;

namespace {

class PopupReach : public testsupport::GameTest {
protected:
    // Brings the popup up as its image's arrival does, and counts what its buttons get.
    void showPopup() {
        BannerManager& m = BannerManager::Instance();
        m.bannerPanel->setActive(true);
        m.bannerBtn->onClick.addListener([this] { ++adClicks_; });
        m.closeBtn->onClick.addListener([this] { ++closeClicks_; });
    }
    bool popupShown() { return scene().find("bannerPanel") != nullptr; }
    engine::Rect rectOf(engine::GameObject& o) { return o.getComponent<engine::RectTransform>()->worldRect(); }
    // Points all over the popup: its ad, its close button, then its corners and edges away from
    // the close button.
    std::vector<engine::Vec2> popupPoints() {
        BannerManager& m = BannerManager::Instance();
        const engine::Rect card = rectOf(*m.bannerPanel);
        std::vector<engine::Vec2> points{rectOf(m.bannerBtn->gameObject()).center(), rectOf(m.closeBtn->gameObject()).center()};
        for (const float fx : {0.03f, 0.3f, 0.6f})
            for (const float fy : {0.03f, 0.5f, 0.97f}) points.push_back({card.x + card.w * fx, card.y + card.h * fy});
        return points;
    }
    void tapEach(const std::vector<engine::Vec2>& points) {
        for (const engine::Vec2 p : points) atNextFrame([p](engine::Engine& e) { tapAt(e, p); });
    }
    void dieAndWaitForTheTopFive() {
        startRun();
        frames(5);
        die();
        frames(125);
        ASSERT_TRUE(HighscoreDeathPanel::Instance().guiMain->activeSelf());
    }
    int adClicks_ = 0, closeClicks_ = 0;
};

}  // namespace

TEST_F(PopupReach, APressOnACardNeverReachesThePopupUnderIt) {
    frames(1);
    showPopup();
    const std::vector<engine::Vec2> points = popupPoints();
    tapEach({points[0]});
    ASSERT_EQ(adClicks_, 1) << "uncovered, the points reach the ad";
    adClicks_ = 0;

    struct Card {
        const char* name;
        std::function<void()> open;
    } cards[] = {
        {"the store", [&] { click("profileBtn"); }},
        {"the title's top five", [&] { click("rankBtn"); }},
        {"the top five after a death", [&] { dieAndWaitForTheTopFive(); }},
        {"the game-over card", [&] {
             dieAndWaitForTheTopFive();
             click("HighscoreDeathPanel/closeBtn");
         }},
        {"the interstitial", [&] {
             GameContainer::deathCount = 1;  // this death is an even one
             dieAndWaitForTheTopFive();
             ASSERT_NE(scene().find("AdInterstitial"), nullptr);
         }},
    };
    for (const Card& c : cards) {
        SCOPED_TRACE(c.name);
        GameContainer::deathCount = 0;  // an odd death: no interstitial unless the case asks
        eng().loadScene(kGameSceneName);
        frames(1);
        showPopup();
        c.open();
        tapEach(points);
        EXPECT_EQ(adClicks_ + closeClicks_, 0);
        EXPECT_TRUE(popupShown()) << "still up under the card";
        adClicks_ = closeClicks_ = 0;
    }
}

TEST_F(PopupReach, DuringARunAPressOnThePopupIsThePopupsAndNeverAJump) {
    frames(1);
    showPopup();
    startRun();
    frames(40);
    ASSERT_TRUE(player().canJump);
    const std::vector<engine::Vec2> points = popupPoints();
    std::vector<engine::Vec2> notClose;
    for (size_t i = 0; i < points.size(); ++i)
        if (i != 1) notClose.push_back(points[i]);
    tapEach(notClose);
    EXPECT_TRUE(player().canJump) << "no press on the popup jumped";
    EXPECT_GE(adClicks_, 1) << "the ad got the presses on it";
    tapEach({points[1]});
    EXPECT_FALSE(popupShown()) << "its close button closes it";
    EXPECT_TRUE(player().canJump) << "and that press did not jump either";
    tapEach({points[2]});
    EXPECT_FALSE(player().canJump) << "where the popup was, a tap jumps";
}

// A script reads in the dump which object a press at a point reaches: the topmost in draw order
// that takes presses and whose press area holds the point. That must be what the UI does.
TEST_F(PopupReach, TheDumpsRectanglesSayWhatAPressReaches) {
    struct Point {
        float x, y;         // from the frame's top-left, as the dump's rects
        const char* path;   // the end of the path of what it reaches; "": nothing
    };
    struct Screen {
        const char* name;
        std::function<void()> open;
        std::vector<Point> points;
    } screens[] = {
        {"the title with the popup", [] {},
         {{540, 900, "TitleGui/taptoplay"},
          {410 - 95, 1590, "TitleGui/musicBtn"},  // on its backing, past its icon
          {540, 614, "bannerPanel/bannerBtn"},
          {844, 424, "bannerPanel/closeBtn"},
          {220, 400, "BannerManager/bannerPanel"},
          {540, 1100, ""},
          {540, 40, ""}}},
        {"the store over it", [&] { click("profileBtn"); },
         {{540, 614, "StoreGui/Card"}, {844, 424, "StoreGui/Card"}, {30, 1890, "StoreGui/PressBacking"}}},
        {"the game-over card over it", [&] {
             dieAndWaitForTheTopFive();
             click("HighscoreDeathPanel/closeBtn");
         },
         {{540, 614, "DeathGui/Card"}, {844, 424, "DeathGui/Card"}, {30, 1890, "DeathGui/PressBacking"},
          {540, 1380, "buttonGroup/retryBtn"}}},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        eng().loadScene(kGameSceneName);
        frames(1);
        showPopup();
        s.open();
        frames(1);
        const json dump = json::parse(dumpJson(eng()));
        for (const Point& p : s.points) {
            const json* top = nullptr;
            for (const auto& o : dump["objects"]) {
                if (!o.contains("ui") || !o["ui"]["takesPresses"]) continue;
                const json& a = o["ui"].contains("pressArea") ? o["ui"]["pressArea"] : o["ui"]["rect"];
                const float l = a[0], t = a[1], w = a[2], h = a[3];
                if (p.x < l || p.x > l + w || p.y < t || p.y > t + h) continue;
                if (!top || o["ui"]["order"] > (*top)["ui"]["order"]) top = &o;
            }
            const std::string found = top ? (*top)["path"].get<std::string>() : "";
            const std::string want = p.path;
            EXPECT_TRUE(want.empty() ? found.empty() : found.size() >= want.size() && found.ends_with(want))
                << p.x << ", " << p.y << ": the dump says " << found << ", expected " << want;
            const engine::GameObject* hit = engine::UISystem::get()->hitTest({p.x, 1920 - p.y});
            EXPECT_EQ(hit ? hit->path() : "", found) << p.x << ", " << p.y << ": the UI disagrees with the dump";
        }
    }
}
