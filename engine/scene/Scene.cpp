/*
 * Owns the object trees and drives the life of components: awake and enable on attaching, loading,
 * copying or activation, then starts, updates and destruction. Handlers may change the tree while
 * it is being worked on, so loops go by index, hold Refs or test the state again, and destroyed
 * objects are parked in graveyard_ until flushDestroys(), unload() or the scene's end frees them.
 * While loading_ or cloning_ is above zero, attaching wakes nothing; the outermost endLoad() or
 * the copy itself does so once the whole tree stands. The update list is cached and rebuilt after
 * structureChanged().
 */
#include "engine/scene/Scene.h"

#include <algorithm>
#include <exception>

#include "engine/core/Guard.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
template <class Fn>
void guarded(Fn&& fn) {
    guardedInvoke(std::forward<Fn>(fn));
}

// Visits a parent before its children. The child count is read again at each step, so children
// that fn appends are visited too.
template <class Fn>
void walk(GameObject& o, Fn& fn) {
    fn(o);
    for (size_t i = 0; i < o.children().size(); ++i) walk(*o.children()[i], fn);
}
}  // namespace

Scene::Scene(const Time& time) : time_(time), tasks_(time) {}

Scene::~Scene() {
    tasks_.clear();
    unload();
    // unload() takes only roots_, so kept objects are destroyed here. The pointers are copied out
    // because destroyImmediate() removes entries from kept_.
    std::vector<GameObject*> kept;
    for (auto& k : kept_) kept.push_back(k.get());
    for (auto* k : kept) destroyImmediate(*k);
    graveyard_.clear();
}

GameObject& Scene::createObject(std::string name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& ref = *obj;
    structureChanged();
    ref.parent_ = parent;
    if (parent) {
        // A new object's own flag is on, so its effective state is simply the parent's.
        ref.activeInHierarchy_ = parent->activeInHierarchy_;
        parent->children_.push_back(std::move(obj));
    } else {
        roots_.push_back(std::move(obj));
    }
    return ref;
}

void Scene::beginLoad() { ++loading_; }

void Scene::endLoad() {
    // Loads nest: only the call matching the outermost beginLoad() goes on, and a call with no
    // load open does nothing.
    if (loading_ == 0 || --loading_ > 0) return;
    std::vector<GameObject*> order;
    forEachObject([&](GameObject& o) { order.push_back(&o); });
    for (GameObject* o : order) {
        // An awake() earlier in this loop may have destroyed the object or switched it off since
        // the list was made.
        if (!o->alive() || !o->activeInHierarchy_ || o->destroyed_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) enableComponent(*o->components_[i]);
    }
}

void Scene::onAttached(Component& c) {
    // During a load or a copy the component must wait until its siblings, children and references
    // are in place.
    if (loading_ > 0 || cloning_ > 0) return;
    if (c.owner_->activeInHierarchy_ && !c.owner_->destroyed_) enableComponent(c);
}

// Does only what is still missing: awake() once in a component's life, onEnable() once per enabled
// period. Each flag is set before its handler runs, so a handler that leads back here does not
// receive the same call twice.
void Scene::enableComponent(Component& c) {
    if (!c.alive()) return;
    if (!c.awoken_) {
        c.awoken_ = true;
        guarded([&] { c.awake(); });
        // awake() may have destroyed the component or turned its object off; in the latter case
        // onEnable() comes with the next activation.
        if (!c.alive() || !c.owner_->activeInHierarchy_) return;
    }
    if (!c.enabledNotified_) {
        c.enabledNotified_ = true;
        guarded([&] { c.onEnable(); });
        // A component switched off and on before its first start is queued twice; runStarts()
        // skips the second entry through started_.
        if (!c.started_ && c.alive()) pendingStart_.emplace_back(&c);
    }
}

void Scene::disableComponent(Component& c) {
    tasks_.stopAll(c);
    if (c.enabledNotified_) {
        c.enabledNotified_ = false;
        guarded([&] { c.onDisable(); });
    }
}

