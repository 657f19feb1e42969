/*
 * Keeps the collider's settings and hands each change to the physics world's Impl, which does the
 * Box2D work. Setters store the value first, because rebuildCollider reads it back when it makes
 * the new fixture; a collider that is not enabled gets none until onEnable. Without a current
 * world the value is just kept.
 */
#include "engine/physics/BoxCollider2D.h"

#include <limits>

#include "engine/physics/Physics2DImpl.h"

namespace engine {

// A copy takes the designer's values, never the original's fixture.
BoxCollider2D::BoxCollider2D(const BoxCollider2D& o)
    : ComponentT<BoxCollider2D>(o), size_(o.size_), offset_(o.offset_), trigger_(o.trigger_), friction_(o.friction_), edgeRadius_(o.edgeRadius_) {}

BoxCollider2D::~BoxCollider2D() {
    // Normally released in onDestroy; this covers a component that never got it.
    if (Physics2D* w = physics(); w && (fixture_ || ownBody_ || slot_ >= 0)) w->impl().releaseCollider(*this);
}

void BoxCollider2D::setSize(Vec2 s) {
    size_ = s;
    if (Physics2D* w = physics()) w->impl().rebuildCollider(*this);
}

void BoxCollider2D::setOffset(Vec2 o) {
    offset_ = o;
    if (Physics2D* w = physics()) w->impl().rebuildCollider(*this);
}

void BoxCollider2D::setTrigger(bool t) {
    if (trigger_ == t) return;
    trigger_ = t;
    if (Physics2D* w = physics()) w->impl().rebuildCollider(*this);
}

void BoxCollider2D::setFriction(float f) {
    if (friction_ == f) return;
    friction_ = f;
    if (Physics2D* w = physics()) w->impl().rebuildCollider(*this);
}

void BoxCollider2D::setEdgeRadius(float r) {
    // A negative radius counts as 0, so setting -2 where the radius is 0 changes nothing.
    r = r < 0 ? 0 : r;
    if (edgeRadius_ == r) return;
    edgeRadius_ = r;
    placed_[0] = std::numeric_limits<float>::quiet_NaN();  // the placement cache does not know the radius
    if (Physics2D* w = physics()) w->impl().rebuildCollider(*this);
}

Physics2D* BoxCollider2D::physics() {
    Physics2D* now = Physics2D::get();
    // Handles from another world mean nothing in this one, so they are dropped without a release;
    // slot_ at -1 lets enableCollider register the collider again.
    if (now != world_) {
        world_ = now;
        fixture_ = nullptr;
        ownBody_ = nullptr;
        attached_ = nullptr;
        slot_ = -1;
    }
    return world_;
}

void BoxCollider2D::awake() {}

void BoxCollider2D::onEnable() {
    if (Physics2D* w = physics()) w->impl().enableCollider(*this);
}

void BoxCollider2D::onDisable() {
    if (Physics2D* w = physics()) w->impl().disableCollider(*this);
}

// Leaves the handles null and slot_ at -1, so the destructor finds nothing left to release.
void BoxCollider2D::onDestroy() {
    if (Physics2D* w = physics()) w->impl().releaseCollider(*this);
}

}  // namespace engine
