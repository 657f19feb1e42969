#include "src/automation/AutoPlayer.h"

#include <algorithm>
#include <cmath>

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

struct Sim {
    const AutoPlayer::World& w;
    AutoPlayer::Body b;
    float dt;
    bool dead = false;

    AutoPlayer::Box box(float m = 0) const { return {b.x - b.halfW - m, b.y - b.halfH - m, b.x + b.halfW + m, b.y + b.halfH + m}; }

    bool supported() const {
        const float bottom = b.y - b.halfH;
        for (const auto& g : w.ground)
            if (b.x + b.halfW > g.x0 + 0.01f && b.x - b.halfW < g.x1 - 0.01f && std::fabs(g.y1 - bottom) < 0.08f) return true;
        return false;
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
            const float bottom = b.y - b.halfH;
            for (const auto& g : w.ground)
                if (b.x + b.halfW > g.x0 + kFoothold && b.x - b.halfW < g.x1 - kFoothold && oldBottom >= g.y1 - 0.05f &&
                    bottom <= g.y1) {
                    b.y = g.y1 + b.halfH;
                    b.vy = 0;
                    b.grounded = true;
                    break;
                }
        }
        const AutoPlayer::Box me = box(kMargin);
        for (const auto& h : w.hazards)
            if (overlaps(me, h)) dead = true;
        // Running into the side of a tile stops the bird over a gap: count it as lost.
        const AutoPlayer::Box body = box(-0.1f);
        for (const auto& g : w.ground)
            if (overlaps(body, g)) dead = true;
        if (b.y < -40) dead = true;
    }
};

// Frames of running (no jump) that stay safe, up to `limit`.
int safeRun(const AutoPlayer::World& w, AutoPlayer::Body b, float dt, int limit) {
    Sim s{w, b, dt};
    for (int i = 0; i < limit; ++i) {
        s.step();
        if (s.dead || !s.b.grounded) return i;
    }
    return limit;
}

// Score of a jump taken after `delay` frames of running: negative when it loses.
float jumpScore(const AutoPlayer::World& w, AutoPlayer::Body b, float dt, int delay) {
    Sim s{w, b, dt};
    for (int i = 0; i < delay; ++i) {
        s.step();
        if (s.dead || !s.b.grounded) return -1;
    }
    s.b.vy = s.b.jump;
    s.b.grounded = false;
    for (int i = 0; i < kMaxFlight; ++i) {
        s.step();
        if (s.dead) return -1;
        if (s.b.grounded) {
            // Prefer landings that leave room to run (or to jump again) afterwards.
            const int runway = safeRun(w, s.b, dt, kRunway);
            float best = static_cast<float>(runway);
            if (runway < kRunway)
                for (int d = 0; d <= runway && d < 20; d += 2) {
                    Sim t{w, s.b, dt};
                    bool ok = true;
                    for (int k = 0; k < d && ok; ++k) {
                        t.step();
                        ok = !t.dead && t.b.grounded;
                    }
                    if (!ok) break;
                    t.b.vy = t.b.jump;
                    t.b.grounded = false;
                    for (int k = 0; k < kMaxFlight && ok; ++k) {
                        t.step();
                        if (t.dead) ok = false;
                        else if (t.b.grounded) break;
                    }
                    if (ok && t.b.grounded) {
                        best = std::max(best, kRunway * 0.8f);
                        break;
                    }
                }
            return best - 0.02f * static_cast<float>(delay);
        }
    }
    return -1;
}

}  // namespace

namespace {
// Frames to wait before jumping (0: now), or -1 when nothing needs clearing yet.
int planJump(const AutoPlayer::World& world, const AutoPlayer::Body& body, float dt) {
    if (!body.grounded) return -1;
    const int run = safeRun(world, body, dt, kRunway);
    if (run >= kRunway) return -1;  // nothing to clear yet
    float best = -2;
    int bestDelay = 0;
    for (int d = 0; d <= std::min(run, kMaxDelay); ++d) {
        const float s = jumpScore(world, body, dt, d);
        if (s > best) {
            best = s;
            bestDelay = d;
        }
    }
    // When waiting would be too late, jump now whatever the score.
    return run <= 1 ? 0 : bestDelay;
}
}  // namespace

bool AutoPlayer::shouldJump(const World& world, const Body& body, float dt) { return planJump(world, body, dt) == 0; }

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
    // On the ground means resting on a tile, not merely at the top of an arc.
    b.grounded = std::fabs(v.y) < 0.05f && Sim{world_, b, engine.time().fixedDeltaTime}.supported();
    const int plan = planJump(world_, b, engine.time().fixedDeltaTime);
    if (plan == 0) press();
    else if (plan > 0) jumpIn_ = plan;
    else idle_ = b.grounded ? 4 : 0;  // the road ahead is clear for longer than that
}

}  // namespace vantrel
