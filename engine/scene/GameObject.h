#pragma once
// Scene objects: name, tag, active state, parent and ordered children, a 2D transform (with z
// kept for the camera), and components. Objects belong to the Scene; code holds Ref handles.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentCast.h"
#include "engine/scene/Ref.h"

namespace engine {

class Scene;

class GameObject : public Object {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Scene& scene() const { return *scene_; }

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }

    // Active state: own flag, and effective state (own flag and every ancestor's).
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool on);

    // Flags.
    bool hideAndDontSave() const { return hidden_; }
    void setHideAndDontSave(bool on) { hidden_ = on; }
    bool keptAcrossLoads() const { return kept_; }

    // Hierarchy. setParent keeps the world position and makes this the last child of parent
    // (nullptr: a root). worldPositionStays=false keeps the local values instead.
    GameObject* parent() const { return parent_; }
    void setParent(GameObject* parent, bool worldPositionStays = true);
    size_t childCount() const { return children_.size(); }
    GameObject* child(size_t i) const;  // throws IndexError when out of range
    const RecycledVector<std::unique_ptr<GameObject>>& children() const { return children_; }
    size_t siblingIndex() const;
    std::string path() const;  // names from the root joined by "/"

    // Transform. Rotation is about z in degrees.
    Vec3 localPosition() const { return localPos_; }
    void setLocalPosition(Vec3 p);
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);
    float localRotation() const { return localRot_; }
    void setLocalRotation(float deg);
    Vec3 position() const;             // world
    void setPosition(Vec3 world);
    float rotation() const;            // world, degrees
    void setRotation(float worldDeg);
    Vec3 lossyScale() const;
    // Maps a point from this object's local space to world space and back.
    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    // Incremented on every change of this object's own transform values; the scene keeps an
    // epoch too, so systems can skip work when nothing moved.
    uint64_t transformVersion() const { return transformVersion_; }
    // The scene's transform epoch right after this object's own last change (0: none yet). An
    // object has not moved in the world since epoch E when neither it nor an ancestor has a
    // later one: re-parenting, moving, turning and scaling all count.
    uint64_t movedAt() const { return movedAt_; }

    // Components.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto* c = new T(std::forward<Args>(args)...);
        attach(std::unique_ptr<Component>(c));
        // Companions a component needs from the moment it is added (a particle system's
        // renderer); a copied object brings the originals' along instead.
        if constexpr (requires { c->addCompanions(); }) c->addCompanions();
        return *c;
    }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = componentCast<T>(c.get()); t && t->alive()) return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInChildren() const;  // this object first, then descendants depth-first
    template <class T>
    T* getComponentInParent() const;    // this object first, then ancestors
    const RecycledVector<std::unique_ptr<Component>>& components() const { return components_; }

    Component& attach(std::unique_ptr<Component> c);

private:
    friend class Scene;
    void updateActiveInHierarchy(bool parentActive);
    void bumpTransform();

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool hidden_ = false;
    bool kept_ = false;
    bool destroyed_ = false;
    GameObject* parent_ = nullptr;
    RecycledVector<std::unique_ptr<GameObject>> children_;
    RecycledVector<std::unique_ptr<Component>> components_;
    Vec3 localPos_{};
    Vec3 localScale_{1, 1, 1};
    float localRot_ = 0;
    uint64_t transformVersion_ = 0;
    uint64_t movedAt_ = 0;
};

template <class T>
T* GameObject::getComponentInChildren() const {
    if (auto* c = getComponent<T>()) return c;
    for (auto& ch : children_)
        if (auto* c = ch->getComponentInChildren<T>()) return c;
    return nullptr;
}

template <class T>
T* GameObject::getComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (auto* c = o->getComponent<T>()) return c;
    return nullptr;
}

}  // namespace engine
