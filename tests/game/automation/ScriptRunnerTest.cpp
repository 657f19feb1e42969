// Script lines come back from the parser in the order they will run.
#include <gtest/gtest.h>

#include "src/automation/ScriptRunner.h"

using vantrel::ScriptRunner;

TEST(ScriptOrder, LinesAreSortedByFrameKeepingTheOrderWithinAFrame) {
    const auto lines = ScriptRunner::parse("90 quit\n3 type ab\n# note\n1 tap\n3 enter\n3 type cd\n90 dump x\n0 space\n");
    std::vector<std::pair<long long, int>> got;
    for (const auto& l : lines) got.emplace_back(l.frame, l.lineNo);
    EXPECT_EQ(got, (std::vector<std::pair<long long, int>>{{0, 8}, {1, 4}, {3, 2}, {3, 5}, {3, 6}, {90, 1}, {90, 7}}));
}
