#pragma once
// Servers on free loopback ports, started and stopped by the test that needs them:
//   HttpServer     - cpp-httplib on its own thread, routes set by the test
//   RawCapture     - answers each connection with a fixed reply and keeps the raw request bytes
//   SilentListener - accepts connections at the kernel and never answers
//   closedPort()   - a port that refuses connections
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "tests/support/OfflineServers.h"

namespace testsupport {

inline int listenLoopback(int backlog, int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen on loopback");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

class HttpServer {
public:
    httplib::Server server;

    // Call after the routes are set.
    void start() {
        // One request a connection: a client that keeps its connection would hold up stop().
        server.set_keep_alive_max_count(1);
        port_ = server.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("no free loopback port");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HttpServer() { stop(); }
    void stop() {
        if (thread_.joinable()) {
            server.stop();
            thread_.join();
        }
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int port_ = 0;
    std::thread thread_;
};

class RawCapture {
public:
    explicit RawCapture(std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
        : reply_(std::move(reply)) {
        fd_ = listenLoopback(8, &port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawCapture() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string got;
            char buf[4096];
            // Up to the end of the headers, then the body that Content-Length announces.
            for (;;) {
                const auto end = got.find("\r\n\r\n");
                if (end != std::string::npos) {
                    size_t want = 0;
                    const auto cl = got.find("Content-Length: ");
                    if (cl != std::string::npos && cl < end) want = std::stoul(got.substr(cl + 16));
                    if (got.size() >= end + 4 + want) break;
                }
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(got);
            }
            ::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

class SilentListener {
public:
    SilentListener() { fd_ = listenLoopback(64, &port_); }
    ~SilentListener() { ::close(fd_); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port nothing listens on: bound and closed again, so connections are refused.
// The process's held refusing port: a port closed again after a bind could be taken by another
// program before the test connects to it.
inline int closedPort() { return refusedPort().port(); }

}  // namespace testsupport
