#include <gtest/gtest.h>

#include "server/board/Board.h"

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

}  // namespace
}  // namespace vantrel::server
