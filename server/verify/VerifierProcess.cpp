#include "server/verify/VerifierProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

extern char** environ;

namespace vantrel::server {
namespace {

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// PATH, and what a sanitized build's children need to report the same way as their parent.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env{"PATH=/usr/bin:/bin"};
    for (char** e = environ; e && *e; ++e) {
        const std::string_view v(*e);
        if (v.starts_with("ASAN_OPTIONS=") || v.starts_with("UBSAN_OPTIONS=") || v.starts_with("LSAN_OPTIONS="))
            env.emplace_back(v);
    }
    return env;
}

void writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno("writing the replay for the verifier");
        }
        done += static_cast<std::size_t>(n);
    }
}

constexpr int kNice = 19;

// The child of a vfork, until its exec: it shares the server's memory, so it makes system calls
// only, writes no memory of its own but the stack, and everything it needs is prepared before.
// A fork would copy the page tables of the whole server (its boards) for every check and hold
// its memory map while it did, which stalls the event loops' threads: 100 checks a second took
// two thirds of the top list's rate on an idle machine.
[[noreturn]] void becomeVerifier(const char* program, char* const* argv, char* const* envp, int in, int out, int err,
                                 pid_t parent, const rlimit& cpu, const rlimit* memory) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the server is already gone
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        for (rlim_t fd = 3; fd < files.rlim_cur && fd < 65536; ++fd) ::close(static_cast<int>(fd));
    }
    // The server blocks its stop signals in every thread and ignores SIGPIPE; neither may carry
    // over into the child, or it could not be stopped and would outlive a closed pipe.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // A check is background work: the server's own threads (the top lists) go first.
    ::setpriority(PRIO_PROCESS, 0, kNice);
    const rlimit zero{0, 0};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_CORE, &zero) != 0 ||
        ::setrlimit(RLIMIT_FSIZE, &zero) != 0 || (memory && ::setrlimit(RLIMIT_AS, memory) != 0))
        ::_exit(127);
    ::execve(program, argv, envp);
    ::_exit(127);
}

}  // namespace

VerifierProcess::VerifierProcess(const std::string& program, const std::vector<std::string>& args,
                                 std::span<const std::uint8_t> input, const VerifierLimits& limits) {
    int in = static_cast<int>(::syscall(SYS_memfd_create, "vantrel-replay", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (in < 0) throwErrno("memfd_create");
    int pipeFds[2] = {-1, -1};
    int devNull = -1;
    try {
        writeAll(in, input);
        ::fcntl(in, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
        if (::lseek(in, 0, SEEK_SET) != 0) throwErrno("lseek");
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) throwErrno("pipe2");
        devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (devNull < 0) throwErrno("/dev/null");
    } catch (...) {
        closeFd(in);
        closeFd(pipeFds[0]);
        closeFd(pipeFds[1]);
        throw;
    }

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = childEnvironment();
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto cpuSeconds = static_cast<rlim_t>(std::max<std::int64_t>(1, limits.cpu.count()));
    // SIGXCPU at the soft limit, SIGKILL a second later for a child that catches it.
    const rlimit cpu{cpuSeconds, cpuSeconds + 1};
    const rlimit memory{static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes)};
    const pid_t parent = ::getpid();

    deadline_ = std::chrono::steady_clock::now() + limits.wall;
    pid_ = ::vfork();
    if (pid_ == 0)
        becomeVerifier(argStore[0].c_str(), argv.data(), envp.data(), in, pipeFds[1], devNull, parent, cpu,
                       limits.memoryBytes ? &memory : nullptr);
    const int forkErrno = errno;
    closeFd(in);
    closeFd(pipeFds[1]);
    closeFd(devNull);
    out_ = pipeFds[0];
    if (pid_ < 0) {
        closeFd(out_);
        errno = forkErrno;
        throwErrno("vfork");
    }
    // Also here, against the race of the child's own call with a look at it from outside.
    ::setpgid(pid_, pid_);
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

VerifierProcess::~VerifierProcess() {
    reap();
    closeFd(out_);
    closeFd(pidfd_);
}

void VerifierProcess::cancel() {
    cancelled_ = true;
    std::lock_guard lock(reapMutex_);
    if (!reaped_) ::kill(-pid_, SIGKILL);
}

void VerifierProcess::reap() {
    std::lock_guard lock(reapMutex_);
    if (reaped_ || pid_ <= 0) return;
    // The leader is a zombie at worst, so its group is still this child's: anything it left
    // behind goes with it.
    ::kill(-pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

Verdict VerifierProcess::wait() {
    using Clock = std::chrono::steady_clock;
    const auto msLeft = [this] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
    };
    // Its answer: read until the pipe closes (the child exited), the wall clock runs out, or
    // more arrived than any answer is long.
    std::string got;
    bool timedOut = false;
    while (out_ >= 0) {
        if (Clock::now() >= deadline_) {
            timedOut = true;
            break;
        }
        pollfd p{out_, POLLIN, 0};
        const int r = ::poll(&p, 1, msLeft());
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        if (got.size() > 4096) break;
    }
    closeFd(out_);
    // Its exit: it closed its output as it ended, or it is cut now.
    if (!timedOut && pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        while (true) {
            const int r = ::poll(&p, 1, msLeft());
            if (r < 0 && errno == EINTR) continue;
            if (r == 0) timedOut = true;
            break;
        }
    }
    reap();

    line_ = got.substr(0, got.find('\n'));
    Verdict v;
    if (cancelled_) {
        v.reason = "the check was stopped";
        return v;
    }
    if (timedOut) {
        v.kind = Verdict::Kind::OverLimit;
        v.reason = "the check of the replay went over its time limit";
        return v;
    }
    if (WIFSIGNALED(status_)) {
        const int sig = WTERMSIG(status_);
        // The wall clock is ours; a CPU limit ends the child by SIGXCPU, or SIGKILL at its hard limit.
        if (sig == SIGXCPU || sig == SIGKILL) {
            v.kind = Verdict::Kind::OverLimit;
            v.reason = "the check of the replay went over its CPU-time limit";
        } else {
            v.reason = std::string("the verifier ended on signal ") + std::to_string(sig);
        }
        return v;
    }
    const int code = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    if (code == 0 && line_.starts_with("score ")) {
        const std::string_view digits = std::string_view(line_).substr(6);
        std::int32_t score = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), score);
        if (ec == std::errc() && end == digits.data() + digits.size() && score >= 0) {
            v.kind = Verdict::Kind::Scored;
            v.score = score;
            return v;
        }
    }
    if (code == 1 && line_.starts_with("refused ")) {
        v.kind = Verdict::Kind::Refused;
        v.reason = line_.substr(8);
        return v;
    }
    v.reason = "the verifier exited with code " + std::to_string(code) + (line_.empty() ? "" : ": " + line_);
    return v;
}

}  // namespace vantrel::server
