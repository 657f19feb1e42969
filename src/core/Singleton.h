#pragma once
// Single-instance accessors. Components never pass references to each other: a component that
// needs another asks that component's class for its one instance.
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace vantrel {

// For components that live in the scene and go with it. Instance() finds the active component
// of type T, or makes a hidden one when the scene has none.
template <class T>
class SingletonMono : public engine::Component {
public:
    static T& Instance() {
        if (!_instance) {
            auto& scene = engine::Engine::current().scene();
            std::vector<T*> found = scene.template findObjectsOfType<T>();
            if (!found.empty()) {
                _instance = engine::Ref<T>(found.front());
                if (found.size() > 1)
                    engine::logError("There is more than one " + found.front()->typeName() + " in the scene.");
            }
        }
        if (!_instance) {
            auto& obj = engine::Engine::current().scene().createObject("");
            obj.setHideAndDontSave(true);
            _instance = engine::Ref<T>(&obj.template addComponent<T>());
        }
        return *_instance.get();
    }
    // The stored instance without searching or creating (absent when none is stored).
    static T* Stored() { return _instance.tryGet(); }

    engine::Component* cloneRaw() const override { return new T(static_cast<const T&>(*this)); }

    // Destroying any T clears the stored instance, whether or not it was the stored one.
    void onDestroy() override { _instance.reset(); }
    void onApplicationQuit() override { _instance.reset(); }

protected:
    static inline engine::Ref<T> _instance;
};

// For components that must outlive scene reloads: the first T created keeps its object across
// loads; every later copy (the one each reload brings) removes its own object on creation.
template <class T>
class SingletonPersistent : public engine::Component {
public:
    // A handle, so that a caller that uses it without testing gets a typed error, not a crash.
    static engine::Ref<T> Instance() { return instance_; }
    static void SetInstance(T* t) { instance_ = engine::Ref<T>(t); }

    engine::Component* cloneRaw() const override { return new T(static_cast<const T&>(*this)); }

    void awake() override {
        if (!instance_) {
            SetInstance(static_cast<T*>(this));
            scene().dontDestroyOnLoad(gameObject());
        } else {
            scene().destroyImmediate(gameObject());
        }
    }

private:
    static inline engine::Ref<T> instance_;
};

// For plain classes: made with T's parameterless constructor on first use.
template <class T>
class Singleton {
public:
    static T& Instance() {
        if (!_instance) _instance = std::make_unique<T>();
        return *_instance;
    }

protected:
    static inline std::unique_ptr<T> _instance;
};

}  // namespace vantrel
