#include "src/automation/AutoPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Engine.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "src/automation/ScriptRunner.h"
#include "src/core/TagDefine.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"

namespace vantrel {

namespace {

constexpr int kMaxDelay = 40;      // frames of waiting considered before a jump
constexpr int kMaxFlight = 150;    // frames simulated for one jump
constexpr int kRunway = 45;        // frames of safe running that count as "safe for now"
constexpr float kMargin = 0.06f;   // extra clearance the bot keeps around hazards
constexpr float kFoothold = 0.3f;  // overlap with a tile that really carries the bird (corners are cut)

bool overlaps(const AutoPlayer::Box& a, const AutoPlayer::Box& b) {
    return a.x0 < b.x1 && a.x1 > b.x0 && a.y0 < b.y1 && a.y1 > b.y0;
}

// More than any test below allows around the bird's box (kMargin), and than float rounding: a
// box that far from the bird cannot pass any of them.
constexpr float kSlack = 0.25f;

struct Sim {
    const AutoPlayer::Lanes& w;
    AutoPlayer::Body b;
    float dt;
    bool dead = false;
    // Per lane, the first box whose reach gets to the bird (none before it can touch it), as
    // found for the bird's left edge `from`.
    struct Cursor {
        size_t first = 0;
        float from = -std::numeric_limits<float>::infinity();
    };
    Cursor ground, hazards;

    Sim(const AutoPlayer::Lanes& world, const AutoPlayer::Body& body, float step) : w(world), b(body), dt(step) {}

    AutoPlayer::Box box(float m = 0) const { return {b.x - b.halfW - m, b.y - b.halfH - m, b.x + b.halfW + m, b.y + b.halfH + m}; }

    // Calls test(box, place in the world's list) for the boxes of `lane` that can touch the
    // bird, until one returns true; the bird only runs one way, so `first` mostly stays put.
    template <class Test>
    bool any(const AutoPlayer::Lane& lane, Cursor& at, Test test) const {
        const float from = b.x - b.halfW - kSlack, to = b.x + b.halfW + kSlack;
        const size_t n = lane.boxes.size();
        size_t first = at.first;
        if (!(from >= at.from))  // moved left (or lost its way): look back as well
            while (first > 0 && !(lane.reach[first - 1] < from)) --first;
        while (first < n && lane.reach[first] < from) ++first;
        at = {first, from};
        for (size_t i = first; i < n && lane.boxes[i].x0 <= to; ++i)
            if (lane.boxes[i].x1 >= from && test(lane.boxes[i], lane.rank[i])) return true;
        return false;
    }

    bool supported() {
        const float bottom = b.y - b.halfH;
        return any(w.ground, ground, [&](const AutoPlayer::Box& g, uint32_t) {
            return b.x + b.halfW > g.x0 + 0.01f && b.x - b.halfW < g.x1 - 0.01f && std::fabs(g.y1 - bottom) < 0.08f;
        });
    }

