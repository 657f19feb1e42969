#pragma once
// Components: behaviour attached to a GameObject. The engine calls, in this order of life:
//   awake()            when the component is added to an active object (or first activated)
//   onEnable()/onDisable()  whenever its object's effective active state changes
//   start()            once, before its first update, in executionOrder() then scene order
//   update()           every frame while its object is active in the hierarchy
//   onTriggerEnter2D / onCollisionEnter2D  after the physics step that began the contact
//   onApplicationPause(bool), onApplicationQuit()
//   onDestroy()        when the component or its object is destroyed (also at scene unload)
// Handlers may activate, deactivate, re-parent, copy or destroy any object, their own included.
#include <coroutine>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "engine/scene/CloneMap.h"
#include "engine/scene/Ref.h"

namespace engine {

class GameObject;
class Scene;
class Task;

// What a contact handler is told about the other party.
struct Collision2D {
    Ref<GameObject> gameObject;   // the other collider's object
    Ref<class Component> collider;  // the other collider component
};

class Component : public Object {
public:
    Component() = default;
    Component(const Component& o) : Object(o) {}  // copies get no owner and a fresh life
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    GameObject& gameObject() const;
    GameObject* gameObjectPtr() const { return owner_; }
    Scene& scene() const;

    // Lower runs earlier among components starting in the same frame.
    virtual int executionOrder() const { return 0; }
    // Class name shown in dumps and logs.
    virtual std::string typeName() const;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void start() {}
    virtual void update() {}
    // False when the component's class is known to keep the empty update() above: the scene
    // then leaves it out of the frame's updates. Classes made with ComponentT answer for
    // themselves (see updatesAs); others are taken to update.
    virtual bool hasUpdate() const { return true; }
    virtual void onDestroy() {}
    virtual void onApplicationQuit() {}
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onTriggerEnter2D(const Collision2D& /*other*/) {}
    virtual void onCollisionEnter2D(const Collision2D& /*other*/) {}

    // Copying an object copies its components with this; the default copy constructor of the
    // concrete class does the work (see ComponentT). remapRefs fixes references that pointed
    // inside the copied subtree so they point inside the copy.
    virtual Component* cloneRaw() const = 0;
    virtual void remapRefs(const CloneMap& /*map*/) {}

    // Frame-stepped tasks: runs the task's first step now, up to its first wait. The task stops
    // for good when this component is destroyed or its object deactivated.
    void startTask(Task task);
    void stopAllTasks();

    bool started() const { return started_; }
    bool isActiveAndEnabled() const;

    // The number of this component's class (see ComponentCast.h); 0 until it joins an object.
    uint32_t classNumber() const { return classNumber_; }

private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    uint16_t classNumber_ = 0;
    bool updates_ = true;  // hasUpdate(), asked when the component joins an object
    bool awoken_ = false;
    bool started_ = false;
    bool enabledNotified_ = false;  // onEnable delivered, onDisable pending
};

// For hasUpdate() in a class Self: false only when `c` is a Self and neither Self nor a class
// between it and Component declares update(). A class derived from Self may declare one, so
// any other class of `c` counts as updating.
template <class Self>
bool updatesAs(const Component& c) {
    if constexpr (std::is_same_v<decltype(&Self::update), void (Component::*)()>)
        return typeid(c) != typeid(Self);
    else
        return true;
}

// CRTP helper: concrete components derive from ComponentT<Self, Base> to get cloneRaw().
template <class Self, class Base = Component>
class ComponentT : public Base {
public:
    using Base::Base;
    Component* cloneRaw() const override { return new Self(static_cast<const Self&>(*this)); }
    bool hasUpdate() const override { return updatesAs<Self>(*this); }
};

}  // namespace engine
