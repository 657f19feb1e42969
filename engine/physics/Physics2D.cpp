#include "engine/physics/Physics2D.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>

#include "engine/core/Guard.h"
#include "engine/physics/Physics2DImpl.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
constexpr int kMaxStepsPerFrame = 8;
// Box2D aborts on a polygon without area; a collider scaled to nothing keeps a sliver.
constexpr float kMinHalfExtent = 0.0005f;
// Own static bodies of colliders carry this bit in their user data (components are aligned).
constexpr uintptr_t kOwnBodyTag = 1;

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 31);
}

// Identifies the transform chain from `stop` (exclusive) down to `o`: which objects it passes
// and the version of each. Any move, re-parent or rescale along the chain changes it. Built from
// the top so that siblings can share their parent's part.
constexpr uint64_t kChainSeed = 0xCBF29CE484222325ull;
uint64_t link(uint64_t parentSig, const GameObject* o) {
    return mix(mix(parentSig, reinterpret_cast<uintptr_t>(o)), o->transformVersion());
}
uint64_t chainSig(const GameObject* o, const GameObject* stop) {
    if (!o || o == stop) return kChainSeed;
    return link(chainSig(o->parent(), stop), o);
}

// The last epoch at which `o` or an ancestor moved, re-parenting and scaling included.
uint64_t chainMovedAt(const GameObject* o) {
    uint64_t at = 0;
    for (; o; o = o->parent()) at = std::max(at, o->movedAt());
    return at;
}

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

bool finite(float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

// A box of half-size (hx, hy) centred at (cx, cy) and turned by `angle` in its body's frame,
// with its corners cut by `bevel`. Cut corners rather than Box2D's polygon radius: the radius
// widens every face alike, so a box sliding across a seam still meets the next box's side
// face; a cut corner lifts the side face clear of the surface it slides on.
b2PolygonShape boxShape(const std::array<float, 5>& pose, float bevel) {
    const float cx = pose[0], cy = pose[1], angle = pose[2], hx = pose[3], hy = pose[4];
    b2PolygonShape shape;
    if (bevel > b2_linearSlop) {
        const float cs = std::cos(angle), sn = std::sin(angle);
        const b2Vec2 local[8] = {{-hx + bevel, -hy}, {hx - bevel, -hy}, {hx, -hy + bevel}, {hx, hy - bevel},
                                 {hx - bevel, hy},   {-hx + bevel, hy}, {-hx, hy - bevel}, {-hx, -hy + bevel}};
        b2Vec2 pts[8];
        for (int i = 0; i < 8; ++i)
            pts[i] = b2Vec2(cx + local[i].x * cs - local[i].y * sn, cy + local[i].x * sn + local[i].y * cs);
        shape.Set(pts, 8);
    } else {
        shape.SetAsBox(hx, hy, b2Vec2(cx, cy), angle);
    }
    return shape;
}

BoxCollider2D* colliderOf(b2Fixture* f) { return reinterpret_cast<BoxCollider2D*>(f->GetUserData().pointer); }

b2BodyType toB2(BodyType t) {
    switch (t) {
        case BodyType::Dynamic: return b2_dynamicBody;
        case BodyType::Kinematic: return b2_kinematicBody;
        case BodyType::Static: return b2_staticBody;
    }
    return b2_dynamicBody;
}

int moverRank(const b2Fixture* f) {
    switch (f->GetBody()->GetType()) {
        case b2_dynamicBody: return 2;
        case b2_kinematicBody: return 1;
        default: return 0;
    }
}

bool pairLess(const std::pair<b2Fixture*, b2Fixture*>& x, const std::pair<b2Fixture*, b2Fixture*>& y) {
    const std::less<const b2Fixture*> less;
    if (x.first != y.first) return less(x.first, y.first);
    return less(x.second, y.second);
}

bool live(const BoxCollider2D& c) {
    const GameObject* o = c.gameObjectPtr();
    return c.alive() && o && o->alive() && o->activeInHierarchy();
}

}  // namespace

