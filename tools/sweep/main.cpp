// sweep: plays many headless runs with the bot and reports every death and every chunk request
// that laid nothing, each as a line that replays the case. A fair road gives neither.
//
//   sweep [--seeds A-B] [--starts A-B] [--taps click,south] [--minutes M] [--jobs N] [--verbose]
//   sweep --replay SEED:START:TAP [--minutes M] [--log FILE] [--screenshot FILE]
//
// The cases are seeds x start moments (frames the title is shown before the tap); the tap ways
// take turns over them. One worker process per core takes cases as they come, each in a fresh
// scene with nothing drawn and no sound. Exit code 0 when every run survived with the road
// intact, 1 when any did not, 2 for a command line it cannot use or workers that cannot start.
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/core/Log.h"
#include "tests/support/OfflineServers.h"
#include "tests/support/ScratchDir.h"
#include "tools/sweep/SweepCase.h"
#include "tools/sweep/SweepRunner.h"

namespace {

using sweep::SweepCase;
using sweep::SweepRunner;

struct Range {
    long long first = 0, last = 0;
};

// "A-B" or a single "A"; whole numbers, A <= B.
std::optional<Range> range(const std::string& text) {
    auto whole = [](std::string_view s) -> std::optional<long long> {
        long long v = 0;
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
        return v;
    };
    const size_t dash = text.find('-');
    const auto a = whole(std::string_view(text).substr(0, dash));
    const auto b = dash == std::string::npos ? a : whole(std::string_view(text).substr(dash + 1));
    if (!a || !b || *b < *a) return std::nullopt;
    return Range{*a, *b};
}

int fail(const std::string& why) {
    std::fprintf(stderr, "sweep: %s (see --help)\n", why.c_str());
    return 2;
}

int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

std::string replayCommand(const std::string& self, const SweepCase& c, const std::string& minutes) {
    return self + " --replay " + c.name() + " --minutes " + minutes;
}

// What a worker sends for each case, a line each (well below PIPE_BUF):
//   E INDEX KIND FRAME SCORE DETAIL     an event
//   R INDEX FRAMES SCORE DIGEST         the case is done
std::string eventLine(size_t index, const SweepRunner::Event& e) {
    std::string detail = e.detail.substr(0, 300);
    for (char& ch : detail)
        if (ch == '\n') ch = ' ';
    return "E " + std::to_string(index) + " " + sweep::kindName(e.kind) + " " + std::to_string(e.frame) + " " +
           std::to_string(e.score) + " " + detail + "\n";
}

bool writeAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A worker: takes the next case until none is left. Runs in a child, so it never returns.
[[noreturn]] void work(const std::vector<SweepCase>& cases, std::atomic<size_t>* next, int out,
                       const std::string& settings) {
    int code = 0;
    try {
        const testsupport::ScratchDir data{"sweep"};
        SweepRunner runner(data.path, settings);
        for (size_t i; (i = next->fetch_add(1)) < cases.size();) {
            const SweepRunner::Result r = runner.play(cases[i]);
            // One write a line: the workers share the pipe, and only writes up to PIPE_BUF
            // arrive whole.
            bool ok = true;
            for (const auto& e : r.events) ok = ok && writeAll(out, eventLine(i, e));
            ok = ok && writeAll(out, "R " + std::to_string(i) + " " + std::to_string(r.frames) + " " +
                                         std::to_string(r.score) + " " + std::to_string(r.digest) + "\n");
            if (!ok) {
                code = 3;
                break;
            }
        }
    } catch (const std::exception& e) {
        writeAll(out, std::string("X ") + e.what() + "\n");
        code = 3;
    }
    ::close(out);
    // Skip the static destructors: they belong to the parent (its held port, its settings file).
    std::fflush(nullptr);
    ::_exit(code);
}

struct Totals {
    size_t runs = 0, deaths = 0, noChunk = 0;
    long long frames = 0;
};

int runSweep(const std::vector<SweepCase>& cases, int jobs, bool verbose, const std::string& self,
             const std::string& minutes, const std::string& settings, const std::string& what) {
    const auto t0 = std::chrono::steady_clock::now();
    void* shared = ::mmap(nullptr, sizeof(std::atomic<size_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return fail("cannot share the case counter between workers");
    auto* next = new (shared) std::atomic<size_t>(0);
    int fds[2];
    if (::pipe(fds) != 0) return fail("cannot make a pipe");
    std::fflush(nullptr);
    std::vector<pid_t> workers;
    for (int w = 0; w < jobs; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            work(cases, next, fds[1], settings);
        }
        if (pid < 0) break;
        workers.push_back(pid);
    }
    ::close(fds[1]);
    if (workers.empty()) return fail("cannot start a worker");

    Totals t;
    std::vector<bool> done(cases.size(), false);
    bool workerFailed = false;
    std::string buffer;
    auto handle = [&](const std::string& line) {
        std::istringstream in(line);
        char tag = 0;
        size_t index = 0;
        in >> tag;
        if (tag == 'X') {
            std::fprintf(stderr, "sweep: a worker stopped:%s\n", line.substr(1).c_str());
            workerFailed = true;
            return;
        }
        in >> index;
        if (!in || index >= cases.size()) return;
        const SweepCase& c = cases[index];
        if (tag == 'E') {
            std::string kind, detail;
            long long frame = 0;
            int score = 0;
            in >> kind >> frame >> score;
            std::getline(in >> std::ws, detail);
            (kind == "death" ? t.deaths : t.noChunk)++;
            std::printf("%s %s frame %lld score %d%s%s | %s\n", kind.c_str(), c.name().c_str(), frame, score,
                        detail.empty() ? "" : ": ", detail.c_str(), replayCommand(self, c, minutes).c_str());
        } else if (tag == 'R') {
            long long frames = 0;
            int score = 0;
            unsigned long long digest = 0;
            in >> frames >> score >> digest;
            ++t.runs;
            t.frames += frames;
            done[index] = true;
            if (verbose) std::printf("run %s frames %lld score %d digest %016llx\n", c.name().c_str(), frames, score, digest);
        }
        std::fflush(stdout);
    };
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        for (size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
            handle(buffer.substr(0, nl));
            buffer.erase(0, nl + 1);
        }
    }
    ::close(fds[0]);
    for (const pid_t pid : workers) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            workerFailed = true;
            if (WIFSIGNALED(status)) std::fprintf(stderr, "sweep: worker %d died of signal %d\n", pid, WTERMSIG(status));
        }
    }
    ::munmap(shared, sizeof(std::atomic<size_t>));
    // A case a worker took with it is a result nobody saw: name it, so it can be replayed.
    size_t missing = 0;
    for (size_t i = 0; i < cases.size(); ++i)
        if (!done[i]) {
            if (++missing <= 20)
                std::printf("unfinished %s | %s\n", cases[i].name().c_str(), replayCommand(self, cases[i], minutes).c_str());
        }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // CPU time says what the runs cost whatever else the machine is doing; wall time does not.
    rusage ru{};
    ::getrusage(RUSAGE_CHILDREN, &ru);
    const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    const double perFrame = t.frames ? cpu / static_cast<double>(t.frames) * 1e6 : 0;
    std::printf("sweep: %zu runs (%s), %zu deaths, %zu empty requests, %zu unfinished; %lld frames in %.1f s wall on %zu "
                "workers, %.1f s CPU (%.2f us a frame, run set-up included)\n",
                t.runs, what.c_str(), t.deaths, t.noChunk, missing, t.frames, wall, workers.size(), cpu, perFrame);
    return (t.deaths || t.noChunk || missing || workerFailed) ? 1 : 0;
}

