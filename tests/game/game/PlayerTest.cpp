/*
 * Tests how the bird jumps, dies, takes its colour and answers input. Jumps go through the
 * engine's input and whole frames, so ground contact, re-arming and timing take part. Deaths are
 * mostly made by calling the collision handlers with a contact built by hand, which fixes the tag
 * and the order of the calls. The canJump flag links the jump tests: a jump clears it and a
 * landing sets it again.
 */
#include <gtest/gtest.h>

#include "engine/physics/BoxCollider2D.h"
#include "src/core/TagDefine.h"
#include "tests/support/GameFixture.h"

using namespace vantrel;
using testsupport::GameTest;

namespace {
// Builds the argument a collision handler expects, with references to a new tagged object and to
// its box. The object stays in the scene after the call, which keeps both references usable.
engine::Collision2D contactWith(engine::Scene& scene, const std::string& tag) {
    auto& o = scene.createObject("Other");
    o.setTag(tag);
    auto& box = o.addComponent<engine::BoxCollider2D>();
    o.setActive(false);  // out of the physics world: only the handler sees it
    return {engine::Ref<engine::GameObject>(&o), engine::Ref<engine::Component>(&box)};
}
}  // namespace

class Player : public GameTest {};

TEST_F(Player, JumpsOncePerLandingAndOncePerPress) {
    startRun();
    frames(30);  // on the ground, re-armed by the road trigger
    ASSERT_TRUE(player().canJump);
    pressSpace();
    EXPECT_FALSE(player().canJump);
    EXPECT_FLOAT_EQ(player().rigid->velocity().y, static_cast<float>(player().jumpPower))
        << "the jump sets the vertical speed to exactly the jump power";
    EXPECT_FALSE(player().particle->gameObject().activeSelf()) << "the trail is off in the air";
    frames(3);
    // The rising speed is sampled in the air. A second jump would set it back to the full jump
    // power, above this value, so a lower reading afterwards proves the press was ignored.
    const float vy = player().rigid->velocity().y;
    pressSpace();  // a second tap in the air is ignored
    EXPECT_LT(player().rigid->velocity().y, vy);
    // One and a half seconds, enough for the bird to come down and touch the road again.
    frames(90);
    EXPECT_TRUE(player().canJump) << "landing re-arms the jump";
    EXPECT_TRUE(player().particle->gameObject().activeSelf()) << "touching a tile turns the trail back on";

    // Holding the pointer down gives one press.
    atNextFrame([](engine::Engine& e) { e.input().pressPointer({540, 960}); });
    EXPECT_FALSE(player().canJump);
    frames(90);
    EXPECT_TRUE(player().canJump);
    frames(5);
    EXPECT_TRUE(player().canJump) << "still held: no new press, no jump";
    eng().input().releasePointer({540, 960});
}

TEST_F(Player, JumpLeavesAPuffThatGoesAfterASecond) {
    startRun();
    frames(30);
    pressSpace();
    ASSERT_TRUE(player().tempParticle);
    engine::Ref<engine::ParticleSystem> puff = player().tempParticle;
    // The puff has no parent, so it is not carried along by the running bird.
    EXPECT_EQ(puff->gameObject().parent(), nullptr);
    EXPECT_FALSE(puff->loop);
    EXPECT_FLOAT_EQ(puff->startSize, 1.4f);
    // These 55 frames stay within the puff's one second, and the next ten take it to 65, past the
    // 60 that make up a second.
    frames(55);
    EXPECT_TRUE(puff);
    frames(10);
    EXPECT_FALSE(puff);
}

TEST_F(Player, OneDeathFromCollisionAndTriggerTogether) {
    startRun();
    // The jump power is fixed before the death; with 10 the test expects a knock-back of exactly 5
    // to the left and 4 up.
    player().jumpPower = 10;
    const auto spike = contactWith(scene(), TagDefine::Spike);
    capture_.clear();
    // The same spike arrives three times through two handlers with no frame between, so only state
    // set during the first call can stop a second death from being counted.
    player().onCollisionEnter2D(spike);
    player().onTriggerEnter2D(spike);
    player().onCollisionEnter2D(spike);
    EXPECT_EQ(capture_.count("Death"), 1u);
    EXPECT_EQ(capture_.countPrefix("Death: "), 1u);
    EXPECT_TRUE(player().soundPlayer->isPlaying());
    const auto v = player().rigid->velocity();
    EXPECT_FLOAT_EQ(v.x, -5.0f);
    EXPECT_FLOAT_EQ(v.y, 4.0f);
    EXPECT_EQ(player().particle->startColor, engine::Color(1, 1, 1, 0));
    // After death a tile still turns the trail on, with invisible particles.
    player().particle->gameObject().setActive(false);
    player().onCollisionEnter2D(contactWith(scene(), TagDefine::RoadElement));
    EXPECT_TRUE(player().particle->gameObject().activeSelf());
    EXPECT_EQ(player().particle->startColor.a, 0.0f);
    // A tag that only looks like the hazard is no hazard.
    EXPECT_EQ(capture_.count("Death"), 1u);
}