template <class T>
void Physics2D::Impl::unregister(std::vector<T*>& list, T& item) {
    const auto slot = static_cast<size_t>(item.slot_);
    list[slot] = list.back();
    list[slot]->slot_ = static_cast<int>(slot);
    list.pop_back();
    item.slot_ = -1;
}

// ---------------------------------------------------------------------------------------------
// Box2D callbacks: record only, the world is locked.

void Physics2D::Impl::Listener::BeginContact(b2Contact* contact) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    impl->record(fa, fb, fa->IsSensor() || fb->IsSensor());
}

bool Physics2D::Impl::KinematicQuery::ReportFixture(b2Fixture* other) {
    b2Body* self = fixture->GetBody();
    b2Body* body = other->GetBody();
    if (body == self) return true;
    const b2BodyType type = body->GetType();
    if (type == b2_dynamicBody) return true;  // Box2D makes that contact itself
    if (type == b2_kinematicBody && std::less<const b2Body*>()(body, self)) return true;  // found from the other side
    if (!fixture->IsSensor() && !other->IsSensor()) return true;  // solid kinematic never meets solid static
    if (!b2TestOverlap(fixture->GetShape(), 0, other->GetShape(), 0, self->GetTransform(), body->GetTransform()))
        return true;
    out->push_back(std::less<const b2Fixture*>()(fixture, other) ? Pair{fixture, other} : Pair{other, fixture});
    return true;
}

// ---------------------------------------------------------------------------------------------

Physics2D::Impl::Impl(Physics2D& owner) : owner_(owner), world_(b2Vec2(0.0f, -9.81f)) {
    listener_.impl = this;
    query_.out = &overlapsNow_;
    world_.SetContactListener(&listener_);
    // One dynamic body in a world of moving static colliders: a sleeping body would miss the
    // colliders that code lays over it.
    world_.SetAllowSleeping(false);
}

Physics2D::Impl::~Impl() {
    // Components normally release their parts before the world goes (the engine destroys the
    // scene first); whatever is still attached forgets its handles so its destructor is safe.
    for (b2Body* b = world_.GetBodyList(); b; b = b->GetNext()) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            BoxCollider2D* c = colliderOf(f);
            c->fixture_ = nullptr;
            c->attached_ = nullptr;
        }
        const uintptr_t u = b->GetUserData().pointer;
        if (u & kOwnBodyTag) {
            reinterpret_cast<BoxCollider2D*>(u & ~kOwnBodyTag)->ownBody_ = nullptr;
        } else if (u) {
            reinterpret_cast<Rigidbody2D*>(u)->body_ = nullptr;
        }
    }
    for (auto* rb : bodies_) rb->slot_ = -1;
    for (auto* c : colliders_) c->slot_ = -1;
    world_.SetContactListener(nullptr);
}

Rigidbody2D* Physics2D::Impl::ownerOf(const BoxCollider2D& c) const {
    for (const GameObject* o = c.gameObjectPtr(); o; o = o->parent())
        for (const auto& comp : o->components())
            if (auto* rb = componentCast<Rigidbody2D>(comp.get());
                rb && rb->alive() && rb->slot_ >= 0 && rb->world_ == &owner_)
                return rb;
    return nullptr;
}

uint64_t Physics2D::Impl::colliderSig(const BoxCollider2D& c) const {
    const GameObject* o = c.gameObjectPtr();
    if (!c.attached_) return chainSig(o, nullptr);
    // On a body only the placement relative to the body's object matters: the body's own moves
    // (simulated or by code) carry the fixture along. Its scale still sizes the box.
    const GameObject* bo = c.attached_->gameObjectPtr();
    uint64_t h = chainSig(o, bo);
    const Vec3 s = bo->lossyScale();
    h = mix(h, reinterpret_cast<uintptr_t>(bo));
    return mix(h, (uint64_t{bits(s.x)} << 32) | bits(s.y));
}

// ---------------------------------------------------------------------------------------------
// Bodies

