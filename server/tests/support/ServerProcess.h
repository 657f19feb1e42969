// vantrel-server as a child process, for what only a real process shows: signals, kill -9,
// the command line, the password sources. Its stderr goes to a file.
#pragma once

#include "support/TempDir.h"

#include <httplib.h>

#include "support/InProcessServer.h"

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::server::testing {

class ServerProcess {
public:
    // Starts VANTREL_SERVER_EXE with `args` (plus --port 0 when `pickPort`) and `env` added to
    // a clean environment, and waits (bounded) for its "listening on" line.
    ServerProcess(const TempDir& dir, std::vector<std::string> args,
                  std::map<std::string, std::string> env = {}, bool pickPort = true);
    ~ServerProcess();  // kill -9 if still running

    bool listening() const { return port_ > 0; }
    int port() const { return port_; }
    httplib::Client client() const;

    void signal(int sig);
    // Waits (bounded) for the exit; the exit status, or -1 when killed by a signal / still up.
    int wait(int timeoutMs = 15000);
    std::string log() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
};

// Runs VANTREL_SERVER_EXE with `args` to its end; returns its exit status and its output.
struct RunResult {
    int status;
    std::string out;
};
RunResult runServerTool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});

// Polls `done` until it holds or `ms` have passed.
inline bool within(int ms, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The service password, and the database's when the backend has one (libpq's own variable, which
// the PostgreSQL backend sets for this process): the environment of a server tool.
inline std::map<std::string, std::string> passwordEnv() {
    std::map<std::string, std::string> env = {{"VANTREL_SERVICE_PASSWORD", kTestPassword}};
    if (const char* pg = std::getenv("PGPASSWORD")) env["PGPASSWORD"] = pg;
    return env;
}

}  // namespace vantrel::server::testing
