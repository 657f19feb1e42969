#include <gtest/gtest.h>

#include "server/board/Leaderboard.h"
#include "server/store/Moderation.h"
#include "server/store/Store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace vantrel::server {
namespace {

// A store in memory that counts its transactions and can be told to fail them.
class MemoryStore final : public Store {
public:
    void loadAll(const std::function<void(const PlayerRecord&)>& visit) override {
        if (!loadOrder.empty()) {
            for (const auto& row : loadOrder) visit(row);
            return;
        }
        for (const auto& [key, row] : rows) visit(row);
    }
    void commit(std::span<const PlayerRecord> batch) override {
        if (failing) throw StoreError("disk full");
        ++commits;
        // A transaction takes time, as a sync to disk does; submitters queue meanwhile.
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (const PlayerRecord& r : batch) {
            auto [it, isNew] = rows.try_emplace({r.appId, r.uid}, r);
            if (isNew) continue;
            it->second.username = r.username;
            if (r.best > it->second.best) it->second.best = r.best, it->second.reached = r.reached;
        }
        if (afterCommit) afterCommit(batch);
    }
    void follow(std::function<void(std::span<const PlayerRecord>)> rowsTo,
                std::function<void(const std::string&)>) override {
        onRows = std::move(rowsTo);
    }
    bool lastCommitFollowed() override { return followed; }
    std::vector<PlayerRecord> top(std::int32_t, int, bool) override { return {}; }
    std::size_t remove(std::string_view, std::optional<std::int32_t>) override { return 0; }
    bool healthy() override { return true; }
    WriteHealth writeHealth() override {
        std::lock_guard lock(ownMutex);
        return own;
    }
    std::size_t rowCountHint() override { return loadOrder.empty() ? rows.size() : loadOrder.size(); }

    // With `apart`, a store that syncs apart from writing, its syncs held until let through.
    bool syncsApart() const override { return apart; }
    void write(std::span<const PlayerRecord> batch) override {
        commit(batch);
        std::lock_guard lock(syncMutex);
        ++writes;
        syncChanged.notify_all();
    }
    void sync() override {
        std::unique_lock lock(syncMutex);
        syncChanged.wait(lock, [&] { return syncsLetThrough > 0; });
        --syncsLetThrough;
        if (syncFailing) throw StoreError("the log could not be synced");
    }
    void letSyncsThrough(int n) {
        std::lock_guard lock(syncMutex);
        syncsLetThrough += n;
        syncChanged.notify_all();
    }
    void awaitWrites(int n) {
        std::unique_lock lock(syncMutex);
        syncChanged.wait(lock, [&] { return writes >= n; });
    }
    // Only a removal, enough for the writer's ordering.
    ModerationOutcome moderate(const Moderation& m, const std::string&, std::int64_t) override {
        ModerationOutcome out;
        out.before = rowsOf(m.uid);
        out.after = moderated(m, out.before);
        std::erase_if(rows, [&](const auto& kv) { return kv.first.second == m.uid; });
        for (const PlayerRecord& r : out.after) rows[{r.appId, r.uid}] = r;
        return out;
    }
    std::vector<PlayerRecord> rowsOf(std::string_view uid) override {
        std::vector<PlayerRecord> out;
        for (const auto& [key, row] : rows)
            if (key.second == uid) out.push_back(row);
        return out;
    }

    std::map<std::pair<std::int32_t, std::string>, PlayerRecord> rows;
    std::vector<PlayerRecord> loadOrder;  // when not empty, what loadAll visits, in this order
    std::mutex ownMutex;
    WriteHealth own;  // what the store says of itself
    std::atomic<bool> failing = false;
    bool slow = false;
    std::atomic<int> commits = 0;
    // A shared store: what its follower hands on, and when.
    std::function<void(std::span<const PlayerRecord>)> onRows;
    std::function<void(std::span<const PlayerRecord>)> afterCommit;
    bool followed = false;

