#include "engine/physics/BoxCollider2D.h"

#include "engine/physics/Physics2DImpl.h"

namespace engine {

// A copy takes the designer's values, never the original's fixture.
BoxCollider2D::BoxCollider2D(const BoxCollider2D& o)
    : ComponentT<BoxCollider2D>(o), size_(o.size_), offset_(o.offset_), trigger_(o.trigger_), friction_(o.friction_) {}

BoxCollider2D::~BoxCollider2D() {
    // Normally released in onDestroy; this covers a component that never got it.
    if (world_ && (fixture_ || ownBody_ || slot_ >= 0)) world_->impl().releaseCollider(*this);
}

void BoxCollider2D::setSize(Vec2 s) {
    size_ = s;
    if (world_) world_->impl().rebuildCollider(*this);
}

void BoxCollider2D::setOffset(Vec2 o) {
    offset_ = o;
    if (world_) world_->impl().rebuildCollider(*this);
}

void BoxCollider2D::setTrigger(bool t) {
    if (trigger_ == t) return;
    trigger_ = t;
    if (world_) world_->impl().rebuildCollider(*this);
}

void BoxCollider2D::setFriction(float f) {
    if (friction_ == f) return;
    friction_ = f;
    if (world_) world_->impl().rebuildCollider(*this);
}

void BoxCollider2D::awake() {}

void BoxCollider2D::onEnable() {
    if (!world_) world_ = Physics2D::get();
    if (world_) world_->impl().enableCollider(*this);
}

void BoxCollider2D::onDisable() {
    if (world_) world_->impl().disableCollider(*this);
}

void BoxCollider2D::onDestroy() {
    if (world_) world_->impl().releaseCollider(*this);
}

}  // namespace engine
