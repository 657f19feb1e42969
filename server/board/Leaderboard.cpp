#include "server/board/Leaderboard.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <utility>

namespace vantrel::server {

Leaderboard::Leaderboard(Store& store, std::int32_t maxScore, std::size_t maxBatch,
                         std::function<void(const std::string&)> log)
    : store_(store), maxScore_(maxScore), maxBatch_(std::max<std::size_t>(maxBatch, 1)), log_(std::move(log)) {
    // Other processes' writes, when the store is shared; they wait on the lock while the
    // boards fill.
    std::unique_lock lock(boardsMutex_);
    following_ = true;
    store_.follow([this](std::span<const PlayerRecord> rows) {
        std::unique_lock followLock(boardsMutex_);
        for (const PlayerRecord& row : rows) applyStored(row);
    });
    try {
        load();
    } catch (...) {
        lock.unlock();
        following_ = false;
        store_.follow({});
        throw;
    }
    lock.unlock();
    // A database that cannot take a write is said at once, not at the first submission.
    writeHealth();
    writer_ = std::thread([this] { run(); });
}

void Leaderboard::load() {
    // Reading the store and filling the boards cost about the same, so a second thread fills
    // while this one reads, a run of rows at a time; a run also lets a board fetch the places
    // of its next rows ahead. The filler acts for this thread, which holds the boards' lock
    // and touches no board until the filler has ended. The first board is sized for every row:
    // nearly always the game's one app holds them all.
    constexpr std::size_t kRun = 4096;
    constexpr std::size_t kRuns = 3;  // one being read into, one being filled, one spare
    const std::size_t expected = store_.rowCountHint();
    std::vector<std::vector<PlayerRecord>> runs(kRuns, std::vector<PlayerRecord>(kRun));
    std::vector<std::size_t> sizes(kRuns, 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::size_t> filled;
    std::deque<std::size_t> free;
    for (std::size_t i = 1; i < kRuns; ++i) free.push_back(i);
    bool reading = true;
    std::exception_ptr fillFailure;

    const auto fill = [&](const std::vector<PlayerRecord>& rows, std::size_t n) {
        for (std::size_t at = 0; at < n;) {
            std::size_t end = at + 1;
            while (end < n && rows[end].appId == rows[at].appId) ++end;
            const bool first = boards_.empty();
            Board& board = boardOf(rows[at].appId);
            if (first) board.reserve(expected);
            board.applyAll(std::span<const PlayerRecord>(rows.data() + at, end - at));
            at = end;
        }
    };
    std::thread filler([&] {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !filled.empty() || !reading; });
                if (filled.empty()) return;
                i = filled.front();
                filled.pop_front();
            }
            try {
                fill(runs[i], sizes[i]);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!fillFailure) fillFailure = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                free.push_back(i);
            }
            changed.notify_all();
        }
    });
    const auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            reading = false;
        }
        changed.notify_all();
        filler.join();
    };

    std::size_t current = 0, n = 0;
    const auto handOver = [&](bool last) {
        std::unique_lock lock(mutex);
        sizes[current] = n;
        filled.push_back(current);
        changed.notify_all();
        if (last) return;
        changed.wait(lock, [&] { return !free.empty() || fillFailure; });
        if (fillFailure) std::rethrow_exception(fillFailure);
        current = free.front();
        free.pop_front();
        n = 0;
    };
    try {
        store_.loadAll([&](const PlayerRecord& row) {
            if (n == kRun) handOver(false);
            PlayerRecord& r = runs[current][n++];
            r.appId = row.appId;
            r.uid.assign(row.uid);
            r.username.assign(row.username);
            // A row above today's ceiling (the option was lowered) still counts, at the ceiling.
            r.best = std::clamp(row.best, 0, maxScore_);
            r.reached = row.reached;
            nextReached_ = std::max(nextReached_, row.reached + 1);
        });
        if (n > 0) handOver(true);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (fillFailure) std::rethrow_exception(fillFailure);
}

Leaderboard::~Leaderboard() { stop(); }

void Leaderboard::applyStored(const PlayerRecord& row) {
    // A row above today's ceiling (the option was lowered) still counts, at the ceiling.
    boardOf(row.appId).apply(row.uid, row.username, std::clamp(row.best, 0, maxScore_), row.reached);
}

Board& Leaderboard::boardOf(std::int32_t appId) {
    auto& slot = boards_[appId];
    if (!slot) slot = std::make_unique<Board>(maxScore_);
    return *slot;
}

