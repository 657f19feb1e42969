#pragma once
// The engine's worker threads, for work that must not hold up a frame: decoding and encoding
// images, reading replies, writing files. The engine owns the workers (the game has no threads
// of its own); work goes in as a function and comes back as a Job that the main loop polls at
// a point of its own choosing, so whatever the game does with a value it does on the main loop.
//
// Work runs in the order it was given, on up to `workers` threads, started the first time work
// is given. It must touch nothing but what it owns: no scene objects, no components, no engine
// state, nothing the main loop may change meanwhile.
//
// When the queue goes (the engine quits) work not yet begun is abandoned, and the queue waits
// for work under way to finish: every job is bounded by the limits of what it works on.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/task/Job.h"

namespace engine {

class JobQueue {
public:
    // Where a job's value is picked up. Wait: a fixed-step run (headless, tests) waits there for
    // the job, so the value lands on the same frame every run. WhenReady: a real-time run never
    // waits; a value not ready yet is picked up at a later check.
    enum class Pickup { Wait, WhenReady };

    explicit JobQueue(int workers = 2);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Applies to jobs given from now on.
    void setPickup(Pickup pickup) { pickup_ = pickup; }
    Pickup pickup() const { return pickup_; }

    template <class F>
    auto submit(F&& work) -> Job<std::invoke_result_t<std::decay_t<F>&>> {
        using T = std::invoke_result_t<std::decay_t<F>&>;
        auto state = std::make_shared<jobdetail::State<T>>(std::function<T()>(std::forward<F>(work)));
        state->waitAtPickup = pickup_ == Pickup::Wait;
        push(state);
        return Job<T>(std::move(state));
    }

    // Jobs given and not yet finished or skipped (queued or running).
    size_t pending() const;
    int workers() const { return maxWorkers_; }

private:
    void push(std::shared_ptr<jobdetail::StateBase> state);
    void loop();

    const int maxWorkers_;
    Pickup pickup_ = Pickup::Wait;
    mutable std::mutex m_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<jobdetail::StateBase>> queue_;
    size_t running_ = 0;
    bool quit_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace engine
