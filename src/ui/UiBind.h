#pragma once
// Binds a UI event to a member handler through a handle, so a handler whose component is gone
// is never called.
#include "engine/scene/Ref.h"
#include "engine/ui/Button.h"

namespace vantrel {

template <class T>
void bindClick(engine::Ref<engine::Button>& button, T* self, void (T::*handler)()) {
    engine::Ref<T> me(self);
    button->onClick.addListener([me, handler] {
        if (T* t = me.tryGet()) (t->*handler)();
    });
}

}  // namespace vantrel
