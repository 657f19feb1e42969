#pragma once
// Seedable random source. One process-wide source serves the game, so a seed fixes every draw.
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    static Random& global();

    void seed(uint64_t s) { gen_.seed(s); }
    // Whole number uniform in [min, max); min when max <= min.
    int range(int min, int max);
    // Float uniform in [min, max].
    float rangeF(float min, float max);
    // Float uniform in [0, 1].
    float value() { return rangeF(0.0f, 1.0f); }

private:
    std::mt19937_64 gen_{0x5eed};
};

}  // namespace engine
