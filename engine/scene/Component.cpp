/*
 * Gives a component access to its object and scene, a readable class name, and the entry to
 * frame-stepped tasks. The owner pointer is null until GameObject::attach() sets it, so
 * gameObject() and scene() throw before that, while the task and state methods test it first.
 */
#include "engine/scene/Component.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace engine {

GameObject& Component::gameObject() const {
    if (!owner_) throw DeadRefError("The component is not attached to an object.");
    return *owner_;
}

Scene& Component::scene() const { return gameObject().scene(); }

std::string Component::typeName() const {
    // The demangled class name without namespaces: what a designer sees in a dump.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> dem(abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status),
                                               std::free);
    std::string n = (status == 0 && dem) ? dem.get() : typeid(*this).name();
    // Template arguments are cut first because they may contain "::" themselves: a::B<c::D>
    // becomes a::B, and then B.
    if (auto lt = n.find('<'); lt != std::string::npos) n = n.substr(0, lt);
    if (auto p = n.rfind("::"); p != std::string::npos) n = n.substr(p + 2);
    return n;
}

void Component::startTask(Task task) {
    if (!alive() || !owner_ || !owner_->activeInHierarchy()) return;  // as a disabled component would
    scene().tasks().start(*this, std::move(task));
}

void Component::stopAllTasks() {
    if (owner_) scene().tasks().stopAll(*this);
}

bool Component::isActiveAndEnabled() const { return alive() && owner_ && owner_->activeInHierarchy(); }

}  // namespace engine
