// A bounded pool of verifier processes: at most `workers` replays are checked at once, each in
// a VerifierProcess with its limits, and at most `queue` wait for a turn. Nothing of a request
// waits on a check: submit() queues the replay and returns, and `done` is called from one of
// the pool's threads with the verdict.
#pragma once

#include "server/verify/Verdict.h"
#include "server/verify/VerifierProcess.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::server {

struct VerifierPoolOptions {
    std::string program;             // the verifier's path
    std::vector<std::string> args;   // before the replay (e.g. --assets DIR)
    std::size_t workers = 2;
    std::size_t queue = 64;
    VerifierLimits limits;
    // Gets a line for each check that failed for want of a verifier (not the replay's fault),
    // from a pool thread.
    std::function<void(const std::string&)> log;
};

// What the verifier says it plays (its --describe line).
struct VerifierInfo {
    std::uint64_t format = 0;
    std::string gameVersion;
};

class VerifierPool {
public:
    using Done = std::function<void(const Verdict&)>;

    // Asks the verifier what it plays (so a replay of another version is refused before any
    // check) and starts the workers. Throws std::runtime_error when the verifier cannot be run.
    explicit VerifierPool(VerifierPoolOptions options);
    // stop()
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    const VerifierInfo& info() const { return info_; }
    const VerifierPoolOptions& options() const { return options_; }

    // Queues `replay`; false (and `done` dropped) when the queue is full or the pool stopped.
    bool submit(std::vector<std::uint8_t> replay, Done done);

    // Refuses new replays, answers the queued ones Failed, kills the running checks (their
    // answers are Failed too) and joins the workers. Idempotent; any thread.
    void stop();

    struct Counts {
        std::size_t queued = 0;
        std::size_t running = 0;
        std::uint64_t finished = 0;
    };
    Counts counts() const;

private:
    struct Job {
        std::vector<std::uint8_t> replay;
        Done done;
    };
    void work();

    VerifierPoolOptions options_;
    VerifierInfo info_;

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    std::set<VerifierProcess*> running_;
    std::uint64_t finished_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Runs `program --describe` under `limits`: what it plays. Throws std::runtime_error.
VerifierInfo describeVerifier(const std::string& program, const std::vector<std::string>& args,
                              const VerifierLimits& limits);

}  // namespace vantrel::server