void Physics2D::Impl::syncBody(Rigidbody2D& rb, bool force) {
    const GameObject& o = rb.gameObject();
    const uint64_t sig = chainSig(&o, nullptr);
    if (!force && sig == rb.sig_) return;
    rb.sig_ = sig;
    const Vec3 p = o.position();
    const float a = degToRad(o.rotation());
    if (!finite(p.x, p.y, a)) return;
    b2Body* b = body(rb);
    if (b->GetPosition().x != p.x || b->GetPosition().y != p.y || b->GetAngle() != a)
        b->SetTransform(b2Vec2(p.x, p.y), a);
    rb.syncedX_ = p.x;
    rb.syncedY_ = p.y;
    rb.syncedAngle_ = a;
}

void Physics2D::Impl::enableBody(Rigidbody2D& rb) {
    if (rb.slot_ >= 0) return;
    GameObject& o = rb.gameObject();
    if (!rb.body_) {
        b2BodyDef def;
        def.type = toB2(rb.type_);
        def.linearVelocity.Set(rb.pendingVelocity_.x, rb.pendingVelocity_.y);
        def.angularVelocity = rb.freezeRotation() ? 0.0f : degToRad(rb.pendingAngular_);
        def.gravityScale = rb.gravityScale_;
        def.fixedRotation = rb.freezeRotation();
        def.enabled = false;
        def.userData.pointer = reinterpret_cast<uintptr_t>(&rb);
        rb.body_ = world_.CreateBody(&def);
        applyMass(rb);
    }
    rb.slot_ = static_cast<int>(bodies_.size());
    bodies_.push_back(&rb);
    syncBody(rb, true);
    body(rb)->SetEnabled(true);
    // Colliders that were enabled before this body (on its object or below) move onto it.
    adopt(rb, o);
}

void Physics2D::Impl::adopt(Rigidbody2D& rb, GameObject& o) {
    for (size_t i = 0; i < o.components().size(); ++i)
        if (auto* c = componentCast<BoxCollider2D>(o.components()[i].get());
            c && c->alive() && c->slot_ >= 0 && c->attached_ != &rb && ownerOf(*c) == &rb)
            place(*c);
    for (size_t i = 0; i < o.children().size(); ++i) adopt(rb, *o.children()[i]);
}

void Physics2D::Impl::disableBody(Rigidbody2D& rb) {
    if (rb.slot_ < 0) return;
    unregister(bodies_, rb);
    b2Body* b = body(rb);
    forgetBody(b);
    b->SetEnabled(false);
}

void Physics2D::Impl::releaseBody(Rigidbody2D& rb, bool replaceColliders) {
    if (rb.slot_ >= 0) unregister(bodies_, rb);
    b2Body* b = body(rb);
    if (!b) return;
    std::vector<BoxCollider2D*> orphans;
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
        BoxCollider2D* c = colliderOf(f);
        forget(f);
        c->fixture_ = nullptr;
        c->attached_ = nullptr;
        if (c->slot_ >= 0) orphans.push_back(c);
    }
    world_.DestroyBody(b);
    rb.body_ = nullptr;
    if (replaceColliders)
        for (BoxCollider2D* c : orphans) place(*c);
}

void Physics2D::Impl::setBodyType(Rigidbody2D& rb) {
    b2Body* b = body(rb);
    if (!b) return;
    forgetBody(b);
    b->SetType(toB2(rb.type_));
    applyMass(rb);
}

void Physics2D::Impl::applyMass(Rigidbody2D& rb) {
    b2Body* b = body(rb);
    if (!b || b->GetType() != b2_dynamicBody) return;
    const float mass = std::max(rb.mass_, 1e-4f);
    float area = 0;
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
        b2MassData md;
        f->GetShape()->ComputeMass(&md, 1.0f);
        area += md.mass;
    }
    if (area > 0) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(mass / area);
        b->ResetMassData();
    } else {
        b2MassData md;
        md.mass = mass;
        md.center.SetZero();
        md.I = mass / 6.0f;  // a unit box
        b->SetMassData(&md);
    }
}

// ---------------------------------------------------------------------------------------------
// Colliders

