// While it lives, no file of this process grows: every write past a file's end fails with
// EFBIG, as on a full disk (RLIMIT_FSIZE; SIGXFSZ, which would end the process, is ignored).
// Root is held to it as well, and nothing is mounted.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace vantrel::server::testing {

class FullDisk {
public:
    FullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*savedSignal_)(int) = SIG_DFL;
};

}  // namespace vantrel::server::testing
