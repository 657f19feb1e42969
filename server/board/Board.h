// One app's board in memory: every player's best, a counter of scores for ranks, and the
// leading entries in order.
//
// It follows the store's rule for a row (see Store::commit): the name follows the latest row,
// the best only goes up, and `reached` changes with the best (or, for an equal best, to an
// earlier value). Because bests never go down, the
// leading entries can only be overtaken from below, so keeping the first kTopCapacity in order
// is enough to answer any top list without a scan.
#pragma once

#include "server/board/ScoreCounter.h"
#include "server/store/Store.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel::server {

struct TopEntry {
    std::string uid;
    std::string username;
    std::int32_t score = 0;
    std::int64_t reached = 0;
};

class Board {
public:
    // The longest top list a request may ask for.
    static constexpr std::size_t kTopCapacity = 100;

    explicit Board(std::int32_t maxScore) : counter_(maxScore) {}

    // `row.best` must lie within the board's ceiling.
    void apply(const PlayerRecord& row);

    std::optional<std::int32_t> bestOf(std::string_view uid) const;
    // The first min(n, kTopCapacity) entries: highest score first, then the earliest `reached`.
    std::vector<TopEntry> top(std::size_t n) const;
    // The place `score` takes: one more than the number of players with a higher best.
    std::int64_t rankOf(std::int64_t score) const { return 1 + counter_.countAbove(score); }
    std::int64_t total() const { return counter_.total(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::unordered_map<std::string, std::int32_t, Hash, std::equal_to<>> best_;
    ScoreCounter counter_;
    std::vector<TopEntry> top_;  // sorted, at most kTopCapacity
};

}  // namespace vantrel::server
