#pragma once
// A box collider. Size and offset are in the collider's own units; the object's world scale
// applies on top. A collider with no Rigidbody2D on its object or a parent is static and
// follows its object when code moves it. A trigger reports trigger-enter and never pushes.
// A collider whose object or an ancestor has a Rigidbody2D is part of that body (the nearest
// one): the body's object also receives the contact messages of the collider, once per event.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace engine {

class BoxCollider2D : public ComponentT<BoxCollider2D> {
public:
    BoxCollider2D() = default;
    BoxCollider2D(const BoxCollider2D& o);
    ~BoxCollider2D() override;

    Vec2 size() const { return size_; }
    void setSize(Vec2 s);
    Vec2 offset() const { return offset_; }
    void setOffset(Vec2 o);
    bool isTrigger() const { return trigger_; }
    void setTrigger(bool t);
    float friction() const { return friction_; }
    void setFriction(float f);
    // Cuts the corners by this much within the same outer size (in the collider's units), so a
    // box sliding over a row of separate boxes glides over their seams instead of catching on
    // the next box's side.
    float edgeRadius() const { return edgeRadius_; }
    void setEdgeRadius(float r);

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class Physics2D;
    Vec2 size_{1, 1};
    Vec2 offset_{};
    bool trigger_ = false;
    float friction_ = 0.0f;
    float edgeRadius_ = 0.0f;
    void* fixture_ = nullptr;
    void* ownBody_ = nullptr;  // the static body made for a collider without a rigid body

    // Bookkeeping of the physics world; none of it is copied with the component.
    class Physics2D* physics();  // the current world; forgets handles of a world that is gone
    class Physics2D* world_ = nullptr;
    class Rigidbody2D* attached_ = nullptr;  // the body the fixture sits on (nullptr: own body)
    int slot_ = -1;                          // place in the world's list of enabled colliders
    uint64_t sig_ = 0;                       // transform chain as last placed
    uint64_t placedAt_ = 0;                  // the scene's transform epoch then
    float placed_[5] = {};                   // centre x, y, angle, half width, half height
};

}  // namespace engine
