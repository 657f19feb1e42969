/*
 * Speaks HTTP over a bare blocking socket, with poll() bounding the waits for input. fill() is the
 * one place that reads: it appends to in_, from which reply() cuts whole replies, while
 * closedWithin() calls it just to see the stream end. A failed setup leaves fd_ at -1, which the
 * other methods check, so tests ask connected() first.
 */
#include "support/RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <strings.h>

namespace vantrel::server::testing {

RawClient::RawClient(int port, const std::string& source) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Without this, small pieces sent one by one could be held back and merged.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!source.empty()) {
        sockaddr_in from{};
        // The port stays 0, so the kernel picks a free one.
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawClient::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would end the
        // test process. A short write continues at `sent`.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

bool RawClient::fill(std::chrono::steady_clock::time_point until) {
    if (fd_ < 0 || eof_) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Running out of time also returns true, so callers must check the clock themselves or they
    // would spin.
    if (left.count() <= 0) return true;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return true;
    char buf[8192];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    in_.append(buf, static_cast<std::size_t>(n));
    return true;
}

std::optional<RawClient::Reply> RawClient::reply(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::size_t end = in_.find("\r\n\r\n");
        if (end != std::string::npos) {
            Reply r;
            r.head = in_.substr(0, end);
            // In "HTTP/1.1 200 OK" the code starts at index 9, and atoi stops at the blank after
            // it.
            r.status = r.head.size() > 12 ? std::atoi(r.head.c_str() + 9) : 0;
            std::size_t length = 0;
            // `at` stands on a line break: +2 is the header's name, +17 is just past the 15
            // characters of "content-length:".
            for (std::size_t at = r.head.find("\r\n"); at != std::string::npos; at = r.head.find("\r\n", at + 2)) {
                if (::strncasecmp(r.head.c_str() + at + 2, "content-length:", 15) == 0)
                    length = std::strtoul(r.head.c_str() + at + 17, nullptr, 10);
            }
            if (in_.size() >= end + 4 + length) {
                r.body = in_.substr(end + 4, length);
                // Bytes past this reply stay in in_ for the next call.
                in_.erase(0, end + 4 + length);
                return r;
            }
        }
        if (std::chrono::steady_clock::now() >= until || !fill(until)) return std::nullopt;
    }
}

bool RawClient::closedWithin(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (!fill(until)) return true;
    }
    return eof_;
}

}  // namespace vantrel::server::testing
