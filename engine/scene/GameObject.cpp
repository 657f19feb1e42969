/*
 * Keeps an object's active state, its place in the tree and its local transform, from which world
 * values are computed on request by walking up the parents. Changes of parent go through the
 * Scene, which moves ownership between lists, and the transform setters end in bumpTransform() so
 * that systems can tell what moved. Activation is pushed down the tree, and the scene is told
 * about each object whose effective state changed.
 */
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/scene/ComponentCast.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {
Vec3 rotateZ(Vec3 p, float deg) {
    if (deg == 0.0f) return p;
    const float r = degToRad(deg), c = std::cos(r), s = std::sin(r);
    return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}
// An axis scaled to 0 has no inverse, so mapping back yields 0 there instead of infinity or NaN.
float safeDiv(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
}  // namespace

GameObject::GameObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

GameObject::~GameObject() {
    // Components go before children so that a component's destructor may still look at them.
    components_.clear();
    children_.clear();
}

void GameObject::setActive(bool on) {
    if (destroyed_ || activeSelf_ == on) return;
    activeSelf_ = on;
    updateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::updateActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) {
        return;  // descendants follow from us, and our state did not change
    }
    // Stored before any handler runs, so handlers read the new state and a nested call that
    // arrives at the same state returns early above.
    activeInHierarchy_ = now;
    scene_->structureChanged();
    // Parents notify before children when turning on; children before parents when turning off.
    if (now) scene_->onActiveChanged(*this, true);
    // Children may be re-parented by handlers; iterate by index over what is there.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->updateActiveInHierarchy(now);
    if (!now) scene_->onActiveChanged(*this, false);
}

void GameObject::setParent(GameObject* parent, bool worldPositionStays) {
    if (destroyed_) return;
    // Walks from the new parent up to its root, so a cycle is refused before anything has changed.
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) throw std::invalid_argument("An object cannot become a child of itself or its descendants.");
    // World values are computed through parent_, so they must be read before reparentRoot()
    // replaces it.
    const Vec3 wp = position();
    const float wr = rotation();
    const Vec3 ws = lossyScale();
    scene_->reparentRoot(*this, parent);
    if (worldPositionStays) {
        if (parent_) {
            const Vec3 ps = parent_->lossyScale();
            // World scale is the product along the ancestors, so a world scale of 6 under a parent
            // scale of 2 becomes a local scale of 3.
            localScale_ = {safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z)};
            localRot_ = wr - parent_->rotation();
            localPos_ = parent_->inverseTransformPoint(wp);
        } else {
            localScale_ = ws;
            localRot_ = wr;
            localPos_ = wp;
        }
    }
    bumpTransform();
    // The new parent may differ in active state. Handlers can run from here, after the transform
    // has settled.
    updateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

GameObject* GameObject::child(size_t i) const {
    if (i >= children_.size())
        throw IndexError("Transform child out of bounds: index " + std::to_string(i) + ", count " +
                         std::to_string(children_.size()));
    return children_[i].get();
}

size_t GameObject::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->roots();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return i;
    // A root sits in one of two lists, and the index of a kept root counts within the kept list
    // alone.
    const auto& kept = scene_->keptRoots();
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].get() == this) return i;
    return 0;
}

std::string GameObject::path() const {
    if (!parent_) return name_;
    return parent_->path() + "/" + name_;
}

void GameObject::bumpTransform() {
    ++transformVersion_;
    // The epoch advances first, so movedAt_ records the value that belongs to this change.
    scene_->bumpTransformEpoch();
    movedAt_ = scene_->transformEpoch();
}

void GameObject::setLocalPosition(Vec3 p) {
    localPos_ = p;
    bumpTransform();
}
void GameObject::setLocalScale(Vec3 s) {
    localScale_ = s;
    bumpTransform();
}
void GameObject::setLocalRotation(float deg) {
    localRot_ = deg;
    bumpTransform();
}

Vec3 GameObject::transformPoint(Vec3 local) const {
    // Scale, then rotation, then translation, repeated at each ancestor; inverseTransformPoint()
    // undoes them in the opposite order, starting from the root.
    Vec3 p{local.x * localScale_.x, local.y * localScale_.y, local.z * localScale_.z};
    p = rotateZ(p, localRot_) + localPos_;
    return parent_ ? parent_->transformPoint(p) : p;
}

Vec3 GameObject::inverseTransformPoint(Vec3 world) const {
    Vec3 w = parent_ ? parent_->inverseTransformPoint(world) : world;
    // With position (10, 0), rotation 90 and scale 2, world (10, 4) becomes (0, 4), turns back to
    // (4, 0) and ends as local (2, 0).
    w = rotateZ(w - localPos_, -localRot_);
    return {safeDiv(w.x, localScale_.x), safeDiv(w.y, localScale_.y), safeDiv(w.z, localScale_.z)};
}

// localPos_ is already in the parent's space, so the object's own rotation and scale play no part.
Vec3 GameObject::position() const { return parent_ ? parent_->transformPoint(localPos_) : localPos_; }

void GameObject::setPosition(Vec3 world) {
    localPos_ = parent_ ? parent_->inverseTransformPoint(world) : world;
    bumpTransform();
}

// Angles add up without wrapping: 350 under a parent at 20 reads as 370.
float GameObject::rotation() const { return parent_ ? parent_->rotation() + localRot_ : localRot_; }

void GameObject::setRotation(float worldDeg) {
    localRot_ = parent_ ? worldDeg - parent_->rotation() : worldDeg;
    bumpTransform();
}

Vec3 GameObject::lossyScale() const {
    if (!parent_) return localScale_;
    const Vec3 p = parent_->lossyScale();
    return {p.x * localScale_.x, p.y * localScale_.y, p.z * localScale_.z};
}

Component& GameObject::attach(std::unique_ptr<Component> c) {
    Component& ref = *c;
    // Owner, class number and update flag must be in place before onAttached(), which may run
    // awake() at once.
    ref.owner_ = this;
    if (ref.classNumber_ == 0) ref.classNumber_ = static_cast<uint16_t>(ComponentClasses::number(typeid(ref)));
    ref.updates_ = ref.hasUpdate();
    components_.push_back(std::move(c));
    scene_->structureChanged();
    scene_->onAttached(ref);
    return ref;
}

}  // namespace engine
