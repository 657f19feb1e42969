// Contact messages: who hears what, in which order, and what handlers may do meanwhile.
#include <stdexcept>

#include <gmock/gmock.h>

#include "tests/engine/physics/PhysicsFixture.h"

using namespace engine;
using physicstest::PhysicsTest;
using physicstest::Recorder;
using ::testing::ElementsAre;

namespace {

class Contacts : public PhysicsTest {};

// The demo scene: a box falls through a trigger onto the floor.
TEST_F(Contacts, FallingBoxEntersTriggerThenHitsFloorOnceEachToBothSides) {
    auto& floor = box("Floor", {0, 0}, {10, 1});
    auto& gate = trigger("Gate", {0, 3}, {10, 0.5f});
    auto& crate = dynamicBox("Crate", {0, 6});
    listen(floor);
    listen(gate);
    listen(crate);

    frames(150);

    // The moving side hears first.
    EXPECT_THAT(heard(), ElementsAre("Crate:trigger:Gate", "Gate:trigger:Crate", "Crate:collision:Floor",
                                     "Floor:collision:Crate"));
    EXPECT_NEAR(crate.position().y, 1.0f, 0.03f) << "rests on the floor's top at 0.5";
    EXPECT_NEAR(crate.position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(crate.rotation(), 0.0f, 1e-3f);
}

// What the player meets on the road: every kind is a static child of a chunk on the road.
TEST_F(Contacts, RunningPlayerMeetsEachKindOfRoadCollider) {
    struct Case {
        const char* name;
        bool isTrigger;
        float y;  // the road's top is at 0
    };
    const Case cases[] = {
        {"Tile", false, 0.5f},      // stands on the road in the player's way
        {"Spike", false, 0.4f},
        {"RoadTrigger", true, 1.0f},
        {"Pickup", true, 0.6f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        scene().unload();
        physics().sceneUnloaded(eng());
        journal_.entries.clear();

        auto& road = scene().createObject("Road");
        auto& chunk = scene().createObject("Chunk", &road);
        chunk.setLocalPosition({4, 0, 0});
        box("Ground", {0, -0.5f}, {40, 1}, &chunk);
        auto& thing = box(k.name, {3, k.y}, {0.6f, 0.6f}, &chunk, k.isTrigger);
        listen(thing);
        auto& player = dynamicBox("Player", {0, 0.39f}, {0.8f, 0.8f});
        auto& rb = *player.getComponent<Rigidbody2D>();
        rb.setFreezeRotation(true);
        listen(player);
        frames(2);  // settle on the ground
        journal_.entries.clear();

        for (int i = 0; i < 90; ++i) {
            rb.setVelocity({6, rb.velocity().y});
            frames(1);
        }
        const std::string kind = k.isTrigger ? ":trigger:" : ":collision:";
        EXPECT_EQ(journal_.count(std::string("Player") + kind + k.name), 1u);
        EXPECT_EQ(journal_.count(std::string(k.name) + kind + "Player"), 1u);
        EXPECT_EQ(heard().size(), 2u) << "nothing else: the ground was touched before";
        EXPECT_NEAR(player.rotation(), 0.0f, 1e-4f);
    }
}

TEST_F(Contacts, ColliderOnChildIsHeardByItsObjectAndTheBodyObjectOnceEach) {
    box("Floor", {0, 0}, {10, 1});
    auto& player = scene().createObject("Player");
    player.setPosition({0, 3, 0});
    player.addComponent<Rigidbody2D>();
    listen(player);
    auto& feet = box("Feet", {0, 2.8f}, {0.5f, 0.2f}, &player);
    listen(feet);
    auto& hat = box("Hat", {0, 3.5f}, {0.5f, 0.2f}, &player, true);
    listen(hat);
    frames(90);

    // Feet touch the floor; the hat (a trigger) never reaches it. The player object hears its
    // child's contact, each component exactly once.
    EXPECT_THAT(heard(), ElementsAre("Feet:collision:Floor", "Player:collision:Floor"));
    EXPECT_NEAR(player.position().y, 0.8f, 0.03f) << "the feet rest on the floor";
    EXPECT_NEAR(feet.position().y, 0.6f, 0.03f) << "the child was carried by its parent's body";
    EXPECT_EQ(physics().stats().bodies, 2) << "children of a body make no bodies of their own";
}

TEST_F(Contacts, HandlerIsToldTheOtherObjectAndCollider) {
    auto& floor = box("Floor", {0, 0}, {10, 1});
    auto& crate = dynamicBox("Crate", {0, 1.5f});
    Ref<GameObject> seenObject;
    Ref<Component> seenCollider;
    listen(crate).react = [&](Recorder&, const Collision2D& other, bool) {
        seenObject = other.gameObject;
        seenCollider = other.collider;
    };
    frames(60);
    EXPECT_EQ(seenObject.tryGet(), &floor);
    EXPECT_EQ(seenCollider.tryGet(), floor.getComponent<BoxCollider2D>());
}

TEST_F(Contacts, CollisionAndTriggerInOneStepBothArriveAndTheFlagDiesOnce) {
    box("Spike", {0, 0}, {1, 1});
    trigger("DeathZone", {0, 0.2f}, {1, 1});
    auto& player = dynamicBox("Player", {0, 0.9f}, {0.8f, 0.8f});  // overlapping both at once
    int deaths = 0;
    bool dead = false;
    listen(player).react = [&](Recorder&, const Collision2D&, bool) {
        if (dead) return;
        dead = true;
        ++deaths;
    };
    frames(1);
    EXPECT_EQ(journal_.count("Player:collision:Spike"), 1u);
    EXPECT_EQ(journal_.count("Player:trigger:DeathZone"), 1u);
    EXPECT_EQ(deaths, 1);
    frames(30);
    EXPECT_EQ(heard().size(), 2u);
}

TEST_F(Contacts, ThrowingHandlerIsLoggedAndDoesNotStopTheOthers) {
    struct Thrower : ComponentT<Thrower> {
        void onCollisionEnter2D(const Collision2D&) override { throw std::runtime_error("handler failed"); }
    };
    auto& floor = box("Floor", {0, 0}, {10, 1});
    floor.addComponent<Thrower>();
    listen(floor);
    auto& crate = dynamicBox("Crate", {0, 1.5f});
    crate.addComponent<Thrower>();
    listen(crate);
    frames(60);
    EXPECT_THAT(heard(), ElementsAre("Crate:collision:Floor", "Floor:collision:Crate"));
    EXPECT_EQ(logs().count("handler failed"), 2u);
}

// ---------------------------------------------------------------------------------------------
// Handlers that change the world during dispatch. The player stands in two pickups at once.

class DispatchChanges : public PhysicsTest {
protected:
    DispatchChanges() {
        holder = &scene().createObject("Holder");
        holder->setActive(false);
        box("Ground", {0, -0.5f}, {10, 1});
        chunk = &scene().createObject("Chunk");
        chunk->setPosition({20, 0, 0});
        pickupA = &trigger("PickupA", {20, 0.5f}, {1, 1}, chunk);
        pickupB = &trigger("PickupB", {20, 0.5f}, {1, 1}, chunk);
        player = &dynamicBox("Player", {0, 0.39f}, {0.8f, 0.8f});
        listen(*player);
        listen(*pickupA).react = [this](Recorder& r, const Collision2D& o, bool t) { act(r, o, t); };
        listen(*pickupB).react = [this](Recorder& r, const Collision2D& o, bool t) { act(r, o, t); };
        frames(1);  // the ground contact
        journal_.entries.clear();
    }
    // Run by a pickup's handler when told about the player.
    std::function<void(Recorder& self, const Collision2D& other)> action;
    void act(Recorder& self, const Collision2D& other, bool trigger) {
        if (trigger && action) action(self, other);
    }
    void enterPickups() {
        // Both pickups are laid over the player at once: one step, two trigger contacts.
        chunk->setPosition({0, 0, 0});
    }

    GameObject* holder = nullptr;
    GameObject* chunk = nullptr;
    GameObject* pickupA = nullptr;
    GameObject* pickupB = nullptr;
    GameObject* player = nullptr;
};

TEST_F(DispatchChanges, PickupThatParksItselfStopsMeetingThePlayerUntilLaidAgain) {
    pickupB->setActive(false);
    listen(*pickupA, "PickupA-second");  // on the parked object after the parking handler: not told
    action = [this](Recorder& self, const Collision2D&) {
        GameObject& me = self.gameObject();
        me.setParent(holder);
        me.setActive(false);
    };
    enterPickups();
    frames(1);
    EXPECT_THAT(heard(), ElementsAre("Player:trigger:PickupA", "PickupA:trigger:Player"));
    EXPECT_EQ(pickupA->parent(), holder);
    EXPECT_FALSE(pickupA->activeInHierarchy());
    frames(10);
    EXPECT_EQ(heard().size(), 2u) << "a parked pickup is out of the world";

    // Lay it again on the road, over the player: it is met again.
    action = nullptr;
    pickupA->setParent(chunk);
    pickupA->setActive(true);
    frames(1);
    EXPECT_EQ(journal_.count("Player:trigger:PickupA"), 2u);
    EXPECT_EQ(journal_.count("PickupA:trigger:Player"), 2u);
}

TEST_F(DispatchChanges, PickupThatDestroysItselfAtOnceLeavesTheOtherContactsIntact) {
    const int before = physics().stats().bodies;
    int destroyed = 0;
    action = [&](Recorder& self, const Collision2D&) {
        ++destroyed;
        scene().destroyImmediate(self.gameObject());
    };
    Ref<GameObject> a(pickupA), b(pickupB);
    enterPickups();
    frames(1);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(journal_.count("Player:trigger:PickupA"), 1u);
    EXPECT_EQ(journal_.count("Player:trigger:PickupB"), 1u);
    EXPECT_EQ(physics().stats().bodies, before - 2);
    frames(10);
    EXPECT_EQ(heard().size(), 4u);
}

TEST_F(DispatchChanges, PlayerDestroyingItselfOnFirstPickupHearsNoSecond) {
    player->getComponent<Recorder>()->react = [&](Recorder& self, const Collision2D&, bool) {
        scene().destroyImmediate(self.gameObject());
    };
    enterPickups();
    frames(1);
    // The first pickup still hears the player it was told about; the second contact is stale.
    ASSERT_EQ(heard().size(), 2u);
    EXPECT_EQ(heard()[0].rfind("Player:trigger:Pickup", 0), 0u);
    EXPECT_EQ(heard()[1].rfind("Pickup", 0), 0u);
    EXPECT_EQ(heard()[1].substr(heard()[1].size() - 6), "<dead>");
    frames(5);
    EXPECT_EQ(heard().size(), 2u);
}

TEST_F(DispatchChanges, DeactivatingThePlayerSkipsItsRemainingContacts) {
    action = [this](Recorder&, const Collision2D& other) { other.gameObject->setActive(false); };
    enterPickups();
    frames(1);
    // Player hears the first pickup, that pickup hears the player and parks it; the second
    // pickup's contact is dropped because the player is no longer active.
    ASSERT_EQ(heard().size(), 2u);
    EXPECT_FALSE(player->activeInHierarchy());
    frames(5);
    EXPECT_EQ(heard().size(), 2u);
}

TEST_F(DispatchChanges, CopyingAndReparentingInHandlersMakeWorkingColliders) {
    bool copied = false;
    action = [&](Recorder& self, const Collision2D&) {
        if (copied) return;
        copied = true;
        GameObject& copy = scene().instantiate(self.gameObject(), chunk);
        copy.setName("Copy");
        copy.getComponent<Recorder>()->id = "Copy";
        self.gameObject().setParent(holder);  // the original is parked
    };
    enterPickups();
    frames(2);
    EXPECT_EQ(journal_.count("Player:trigger:Copy"), 1u) << "the copy lies where the original was";
    EXPECT_EQ(journal_.count("Copy:trigger:Player"), 1u);
}

// ---------------------------------------------------------------------------------------------
// The recycler: a kinematic body that travels with the view through static triggers.

struct RecyclerCase {
    bool recyclerIsTrigger;
    bool movedByVelocity;
};

class Recycler : public PhysicsTest, public ::testing::WithParamInterface<RecyclerCase> {};

TEST_P(Recycler, KinematicBodyMeetsStaticTriggersOnBothSidesOnceAndAgainAfterLeaving) {
    const RecyclerCase& k = GetParam();
    auto& view = scene().createObject("View");
    auto& looper = box("BGLooper", {-2, 0}, {0.5f, 10}, &view, k.recyclerIsTrigger);
    auto& rb = looper.addComponent<Rigidbody2D>();
    rb.setBodyType(BodyType::Kinematic);
    listen(looper);

    auto& road = scene().createObject("Road");
    auto& chunk = scene().createObject("Chunk", &road);
    chunk.setLocalPosition({5, 0, 0});
    listen(trigger("ChunkEnd", {6, 0}, {0.5f, 2}, &chunk));
    listen(box("Tile", {8, -1}, {1, 1}, &chunk));  // solid: meets the recycler only if it is a trigger
    auto& panels = scene().createObject("Panels");
    listen(trigger("Panel", {12, 2}, {2, 4}, &panels));

    const auto travel = [&](float vx, int n) {
        for (int i = 0; i < n; ++i) {
            if (k.movedByVelocity)
                rb.setVelocity({vx * 60.0f, 0});
            else
                view.setPosition(view.position() + Vec3{vx, 0, 0});
            frames(1);
        }
        rb.setVelocity({0, 0});
    };
    travel(0.2f, 100);  // to x = 18 (world: view + (-2))
    EXPECT_NEAR(looper.position().x, 18.0f, 0.05f);
    EXPECT_EQ(journal_.count("BGLooper:trigger:ChunkEnd"), 1u);
    EXPECT_EQ(journal_.count("ChunkEnd:trigger:BGLooper"), 1u);
    EXPECT_EQ(journal_.count("BGLooper:trigger:Panel"), 1u);
    EXPECT_EQ(journal_.count("Panel:trigger:BGLooper"), 1u);
    EXPECT_LT(journal_.indexOf("BGLooper:trigger:ChunkEnd"), journal_.indexOf("ChunkEnd:trigger:BGLooper"))
        << "the moving side hears first";
    EXPECT_LT(journal_.indexOf("ChunkEnd:trigger:BGLooper"), journal_.indexOf("Panel:trigger:BGLooper"));
    const size_t tile = k.recyclerIsTrigger ? 1u : 0u;
    EXPECT_EQ(journal_.count("BGLooper:trigger:Tile"), tile);
    EXPECT_EQ(journal_.count("Tile:trigger:BGLooper"), tile);
    EXPECT_EQ(journal_.count("BGLooper:collision:Tile"), 0u);

    travel(-0.2f, 30);  // back over the panel
    EXPECT_EQ(journal_.count("BGLooper:trigger:Panel"), 2u);
    EXPECT_EQ(journal_.count("Panel:trigger:BGLooper"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Recycler,
                         ::testing::Values(RecyclerCase{true, false}, RecyclerCase{false, false},
                                           RecyclerCase{true, true}),
                         [](const auto& info) {
                             return std::string(info.param.recyclerIsTrigger ? "Trigger" : "Solid") +
                                    (info.param.movedByVelocity ? "ByVelocity" : "ByCode");
                         });

TEST_F(Contacts, RecyclerParkingAChunkDuringDispatchTakesItsTriggersAlong) {
    auto& holder = scene().createObject("Holder");
    holder.setActive(false);
    auto& road = scene().createObject("Road");
    auto& chunk = scene().createObject("Chunk", &road);
    listen(trigger("Start", {2, 0}, {0.5f, 2}, &chunk));
    listen(trigger("End", {2.2f, 0}, {0.5f, 2}, &chunk));  // met in the same step as Start
    auto& looper = box("BGLooper", {0, 0}, {0.5f, 10}, nullptr, true);
    looper.addComponent<Rigidbody2D>().setBodyType(BodyType::Kinematic);
    listen(looper).react = [&](Recorder&, const Collision2D& other, bool) {
        GameObject* c = other.gameObject->parent();
        if (c != &chunk) return;
        c->setParent(&holder);
        c->setActive(false);
    };
    looper.setPosition({2.1f, 0, 0});
    frames(1);
    // The first trigger met parks the chunk: the parked trigger hears nothing, and the other
    // trigger's contact is stale and dropped.
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_EQ(heard()[0].rfind("BGLooper:trigger:", 0), 0u);
    EXPECT_EQ(chunk.parent(), &holder);
    frames(3);
    EXPECT_EQ(heard().size(), 1u);

    // Laid on the road again, still under the recycler: met again.
    looper.getComponent<Recorder>()->react = nullptr;
    chunk.setParent(&road);
    chunk.setActive(true);
    frames(1);
    EXPECT_EQ(journal_.count("BGLooper:trigger:Start"), heard()[0] == "BGLooper:trigger:Start" ? 2u : 1u);
    EXPECT_EQ(journal_.count("Start:trigger:BGLooper"), 1u);
    EXPECT_EQ(journal_.count("End:trigger:BGLooper"), 1u);
}

}  // namespace
