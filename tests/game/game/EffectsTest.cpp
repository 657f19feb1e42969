/*
 * Checks the parts of the game that react to the run without steering it: camera, scrolling
 * backdrop, particle helpers and draw order. Tests put objects into the scene supplied by the
 * shared fixture, advance it with frames() and then read the resulting state. Where a handler
 * matters by itself it is called directly, and log lines held in capture_ serve as evidence that a
 * move took place.
 */
#include <gtest/gtest.h>

#include "engine/physics/BoxCollider2D.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "src/game/BackGround.h"
#include "src/game/ConfigParticle.h"
#include "src/game/RunEffect.h"
#include "src/game/SetRenderQueue.h"
#include "tests/support/GameFixture.h"

using namespace vantrel;
using testsupport::GameTest;

class Effects : public GameTest {};

TEST_F(Effects, CameraFollowsAheadAndStopsAtDeath) {
    frames(1);
    engine::GameObject& cam = object("Main Camera");
    // Only x is set by hand here; with the bird at x 5 the camera is expected at 15, ten units
    // ahead.
    player().gameObject().setPosition({5, player().gameObject().position().y, 0});
    frames(1);
    EXPECT_EQ(cam.position(), engine::Vec3(15, -0.5f, -10));
    player().Status = PlayerStatus::Death;
    // The bird is moved far away in both axes, so a camera that still followed it would clearly
    // leave x 15.
    player().gameObject().setPosition({240, -30, 0});
    frames(1);
    EXPECT_EQ(cam.position(), engine::Vec3(15, -0.5f, -10));
}

TEST_F(Effects, BackgroundPanelMovesOnlyForTheRecycler) {
    frames(1);
    auto& panel = scene().createObject("Panel");
    panel.addComponent<engine::BoxCollider2D>().setSize({11, 40});
    auto& bg = panel.addComponent<BackGround>();
    auto other = [&](const std::string& name, const std::string& tag) {
        auto& o = scene().createObject(name);
        o.setTag(tag);
        return engine::Collision2D{engine::Ref<engine::GameObject>(&o), {}};
    };
    capture_.clear();
    // The object's name decides, not its tag: "Looper" tagged "BGLooper" leaves the panel at 0,
    // while the name "BGLooper" shifts it to 60.
    bg.onTriggerEnter2D(other("Looper", "BGLooper"));
    EXPECT_EQ(panel.position().x, 0);
    bg.onTriggerEnter2D(other("BGLooper", "Untagged"));
    EXPECT_EQ(panel.position().x, 60);
    EXPECT_EQ(capture_.count("Move Background"), 1u);
}

TEST_F(Effects, RecyclerMovesBackdropAndRoadAsTheRunGoes) {
    startRun();
    const int slots = generator().numRoadOnStage;
    capture_.clear();
    // At most 600 frames, ten seconds at 60 a second, and fewer if the bird hits something first.
    for (int i = 0; i < 600 && !player().isDead; ++i) {
        frames(1);
    }
    EXPECT_GE(capture_.count("Move Background"), 1u);
    EXPECT_GT(generator().numRoadOnStage, slots) << "passed chunks ask for new ones";
}

TEST_F(Effects, ParticleHelpersAndRenderQueue) {
    frames(1);
    auto& fx = scene().createObject("FX");
    fx.addComponent<engine::ParticleSystem>();
    auto& child = scene().createObject("Spark", &fx);
    child.addComponent<engine::ParticleSystem>();
    auto& run = fx.addComponent<RunEffect>();
    run.colors = {engine::Color(0.2f, 0.4f, 0.6f, 1)};
    run.particle = engine::Ref<engine::ParticleSystem>(fx.getComponent<engine::ParticleSystem>());
    auto& cfg = fx.addComponent<ConfigParticle>();
    cfg.destroyTime = 2.5f;
    engine::Ref<engine::GameObject> ref(&fx);
    frames(1);
    EXPECT_EQ(fx.getComponent<engine::ParticleSystem>()->renderer().sortingLayerName, "Foreground");
    EXPECT_EQ(child.getComponent<engine::ParticleSystem>()->renderer().sortingLayerName, "Foreground");
    EXPECT_EQ(run.particle->startColor, engine::Color(0.2f, 0.4f, 0.6f, 1));
    // 2.5 s is 150 frames. The frame above plus these 148 make 149, so the object still exists;
    // three more make 152 and it has gone.
    frames(148);
    EXPECT_TRUE(ref);
    frames(3);
    EXPECT_FALSE(ref) << "gone 2.5 s after it started";

    auto& a = scene().createObject("A").addComponent<engine::SpriteRenderer>();
    auto& b = scene().createObject("B").addComponent<engine::SpriteRenderer>();
    // Both sprites share one material, so a queue written into it for b would show up on a as
    // well.
    b.setSharedMaterial(a.sharedMaterial());
    b.gameObject().addComponent<SetRenderQueue>().renderQueue = 3100;
    auto& none = scene().createObject("None").addComponent<SetRenderQueue>();
    frames(1);
    EXPECT_EQ(b.renderQueue(), 3100);
    EXPECT_EQ(a.renderQueue(), 3000) << "the shared material keeps its queue";
    EXPECT_EQ(none.mMat, nullptr);
}
