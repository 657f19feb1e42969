#pragma once
// The physics world (Box2D). Steps of fixedDeltaTime of game time: the time scale changes how
// many steps a frame takes, never their size; time scale 0 stops physics.
//
// Contacts found during a step are queued and dispatched after it, to both objects'
// components: onTriggerEnter2D when a collider starts overlapping a trigger, onCollisionEnter2D
// when two solid colliders start touching. As in Box2D, a pair makes contacts only when one of
// its bodies is dynamic; in addition a kinematic body meets static and kinematic colliders when
// either side is a trigger (see Rigidbody2D.h). Handlers may activate, deactivate, re-parent,
// copy or destroy objects, their own included: Box2D is never changed while it is stepping.
//
// Delivery, per contact in the order found: the moving side first (dynamic, then kinematic,
// then static), then the other. A side is the collider's object and, when the collider belongs
// to a body on an ancestor, the body's object too. A contact whose objects are no longer alive
// and active when its turn comes is dropped; a component is skipped if its object went inactive
// meanwhile. Handler exceptions are logged and the others still run.
//
// Before each step, bodies and static colliders follow objects that code moved (or re-parented,
// or rescaled); after it, dynamic and moving kinematic bodies write their world position and
// rotation back to their objects, which keep their parents.
#include <memory>

#include "engine/Engine.h"
#include "engine/core/Math.h"

namespace engine {

class Physics2D : public System {
public:
    Physics2D();
    ~Physics2D() override;

    static Physics2D* get();  // the current engine's physics, or nullptr

    Vec2 gravity() const;
    void setGravity(Vec2 g);

    void physicsPhase(Engine& engine, float scaledDelta) override;
    void sceneUnloaded(Engine& engine) override;

    // One fixed step plus contact dispatch (tests and benchmarks drive it directly).
    void step(float dt);
    int stepsLastFrame() const { return stepsLastFrame_; }

    // What the world holds now, for tests and diagnostics.
    struct Stats {
        int bodies = 0;
        int fixtures = 0;
        int contacts = 0;
    };
    Stats stats() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
    double accumulator_ = 0;
    int stepsLastFrame_ = 0;
};

}  // namespace engine
