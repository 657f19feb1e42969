// How the bot starts a run: the frame and the way of the tap decide the score's phase against the
// road, which the fairness sweep varies; a run must start exactly when and how it was asked.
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
