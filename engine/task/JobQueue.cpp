#include "engine/task/JobQueue.h"

#include <algorithm>

namespace engine {

JobQueue::JobQueue(int workers) : maxWorkers_(std::max(1, workers)) {}

JobQueue::~JobQueue() {
    std::deque<std::shared_ptr<jobdetail::StateBase>> left;
    {
        std::lock_guard<std::mutex> lock(m_);
        quit_ = true;
        left.swap(queue_);
    }
    wake_.notify_all();
    // A holder that waits at pickup must not wait for work that will never run.
    for (auto& s : left) {
        s->abandoned = true;
        s->finish();
    }
    for (auto& t : workers_) t.join();
}

void JobQueue::push(std::shared_ptr<jobdetail::StateBase> state) {
    {
        std::lock_guard<std::mutex> lock(m_);
        queue_.push_back(std::move(state));
        // Threads only for a process that has work for them.
        if (workers_.empty())
            for (int i = 0; i < maxWorkers_; ++i) workers_.emplace_back([this] { loop(); });
    }
    wake_.notify_one();
}

size_t JobQueue::pending() const {
    std::lock_guard<std::mutex> lock(m_);
    return queue_.size() + running_;
}

void JobQueue::loop() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (queue_.empty()) return;  // quitting, and nothing left that was handed to the workers
        std::shared_ptr<jobdetail::StateBase> s = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        if (!s->dropped.load(std::memory_order_relaxed)) s->run();
        s.reset();  // a dropped job's work and value go here, off the main loop
        lock.lock();
        --running_;
    }
}

}  // namespace engine
