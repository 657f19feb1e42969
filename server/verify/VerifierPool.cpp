/*
 * Feeds queued replays to a fixed set of threads, each running one VerifierProcess at a time.
 * submit() adds a job and wakes a worker; work() takes it, waits for the verdict and hands it to
 * the job's callback. mutex_ guards the queue, the running set, the finished count and the
 * stopping flag, and is released before callbacks are called. stop() sets the flag, answers the
 * waiting jobs itself, cancels the running ones and joins the threads.
 */
#include "server/verify/VerifierPool.h"

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace vantrel::server {

VerifierInfo describeVerifier(const std::string& program, const std::vector<std::string>& args,
                              const VerifierLimits& limits) {
    std::vector<std::string> withDescribe = args;
    withDescribe.emplace_back("--describe");
    std::string line;
    try {
        // Run with an empty replay; the verdict of wait() is ignored, and just the printed line
        // counts.
        VerifierProcess p(program, withDescribe, {}, limits);
        p.wait();
        line = p.line();
    } catch (const std::system_error& e) {
        throw std::runtime_error("cannot start the verifier " + program + ": " + e.what());
    }
    std::istringstream in(line);
    std::string formatWord, gameWord;
    VerifierInfo info;
    // "replay-format 1 game 0.1.0" gives format 1 and gameVersion "0.1.0".
    if (!(in >> formatWord >> info.format >> gameWord >> info.gameVersion) || formatWord != "replay-format" ||
        gameWord != "game")
        throw std::runtime_error("the verifier " + program + " does not say what it plays (is it vantrel-verify?)" +
                                 (line.empty() ? "" : ": " + line));
    return info;
}

VerifierPool::VerifierPool(VerifierPoolOptions options) : options_(std::move(options)) {
    // Comes before any thread exists, so a throw here leaves none to join.
    info_ = describeVerifier(options_.program, options_.args, options_.limits);
    // Zero workers would leave queued jobs waiting forever, so at least one is started.
    const std::size_t n = std::max<std::size_t>(options_.workers, 1);
    threads_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
}

VerifierPool::~VerifierPool() { stop(); }

bool VerifierPool::submit(std::vector<std::uint8_t> replay, Done done) {
    {
        std::lock_guard lock(mutex_);
        // The limit counts waiting jobs, not running ones. On false, done is never called.
        if (stopping_ || queue_.size() >= options_.queue) return false;
        queue_.push_back(Job{std::move(replay), std::move(done)});
    }
    ready_.notify_one();
    return true;
}

void VerifierPool::stop() {
    std::deque<Job> left;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
        // Taking the whole queue under the lock means that no worker can also answer these jobs.
        left.swap(queue_);
        for (VerifierProcess* p : running_) p->cancel();
    }
    ready_.notify_all();
    Verdict stopped;
    stopped.reason = "the server is stopping";
    for (Job& job : left)
        if (job.done) job.done(stopped);
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // Swapping the threads out under the lock means that overlapping calls do not join the
        // same one twice.
        threads.swap(threads_);
    }
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

VerifierPool::Counts VerifierPool::counts() const {
    std::lock_guard lock(mutex_);
    // Read under one lock, so the numbers belong together. A job whose process is just being
    // started is in neither queued nor running.
    return {queue_.size(), running_.size(), finished_};
}

void VerifierPool::work() {
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Leaves even with jobs still queued: stop() answers those.
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        Verdict verdict;
        try {
            VerifierProcess process(options_.program, options_.args, job.replay, options_.limits);
            bool cancelled = false;
            {
                std::lock_guard lock(mutex_);
                running_.insert(&process);
                // stop() may have run after this job was taken but before its process was in
                // running_, and so missed it. Checking the flag under the same lock as the insert
                // closes that gap.
                if (stopping_) cancelled = true;
            }
            if (cancelled) process.cancel();
            verdict = process.wait();
            std::lock_guard lock(mutex_);
            // Erased while process still exists, as stop() calls cancel() through these pointers.
            running_.erase(&process);
            ++finished_;
        } catch (const std::exception& e) {
            verdict = Verdict{Verdict::Kind::Failed, 0, std::string("cannot start the verifier: ") + e.what()};
        }
        if (verdict.kind == Verdict::Kind::Failed && options_.log) {
            // Checks cancelled by stop() also end as Failed, and they are not worth a log line.
            bool stopping = false;
            {
                std::lock_guard lock(mutex_);
                stopping = stopping_;
            }
            if (!stopping) options_.log("replays: a check failed: " + verdict.reason);
        }
        // Runs on this worker, which takes no other job until it returns. It must not throw, as
        // nothing here catches it.
        if (job.done) job.done(verdict);
    }
}

}  // namespace vantrel::server