void Leaderboard::submit(Submission s, Completion done) {
    bool wasEmpty;
    {
        std::lock_guard lock(queueMutex_);
        if (stopping_) throw Stopped();
        wasEmpty = queue_.empty();
        queue_.push_back({std::move(s), std::move(done)});
    }
    // The writer sleeps only on an empty queue.
    if (wasEmpty) queueReady_.notify_one();
}

SubmitResult Leaderboard::submit(Submission s) {
    std::promise<SubmitResult> result;
    auto future = result.get_future();
    submit(std::move(s), [&result](const SubmitOutcome& o) {
        if (o.error) {
            result.set_exception(o.error);
        } else {
            result.set_value(o.result);
        }
    });
    return future.get();
}

void Leaderboard::deliverCompletionsWith(std::function<void(std::function<void()>)> deliver) {
    std::lock_guard lock(queueMutex_);
    deliver_ = std::move(deliver);
}

TopList Leaderboard::top(std::int32_t appId, std::size_t n, std::int64_t score) const {
    std::shared_lock lock(boardsMutex_);
    auto it = boards_.find(appId);
    if (it == boards_.end()) return {{}, 1, 0};
    const Board& b = *it->second;
    return {b.top(n), b.rankOf(score), b.total()};
}

WriteHealth Leaderboard::writeHealth() {
    WriteHealth now = store_.writeHealth();
    std::lock_guard lock(healthMutex_);
    if (now.ok() && lastCommitFailure_) now = *lastCommitFailure_;
    report(now);
    return now;
}

void Leaderboard::report(const WriteHealth& now) {
    // Only the turns between good and bad: a second cause found while writes already fail
    // adds nothing the operator must do.
    const bool bad = !now.ok();
    if (bad == reportedBad_) return;
    reportedBad_ = bad;
    if (!log_) return;
    if (now.ok()) {
        log_("store: writes succeed again");
    } else {
        log_("store: " + now.problem + (now.detail.empty() ? "" : ": " + now.detail));
    }
}

void Leaderboard::stop() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueReady_.notify_one();
    if (writer_.joinable()) writer_.join();
    // Once only: the store may be gone by the destructor's call.
    if (std::exchange(following_, false)) store_.follow({});
}

void Leaderboard::run() {
    std::vector<Pending> batch;
    for (;;) {
        std::function<void(std::function<void()>)> deliver;
        {
            std::unique_lock lock(queueMutex_);
            queueReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and everything is answered
            const std::size_t n = std::min(queue_.size(), maxBatch_);
            batch.assign(std::make_move_iterator(queue_.begin()),
                         std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(n)));
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
            deliver = deliver_;
        }
        auto answers = std::make_shared<std::vector<std::pair<Completion, SubmitOutcome>>>(writeBatch(batch));
        batch.clear();
        auto task = [answers] {
            for (auto& [done, outcome] : *answers) done(outcome);
        };
        if (deliver) {
            deliver(std::move(task));
        } else {
            task();
        }
    }
}

std::vector<std::pair<Leaderboard::Completion, SubmitOutcome>> Leaderboard::writeBatch(std::vector<Pending>& batch) {
    std::vector<std::pair<Completion, SubmitOutcome>> answers;
    answers.reserve(batch.size());
    std::vector<PlayerRecord> rows;
    rows.reserve(batch.size());
    try {
        const std::vector<std::int64_t> shared = store_.claimOrder(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Submission& s = batch[i].submission;
            rows.push_back({s.appId, std::move(s.uid), std::move(s.username), s.score,
                            shared.empty() ? nextReached_++ : shared.at(i)});
        }
        store_.commit(rows);
    } catch (...) {
        const auto error = std::current_exception();
        WriteHealth failure{"the last commit failed", ""};
        try {
            throw;
        } catch (const std::exception& e) {
            failure.detail = e.what();
        } catch (...) {
        }
        {
            // Before the answers: a submitter told 503 finds /healthz saying so too.
            std::lock_guard lock(healthMutex_);
            lastCommitFailure_ = failure;
            report(failure);
        }
        for (Pending& p : batch) answers.emplace_back(std::move(p.done), SubmitOutcome{{}, error});
        return answers;
    }
    {
        std::lock_guard lock(healthMutex_);
        if (lastCommitFailure_) {
            lastCommitFailure_.reset();
            report({});
        }
    }
    {
        std::unique_lock lock(boardsMutex_);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const PlayerRecord& row = rows[i];
            Board& b = boardOf(row.appId);
            b.apply(row);
            const std::int32_t best = b.bestOf(row.uid).value_or(row.best);
            answers.emplace_back(std::move(batch[i].done), SubmitOutcome{{best, b.rankOf(best), b.total()}, {}});
        }
    }
    return answers;
}

}  // namespace vantrel::server
