// Every app's board, kept in step with the store by one writer thread.
//
// Submissions queue up; the writer takes everything queued, commits it to the store in one
// transaction (group commit), applies it to the boards, and only then answers each submitter.
// So an answered submission is durable, and a read never sees a score that is not. Reads come
// from memory under a shared lock and never touch the store.
#pragma once

#include "server/board/Board.h"
#include "server/store/Store.h"

#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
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
    // `maxBatch` bounds the submissions of one transaction.
    Leaderboard(Store& store, std::int32_t maxScore, std::size_t maxBatch = 4096);
    ~Leaderboard();
    Leaderboard(const Leaderboard&) = delete;
    Leaderboard& operator=(const Leaderboard&) = delete;

    // Blocks until the submission's batch is committed. Throws StoreError when the batch could
    // not be written (nothing of it is applied), Stopped after stop().
    SubmitResult submit(Submission s);

    // The first `n` entries of `appId` (an app nobody has played gives none), the place of
    // `score` and the number of players.
    TopList top(std::int32_t appId, std::size_t n, std::int64_t score) const;

    // Commits what is queued, answers it, and ends the writer. Idempotent.
    void stop();

    std::int32_t maxScore() const { return maxScore_; }

private:
    struct Pending {
        Submission submission;
        std::promise<SubmitResult> done;
    };

    void run();
    void writeBatch(std::vector<Pending>& batch);
    Board& boardOf(std::int32_t appId);  // under an exclusive lock
    void applyStored(const PlayerRecord& row);  // under an exclusive lock

    Store& store_;
    const std::int32_t maxScore_;
    const std::size_t maxBatch_;

    mutable std::shared_mutex boardsMutex_;
    std::map<std::int32_t, std::unique_ptr<Board>> boards_;
    std::int64_t nextReached_ = 1;  // writer only
    bool following_ = false;  // the store delivers other processes' rows

    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::vector<Pending> queue_;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace vantrel::server
