// A throwaway nginx in front of test instances: the shipped site configuration
// (deploy/vantrel-nginx.conf) with its upstream servers and its listening address replaced, in
// a prefix of its own (config, pid, logs, temp files in the test's folder), on a free loopback
// port. One process (no master), stopped with the object, or killed when the test process ends.
#pragma once

#include "support/TempDir.h"

#include <httplib.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace vantrel::server::testing {

class TestNginx {
public:
    // Empty when nginx is installed here, else why not.
    static std::string unavailable();

    // `openConsole`: the site's closed /console/ block swapped for its commented open one, as
    // the operator does.
    TestNginx(const TempDir& dir, const std::vector<int>& upstreamPorts, bool openConsole = false);
    ~TestNginx();
    TestNginx(const TestNginx&) = delete;
    TestNginx& operator=(const TestNginx&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    httplib::Client client() const;
    std::string errorLog() const;

private:
    bool start(const std::string& prefix, const std::string& site, const std::vector<int>& upstreamPorts, int port);
    pid_t pid_ = -1;
    int port_ = 0;
    std::string prefix_;
};

}  // namespace vantrel::server::testing