void Physics2D::Impl::dropFixture(BoxCollider2D& c) {
    if (!c.fixture_) return;
    auto* f = static_cast<b2Fixture*>(c.fixture_);
    forget(f);
    f->GetBody()->DestroyFixture(f);
    c.fixture_ = nullptr;
    if (c.attached_) applyMass(*c.attached_);
}

void Physics2D::Impl::place(BoxCollider2D& c) {
    Rigidbody2D* rb = ownerOf(c);
    followOwner(c, rb);
    const Vec3 scale = c.gameObject().lossyScale();
    b2Body* target = rb ? body(*rb) : ownStaticBody(c);
    if (!target) return;
    const BoxPose want = poseOnBody(c, rb, scale);
    if (!finite(want[0], want[1], want[2]) || !finite(want[3], want[4], 0)) return;
    if (!c.fixture_ || !std::equal(want.begin(), want.end(), c.placed_)) rebuildFixture(c, *target, want, scale);
    c.sig_ = colliderSig(c);
    c.placedAt_ = c.gameObject().scene().transformEpoch();
}

void Physics2D::Impl::followOwner(BoxCollider2D& c, Rigidbody2D* rb) {
    if (rb == c.attached_ && (rb || c.ownBody_)) return;
    dropFixture(c);
    if (rb && c.ownBody_) {
        auto* own = static_cast<b2Body*>(c.ownBody_);
        forgetBody(own);
        world_.DestroyBody(own);
        c.ownBody_ = nullptr;
        c.fixture_ = nullptr;
    }
    c.attached_ = rb;
}

b2Body* Physics2D::Impl::ownStaticBody(BoxCollider2D& c) {
    const GameObject& o = c.gameObject();
    const Vec3 p = o.position();
    const float a = degToRad(o.rotation());
    if (!finite(p.x, p.y, a)) return nullptr;
    if (!c.ownBody_) {
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position.Set(p.x, p.y);
        def.angle = a;
        def.userData.pointer = reinterpret_cast<uintptr_t>(&c) | kOwnBodyTag;
        c.ownBody_ = world_.CreateBody(&def);
    }
    auto* own = static_cast<b2Body*>(c.ownBody_);
    if (own->GetPosition().x != p.x || own->GetPosition().y != p.y || own->GetAngle() != a)
        own->SetTransform(b2Vec2(p.x, p.y), a);
    if (!own->IsEnabled()) own->SetEnabled(true);
    return own;
}

Physics2D::Impl::BoxPose Physics2D::Impl::poseOnBody(const BoxCollider2D& c, const Rigidbody2D* rb, Vec3 scale) {
    const GameObject& o = c.gameObject();
    const float hx = std::max(std::fabs(c.size_.x * scale.x) * 0.5f, kMinHalfExtent);
    const float hy = std::max(std::fabs(c.size_.y * scale.y) * 0.5f, kMinHalfExtent);
    float cx = c.offset_.x * scale.x, cy = c.offset_.y * scale.y, angle = 0;
    if (rb && &rb->gameObject() != &o) {
        // Place the box in the body's frame from the two objects' world transforms.
        const GameObject& bo = rb->gameObject();
        const Vec3 wc = o.transformPoint({c.offset_.x, c.offset_.y, 0});
        const Vec3 bp = bo.position();
        const float br = degToRad(bo.rotation());
        const float dx = wc.x - bp.x, dy = wc.y - bp.y;
        const float cs = std::cos(br), sn = std::sin(br);
        cx = dx * cs + dy * sn;
        cy = -dx * sn + dy * cs;
        angle = degToRad(o.rotation()) - br;
    }
    return {cx, cy, angle, hx, hy};
}

