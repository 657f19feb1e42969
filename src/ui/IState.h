#pragma once
// Screen panels. IState<> is the base every panel derives from: four lifecycle operations that
// show or hide the panel's visual root `guiMain`. IState<T> gives each concrete panel class one
// instance reachable by class. The panel component itself sits on an object that stays active,
// so it can run tasks while its visual root is hidden.
#include <string>

#include "engine/Engine.h"
#include "engine/scene/GameObject.h"

namespace vantrel {

template <class T = void>
class IState;

template <>
class IState<void> : public engine::Component {
public:
    engine::Ref<engine::GameObject> guiMain;

    virtual void onSuspend() { setGui(false); }
    virtual void onResume() { setGui(true); }
    virtual void onEnter() { setGui(true); }
    virtual void onExit() { setGui(false); }

    void remapRefs(const engine::CloneMap& map) override { map.remap(guiMain); }

protected:
    void setGui(bool on) {
        if (guiMain) guiMain->setActive(on);
        else if (guiMain.isSet()) guiMain.get();  // destroyed root: raise as the engine would
    }
};

template <class T>
class IState : public IState<void> {
public:
    static T& Instance() {
        if (!_instance) {
            auto& scene = engine::Engine::current().scene();
            if (T* found = scene.template findObjectOfType<T>()) {
                _instance = engine::Ref<T>(found);
            } else {
                auto& obj = scene.createObject("");
                T& made = obj.template addComponent<T>();
                obj.setName(made.typeName());
                _instance = engine::Ref<T>(&made);
            }
        }
        return *_instance.get();
    }
    static T* Stored() { return _instance.tryGet(); }

    engine::Component* cloneRaw() const override { return new T(static_cast<const T&>(*this)); }

    void onDestroy() override { _instance.reset(); }
    void onApplicationQuit() override { _instance.reset(); }

protected:
    static inline engine::Ref<T> _instance;
};

}  // namespace vantrel
