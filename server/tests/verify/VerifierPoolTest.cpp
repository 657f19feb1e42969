// The pool of verifier processes: the real verifier on the bot's runs and on forgeries, and
// stand-in programs that show the limits, the descriptors and the stop.
#include <gtest/gtest.h>

#include "app/VerifyReplay.h"
#include "protocol/Wire.h"
#include "server/verify/VerifierPool.h"
#include "src/replay/Replay.h"
#include "support/Replays.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <future>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace vantrel::server {
namespace {

using namespace std::chrono_literals;
using testing::recordBotRun;
using testing::TempDir;

// A stand-in verifier: a shell script that answers --describe as the real one does, then runs
// `body`.
std::string standIn(const TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.file(name);
    std::ofstream(path) << "#!/bin/sh\n"
                           "[ \"$1\" = --describe ] && { echo 'replay-format 1 game 0.1.0'; exit 0; }\n"
                        << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

VerifierPoolOptions optionsFor(const std::string& program, VerifierLimits limits = {}) {
    VerifierPoolOptions o;
    o.program = program;
    o.workers = 2;
    o.queue = 8;
    o.limits = limits;
#if defined(__SANITIZE_ADDRESS__)
    o.limits.memoryBytes = 0;  // a sanitized verifier reserves terabytes for its shadow
#endif
    return o;
}

Verdict check(VerifierPool& pool, std::vector<std::uint8_t> bytes) {
    auto done = std::make_shared<std::promise<Verdict>>();
    auto verdict = done->get_future();
    EXPECT_TRUE(pool.submit(std::move(bytes), [done](const Verdict& v) { done->set_value(v); }));
    return verdict.get();
}

using RealVerifier = testing::RecordedBotRun;

TEST_F(RealVerifier, SaysWhatItPlaysAndPlaysABotRunToItsScore) {
    VerifierPool pool(optionsFor(VANTREL_VERIFY_EXE));
    EXPECT_EQ(pool.info().format, Replay::kFormatVersion);
    EXPECT_EQ(pool.info().gameVersion, VANTREL_VERSION);
    const Verdict v = check(pool, *run_);
    ASSERT_EQ(v.kind, Verdict::Kind::Scored) << v.reason;
    EXPECT_EQ(v.score, record().score);
    EXPECT_GT(v.score, 10);
}

TEST_F(RealVerifier, RefusesEveryRunItCannotRank) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
    {
        Replay r = record();
        r.score += 1;
        cases.emplace_back("a higher claimed score", r.encode());
    }
    {
        Replay r = record();
        ASSERT_GT(r.jumps.size(), 2u);
        r.jumps[1] += 1;
        // The game's own playback, in this process, says that the run goes otherwise.
        ASSERT_FALSE(verifyReplay(r.encode()).matchesRecord) << "this press moved changes nothing: move another";
        cases.emplace_back("its second press a step later", r.encode());
    }
    {
        Replay r = record();
        r.gameVersion = "0.0.1";
        cases.emplace_back("another game version", r.encode());
    }
    {
        Replay r = record();
        r.changes.push_back({r.start + 10, Replay::Rule::JumpPower, 9});
        cases.emplace_back("tuned rules", r.encode());
    }
    {
        std::vector<std::uint8_t> cut(run_->begin(), run_->end() - 3);
        cases.emplace_back("cut short", cut);
    }
    {
        std::vector<std::uint8_t> noise(400);
        std::uint32_t x = 12345;
        for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
        cases.emplace_back("random bytes", noise);
    }
    cases.emplace_back("over-long", std::vector<std::uint8_t>(protocol::kMaxReplayBytes + 1, 0x80));

    VerifierPool pool(optionsFor(VANTREL_VERIFY_EXE));
    for (const auto& [what, bytes] : cases) {
        const Verdict v = check(pool, bytes);
        EXPECT_EQ(v.kind, Verdict::Kind::Refused) << what << ": " << v.reason;
        EXPECT_FALSE(v.reason.empty()) << what;
    }
}

TEST(VerifierLimits, ARunThatNeverEndsIsCutAtItsWallClockOrCpuTime) {
    TempDir dir;
    struct Case {
        const char* what;
        const char* body;
        VerifierLimits limits;
        const char* reason;
    };
    const Case cases[] = {
        {"asleep", "exec sleep 600", {20s, 0, 500ms}, "time limit"},
        {"spinning", "while :; do :; done", {1s, 0, 30000ms}, "CPU-time limit"},
    };
    for (const Case& c : cases) {
        VerifierPool pool(optionsFor(standIn(dir, c.what, c.body), c.limits));
        const auto started = std::chrono::steady_clock::now();
        const Verdict v = check(pool, {1, 2, 3});
        EXPECT_EQ(v.kind, Verdict::Kind::OverLimit) << c.what << ": " << v.reason;
        EXPECT_NE(v.reason.find(c.reason), std::string::npos) << c.what << ": " << v.reason;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << c.what;
    }
}

TEST(VerifierLimits, TheChildHasItsReplayItsPipeItsLimitsAndItsOwnGroupOnly) {
    TempDir dir;
    // A descriptor of this process that is not closed on exec: the child must not have it.
    const int null = ::open("/dev/null", O_RDONLY);
    const int leak = ::fcntl(null, F_DUPFD, 40);
    ::close(null);
    ASSERT_GE(leak, 40);
    const std::string program = standIn(
        dir, "inspect",
        "fds=$(ls /proc/$$/fd | sort -n | tr '\\n' ' ')\n"
        "echo \"refused bytes=$(wc -c | tr -d ' ') cpu=$(ulimit -t) as=$(ulimit -v) fsize=$(ulimit -f) "
        "group=$(cut -d' ' -f5 /proc/$$/stat) pid=$$ fds=$fds\"\n"
        "exit 1");
    VerifierLimits limits{7s, std::size_t{256} << 20, 10000ms};
    VerifierPoolOptions options = optionsFor(program, limits);
    options.limits.memoryBytes = std::size_t{256} << 20;
    VerifierPool pool(options);
    const Verdict v = check(pool, std::vector<std::uint8_t>(100000, 'x'));
    ::close(leak);
    ASSERT_EQ(v.kind, Verdict::Kind::Refused) << v.reason;
    EXPECT_NE(v.reason.find("bytes=100000 "), std::string::npos) << v.reason;
    EXPECT_NE(v.reason.find("cpu=7 "), std::string::npos) << v.reason;
    EXPECT_NE(v.reason.find("as=262144 "), std::string::npos) << v.reason;
    EXPECT_NE(v.reason.find("fsize=0 "), std::string::npos) << v.reason;
    const auto field = [&](const std::string& key) {
        const auto at = v.reason.find(key + "=") + key.size() + 1;
        return v.reason.substr(at, v.reason.find(' ', at) - at);
    };
    EXPECT_EQ(field("group"), field("pid")) << "a process group of its own";
    // The shell's own script descriptor may come and go; nothing of the server's may reach it.
    const std::string fds = v.reason.substr(v.reason.find("fds=") + 4);
    EXPECT_TRUE(fds.starts_with("0 1 2 ")) << fds;
    EXPECT_EQ((" " + fds).find(" " + std::to_string(leak) + " "), std::string::npos) << fds;
}

TEST(VerifierLimits, AFullQueueTurnsReplaysAwayAndStopEndsTheRunningChecks) {
    TempDir dir;
    // A length of its own, so that another copy of this suite running beside it (the
    // sanitized build's) has no stand-in this one could mistake for its own.
    const std::string seconds = "600." + std::to_string(getpid());
    const std::string program = standIn(dir, "slow", "exec sleep " + seconds);
    VerifierPoolOptions options = optionsFor(program, {20s, 0, 60000ms});
    options.workers = 1;
    options.queue = 1;
    VerifierPool pool(options);

    std::mutex m;
    std::condition_variable cv;
    std::vector<Verdict> verdicts;
    const auto collect = [&](const Verdict& v) {
        std::lock_guard lock(m);
        verdicts.push_back(v);
        cv.notify_all();
    };
    ASSERT_TRUE(pool.submit({1}, collect));
    // The first is running once its pid is written; then the second waits, and a third has no room.
    for (int i = 0; i < 500 && pool.counts().running == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(pool.counts().running, 1u);
    ASSERT_TRUE(pool.submit({2}, collect));
    EXPECT_FALSE(pool.submit({3}, collect));

    const auto started = std::chrono::steady_clock::now();
    pool.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_EQ(verdicts.size(), 2u);
    for (const Verdict& v : verdicts) EXPECT_EQ(v.kind, Verdict::Kind::Failed) << v.reason;
    EXPECT_FALSE(pool.submit({4}, collect));
    // The stand-in became `sleep` in its own process group; none is left of it.
    const std::string standInArgs = std::string("sleep") + '\0' + seconds + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        EXPECT_NE(args, standInArgs) << entry.path() << " outlived the stop";
    }
}

}  // namespace
}  // namespace vantrel::server
