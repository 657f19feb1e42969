#include "engine/core/Random.h"

namespace engine {

Random& Random::global() {
    static Random r;
    return r;
}

int Random::range(int min, int max) {
    if (max <= min) return min;
    // Widen so that max - min cannot overflow for extreme bounds.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
    std::uniform_int_distribution<uint64_t> d(0, span - 1);
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(d(gen_)));
}

float Random::rangeF(float min, float max) {
    if (max <= min) return min;
    std::uniform_real_distribution<float> d(min, max);
    return d(gen_);
}

}  // namespace engine