void Scene::onActiveChanged(GameObject& obj, bool nowActive) {
    // Objects being destroyed get their onDisable() from destroySubtree() instead.
    if (loading_ > 0 || cloning_ > 0 || obj.destroyed_) return;
    for (size_t i = 0; i < obj.components_.size(); ++i) {
        Component& c = *obj.components_[i];
        if (nowActive) {
            // The handler of an earlier component may have turned the object off again, and the
            // rest must then stay disabled.
            if (obj.activeInHierarchy_) enableComponent(c);
        } else {
            disableComponent(c);
        }
    }
}

// Moves ownership out of the list that holds the object, keeping the order of the others, and
// returns null if no list holds it. parent_ is left unchanged for the caller to set.
std::unique_ptr<GameObject> Scene::detach(GameObject& obj) {
    structureChanged();
    auto take = [&](RecycledVector<std::unique_ptr<GameObject>>& list) -> std::unique_ptr<GameObject> {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->get() == &obj) {
                auto p = std::move(*it);
                list.erase(it);
                return p;
            }
        return nullptr;
    };
    if (obj.parent_) return take(obj.parent_->children_);
    if (auto p = take(roots_)) return p;
    return take(kept_);
}

void Scene::reparentRoot(GameObject& obj, GameObject* newParent) {
    auto owned = detach(obj);
    if (!owned) return;
    obj.parent_ = newParent;
    if (newParent) {
        // Being kept is a property of roots. A child follows its root, so if it later becomes a
        // root again it joins roots_.
        obj.kept_ = false;
        newParent->children_.push_back(std::move(owned));
    } else if (obj.kept_) {
        kept_.push_back(std::move(owned));
    } else {
        roots_.push_back(std::move(owned));
    }
}

void Scene::dontDestroyOnLoad(GameObject& obj) {
    // The kept list holds whole trees, so asking for a child keeps everything from its root down.
    GameObject* root = &obj;
    while (root->parent_) root = root->parent_;
    if (root->kept_) return;
    auto owned = detach(*root);
    if (!owned) return;
    root->kept_ = true;
    kept_.push_back(std::move(owned));
}

// Copies an object, its living components and then its children. made lists the copies with
// parents first, and map pairs each original with its copy for remapRefs().
GameObject& Scene::cloneTree(const GameObject& src, GameObject* parent, CloneMap& map, std::vector<GameObject*>& made) {
    GameObject& o = createObject(src.name_, parent);
    made.push_back(&o);
    map.add(&src, &o);
    o.tag_ = src.tag_;
    o.activeSelf_ = src.activeSelf_;
    // Worked out from the new parent, not taken from the source: an original with its own flag on
    // under an inactive parent yields an active copy when the copy is a root. Setting the field
    // directly also calls no handlers.
    o.activeInHierarchy_ = (parent ? parent->activeInHierarchy_ : true) && src.activeSelf_;
    o.hidden_ = src.hidden_;
    o.localPos_ = src.localPos_;
    o.localScale_ = src.localScale_;
    o.localRot_ = src.localRot_;
    for (auto& c : src.components_) {
        if (!c->alive()) continue;
        Component& copy = o.attach(std::unique_ptr<Component>(c->cloneRaw()));
        map.add(c.get(), &copy);
    }
    for (auto& ch : src.children_) cloneTree(*ch, &o, map, made);
    return o;
}

GameObject& Scene::instantiate(const GameObject& src, GameObject* parent) {
    return instantiateAt(src, parent, nullptr, 0);
}

GameObject& Scene::instantiate(const GameObject& src, Vec3 worldPos, float worldRot, GameObject* parent) {
    return instantiateAt(src, parent, &worldPos, worldRot);
}