int replay(const SweepCase& c, const std::string& logFile, const std::string& screenshot, const std::string& settings) {
    auto& log = engine::Log::instance();
    if (!logFile.empty() && !log.openFile(logFile)) return fail("cannot open the log file " + logFile);
    const testsupport::ScratchDir data{"sweep"};
    SweepRunner runner(data.path, settings);
    SweepRunner::Options options;
    options.echoLog = true;
    options.render = !screenshot.empty();
    options.screenshot = screenshot;
    SweepRunner::Result r;
    try {
        r = runner.play(c, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sweep: %s\n", e.what());
        return 2;
    }
    for (const auto& e : r.events)
        std::printf("%s %s frame %lld score %d%s%s\n", sweep::kindName(e.kind), c.name().c_str(), e.frame, e.score,
                    e.detail.empty() ? "" : ": ", e.detail.c_str());
    std::printf("run %s frames %lld score %d digest %016llx\n", c.name().c_str(), r.frames, r.score,
                static_cast<unsigned long long>(r.digest));
    return r.events.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Plays many headless runs with the bot; reports deaths and chunk requests that laid nothing"};
    std::string seeds = "1-10", starts = "0-59", taps = "click,south", minutes = "2", replayCase, logFile, screenshot;
    int jobs = 0;
    bool verbose = false;
    app.add_option("--seeds", seeds, "Seeds, A-B or one (default 1-10)");
    app.add_option("--starts", starts, "Frames the title is shown before the tap, A-B or one (default 0-59)");
    app.add_option("--taps", taps, "How the tap comes, taking turns over the cases: click, south (default both)");
    app.add_option("--minutes", minutes, "Minutes of play in each run, from the tap (default 2)");
    app.add_option("--jobs", jobs, "Worker processes (default: one per core)");
    app.add_flag("--verbose", verbose, "A line for every run, with its digest");
    app.add_option("--replay", replayCase, "Play one case, SEED:START:TAP, with the game's log, in this process");
    app.add_option("--log", logFile, "With --replay: also write the log to this file");
    app.add_option("--screenshot", screenshot, "With --replay: draw, and write the last frame as a PNG");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    double m = 0;
    {
        const char* end = minutes.data() + minutes.size();
        const auto [p, ec] = std::from_chars(minutes.data(), end, m);
        if (minutes.empty() || ec != std::errc() || p != end || !(m > 0) || m > 1000)
            return fail("--minutes takes a number above 0 and up to 1000");
    }
    const long long playFrames = std::llround(m * 3600.0);
    // Both servers at a loopback port held bound and never listening: every request is refused
    // at once, and a server of the machine's own is never touched.
    const std::string& settings = testsupport::offlineSettingsFile();
    engine::Log::instance().setStderr(false);

    if (!replayCase.empty()) {
        auto c = SweepCase::parse(replayCase);
        if (!c) return fail("--replay takes SEED:START:TAP, such as 12:37:click");
        c->playFrames = playFrames;
        engine::Log::instance().setStderr(true);
        return replay(*c, logFile, screenshot, settings);
    }

    const auto seedRange = range(seeds), startRange = range(starts);
    if (!seedRange) return fail("--seeds takes A-B or one whole number");
    if (!startRange || startRange->last > 1'000'000) return fail("--starts takes A-B or one whole number");
    std::vector<SweepCase::By> ways;
    for (std::stringstream in(taps); in.good();) {
        std::string w;
        std::getline(in, w, ',');
        if (w == "click") ways.push_back(SweepCase::By::Click);
        else if (w == "south") ways.push_back(SweepCase::By::PadSouth);
        else return fail("--taps takes click, south or both, joined by a comma");
    }
    const unsigned long long nSeeds = static_cast<unsigned long long>(seedRange->last - seedRange->first + 1);
    const unsigned long long nStarts = static_cast<unsigned long long>(startRange->last - startRange->first + 1);
    if (nSeeds * nStarts > 10'000'000ull) return fail("more than ten million runs asked for");
    std::vector<SweepCase> cases;
    cases.reserve(nSeeds * nStarts);
    for (long long s = seedRange->first; s <= seedRange->last; ++s)
        for (long long st = startRange->first; st <= startRange->last; ++st) {
            SweepCase c;
            c.seed = static_cast<uint64_t>(s);
            c.start = static_cast<int>(st);
            c.tap = ways[static_cast<size_t>(s + st) % ways.size()];
            c.playFrames = playFrames;
            cases.push_back(c);
        }
    if (jobs <= 0) jobs = cores();
    jobs = static_cast<int>(std::min<size_t>(static_cast<size_t>(jobs), cases.size()));
    const std::string what = std::to_string(nSeeds) + " seeds x " + std::to_string(nStarts) + " start moments, " +
                             minutes + " min each";
    return runSweep(cases, jobs, verbose, argv[0], minutes, settings, what);
}
