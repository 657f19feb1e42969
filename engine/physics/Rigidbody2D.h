#pragma once
// A 2D rigid body over the physics world. The body follows its object's transform when code
// moves the object, and writes its simulated position and rotation back after each step.
// An inactive object's body is disabled; activating the object enables it again.
//
// Kinematic bodies are moved by code (set the object's position, or give it a velocity). Box2D
// makes no contacts between a kinematic body and static colliders; the engine adds them for
// triggers: a kinematic body that overlaps a static or kinematic collider, where either one is
// a trigger, gets trigger-enter on both sides. Solid kinematic colliders push dynamic bodies
// and never collide with static ones.
//
// FreezePositionX/Y hold that coordinate at its value before each step (Box2D has no axis
// lock); FreezeRotation fixes the rotation.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace engine {

enum class BodyType { Dynamic, Kinematic, Static };

// Constraint flags, combined with |.
enum Constraints : unsigned {
    ConstraintNone = 0,
    FreezePositionX = 1,
    FreezePositionY = 2,
    FreezeRotation = 4,
    FreezeAll = 7,
};

class Rigidbody2D : public ComponentT<Rigidbody2D> {
public:
    Rigidbody2D() = default;
    Rigidbody2D(const Rigidbody2D& o);
    ~Rigidbody2D() override;

    BodyType bodyType() const { return type_; }
    void setBodyType(BodyType t);

    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    float angularVelocity() const;  // degrees per second, counter-clockwise positive
    void setAngularVelocity(float degPerSec);

    float gravityScale() const { return gravityScale_; }
    void setGravityScale(float g);
    float mass() const { return mass_; }
    void setMass(float m);  // dynamic bodies only; spread over the body's colliders

    unsigned constraints() const { return constraints_; }
    void setConstraints(unsigned c);
    void removeAllConstraints() { setConstraints(ConstraintNone); }
    bool freezeRotation() const { return (constraints_ & FreezeRotation) != 0; }
    void setFreezeRotation(bool on);

    // Torque in impulse mode: changes the angular velocity at once. Positive is
    // counter-clockwise.
    void addTorqueImpulse(float impulse);
    void addForceImpulse(Vec2 impulse);

    // Engine side: the physics world's handle for this body (opaque to the game).
    void* handle() const { return body_; }

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class Physics2D;
    BodyType type_ = BodyType::Dynamic;
    float gravityScale_ = 1;
    float mass_ = 1;
    unsigned constraints_ = ConstraintNone;
    Vec2 pendingVelocity_{};
    float pendingAngular_ = 0;
    void* body_ = nullptr;

    // Bookkeeping of the physics world; none of it is copied with the component.
    class Physics2D* physics();  // the current world; forgets handles of a world that is gone
    class Physics2D* world_ = nullptr;
    Vec2 pendingImpulse_{};
    float pendingTorque_ = 0;
    int slot_ = -1;          // place in the world's list of enabled bodies (-1: not enabled)
    uint64_t sig_ = 0;       // transform chain as last synced
    float syncedX_ = 0, syncedY_ = 0, syncedAngle_ = 0;  // body pose as last synced (radians)
};

}  // namespace engine
