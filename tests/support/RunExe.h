#pragma once
// Runs the real executable with arguments and collects its exit code and everything it printed.
#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace testsupport {

struct ExeResult {
    int code = -1;
    std::string out;
};

// `wrapper` goes in front of the executable (e.g. a command that drops privileges).
inline ExeResult runExe(const std::string& args, const std::string& wrapper = "") {
    const std::string cmd = (wrapper.empty() ? "" : wrapper + " ") + std::string(VANTREL_EXE) + " " + args + " 2>&1";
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
