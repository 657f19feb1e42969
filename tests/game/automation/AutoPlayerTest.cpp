// How the bot starts a run: the frame and the way of the tap decide the score's phase against the
// road, which the fairness sweep varies; a run must start exactly when and how it was asked.
#include <cmath>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "src/automation/AutoPlayer.h"
#include "tests/support/GameFixture.h"

using namespace vantrel;
using By = AutoPlayer::Start::By;

class AutoPlayerStart : public testsupport::GameTest {
protected:
    AutoPlayerStart() {
        eng().addFrameHook([this](engine::Engine& e) {
            if (bot_) bot_->beforeFrame(e);
        });
    }
    // A fresh scene; `frame` counts from its load, as a run's frames do.
    void reload() {
        bot_.reset();
        eng().loadScene(kGameSceneName);
        base_ = eng().time().frameCount;
    }
    void play(long long notBefore, By by) { bot_.emplace(AutoPlayer::Start{.notBefore = base_ + notBefore, .by = by}); }
    void untilFrame(long long frame) { frames(static_cast<int>(base_ + frame - eng().time().frameCount)); }
    PlayerStatus status() { return GameContainer::player->Status; }

    std::optional<AutoPlayer> bot_;
    long long base_ = 0;
};

TEST_F(AutoPlayerStart, TapLandsInTheFrameAskedByEitherWay) {
    struct Case {
        long long notBefore;
        By by;
        long long tapFrame;  // the scene's components start in its first frame: the second is the earliest
    } cases[] = {{0, By::Click, 1}, {1, By::PadSouth, 1}, {2, By::Click, 2}, {37, By::PadSouth, 37}, {59, By::Click, 59}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notBefore);
        reload();
        play(c.notBefore, c.by);
        untilFrame(c.tapFrame);
        EXPECT_EQ(status(), PlayerStatus::Ready) << "before frame " << c.tapFrame;
        frames(1);
        EXPECT_EQ(status(), PlayerStatus::Play) << "after frame " << c.tapFrame;
        EXPECT_EQ(bot_->stats().runs, 1);
        // Neither way leaves a press behind that the bird would take for a jump.
        frames(1);
        EXPECT_LT(GameContainer::player->rigid->velocity().y, 0.1f);
    }
}

TEST_F(AutoPlayerStart, CoveredTitleWaitsUntilItShowsAgain) {
    for (By by : {By::Click, By::PadSouth}) {
        reload();
        frames(1);
        click("profileBtn");
        play(0, by);
        frames(30);
        EXPECT_EQ(status(), PlayerStatus::Ready) << "the store covers the title";
        EXPECT_NE(scene().find("backBtn"), nullptr) << "and the bot's presses leave it open";
        click("backBtn");
        EXPECT_EQ(status(), PlayerStatus::Ready);
        frames(1);
        EXPECT_EQ(status(), PlayerStatus::Play);
    }
}

// The look-ahead tests only the boxes near the bird at each simulated step. On roads of every
// shape (gaps, steps, spikes, tiles lying over each other in any list order, a box that is
// not a number, the bird running either way) its plan must be the one a test of every box
// gives.
TEST(AutoPlayerLookAhead, TestingOnlyTheNearBoxesPlansAsTestingThemAll) {
    uint32_t rng = 2024;
    auto unit = [&] {
        rng = rng * 1664525u + 1013904223u;
        return static_cast<float>(rng >> 8) / 16777216.0f;
    };
    auto whole = [&](int n) { return static_cast<int>(unit() * static_cast<float>(n)) % n; };
    std::map<int, int> plans;  // plan -> how often, to see that every kind of answer came up
    for (int trial = 0; trial < 400; ++trial) {
        AutoPlayer::World w;
        float x = -3;
        while (x < 40) {
            const float width = 0.5f + unit() * 2.5f;
            const float top = static_cast<float>(whole(3)) * 0.7f;
            if (whole(5) != 0) w.ground.push_back({x, top - 1, x + width, top});
            if (whole(4) == 0) w.hazards.push_back({x + width * 0.3f, top, x + width * 0.3f + 0.4f, top + 0.5f});
            if (whole(4) == 0) w.ground.push_back({x + 0.2f, top - 1, x + width - 0.2f, top + 0.15f});  // a tile over it
            x += width + (whole(3) == 0 ? 0.8f + unit() * 2 : 0);
        }
        if (whole(3) == 0) w.ground.push_back({-60, -2, 35, -1.5f});  // reaches far from far behind
        if (whole(4) == 0) w.ground.push_back({std::nanf(""), 0, 1, 1});
        for (auto* list : {&w.ground, &w.hazards})
            for (size_t i = list->size(); i > 1; --i) std::swap((*list)[i - 1], (*list)[static_cast<size_t>(whole(static_cast<int>(i)))]);
        const AutoPlayer::Box& under = w.ground[static_cast<size_t>(whole(static_cast<int>(w.ground.size())))];
        AutoPlayer::Body b{};
        b.halfW = 0.35f;
        b.halfH = 0.35f;
        b.x = std::isnan(under.x0) ? 0 : (under.x0 + under.x1) / 2;
        b.y = under.y1 + b.halfH;
        b.vx = whole(8) == 0 ? -6.0f : 6.0f;
        b.gravity = -9.81f * 3.2f;
        b.jump = 11;
        b.grounded = true;
        AutoPlayer::Lanes near, all;
        near.build(w);
        all.build(w, false);
        const int want = AutoPlayer::planJump(all, b, 1.0f / 60);
        ASSERT_EQ(AutoPlayer::planJump(near, b, 1.0f / 60), want) << "trial " << trial;
        ++plans[want < 0 ? -1 : want == 0 ? 0 : 1];
    }
    EXPECT_GE(plans[-1], 5) << plans[-1] << " " << plans[0] << " " << plans[1];
    EXPECT_GE(plans[0], 5);
    EXPECT_GE(plans[1], 5);
}