void Physics2D::Impl::rebuildFixture(BoxCollider2D& c, b2Body& target, const BoxPose& pose, Vec3 scale) {
    if (c.fixture_) {
        auto* f = static_cast<b2Fixture*>(c.fixture_);
        forget(f);
        target.DestroyFixture(f);
        c.fixture_ = nullptr;
    }
    const float hx = pose[3], hy = pose[4];
    const float bevel =
        std::min(c.edgeRadius_ * std::min(std::fabs(scale.x), std::fabs(scale.y)), 0.45f * std::min(hx, hy));
    const b2PolygonShape shape = boxShape(pose, bevel);
    b2FixtureDef def;
    def.shape = &shape;
    def.isSensor = c.trigger_;
    def.friction = c.friction_;
    def.density = 0;  // applyMass spreads the body's mass
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    c.fixture_ = target.CreateFixture(&def);
    std::copy(pose.begin(), pose.end(), c.placed_);
    if (c.attached_) applyMass(*c.attached_);
}

void Physics2D::Impl::enableCollider(BoxCollider2D& c) {
    if (c.slot_ >= 0) return;
    c.slot_ = static_cast<int>(colliders_.size());
    colliders_.push_back(&c);
    place(c);
}

void Physics2D::Impl::disableCollider(BoxCollider2D& c) {
    if (c.slot_ < 0) return;
    unregister(colliders_, c);
    if (c.attached_) {
        dropFixture(c);
        c.attached_ = nullptr;
    } else if (c.ownBody_) {
        auto* own = static_cast<b2Body*>(c.ownBody_);
        forgetBody(own);
        world_.DestroyBody(own);
        c.ownBody_ = nullptr;
        c.fixture_ = nullptr;
    }
}

void Physics2D::Impl::releaseCollider(BoxCollider2D& c) {
    disableCollider(c);
    dropFixture(c);
    if (c.ownBody_) {
        auto* own = static_cast<b2Body*>(c.ownBody_);
        forgetBody(own);
        world_.DestroyBody(own);
        c.ownBody_ = nullptr;
    }
}

void Physics2D::Impl::rebuildCollider(BoxCollider2D& c) {
    dropFixture(c);
    if (c.slot_ >= 0) place(c);
}

// ---------------------------------------------------------------------------------------------
// Kinematic trigger overlaps

void Physics2D::Impl::forget(b2Fixture* f) {
    if (overlaps_.empty()) return;
    overlaps_.erase(std::remove_if(overlaps_.begin(), overlaps_.end(),
                                   [f](const Pair& p) { return p.first == f || p.second == f; }),
                    overlaps_.end());
}

void Physics2D::Impl::forgetBody(b2Body* b) {
    if (overlaps_.empty()) return;
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) forget(f);
}

void Physics2D::Impl::findKinematicOverlaps() {
    overlapsNow_.clear();
    for (Rigidbody2D* rb : bodies_) {
        b2Body* b = body(*rb);
        if (b->GetType() != b2_kinematicBody) continue;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, b->GetTransform(), 0);
            query_.fixture = f;
            world_.QueryAABB(&query_, box);
        }
    }
    // New overlaps in the order the query found them (deterministic), then keep them sorted.
    for (const Pair& p : overlapsNow_)
        if (!std::binary_search(overlaps_.begin(), overlaps_.end(), p, pairLess)) record(p.first, p.second, true);
    std::sort(overlapsNow_.begin(), overlapsNow_.end(), pairLess);
    overlaps_.swap(overlapsNow_);
}

// ---------------------------------------------------------------------------------------------
// The step

void Physics2D::Impl::record(b2Fixture* fa, b2Fixture* fb, bool trigger) {
    if (moverRank(fb) > moverRank(fa)) std::swap(fa, fb);
    events_.push_back(Event{Ref<BoxCollider2D>(colliderOf(fa)), Ref<BoxCollider2D>(colliderOf(fb)), trigger});
}

