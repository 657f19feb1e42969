/*
 * Accepts connections, reads one request at a time from each and writes the reply the handler
 * gives. The acceptor sits on the first event loop and deals sockets out to the loops in turn; a
 * connection's reads, writes and deadlines then run on its own loop. A request passes from
 * awaitRequest() through header and body to dispatch(), and an answer given on another thread is
 * posted back to that loop to be sent. The registry of connections is shared between threads under
 * registryMutex. bind() must succeed before run(), which blocks until stop() is called and then
 * drains.
 */
#include "server/http/HttpServer.h"

#include "protocol/Json.h"
#include "protocol/Messages.h"
#include "protocol/Wire.h"
#include "server/http/Text.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace vantrel::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;
using Executor = asio::io_context::executor_type;
using WorkGuard = asio::executor_work_guard<Executor>;
// Bound to one event loop's executor, not a type-erased one: every call on the hot path stays
// direct.
using Socket = asio::basic_stream_socket<tcp, Executor>;
using Timer = asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>, Executor>;

std::string_view view(beast::string_view s) { return {s.data(), s.size()}; }

// -1 marks a character that is no hex digit, which makes percentDecode() keep the escape as text.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded (a malformed escape stays as it is); in a query '+' is a space too, as form
// encoding writes it.
std::string percentDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    // One pass only, so decoded text is not decoded again: "%2541" becomes "%41", not "A".
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Two characters must follow the '%', so a trailing "%4" is copied unchanged.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For "%2F" this is 2 * 16 + 15 = 47, the slash.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && s[i] == '+' ? ' ' : s[i]);
    }
    return out;
}

Response refusal(int status, const char* reason) {
    Response r;
    r.status = status;
    r.body = protocol::Json::write(protocol::RefusalMessage{reason});
    r.contentType = protocol::kJsonContentType;
    return r;
}

// An address as the rest of the server compares it: IPv4 clients of a dual-stack socket in
// their IPv4 form.
std::string addressText(const asio::ip::address& a) {
    // The per-address counts and uncappedAddresses are compared as this text, so one client must
    // not show up in two forms.
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string();
    return a.to_string();
}

class HttpConnection;

}  // namespace

class HttpServer::Impl {
public:
    Impl(HttpLimits limits, Handler handler, AccessLine accessLine, Timing timing)
        : limits(std::move(limits)),
          handler(std::move(handler)),
          accessLine(std::move(accessLine)),
          timing(std::move(timing)),
          workers(std::max<std::size_t>(this->limits.workers, 1)) {
        // The constructor's own `limits` has been moved from by now, hence this->limits. A setting
        // of 0 still gives one loop, because the acceptor needs contexts.front().
        const std::size_t n = std::max<std::size_t>(this->limits.ioThreads, 1);
        for (std::size_t i = 0; i < n; ++i) {
            // run() gives each context a single thread, which the hint of 1 tells asio. Handlers
            // of one connection therefore never overlap, and HttpConnection needs no mutex of its
            // own.
            contexts.push_back(std::make_unique<asio::io_context>(1));
            // Without a guard a loop with nothing to do would return from run() and its thread
            // would end. The guards are cleared at the end of the drain.
            guards.emplace_back(contexts.back()->get_executor());
        }
        acceptor.emplace(*contexts.front());
        retry.emplace(*contexts.front());
    }

    void accept();
    void onAccept(error_code ec, Socket socket);
    // Counts the connection against its address; false when the address is at its cap.
    bool admit(const std::string& peer);
    void forget(HttpConnection* c, const std::string& peer);
    std::vector<std::shared_ptr<HttpConnection>> live() const;

