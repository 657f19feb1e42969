// One run of the verifier program (vantrel-verify) on one replay, in a process of its own.
//
// The child gets the replay on standard input (a sealed in-memory file, so no pipe can fill),
// its standard output on a pipe, standard error on /dev/null, and no other descriptor; its own
// process group; a nice value of 10, so the server's own threads come first; no signal
// blocked or ignored; an environment of PATH and the sanitizers'
// options only; and limits: CPU time (RLIMIT_CPU), address space (RLIMIT_AS, unless 0), no
// file written, no core. It dies with the server (PR_SET_PDEATHSIG). The wall clock is kept by
// the caller's thread, which kills the whole group when it runs out.
//
// The verifier's answer is its exit code with one line on standard output (see verifier/main.cpp).
#pragma once

#include "server/verify/Verdict.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrel::server {

struct VerifierLimits {
    std::chrono::seconds cpu{20};
    std::size_t memoryBytes = std::size_t{1} << 30;  // 0: none
    std::chrono::milliseconds wall{30000};
};

class VerifierProcess {
public:
    // Starts `program` with `args` on `input`. Throws std::system_error when it cannot be started.
    VerifierProcess(const std::string& program, const std::vector<std::string>& args,
                    std::span<const std::uint8_t> input, const VerifierLimits& limits);
    // Kills the group of a child not yet waited for, and reaps it.
    ~VerifierProcess();
    VerifierProcess(const VerifierProcess&) = delete;
    VerifierProcess& operator=(const VerifierProcess&) = delete;

    // Blocks until the child has answered and exited, or its wall clock runs out (then the
    // group is killed). Call once.
    Verdict wait();
    // From any thread: ends the child now; wait() then returns Failed.
    void cancel();

    // The first line the child wrote: "score N", "refused ...".
    const std::string& line() const { return line_; }

private:
    // Kills what is left of the child's group and waits for the child; once.
    void reap();

    pid_t pid_ = -1;
    int out_ = -1;  // the read end of the child's standard output
    int pidfd_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> cancelled_ = false;
    std::mutex reapMutex_;  // a group is killed only while its leader is not yet reaped
    int status_ = 0;
    bool reaped_ = false;
    std::string line_;
};

}  // namespace vantrel::server
