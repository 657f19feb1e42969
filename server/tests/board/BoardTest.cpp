#include <gtest/gtest.h>

#include "server/board/Board.h"

#include <algorithm>
#include <random>
#include <tuple>

namespace vantrel::server {
namespace {

std::vector<std::string> uids(const std::vector<TopEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.uid);
    return out;
}

TEST(Board, OrdersByScoreThenByWhoReachedItFirst) {
    Board b(1000);
    b.apply({1, "b", "B", 50, 2});
    b.apply({1, "a", "A", 50, 1});
    b.apply({1, "c", "C", 70, 3});
    b.apply({1, "d", "D", 10, 4});
    EXPECT_EQ(uids(b.top(5)), (std::vector<std::string>{"c", "a", "b", "d"}));
    EXPECT_EQ(uids(b.top(2)), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(b.rankOf(50), 2);
    EXPECT_EQ(b.rankOf(51), 2);
    EXPECT_EQ(b.rankOf(71), 1);
    EXPECT_EQ(b.rankOf(0), 5);
    EXPECT_EQ(b.total(), 4);
}

TEST(Board, BestNeverGoesDownAndTheNameFollowsTheLatestRow) {
    Board b(1000);
    b.apply({1, "p", "Old", 40, 1});
    b.apply({1, "q", "Q", 30, 2});
    b.apply({1, "p", "New", 20, 3});
    ASSERT_EQ(b.top(1).size(), 1u);
    EXPECT_EQ(b.top(1)[0].username, "New");
    EXPECT_EQ(b.top(1)[0].score, 40);
    EXPECT_EQ(b.top(1)[0].reached, 1);
    EXPECT_EQ(b.bestOf("p"), 40);
    EXPECT_EQ(b.total(), 2);
    // Catching up with an equal score reached later stays behind; passing it moves ahead.
    b.apply({1, "q", "Q", 40, 4});
    EXPECT_EQ(uids(b.top(5)), (std::vector<std::string>{"p", "q"}));
    b.apply({1, "q", "Q", 41, 5});
    EXPECT_EQ(uids(b.top(5)), (std::vector<std::string>{"q", "p"}));
    EXPECT_EQ(b.rankOf(40), 2);
}

// More players than the kept top: the list stays exact as players climb from below it.
TEST(Board, KeepsTheLeadersExactBeyondItsCapacity) {
    Board b(100000);
    const int n = static_cast<int>(Board::kTopCapacity) + 50;
    std::int64_t reached = 0;
    for (int i = 0; i < n; ++i) b.apply({1, "p" + std::to_string(i), "", i, ++reached});
    EXPECT_EQ(b.top(1000).size(), Board::kTopCapacity);
    EXPECT_EQ(b.top(1)[0].uid, "p" + std::to_string(n - 1));
    EXPECT_EQ(b.top(Board::kTopCapacity).back().score, n - static_cast<int>(Board::kTopCapacity));
    // The lowest player, far outside the kept list, climbs to the top; one who ties the
    // last kept entry stays outside because it reached the score later.
    b.apply({1, "p0", "Climber", 5000, ++reached});
    b.apply({1, "p1", "", n - static_cast<int>(Board::kTopCapacity) + 1, ++reached});
    const auto top = b.top(Board::kTopCapacity);
    EXPECT_EQ(top[0].username, "Climber");
    EXPECT_EQ(top.back().score, n - static_cast<int>(Board::kTopCapacity) + 1);
    EXPECT_NE(top.back().uid, "p1");
    EXPECT_EQ(b.total(), n);
    EXPECT_EQ(b.rankOf(5000), 1);
}

// Rows of several processes reach each board in commit order, which need not be the order of
// their `reached` values: every order of the same rows must leave the same board.
TEST(Board, EveryOrderOfTheSameRowsGivesTheSameBoard) {
    std::vector<PlayerRecord> rows = {
        {1, "p", "P", 10, 5}, {1, "p", "P", 10, 2}, {1, "q", "Q", 10, 3}, {1, "p", "P", 8, 1}, {1, "r", "R", 12, 4}};
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.reached < b.reached; });
    const auto summary = [](const Board& b) {
        std::vector<std::tuple<std::string, int, std::int64_t>> out;
        for (const auto& e : b.top(10)) out.emplace_back(e.uid, e.score, e.reached);
        return out;
    };
    const decltype(summary(Board(100))) expected = {{"r", 12, 4}, {"p", 10, 2}, {"q", 10, 3}};
    do {
        Board b(100);
        for (const auto& r : rows) b.apply(r);
        ASSERT_EQ(summary(b), expected);
        EXPECT_EQ(b.total(), 3);
        EXPECT_EQ(b.rankOf(10), 2);
    } while (std::next_permutation(rows.begin(), rows.end(),
                                   [](const auto& a, const auto& b) { return a.reached < b.reached; }));
}

// The same holds past the kept list's capacity: a tie from outside it, numbered earlier than
// the last kept entry, takes that entry's place.
TEST(Board, AnEarlierTieFromOutsideTheKeptListEntersIt) {
    Board b(100000);
    const int n = static_cast<int>(Board::kTopCapacity);
    for (int i = 0; i < n; ++i) b.apply({1, "p" + std::to_string(i), "", 100 + i, 1000 + i});
    b.apply({1, "late", "", 100, 5000});  // ties the last kept (p0, reached 1000) but later
    EXPECT_NE(b.top(n).back().uid, "late");
    b.apply({1, "late", "", 100, 10});  // the same best, numbered earlier by another process
    EXPECT_EQ(b.top(n).back().uid, "late");
    EXPECT_EQ(b.total(), n + 1);
}

// Rows applied in runs (how a board fills from the store) leave the board that the same rows
// applied one at a time leave, repeats of a player inside a run included.
TEST(Board, RowsAppliedInRunsGiveTheSameBoardAsOneByOne) {
    std::mt19937 rng(5);
    std::vector<PlayerRecord> rows;
    for (int i = 0; i < 3000; ++i) {
        const int player = static_cast<int>(rng() % 700);
        const std::string uid = player % 2 ? "p" + std::to_string(player) : std::string(32, "0123456789abcdef"[player % 16]) + std::to_string(player);
        rows.push_back({1, uid, "N" + std::to_string(i), static_cast<std::int32_t>(rng() % 400), i + 1});
    }
    Board one(1000), runs(1000);
    for (const auto& r : rows) one.apply(r);
    std::size_t at = 0;
    for (const std::size_t size : {1, 15, 16, 17, 300, 1000}) {
        runs.applyAll(std::span<const PlayerRecord>(rows).subspan(at, size));
        at += size;
    }
    runs.applyAll(std::span<const PlayerRecord>(rows).subspan(at));

    const auto entries = [](const Board& b) {
        std::vector<std::tuple<std::string, std::string, int, std::int64_t>> out;
        for (const auto& e : b.top(Board::kTopCapacity)) out.emplace_back(e.uid, e.username, e.score, e.reached);
        return out;
    };
    EXPECT_EQ(entries(runs), entries(one));
    EXPECT_EQ(runs.total(), one.total());
    for (int score = 0; score <= 400; score += 7) EXPECT_EQ(runs.rankOf(score), one.rankOf(score)) << score;
    for (const auto& r : rows) ASSERT_EQ(runs.bestOf(r.uid), one.bestOf(r.uid)) << r.uid;
}

}  // namespace
}  // namespace vantrel::server
