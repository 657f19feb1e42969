// CPU particles: emission, bursts, lifetime, looping, space, and that they are simulated and
// drawn through the render phase.
#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSystem.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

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

    RenderSystem* rs_;
};

}  // namespace

TEST_F(ParticleTest, AwakeAddsTheRendererAndBurstsFireOncePerCycle) {
    auto& ps = still("sparks", 0, {{0, 7}, {0.5f, 3}});
    EXPECT_NE(ps.gameObject().getComponent<ParticleSystemRenderer>(), nullptr);
    EXPECT_EQ(&ps.renderer(), ps.gameObject().getComponent<ParticleSystemRenderer>());
    frames(1);
    EXPECT_EQ(ps.particleCount(), 7);
    frames(24);  // t = 25/60 s
    EXPECT_EQ(ps.particleCount(), 7);
    frames(10);
    EXPECT_EQ(ps.particleCount(), 10);
    frames(30);  // the next cycle has begun
    EXPECT_EQ(ps.particleCount(), 17);
}

TEST_F(ParticleTest, ParticlesExpireAfterTheirLifetimeAndThePoolCaps) {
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
    frames(2);
    EXPECT_EQ(ps.particleCount(), 0);
}

TEST_F(ParticleTest, NonLoopingStopsEmittingAfterItsDuration) {
    auto& once = still("once", 30);
    once.loop = false;
    once.duration = 1;
    auto& forever = still("forever", 30);
    frames(90);
    EXPECT_FALSE(once.isPlaying());
    EXPECT_NEAR(once.particleCount(), 30, 1);
    EXPECT_TRUE(forever.isPlaying());
    EXPECT_NEAR(forever.particleCount(), 45, 1);
    forever.stop();
    frames(30);
    EXPECT_NEAR(forever.particleCount(), 45, 1);
}

TEST_F(ParticleTest, WorldSpaceParticlesStayWhereEmittedAndLocalOnesFollow) {
    auto& world = still("world", 0, {{0, 1}});
    auto& local = still("local", 0, {{0, 1}});
    local.worldSpace = false;
    world.gameObject().setPosition({-3, 0});
    local.gameObject().setPosition({3, 0});
    frames(1);
    world.gameObject().setPosition({-3, 5});
    local.gameObject().setPosition({3, 5});
    frames(1);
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
    EXPECT_NEAR(p.pos.x, 2, 0.05);
    EXPECT_NEAR(p.pos.y, -9.81 / 2, 0.2);
    EXPECT_NEAR(p.color.a, 0.4, 0.02);
}

TEST_F(ParticleTest, SimulatesWithRenderingOffButNotWhenTimeStands) {
    auto& ps = still("rain", 60);
    rs_->setEnabled(false);
    frames(30);
    EXPECT_NEAR(ps.particleCount(), 30, 1);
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
    EXPECT_EQ(cps->particleCount(), 0);
    EXPECT_NE(copy.getComponent<ParticleSystemRenderer>(), nullptr);
    frames(1);
    EXPECT_EQ(cps->particleCount(), 5);
    EXPECT_EQ(ps.particleCount(), 5);
    cps->clear();
    EXPECT_EQ(ps.particleCount(), 5);
    scene().destroyImmediate(ps.gameObject());
    frames(1);
    EXPECT_EQ(cps->particleCount(), 0);
}
