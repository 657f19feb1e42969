// The contract of every store: the same cases run against each backend.
#include <gtest/gtest.h>

#include "server/store/Store.h"
#include "support/StoreBackends.h"

#include <algorithm>

namespace vantrel::server {
namespace {

using testing::StoreBackend;
using testing::TempDir;

// Runs each case once per backend, every time on a store opened at a fresh location, so no rows
// carry over between cases. The cases speak only to the Store interface, which keeps them free of
// any one backend's details.
class StoreContract : public ::testing::TestWithParam<StoreBackend> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no case dereferences the null
        // store_ of a backend that was skipped.
        if (auto why = GetParam().skipReason(); !why.empty()) GTEST_SKIP() << why;
        location_ = GetParam().freshLocation(dir_);
        store_ = openStore(location_);
    }

    // Sorted by appId, then uid, so that comparisons do not depend on the order in which a backend
    // loads its rows. Expected lists must be written in that same order.
    std::vector<PlayerRecord> all() {
        std::vector<PlayerRecord> rows;
        store_->loadAll([&](const PlayerRecord& r) { rows.push_back(r); });
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return std::tie(a.appId, a.uid) < std::tie(b.appId, b.uid);
        });
        return rows;
    }

    // Declared before store_ because members are destroyed in reverse order: the store goes first,
    // while its directory object still lives.
    TempDir dir_;
    std::string location_;
    std::unique_ptr<Store> store_;
};

TEST_P(StoreContract, ANewStoreIsEmptyAndHealthy) {
    EXPECT_TRUE(all().empty());
    EXPECT_TRUE(store_->healthy());
    EXPECT_TRUE(store_->top(1, 5).empty());
}

// Each case: rows committed one batch after another, then what the store holds.
struct MergeCase {
    const char* name;
    // Each inner vector is one commit, so a case can tell merging across commits from merging
    // within a single one.
    std::vector<std::vector<PlayerRecord>> batches;
    std::vector<PlayerRecord> expected;
};


TEST_P(StoreContract, MergesRowsByTheBoardsRules) {
    const std::vector<MergeCase> cases = {
        {"new player is stored as given", {{{1, "u1", "Ann", 10, 1}}}, {{1, "u1", "Ann", 10, 1}}},
        {"lower score: best and reached stay, name follows",
         {{{1, "u1", "Ann", 10, 1}}, {{1, "u1", "Bea", 4, 2}}},
         {{1, "u1", "Bea", 10, 1}}},
        {"equal score keeps the first reached",
         {{{1, "u1", "Ann", 10, 1}}, {{1, "u1", "Ann", 10, 2}}},
         {{1, "u1", "Ann", 10, 1}}},
        {"equal score with an earlier reached takes it (another process numbered it first)",
         {{{1, "u1", "Ann", 10, 5}}, {{1, "u1", "Ann", 10, 2}}},
         {{1, "u1", "Ann", 10, 2}}},
        {"higher score raises best and reached",
         {{{1, "u1", "Ann", 10, 1}}, {{1, "u1", "Ann", 11, 2}}},
         {{1, "u1", "Ann", 11, 2}}},
        {"one uid twice in a batch applies in order",
         {{{1, "u1", "Ann", 10, 1}, {1, "u1", "Cy", 3, 2}}},
         {{1, "u1", "Cy", 10, 1}}},
        {"apps are separate boards",
         {{{1, "u1", "Ann", 10, 1}, {7, "u1", "Ann", 2, 2}}},
         {{1, "u1", "Ann", 10, 1}, {7, "u1", "Ann", 2, 2}}},
        {"names keep any UTF-8 and SQL text as data",
         {{{1, "u'1", "Zoë'); DROP TABLE players;--", 5, 1}}},
         {{1, "u'1", "Zoë'); DROP TABLE players;--", 5, 1}}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Replaces the fixture's store, since all() reads store_; each table entry thus starts
        // with no rows from the one before.
        store_ = openStore(GetParam().freshLocation(dir));
        for (const auto& batch : c.batches) store_->commit(batch);
        EXPECT_EQ(all(), c.expected);
    }
}

TEST_P(StoreContract, RowsSurviveReopening) {
    store_->commit(std::vector<PlayerRecord>{{1, "a", "Ann", 3, 1}, {2, "b", "Bo", 9, 2}});
    // Dropped before the reopening: a plain assignment would open the second store while the first
    // was still alive, and the rows might not have to come from storage.
    store_.reset();
    store_ = openStore(location_);
    EXPECT_EQ(all(), (std::vector<PlayerRecord>{{1, "a", "Ann", 3, 1}, {2, "b", "Bo", 9, 2}}));
}

TEST_P(StoreContract, TopOrdersByBestThenReachedWithinOneApp) {
    store_->commit(std::vector<PlayerRecord>{
        {1, "late", "Late", 20, 9}, {1, "early", "Early", 20, 3}, {1, "low", "Low", 5, 1},
        {1, "high", "High", 30, 8}, {2, "other", "Other", 99, 2}});
    // Early and Late tie at 20, so reached decides, 3 before 9. Low falls outside the limit of 3,
    // and a limit of 10 yields just app 1's four rows; the 99 in app 2 never shows.
    const auto top = store_->top(1, 3);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].uid, "high");
    EXPECT_EQ(top[1].uid, "early");
    EXPECT_EQ(top[2].uid, "late");
    EXPECT_EQ(store_->top(1, 10).size(), 4u);
}

TEST_P(StoreContract, RemoveDeletesFromOneAppOrFromAll) {
    store_->commit(std::vector<PlayerRecord>{{1, "x", "X", 1, 1}, {2, "x", "X", 2, 2}, {3, "x", "X", 3, 3},
                                             {1, "y", "Y", 4, 4}});
    // Takes x from app 2 only, which leaves it in apps 1 and 3; the removal without an app below
    // therefore counts 2.
    EXPECT_EQ(store_->remove("x", 2), 1u);
    EXPECT_EQ(store_->remove("nobody", std::nullopt), 0u);
    EXPECT_EQ(store_->remove("x", std::nullopt), 2u);
    EXPECT_EQ(all(), (std::vector<PlayerRecord>{{1, "y", "Y", 4, 4}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreContract, ::testing::ValuesIn(testing::storeBackends()),
                         testing::backendName);

}  // namespace
}  // namespace vantrel::server