    HttpLimits limits;
    Handler handler;
    AccessLine accessLine;
    Timing timing;
    // Before the event loops: a connection still queued on a loop at destruction forgets
    // itself here.
    mutable std::mutex registryMutex;
    std::condition_variable registryEmptied;
    // Weak, so that the registry does not keep a finished connection alive. The raw pointer is the
    // key because the destructor, which removes the entry, can no longer lock the weak one.
    std::unordered_map<HttpConnection*, std::weak_ptr<HttpConnection>> connections;
    // Holds just the peers the cap applies to; an entry goes when its count reaches zero, so the
    // map does not grow with past clients.
    std::unordered_map<std::string, std::size_t> perAddress;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<WorkGuard> guards;
    std::optional<tcp::acceptor> acceptor;  // on contexts[0], as everything below
    std::optional<asio::steady_timer> retry;
    std::size_t nextContext = 0;
    asio::thread_pool workers;
    int port = 0;
    // Set by the thread in run() when the drain begins and read on the loops, hence atomic. It
    // differs from stopRequested, which only asks run() to begin.
    std::atomic<bool> stopping = false;

    std::mutex runMutex;
    std::condition_variable stopAsked;
    bool stopRequested = false;

};

// Shared by all copies of one Responder. It owns the connection, so an answer that comes after the
// connection closed still finds an object to be posted to.
struct Responder::State {
    State(std::shared_ptr<HttpConnection> c, WorkGuard w) : connection(std::move(c)), work(std::move(w)) {}
    ~State();
    std::shared_ptr<HttpConnection> connection;
    // Keeps the connection's event loop running until the answer is posted to it.
    WorkGuard work;
    std::atomic<bool> answered = false;
};

namespace {

// One client connection as a state machine over Phase. Each pending operation holds a shared_ptr
// to it, so it lives until the last one completes and no Responder refers to it. A completion
// handler first checks that the phase is still the one it was started in, because a deadline or a
// drain may have closed the connection in between.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(HttpServer::Impl& server, Socket socket, std::string peer)
        : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()), peer_(std::move(peer)) {}
    ~HttpConnection() { server_.forget(this, peer_); }

    Executor executor() { return socket_.get_executor(); }

    // The methods below run on the connection's own event loop.
    void start() { awaitRequest(); }

    // Closes the connection now unless a request of it is being handled or answered; that
    // one closes after its reply.
    void drain() {
        draining_ = true;
        if (phase_ != Phase::Handling && phase_ != Phase::Writing) close();
    }

    void close() {
        // A deadline, a drain and a failed read may each end up here, so a second call must do
        // nothing.
        if (phase_ == Phase::Closed) return;
        phase_ = Phase::Closed;
        // A timer handler may already be queued when cancel() runs, and cancelling cannot recall
        // it. The new number makes it stale.
        ++deadline_;
        timer_.cancel();
        error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }

    void answer(Response r) {
        if (phase_ != Phase::Handling) return;  // closed meanwhile
        send(std::move(r), closeAfter_ || draining_);
    }

