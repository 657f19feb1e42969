// One app's board in memory: every player's best, a counter of scores for ranks, and the
// leading entries in order.
//
// It follows the store's rule for a row (see Store::commit): the name follows the latest row,
// the best only goes up, and `reached` changes with the best (or, for an equal best, to an
// earlier value). Because bests never go down, the
// leading entries can only be overtaken from below, so keeping the first kTopCapacity in order
// is enough to answer any top list without a scan. Only a moderator takes a player off (drop):
// then the next players' rows, applied again, refill the leading entries.
#pragma once

#include "server/board/PlayerIndex.h"
#include "server/board/ScoreCounter.h"
#include "server/store/Store.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

    // `best` must lie within the board's ceiling. Throws std::length_error for a uid too long
    // to keep (see PlayerIndex).
    void apply(std::string_view uid, std::string_view username, std::int32_t best, std::int64_t reached);
    void apply(const PlayerRecord& row) { apply(row.uid, row.username, row.best, row.reached); }
    // The same for each row in order, faster for many: the next rows' places are fetched from
    // memory while a row is applied. Filling a board from the store goes this way.
    void applyAll(std::span<const PlayerRecord> rows);

    // Makes room for `players` in all, so that a board filled from the store grows only once.
    void reserve(std::size_t players) { best_.reserve(players); }

    // Takes the player off the board: out of the ranks and the leading entries. True when it
    // was on it. Its record stays in the index, marked, and comes back with its next row.
    bool drop(std::string_view uid);
    // True when the leading entries hold fewer than the board could show (a player was dropped
    // from them): rows of the next players, applied again, fill them.
    bool topShort() const;

    std::optional<std::int32_t> bestOf(std::string_view uid) const;
    // The first min(n, kTopCapacity) entries: highest score first, then the earliest `reached`.
    std::vector<TopEntry> top(std::size_t n) const;
    // The place `score` takes: one more than the number of players with a higher best.
    std::int64_t rankOf(std::int64_t score) const { return 1 + counter_.countAbove(score); }
    std::int64_t total() const { return counter_.total(); }

private:
    void apply(const PlayerIndex::Key& key, std::string_view uid, std::string_view username, std::int32_t best,
               std::int64_t reached);

    // The best of a dropped player; bests are never negative.
    static constexpr std::int32_t kDropped = -1;

    PlayerIndex best_;
    ScoreCounter counter_;
    std::vector<TopEntry> top_;  // sorted, at most kTopCapacity
};

}  // namespace vantrel::server
