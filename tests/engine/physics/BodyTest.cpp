// Bodies and the world: stepping, motion, constraints, activation, following objects, unloads.
#include <gmock/gmock.h>

#include "tests/engine/physics/PhysicsFixture.h"

using namespace engine;
using physicstest::PhysicsTest;
using physicstest::Recorder;
using ::testing::ElementsAre;

namespace {

class Stepping : public PhysicsTest {};

TEST_F(Stepping, TimeScaleChangesTheNumberOfStepsNeverTheirSize) {
    // Nothing lies below the ball, so it goes on falling through all the cases.
    auto& ball = dynamicBox("Ball", {0, 100});
    struct Case {
        float scale;
        int frames;
        int steps;
    };
    // One frame at scale 1 is one step. At 0.25 twelve frames add up to 3 steps, so most frames
    // run none; at 20 each frame would ask for 20 steps and gets 8, which makes 24 in three
    // frames.
    const Case cases[] = {
        {1.0f, 12, 12}, {0.0f, 12, 0}, {2.0f, 12, 24}, {0.5f, 12, 6}, {0.25f, 12, 3}, {20.0f, 3, 24} /* capped at 8 */,
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scale);
        eng().time().timeScale = k.scale;
        // Taken anew for each case, because the ball keeps the height and speed the last case left
        // it with.
        const float y0 = ball.position().y;
        int steps = 0;
        for (int i = 0; i < k.frames; ++i) {
            frames(1);
            steps += physics().stepsLastFrame();
            EXPECT_LE(physics().stepsLastFrame(), 8);
        }
        EXPECT_EQ(steps, k.steps);
        if (k.steps == 0) {
            EXPECT_EQ(ball.position().y, y0) << "time scale 0 stops physics";
        } else {
            EXPECT_LT(ball.position().y, y0);
        }
    }
}

TEST_F(Stepping, SameFallForAnyTimeScaleOverTheSameGameTime) {
    // Steps are always 1/60 s of game time, so one second of game time is the same fall.
    auto& a = dynamicBox("A", {0, 50});
    auto& b = dynamicBox("B", {10, 50});
    b.getComponent<Rigidbody2D>()->setGravityScale(0);
    eng().time().timeScale = 2.0f;
    // 30 frames at double speed are 60 steps, as many as the 60 frames at normal speed below.
    frames(30);
    const float fastA = a.position().y;
    EXPECT_EQ(b.position().y, 50.0f) << "gravity scale 0 does not fall";
    eng().time().timeScale = 1.0f;
    a.setPosition({0, 50, 0});
    // The speed has to be reset along with the place; otherwise the second fall would start at the
    // roughly 9.81 units per second reached in the first.
    a.getComponent<Rigidbody2D>()->setVelocity({0, 0});
    frames(60);
    EXPECT_NEAR(a.position().y, fastA, 1e-4f);
    // Stepping does not give the exact 4.905 units: the speed is raised before each move, so 60
    // steps fall about 4.987. The tolerance of 0.1 covers that difference.
    EXPECT_NEAR(fastA, 50.0f - 0.5f * 9.81f, 0.1f);
}

class Motion : public PhysicsTest {};

TEST_F(Motion, VelocitySetBeforeOrAfterTheBodyExistsMovesIt) {
    auto& ship = scene().createObject("Ship");
    auto& rb = ship.addComponent<Rigidbody2D>();
    rb.setGravityScale(0);
    rb.setVelocity({3, -1});
    // The value reads back at once, before there is a collider and before any step has run.
    EXPECT_EQ(rb.velocity(), Vec2(3, -1));
    ship.addComponent<BoxCollider2D>();
    frames(60);
    EXPECT_NEAR(ship.position().x, 3.0f, 1e-3f);
    EXPECT_NEAR(ship.position().y, -1.0f, 1e-3f);
    rb.setVelocity({0, 2});
    EXPECT_EQ(rb.velocity(), Vec2(0, 2));
    frames(30);
    // Half a second at 2 units per second lifts the ship by 1, from -1 back to 0.
    EXPECT_NEAR(ship.position().y, 0.0f, 1e-3f);

    // Not created yet (inactive object): kept and applied on activation.
    auto& later = scene().createObject("Later");
    later.setActive(false);
    auto& rb2 = later.addComponent<Rigidbody2D>();
    rb2.setGravityScale(0);
    rb2.setVelocity({-6, 0});
    later.setActive(true);
    frames(30);
    EXPECT_NEAR(later.position().x, -3.0f, 1e-3f);
}