GameObject& Scene::instantiateAt(const GameObject& src, GameObject* parent, const Vec3* worldPos, float worldRot) {
    // Scratch lists kept by the scene: a copy in steady play (a jump's puff) reuses them. A copy
    // made from inside a component's awake during another copy gets lists of its own.
    CloneMap localMap;
    std::vector<GameObject*> localMade;
    const bool outer = cloneDepth_++ == 0;
    CloneMap& map = outer ? cloneMap_ : localMap;
    std::vector<GameObject*>& made = outer ? cloneMade_ : localMade;
    map.clear();
    made.clear();
    struct DepthGuard {
        int& d;
        ~DepthGuard() { --d; }
    } depthGuard{cloneDepth_};
    // cloning_ drops back before handlers run, so whatever they attach wakes at once. cloneDepth_
    // stays raised until the return, because the scratch lists are still being read.
    ++cloning_;
    GameObject* root = nullptr;
    try {
        root = &cloneTree(src, worldPos ? nullptr : parent, map, made);
    } catch (...) {
        --cloning_;
        throw;
    }
    --cloning_;
    // References are remapped only when the map is complete, and before any awake(), so handlers
    // already see links that point inside the copy.
    for (GameObject* o : made)
        for (auto& c : o->components_) c->remapRefs(map);
    // With a world position the copy was made as a root. It is placed first and then parented with
    // its world values kept, so the parent's transform does not shift it.
    if (worldPos) {
        root->setPosition(*worldPos);
        root->setRotation(worldRot);
        if (parent) root->setParent(parent, true);
    }
    // The local values were written directly, without a bump. One on the root is enough for the
    // tree, since movement is judged by an object and its ancestors.
    root->bumpTransform();
    for (GameObject* o : made) {
        if (!o->alive() || !o->activeInHierarchy_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) enableComponent(*o->components_[i]);
    }
    return *root;
}

// Works in passes over the whole subtree: mark as destroyed, disable, call onDestroy(), then end
// the objects' lives. All onDisable() calls thus come before the first onDestroy() of this
// subtree. Memory is not freed here.
void Scene::destroySubtree(GameObject& obj) {
    std::vector<GameObject*> local;
    // A handler may destroy another object while this list is being read, so a nested call uses a
    // list of its own.
    const bool outer = destroyDepth_++ == 0;
    std::vector<GameObject*>& all = outer ? destroyScratch_ : local;
    all.clear();
    struct DepthGuard {
        int& d;
        ~DepthGuard() { --d; }
    } depthGuard{destroyDepth_};
    auto collect = [&](GameObject& o) { all.push_back(&o); };
    walk(obj, collect);
    structureChanged();
    // Set before any handler runs: setActive(), setParent() and a second destroyImmediate() on
    // these objects then return at once.
    for (GameObject* o : all) o->destroyed_ = true;
    for (GameObject* o : all)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            tasks_.stopAll(c);
            if (c.enabledNotified_) {
                c.enabledNotified_ = false;
                guarded([&] { c.onDisable(); });
            }
        }
    for (GameObject* o : all)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            // A component that was never awake, as in an object that was never active, gets no
            // onDestroy().
            if (c.awoken_) guarded([&] { c.onDestroy(); });
            // From here on Refs to this component test false, also in the handlers of components
            // that follow.
            c.markDead();
        }
    for (GameObject* o : all) o->markDead();
}

void Scene::destroyImmediate(GameObject& obj) {
    if (obj.destroyed_) return;
    destroySubtree(obj);
    if (auto owned = detach(obj)) {
        // The object leaves its parent's list, and the handler that asked for this may belong to
        // it. It therefore goes to the graveyard, without a pointer to a parent that may be freed
        // earlier.
        owned->parent_ = nullptr;
        graveyard_.push_back(std::move(owned));
    }
}

// Only queues the object: it stays alive and active until flushDestroys().
void Scene::destroy(GameObject& obj) {
    if (!obj.destroyed_) pendingDestroy_.emplace_back(&obj);
}

