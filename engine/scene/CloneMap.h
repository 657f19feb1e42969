#pragma once
#include <unordered_map>

#include "engine/scene/Ref.h"

namespace engine {

// Maps originals to copies while an object tree is copied.
class CloneMap {
public:
    void add(const Object* from, Object* to) { map_[from] = to; }
    template <class T>
    void remap(Ref<T>& r) const {
        if (!r.isSet()) return;
        auto it = map_.find(static_cast<const Object*>(r.raw()));
        if (it != map_.end()) r = Ref<T>(static_cast<T*>(it->second));
    }

private:
    std::unordered_map<const Object*, Object*> map_;
};

}  // namespace engine