TEST_F(Motion, FreezeRotationHoldsAgainstTorqueAndRemovingConstraintsLetsItSpin) {
    auto& top = dynamicBox("Top", {0, 0});
    auto& rb = *top.getComponent<Rigidbody2D>();
    rb.setGravityScale(0);
    rb.setFreezeRotation(true);
    EXPECT_TRUE(rb.freezeRotation());
    frames(1);
    rb.addTorqueImpulse(1.0f);
    rb.setAngularVelocity(90);
    frames(10);
    // Exactly zero, not nearly: neither the impulse nor the speed set directly may leave a trace
    // while the rotation is frozen.
    EXPECT_EQ(rb.angularVelocity(), 0.0f);
    EXPECT_EQ(top.rotation(), 0.0f);

    rb.removeAllConstraints();
    EXPECT_EQ(rb.constraints(), ConstraintNone);
    // A unit box of mass 1 has inertia 1/6: an impulse of 1 gives 6 rad/s, counter-clockwise.
    rb.addTorqueImpulse(1.0f);
    EXPECT_NEAR(rb.angularVelocity(), radToDeg(6.0f), 0.01f);
    frames(1);
    // One step of 1/60 s at 6 rad/s turns the box by 0.1 rad, about 5.73 degrees.
    EXPECT_NEAR(top.rotation(), radToDeg(6.0f) / 60.0f, 0.01f);

    // Twice the mass, twice the inertia: half the spin for the same impulse.
    rb.setAngularVelocity(0);
    rb.setMass(2);
    rb.addTorqueImpulse(1.0f);
    EXPECT_NEAR(rb.angularVelocity(), radToDeg(3.0f), 0.01f);
    // Impulses add up. The inertia is now 1/3, so -2 changes the spin by -6 rad/s and takes it
    // from 3 to -3.
    rb.addTorqueImpulse(-2.0f);
    EXPECT_NEAR(rb.angularVelocity(), -radToDeg(3.0f), 0.01f) << "negative is clockwise";
}

TEST_F(Motion, FrozenPositionAxisStaysPut) {
    auto& slider = dynamicBox("Slider", {2, 5});
    auto& rb = *slider.getComponent<Rigidbody2D>();
    // Constraints are bits and can be combined. Were x free, the speed of 4 would carry the slider
    // 2 units in these 30 frames.
    rb.setConstraints(FreezePositionX | FreezeRotation);
    rb.setVelocity({4, 0});
    frames(30);
    EXPECT_EQ(slider.position().x, 2.0f);
    EXPECT_LT(slider.position().y, 5.0f) << "y is free";
}

TEST_F(Motion, KinematicBodyIgnoresGravityAndPushesDynamicOnes) {
    auto& lift = box("Lift", {0, 0}, {4, 0.5f});
    lift.addComponent<Rigidbody2D>().setBodyType(BodyType::Kinematic);
    // The lift's top is at 0.25 and the crate is 1 high, so at 0.75 it starts out just resting on
    // the lift.
    auto& crate = dynamicBox("Crate", {0, 0.75f});
    listen(crate);
    frames(30);
    EXPECT_EQ(lift.position().y, 0.0f);
    for (int i = 0; i < 30; ++i) {
        // 30 moves of 0.05 raise the lift by 1.5, which takes the crate from 0.75 to about 2.25.
        // The steps are small enough to push it instead of jumping through it.
        lift.setPosition(lift.position() + Vec3{0, 0.05f, 0});
        frames(1);
    }
    EXPECT_GT(crate.position().y, 2.0f) << "carried up by the lift";
    // One entry for the whole ride: a contact that lasts is reported when it begins, not on every
    // step.
    EXPECT_EQ(journal_.count("Crate:collision:Lift"), 1u);
}

// ---------------------------------------------------------------------------------------------

class Activation : public PhysicsTest {};

