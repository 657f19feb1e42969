/*
 * Starts programs with posix_spawn and reaps them by polling. Each pid from spawnLogged() must be
 * reaped once, by waitFor() giving a value or by stopProcess(), or it stays a zombie.
 */
#include "support/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vantrel::server::testing {

pid_t spawnLogged(std::vector<std::string> args, const std::string& outPath, bool append, char* const* envp) {
    std::vector<char*> argv;
    // argv points into `args`, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC),
                                     0600);
    // Runs after the open, so both streams share one file offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp ? envp : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

std::optional<int> waitFor(pid_t pid, int timeoutMs) {
    for (int waited = 0;; waited += 5) {
        int status = 0;
        // Checked before the time, so a timeout of 0 still polls once.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (waited >= timeoutMs) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void stopProcess(pid_t pid, int sig, int timeoutMs) {
    ::kill(pid, sig);
    // A value means the pid is already reaped and must not be signalled again.
    if (waitFor(pid, timeoutMs)) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace vantrel::server::testing