    // One physics step as the engine takes it: velocity first, then position.
    void step() {
        if (b.grounded && !supported()) b.grounded = false;
        const float oldBottom = b.y - b.halfH;
        if (!b.grounded) {
            b.vy += b.gravity * dt;
            b.y += b.vy * dt;
        }
        b.x += b.vx * dt;
        if (!b.grounded && b.vy <= 0) {
            // Of the tiles that would catch the bird, the first in the world's list does.
            const float bottom = b.y - b.halfH;
            const AutoPlayer::Box* landing = nullptr;
            uint32_t landingRank = 0;
            any(w.ground, ground, [&](const AutoPlayer::Box& g, uint32_t rank) {
                if ((!landing || rank < landingRank) && b.x + b.halfW > g.x0 + kFoothold &&
                    b.x - b.halfW < g.x1 - kFoothold && oldBottom >= g.y1 - 0.05f && bottom <= g.y1) {
                    landing = &g;
                    landingRank = rank;
                }
                return false;
            });
            if (landing) {
                b.y = landing->y1 + b.halfH;
                b.vy = 0;
                b.grounded = true;
            }
        }
        const AutoPlayer::Box me = box(kMargin);
        if (any(w.hazards, hazards, [&](const AutoPlayer::Box& h, uint32_t) { return overlaps(me, h); })) dead = true;
        // Running into the side of a tile stops the bird over a gap: count it as lost.
        const AutoPlayer::Box body = box(-0.1f);
        if (any(w.ground, ground, [&](const AutoPlayer::Box& g, uint32_t) { return overlaps(body, g); })) dead = true;
        if (b.y < -40) dead = true;
    }
};

// Frames of running (no jump) that stay safe, up to `limit`. `states[k]` is then the bird after
// k frames of it, for k from 0 (the start) to the frames returned: a jump after k frames of
// running starts from there, as it would after running those frames again.
int safeRun(const AutoPlayer::Lanes& w, AutoPlayer::Body b, float dt, int limit, AutoPlayer::Body* states) {
    Sim s(w, b, dt);
    states[0] = b;
    for (int i = 0; i < limit; ++i) {
        s.step();
        if (s.dead || !s.b.grounded) return i;
        states[i + 1] = s.b;
    }
    return limit;
}

// Score of a jump from `b`, reached after `delay` frames of safe running: negative when it loses.
// A score no higher than `bar` loses to one found before: a second jump after the landing is
// tried only when it could lift the score above both the landing's runway and `bar`.
float jumpScore(const AutoPlayer::Lanes& w, AutoPlayer::Body b, float dt, int delay, float bar) {
    Sim s(w, b, dt);
    s.b.vy = s.b.jump;
    s.b.grounded = false;
    for (int i = 0; i < kMaxFlight; ++i) {
        s.step();
        if (s.dead) return -1;
        if (s.b.grounded) {
            // Prefer landings that leave room to run (or to jump again) afterwards.
            AutoPlayer::Body after[kRunway + 1];
            const int runway = safeRun(w, s.b, dt, kRunway, after);
            float best = static_cast<float>(runway);
            const float again = kRunway * 0.8f;  // what a landing that allows a second jump counts as
            if (runway < kRunway && best < again && again - 0.02f * static_cast<float>(delay) > bar)
                for (int d = 0; d <= runway && d < 20; d += 2) {
                    Sim t(w, after[d], dt);
                    bool ok = true;
                    t.b.vy = t.b.jump;
                    t.b.grounded = false;
                    for (int k = 0; k < kMaxFlight && ok; ++k) {
                        t.step();
                        if (t.dead) ok = false;
                        else if (t.b.grounded) break;
                    }
                    if (ok && t.b.grounded) {
                        best = std::max(best, again);
                        break;
                    }
                }
            return best - 0.02f * static_cast<float>(delay);
        }
    }
    return -1;
}

}  // namespace

int AutoPlayer::planJump(const Lanes& world, const Body& body, float dt) {
    if (!body.grounded) return -1;
    AutoPlayer::Body states[kRunway + 1];
    const int run = safeRun(world, body, dt, kRunway, states);
    if (run >= kRunway) return -1;  // nothing to clear yet
    // When waiting would be too late, jump now whatever the score.
    if (run <= 1) return 0;
    float best = -2;
    int bestDelay = 0;
    for (int d = 0; d <= std::min(run, kMaxDelay); ++d) {
        // No jump after d frames scores more than a whole runway less its delay, and that only
        // falls with d: once the best gets there, no later jump can beat it.
        if (best >= static_cast<float>(kRunway) - 0.02f * static_cast<float>(d)) break;
        const float s = jumpScore(world, states[d], dt, d, best);
        if (s > best) {
            best = s;
            bestDelay = d;
        }
    }
    return bestDelay;
}
bool AutoPlayer::shouldJump(const World& world, const Body& body, float dt) {
    Lanes lanes;
    lanes.build(world);
    return planJump(lanes, body, dt) == 0;
}

void AutoPlayer::Lane::build(const std::vector<Box>& list) {
    rank.clear();
    for (uint32_t i = 0; i < list.size(); ++i) {
        const Box& b = list[i];
        if (!std::isnan(b.x0) && !std::isnan(b.y0) && !std::isnan(b.x1) && !std::isnan(b.y1)) rank.push_back(i);
    }
    std::sort(rank.begin(), rank.end(), [&](uint32_t a, uint32_t c) {
        return list[a].x0 < list[c].x0 || (list[a].x0 == list[c].x0 && a < c);
    });
    boxes.clear();
    reach.clear();
    float far = -std::numeric_limits<float>::infinity();
    for (uint32_t i : rank) {
        boxes.push_back(list[i]);
        far = std::max(far, list[i].x1);
        reach.push_back(far);
    }
}

void AutoPlayer::collect(engine::Engine& engine, World& world) const {
    world.ground.clear();
    world.hazards.clear();
    GameContainer* gc = GameContainer::Stored();
    if (!gc || !gc->roadHolder) return;
    const float px = GameContainer::player ? GameContainer::player->gameObject().position().x : 0;
    auto add = [&](engine::GameObject& o) {
        auto* c = o.getComponent<engine::BoxCollider2D>();
        if (!c || !o.activeInHierarchy()) return;
        const engine::Vec3 p = o.position();
        const engine::Vec3 s = o.lossyScale();
        const float cx = p.x + c->offset().x * s.x, cy = p.y + c->offset().y * s.y;
        const float hw = std::fabs(c->size().x * s.x) / 2, hh = std::fabs(c->size().y * s.y) / 2;
        if (cx + hw < px - 2 || cx - hw > px + 30) return;
        const Box b{cx - hw, cy - hh, cx + hw, cy + hh};
        if (o.tag() == TagDefine::Spike) world.hazards.push_back(b);
        else if (o.tag() == TagDefine::RoadElement && !c->isTrigger()) world.ground.push_back(b);
    };
    engine::GameObject& holder = *gc->roadHolder;
    for (size_t i = 0; i < holder.childCount(); ++i) {
        engine::GameObject& chunk = *holder.child(i);
        for (size_t k = 0; k < chunk.childCount(); ++k) add(*chunk.child(k));
    }
    (void)engine;
}

bool AutoPlayer::tapPlay(engine::Engine& engine) const {
    if (engine.time().frameCount < start_.notBefore) return false;
    if (start_.by == Start::By::Click) return clickObject(engine, "taptoplay");
    // The south button clicks the topmost button marked for it: play, while nothing covers it.
    if (!findByPath(engine.scene(), "taptoplay")) return false;
    engine.input().pressPadButton(engine::PadButton::South);
    engine.input().releasePadButton(engine::PadButton::South);
    return true;
}

void AutoPlayer::beforeFrame(engine::Engine& engine) {
    ColorPlayer* p = GameContainer::player.tryGet();
    if (!p) return;
    if (p->Status == PlayerStatus::Ready) {
        wasDead_ = false;
        if (tapPlay(engine)) ++stats_.runs;
        return;
    }
    if (p->Status == PlayerStatus::Death) {
        if (!wasDead_) {
            wasDead_ = true;
            ++stats_.deaths;
            GameContainer* gc = GameContainer::Stored();
            stats_.scores.push_back(gc ? gc->score : 0);
        }
        // What comes up over the game-over card takes the presses first: an interstitial (which
        // covers everything), then the top five. Close them, as a player would.
        if (!clickObject(engine, "AdClose") && !clickObject(engine, "HighscoreDeathPanel/bgBtn"))
            clickObject(engine, "retryBtn");
        return;
    }
    auto press = [&] {
        engine.input().pressKey(engine::Key::Space);
        engine.input().releaseKey(engine::Key::Space);
    };
    if (!p->canJump) {
        jumpIn_ = -1;
        idle_ = 0;
        return;
    }
    if (jumpIn_ > 0 && --jumpIn_ == 0) {
        jumpIn_ = -1;
        press();
        return;
    }
    if (jumpIn_ > 0) return;
    if (idle_ > 0) {
        --idle_;
        return;
    }
    // The bird falls by the gravity the scene gave the world; without a world nothing falls
    // and there is no jump to plan.
    const engine::Physics2D* physics = engine::Physics2D::get();
    if (!physics) return;
    collect(engine, world_);
    const engine::Vec3 pos = p->gameObject().position();
    const engine::Vec2 v = p->rigid->velocity();
    auto* box = p->gameObject().getComponent<engine::BoxCollider2D>();
    const engine::Vec2 size = box ? box->size() : engine::Vec2{1, 1};
    const float g = physics->gravity().y * p->rigid->gravityScale();
    Body b{pos.x, pos.y, p->speed, v.y, size.x / 2, size.y / 2, g, static_cast<float>(p->jumpPower), false};
    lanes_.build(world_);
    // On the ground means resting on a tile, not merely at the top of an arc.
    b.grounded = std::fabs(v.y) < 0.05f && Sim(lanes_, b, engine.time().fixedDeltaTime).supported();
    const int plan = planJump(lanes_, b, engine.time().fixedDeltaTime);
    if (plan == 0) press();
    else if (plan > 0) jumpIn_ = plan;
    else idle_ = b.grounded ? 4 : 0;  // the road ahead is clear for longer than that
}

}  // namespace vantrel
