// The verified board on a real store: its rows kept apart from the claimed ones across a
// restart, and its leading hundred refilled from the store when a moderation takes one off.
#include <gtest/gtest.h>

#include "server/board/Leaderboard.h"
#include "server/store/Moderation.h"
#include "server/store/Store.h"
#include "support/StoreBackends.h"
#include "support/TempDir.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace vantrel::server {
namespace {

using testing::StoreBackend;
using testing::TempDir;

class VerifiedLeaderboard : public ::testing::TestWithParam<StoreBackend> {
protected:
    void SetUp() override {
        if (auto why = GetParam().skipReason(); !why.empty()) GTEST_SKIP() << why;
        location_ = GetParam().freshLocation(dir_);
    }
    std::unique_ptr<Leaderboard> open(std::unique_ptr<Store>& store) {
        store = openStore(location_);
        auto board = std::make_unique<Leaderboard>(*store, 36000);
        board->rankBy(Ranking::Verified);
        return board;
    }
    static void moderate(Leaderboard& board, Moderation m) {
        std::promise<void> done;
        board.moderate(std::move(m), "test", [&](const Leaderboard::ModerationResult&) { done.set_value(); });
        done.get_future().get();
    }
    TempDir dir_;
    std::string location_;
};

TEST_P(VerifiedLeaderboard, KeepsBothBestsApartAndRanksByTheVerifiedOne) {
    std::unique_ptr<Store> store;
    {
        auto board = open(store);
        board->submit({1, "ann", "Ann", 900});
        board->submit({1, "ann", "Ann", 40, true});
        board->submit({1, "bo", "Bo", 30, true});
        board->submit({1, "cy", "Cy", 5000});  // a claim alone
        const TopList top = board->top(1, 5, 35);
        ASSERT_EQ(top.entries.size(), 2u);
        EXPECT_EQ(top.entries[0].uid, "ann");
        EXPECT_EQ(top.entries[0].score, 40);
        EXPECT_EQ(top.rank, 2);
        EXPECT_EQ(top.total, 2);
        board->stop();
        board.reset();
        store.reset();
    }
    // Read back as they were written; the claimed board has them too.
    auto board = open(store);
    EXPECT_EQ(board->verifiedResult(1, "ann")->best, 40);
    EXPECT_FALSE(board->verifiedResult(1, "cy"));
    EXPECT_EQ(board->top(1, 5, 0).entries.size(), 2u);
    board->rankBy(Ranking::Claimed);
    EXPECT_EQ(board->top(1, 5, 0).entries[0].uid, "cy");
    EXPECT_EQ(board->top(1, 5, 0).entries[1].score, 900);
}

TEST_P(VerifiedLeaderboard, TakingALeaderOffBringsTheHundredAndFirstIn) {
    std::unique_ptr<Store> store;
    auto board = open(store);
    for (int i = 0; i < 102; ++i) board->submit({1, "u" + std::to_string(i), "P" + std::to_string(i), 1000 + i, true});
    ASSERT_EQ(board->top(1, 100, 0).entries.size(), 100u);
    moderate(*board, {Moderation::Kind::Remove, "u101", {}, {}});
    moderate(*board, {Moderation::Kind::Ban, "u100", {}, {}});
    TopList after;
    for (int i = 0; i < 400 && after.entries.size() != 100; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        after = board->top(1, 100, 0);
    }
    ASSERT_EQ(after.entries.size(), 100u);
    EXPECT_EQ(after.entries[0].uid, "u99");
    EXPECT_EQ(after.entries[99].uid, "u0");
    EXPECT_EQ(after.total, 100);
    EXPECT_FALSE(board->verifiedResult(1, "u101")) << "removed from the verified board too";
}

INSTANTIATE_TEST_SUITE_P(Backends, VerifiedLeaderboard, ::testing::ValuesIn(testing::storeBackends()),
                         testing::backendName);

}  // namespace
}  // namespace vantrel::server
