#pragma once
// The loaded scene: owns every GameObject, runs the component lifecycle and the frame phases
// that belong to objects (start, update, tasks, destruction).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/scene/CloneMap.h"
#include "engine/scene/GameObject.h"
#include "engine/task/TaskScheduler.h"

namespace engine {



class Scene {
public:
    explicit Scene(const Time& time);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Objects are active when created. While a load is open (beginLoad..endLoad) components are
    // not awoken on attach: the loader sets their fields first, as a designer's data would be.
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    void beginLoad();
    void endLoad();
    bool loading() const { return loading_ > 0; }

    // Copies `src` with its children and components. The copy is placed at the same local
    // values under `parent` (nullptr: a root).
    GameObject& instantiate(const GameObject& src, GameObject* parent = nullptr);
    // Copy placed at a world position and rotation, as a root or under `parent` (world kept).
    GameObject& instantiate(const GameObject& src, Vec3 worldPos, float worldRot, GameObject* parent = nullptr);

    void destroyImmediate(GameObject& obj);
    void destroy(GameObject& obj);                   // at the end of this frame
    void destroy(GameObject& obj, double seconds);   // after `seconds` of game time
    // Keeps the object's root across scene loads.
    void dontDestroyOnLoad(GameObject& obj);

    const RecycledVector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    const RecycledVector<std::unique_ptr<GameObject>>& keptRoots() const { return kept_; }

    // Every object in hierarchy order (scene roots, then kept roots), inactive ones included.
    void forEachObject(const std::function<void(GameObject&)>& fn) const;
    // Components of type T on objects active in the hierarchy, in hierarchy order.
    template <class T>
    std::vector<T*> findObjectsOfType() const {
        std::vector<T*> out;
        forEachActive([&](GameObject& o) {
            for (auto& c : o.components())
                if (auto* t = componentCast<T>(c.get()); t && t->alive()) out.push_back(t);
        });
        return out;
    }
    template <class T>
    T* findObjectOfType() const {
        T* found = nullptr;
        forEachActiveUntil([&](GameObject& o) {
            for (auto& c : o.components())
                if (auto* t = componentCast<T>(c.get()); t && t->alive()) {
                    found = t;
                    return true;
                }
            return false;
        });
        return found;
    }
    // First active object with this exact name, in hierarchy order.
    GameObject* find(std::string_view name) const;
    size_t objectCount() const;

    // Destroys every object not kept across loads (their components get onDestroy).
    void unload();

    // Frame phases, called by the Engine in frame order.
    void runStarts();
    void runUpdates();
    void runTimedDestroys();
    void flushDestroys();
    void broadcastPause(bool paused);
    void broadcastQuit();

    TaskScheduler& tasks() { return tasks_; }
    const Time& time() const { return time_; }

    // Called by GameObject.
    void onAttached(Component& c);
    void onActiveChanged(GameObject& obj, bool nowActive);
    void reparentRoot(GameObject& obj, GameObject* newParent);
    uint64_t transformEpoch() const { return transformEpoch_; }
    void bumpTransformEpoch() { ++transformEpoch_; }
    // Anything that can change which components a frame updates, or their order: objects made,
    // moved in the hierarchy, (de)activated or destroyed, components added or started.
    void structureChanged() { ++structure_; }

private:
    void forEachActive(const std::function<void(GameObject&)>& fn) const;
    void forEachActiveUntil(const std::function<bool(GameObject&)>& fn) const;
    void enableComponent(Component& c);
    void disableComponent(Component& c);
    void destroySubtree(GameObject& obj);
    std::unique_ptr<GameObject> detach(GameObject& obj);
    GameObject& cloneTree(const GameObject& src, GameObject* parent, CloneMap& map,
                          std::vector<GameObject*>& made);
    GameObject& instantiateAt(const GameObject& src, GameObject* parent, const Vec3* worldPos, float worldRot);

    const Time& time_;
    TaskScheduler tasks_;
    RecycledVector<std::unique_ptr<GameObject>> roots_;
    RecycledVector<std::unique_ptr<GameObject>> kept_;
    std::vector<std::unique_ptr<GameObject>> graveyard_;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<Component>> startBatch_;
    std::vector<std::pair<int, uint32_t>> startOrder_;
    std::vector<Component*> updateList_;  // made again when structure_ moved past updateListOf_
    uint64_t structure_ = 0;
    uint64_t updateListOf_ = ~uint64_t{0};
    std::vector<Ref<GameObject>> pendingDestroy_;
    struct Timed {
        Ref<GameObject> obj;
        double at;
    };
    std::vector<Timed> timedDestroy_;
    int loading_ = 0;
    int cloning_ = 0;
    CloneMap cloneMap_;
    std::vector<GameObject*> cloneMade_;
    int cloneDepth_ = 0;
    std::vector<GameObject*> destroyScratch_;
    int destroyDepth_ = 0;
    uint64_t transformEpoch_ = 0;
};

}  // namespace engine
