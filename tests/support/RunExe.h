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

inline ExeResult runExe(const std::string& args) {
    const std::string cmd = std::string(VANTREL_EXE) + " " + args + " 2>&1";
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
