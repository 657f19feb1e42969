// A plain TCP client for what an HTTP library will not send: malformed requests, one byte at a
// time, connections that say nothing. Every wait is bounded.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vantrel::server::testing {

class RawClient {
public:
    // Connects to 127.0.0.1:`port`, from `source` (any loopback address) when given.
    explicit RawClient(int port, const std::string& source = "");
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // False once the peer has closed or reset the connection.
    bool send(const std::string& bytes);

    struct Reply {
        int status = 0;
        std::string head;  // status line and headers
        std::string body;
    };
    // The next reply, read up to its Content-Length; empty when none came within `limit`.
    std::optional<Reply> reply(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    // True when the peer closes the connection within `limit` (what it sends meanwhile is
    // dropped).
    bool closedWithin(std::chrono::milliseconds limit);

private:
    // Reads what is there within `until`; false on end of stream or error.
    bool fill(std::chrono::steady_clock::time_point until);

    int fd_ = -1;
    bool eof_ = false;
    std::string in_;
};

}  // namespace vantrel::server::testing
