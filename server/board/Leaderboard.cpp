#include "server/board/Leaderboard.h"

#include <algorithm>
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
    // Rows reach their board in runs, which lets it fetch each run's places ahead. The first
    // board is sized for every row: nearly always the game's one app holds them all.
    constexpr std::size_t kRun = 256;
    const std::size_t expected = store_.rowCountHint();
    std::vector<PlayerRecord> run(kRun);
    std::size_t n = 0;
    const auto flush = [&] {
        if (n == 0) return;
        const bool first = boards_.empty();
        Board& board = boardOf(run[0].appId);
        if (first) board.reserve(expected);
        board.applyAll(std::span<const PlayerRecord>(run.data(), n));
        n = 0;
    };
    store_.loadAll([&](const PlayerRecord& row) {
        if (n == kRun || (n > 0 && row.appId != run[0].appId)) flush();
        PlayerRecord& r = run[n++];
        r.appId = row.appId;
        r.uid.assign(row.uid);
        r.username.assign(row.username);
        // A row above today's ceiling (the option was lowered) still counts, at the ceiling.
        r.best = std::clamp(row.best, 0, maxScore_);
        r.reached = row.reached;
        nextReached_ = std::max(nextReached_, row.reached + 1);
    });
    flush();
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

SubmitResult Leaderboard::submit(Submission s) {
    std::future<SubmitResult> result;
    {
        std::lock_guard lock(queueMutex_);
        if (stopping_) throw Stopped();
        queue_.push_back({std::move(s), {}});
        result = queue_.back().done.get_future();
    }
    queueReady_.notify_one();
    return result.get();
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
        {
            std::unique_lock lock(queueMutex_);
            queueReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and everything is answered
            const std::size_t n = std::min(queue_.size(), maxBatch_);
            batch.assign(std::make_move_iterator(queue_.begin()),
                         std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(n)));
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        }
        writeBatch(batch);
        batch.clear();
    }
}

void Leaderboard::writeBatch(std::vector<Pending>& batch) {
    std::vector<PlayerRecord> rows;
    rows.reserve(batch.size());
    try {
        const std::vector<std::int64_t> shared = store_.claimOrder(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const Submission& s = batch[i].submission;
            rows.push_back({s.appId, s.uid, s.username, s.score, shared.empty() ? nextReached_++ : shared.at(i)});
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
        for (Pending& p : batch) p.done.set_exception(error);
        return;
    }
    {
        std::lock_guard lock(healthMutex_);
        if (lastCommitFailure_) {
            lastCommitFailure_.reset();
            report({});
        }
    }
    std::vector<SubmitResult> results;
    results.reserve(rows.size());
    {
        std::unique_lock lock(boardsMutex_);
        for (const PlayerRecord& row : rows) {
            Board& b = boardOf(row.appId);
            b.apply(row);
            const std::int32_t best = b.bestOf(row.uid).value_or(row.best);
            results.push_back({best, b.rankOf(best), b.total()});
        }
    }
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done.set_value(results[i]);
}

}  // namespace vantrel::server
