#pragma once
// Internal to the renderer: runs a job over the bands of a frame on a few worker threads and
// the caller's own. With one thread it simply runs on the caller.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class BandWorkers {
public:
    // One thread per processor, at most 8; VANTREL_RENDER_THREADS overrides the count.
    BandWorkers();
    // `threads` in all, the caller's included (at least 1).
    explicit BandWorkers(int threads);
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    // Calls job(band) for every band in [0, bands), each exactly once and any number at once,
    // and returns when all are done. Not reentrant: one run at a time.
    void run(int bands, const std::function<void(int)>& job);
    int threads() const { return static_cast<int>(workers_.size()) + 1; }

private:
    void loop();
    void work();
    std::vector<std::thread> workers_;
    std::mutex m_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int bands_ = 0;
    int next_ = 0;
    int finished_ = 0;
    uint64_t generation_ = 0;
    bool quit_ = false;
};

}  // namespace engine
