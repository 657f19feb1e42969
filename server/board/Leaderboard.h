// Every app's board, kept in step with the store by one writer thread.
//
// Submissions queue up; the writer takes everything queued, commits it to the store in one
// transaction (group commit), applies it to the boards, and only then answers each submitter.
// So an answered submission is durable, and a read never sees a score that is not. Reads come
// from memory under a shared lock and never touch the store.
//
// Moderations go through the same writer: committed with their audit row, then applied to the
// boards. A banned uid's submissions are stored and answered as any, but never ranked. Other
// processes' moderations (and a tool's) reach the writer as the uid to read again.
//
// The write health joins what the store says of itself with the outcome of the last commit: a
// failed commit counts until one succeeds. Its turns from good to bad and back each make one
// line in the log, however many requests meet it.
#pragma once

#include "server/board/Board.h"
#include "server/store/Moderation.h"
#include "server/store/Store.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vantrel::server {

struct Submission {
    std::int32_t appId = 0;
    std::string uid;
    std::string username;  // already cleaned
    std::int32_t score = 0;  // within [0, maxScore]
};

struct SubmitResult {
    std::int32_t best = 0;  // the player's stored best after this submission
    std::int64_t rank = 0;  // the place of that best
    std::int64_t total = 0;  // players of the app
};

struct TopList {
    std::vector<TopEntry> entries;
    std::int64_t rank = 0;  // the place the asked score takes
    std::int64_t total = 0;
};

// Thrown by submit() once the leaderboard has stopped.
class Stopped : public std::runtime_error {
public:
    Stopped() : std::runtime_error("the leaderboard has stopped") {}
};

class Leaderboard {
public:
    // Fills the boards from `store` and starts the writer. `store` must outlive this.
    // `maxBatch` bounds the submissions of one transaction. `log`, when given, gets a line
    // (without a newline) at each change of the write health, from any thread.
    static constexpr std::size_t kMaxBatch = 4096;
    Leaderboard(Store& store, std::int32_t maxScore, std::size_t maxBatch = kMaxBatch,
                std::function<void(const std::string&)> log = {});
    ~Leaderboard();
    Leaderboard(const Leaderboard&) = delete;
    Leaderboard& operator=(const Leaderboard&) = delete;

    // Blocks until the submission's batch is committed. Throws StoreError when the batch could
    // not be written (nothing of it is applied), Stopped after stop().
    SubmitResult submit(Submission s);

    // The first `n` entries of `appId` (an app nobody has played gives none), the place of
    // `score` and the number of players.
    TopList top(std::int32_t appId, std::size_t n, std::int64_t score) const;

    // Whether submissions can be stored now: the store's own word first, else the outcome of
    // the last commit. Asks the store each time (for PostgreSQL a round trip); any thread.
    WriteHealth writeHealth();

    // Commits what is queued, answers it, and ends the writer. Idempotent.
    void stop();

    std::int32_t maxScore() const { return maxScore_; }

    // Commits `m` with its audit row by `who` like a submission, and only then applies it to
    // the boards; the other processes of a shared store follow within a second. Throws
    // StoreError (nothing of it done), Stopped after stop().
    ModerationOutcome moderate(Moderation m, std::string who);
    bool isBanned(const std::string& uid) const;

    // The number of ranked players of each app.
    std::map<std::int32_t, std::int64_t> boardSizes() const;
    // What the writer has committed so far, and the largest batch since the last call.
    struct CommitCounts {
        std::uint64_t batches = 0;
        std::uint64_t submissions = 0;
    };
    CommitCounts commitCounts() const { return {batches_.load(), submissions_.load()}; }
    std::size_t takeLargestBatch() { return largestBatch_.exchange(0); }

private:
    struct ModerationJob {
        std::optional<Moderation> op;  // empty: only read `uid` again (another process changed it)
        std::string uid;  // for a reading again; empty: every uid
        std::string who;
        std::promise<ModerationOutcome> done;
    };
    void runModeration(ModerationJob& job);
    // How far back the audit log is read after the store's messages were interrupted.
    static constexpr std::size_t kLookBack = 1000;
    // Puts the boards in step with the store's rows and ban of `uid` (empty: every ban).
    void refresh(const std::string& uid);
    void enqueueRefresh(const std::string& uid);
    // Under an exclusive lock: the uid off every board, then its rows back unless banned.
    void place(const std::string& uid, const std::vector<PlayerRecord>& rows, bool banned);
    // The refiller's loop: the leading entries of the boards in refillApps_ from the store.
    void refill();

    struct Pending {
        Submission submission;
        std::promise<SubmitResult> done;
    };

    void run();
    void writeBatch(std::vector<Pending>& batch);
    void load();  // under the exclusive lock, before the writer starts
    Board& boardOf(std::int32_t appId);  // under an exclusive lock
    void applyStored(const PlayerRecord& row);  // under an exclusive lock
    // Takes `now` as the write health, logging a turn from good to bad or back. Under healthMutex_.
    void report(const WriteHealth& now);

    Store& store_;
    const std::int32_t maxScore_;
    const std::size_t maxBatch_;

    mutable std::shared_mutex boardsMutex_;
    std::map<std::int32_t, std::unique_ptr<Board>> boards_;
    std::int64_t nextReached_ = 1;  // writer only
    bool following_ = false;  // the store delivers other processes' rows
    // Banned uids, and their bests by (app, uid) for the answers to their submissions. Under
    // boardsMutex_.
    std::unordered_set<std::string> banned_;
    std::map<std::pair<std::int32_t, std::string>, std::int32_t> bannedBests_;

    std::uint64_t placements_ = 0;  // players placed anew, under boardsMutex_

    std::thread refiller_;
    std::mutex refillMutex_;
    std::condition_variable refillReady_;
    std::set<std::int32_t> refillApps_;
    bool refillStopping_ = false;

    std::atomic<std::uint64_t> batches_ = 0;
    std::atomic<std::uint64_t> submissions_ = 0;
    std::atomic<std::size_t> largestBatch_ = 0;

    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::vector<Pending> queue_;
    std::vector<ModerationJob> moderations_;
    bool stopping_ = false;
    std::thread writer_;

    std::function<void(const std::string&)> log_;
    std::mutex healthMutex_;
    std::optional<WriteHealth> lastCommitFailure_;
    bool reportedBad_ = false;  // the last line logged said that writes fail
};

}  // namespace vantrel::server
