#pragma once
// Handles to scene objects and components. A Ref tests false once its object is destroyed;
// using it then throws DeadRefError instead of touching freed memory. Copying a Ref never
// allocates (it shares the object's life token).
#include <memory>
#include <string>
#include <type_traits>

#include "engine/core/Error.h"
#include "engine/scene/Recycler.h"

namespace engine {

struct LifeToken {
    bool alive = true;
};

// Base of everything the scene owns and code refers to. Objects, components and their tokens
// live in recycled memory (see Recycler).
class Object {
public:
    ENGINE_RECYCLED_ALLOCATION
    Object() : life_(newLifeToken()) {}
    // A copy is a new object with its own life.
    Object(const Object&) : life_(newLifeToken()) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { life_->alive = false; }

    bool alive() const { return life_->alive; }
    const std::shared_ptr<LifeToken>& lifeToken() const { return life_; }

protected:
    void markDead() { life_->alive = false; }

private:
    static std::shared_ptr<LifeToken> newLifeToken() {
        return std::allocate_shared<LifeToken>(RecyclingAllocator<LifeToken>{});
    }
    std::shared_ptr<LifeToken> life_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p), life_(p ? p->lifeToken() : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.raw()), life_(o.token()) {}

    explicit operator bool() const { return ptr_ && life_ && life_->alive; }
    bool isSet() const { return ptr_ != nullptr; }  // set, alive or not

    T* get() const {
        if (!ptr_) throw DeadRefError("The object reference is not set.");
        if (!life_->alive) throw DeadRefError("The object has been destroyed but you are still trying to access it.");
        return ptr_;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

    // Pointer without checks: for identity comparisons and containers only.
    T* raw() const { return ptr_; }
    const std::shared_ptr<LifeToken>& token() const { return life_; }
    // Alive pointer or nullptr; never throws.
    T* tryGet() const { return (ptr_ && life_->alive) ? ptr_ : nullptr; }

    void reset() { ptr_ = nullptr; life_.reset(); }

    template <class U>
    bool operator==(const Ref<U>& o) const { return ptr_ == o.raw(); }
    bool operator==(std::nullptr_t) const { return !static_cast<bool>(*this); }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<LifeToken> life_;
};

template <class U, class T>
Ref<U> refCast(const Ref<T>& r) {
    return Ref<U>(dynamic_cast<U*>(r.tryGet()));
}

}  // namespace engine
