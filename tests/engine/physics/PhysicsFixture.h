#pragma once
// Shared setup for the physics tests: an engine with the Physics2D system, helpers that lay
// boxes, and a component that writes every contact message it hears into the journal.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "tests/support/EngineFixture.h"

namespace physicstest {

using namespace engine;

// Writes "<id>:trigger:<other object>" or "<id>:collision:<other object>", then runs `react`.
struct Recorder : ComponentT<Recorder> {
    testsupport::Journal* journal = nullptr;
    std::string id;
    std::function<void(Recorder& self, const Collision2D& other, bool trigger)> react;

    void onTriggerEnter2D(const Collision2D& other) override { hear(other, true); }
    void onCollisionEnter2D(const Collision2D& other) override { hear(other, false); }

    void hear(const Collision2D& other, bool trigger) {
        const GameObject* o = other.gameObject.tryGet();
        journal->add(id + (trigger ? ":trigger:" : ":collision:") + (o ? o->name() : std::string("<dead>")));
        if (react) react(*this, other, trigger);
    }
};

class PhysicsTest : public testsupport::EngineTest {
protected:
    PhysicsTest() : physics_(&eng().addSystem(std::make_unique<Physics2D>())) {}

    Physics2D& physics() { return *physics_; }

    // A box collider on a new object at a world position; static unless a body is added.
    GameObject& box(const std::string& name, Vec2 pos, Vec2 size, GameObject* parent = nullptr, bool trigger = false) {
        GameObject& o = scene().createObject(name, parent);
        o.setPosition({pos.x, pos.y, 0});
        auto& c = o.addComponent<BoxCollider2D>();
        c.setSize(size);
        c.setTrigger(trigger);
        return o;
    }
    GameObject& trigger(const std::string& name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        return box(name, pos, size, parent, true);
    }
    // A unit box with a dynamic body.
    GameObject& dynamicBox(const std::string& name, Vec2 pos, Vec2 size = {1, 1}) {
        GameObject& o = box(name, pos, size);
        o.addComponent<Rigidbody2D>();
        return o;
    }
    Recorder& listen(GameObject& o, std::string id = {}) {
        auto& r = o.addComponent<Recorder>();
        r.journal = &journal_;
        r.id = id.empty() ? o.name() : std::move(id);
        return r;
    }
    const std::vector<std::string>& heard() const { return journal_.entries; }

    Physics2D* physics_;
};

}  // namespace physicstest