void Physics2D::Impl::resync() {
    for (size_t i = 0; i < bodies_.size(); ++i) {
        Rigidbody2D& rb = *bodies_[i];
        syncBody(rb, false);
        b2Body* b = body(rb);
        if (rb.pendingImpulse_.x != 0 || rb.pendingImpulse_.y != 0) {
            b->ApplyLinearImpulseToCenter(b2Vec2(rb.pendingImpulse_.x, rb.pendingImpulse_.y), true);
            rb.pendingImpulse_ = {};
        }
        if (rb.pendingTorque_ != 0) {
            b->ApplyAngularImpulse(rb.pendingTorque_, true);
            rb.pendingTorque_ = 0;
        }
        if (rb.constraints_ & (FreezePositionX | FreezePositionY)) {
            b2Vec2 v = b->GetLinearVelocity();
            if (rb.constraints_ & FreezePositionX) v.x = 0;
            if (rb.constraints_ & FreezePositionY) v.y = 0;
            b->SetLinearVelocity(v);
        }
    }
    // Static colliders follow their objects. Most frames something moved (the camera at least),
    // so this walks every enabled collider's chain; it rebuilds only what actually changed.
    const bool haveScene = Engine::hasCurrent();
    const uint64_t epoch = haveScene ? Engine::current().scene().transformEpoch() : lastEpoch_ + 1;
    if (epoch == lastEpoch_) return;
    // A static collider follows its object when the object or an ancestor moved after the
    // collider was placed. Siblings (a chunk's tiles) mostly sit next to each other here: they
    // share their parent's part. A collider on a body compares its chain up to the body.
    const GameObject* lastParent = nullptr;
    uint64_t parentMovedAt = 0;
    for (size_t i = 0; i < colliders_.size(); ++i) {
        BoxCollider2D& c = *colliders_[i];
        if (c.attached_) {
            if (colliderSig(c) != c.sig_) place(c);
            continue;
        }
        const GameObject* o = c.gameObjectPtr();
        if (o->parent() != lastParent || !lastParent) {
            lastParent = o->parent();
            parentMovedAt = chainMovedAt(lastParent);
        }
        if (std::max(parentMovedAt, o->movedAt()) > c.placedAt_) place(c);
    }
    lastEpoch_ = epoch;
}

void Physics2D::Impl::writeBack() {
    for (Rigidbody2D* rb : bodies_) {
        b2Body* b = body(*rb);
        if (b->GetType() == b2_staticBody) continue;
        b2Vec2 p = b->GetPosition();
        const float a = b->GetAngle();
        if (rb->constraints_ & (FreezePositionX | FreezePositionY)) {
            b2Vec2 v = b->GetLinearVelocity();
            bool moved = false;
            if (rb->constraints_ & FreezePositionX) {
                moved |= p.x != rb->syncedX_;
                p.x = rb->syncedX_;
                v.x = 0;
            }
            if (rb->constraints_ & FreezePositionY) {
                moved |= p.y != rb->syncedY_;
                p.y = rb->syncedY_;
                v.y = 0;
            }
            if (moved) b->SetTransform(p, a);
            b->SetLinearVelocity(v);
        }
        const bool posChanged = p.x != rb->syncedX_ || p.y != rb->syncedY_;
        const bool rotChanged = a != rb->syncedAngle_;
        if (!posChanged && !rotChanged) continue;
        GameObject& o = rb->gameObject();
        if (posChanged) o.setPosition({p.x, p.y, o.position().z});
        if (rotChanged) o.setRotation(radToDeg(a));
        rb->syncedX_ = p.x;
        rb->syncedY_ = p.y;
        rb->syncedAngle_ = a;
        rb->sig_ = chainSig(&o, nullptr);
    }
    // Our own writes are not moves by code: colliders on these bodies are placed relative to
    // them, and no static collider sits below a body.
    if (Engine::hasCurrent()) lastEpoch_ = Engine::current().scene().transformEpoch();
}

void Physics2D::Impl::deliver(const Ref<BoxCollider2D>& self, const Collision2D& info, bool trigger) {
    BoxCollider2D* c = self.tryGet();
    if (!c || !live(*c)) return;
    GameObject* so = c->gameObjectPtr();
    recipients_.clear();
    for (const auto& comp : so->components()) recipients_.emplace_back(comp.get());
    // As with a rigid body's child colliders anywhere: the body's object hears them too.
    if (c->attached_)
        if (GameObject* bo = c->attached_->gameObjectPtr(); bo && bo != so)
            for (const auto& comp : bo->components()) recipients_.emplace_back(comp.get());
    for (size_t i = 0; i < recipients_.size(); ++i) {
        Component* r = recipients_[i].tryGet();
        if (!r || !r->isActiveAndEnabled()) continue;
        if (trigger)
            guardedInvoke([&] { r->onTriggerEnter2D(info); });
        else
            guardedInvoke([&] { r->onCollisionEnter2D(info); });
    }
    recipients_.clear();
}