private:
    enum class Phase { Idle, Header, Body, Handling, Writing, Lingering, Closed };

    void awaitRequest() {
        // Checking server_.stopping catches a connection that starts or finishes a reply after the
        // drain began but before, or without, a drain() call of its own.
        if (draining_ || server_.stopping) return close();
        phase_ = Phase::Idle;
        arm(server_.limits.idleTimeout);
        // Bytes already taken into buffer_ do not make the socket readable, so waiting on it could
        // run into the idle deadline with a whole request in hand.
        if (buffer_.size() > 0) return readHeader();  // the next request is already here
        socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
            if (self->phase_ != Phase::Idle) return;
            if (ec) return self->close();
            self->readHeader();
        });
    }

    void readHeader() {
        phase_ = Phase::Header;
        started_ = Clock::now();
        // onWritten() skips the log and timing while this is empty, so a header block that does
        // not parse is not recorded under the previous request's method.
        method_.clear();
        arm(server_.limits.headerTimeout);
        // A parser serves one message only, so each request gets a new one; buffer_ stays, since
        // it may hold the start of this request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits.maxHeaderBytes));
        parser_->body_limit(server_.limits.maxBody);
        http::async_read_header(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
            self->onHeader(ec);
        });
    }

    void onHeader(error_code ec) {
        if (phase_ != Phase::Header) return;
        if (ec == http::error::end_of_stream || ec == http::error::partial_message) return close();
        if (ec == http::error::header_limit) return refuse(431, "the header block is too large");
        // The parser stops at once on a Content-Length over its body limit, the header complete.
        if (ec && ec != http::error::body_limit) return refuse(400, "bad request");
        const auto& msg = parser_->get();
        method_ = printable(view(msg.method_string()));
        // The method and path are stored before the refusals below, so that these replies are
        // logged too.
        const std::string_view target = view(msg.target());
        path_ = printable(target.substr(0, target.find('?')));
        if (ec) return refuse(413, "the body is too large");
        // Without chunked last, a request's body has no end that both sides agree on: a proxy
        // and this server could split the stream into different requests.
        if (msg.find(http::field::transfer_encoding) != msg.end() && !parser_->chunked())
            return refuse(400, "Transfer-Encoding other than chunked");
        std::size_t limit = server_.limits.maxBody;
        // bodyLimit can only narrow: with maxBody 4096, an answer of 1000 gives 1000 and an answer
        // of 10000 gives 4096.
        if (server_.limits.bodyLimit) limit = std::min(limit, server_.limits.bodyLimit(view(msg.method_string()), target.substr(0, target.find('?'))));
        if (const auto length = parser_->content_length(); length && *length > limit)
            return refuse(413, "the body is too large");
        // A chunked body is measured as it arrives.
        parser_->body_limit(limit);
        // A request without a body is complete once its header is, and there is nothing left to
        // read.
        if (parser_->is_done()) return dispatch();
        // Such a client holds its body back until told to go on. The size checks come first, so
        // that a body declared too large is refused before it is sent. The body deadline is armed
        // once, for the interim reply and the body together.
        if (beast::iequals(msg[http::field::expect], "100-continue")) {
            phase_ = Phase::Body;
            arm(server_.limits.bodyTimeout);
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                              [self = shared_from_this()](error_code e, std::size_t) {
                                  if (self->phase_ != Phase::Body) return;
                                  if (e) return self->close();
                                  self->readBody();
                              });
            return;
        }
        phase_ = Phase::Body;
        arm(server_.limits.bodyTimeout);
        readBody();
    }

    void readBody() {
        http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
            self->onBody(ec);
        });
    }

    void onBody(error_code ec) {
        if (phase_ != Phase::Body) return;
        // Reached by a chunked body, whose size no header announced, once it grows past the limit
        // set in onHeader().
        if (ec == http::error::body_limit) return refuse(413, "the body is too large");
        if (ec == http::error::end_of_stream || ec == http::error::partial_message) return close();
        if (ec) return refuse(400, "bad request");
        dispatch();
    }

    void dispatch() {
        phase_ = Phase::Handling;
        // No deadline runs while the request is being handled, since an answer may come late.
        // send() arms the next one.
        ++deadline_;
        timer_.cancel();
        auto& msg = parser_->get();
        closeAfter_ = !msg.keep_alive();
        buildRequest(msg);
        // This local copy lets the catch block answer. If the handler had already answered before
        // it threw, the second call does nothing; if it kept no copy and did not answer, dropping
        // this one sends the 500.
        const Responder reply(std::make_shared<Responder::State>(shared_from_this(), WorkGuard(executor())));
        try {
            server_.handler(request_, reply);
        } catch (...) {
            reply(refusal(500, "internal error"));
        }
    }

    void buildRequest(const http::request<http::string_body>& msg) {
        const std::string_view target = view(msg.target());
        const std::size_t q = target.find('?');
        decodedPath_ = percentDecode(target.substr(0, q), false);
        query_.clear();
        if (q != std::string_view::npos) {
            std::string_view rest = target.substr(q + 1);
            while (!rest.empty()) {
                // The query is split before it is decoded, so an escaped '&' or '=' stays part of
                // its key or value. "a=1&&b" gives a with "1" and b with an empty value, and
                // "a=b=c" gives a with "b=c".
                const std::size_t amp = rest.find('&');
                const std::string_view pair = rest.substr(0, amp);
                rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
                if (pair.empty()) continue;
                const std::size_t eq = pair.find('=');
                query_.emplace_back(percentDecode(pair.substr(0, eq), true),
                                    eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true));
            }
        }
        request_ = Request{};
        request_.method = view(msg.method_string());
        request_.path = decodedPath_;
        request_.body = msg.body();
        request_.remoteAddress = peer_;
        request_.query.reserve(query_.size());
        // The views are taken only after query_ is complete: while it grows, a reallocation moves
        // its strings, and views of short ones would dangle.
        for (const auto& [k, v] : query_) request_.query.emplace_back(k, v);
        for (const auto& field : msg) request_.headers.emplace_back(view(field.name_string()), view(field.value()));
    }

    // Answers and closes: what follows in the stream cannot be trusted to be a request.
    void refuse(int status, const char* reason) { send(refusal(status, reason), true); }

    void send(Response r, bool closeAfter) {
        // Kept for onWritten(), which decides by it whether to linger or to wait for the next
        // request.
        closeAfter_ = closeAfter;
        status_ = r.status;
        // The reply is a member because async_write() refers to it until the write completes.
        res_ = {};
        res_.version(11);
        res_.result(static_cast<unsigned>(r.status));
        if (!r.contentType.empty()) res_.set(http::field::content_type, r.contentType);
        for (const auto& [name, value] : r.headers) res_.insert(name, value);
        res_.keep_alive(!closeAfter);
        res_.body() = std::move(r.body);
        // Derives Content-Length from the body, so the body must be in place first.
        res_.prepare_payload();
        phase_ = Phase::Writing;
        // A whole ad image to a phone on a slow line takes its time: a second more for every
        // 32 KiB (4 MiB, the largest, gets two minutes more).
        arm(server_.limits.writeTimeout + std::chrono::milliseconds(res_.body().size() / 32));
        http::async_write(socket_, res_, [self = shared_from_this()](error_code ec, std::size_t) {
            self->onWritten(ec);
        });
    }

    void onWritten(error_code ec) {
        // Comes before the phase check, so a reply cut off by the write deadline or a forced close
        // is still logged and timed.
        if ((server_.accessLine || server_.timing) && !method_.empty()) {
            const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_);
            if (server_.timing) server_.timing(took);
            if (server_.accessLine)
                server_.accessLine(method_ + " " + path_ + " " + std::to_string(status_) + " " +
                                   std::to_string(took.count()) + "us");
        }
        if (phase_ != Phase::Writing) return;
        if (ec) return close();
        if (closeAfter_ || draining_) return linger();
        // The method, body and header views in request_ point into the parser's message, so both
        // are dropped together before the next request is read.
        parser_.reset();
        request_ = Request{};
        awaitRequest();
    }

    // Closing at once could reset the connection while the client still sends, and the reset
    // can destroy the reply before the client reads it: say we are done, read what is still
    // coming for a moment, then close.
    void linger() {
        phase_ = Phase::Lingering;
        error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        // A draining server does not wait for the client; the connection closes straight after the
        // reply.
        if (ec || draining_) return close();
        arm(std::chrono::milliseconds(1000));
        discard();
    }

    void discard() {
        socket_.async_read_some(asio::buffer(sink_), [self = shared_from_this()](error_code ec, std::size_t n) {
            if (self->phase_ != Phase::Lingering) return;
            self->discarded_ += n;
            // Bounded in bytes as well as by the one-second deadline, so a client that goes on
            // sending cannot hold the connection open.
            if (ec || self->discarded_ > 64 * 1024) return self->close();
            self->discard();
        });
    }

    void arm(std::chrono::milliseconds limit) {
        // Each call replaces the deadline before it. The number is compared as well as the error
        // code, because a wait that had expired just before being replaced still reports success.
        const unsigned id = ++deadline_;
        timer_.expires_after(limit);
        timer_.async_wait([self = shared_from_this(), id](error_code ec) {
            if (!ec && id == self->deadline_) self->close();
        });
    }

    HttpServer::Impl& server_;
    Socket socket_;
    Timer timer_;
    const std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> res_;
    Phase phase_ = Phase::Idle;
    bool draining_ = false;
    bool closeAfter_ = false;
    unsigned deadline_ = 0;  // the armed deadline; a timer that fires for an older one is stale
    int status_ = 0;
    Clock::time_point started_;
    std::string method_, path_;  // for the access log, escaped
    std::string decodedPath_;
    std::vector<std::pair<std::string, std::string>> query_;
    Request request_;
    std::array<char, 4096> sink_{};
    std::size_t discarded_ = 0;
};

}  // namespace

