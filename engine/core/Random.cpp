/*
 * Draws numbers through the counting wrapper, so seed and count keep describing the generator's
 * position.
 */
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
    // Both ends of this distribution are included, hence span - 1: range(2, 5) has span 3, draws
    // 0..2 and returns 2..4.
    std::uniform_int_distribution<uint64_t> d(0, span - 1);
    Counted g = counted();
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(d(g)));
}

float Random::rangeF(float min, float max) {
    if (max <= min) return min;
    std::uniform_real_distribution<float> d(min, max);
    Counted g = counted();
    return d(g);
}

void Random::restore(uint64_t s, uint64_t draws) {
    gen_.seed(s);
    gen_.discard(draws);
    seed_ = s;
    draws_ = draws;
}

}  // namespace engine
