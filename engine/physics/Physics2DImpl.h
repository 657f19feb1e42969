#pragma once
// The inside of Physics2D: the Box2D world and the bookkeeping that ties its bodies and
// fixtures to components. Only engine/physics includes this header (it brings in Box2D).
//
// Ownership: a Rigidbody2D owns one b2Body (user data: the component). A BoxCollider2D owns one
// b2Fixture (user data: the component), on the body of the nearest enabled Rigidbody2D of its
// object or an ancestor, or else on a static body of its own (user data: the component, tagged).
// Nothing outside these files holds a Box2D pointer.
#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace engine {

struct Physics2D::Impl {
    explicit Impl(Physics2D& owner);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Component life, called from the components' hooks (never while the world steps).
    void enableBody(Rigidbody2D& rb);
    void disableBody(Rigidbody2D& rb);
    // replaceColliders=false from a destructor: the neighbours may be half destroyed.
    void releaseBody(Rigidbody2D& rb, bool replaceColliders = true);
    void enableCollider(BoxCollider2D& c);
    void disableCollider(BoxCollider2D& c);
    void releaseCollider(BoxCollider2D& c);
    // Drops the collider's fixture and builds it again where it belongs (its values changed).
    void rebuildCollider(BoxCollider2D& c);
    void setBodyType(Rigidbody2D& rb);
    void applyMass(Rigidbody2D& rb);

    // One fixed step: follow the objects, step, find the kinematic trigger overlaps, write the
    // simulated bodies back, then deliver the contacts.
    void step(float dt);
    void sceneUnloaded();
    Stats stats() const;

    static b2Body* body(const Rigidbody2D& rb) { return static_cast<b2Body*>(rb.body_); }

private:
    struct Event {
        Ref<BoxCollider2D> a;  // told first: the moving side
        Ref<BoxCollider2D> b;
        bool trigger = false;
    };
    using Pair = std::pair<b2Fixture*, b2Fixture*>;

    // Box2D calls this inside Step: it only records.
    struct Listener : b2ContactListener {
        Impl* impl = nullptr;
        void BeginContact(b2Contact* contact) override;
    };
    // Finds what one kinematic fixture overlaps among static and kinematic fixtures.
    struct KinematicQuery : b2QueryCallback {
        b2Fixture* fixture = nullptr;
        std::vector<Pair>* out = nullptr;
        bool ReportFixture(b2Fixture* other) override;
    };

    template <class T>
    static void unregister(std::vector<T*>& list, T& item);
    Rigidbody2D* ownerOf(const BoxCollider2D& c) const;
    // Puts the collider's fixture where it belongs: on the body of its owner (the nearest
    // enabled Rigidbody2D up its objects) or else on a static body of its own, at its pose in
    // that body's frame. The fixture is made again only when the pose changed. Nothing happens
    // while the transform is not finite.
    void place(BoxCollider2D& c);
    // Centre x, y and angle in the target body's frame, half width, half height.
    using BoxPose = std::array<float, 5>;
    // Lets go of the fixture (and any own body) of a collider whose owner changed.
    void followOwner(BoxCollider2D& c, Rigidbody2D* owner);
    // The collider's own static body, made if need be and moved onto its object; nullptr while
    // the object's position or turn is not finite.
    b2Body* ownStaticBody(BoxCollider2D& c);
    static BoxPose poseOnBody(const BoxCollider2D& c, const Rigidbody2D* owner, Vec3 scale);
    void rebuildFixture(BoxCollider2D& c, b2Body& target, const BoxPose& pose, Vec3 scale);
    void dropFixture(BoxCollider2D& c);
    void adopt(Rigidbody2D& rb, GameObject& o);
    void syncBody(Rigidbody2D& rb, bool force);
    void forget(b2Fixture* f);
    void forgetBody(b2Body* b);
    void record(b2Fixture* fa, b2Fixture* fb, bool trigger);
    void resync();
    void findKinematicOverlaps();
    void writeBack();
    void dispatch();
    void deliver(const Ref<BoxCollider2D>& self, const Collision2D& info, bool trigger);
    uint64_t colliderSig(const BoxCollider2D& c) const;

    Physics2D& owner_;
    b2World world_;
    Listener listener_;
    KinematicQuery query_;
    std::vector<Rigidbody2D*> bodies_;        // enabled bodies
    std::vector<BoxCollider2D*> colliders_;   // enabled colliders
    std::vector<Event> events_;               // recorded during the step
    std::vector<Event> dispatching_;          // being delivered (swapped with events_)
    std::vector<Pair> overlaps_;              // kinematic trigger overlaps, sorted
    std::vector<Pair> overlapsNow_;
    std::vector<Ref<Component>> recipients_;
    uint64_t lastEpoch_ = ~uint64_t{0};
    bool busy_ = false;

    friend class Physics2D;
};

}  // namespace engine
