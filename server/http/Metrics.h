// The server's figures over the last hour, one sample a second: requests, the slowest answers,
// the writer's batches, the boards and the store's health. The console draws them; /metrics
// gives them to a scraper in the Prometheus text format.
//
// Requests are counted from any thread at the cost of two atomic additions; a thread of its own
// closes a sample each second.
#pragma once

#include "server/board/Leaderboard.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::server {

class Metrics {
public:
    struct Sample {
        std::int64_t at = 0;          // seconds since 1970, the end of the second
        std::uint64_t requests = 0;   // answered in that second
        double p99Ms = 0;             // 99 of 100 answers took at most this (0: none)
        std::uint64_t batches = 0;    // transactions the writer committed
        double meanBatch = 0;         // submissions per transaction (0: none)
        std::size_t largestBatch = 0;
        bool storeHealthy = true;
        std::map<std::int32_t, std::int64_t> boards;  // ranked players per app
    };

    static constexpr std::size_t kSamples = 3600;

    // Samples `board` each second from now on (unless `sampling` is false: then only sample()
    // closes one). `board` must outlive this.
    explicit Metrics(Leaderboard& board, bool sampling = true);
    ~Metrics();
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    // Ends the sampling (before the board or its store go). Idempotent.
    void stop();

    // One answered request that took `micros`; any thread.
    void countRequest(std::int64_t micros);
    // Closes the current sample now.
    void sample();

    // The samples of the last hour, oldest first.
    std::vector<Sample> lastHour() const;
    // Every figure in the Prometheus text exposition format (version 0.0.4).
    std::string prometheus() const;

private:
    // Latencies in buckets a quarter of a power of two wide: bucket i holds up to 2^(i/4) µs.
    static constexpr std::size_t kBuckets = 4 * 27 + 1;
    static std::size_t bucketOf(std::int64_t micros);
    static double bucketTopMicros(std::size_t i);

    void run();

    Leaderboard& board_;
    std::array<std::atomic<std::uint64_t>, kBuckets> second_{};  // this second's latencies
    std::array<std::atomic<std::uint64_t>, kBuckets> total_{};   // every latency so far
    std::atomic<std::uint64_t> requests_ = 0;
    std::atomic<std::uint64_t> microsTotal_ = 0;

    mutable std::mutex mutex_;
    std::deque<Sample> samples_;
    Leaderboard::CommitCounts lastCounts_{};

    std::mutex runMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vantrel::server
