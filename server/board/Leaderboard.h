// Every app's board, kept in step with the store by one writer thread.
//
// Submissions queue up; the writer takes everything queued, commits it to the store in one
// transaction (group commit), applies it to the boards, and only then answers each submitter:
// a caller that gave a completion gets it then, without a thread waiting meanwhile.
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
#include <deque>
#include <exception>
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
    bool verified = false;  // a replay's re-played score, for the verified best
};

// Which best of a player the top lists and ranks go by: the score it claims, or the best its
// replays were re-played to.
enum class Ranking { Claimed, Verified };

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

// What a submission came to: its result, or the error that failed its batch (StoreError).
struct SubmitOutcome {
    SubmitResult result;
    std::exception_ptr error;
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

    using Completion = std::function<void(const SubmitOutcome&)>;

    // Queues `s` and returns; `done` is called once its batch is committed and applied, or with
    // the StoreError that failed the batch (nothing of it applied). Throws Stopped after stop().
    void submit(Submission s, Completion done);
    // The same, waiting for the outcome: throws StoreError or Stopped.
    SubmitResult submit(Submission s);

    // Where the completions of a batch run: `deliver` receives one task per batch, which calls
    // each of its completions in turn. Empty (the default): the writer runs that task itself.
    // Set it before submissions arrive, and reset it before what it posts to goes away.
    void deliverCompletionsWith(std::function<void(std::function<void()>)> deliver);

    // The best that top() and rank go by; set before serving. Submissions of either kind keep
    // both bests whatever it is.
    void rankBy(Ranking ranking);
    Ranking ranking() const { return ranking_; }

    // The first `n` entries of `appId` (an app nobody has played gives none), the place of
    // `score` and the number of players, on the board of ranking().
    TopList top(std::int32_t appId, std::size_t n, std::int64_t score) const;
    // The player's verified best with its place on the board of ranking(); empty when none.
    std::optional<SubmitResult> verifiedResult(std::int32_t appId, const std::string& uid) const;

    // Whether submissions can be stored now: the store's own word first, else the outcome of
    // the last commit. Asks the store each time (for PostgreSQL a round trip); any thread.
    WriteHealth writeHealth();

    // Commits what is queued, answers it, and ends the writer. Idempotent.
    void stop();

    std::int32_t maxScore() const { return maxScore_; }

    // What a moderation came to: its outcome, or the StoreError that left it undone.
    struct ModerationResult {
        ModerationOutcome outcome;
        std::exception_ptr error;
    };
    using ModerationDone = std::function<void(const ModerationResult&)>;
    // Queues `m` for the writer and returns; the writer commits it with its audit row by `who`
    // like a submission, applies it to the boards, and only then calls `done`, where the
    // batches' completions run. The other processes of a shared store follow within a second.
    // Throws Stopped after stop().
    void moderate(Moderation m, std::string who, ModerationDone done);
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
        ModerationDone done;
    };
    // Runs `job`; an operator's job gives its completion's argument.
    std::optional<ModerationResult> runModeration(ModerationJob& job);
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
        Completion done;
    };

    using Answers = std::vector<std::pair<Completion, SubmitOutcome>>;
    using Deliver = std::function<void(std::function<void()>)>;
    // One task for all of `answers`, where the batches' answers go.
    static void handAnswers(const Deliver& deliver, Answers answers);

    void run();
    // Commits and applies `batch`; each completion with its outcome.
    Answers writeBatch(std::vector<Pending>& batch);
    // The rows of `batch`, each with its order value. Throws StoreError.
    std::vector<PlayerRecord> rowsFor(std::vector<Pending>& batch);
    // Each of `done` answered with `error`, which the write health keeps.
    void failed(std::vector<Completion>& done, std::exception_ptr error, Answers& answers);
    // Committed rows onto the boards, and each of `done` answered with its row's best and place.
    // `askFollowed`: whether the store's follower may already have handed them on.
    void applied(const std::vector<PlayerRecord>& rows, std::vector<Completion>& done, bool askFollowed,
                 Answers& answers);

    // A store that syncs apart (Store::syncsApart): the writer writes a batch and goes on, and
    // the syncer makes what is written durable, then applies and answers it, in order.
    struct Written {
        std::vector<PlayerRecord> rows;
        std::vector<Completion> done;
    };
    // Writes `batch` for the syncer; a write that fails is answered at once.
    void writeForSync(std::vector<Pending>& batch, const Deliver& deliver);
    void syncLoop();
    // Returns once everything written is applied and answered: a moderation reads the store
    // and places the uid anew, so no row written before it may reach the boards after it.
    void awaitSynced();
    const bool syncsApart_;
    std::thread syncer_;
    std::mutex syncMutex_;
    std::condition_variable syncReady_;
    std::condition_variable synced_;
    std::deque<Written> unsynced_;
    std::size_t syncing_ = 0;  // taken by the syncer and not yet answered
    bool syncStopping_ = false;
    void load();  // under the exclusive lock, before the writer starts
    Board& boardOf(std::int32_t appId, bool verified = false);  // under an exclusive lock
    // The kept best of a banned player's row, of its kind; under an exclusive lock.
    std::int32_t& bannedBest(const PlayerRecord& row);
    // The board of ranking(), or none; under a lock.
    const Board* rankingBoard(std::int32_t appId) const;
    void applyStored(const PlayerRecord& row);  // under an exclusive lock
    // Takes `now` as the write health, logging a turn from good to bad or back. Under healthMutex_.
    void report(const WriteHealth& now);

    Store& store_;
    const std::int32_t maxScore_;
    const std::size_t maxBatch_;

    mutable std::shared_mutex boardsMutex_;
    std::map<std::int32_t, std::unique_ptr<Board>> boards_;
    std::map<std::int32_t, std::unique_ptr<Board>> verifiedBoards_;
    Ranking ranking_ = Ranking::Claimed;
    std::int64_t nextReached_ = 1;  // writer only
    bool following_ = false;  // the store delivers other processes' rows
    // Banned uids, and their bests by (app, uid) for the answers to their submissions. Under
    // boardsMutex_.
    std::unordered_set<std::string> banned_;
    std::map<std::pair<std::int32_t, std::string>, std::int32_t> bannedBests_;
    std::map<std::pair<std::int32_t, std::string>, std::int32_t> bannedVerifiedBests_;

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
    std::function<void(std::function<void()>)> deliver_;
    bool stopping_ = false;
    std::thread writer_;

    std::function<void(const std::string&)> log_;
    std::mutex healthMutex_;
    std::optional<WriteHealth> lastCommitFailure_;
    bool reportedBad_ = false;  // the last line logged said that writes fail
};

}  // namespace vantrel::server
