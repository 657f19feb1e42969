// CPU particles: emission, bursts, lifetime, looping, space, and that they are simulated and
// drawn through the render phase.
#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSystem.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

// Sets up a camera that shows 19.2 units over 1920 pixels: 100 pixels a unit, with world (0, 0) at
// pixel (540, 960).
class ParticleTest : public testsupport::EngineTest {
protected:
    ParticleTest() {
        rs_ = &eng().addSystem(std::make_unique<RenderSystem>());
        auto& cam = scene().createObject("cam").addComponent<Camera>();
        cam.orthographicSize = 9.6f;
        cam.backgroundColor = Color::black();
    }

    // Still particles that never fade, so they can be found on screen.
    ParticleSystem& still(const char* name, float rate, std::vector<ParticleSystem::Burst> bursts = {}) {
        scene().beginLoad();  // settings first, as scene data would set them, then awake
        auto& ps = scene().createObject(name).addComponent<ParticleSystem>();
        ps.emissionRate = rate;
        ps.bursts = std::move(bursts);
        ps.startSpeed = 0;
        ps.startSize = 0.5f;
        ps.fadeOut = false;
        ps.startLifetime = 10;
        scene().endLoad();
        return ps;
    }

    // The engine owns the system; this pointer is only for reaching it.
    RenderSystem* rs_;
};

}  // namespace

TEST_F(ParticleTest, AwakeAddsTheRendererAndBurstsFireOncePerCycle) {
    // Particles live ten seconds here, so the count is simply the sum of the bursts fired so far.
    auto& ps = still("sparks", 0, {{0, 7}, {0.5f, 3}});
    EXPECT_NE(ps.gameObject().getComponent<ParticleSystemRenderer>(), nullptr);
    EXPECT_EQ(&ps.renderer(), ps.gameObject().getComponent<ParticleSystemRenderer>());
    frames(1);
    EXPECT_EQ(ps.particleCount(), 7);
    frames(24);  // t = 25/60 s
    EXPECT_EQ(ps.particleCount(), 7);
    frames(10);
    EXPECT_EQ(ps.particleCount(), 10);
    // Frame 65 is at 65/60 s: 7 + 3 from the first cycle and 7 from the second, whose half-second
    // burst is still to come. The duration is left at its default, and the test needs that cycle
    // to end between frames 35 and 65.
    frames(30);  // the next cycle has begun
    EXPECT_EQ(ps.particleCount(), 17);
}

TEST_F(ParticleTest, ParticlesExpireAfterTheirLifetimeAndThePoolCaps) {
    // The burst asks for 50, but maxParticles below allows 20, and the rest are dropped.
    auto& ps = still("puff", 0, {{0, 50}});
    ps.startLifetime = 0.5f;
    ps.loop = false;
    ps.maxParticles = 20;
    ps.awake();  // the pool is sized at awake
    ps.play();
    frames(1);
    EXPECT_EQ(ps.particleCount(), 20);
    frames(29);  // aged 29/60 s
    EXPECT_EQ(ps.particleCount(), 20);
    // The age is now 31/60 s, past the lifetime of 30/60. The frame where the two are equal is
    // stepped over, since rounding could decide it either way.
    frames(2);
    EXPECT_EQ(ps.particleCount(), 0);
}

TEST_F(ParticleTest, NonLoopingStopsEmittingAfterItsDuration) {
    auto& once = still("once", 30);
    once.loop = false;
    once.duration = 1;
    auto& forever = still("forever", 30);
    // A second and a half at 30 a second: 45 for the looping system, 30 for the one that stops
    // after its one second. None expires, so the counts are totals emitted.
    frames(90);
    EXPECT_FALSE(once.isPlaying());
    EXPECT_NEAR(once.particleCount(), 30, 1);
    EXPECT_TRUE(forever.isPlaying());
    EXPECT_NEAR(forever.particleCount(), 45, 1);
    forever.stop();
    // Half a second more would add 15 particles if stop() had not ended emission; those already
    // alive stay.
    frames(30);
    EXPECT_NEAR(forever.particleCount(), 45, 1);
}

TEST_F(ParticleTest, WorldSpaceParticlesStayWhereEmittedAndLocalOnesFollow) {
    auto& world = still("world", 0, {{0, 1}});
    auto& local = still("local", 0, {{0, 1}});
    local.worldSpace = false;
    world.gameObject().setPosition({-3, 0});
    local.gameObject().setPosition({3, 0});
    // Both bursts fire in this frame, at the first positions; the objects move only afterwards.
    frames(1);
    world.gameObject().setPosition({-3, 5});
    local.gameObject().setPosition({3, 5});
    frames(1);
    // World x -3 is column 540 - 300 = 240, and y 5 is row 960 + 500 = 1460.
    EXPECT_GT(rs_->pixelAt(240, 960).r, 0.9f);    // world: still at (-3, 0)
    EXPECT_LT(rs_->pixelAt(240, 1460).r, 0.01f);
    EXPECT_LT(rs_->pixelAt(840, 960).r, 0.01f);   // local: moved to (3, 5)
    EXPECT_GT(rs_->pixelAt(840, 1460).r, 0.9f);
}