TEST_F(Activation, InactiveBodyNeitherFallsNorCollidesAndReentersTriggersOnActivation) {
    box("Floor", {0, 0}, {10, 1});
    // The zone reaches from y 0 to 4, so the crate at 3 is inside it from the start and still
    // inside when it lies on the floor.
    auto& zone = trigger("Zone", {0, 2}, {4, 4});
    listen(zone);
    auto& crate = dynamicBox("Crate", {0, 3});
    listen(crate);
    crate.setActive(false);
    frames(1);
    journal_.entries.clear();  // created active: it may have met the zone on the first step

    frames(60);
    EXPECT_EQ(crate.position().y, 3.0f);
    EXPECT_TRUE(heard().empty());

    crate.setActive(true);
    frames(120);
    // The crate is in the zone on the first step and both sides hear of it; the floor comes later,
    // after the fall. The floor is not listened to, so it has no entry of its own.
    EXPECT_THAT(heard(), ElementsAre("Crate:trigger:Zone", "Zone:trigger:Crate", "Crate:collision:Floor"));
    // The floor's top is at 0.5 and half the crate is another 0.5.
    EXPECT_NEAR(crate.position().y, 1.0f, 0.03f);

    // Still inside the zone: parking and unparking meets it (and the floor) again.
    crate.setActive(false);
    frames(5);
    crate.setActive(true);
    frames(5);
    // The journal was last cleared before the first activation, so each count is one meeting from
    // then and one from now.
    EXPECT_EQ(journal_.count("Crate:trigger:Zone"), 2u);
    EXPECT_EQ(journal_.count("Zone:trigger:Crate"), 2u);
    EXPECT_EQ(journal_.count("Crate:collision:Floor"), 2u);
}

TEST_F(Activation, InactiveStaticColliderLetsBodiesThroughAndTriggerReentersWhenActivated) {
    auto& floor = box("Floor", {0, 0}, {10, 1});
    auto& zone = trigger("Zone", {20, 0}, {4, 4});
    listen(zone);
    auto& crate = dynamicBox("Crate", {0, 2});
    floor.setActive(false);
    frames(60);
    EXPECT_LT(crate.position().y, 0.0f) << "fell through the inactive floor";

    // A trigger that wakes up around a resting body: it is entered.
    auto& sitter = dynamicBox("Sitter", {20, 0});
    // Without gravity the sitter stays in the middle of the zone, so only the zone's own switching
    // can cause a second entry.
    sitter.getComponent<Rigidbody2D>()->setGravityScale(0);
    frames(2);
    EXPECT_EQ(journal_.count("Zone:trigger:Sitter"), 1u);
    zone.setActive(false);
    frames(2);
    zone.setActive(true);
    frames(2);
    EXPECT_EQ(journal_.count("Zone:trigger:Sitter"), 2u);
}

// ---------------------------------------------------------------------------------------------

class Following : public PhysicsTest {};

TEST_F(Following, ReparentingAChunkMovesItsStaticColliders) {
    auto& holder = scene().createObject("Holder");
    holder.setPosition({100, 0, 0});
    auto& road = scene().createObject("Road");
    road.setPosition({0, -1, 0});
    auto& chunk = scene().createObject("Chunk", &holder);
    chunk.setLocalPosition({0, 0, 0});
    // The place given is in world units, so at x 100 the tile sits on the chunk's origin and goes
    // wherever the chunk goes.
    auto& tile = box("Tile", {100, 0}, {2, 1}, &chunk);
    auto& crate = dynamicBox("Crate", {0, 3});
    crate.getComponent<Rigidbody2D>()->setGravityScale(0);
    listen(crate);
    frames(2);

    // With false the chunk keeps its local place instead of its world one: local (0, 0) under the
    // road becomes (0, -1) in the world.
    chunk.setParent(&road, false);  // laid on the road at its slot: now under the crate
    frames(1);
    // Gravity comes on only now, so the crate did not fall past y -1 before the tile was there.
    crate.getComponent<Rigidbody2D>()->setGravityScale(1);
    frames(90);
    EXPECT_THAT(heard(), ElementsAre("Crate:collision:Tile"));
    EXPECT_NEAR(tile.position().x, 0.0f, 1e-5f);
    EXPECT_NEAR(crate.position().y, -1.0f + 0.5f + 0.5f, 0.03f) << "rests on the tile's new place";

    // Laid at the next slot: the crate falls off.
    chunk.setLocalPosition({5, 0, 0});
    // The tile, 2 wide, now covers x from 4 to 6, and the crate at x 0 has nothing under it.
    frames(60);
    EXPECT_LT(crate.position().y, -1.0f);
}

TEST_F(Following, ColliderSizeAndOffsetFollowTheObjectsWorldScale) {
    auto& parent = scene().createObject("Scaled");
    parent.setLocalScale({4, 2, 1});
    auto& floor = scene().createObject("Floor", &parent);
    auto& c = floor.addComponent<BoxCollider2D>();
    // Under the scale (4, 2) this is 4 wide and 1 high, and the offset becomes 0.5. Size and
    // offset must both be scaled for the top to come out at 1.0.
    c.setSize({1, 0.5f});
    c.setOffset({0, 0.25f});  // top at 0.5 local: 1.0 in the world
    auto& crate = dynamicBox("Crate", {1.5f, 3});  // within the 4 wide floor
    frames(90);
    EXPECT_NEAR(crate.position().y, 1.5f, 0.03f);

    parent.setLocalScale({4, 4, 1});  // top now at 2.0
    // The crate is lifted clear first: it rested with its bottom at 1.0, which is now inside the
    // taller floor.
    crate.setPosition({1.5f, 4, 0});
    frames(90);
    EXPECT_NEAR(crate.position().y, 2.5f, 0.03f);
}