void Scene::destroy(GameObject& obj, double seconds) {
    if (!obj.destroyed_) timedDestroy_.push_back({Ref<GameObject>(&obj), time_.time + seconds});
}

void Scene::forEachObject(const std::function<void(GameObject&)>& fn) const {
    auto f = [&](GameObject& o) { fn(o); };
    for (size_t i = 0; i < roots_.size(); ++i) walk(*roots_[i], f);
    for (size_t i = 0; i < kept_.size(); ++i) walk(*kept_[i], f);
}

namespace {
// Returns true when fn asked to stop, which ends the walk at each level above. An inactive object
// closes its whole branch, as nothing below it can be active in the hierarchy.
template <class Fn>
bool walkActive(GameObject& o, Fn& fn) {
    if (!o.activeInHierarchy() || !o.alive()) return false;
    if (fn(o)) return true;
    for (size_t i = 0; i < o.children().size(); ++i)
        if (walkActive(*o.children()[i], fn)) return true;
    return false;
}
}  // namespace

void Scene::forEachActive(const std::function<void(GameObject&)>& fn) const {
    auto f = [&](GameObject& o) {
        fn(o);
        return false;
    };
    for (size_t i = 0; i < roots_.size(); ++i) walkActive(*roots_[i], f);
    for (size_t i = 0; i < kept_.size(); ++i) walkActive(*kept_[i], f);
}

void Scene::forEachActiveUntil(const std::function<bool(GameObject&)>& fn) const {
    auto f = [&](GameObject& o) { return fn(o); };
    for (size_t i = 0; i < roots_.size(); ++i)
        if (walkActive(*roots_[i], f)) return;
    for (size_t i = 0; i < kept_.size(); ++i)
        if (walkActive(*kept_[i], f)) return;
}

// The first match wins, parents before children and ordinary roots before kept ones. Inactive
// objects are not found; null means no match.
GameObject* Scene::find(std::string_view name) const {
    GameObject* found = nullptr;
    forEachActiveUntil([&](GameObject& o) {
        if (o.name() == name) found = &o;
        return found != nullptr;
    });
    return found;
}

size_t Scene::objectCount() const {
    size_t n = 0;
    forEachObject([&](GameObject&) { ++n; });
    return n;
}

void Scene::unload() {
    // destroyImmediate() erases from roots_, so the loop needs its own copy of the pointers.
    std::vector<GameObject*> list;
    for (auto& r : roots_) list.push_back(r.get());
    for (GameObject* r : list) destroyImmediate(*r);
    pendingStart_.clear();
    pendingDestroy_.clear();
    // Timers on objects that are still alive, such as kept ones, carry on after the unload.
    timedDestroy_.erase(std::remove_if(timedDestroy_.begin(), timedDestroy_.end(),
                                       [](const Timed& t) { return !t.obj; }),
                        timedDestroy_.end());
    graveyard_.clear();
}

void Scene::runStarts() {
    // A start() may enable further components, which queue up anew and start in the next pass.
    // After 16 passes the remainder waits for the next call, so a chain without end cannot hang
    // the frame.
    for (int pass = 0; pass < 16 && !pendingStart_.empty(); ++pass) {
        startBatch_.swap(pendingStart_);
        pendingStart_.clear();
        // Execution order, then the order of arrival. Sorting (order, position) pairs in lists
        // the scene keeps needs no temporary buffer, unlike a stable sort.
        startOrder_.clear();
        for (size_t i = 0; i < startBatch_.size(); ++i) {
            const Component* c = startBatch_[i].tryGet();
            startOrder_.emplace_back(c ? c->executionOrder() : 0, static_cast<uint32_t>(i));
        }
        // Orders 5, 0, 5 give the pairs (5,0), (0,1), (5,2), which sort to (0,1), (5,0), (5,2):
        // equal orders keep their arrival order.
        std::sort(startOrder_.begin(), startOrder_.end());
        for (const auto& [order, i] : startOrder_) {
            Component* c = startBatch_[i].tryGet();
            // A component whose object is inactive now leaves the queue; enableComponent() queues
            // it again when it is next enabled.
            if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
            c->started_ = true;
            // started_ decides membership of the update list, so the cached list no longer holds.
            structureChanged();
            guarded([&] { c->start(); });
        }
        startBatch_.clear();
    }
}

