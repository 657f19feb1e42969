#include "server/board/Leaderboard.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <exception>
#include <future>
#include <utility>

namespace vantrel::server {
namespace {

// Runs `task` where the writer's answers go: through `deliver`, or on the writer without one.
void hand(const std::function<void(std::function<void()>)>& deliver, std::function<void()> task) {
    if (deliver) {
        deliver(std::move(task));
    } else {
        task();
    }
}

}  // namespace

Leaderboard::Leaderboard(Store& store, std::int32_t maxScore, std::size_t maxBatch,
                         std::function<void(const std::string&)> log)
    : syncsApart_(store.syncsApart()), store_(store), maxScore_(maxScore), maxBatch_(std::max<std::size_t>(maxBatch, 1)),
      log_(std::move(log)) {
    // Other processes' writes, when the store is shared; they wait on the lock while the
    // boards fill.
    std::unique_lock lock(boardsMutex_);
    following_ = true;
    store_.follow(
        [this](std::span<const PlayerRecord> rows) {
            std::unique_lock followLock(boardsMutex_);
            for (const PlayerRecord& row : rows) applyStored(row);
        },
        [this](const std::string& uid) { enqueueRefresh(uid); });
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
    if (syncsApart_) syncer_ = std::thread([this] { syncLoop(); });
    writer_ = std::thread([this] { run(); });
    refiller_ = std::thread([this] { refill(); });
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
            while (end < n && rows[end].appId == rows[at].appId && rows[end].verified == rows[at].verified) ++end;
            const bool first = boards_.empty() && verifiedBoards_.empty();
            Board& board = boardOf(rows[at].appId, rows[at].verified);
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
    for (std::string& uid : store_.bannedUids()) banned_.insert(std::move(uid));
    try {
        store_.loadAll([&](const PlayerRecord& row) {
            if (!banned_.empty() && banned_.count(row.uid)) {
                bannedBest(row) = std::clamp(row.best, 0, maxScore_);
                return;
            }
            if (n == kRun) handOver(false);
            PlayerRecord& r = runs[current][n++];
            r.appId = row.appId;
            r.uid.assign(row.uid);
            r.username.assign(row.username);
            // A row above today's ceiling (the option was lowered) still counts, at the ceiling.
            r.best = std::clamp(row.best, 0, maxScore_);
            r.reached = row.reached;
            r.verified = row.verified;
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
    const std::int32_t best = std::clamp(row.best, 0, maxScore_);
    if (!banned_.empty() && banned_.count(row.uid)) {
        std::int32_t& kept = bannedBest(row);
        kept = std::max(kept, best);
        return;
    }
    boardOf(row.appId, row.verified).apply(row.uid, row.username, best, row.reached);
}

std::int32_t& Leaderboard::bannedBest(const PlayerRecord& row) {
    return (row.verified ? bannedVerifiedBests_ : bannedBests_)[{row.appId, row.uid}];
}

Board& Leaderboard::boardOf(std::int32_t appId, bool verified) {
    auto& slot = (verified ? verifiedBoards_ : boards_)[appId];
    if (!slot) slot = std::make_unique<Board>(maxScore_);
    return *slot;
}

const Board* Leaderboard::rankingBoard(std::int32_t appId) const {
    const auto& boards = ranking_ == Ranking::Verified ? verifiedBoards_ : boards_;
    const auto it = boards.find(appId);
    return it == boards.end() ? nullptr : it->second.get();
}

void Leaderboard::rankBy(Ranking ranking) {
    std::unique_lock lock(boardsMutex_);
    ranking_ = ranking;
}

std::optional<SubmitResult> Leaderboard::verifiedResult(std::int32_t appId, const std::string& uid) const {
    std::shared_lock lock(boardsMutex_);
    const auto it = verifiedBoards_.find(appId);
    if (it == verifiedBoards_.end()) return std::nullopt;
    const auto best = it->second->bestOf(uid);
    if (!best) return std::nullopt;
    const Board* ranked = rankingBoard(appId);
    return SubmitResult{*best, ranked ? ranked->rankOf(*best) : 1, ranked ? ranked->total() : 0};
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
    const Board* b = rankingBoard(appId);
    if (!b) return {{}, 1, 0};
    return {b->top(n), b->rankOf(score), b->total()};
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
    {
        std::lock_guard lock(syncMutex_);
        syncStopping_ = true;
    }
    syncReady_.notify_one();
    if (syncer_.joinable()) syncer_.join();
    {
        std::lock_guard lock(refillMutex_);
        refillStopping_ = true;
    }
    refillReady_.notify_one();
    if (refiller_.joinable()) refiller_.join();
    // Once only: the store may be gone by the destructor's call.
    if (std::exchange(following_, false)) store_.follow({});
}

void Leaderboard::run() {
    std::vector<Pending> batch;
    std::vector<ModerationJob> jobs;
    for (;;) {
        std::function<void(std::function<void()>)> deliver;
        {
            std::unique_lock lock(queueMutex_);
            queueReady_.wait(lock, [this] { return stopping_ || !queue_.empty() || !moderations_.empty(); });
            jobs.swap(moderations_);
            if (queue_.empty() && jobs.empty()) {
                // Stopping: what is written is answered before the writer ends.
                lock.unlock();
                awaitSynced();
                return;
            }
            const std::size_t n = std::min(queue_.size(), maxBatch_);
            batch.assign(std::make_move_iterator(queue_.begin()),
                         std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(n)));
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
            deliver = deliver_;
        }
        // An operator's moderations are answered like a batch: one task for the lot, where
        // the batches' answers go.
        auto moderated = std::make_shared<std::vector<std::pair<ModerationDone, ModerationResult>>>();
        if (!jobs.empty()) awaitSynced();
        for (ModerationJob& job : jobs) {
            if (auto result = runModeration(job)) moderated->emplace_back(std::move(job.done), std::move(*result));
        }
        jobs.clear();
        if (!moderated->empty()) {
            hand(deliver, [moderated] {
                for (auto& [done, result] : *moderated)
                    if (done) done(result);
            });
        }
        if (batch.empty()) continue;
        if (syncsApart_) {
            writeForSync(batch, deliver);
            batch.clear();
            continue;
        }
        handAnswers(deliver, writeBatch(batch));
        batch.clear();
    }
}

void Leaderboard::moderate(Moderation m, std::string who, ModerationDone done) {
    {
        std::lock_guard lock(queueMutex_);
        if (stopping_) throw Stopped();
        ModerationJob job;
        job.uid = m.uid;
        job.op = std::move(m);
        job.who = std::move(who);
        job.done = std::move(done);
        moderations_.push_back(std::move(job));
    }
    queueReady_.notify_one();
}

void Leaderboard::enqueueRefresh(const std::string& uid) {
    {
        std::lock_guard lock(queueMutex_);
        if (stopping_) return;
        // Several messages for one uid in a row need one reading.
        for (const ModerationJob& job : moderations_)
            if (!job.op && (job.uid == uid || job.uid.empty())) return;
        ModerationJob job;
        job.uid = uid;
        moderations_.push_back(std::move(job));
    }
    queueReady_.notify_one();
}

bool Leaderboard::isBanned(const std::string& uid) const {
    std::shared_lock lock(boardsMutex_);
    return banned_.count(uid) > 0;
}

std::map<std::int32_t, std::int64_t> Leaderboard::boardSizes() const {
    std::shared_lock lock(boardsMutex_);
    std::map<std::int32_t, std::int64_t> out;
    for (const auto& [app, board] : ranking_ == Ranking::Verified ? verifiedBoards_ : boards_) out[app] = board->total();
    return out;
}

std::optional<Leaderboard::ModerationResult> Leaderboard::runModeration(ModerationJob& job) {
    if (job.op) {
        ModerationResult result;
        try {
            result.outcome = store_.moderate(*job.op, job.who, static_cast<std::int64_t>(std::time(nullptr)));
            if (result.outcome.changed()) refresh(job.uid);
        } catch (...) {
            // An operator's change is told it failed.
            result.error = std::current_exception();
        }
        return result;
    }
    // Another process's change. The first try after a lost connection fails and drops it; the
    // second connects again. A reading that fails twice waits for the next message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            refresh(job.uid);
            return std::nullopt;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

void Leaderboard::place(const std::string& uid, const std::vector<PlayerRecord>& rows, bool banned) {
    ++placements_;
    for (auto* boards : {&boards_, &verifiedBoards_})
        for (auto& [app, board] : *boards) board->drop(uid);
    for (auto* kept : {&bannedBests_, &bannedVerifiedBests_})
        std::erase_if(*kept, [&](const auto& kv) { return kv.first.second == uid; });
    if (banned) {
        banned_.insert(uid);
    } else {
        banned_.erase(uid);
    }
    for (const PlayerRecord& row : rows) applyStored(row);
}

void Leaderboard::refresh(const std::string& uid) {
    std::vector<std::int32_t> short_;
    {
        // Read under the lock: a row another process commits meanwhile is applied by the
        // follower either before (so the reading sees it) or after this.
        std::unique_lock lock(boardsMutex_);
        if (uid.empty()) {
            std::unordered_set<std::string> now;
            for (std::string& b : store_.bannedUids()) now.insert(std::move(b));
            std::vector<std::string> changed;
            for (const std::string& b : now)
                if (!banned_.count(b)) changed.push_back(b);
            for (const std::string& b : banned_)
                if (!now.count(b)) changed.push_back(b);
            for (const std::string& b : changed) place(b, store_.rowsOf(b), now.count(b) > 0);
            // Removals, resets and renames made while no message could be heard: the audit log
            // holds them, the latest first. Reading a uid again that did not change costs
            // nothing but the reading.
            std::unordered_set<std::string> seen(changed.begin(), changed.end());
            for (const AuditEntry& e : store_.audit(0, kLookBack)) {
                if (e.action == "ads" || !seen.insert(e.subject).second) continue;
                place(e.subject, store_.rowsOf(e.subject), now.count(e.subject) > 0);
            }
        } else {
            place(uid, store_.rowsOf(uid), store_.isBanned(uid));
        }
        for (const auto* boards : {&boards_, &verifiedBoards_})
            for (const auto& [app, board] : *boards)
                if (uid.empty() || board->topShort()) short_.push_back(app);
    }
    // The leading entries of a board that lost one come back from the store's best rows. On a
    // large board that read takes a while (a scan, on SQLite: a second for ten million), so the
    // refiller does it on the console's connection, and the writer goes on committing.
    {
        std::lock_guard lock(refillMutex_);
        refillApps_.insert(short_.begin(), short_.end());
    }
    refillReady_.notify_one();
}

void Leaderboard::refill() {
    std::unique_lock lock(refillMutex_);
    for (;;) {
        refillReady_.wait(lock, [this] { return refillStopping_ || !refillApps_.empty(); });
        if (refillStopping_) return;
        const std::int32_t app = *refillApps_.begin();
        refillApps_.erase(refillApps_.begin());
        lock.unlock();
        std::uint64_t epoch = 0;
        std::size_t bannedCount = 0;
        {
            std::shared_lock boards(boardsMutex_);
            epoch = placements_;
            bannedCount = banned_.size();
        }
        bool again = false;
        try {
            const std::size_t wanted = std::min<std::size_t>(Board::kTopCapacity + bannedCount, 100000);
            const auto rows = store_.players(app, 0, wanted, {});
            const auto verified = store_.leadingVerified(app, wanted);
            std::unique_lock boards(boardsMutex_);
            // A player taken off since the read began may be among the rows read: read again.
            again = placements_ != epoch;
            if (!again) {
                for (const PlayerRow& row : rows)
                    if (!row.banned) applyStored(row.record);
                for (const PlayerRecord& row : verified)
                    if (!banned_.count(row.uid)) applyStored(row);
            }
        } catch (const std::exception&) {
            // The store cannot be read now: the next moderation of this board tries again.
        }
        lock.lock();
        if (again) refillApps_.insert(app);
    }
}

std::vector<PlayerRecord> Leaderboard::rowsFor(std::vector<Pending>& batch) {
    std::vector<PlayerRecord> rows;
    rows.reserve(batch.size());
    const std::vector<std::int64_t> shared = store_.claimOrder(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        Submission& s = batch[i].submission;
        rows.push_back({s.appId, std::move(s.uid), std::move(s.username), s.score,
                        shared.empty() ? nextReached_++ : shared.at(i), s.verified});
    }
    return rows;
}

Leaderboard::Answers Leaderboard::writeBatch(std::vector<Pending>& batch) {
    Answers answers;
    answers.reserve(batch.size());
    std::vector<Completion> done;
    done.reserve(batch.size());
    std::vector<PlayerRecord> rows;
    try {
        rows = rowsFor(batch);
        store_.commit(rows);
    } catch (...) {
        for (Pending& p : batch) done.push_back(std::move(p.done));
        failed(done, std::current_exception(), answers);
        return answers;
    }
    for (Pending& p : batch) done.push_back(std::move(p.done));
    applied(rows, done, true, answers);
    return answers;
}

void Leaderboard::failed(std::vector<Completion>& done, std::exception_ptr error, Answers& answers) {
    WriteHealth failure{"the last commit failed", ""};
    try {
        std::rethrow_exception(error);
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
    for (Completion& d : done) answers.emplace_back(std::move(d), SubmitOutcome{{}, error});
}

void Leaderboard::applied(const std::vector<PlayerRecord>& rows, std::vector<Completion>& done, bool askFollowed,
                          Answers& answers) {
    {
        std::lock_guard lock(healthMutex_);
        if (lastCommitFailure_) {
            lastCommitFailure_.reset();
            report({});
        }
    }
    batches_.fetch_add(1);
    submissions_.fetch_add(rows.size());
    for (std::size_t seen = largestBatch_.load(); rows.size() > seen && !largestBatch_.compare_exchange_weak(seen, rows.size());) {
    }
    std::unique_lock lock(boardsMutex_);
    // The follower hands on commits in commit order under this lock. Until it has handed on
    // this one it has handed on nothing later, so applying the rows here is safe; once it has,
    // they are in, perhaps under a later commit's name, which must stay.
    const bool followed = askFollowed && store_.lastCommitFollowed();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PlayerRecord& row = rows[i];
        Board& b = boardOf(row.appId, row.verified);
        const Board& ranked = boardOf(row.appId, ranking_ == Ranking::Verified);
        if (!banned_.empty() && banned_.count(row.uid)) {
            // Answered as any: its best and the place that best would take.
            std::int32_t& kept = bannedBest(row);
            if (!followed) kept = std::max(kept, row.best);
            answers.emplace_back(std::move(done[i]), SubmitOutcome{{kept, ranked.rankOf(kept), ranked.total()}, {}});
            continue;
        }
        if (!followed) b.apply(row);
        // The row's own best, placed on the board the lists go by.
        const std::int32_t best = b.bestOf(row.uid).value_or(row.best);
        answers.emplace_back(std::move(done[i]), SubmitOutcome{{best, ranked.rankOf(best), ranked.total()}, {}});
    }
}

void Leaderboard::handAnswers(const Deliver& deliver, Answers answers) {
    auto shared = std::make_shared<Answers>(std::move(answers));
    hand(deliver, [shared] {
        for (auto& [done, outcome] : *shared) done(outcome);
    });
}

void Leaderboard::writeForSync(std::vector<Pending>& batch, const Deliver& deliver) {
    Written written;
    written.done.reserve(batch.size());
    try {
        written.rows = rowsFor(batch);
        store_.write(written.rows);
    } catch (...) {
        for (Pending& p : batch) written.done.push_back(std::move(p.done));
        Answers refused;
        failed(written.done, std::current_exception(), refused);
        handAnswers(deliver, std::move(refused));
        return;
    }
    for (Pending& p : batch) written.done.push_back(std::move(p.done));
    {
        std::lock_guard lock(syncMutex_);
        unsynced_.push_back(std::move(written));
    }
    syncReady_.notify_one();
}

void Leaderboard::syncLoop() {
    std::deque<Written> taken;
    std::unique_lock lock(syncMutex_);
    for (;;) {
        syncReady_.wait(lock, [this] { return syncStopping_ || !unsynced_.empty(); });
        if (unsynced_.empty()) return;  // stopping, and everything is answered
        // One sync for every batch written so far: they reach the disk together.
        taken.swap(unsynced_);
        syncing_ = taken.size();
        lock.unlock();
        std::exception_ptr error;
        try {
            store_.sync();
        } catch (...) {
            error = std::current_exception();
        }
        Deliver deliver;
        {
            std::lock_guard queue(queueMutex_);
            deliver = deliver_;
        }
        for (Written& w : taken) {
            Answers answers;
            answers.reserve(w.done.size());
            if (error) {
                failed(w.done, error, answers);
            } else {
                applied(w.rows, w.done, false, answers);
            }
            handAnswers(deliver, std::move(answers));
        }
        taken.clear();
        lock.lock();
        syncing_ = 0;
        synced_.notify_all();
    }
}

void Leaderboard::awaitSynced() {
    if (!syncsApart_) return;
    std::unique_lock lock(syncMutex_);
    synced_.wait(lock, [this] { return unsynced_.empty() && syncing_ == 0; });
}

}  // namespace vantrel::server
