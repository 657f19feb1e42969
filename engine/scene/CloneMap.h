#pragma once
#include <utility>
#include <vector>

#include "engine/scene/Ref.h"

namespace engine {

// Maps originals to copies while an object tree is copied. Copied trees are small (a handful of
// objects and components), so a flat list that the scene reuses beats a hash map that would
// allocate a node per entry on every copy.
class CloneMap {
public:
    void clear() { pairs_.clear(); }
    void add(const Object* from, Object* to) { pairs_.emplace_back(from, to); }
    template <class T>
    void remap(Ref<T>& r) const {
        if (!r.isSet()) return;
        const Object* key = static_cast<const Object*>(r.raw());
        for (const auto& [from, to] : pairs_)
            if (from == key) {
                r = Ref<T>(static_cast<T*>(to));
                return;
            }
    }

private:
    std::vector<std::pair<const Object*, Object*>> pairs_;
};

}  // namespace engine