    bool apart = false;
    std::mutex syncMutex;
    std::condition_variable syncChanged;
    int writes = 0;
    int syncsLetThrough = 0;
    bool syncFailing = false;
};

// Submitted without waiting on a store that syncs apart; the outcome, once there.
std::future<SubmitOutcome> submitted(Leaderboard& board, Submission s) {
    auto outcome = std::make_shared<std::promise<SubmitOutcome>>();
    auto future = outcome->get_future();
    board.submit(std::move(s), [outcome](const SubmitOutcome& o) { outcome->set_value(o); });
    return future;
}

TEST(Leaderboard, AnswersWithTheStoredBestAndItsPlace) {
    MemoryStore store;
    Leaderboard board(store, 36000);
    EXPECT_EQ(board.submit({1, "a", "Ann", 30}).rank, 1);
    const auto r = board.submit({1, "b", "Bo", 10});
    EXPECT_EQ(r.best, 10);
    EXPECT_EQ(r.rank, 2);
    EXPECT_EQ(r.total, 2);
    const auto lower = board.submit({1, "a", "Ann2", 5});
    EXPECT_EQ(lower.best, 30);
    EXPECT_EQ(lower.rank, 1);
    const auto top = board.top(1, 5, 20);
    ASSERT_EQ(top.entries.size(), 2u);
    EXPECT_EQ(top.entries[0].username, "Ann2");
    EXPECT_EQ(top.rank, 2);
    EXPECT_EQ(top.total, 2);
    const auto unknown = board.top(99, 5, 20);
    EXPECT_TRUE(unknown.entries.empty());
    EXPECT_EQ(unknown.rank, 1);
    EXPECT_EQ(unknown.total, 0);
}

// Many submitters at once: every answer is committed, and they share transactions.
TEST(Leaderboard, GroupsConcurrentSubmissionsAndCommitsEachBeforeAnswering) {
    MemoryStore store;
    store.slow = true;
    Leaderboard board(store, 36000);
    constexpr int kThreads = 32, kEach = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string uid = "u" + std::to_string(t);
                EXPECT_EQ(board.submit({1, uid, uid, i}).best, i);
            }
        });
    }
    for (auto& th : threads) th.join();
    board.stop();
    ASSERT_EQ(store.rows.size(), static_cast<std::size_t>(kThreads));
    for (const auto& [key, row] : store.rows) EXPECT_EQ(row.best, kEach - 1);
    EXPECT_LT(store.commits.load(), kThreads * kEach);
    EXPECT_EQ(board.top(1, 100, 0).total, kThreads);
}

TEST(Leaderboard, AFailedCommitIsReportedAndLeavesTheBoardAlone) {
    MemoryStore store;
    Leaderboard board(store, 36000);
    board.submit({1, "a", "A", 10});
    store.failing = true;
    EXPECT_THROW(board.submit({1, "a", "A", 20}), StoreError);
    EXPECT_THROW(board.submit({1, "b", "B", 5}), StoreError);
    store.failing = false;
    const auto top = board.top(1, 5, 0);
    ASSERT_EQ(top.entries.size(), 1u);
    EXPECT_EQ(top.entries[0].score, 10);
    EXPECT_EQ(board.submit({1, "a", "A", 20}).best, 20);
}

TEST(Leaderboard, FillsItselfFromTheStoreAndContinuesItsOrder) {
    MemoryStore store;
    store.rows[{1, "early"}] = {1, "early", "E", 50, 7};
    store.rows[{1, "over"}] = {1, "over", "O", 99999, 3};  // above a lowered ceiling
    Leaderboard board(store, 1000);
    board.submit({1, "late", "L", 50});
    const auto top = board.top(1, 5, 50);
    ASSERT_EQ(top.entries.size(), 3u);
    EXPECT_EQ(top.entries[0].uid, "over");
    EXPECT_EQ(top.entries[0].score, 1000);
    EXPECT_EQ(top.entries[1].uid, "early");
    EXPECT_EQ(top.entries[2].uid, "late");
    EXPECT_GT(store.rows.at({1, "late"}).reached, 7);
}