TEST_F(Following, BodyTeleportedByCodeKeepsItsNewPlaceAndWriteBackKeepsTheParent) {
    auto& rig = scene().createObject("Rig");
    rig.setPosition({10, 0, 0});
    auto& crate = scene().createObject("Crate", &rig);
    crate.setLocalPosition({0, 5, 2});
    crate.addComponent<BoxCollider2D>();
    crate.addComponent<Rigidbody2D>();
    frames(30);
    EXPECT_EQ(crate.parent(), &rig);
    EXPECT_NEAR(crate.position().x, 10.0f, 1e-4f);
    EXPECT_LT(crate.position().y, 5.0f);
    EXPECT_EQ(crate.position().z, 2.0f) << "depth is the object's own";

    // A world position: under the rig at x 10 the crate's local x becomes -13, which is where it
    // ends up once the rig moves to 0.
    crate.setPosition({-3, 8, 2});
    frames(1);
    EXPECT_NEAR(crate.position().x, -3.0f, 1e-4f);
    // The teleport does not stop the fall, so the crate is already slightly below 8 after one
    // step.
    EXPECT_GT(crate.position().y, 7.5f);
    rig.setPosition({0, 0, 0});  // moving the parent moves the body too
    frames(1);
    EXPECT_NEAR(crate.position().x, -13.0f, 1e-4f);
}

// Colliders find their body whatever the order components arrive in.
TEST_F(Following, ColliderJoinsTheBodyWhicheverComesFirst) {
    enum class Order { BodyFirst, ColliderFirst, ColliderOnChildFirst, AddedAtLoad };
    for (Order order : {Order::BodyFirst, Order::ColliderFirst, Order::ColliderOnChildFirst, Order::AddedAtLoad}) {
        SCOPED_TRACE(static_cast<int>(order));
        scene().unload();
        // The scene is emptied directly here, not through loadScene(), so physics is told by hand.
        // Bodies left from the round before would upset the counts at the end.
        physics().sceneUnloaded(eng());
        box("Floor", {0, 0}, {10, 1});
        // From here to endLoad() the crate is put together as part of a load. The floor was made
        // before that and is not.
        if (order == Order::AddedAtLoad) scene().beginLoad();
        auto& crate = scene().createObject("Crate");
        crate.setPosition({0, 3, 0});
        if (order == Order::BodyFirst) {
            crate.addComponent<Rigidbody2D>();
            crate.addComponent<BoxCollider2D>();
        } else if (order == Order::ColliderOnChildFirst) {
            scene().createObject("Shape", &crate).addComponent<BoxCollider2D>();
            crate.addComponent<Rigidbody2D>();
        } else {
            // Serves two orders: ColliderFirst, and AddedAtLoad, which differs only in the load
            // around it.
            crate.addComponent<BoxCollider2D>();
            crate.addComponent<Rigidbody2D>();
        }
        if (order == Order::AddedAtLoad) scene().endLoad();
        frames(90);
        EXPECT_NEAR(crate.position().y, 1.0f, 0.03f);
        // One body for the floor and one for the crate. A collider that missed its Rigidbody2D
        // would have a static body of its own, and the crate would not come to rest on the floor.
        EXPECT_EQ(physics().stats().bodies, 2);
        EXPECT_EQ(physics().stats().fixtures, 2);
    }
}

// ---------------------------------------------------------------------------------------------

class Unloading : public PhysicsTest {};

