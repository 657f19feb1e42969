#include <gtest/gtest.h>

#include "server/board/ScoreCounter.h"

#include <algorithm>
#include <set>
#include <random>

namespace vantrel::server {
namespace {

// Random adds and removes across block edges, checked against a plain count after each step.
TEST(ScoreCounter, AgreesWithAPlainCountAcrossBlockEdges) {
    for (const std::int32_t ceiling : {0, 255, 256, 1000, 36000}) {
        SCOPED_TRACE(ceiling);
        ScoreCounter counter(ceiling);
        std::multiset<std::int32_t> held;
        std::mt19937 rng(static_cast<unsigned>(ceiling) + 1);
        std::uniform_int_distribution<std::int32_t> score(0, ceiling);
        for (int step = 0; step < 400; ++step) {
            if (!held.empty() && rng() % 3 == 0) {
                auto it = held.begin();
                std::advance(it, static_cast<long>(rng() % held.size()));
                counter.remove(*it);
                held.erase(it);
            } else {
                const auto s = score(rng);
                counter.add(s);
                held.insert(s);
            }
            const std::int64_t probe = static_cast<std::int64_t>(rng() % (static_cast<unsigned>(ceiling) + 3)) - 1;
            const auto above = std::count_if(held.begin(), held.end(), [&](auto v) { return v > probe; });
            ASSERT_EQ(counter.countAbove(probe), above) << "probe " << probe;
        }
        EXPECT_EQ(counter.total(), static_cast<std::int64_t>(held.size()));
    }
}

TEST(ScoreCounter, EdgesOfTheRange) {
    ScoreCounter counter(300);
    counter.add(0);
    counter.add(255);
    counter.add(256);
    counter.add(300);
    EXPECT_EQ(counter.countAbove(-5), 4);
    EXPECT_EQ(counter.countAbove(0), 3);
    EXPECT_EQ(counter.countAbove(255), 2);
    EXPECT_EQ(counter.countAbove(299), 1);
    EXPECT_EQ(counter.countAbove(300), 0);
    EXPECT_EQ(counter.countAbove(1'000'000), 0);
    EXPECT_THROW(counter.add(301), std::out_of_range);
    EXPECT_THROW(counter.add(-1), std::out_of_range);
}

}  // namespace
}  // namespace vantrel::server
