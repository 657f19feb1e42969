#pragma once
// Runs the real executable with arguments and collects its exit code and everything it printed.
// Unless the arguments name a settings file, the run gets one that points both servers at the
// held, refusing port: the player's default address may have a real server behind it.
#include <array>
#include <cstdio>
#include <string>

#include "tests/support/OfflineServers.h"

#include <sys/wait.h>

namespace testsupport {

struct ExeResult {
    int code = -1;
    std::string out;
};

// `wrapper` goes in front of the executable (e.g. a command that drops privileges); `exe` is the
// build's game unless a test runs a copy.
inline ExeResult runExe(const std::string& args, const std::string& wrapper = "", const std::string& exe = VANTREL_EXE) {
    const bool ownSettings = args.find("--settings") != std::string::npos;
    const std::string cmd = (wrapper.empty() ? "" : wrapper + " ") + exe +
                            (ownSettings ? "" : " --settings " + offlineSettingsFile()) + " " + args + " 2>&1";
    ExeResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace testsupport
