#pragma once
// Seedable random source. One process-wide source serves the game, so a seed fixes every draw.
//
// The source counts the raw 64-bit numbers it has taken from its generator since it was last
// seeded: seed and count together say where the stream stands, and restore() puts another
// source at that very place (a replay starts its scene where the recorded session stood)
// without drawing anything the game would see.
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    static constexpr uint64_t kDefaultSeed = 0x5eed;

    static Random& global();

    void seed(uint64_t s) { restore(s, 0); }
    // Whole number uniform in [min, max); min when max <= min.
    int range(int min, int max);
    // Float uniform in [min, max].
    float rangeF(float min, float max);
    // Float uniform in [0, 1].
    float value() { return rangeF(0.0f, 1.0f); }

    uint64_t seedValue() const { return seed_; }
    // Raw numbers taken from the generator since the last seed (a range may take more than one).
    uint64_t draws() const { return draws_; }
    // Seeds with `s` and skips `draws` raw numbers: the stream as it stood after them. Costs a
    // few nanoseconds a skipped number; callers bound `draws`.
    void restore(uint64_t s, uint64_t draws);

private:
    // The generator as the distributions see it, counting every number they take.
    struct Counted {
        using result_type = std::mt19937_64::result_type;
        static constexpr result_type min() { return std::mt19937_64::min(); }
        static constexpr result_type max() { return std::mt19937_64::max(); }
        result_type operator()() {
            ++*draws;
            return (*gen)();
        }
        std::mt19937_64* gen;
        uint64_t* draws;
    };
    Counted counted() { return {&gen_, &draws_}; }

    std::mt19937_64 gen_{kDefaultSeed};
    uint64_t seed_ = kDefaultSeed;
    uint64_t draws_ = 0;
};

}  // namespace engine
