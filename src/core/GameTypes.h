#pragma once
// Shared enumerations of the run, and a checked index into the lists that scene data fills.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Error.h"

namespace vantrel {

// A road colour. 0..3 are the playable colours; Black is neutral and never drawn at random.
enum class RoadType : int32_t { Blue = 0, Green = 1, Red = 2, Orange = 3, Black = 4 };

enum class PlayerStatus : int32_t { Ready = 0, Play = 1, Death = 2 };

const char* toString(RoadType t);
const char* toString(PlayerStatus s);

// Indexing that fails with a typed error, as the game's guards expect to catch.
template <class T>
T& checkedAt(std::vector<T>& v, long index) {
    if (index < 0 || static_cast<size_t>(index) >= v.size())
        throw engine::IndexError("Index was outside the bounds of the array. (index " + std::to_string(index) +
                                 ", length " + std::to_string(v.size()) + ")");
    return v[static_cast<size_t>(index)];
}
template <class T>
const T& checkedAt(const std::vector<T>& v, long index) {
    return checkedAt(const_cast<std::vector<T>&>(v), index);
}

}  // namespace vantrel