TEST_F(Player, TagsThatAreNotHazardsDoNothing) {
    startRun();
    // Some of these resemble the hazard's tag in wording or case, yet the comparison must be
    // exact. Each goes through both handlers, since either one can kill.
    for (const std::string tag : {"Spike", "roadspike", "ColorItem", "DeathTrigger", "Untagged"}) {
        player().onCollisionEnter2D(contactWith(scene(), tag));
        player().onTriggerEnter2D(contactWith(scene(), tag));
    }
    EXPECT_FALSE(player().isDead);
}

TEST_F(Player, ColourSetterPaintsBirdAndTrailAndSurvivesBadValues) {
    frames(1);
    player().CurrentRoadColor(RoadType::Orange);
    EXPECT_EQ(player().birdBack->color, flow().roadColor[3]);
    EXPECT_EQ(player().particle->startColor, flow().roadColor[3]);
    EXPECT_EQ(player().runColor, flow().roadColor[3]);
    const engine::Color frontBefore = player().birdFront->color;
    capture_.clear();
    // Black has no tint the bird can take. The road colour still changes to it, the failure is
    // logged once, and the sprite keeps the orange set before.
    player().CurrentRoadColor(RoadType::Black);
    EXPECT_EQ(player().currentRoadColor, RoadType::Black);
    EXPECT_EQ(player().birdBack->color, flow().roadColor[3]) << "the old tint stays";
    EXPECT_EQ(capture_.countPrefix("Set Bird Color error: "), 1u);
    EXPECT_EQ(player().birdFront->color, frontBefore) << "the front layer is never tinted";
}

TEST_F(Player, NoScoreOrMovementAfterDeath) {
    startRun();
    // More than a second of play, so scoring is already under way when the bird dies.
    frames(70);
    player().onTriggerEnter2D(contactWith(scene(), TagDefine::Spike));
    const int score = flow().score;
    // Three seconds would bring further points if the score still counted after death.
    frames(180);
    EXPECT_EQ(flow().score, score);
}

TEST_F(Player, SpaceEnterATapAndTheControllersSouthButtonJumpAndNoOtherButtonDoes) {
    struct Press {
        const char* what;
        // Feeds one press and its release into the input. Both happen before the same frame, so
        // even a press that short must be noticed.
        std::function<void(engine::Input&)> feed;
        bool jumps;
    };
    const Press presses[] = {
        {"space", [](engine::Input& in) { in.pressKey(engine::Key::Space); in.releaseKey(engine::Key::Space); }, true},
        {"tap", [](engine::Input& in) { in.pressPointer({540, 960}); in.releasePointer({540, 960}); }, true},
        {"south button",
         [](engine::Input& in) { in.pressPadButton(engine::PadButton::South); in.releasePadButton(engine::PadButton::South); },
         true},
        {"east button",
         [](engine::Input& in) { in.pressPadButton(engine::PadButton::East); in.releasePadButton(engine::PadButton::East); },
         false},
        {"enter", [](engine::Input& in) { in.pressKey(engine::Key::Enter); in.releaseKey(engine::Key::Enter); }, true},
        {"escape", [](engine::Input& in) { in.pressKey(engine::Key::Escape); in.releaseKey(engine::Key::Escape); }, false},
        {"up", [](engine::Input& in) { in.pressKey(engine::Key::Up); in.releaseKey(engine::Key::Up); }, false},
    };
    startRun();
    for (const Press& p : presses) {
        // Names the row in a failure message, as all rows share the checks below.
        SCOPED_TRACE(p.what);
        // The previous row may have left the bird in the air, where the next press would be
        // ignored whatever the button.
        frames(90);  // landed and re-armed
        ASSERT_TRUE(player().canJump);
        atNextFrame([&](engine::Engine& e) { p.feed(e.input()); });
        // A jump clears canJump, so the flag turned round says whether this press caused one.
        EXPECT_EQ(!player().canJump, p.jumps);
    }
}