void Scene::runUpdates() {
    // Most frames change nothing of what updates: the list from the last walk over the scene
    // still holds, in the same order. Components whose class keeps the empty update() are left
    // out of it.
    if (updateListOf_ != structure_) {
        updateList_.clear();
        auto collect = [&](GameObject& o) {
            for (auto& c : o.components())
                if (c->started_ && c->updates_ && c->alive()) updateList_.push_back(c.get());
            return false;
        };
        for (size_t i = 0; i < roots_.size(); ++i) walkActive(*roots_[i], collect);
        for (size_t i = 0; i < kept_.size(); ++i) walkActive(*kept_[i], collect);
        // Recorded before the updates run, so a structural change made by one of them leads to a
        // new list next time.
        updateListOf_ = structure_;
    }
    // Raw pointers stay valid for the frame: destroyed objects wait in the graveyard until the
    // end of the frame, and a dead component is skipped here. Whatever an update destroys
    // changes the structure, so the list is made again before the next frame reads it.
    for (size_t i = 0; i < updateList_.size(); ++i) {
        Component* c = updateList_[i];
        // An earlier update in this frame may have turned the object off, which the list does not
        // show.
        if (c->alive() && c->owner_->activeInHierarchy_) guarded([&] { c->update(); });
    }
}

void Scene::runTimedDestroys() {
    for (size_t i = 0; i < timedDestroy_.size(); ++i) {
        Timed& t = timedDestroy_[i];
        // The small allowance absorbs rounding: a due time of 0.1 + 0.2, a hair above 0.3 in
        // doubles, counts as reached at 0.3.
        if (GameObject* o = t.obj.tryGet(); o && time_.time + 1e-9 >= t.at) {
            // Cleared before the handlers run, because they may schedule another timed destroy and
            // the vector may then move, leaving t dangling. The emptied entry is removed below.
            t.obj.reset();
            destroyImmediate(*o);
        }
    }
    timedDestroy_.erase(std::remove_if(timedDestroy_.begin(), timedDestroy_.end(),
                                       [](const Timed& t) { return !t.obj; }),
                        timedDestroy_.end());
}

void Scene::flushDestroys() {
    // Handlers may queue more objects, and the loop reaches those as well. An object queued twice
    // is dead at its second entry and is skipped.
    for (size_t i = 0; i < pendingDestroy_.size(); ++i)
        if (GameObject* o = pendingDestroy_[i].tryGet()) destroyImmediate(*o);
    pendingDestroy_.clear();
    // This ends the life of raw pointers to destroyed objects, so it must not run while one of
    // their handlers is still on the stack.
    graveyard_.clear();
}

void Scene::broadcastPause(bool paused) {
    // Refs are collected before the first call, so a handler may change the tree, and components
    // destroyed meanwhile are passed over.
    std::vector<Ref<Component>> list;
    forEachActive([&](GameObject& o) {
        for (auto& c : o.components())
            if (c->awoken_) list.emplace_back(c.get());
    });
    for (auto& r : list)
        if (Component* c = r.tryGet()) guarded([&] { c->onApplicationPause(paused); });
}

void Scene::broadcastQuit() {
    std::vector<Ref<Component>> list;
    forEachActive([&](GameObject& o) {
        for (auto& c : o.components())
            if (c->awoken_) list.emplace_back(c.get());
    });
    for (auto& r : list)
        if (Component* c = r.tryGet()) guarded([&] { c->onApplicationQuit(); });
}

}  // namespace engine
