/*
 * Counts players by score in two levels of Fenwick trees: one over whole blocks of scores, and one
 * inside each block, created when a score first falls in it. Updates touch both levels and the
 * total, so a count above a score needs only a few sums.
 */
#include "server/board/ScoreCounter.h"

#include <stdexcept>

namespace vantrel::server {

ScoreCounter::ScoreCounter(std::int32_t maxScore) : maxScore_(maxScore) {
    if (maxScore < 0) throw std::invalid_argument("negative score ceiling");
    const std::size_t blocks = (static_cast<std::size_t>(maxScore) >> kBlockBits) + 1;
    blockTree_.assign(blocks + 1, 0);
    blocks_.resize(blocks);
}

void ScoreCounter::add(std::int32_t score) { change(score, +1); }
void ScoreCounter::remove(std::int32_t score) { change(score, -1); }

void ScoreCounter::change(std::int32_t score, std::int32_t delta) {
    // This check and the block's allocation come before any count changes, so a throw leaves the
    // levels in agreement.
    if (score < 0 || score > maxScore_) throw std::out_of_range("score outside the board");
    const auto value = static_cast<std::size_t>(score);
    const std::size_t b = value >> kBlockBits;
    auto& block = blocks_[b];
    if (!block) block = std::make_unique<Block>();
    // Adding the lowest set bit visits each cell covering this score: from 5 to 6, then 8.
    for (std::size_t i = (value & (kBlock - 1)) + 1; i <= kBlock; i += i & (~i + 1))
        (*block)[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>((*block)[i]) + delta);
    for (std::size_t i = b + 1; i < blockTree_.size(); i += i & (~i + 1)) blockTree_[i] += delta;
    total_ += delta;
}

std::int64_t ScoreCounter::countAtMost(std::int32_t score) const {
    const auto value = static_cast<std::size_t>(score);
    const std::size_t b = value >> kBlockBits;
    std::int64_t n = 0;
    // Sums the blocks wholly below this one; the tree counts from 1, so index b ends at block b -
    // 1.
    for (std::size_t i = b; i > 0; i -= i & (~i + 1)) n += blockTree_[i];
    if (const auto& block = blocks_[b]) {
        for (std::size_t i = (value & (kBlock - 1)) + 1; i > 0; i -= i & (~i + 1)) n += (*block)[i];
    }
    return n;
}

std::int64_t ScoreCounter::countAbove(std::int64_t score) const {
    // These two exits also keep the narrowing cast and the block lookup in range.
    if (score < 0) return total_;
    if (score >= maxScore_) return 0;
    return total_ - countAtMost(static_cast<std::int32_t>(score));
}

}  // namespace vantrel::server
