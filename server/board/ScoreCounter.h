// How many players hold each score, for ranks in logarithmic time.
//
// Scores are whole numbers from 0 to a ceiling. The range is cut into blocks of 256 values;
// a Fenwick tree counts players per block, and each block that holds anyone has a Fenwick tree
// of its own. A board with few players therefore costs a few kilobytes, not one counter per
// possible score, and every query or update touches O(log ceiling) counters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel::server {

class ScoreCounter {
public:
    explicit ScoreCounter(std::int32_t maxScore);

    // `score` must lie in [0, maxScore]. remove() must match an earlier add().
    void add(std::int32_t score);
    void remove(std::int32_t score);

    // Players whose score is strictly greater than `score` (any whole number).
    std::int64_t countAbove(std::int64_t score) const;
    std::int64_t total() const { return total_; }

private:
    static constexpr int kBlockBits = 8;
    static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
    using Block = std::array<std::uint32_t, kBlock + 1>;  // Fenwick, 1-based

    void change(std::int32_t score, std::int32_t delta);
    // Players whose score is at most `score`, for 0 <= score <= maxScore.
    std::int64_t countAtMost(std::int32_t score) const;

    std::int32_t maxScore_;
    std::int64_t total_ = 0;
    std::vector<std::int64_t> blockTree_;       // Fenwick over blocks, 1-based
    std::vector<std::unique_ptr<Block>> blocks_;  // allocated on first use
};

}  // namespace vantrel::server
