/*
 * Counts answered requests by duration and turns the counts into per-second samples and a
 * Prometheus text page. countRequest() adds to atomic buckets without a lock; the sampling thread
 * empties the per-second set once a second into a Sample, while the running totals only grow and
 * feed the histogram. mutex_ guards the samples and the last commit counts, runMutex_ the stop
 * flag. Commit and board figures come from the Leaderboard, which must outlive this object.
 */
#include "server/http/Metrics.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <sstream>

namespace vantrel::server {

Metrics::Metrics(Leaderboard& board, bool sampling) : board_(board) {
    // The starting point for the first sample's differences, so that earlier commits are not
    // counted into it; read before the thread starts.
    lastCounts_ = board_.commitCounts();
    if (sampling) thread_ = std::thread([this] { run(); });
}

Metrics::~Metrics() { stop(); }

void Metrics::stop() {
    {
        // The lock must be released before the join, because run() needs it to wake up and see the
        // flag.
        std::lock_guard lock(runMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // joinable() is false without sampling and after an earlier stop(), so the destructor may call
    // this again.
    if (thread_.joinable()) thread_.join();
}

std::size_t Metrics::bucketOf(std::int64_t micros) {
    if (micros <= 1) return 0;
    // Four buckets for each doubling: 1000 µs gives ceil(39.86) = 40, whose top is 2^10 = 1024 µs.
    // Durations of 1 µs or less, negative ones included, were sent to bucket 0 above, where the
    // logarithm is of no use, and the last bucket takes whatever is longer than the rest.
    const auto i = static_cast<std::size_t>(std::ceil(4.0 * std::log2(static_cast<double>(micros))));
    return std::min(i, kBuckets - 1);
}

double Metrics::bucketTopMicros(std::size_t i) { return std::exp2(static_cast<double>(i) / 4.0); }

void Metrics::countRequest(std::int64_t micros) {
    const std::size_t b = bucketOf(micros);
    // Relaxed order is enough since each counter stands alone; a reader may see one updated before
    // another.
    second_[b].fetch_add(1, std::memory_order_relaxed);
    total_[b].fetch_add(1, std::memory_order_relaxed);
    requests_.fetch_add(1, std::memory_order_relaxed);
    microsTotal_.fetch_add(static_cast<std::uint64_t>(std::max<std::int64_t>(micros, 0)), std::memory_order_relaxed);
}

void Metrics::run() {
    std::unique_lock lock(runMutex_);
    auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // The wait gives false when the second is over and true when stopping. Adding to `next`
    // instead of to the current time keeps the time spent sampling from shifting later ticks.
    while (!wake_.wait_until(lock, next, [this] { return stopping_; })) {
        next += std::chrono::seconds(1);
        // Released while sampling, so that stop() can set its flag without waiting for the board.
        lock.unlock();
        sample();
        lock.lock();
    }
}

void Metrics::sample() {
    Sample s;
    s.at = static_cast<std::int64_t>(std::time(nullptr));
    std::array<std::uint64_t, kBuckets> counts{};
    for (std::size_t i = 0; i < kBuckets; ++i) {
        // Reading and clearing in one step loses no request: one that arrives during the loop
        // lands in this sample or the next.
        counts[i] = second_[i].exchange(0, std::memory_order_relaxed);
        s.requests += counts[i];
    }
    if (s.requests > 0) {
        // The top of the bucket that holds the 99th of every 100 answers.
        const double wanted = std::ceil(0.99 * static_cast<double>(s.requests));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < kBuckets; ++i) {
            seen += counts[i];
            if (static_cast<double>(seen) >= wanted) {
                s.p99Ms = bucketTopMicros(i) / 1000.0;
                break;
            }
        }
    }
    // The board is asked before mutex_ is taken, so readers of the samples do not wait for it.
    const Leaderboard::CommitCounts now = board_.commitCounts();
    s.largestBatch = board_.takeLargestBatch();
    s.storeHealthy = board_.writeHealth().ok();
    s.boards = board_.boardSizes();
    std::lock_guard lock(mutex_);
    s.batches = now.batches - lastCounts_.batches;
    // 30 submissions in 4 batches give 7.5; a second without batches would divide by zero.
    if (s.batches > 0) s.meanBatch = static_cast<double>(now.submissions - lastCounts_.submissions) / static_cast<double>(s.batches);
    lastCounts_ = now;
    samples_.push_back(std::move(s));
    if (samples_.size() > kSamples) samples_.pop_front();
}

std::vector<Metrics::Sample> Metrics::lastHour() const {
    std::lock_guard lock(mutex_);
    return {samples_.begin(), samples_.end()};
}

std::string Metrics::prometheus() const {
    std::ostringstream out;
    // The default of six digits would print the top bucket's 33.554432 as 33.5544 and round a
    // long-running sum.
    out << std::setprecision(10);
    const auto family = [&](const char* name, const char* type, const char* help) {
        out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
    };
    family("vantrel_request_duration_seconds", "histogram", "Time from a request's arrival to its answer.");
    std::uint64_t cumulative = 0;
    // Every fourth bucket ends on a power of two microseconds; from 16 µs to about 33 s.
    for (std::size_t i = 0; i < kBuckets - 1; ++i) {
        // Added before the skip, because a histogram bucket must count everything up to its bound,
        // including the finer buckets that are not printed.
        cumulative += total_[i].load(std::memory_order_relaxed);
        if (i % 4 != 0 || i < 16 || i > 100) continue;
        out << "vantrel_request_duration_seconds_bucket{le=\"" << bucketTopMicros(i) / 1e6 << "\"} " << cumulative
            << '\n';
    }
    const std::uint64_t count = requests_.load(std::memory_order_relaxed);
    out << "vantrel_request_duration_seconds_bucket{le=\"+Inf\"} " << count << '\n';
    out << "vantrel_request_duration_seconds_sum " << static_cast<double>(microsTotal_.load()) / 1e6 << '\n';
    out << "vantrel_request_duration_seconds_count " << count << '\n';

    const Leaderboard::CommitCounts commits = board_.commitCounts();
    family("vantrel_commit_batches_total", "counter", "Transactions the writer committed.");
    out << "vantrel_commit_batches_total " << commits.batches << '\n';
    family("vantrel_committed_submissions_total", "counter", "Submissions committed, in all batches.");
    out << "vantrel_committed_submissions_total " << commits.submissions << '\n';

    Sample last;
    {
        // Only the copy is made under the lock; before the first sample `last` keeps its default
        // values.
        std::lock_guard lock(mutex_);
        if (!samples_.empty()) last = samples_.back();
    }
    family("vantrel_requests_last_second", "gauge", "Requests answered in the last full second.");
    out << "vantrel_requests_last_second " << last.requests << '\n';
    family("vantrel_request_p99_seconds", "gauge", "The 99th percentile of answer times in the last full second.");
    out << "vantrel_request_p99_seconds " << last.p99Ms / 1000.0 << '\n';
    family("vantrel_commit_batch_largest", "gauge", "The largest batch committed in the last full second.");
    out << "vantrel_commit_batch_largest " << last.largestBatch << '\n';
    family("vantrel_board_players", "gauge", "Ranked players on each app's board.");
    // Board sizes and store health are read now, not taken from the last sample.
    for (const auto& [app, n] : board_.boardSizes()) out << "vantrel_board_players{app=\"" << app << "\"} " << n << '\n';
    family("vantrel_store_healthy", "gauge", "1 while submissions can be stored, else 0 (as /healthz).");
    out << "vantrel_store_healthy " << (board_.writeHealth().ok() ? 1 : 0) << '\n';
    return out.str();
}

}  // namespace vantrel::server
