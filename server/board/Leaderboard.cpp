#include "server/board/Leaderboard.h"

#include <algorithm>
#include <future>
#include <utility>

namespace vantrel::server {

Leaderboard::Leaderboard(Store& store, std::int32_t maxScore, std::size_t maxBatch)
    : store_(store), maxScore_(maxScore), maxBatch_(std::max<std::size_t>(maxBatch, 1)) {
    // Other processes' writes, when the store is shared; they wait on the lock while the
    // boards fill.
    std::unique_lock lock(boardsMutex_);
    following_ = true;
    store_.follow([this](std::span<const PlayerRecord> rows) {
        std::unique_lock followLock(boardsMutex_);
        for (const PlayerRecord& row : rows) applyStored(row);
    });
    try {
        store_.loadAll([this](const PlayerRecord& row) {
            applyStored(row);
            nextReached_ = std::max(nextReached_, row.reached + 1);
        });
    } catch (...) {
        lock.unlock();
        following_ = false;
        store_.follow({});
        throw;
    }
    lock.unlock();
    writer_ = std::thread([this] { run(); });
}

Leaderboard::~Leaderboard() { stop(); }

void Leaderboard::applyStored(const PlayerRecord& row) {
    // A row above today's ceiling (the option was lowered) still counts, at the ceiling.
    PlayerRecord r = row;
    r.best = std::clamp(r.best, 0, maxScore_);
    boardOf(r.appId).apply(r);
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
        for (Pending& p : batch) answers.emplace_back(std::move(p.done), SubmitOutcome{{}, error});
        return answers;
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
