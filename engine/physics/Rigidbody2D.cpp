/*
 * Keeps a body's settings in the component and passes changes on to the Box2D body whenever one
 * exists. Enabling, disabling and destroying go through the world's Impl, which makes and releases
 * that body. Until there is one, velocities and impulses wait in pending fields, so they can be
 * set before the object is enabled. Angular velocity is in degrees on this side and in radians
 * inside Box2D.
 */
#include "engine/physics/Rigidbody2D.h"

#include "engine/physics/Physics2DImpl.h"

namespace engine {

namespace {
b2Body* bodyOf(void* handle) { return static_cast<b2Body*>(handle); }
}  // namespace

// A copy takes the designer's values, never the original's body.
Rigidbody2D::Rigidbody2D(const Rigidbody2D& o)
    : ComponentT<Rigidbody2D>(o),
      type_(o.type_),
      gravityScale_(o.gravityScale_),
      mass_(o.mass_),
      constraints_(o.constraints_),
      pendingVelocity_(o.pendingVelocity_),
      pendingAngular_(o.pendingAngular_) {}

Rigidbody2D::~Rigidbody2D() {
    // Normally released in onDestroy; this covers a component that never got it.
    if (Physics2D* w = physics(); w && body_) w->impl().releaseBody(*this, false);
}

Physics2D* Rigidbody2D::physics() {
    Physics2D* now = Physics2D::get();
    // A handle from an earlier world went with that world, so it is dropped, not released.
    // setMass() and setBodyType() call this before they test body_ because the call may clear it.
    if (now != world_) {
        world_ = now;
        body_ = nullptr;
        slot_ = -1;
    }
    return world_;
}

void Rigidbody2D::awake() {}

void Rigidbody2D::onEnable() {
    if (Physics2D* w = physics()) w->impl().enableBody(*this);
}

void Rigidbody2D::onDisable() {
    if (Physics2D* w = physics()) w->impl().disableBody(*this);
}

void Rigidbody2D::onDestroy() {
    if (Physics2D* w = physics()) w->impl().releaseBody(*this);
}

void Rigidbody2D::setBodyType(BodyType t) {
    if (type_ == t) return;
    // Stored first: the Impl is handed only the component and has to find the new type there.
    type_ = t;
    if (Physics2D* w = physics(); w && body_) w->impl().setBodyType(*this);
}

Vec2 Rigidbody2D::velocity() const {
    if (!body_) return pendingVelocity_;
    const b2Vec2 v = bodyOf(body_)->GetLinearVelocity();
    return {v.x, v.y};
}

void Rigidbody2D::setVelocity(Vec2 v) {
    if (!body_) {
        pendingVelocity_ = v;
        return;
    }
    // A frozen axis loses its part: under FreezePositionX, (3, 4) reaches the body as (0, 4).
    if (constraints_ & FreezePositionX) v.x = 0;
    if (constraints_ & FreezePositionY) v.y = 0;
    bodyOf(body_)->SetLinearVelocity(b2Vec2(v.x, v.y));
}

float Rigidbody2D::angularVelocity() const {
    if (!body_) return pendingAngular_;
    return radToDeg(bodyOf(body_)->GetAngularVelocity());
}

void Rigidbody2D::setAngularVelocity(float degPerSec) {
    if (!body_) {
        pendingAngular_ = degPerSec;
        return;
    }
    // Box2D would turn a fixed-rotation body that is given a spin directly.
    if (freezeRotation()) return;
    bodyOf(body_)->SetAngularVelocity(degToRad(degPerSec));
}

void Rigidbody2D::setGravityScale(float g) {
    gravityScale_ = g;
    if (body_) bodyOf(body_)->SetGravityScale(g);
}

void Rigidbody2D::setMass(float m) {
    mass_ = m;
    if (Physics2D* w = physics(); w && body_) w->impl().applyMass(*this);
}

void Rigidbody2D::setConstraints(unsigned c) {
    // Bits outside the flags are dropped: 13 & 7 leaves 5, FreezePositionX with FreezeRotation.
    constraints_ = c & FreezeAll;
    if (!body_) return;
    bodyOf(body_)->SetFixedRotation(freezeRotation());
    if (Physics2D* w = physics()) w->impl().applyMass(*this);  // Box2D resets the mass with the rotation lock
}

void Rigidbody2D::setFreezeRotation(bool on) {
    setConstraints(on ? (constraints_ | FreezeRotation) : (constraints_ & ~unsigned{FreezeRotation}));
}

void Rigidbody2D::addTorqueImpulse(float impulse) {
    // The true wakes a sleeping body, which would otherwise ignore the impulse. Without a body,
    // impulses add up (2 and then 3 wait as 5), while a pending velocity is replaced.
    if (body_)
        bodyOf(body_)->ApplyAngularImpulse(impulse, true);
    else
        pendingTorque_ += impulse;
}

void Rigidbody2D::addForceImpulse(Vec2 impulse) {
    if (body_)
        bodyOf(body_)->ApplyLinearImpulseToCenter(b2Vec2(impulse.x, impulse.y), true);
    else
        pendingImpulse_ = pendingImpulse_ + impulse;
}

}  // namespace engine
