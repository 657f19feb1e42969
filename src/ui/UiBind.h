#pragma once
// Binds UI events to member handlers through a handle, so a handler whose component is gone is
// never called.
#include "engine/scene/Ref.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIScreen.h"

namespace vantrel {

template <class T>
void bindClick(engine::Ref<engine::Button>& button, T* self, void (T::*handler)()) {
    engine::Ref<T> me(self);
    button->onClick.addListener([me, handler] {
        if (T* t = me.tryGet()) (t->*handler)();
    });
}

// Binds Back on the screen that `root` is (see engine/ui/UIScreen.h); nothing when it is none.
template <class T>
void bindBack(engine::GameObject& root, T* self, void (T::*handler)()) {
    auto* screen = root.getComponent<engine::UIScreen>();
    if (!screen) return;
    engine::Ref<T> me(self);
    screen->onBack.addListener([me, handler] {
        if (T* t = me.tryGet()) (t->*handler)();
    });
}

}  // namespace vantrel