// Rows of several apps, mixed in the order a store may hand them over and more than one run of
// them: each app's board holds its own players and no one else's.
TEST(Leaderboard, FillsEachAppsBoardFromRowsInAnyOrder) {
    MemoryStore store;
    std::map<std::int32_t, std::vector<int>> scores;
    for (int i = 0; i < 2000; ++i) {
        const std::int32_t app = i % 7 == 0 ? 42 : (i / 300) % 2 + 1;  // long runs, and strays
        const int score = (i * 37) % 1000;
        store.loadOrder.push_back({app, "u" + std::to_string(i), "N", score, i + 1});
        scores[app].push_back(score);
    }
    Leaderboard board(store, 36000);
    for (auto& [app, list] : scores) {
        SCOPED_TRACE(app);
        std::sort(list.rbegin(), list.rend());
        const auto top = board.top(app, 100, list[10]);
        EXPECT_EQ(top.total, static_cast<std::int64_t>(list.size()));
        ASSERT_EQ(top.entries.size(), 100u);
        for (std::size_t k = 0; k < top.entries.size(); ++k) EXPECT_EQ(top.entries[k].score, list[k]) << k;
        EXPECT_EQ(top.rank, 1 + std::count_if(list.begin(), list.end(), [&](int s) { return s > list[10]; }));
    }
}

// /healthz's source: the store's own word first, else the last commit's outcome, which holds
// until a commit succeeds; one log line at each turn, however many requests meet it.
TEST(Leaderboard, TheWriteHealthHoldsALastFailedCommitUntilOneSucceeds) {
    MemoryStore store;
    std::mutex linesMutex;
    std::vector<std::string> lines;
    Leaderboard board(store, 36000, Leaderboard::kMaxBatch, [&](const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });
    EXPECT_TRUE(board.writeHealth().ok());
    store.failing = true;
    for (int i = 0; i < 3; ++i) EXPECT_THROW(board.submit({1, "a", "A", 10 + i}), StoreError);
    EXPECT_EQ(board.writeHealth().problem, "the last commit failed");
    store.failing = false;
    EXPECT_EQ(board.writeHealth().problem, "the last commit failed") << "nothing has been written since";
    {
        std::lock_guard lock(store.ownMutex);
        store.own = {"the database does not answer", ""};
    }
    EXPECT_EQ(board.writeHealth().problem, "the database does not answer");
    {
        std::lock_guard lock(store.ownMutex);
        store.own = {};
    }
    EXPECT_EQ(board.submit({1, "a", "A", 20}).best, 20);
    EXPECT_TRUE(board.writeHealth().ok());
    std::lock_guard lock(linesMutex);
    EXPECT_EQ(lines, (std::vector<std::string>{"store: the last commit failed: disk full", "store: writes succeed again"}));
}