TEST_F(Unloading, ReloadingManyTimesLeavesTheWorldAsBuilt) {
    eng().registerScene("Level", [](Scene& s) {
        for (int i = 0; i < 20; ++i) {
            auto& tile = s.createObject("Tile" + std::to_string(i));
            tile.setLocalPosition({static_cast<float>(i), 0, 0});
            // Every third tile from 0 on is a trigger, 7 of the 20, so both kinds are unloaded
            // each time.
            tile.addComponent<BoxCollider2D>().setTrigger(i % 3 == 0);
        }
        auto& player = s.createObject("Player");
        player.setLocalPosition({0, 2, 0});
        player.addComponent<Rigidbody2D>();
        player.addComponent<BoxCollider2D>();
        auto& looper = s.createObject("BGLooper");
        looper.addComponent<Rigidbody2D>().setBodyType(BodyType::Kinematic);
        looper.addComponent<BoxCollider2D>().setTrigger(true);
    });
    eng().registerScene("Empty", [](Scene&) {});
    auto& keeper = scene().createObject("Keeper");
    keeper.addComponent<Rigidbody2D>().setGravityScale(0);
    keeper.addComponent<BoxCollider2D>();
    scene().dontDestroyOnLoad(keeper);

    eng().loadScene("Level");
    frames(10);
    const Physics2D::Stats built = physics().stats();
    // 20 tiles, the player and the looper, and the keeper, which is not part of the level and must
    // survive each load.
    EXPECT_EQ(built.bodies, 20 + 2 + 1);
    EXPECT_EQ(built.fixtures, built.bodies);
    for (int i = 0; i < 50; ++i) {
        // Puts the looper over another tile each round, so the level is unloaded with different
        // overlaps going on.
        scene().find("BGLooper")->setPosition({static_cast<float>(i % 20), 0, 0});
        frames(3);
        eng().loadScene("Level");
        frames(1);
        EXPECT_EQ(physics().stats().bodies, built.bodies);
        EXPECT_EQ(physics().stats().fixtures, built.fixtures);
    }
    // No frame runs before the counts are read: the level's bodies must be gone by the time
    // loadScene() returns.
    eng().loadScene("Empty");
    EXPECT_EQ(physics().stats().bodies, 1) << "only the kept object's body";
    EXPECT_EQ(physics().stats().contacts, 0);
    // Sets the speed afresh, as the level may have left the keeper moving. Without gravity it then
    // covers 1 unit in 60 frames.
    keeper.getComponent<Rigidbody2D>()->setVelocity({1, 0});
    const float x0 = keeper.position().x;  // it was pushed about by the level's tiles
    frames(60);
    EXPECT_NEAR(keeper.position().x - x0, 1.0f, 1e-3f) << "the kept body still moves";
}

TEST_F(Unloading, DestroyingEveryKindReleasesItsParts) {
    auto& floor = box("Floor", {0, 0}, {10, 1});
    auto& crate = dynamicBox("Crate", {0, 3});
    // A child of the crate with no Rigidbody2D of its own, so it adds its shape to the crate's
    // body and does not count as another one.
    box("Wheel", {0, 2.5f}, {0.3f, 0.3f}, &crate);
    auto& sleeper = box("Sleeper", {5, 5}, {1, 1});
    sleeper.setActive(false);  // a parked collider holds no Box2D parts
    frames(30);
    EXPECT_EQ(physics().stats().bodies, 2);
    sleeper.setActive(true);
    // Activation creates the body at once, without waiting for a frame; the parking below works on
    // a body that exists.
    EXPECT_EQ(physics().stats().bodies, 3);
    scene().destroyImmediate(crate);
    // The wheel goes with its parent, and since it shared the crate's body the count falls by just
    // one.
    EXPECT_EQ(physics().stats().bodies, 2);
    sleeper.setActive(false);
    scene().destroy(sleeper);
    scene().destroy(floor);
    // destroy() is given a frame before the counts are read, unlike destroyImmediate() above. One
    // object goes while parked and the other while active, and neither may leave anything behind.
    frames(1);
    EXPECT_EQ(physics().stats().bodies, 0);
    EXPECT_EQ(physics().stats().fixtures, 0);
}

// Without the system the components keep their values and do nothing else.
class NoPhysics : public testsupport::EngineTest {};

TEST_F(NoPhysics, ComponentsWorkWithoutTheSystem) {
    EXPECT_EQ(Physics2D::get(), nullptr);
    auto& o = scene().createObject("Crate");
    auto& rb = o.addComponent<Rigidbody2D>();
    auto& c = o.addComponent<BoxCollider2D>();
    c.setSize({2, 2});
    rb.setVelocity({1, 2});
    rb.setMass(3);
    rb.addTorqueImpulse(1);
    rb.setBodyType(BodyType::Kinematic);
    rb.removeAllConstraints();
    EXPECT_EQ(rb.velocity(), Vec2(1, 2));
    // No body was made, so every setter above had to manage with the component's own values.
    EXPECT_EQ(rb.handle(), nullptr);
    frames(5);
    // The speed is remembered but nothing acts on it, so the object has not moved.
    EXPECT_EQ(o.position(), Vec3(0, 0, 0));
    // Switching and destroying would normally park, rebuild or release a body; here they have to
    // get by with none.
    o.setActive(false);
    o.setActive(true);
    scene().destroyImmediate(o);
}

}  // namespace
