// Child processes of the tests: started without a shell, reaped within a bound.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::server::testing {

// Starts the program at the path `args[0]` with `args`, the environment `envp` (nullptr: this
// process's), its stdout and stderr into `outPath` (appended to when `append`). Throws when it
// cannot start.
pid_t spawnLogged(std::vector<std::string> args, const std::string& outPath, bool append = false,
                  char* const* envp = nullptr);

// Reaps `pid` within the time: its exit status, or -1 when a signal ended it. Empty when it is
// still running.
std::optional<int> waitFor(pid_t pid, int timeoutMs);

// Sends `sig`, waits up to `timeoutMs` for the exit, then kills it outright; reaped either way.
void stopProcess(pid_t pid, int sig, int timeoutMs);

}  // namespace vantrel::server::testing