// Submitted without waiting: each completion comes after its row is committed, and a batch's
// completions are handed over as one task, however many submitters it holds.
TEST(Leaderboard, CompletionsComeAfterTheCommitOneDeliveryPerBatch) {
    MemoryStore store;
    store.slow = true;
    Leaderboard board(store, 36000);
    std::atomic<int> deliveries = 0;
    board.deliverCompletionsWith([&](std::function<void()> answers) {
        ++deliveries;
        answers();  // on the writer, between its commits
    });
    constexpr int kSubmissions = 300;
    std::atomic<int> answered = 0, committedFirst = 0;
    for (int i = 0; i < kSubmissions; ++i) {
        const std::string uid = "u" + std::to_string(i % 50);
        board.submit({1, uid, uid, i}, [&, uid, i](const SubmitOutcome& o) {
            EXPECT_FALSE(o.error);
            EXPECT_GE(o.result.best, i);
            const auto it = store.rows.find({1, uid});
            committedFirst += it != store.rows.end() && it->second.best >= i;
            ++answered;
        });
    }
    for (int i = 0; i < 1000 && answered < kSubmissions; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(answered, kSubmissions);
    store.failing = true;
    std::atomic<int> failed = 0;
    board.submit({1, "late", "L", 1}, [&](const SubmitOutcome& o) {
        try {
            if (o.error) std::rethrow_exception(o.error);
        } catch (const StoreError&) {
            ++failed;
        }
    });
    board.stop();
    EXPECT_EQ(committedFirst, kSubmissions);
    EXPECT_EQ(failed, 1);
    EXPECT_LT(deliveries, kSubmissions / 4);
    EXPECT_EQ(deliveries, store.commits + 1);  // and the failed batch's
    EXPECT_EQ(board.top(1, 100, 0).total, 50);
}

// On a shared store the follower may hand on this commit, and then another process's later one,
// before the committer gets to its own rows: the later name is the database's and must stay.
TEST(Leaderboard, ACommitTheFollowerAlreadyHandedOnKeepsTheLaterCommitsName) {
    MemoryStore store;
    Leaderboard board(store, 36000);
    ASSERT_TRUE(store.onRows);
    store.afterCommit = [&](std::span<const PlayerRecord> batch) {
        store.onRows(batch);
        PlayerRecord later = batch.front();
        later.username = "Renamed elsewhere";
        const PlayerRecord rows[] = {later};
        store.onRows(rows);
        store.followed = true;
    };
    const auto r = board.submit({1, "a", "Here", 10});
    EXPECT_EQ(r.best, 10);
    EXPECT_EQ(r.rank, 1);
    const auto top = board.top(1, 5, 20);
    ASSERT_EQ(top.entries.size(), 1u);
    EXPECT_EQ(top.entries[0].username, "Renamed elsewhere");
    EXPECT_EQ(top.total, 1);
}

TEST(Leaderboard, RefusesSubmissionsAfterStopping) {
    MemoryStore store;
    Leaderboard board(store, 100);
    board.stop();
    board.stop();
    EXPECT_THROW(board.submit({1, "a", "A", 1}), Stopped);
}

// On a store that syncs apart, a written batch is neither answered nor on the board until its
// sync returns; a failed sync refuses every batch it covered and leaves the board as it was.
TEST(Leaderboard, AStoreThatSyncsApartAnswersOnlyWhatItsSyncMadeDurable) {
    for (const bool syncFails : {false, true}) {
        SCOPED_TRACE(syncFails ? "the sync fails" : "the sync succeeds");
        MemoryStore store;
        store.apart = true;
        store.syncFailing = syncFails;
        Leaderboard board(store, 36000);
        auto first = submitted(board, {1, "a", "Ann", 10});
        store.awaitWrites(1);
        auto second = submitted(board, {1, "a", "Ann again", 20});
        store.awaitWrites(2);  // written while the first batch waits for its sync
        EXPECT_EQ(first.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
        EXPECT_EQ(board.top(1, 5, 0).total, 0);
        store.letSyncsThrough(2);
        const SubmitOutcome a = first.get(), b = second.get();
        if (syncFails) {
            EXPECT_TRUE(a.error && b.error);
            EXPECT_EQ(board.top(1, 5, 0).total, 0);
            EXPECT_EQ(board.writeHealth().problem, "the last commit failed");
        } else {
            EXPECT_FALSE(a.error || b.error);
            EXPECT_EQ(b.result.best, 20);
            const auto top = board.top(1, 5, 0);
            ASSERT_EQ(top.entries.size(), 1u);
            EXPECT_EQ(top.entries[0].username, "Ann again");  // in the order written
            EXPECT_TRUE(board.writeHealth().ok());
        }
        store.letSyncsThrough(100);
        board.stop();
    }
}

// A moderation reads the store and places the player anew: a row written before it but still
// waiting for its sync must not reach the board after it, or a removed player comes back.
TEST(Leaderboard, AModerationWaitsForTheRowsWrittenBeforeIt) {
    MemoryStore store;
    store.apart = true;
    Leaderboard board(store, 36000);
    auto row = submitted(board, {1, "x", "X", 10});
    store.awaitWrites(1);
    std::promise<void> removed;
    board.moderate({Moderation::Kind::Remove, "x", {}, {}}, "test",
                   [&](const Leaderboard::ModerationResult&) { removed.set_value(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the writer has the moderation now
    store.letSyncsThrough(100);
    EXPECT_FALSE(row.get().error);
    removed.get_future().get();
    EXPECT_EQ(board.top(1, 5, 0).total, 0);
    EXPECT_TRUE(store.rows.empty());
    board.stop();
}

}  // namespace
}  // namespace vantrel::server
