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

namespace {

// The look-ahead as first written, slow and plain: every box of the world tested at every
// simulated step, the running before each jump simulated again, every jump and every second
// jump tried in full. The bot's plan must always be this one.
struct PlainSim {
    const AutoPlayer::World& w;
    AutoPlayer::Body b;
    float dt;
    bool dead = false;
    static bool overlaps(const AutoPlayer::Box& a, const AutoPlayer::Box& c) {
        return a.x0 < c.x1 && a.x1 > c.x0 && a.y0 < c.y1 && a.y1 > c.y0;
    }
    AutoPlayer::Box box(float m) const { return {b.x - b.halfW - m, b.y - b.halfH - m, b.x + b.halfW + m, b.y + b.halfH + m}; }
    bool supported() const {
        const float bottom = b.y - b.halfH;
        for (const auto& g : w.ground)
            if (b.x + b.halfW > g.x0 + 0.01f && b.x - b.halfW < g.x1 - 0.01f && std::fabs(g.y1 - bottom) < 0.08f) return true;
        return false;
    }
    void step() {
        if (b.grounded && !supported()) b.grounded = false;
        const float oldBottom = b.y - b.halfH;
        if (!b.grounded) {
            b.vy += b.gravity * dt;
            b.y += b.vy * dt;
        }
        b.x += b.vx * dt;
        if (!b.grounded && b.vy <= 0) {
            const float bottom = b.y - b.halfH;
            for (const auto& g : w.ground)
                if (b.x + b.halfW > g.x0 + 0.3f && b.x - b.halfW < g.x1 - 0.3f && oldBottom >= g.y1 - 0.05f && bottom <= g.y1) {
                    b.y = g.y1 + b.halfH;
                    b.vy = 0;
                    b.grounded = true;
                    break;
                }
        }
        const AutoPlayer::Box me = box(0.06f);
        for (const auto& h : w.hazards)
            if (overlaps(me, h)) dead = true;
        const AutoPlayer::Box body = box(-0.1f);
        for (const auto& g : w.ground)
            if (overlaps(body, g)) dead = true;
        if (b.y < -40) dead = true;
    }
};

int plainSafeRun(const AutoPlayer::World& w, AutoPlayer::Body b, float dt, int limit) {
    PlainSim s{w, b, dt};
    for (int i = 0; i < limit; ++i) {
        s.step();
        if (s.dead || !s.b.grounded) return i;
    }
    return limit;
}

float plainJumpScore(const AutoPlayer::World& w, AutoPlayer::Body b, float dt, int delay) {
    PlainSim s{w, b, dt};
    for (int i = 0; i < delay; ++i) {
        s.step();
        if (s.dead || !s.b.grounded) return -1;
    }
    s.b.vy = s.b.jump;
    s.b.grounded = false;
    for (int i = 0; i < 150; ++i) {
        s.step();
        if (s.dead) return -1;
        if (!s.b.grounded) continue;
        const int runway = plainSafeRun(w, s.b, dt, 45);
        float best = static_cast<float>(runway);
        if (runway < 45)
            for (int d = 0; d <= runway && d < 20; d += 2) {
                PlainSim t{w, s.b, dt};
                bool ok = true;
                for (int k = 0; k < d && ok; ++k) {
                    t.step();
                    ok = !t.dead && t.b.grounded;
                }
                if (!ok) break;
                t.b.vy = t.b.jump;
                t.b.grounded = false;
                for (int k = 0; k < 150 && ok; ++k) {
                    t.step();
                    if (t.dead) ok = false;
                    else if (t.b.grounded) break;
                }
                if (ok && t.b.grounded) {
                    best = std::max(best, 45 * 0.8f);
                    break;
                }
            }
        return best - 0.02f * static_cast<float>(delay);
    }
    return -1;
}

int plainPlan(const AutoPlayer::World& w, const AutoPlayer::Body& b, float dt) {
    if (!b.grounded) return -1;
    const int run = plainSafeRun(w, b, dt, 45);
    if (run >= 45) return -1;
    float best = -2;
    int bestDelay = 0;
    for (int d = 0; d <= std::min(run, 40); ++d) {
        const float s = plainJumpScore(w, b, dt, d);
        if (s > best) {
            best = s;
            bestDelay = d;
        }
    }
    return run <= 1 ? 0 : bestDelay;
}

}  // namespace

// On roads of every shape (gaps, steps, spikes, tiles lying over each other in any list order,
// a box that is not a number, a box reaching far from far behind, the bird running either way)
// the bot's look-ahead, which tests only the boxes near the bird and cuts short what cannot
// win, must plan as the plain one does.
TEST(AutoPlayerLookAhead, PlansAsTestingEveryBoxAndEveryJumpInFull) {
    uint32_t rng = 2024;
    auto unit = [&] {
        rng = rng * 1664525u + 1013904223u;
        return static_cast<float>(rng >> 8) / 16777216.0f;
    };
    auto whole = [&](int n) { return static_cast<int>(unit() * static_cast<float>(n)) % n; };
    std::map<int, int> plans;  // -1, 0, later: to see that every kind of answer came up
    AutoPlayer::Lanes lanes;
    for (int trial = 0; trial < 4000; ++trial) {
        AutoPlayer::World w;
        float x = -3;
        while (x < 40) {
            const float width = 0.5f + unit() * 2.5f;
            const float top = static_cast<float>(whole(3)) * 0.7f;
            if (whole(5) != 0) w.ground.push_back({x, top - 1, x + width, top});
            if (whole(4) == 0) w.hazards.push_back({x + width * 0.3f, top, x + width * 0.3f + 0.4f, top + 0.5f});
            // A tile just over another: which of the two a landing stands on is the list's order.
            if (whole(4) == 0) w.ground.push_back({x + 0.2f, top - 1, x + width - 0.2f, top + 0.15f});
            x += width + (whole(3) == 0 ? 0.8f + unit() * 2 : 0);
        }
        if (whole(3) == 0) w.ground.push_back({-60, -2, 35, -1.5f});
        if (whole(4) == 0) w.ground.push_back({std::nanf(""), 0, 1, 1});
        for (auto* list : {&w.ground, &w.hazards})
            for (size_t i = list->size(); i > 1; --i)
                std::swap((*list)[i - 1], (*list)[static_cast<size_t>(whole(static_cast<int>(i)))]);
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
        lanes.build(w);
        const int want = plainPlan(w, b, 1.0f / 60);
        ASSERT_EQ(AutoPlayer::planJump(lanes, b, 1.0f / 60), want) << "trial " << trial;
        ++plans[want < 0 ? -1 : want == 0 ? 0 : 1];
    }
    EXPECT_GE(plans[-1], 5);
    EXPECT_GE(plans[0], 5);
    EXPECT_GE(plans[1], 5);
}
