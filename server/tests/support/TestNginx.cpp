/*
 * Runs a private nginx for tests from the shipped site file. The constructor loads that file, can
 * swap in its commented console block, then tries ports until start() reports one that answers.
 * start() rewrites the upstream and listen lines, writes both configuration files under the prefix
 * and polls the port. A successful start sets pid_ and port_, which the destructor and client()
 * then rely on.
 */
#include "support/TestNginx.h"

#include "support/Spawn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vantrel::server::testing {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

// A file that cannot be opened gives an empty string, not an error: the constructor tests for
// that, and errorLog() passes it on.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A loopback port that nobody holds at this moment.
int freePort() {
    // Binding with port 0 lets the kernel pick a free port, and getsockname reads it back. The
    // socket is closed before returning, so the port is not reserved; 0 means that no port was
    // found.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

std::string TestNginx::unavailable() {
    return ::access(kNginx, X_OK) == 0 ? "" : "nginx is not installed here (scripts/install-deps.sh installs it)";
}

// Throws when the site file is empty or lacks the console blocks, but not when nginx fails to
// start: then port_ stays 0 and running() is false.
TestNginx::TestNginx(const TempDir& dir, const std::vector<int>& upstreamPorts, bool openConsole) {
    prefix_ = dir.file("nginx");
    std::filesystem::create_directories(prefix_);
    std::string site = readFile(VANTREL_SERVER_DEPLOY_DIR "/vantrel-nginx.conf");
    if (site.empty()) throw std::runtime_error("cannot read the shipped nginx configuration");
    if (openConsole) {
        const std::regex closed(R"( *location /console/ \{\n *return 404;\n *\}\n)");
        const std::regex open(R"(( *)# (location /console/ \{\n(?: *# .*\n)*? *# \}\n))");
        std::smatch m;
        if (!std::regex_search(site, closed) || !std::regex_search(site, m, open))
            throw std::runtime_error("the shipped nginx site has no console blocks to swap");
        // Takes one leading # off each line and keeps the indentation: "    # location /console/
        // {" becomes "    location /console/ {".
        const std::string body = std::regex_replace(m.str(0), std::regex(R"((^|\n)( *)# ?)"), "$1$2");
        // m holds offsets into the unedited site, so the open block goes in first; removing the
        // closed one earlier would invalidate them.
        site.replace(static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.length(0)), body);
        site = std::regex_replace(site, closed, "", std::regex_constants::format_first_only);
    }
    // The port is free when chosen, but another run may take it first: a few tries.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const int port = freePort();
        if (port > 0 && start(prefix_, site, upstreamPorts, port)) port_ = port;
    }
}

bool TestNginx::start(const std::string& prefix, const std::string& site, const std::vector<int>& upstreamPorts,
                      int port) {
    std::string servers;
    for (int p : upstreamPorts)
        servers += "    server 127.0.0.1:" + std::to_string(p) + " max_fails=1 fail_timeout=2s max_conns=1024;\n";
    // The shipped servers go before the test's are added, since the added lines match this same
    // pattern and would be stripped too.
    std::string mine = std::regex_replace(site, std::regex(R"( *server 127\.0\.0\.1:\d+[^;]*;\n)"), "");
    mine = std::regex_replace(mine, std::regex(R"(upstream vantrel \{\n)"), "upstream vantrel {\n" + servers);
    mine = std::regex_replace(mine, std::regex(R"(listen \[::\]:80;\n)"), "");
    mine = std::regex_replace(mine, std::regex(R"(listen 80;)"), "listen 127.0.0.1:" + std::to_string(port) + ";");
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete before nginx is spawned.
    std::ofstream(prefix + "/vantrel.conf", std::ios::trunc) << mine;
    // Without daemon mode or a master, nginx stays in the spawned process, so pid is the one to
    // signal. The temp paths keep it out of the system's default folders.
    std::ofstream(prefix + "/nginx.conf", std::ios::trunc)
        << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "pid " << prefix << "/nginx.pid;\nerror_log " << prefix << "/error.log warn;\n"
        << "events { worker_connections 1024; }\n"
        << "http {\n  access_log off;\n"
        << "  client_body_temp_path " << prefix << "/body;\n  proxy_temp_path " << prefix << "/proxy;\n"
        << "  fastcgi_temp_path " << prefix << "/fastcgi;\n  uwsgi_temp_path " << prefix << "/uwsgi;\n"
        << "  scgi_temp_path " << prefix << "/scgi;\n"
        << "  include " << prefix << "/vantrel.conf;\n}\n";

    // setpriv has it killed should this process end without stopping it.
    const pid_t pid = spawnLogged({"/usr/bin/setpriv", "--pdeathsig", "KILL", "--", kNginx, "-p", prefix + "/", "-c",
                                   prefix + "/nginx.conf", "-e", prefix + "/error.log"},
                                  prefix + "/nginx.out");
    // Up to 500 polls 10 ms apart, so about five seconds for nginx to answer.
    for (int i = 0; i < 500; ++i) {
        if (accepts(port)) {
            pid_ = pid;
            return true;
        }
        if (waitFor(pid, 0)) return false;  // could not start (port taken?)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // It is still running but never answered: end it before the next try reuses the same prefix.
    stopProcess(pid, SIGKILL, 0);
    return false;
}

TestNginx::~TestNginx() {
    // pid_ is set only by a successful start and is otherwise still -1, with nothing to stop.
    if (pid_ > 0) stopProcess(pid_, SIGTERM, 3000);
}

httplib::Client TestNginx::client() const {
    // Needs running() to be true, as port_ is 0 otherwise. Both timeouts are in seconds.
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(2);
    c.set_read_timeout(10);
    return c;
}

std::string TestNginx::errorLog() const { return readFile(prefix_ + "/error.log"); }

}  // namespace vantrel::server::testing