Responder::State::~State() {
    // Runs when the last copy of the Responder is gone; the exchange returns true if an answer was
    // given, and then nothing is sent.
    if (answered.exchange(true)) return;
    asio::post(connection->executor(),
               [c = connection] { c->answer(refusal(500, "the request was dropped unanswered")); });
}

void Responder::operator()(Response response) const {
    // The exchange lets exactly one of several racing calls through. The reply is posted, not sent
    // here, because the caller may be on a worker while the connection's state belongs to its
    // loop.
    if (!state_ || state_->answered.exchange(true)) return;
    asio::post(state_->connection->executor(),
               [c = state_->connection, r = std::move(response)]() mutable { c->answer(std::move(r)); });
}

void HttpServer::Impl::accept() {
    // With four loops the sockets go to loops 0, 1, 2, 3, 0 and so on. One accept is pending at a
    // time, and nextContext needs no lock because accept() runs only on contexts[0].
    asio::io_context& target = *contexts[nextContext++ % contexts.size()];
    acceptor->async_accept(target.get_executor(), [this](error_code ec, Socket socket) { onAccept(ec, std::move(socket)); });
}

void HttpServer::Impl::onAccept(error_code ec, Socket socket) {
    if (stopping) return;
    if (ec) {
        // Closing the acceptor or its cancellation ends the pending accept this way, and no new
        // one may follow.
        if (ec == asio::error::operation_aborted) return;
        // Out of descriptors or memory for the moment: try again shortly rather than spin.
        retry->expires_after(std::chrono::milliseconds(50));
        retry->async_wait([this](error_code e) {
            if (!e && !stopping) accept();
        });
        return;
    }
    error_code e;
    // Fails when the client has already gone; the socket is then dropped and accepting goes on.
    const auto remote = socket.remote_endpoint(e);
    if (!e) {
        socket.set_option(tcp::no_delay(true), e);
        std::string peer = addressText(remote.address());
        if (admit(peer)) {
            auto c = std::make_shared<HttpConnection>(*this, std::move(socket), std::move(peer));
            {
                // Registered before start() is posted, so that the drain's live() can find the
                // connection from its first step.
                std::lock_guard lock(registryMutex);
                connections.emplace(c.get(), c);
            }
            asio::post(c->executor(), [c] { c->start(); });
        } else {
            // A short refusal that fits the socket's buffer, written without waiting.
            static const std::string kTooMany = [] {
                const std::string body =
                    protocol::Json::write(protocol::RefusalMessage{"too many connections from this address"});
                return "HTTP/1.1 429 Too Many Requests\r\nContent-Type: " + std::string(protocol::kJsonContentType) +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            }();
            // This runs on the accepting loop, where a blocking write to a slow client would hold
            // up every new connection. The refused socket gets no HttpConnection, so forget() is
            // not called and the count stays as it was.
            socket.non_blocking(true, e);
            socket.write_some(asio::buffer(kTooMany), e);
            socket.shutdown(tcp::socket::shutdown_both, e);
            socket.close(e);
        }
    }
    accept();
}

