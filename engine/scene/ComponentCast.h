#pragma once
// componentCast<T>(c): what dynamic_cast<T*>(c) gives, at the cost of an array read.
//
// dynamic_cast walks the class tree and compares class names as strings on every call, and a
// frame asks it hundreds of times (every getComponent, every system's look over the scene). Its
// answer depends only on the component's class and on T, so it is worked out once for each pair
// and kept: a component gets the number of its class when it joins an object (see
// GameObject::attach), and each T keeps the answer, a pointer offset or "not a T", per number.
// Components that never joined an object, and classes past the numbered ones, take
// dynamic_cast itself. Safe to call from any thread.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "engine/scene/Component.h"

namespace engine {

struct ComponentClasses {
    static constexpr uint32_t kNumbered = 256;
    // A small number for a component class, the same for every call with it: 1 to kNumbered - 1,
    // or 0 once that many classes have been numbered.
    static uint32_t number(const std::type_info& type);
};

template <class T>
T* componentCast(Component* c) {
    static_assert(std::is_polymorphic_v<T>);
    if constexpr (std::is_base_of_v<T, Component>) {
        return c;
    } else if constexpr (std::is_const_v<T> || std::is_volatile_v<T>) {
        return componentCast<std::remove_cv_t<T>>(c);
    } else {
        if (!c) return nullptr;
        const uint32_t n = c->classNumber();
        if (n == 0) return dynamic_cast<T*>(c);
        // 0: not known yet; 1: not a T; else the offset from the Component to the T, plus 2
        // (offsets are whole multiples of a pointer's alignment, so never -1 or -2).
        static std::atomic<intptr_t> known[ComponentClasses::kNumbered];
        intptr_t k = known[n].load(std::memory_order_relaxed);
        if (k == 0) {
            T* t = dynamic_cast<T*>(c);
            k = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) + 2 : 1;
            known[n].store(k, std::memory_order_relaxed);
        }
        return k == 1 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + (k - 2));
    }
}

template <class T>
const T* componentCast(const Component* c) {
    return componentCast<T>(const_cast<Component*>(c));
}

}  // namespace engine
