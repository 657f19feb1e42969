/*
 * Hands out class numbers under a lock, counting up from 1 as new classes arrive; the 256th class
 * and later ones keep the 0 they were inserted with.
 */
#include "engine/scene/ComponentCast.h"

#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace engine {

uint32_t ComponentClasses::number(const std::type_info& type) {
    static std::mutex lock;
    static std::unordered_map<std::type_index, uint32_t> numbers;
    const std::lock_guard<std::mutex> hold(lock);
    const auto [it, added] = numbers.try_emplace(std::type_index(type), 0);
    if (added && numbers.size() < kNumbered) it->second = static_cast<uint32_t>(numbers.size());
    return it->second;
}

}  // namespace engine
