/*
 * Bands are handed out through a counter under one mutex, which the caller and the workers all
 * draw from until it runs out. The lock is released while a job runs, so bands overlap. A new
 * generation number tells sleeping workers that a run has begun.
 */
#include "engine/render/BandWorkers.h"

#include <algorithm>
#include <cstdlib>

namespace engine {

namespace {
int defaultThreads() {
    unsigned n = std::thread::hardware_concurrency();
    // Zero or non-numeric text becomes 1, and 32 ends as 8 after the clamp.
    if (const char* env = std::getenv("VANTREL_RENDER_THREADS")) n = static_cast<unsigned>(std::max(1, std::atoi(env)));
    return static_cast<int>(std::clamp(n, 1u, 8u));
}
}  // namespace

BandWorkers::BandWorkers() : BandWorkers(defaultThreads()) {}

BandWorkers::BandWorkers(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { loop(); });
}

BandWorkers::~BandWorkers() {
    {
        std::lock_guard<std::mutex> lock(m_);
        quit_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

void BandWorkers::run(int bands, const std::function<void(int)>& job) {
    if (workers_.empty() || bands <= 1) {
        for (int b = 0; b < bands; ++b) job(b);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        job_ = &job;
        bands_ = bands;
        next_ = 0;
        finished_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    work();
    std::unique_lock<std::mutex> lock(m_);
    // Waits on finished bands, not handed-out ones: a worker may still be inside the caller's job.
    // A worker waking later finds no band left and never touches job_.
    done_.wait(lock, [&] { return finished_ == bands_; });
    job_ = nullptr;
}

void BandWorkers::work() {
    std::unique_lock<std::mutex> lock(m_);
    while (next_ < bands_) {
        const int b = next_++;
        const auto* job = job_;
        lock.unlock();
        (*job)(b);
        lock.lock();
        if (++finished_ == bands_) done_.notify_all();
    }
}

void BandWorkers::loop() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_);
            // Comparing generations lets a worker that missed the notify still join, and ignores
            // spurious wakes.
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
        }
        work();
    }
}


}  // namespace engine
