// The connection layer: HTTP/1.1 over TCP on a few event-loop threads, and a small pool of
// workers for the work of a request that may block.
//
// A connection costs a socket and a few hundred bytes, never a thread: the event loops read,
// time and write every connection, and only a complete request reaches the handler. The
// handler runs on the connection's event loop and must not block there: what may wait (a
// file, a database) it hands to a worker with post(). It answers through its Responder, from
// any thread and as late as it likes (a submission answers once its batch is committed),
// holding no thread meanwhile.
//
// Deadlines are for whole steps, not per byte, so a client that drips cannot stretch them:
//   idle      from the end of a reply (or the accept) to the first byte of the next request;
//   header    from that first byte to the end of the header block;
//   body      from the end of the header block to the end of the body;
//   write     for the whole reply, a second longer for each 32 KiB of its body.
// A connection past a deadline is closed without a reply.
//
// Parsing is strict. Answered with a refusal and then closed: a header block that does not
// parse (400: a NUL or another control byte but tab in a value, two Content-Length values that
// differ, Content-Length with Transfer-Encoding, a Transfer-Encoding other than chunked), a
// header block over the limit (431), a body over the limit (413, at once when Content-Length
// says so, before any of the body is read).
//
// A reply's headers go out as the handler gave them, a name given twice twice (Set-Cookie).
//
// The access log gets one line per reply: method and path (before percent-decoding, without
// the query), both with every byte outside printable ASCII escaped, the status and the time
// from the first byte of the request to the end of the reply.
#pragma once

#include "server/http/Exchange.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::server {

struct HttpLimits {
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds bodyTimeout{10000};
    std::chrono::milliseconds idleTimeout{5000};
    std::chrono::milliseconds writeTimeout{10000};
    std::size_t maxHeaderBytes = 8192;
    // The largest body any request may have; bodyLimit, when given, narrows it per request.
    std::size_t maxBody = 4096;
    // The body limit of a request, from its method and its path as sent (before percent-
    // decoding, without the query), asked on the event loop once the header block is in.
    // Anything over maxBody counts as maxBody.
    std::function<std::size_t(std::string_view method, std::string_view path)> bodyLimit;
    // Open connections one peer address may hold; a connection over it is answered 429 and
    // closed. 0: no cap.
    std::size_t maxConnectionsPerAddress = 256;
    // Peers the cap does not apply to: a reverse proxy carries many clients' requests.
    std::vector<std::string> uncappedAddresses;
    std::size_t ioThreads = 4;
    std::size_t workers = 4;  // for post()
};

// Answers one request. Copies share one answer: the first call sends it and later calls do
// nothing; if every copy is dropped without a call, the client gets a 500.
class Responder {
public:
    struct State;  // the connection layer's own
    explicit Responder(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void operator()(Response response) const;

private:
    std::shared_ptr<State> state_;
};

class HttpServer {
public:
    // Runs on the connection's event loop for each complete request; must not block. The
    // views of the Request stay valid until the Responder has been called (or dropped).
    using Handler = std::function<void(const Request&, Responder)>;
    // Receives one access line per reply (no newline), from an event-loop thread.
    using AccessLine = std::function<void(std::string_view)>;
    // Receives the time of each reply, as the access line gives it, from an event-loop thread.
    using Timing = std::function<void(std::chrono::microseconds)>;

    HttpServer(HttpLimits limits, Handler handler, AccessLine accessLine = {}, Timing timing = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; false when the address cannot be had. `port` 0 picks a free one.
    bool bind(const std::string& address, int port);
    int port() const;

    // Serves until stop(), then drains: stops accepting, closes every connection that waits
    // for or is reading a request, lets requests being handled or written finish (closing
    // their connections after the reply), and returns once all are gone, or after about a
    // second and a half, closing what is left. Returns false when serving failed.
    bool run();
    // Safe from any thread (and a signal thread), also before run(); run() then returns at once.
    void stop();

    // Runs `task` on a worker.
    void post(std::function<void()> task);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::server