bool HttpServer::Impl::admit(const std::string& peer) {
    std::lock_guard lock(registryMutex);
    const auto& exempt = limits.uncappedAddresses;
    // The exempt list is matched as exact text, so its entries must be written as addressText()
    // gives them.
    if (limits.maxConnectionsPerAddress == 0 || std::find(exempt.begin(), exempt.end(), peer) != exempt.end())
        return true;
    std::size_t& n = perAddress[peer];
    if (n >= limits.maxConnectionsPerAddress) {
        if (n == 0) perAddress.erase(peer);
        return false;
    }
    ++n;
    return true;
}

void HttpServer::Impl::forget(HttpConnection* c, const std::string& peer) {
    std::lock_guard lock(registryMutex);
    connections.erase(c);
    // An exempt peer was never counted and has no entry here, so a miss is normal.
    if (const auto it = perAddress.find(peer); it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    if (connections.empty()) registryEmptied.notify_all();
}

std::vector<std::shared_ptr<HttpConnection>> HttpServer::Impl::live() const {
    std::lock_guard lock(registryMutex);
    std::vector<std::shared_ptr<HttpConnection>> out;
    out.reserve(connections.size());
    for (const auto& [raw, weak] : connections) {
        // The lock fails for a connection whose destructor is already waiting in forget(). Callers
        // must drop the returned pointers without holding registryMutex, since dropping the last
        // one calls forget(), which takes it.
        if (auto c = weak.lock()) out.push_back(std::move(c));
    }
    return out;
}

HttpServer::HttpServer(HttpLimits limits, Handler handler, AccessLine accessLine, Timing timing)
    : impl_(std::make_unique<Impl>(std::move(limits), std::move(handler), std::move(accessLine), std::move(timing))) {}

HttpServer::~HttpServer() {
    // stop() only asks and does not wait, so run() must have returned before the server is
    // destroyed. The join then lets posted tasks finish while impl_ still exists.
    stop();
    impl_->workers.join();
}

bool HttpServer::bind(const std::string& address, int port) {
    error_code ec;
    tcp::resolver resolver(*impl_->contexts.front());
    const auto found = resolver.resolve(address, std::to_string(port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) return false;
    // Only the first address the name resolves to is tried.
    const tcp::endpoint endpoint = *found.begin();
    auto& acceptor = *impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(tcp::socket::max_listen_connections, ec);
    if (ec) {
        // close() overwrites ec, which is why the failure is returned outright.
        acceptor.close(ec);
        return false;
    }
    // Read back from the socket because with port 0 the system has chosen the number.
    impl_->port = acceptor.local_endpoint(ec).port();
    return !ec;
}

int HttpServer::port() const { return impl_->port; }

bool HttpServer::run() {
    Impl& s = *impl_;
    {
        std::lock_guard lock(s.runMutex);
        // An earlier stop() counts as a normal end and gives true; an acceptor that bind() did not
        // open gives false.
        if (s.stopRequested || !s.acceptor->is_open()) return s.stopRequested;
    }
    asio::post(*s.contexts.front(), [&s] { s.accept(); });
    std::vector<std::thread> loops;
    for (auto& ctx : s.contexts) loops.emplace_back([&ctx] { ctx->run(); });
    {
        std::unique_lock lock(s.runMutex);
        s.stopAsked.wait(lock, [&s] { return s.stopRequested; });
    }

    // The drain: no new connections; idle and slow ones closed; the rest close after their reply.
    s.stopping = true;
    asio::post(*s.contexts.front(), [&s] {
        error_code ec;
        s.acceptor->close(ec);
        s.retry->cancel();
    });
    // drain() touches the connection's state, so it is posted to the connection's own loop.
    for (auto& c : s.live()) asio::post(c->executor(), [c] { c->drain(); });
    {
        std::unique_lock lock(s.registryMutex);
        s.registryEmptied.wait_for(lock, std::chrono::milliseconds(1500), [&s] { return s.connections.empty(); });
    }
    // Whatever is left is a client that does not read its reply.
    for (auto& c : s.live()) asio::post(c->executor(), [c] { c->close(); });
    // With the guards gone a loop returns once it has no work left. An unanswered Responder
    // carries a guard of its own, so the join also waits for it to be called or dropped.
    s.guards.clear();
    for (auto& t : loops) t.join();
    return true;
}

void HttpServer::stop() {
    std::lock_guard lock(impl_->runMutex);
    // Set under the mutex so that run() cannot miss the notification between testing the flag and
    // going to sleep.
    impl_->stopRequested = true;
    impl_->stopAsked.notify_all();
}

void HttpServer::post(std::function<void()> task) { asio::post(impl_->workers, std::move(task)); }

}  // namespace vantrel::server