void Physics2D::Impl::dispatch() {
    if (events_.empty()) return;
    dispatching_.swap(events_);
    for (size_t i = 0; i < dispatching_.size(); ++i) {
        const Event& e = dispatching_[i];
        BoxCollider2D* a = e.a.tryGet();
        BoxCollider2D* b = e.b.tryGet();
        // An earlier handler may have parked or destroyed either party: the contact is stale.
        if (!a || !b || !live(*a) || !live(*b)) continue;
        // Both sides are told about each other as they were when the contact began; the second
        // side still hears it if the first side's handler parked or destroyed the first side.
        const Collision2D toA{Ref<GameObject>(b->gameObjectPtr()), Ref<Component>(b)};
        const Collision2D toB{Ref<GameObject>(a->gameObjectPtr()), Ref<Component>(a)};
        deliver(e.a, toA, e.trigger);
        deliver(e.b, toB, e.trigger);
    }
    dispatching_.clear();
}

void Physics2D::Impl::step(float dt) {
    if (busy_) return;  // a handler asked for a step inside dispatch
    busy_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{busy_};
    resync();
    world_.Step(dt, kVelocityIterations, kPositionIterations);
    findKinematicOverlaps();
    writeBack();
    dispatch();
}

void Physics2D::Impl::sceneUnloaded() {
    // The unloaded components released their parts in onDestroy; what remains belongs to
    // objects kept across loads. Contacts recorded for the old scene are dropped.
    events_.clear();
    dispatching_.clear();
    lastEpoch_ = ~uint64_t{0};
}

Physics2D::Stats Physics2D::Impl::stats() const {
    Stats s;
    s.bodies = world_.GetBodyCount();
    s.contacts = world_.GetContactCount();
    for (const b2Body* b = world_.GetBodyList(); b; b = b->GetNext())
        for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++s.fixtures;
    return s;
}

// ---------------------------------------------------------------------------------------------
// The system

Physics2D::Physics2D() : impl_(std::make_unique<Impl>(*this)) {}
Physics2D::~Physics2D() = default;

Physics2D* Physics2D::get() { return Engine::hasCurrent() ? Engine::current().system<Physics2D>() : nullptr; }

Vec2 Physics2D::gravity() const {
    const b2Vec2 g = impl_->world_.GetGravity();
    return {g.x, g.y};
}

void Physics2D::setGravity(Vec2 g) { impl_->world_.SetGravity(b2Vec2(g.x, g.y)); }

void Physics2D::physicsPhase(Engine& engine, float scaledDelta) {
    stepsLastFrame_ = 0;
    const double fixed = engine.time().fixedDeltaTime;
    if (!(scaledDelta > 0) || !(fixed > 0)) return;
    accumulator_ += scaledDelta;
    // A headless frame of exactly one step must not fall a rounding error short of it.
    const double eps = fixed * 1e-3;
    while (accumulator_ + eps >= fixed) {
        if (stepsLastFrame_ == kMaxStepsPerFrame) {
            // Too far behind (a stall): drop the whole steps we cannot catch up, keep the phase.
            accumulator_ -= fixed * std::floor((accumulator_ + eps) / fixed);
            break;
        }
        step(static_cast<float>(fixed));
        accumulator_ -= fixed;
        ++stepsLastFrame_;
    }
}

void Physics2D::sceneUnloaded(Engine&) {
    impl_->sceneUnloaded();
    accumulator_ = 0;
}

void Physics2D::step(float dt) { impl_->step(dt); }

Physics2D::Stats Physics2D::stats() const { return impl_->stats(); }

}  // namespace engine