TEST_F(ParticleTest, MotionGravityAndFadeFollowTheSettings) {
    auto& ps = still("shot", 0, {{0, 1}});
    ps.loop = false;
    ps.startSpeed = 2;
    ps.spreadDegrees = 0;
    ps.direction = {1, 0};
    ps.gravityModifier = 1;
    ps.fadeOut = true;
    ps.startLifetime = 2;
    ps.startColor = {1, 1, 1, 0.8f};
    frames(61);  // one second after the burst
    ASSERT_EQ(ps.particleCount(), 1);
    const auto& p = ps.particles()[0];
    // Speed 2 for one second along +x, with no spread to turn it aside.
    EXPECT_NEAR(p.pos.x, 2, 0.05);
    // Half of g times t squared is 4.905. The tolerance leaves room for stepping: moving in steps
    // of 1/60 s can be off by about 9.81 / 120 = 0.08.
    EXPECT_NEAR(p.pos.y, -9.81 / 2, 0.2);
    // Half of the two-second lifetime has passed, so half of the starting alpha 0.8 is left.
    EXPECT_NEAR(p.color.a, 0.4, 0.02);
}

TEST_F(ParticleTest, SimulatesWithRenderingOffButNotWhenTimeStands) {
    auto& ps = still("rain", 60);
    rs_->setEnabled(false);
    frames(30);
    EXPECT_NEAR(ps.particleCount(), 30, 1);
    // A time scale of 0 gives frames with no elapsed time; otherwise these 30 frames would add
    // another 30 particles.
    eng().time().timeScale = 0;
    frames(30);
    EXPECT_NEAR(ps.particleCount(), 30, 1);
}

TEST_F(ParticleTest, CopyGetsItsOwnPool) {
    auto& ps = still("orig", 0, {{0, 5}});
    frames(1);
    GameObject& copy = scene().instantiate(ps.gameObject());
    auto* cps = copy.getComponent<ParticleSystem>();
    ASSERT_NE(cps, nullptr);
    // The copy takes the settings but not the live particles; its own burst fires in the next
    // frame.
    EXPECT_EQ(cps->particleCount(), 0);
    EXPECT_NE(copy.getComponent<ParticleSystemRenderer>(), nullptr);
    frames(1);
    EXPECT_EQ(cps->particleCount(), 5);
    EXPECT_EQ(ps.particleCount(), 5);
    cps->clear();
    EXPECT_EQ(ps.particleCount(), 5);
    scene().destroyImmediate(ps.gameObject());
    frames(1);
    // The copy was cleared and its burst has already fired in this cycle, so anything but 0 would
    // mean it is tied to the original's pool.
    EXPECT_EQ(cps->particleCount(), 0);
}

// With nothing drawn the renderer no longer looks over the scene for its particle systems; the
// same systems must move all the same: ones that come alive, go inactive, are copied, destroyed
// or kept across loads on the way. Straight emission (no spread), so two builds of the scene
// emit alike whatever their random streams.
TEST_F(ParticleTest, UndrawnFramesMoveTheSameSystemsAsDrawnOnes) {
    // Builds the scene, runs 40 frames of the same events and returns, for each frame, the counts
    // and positions of the particles.
    auto play = [&](bool drawn) {
        rs_->setEnabled(drawn);
        scene().beginLoad();
        std::vector<ParticleSystem*> made;
        for (const char* name : {"steady", "late", "paused", "doomed", "kept"}) {
            GameObject& o = scene().createObject(name);
            auto& ps = o.addComponent<ParticleSystem>();
            ps.emissionRate = 20;
            ps.spreadDegrees = 0;
            ps.startSpeed = 1;
            ps.gravityModifier = 0.5f;
            made.push_back(&ps);
        }
        scene().createObject("holder").setActive(false);
        // Placed under an inactive parent before endLoad(), so this system does not come alive
        // until frame 10 takes it out.
        made[1]->gameObject().setParent(scene().find("holder"));
        scene().endLoad();
        scene().dontDestroyOnLoad(made[4]->gameObject());
        GameObject& paused = made[2]->gameObject();
        GameObject& doomed = made[3]->gameObject();
        GameObject* copy = nullptr;
        std::vector<std::vector<float>> seen;
        for (int f = 0; f < 40; ++f) {
            if (f == 5) copy = &scene().instantiate(made[0]->gameObject(), Vec3{2, 0, 0}, 0.0f);
            if (f == 10) made[1]->gameObject().setParent(nullptr);  // out of the inactive holder
            if (f == 15) paused.setActive(false);
            if (f == 25) paused.setActive(true);
            if (f == 20) scene().destroy(doomed);
            // The emitter moves each frame, so a particle's place also tells in which frame it was
            // emitted.
            made[0]->gameObject().setPosition({f * 0.1f, 0, 0});
            frames(1);
            std::vector<float> now;
            // made[3] is left out because its object is destroyed from frame 20 on and the pointer
            // must not be followed.
            for (ParticleSystem* ps :
                 {made[0], made[1], made[2], made[4], copy ? copy->getComponent<ParticleSystem>() : nullptr}) {
                if (!ps) continue;
                now.push_back(static_cast<float>(ps->particleCount()));
                for (int i = 0; i < ps->particleCount(); ++i) {
                    now.push_back(ps->particles()[static_cast<size_t>(i)].pos.x);
                    now.push_back(ps->particles()[static_cast<size_t>(i)].pos.y);
                }
            }
            seen.push_back(std::move(now));
        }
        scene().unload();
        // unload() spares this object, so it is removed by hand; otherwise it would still be there
        // in the second run.
        scene().destroyImmediate(made[4]->gameObject());
        return seen;
    };
    const auto drawn = play(true);
    const auto undrawn = play(false);
    ASSERT_EQ(drawn.size(), undrawn.size());
    // Exact equality is meant: both runs do the same arithmetic in the same order.
    for (size_t f = 0; f < drawn.size(); ++f) EXPECT_EQ(drawn[f], undrawn[f]) << "frame " << f;
}
