/*
 * Starts the server program with its output in a log file and learns its port by reading that log.
 * The constructor polls until the listening line appears, the process exits or the tries run out;
 * it does not throw for the last two, so tests check listening(). pid_ is positive only while
 * there is a child left to reap, and signal(), wait() and the destructor rely on that.
 * runServerTool() shares spawn() but waits for the end instead.
 */
#include "support/ServerProcess.h"

#include "support/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vantrel::server::testing {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::string& outPath) {
    std::vector<std::string> all = {VANTREL_SERVER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    // The child sees only PATH and `env`; a variable of this process, such as PGPASSWORD, must be
    // passed on explicitly.
    std::vector<std::string> envStrings = {"PATH=/usr/bin:/bin"};
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // The pointers go into envStrings, so they are taken only after its last push_back.
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    return spawnLogged(all, outPath, false, envp.data());
}

// Gives servers that share one TempDir separate logs.
int outputCounter = 0;

}  // namespace

ServerProcess::ServerProcess(const TempDir& dir, std::vector<std::string> args,
                             std::map<std::string, std::string> env, bool pickPort) {
    logPath_ = dir.file("server-" + std::to_string(++outputCounter) + ".log");
    if (pickPort) {
        args.push_back("--port");
        args.push_back("0");
    }
    pid_ = spawn(args, env, logPath_);
    static const std::regex listening(R"(listening on http://[^:]+:(\d+))");
    // 1000 rounds of 10 ms, so about 10 seconds at least.
    for (int i = 0; i < 1000; ++i) {
        std::smatch m;
        const std::string text = readFile(logPath_);
        if (std::regex_search(text, m, listening)) {
            port_ = std::stoi(m[1].str());
            return;
        }
        if (waitFor(pid_, 0)) {
            // Already reaped: the number may be reused, so the destructor must not signal it.
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

httplib::Client ServerProcess::client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(2);
    c.set_read_timeout(10);
    return c;
}

void ServerProcess::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

int ServerProcess::wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    const auto status = waitFor(pid_, timeoutMs);
    // On a timeout pid_ stays, so a later wait() or the destructor can still reap the child.
    if (!status) return -1;
    pid_ = -1;
    return *status;
}

std::string ServerProcess::log() const { return readFile(logPath_); }

RunResult runServerTool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    TempDir dir;
    const std::string out = dir.file("out.txt");
    const pid_t pid = spawn(args, env, out);
    const auto status = waitFor(pid, 30000);
    if (!status) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The output is read into the result before `dir` is destroyed and removes the file.
    return {status.value_or(-1), readFile(out)};
}

}  // namespace vantrel::server::testing
