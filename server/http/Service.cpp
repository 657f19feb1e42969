#include "server/http/Service.h"

#include "protocol/Json.h"
#include "protocol/Messages.h"
#include "protocol/ScoreMessages.h"
#include "protocol/Wire.h"
#include "server/http/Text.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

namespace vantrel::server {
namespace {

using protocol::Json;
using protocol::JsonError;

// The top lists are cut from the board's leading entries.
static_assert(protocol::kMaxTopN <= Board::kTopCapacity);

// Sent as "application/json; charset=utf-8", not "application/json": the library would gzip the
// latter for clients that accept it, and these bodies are too small to gain from it.
constexpr const char* kJson = protocol::kJsonContentType;

// The library listens with a backlog of 5; a burst of new connections then loses its first
// packets and waits a second for the retransmission. A full-size backlog avoids that.
class HttpServer final : public httplib::Server {
public:
    bool widenBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }
    // False once stop() has closed the listening socket.
    bool listening() const { return svr_sock_ != INVALID_SOCKET; }
};

// A refused request: its status and the reason sent back.
struct Refusal {
    int status;
    std::string reason;
};

template <class R>
void reply(Response& res, int status, const R& record) {
    res.status = status;
    res.body = Json::write(record);
    res.contentType = kJson;
}

void refuse(Response& res, const Refusal& r) { reply(res, r.status, protocol::RefusalMessage{r.reason}); }

// A whole decimal number in [lo, hi]: optional '-', digits, nothing else.
std::optional<std::int64_t> parseWhole(std::string_view s, std::int64_t lo, std::int64_t hi) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// The one value of query parameter `key`: empty when absent; a refusal when repeated.
std::optional<std::string_view> param(const Request& req, const char* key) {
    const auto n = req.count(key);
    if (n == 0) return std::nullopt;
    if (n > 1) throw Refusal{400, std::string("\"") + key + "\" is given more than once"};
    return req.param(key);
}

std::int32_t requiredAppId(const Request& req, const char* key) {
    const auto text = param(req, key);
    if (!text) throw Refusal{400, std::string("\"") + key + "\" is missing"};
    const auto v = parseWhole(*text, INT32_MIN, INT32_MAX);
    if (!v) throw Refusal{400, std::string("\"") + key + "\" is not a whole number"};
    return static_cast<std::int32_t>(*v);
}

bool hasControl(std::string_view s) {
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

// The submission in the body, checked; query values must agree with it.
struct ParsedScore {
    std::string uid;
    std::string username;  // as sent
    std::int32_t score;
};

std::string overTheCeiling(std::int32_t maxScore) { return "\"score\" is over " + std::to_string(maxScore); }

// Why the body's value at `e.key()` does not fit the submission record; `doc` is the body.
std::string fieldFault(const JsonError& e, const Json::Document& doc, std::int32_t maxScore) {
    if (e.key() != protocol::kScoreKey) return "\"" + e.key() + "\" must be a string";
    const Json::Document& score = doc[protocol::kScoreKey];
    // Only whole numbers are out of range; those beyond 64 bits too big to be negative.
    if (e.kind() == JsonError::Kind::OutOfRange)
        return score.is_number_unsigned() ? overTheCeiling(maxScore) : "\"score\" must not be negative";
    if (!score.is_number()) return "\"score\" must be a number";
    // Written with a fraction or an exponent: the record takes whole numbers only, but a value
    // out of bounds is named as such.
    const double value = score.get<double>();
    if (std::isfinite(value) && std::floor(value) == value) {
        if (value < 0) return "\"score\" must not be negative";
        if (value > maxScore) return overTheCeiling(maxScore);
    }
    return "\"score\" must be a whole number";
}

ParsedScore parseSubmission(const Request& req, std::int32_t maxScore) {
    if (!isValidUtf8(req.body)) throw Refusal{400, "the body is not valid UTF-8"};
    Json::Document doc;
    try {
        doc = Json::parse(req.body);
    } catch (const JsonError&) {
        throw Refusal{400, "the body is not JSON"};
    }
    if (!doc.is_object()) throw Refusal{400, "the body is not a JSON object"};
    protocol::SendScore body;
    try {
        body = Json::readDocument<protocol::SendScore>(doc);
    } catch (const JsonError& e) {
        throw Refusal{400, fieldFault(e, doc, maxScore)};
    }

    // Stricter than the record: a uid and a score must be there, and in bounds.
    ParsedScore s{};
    if (!body.uid) throw Refusal{400, "\"uid\" must be a string"};
    s.uid = std::move(*body.uid);
    if (s.uid.empty() || s.uid.size() > protocol::kMaxUidBytes || hasControl(s.uid))
        throw Refusal{400, "\"uid\" must be 1 to " + std::to_string(protocol::kMaxUidBytes) +
                               " bytes without control characters"};
    s.username = body.username.value_or("");
    if (const auto score = doc.find(protocol::kScoreKey); score == doc.end() || score->is_null())
        throw Refusal{400, "\"score\" must be a number"};
    if (body.score < 0) throw Refusal{400, "\"score\" must not be negative"};
    if (body.score > maxScore) throw Refusal{400, overTheCeiling(maxScore)};
    s.score = body.score;

    if (const auto q = param(req, protocol::kUidKey); q && *q != s.uid)
        throw Refusal{400, "\"uid\" in the query differs from the body"};
    if (const auto q = param(req, protocol::kUsernameKey); q && *q != s.username)
        throw Refusal{400, "\"username\" in the query differs from the body"};
    if (const auto q = param(req, protocol::kScoreKey); q && parseWhole(*q, INT64_MIN, INT64_MAX) != s.score)
        throw Refusal{400, "\"score\" in the query differs from the body"};
    return s;
}

bool isApiPath(std::string_view path) { return path.starts_with("/api/") || path.starts_with("/DataService.svc/"); }
bool isConsolePath(std::string_view path) { return path == "/console" || path.starts_with("/console/"); }

// When the current request began, for the access log; set by the pre-routing handler on the
// thread that serves the request.
thread_local std::chrono::steady_clock::time_point requestStart{};

// The glue to cpp-httplib: its request as ours, our reply as its.
Request fromHttplib(const httplib::Request& req) {
    Request r;
    r.method = req.method;
    r.path = req.path;
    r.body = req.body;
    r.remoteAddress = req.remote_addr;
    r.query.reserve(req.params.size());
    for (const auto& [k, v] : req.params) r.query.emplace_back(k, v);
    r.headers.reserve(req.headers.size());
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    return r;
}

void toHttplib(Response&& out, httplib::Response& res) {
    res.status = out.status;
    for (auto& [name, value] : out.headers) res.set_header(name, value);
    res.set_content(std::move(out.body), out.contentType.c_str());
}

// The route's path as the library's pattern (a regular expression), every character literal.
std::string patternOf(const char* path, bool prefix) {
    std::string pattern;
    for (const char* c = path; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '/' && *c != '_' && *c != '-') pattern += '\\';
        pattern += *c;
    }
    if (prefix) pattern += ".*";
    return pattern;
}

}  // namespace

bool sameSecret(std::string_view expected, std::string_view given) {
    unsigned char diff = expected.size() == given.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const char g = i < given.size() ? given[i] : '\0';
        diff |= static_cast<unsigned char>(expected[i] ^ g);
    }
    return diff == 0;
}

Service::Service(ServiceOptions options, Leaderboard& board, Store& store, const AdsCatalog& ads,
                 std::function<void(std::string_view)> accessLog, ServiceParts parts)
    : options_(std::move(options)),
      board_(board),
      store_(store),
      ads_(ads),
      accessLog_(std::move(accessLog)),
      parts_(parts),
      perAddress_(options_.addressRate, options_.addressBurst),
      perUid_(options_.uidRate, options_.uidBurst),
      http_(std::make_unique<HttpServer>()) {
    if (options_.password.empty()) throw std::invalid_argument("the service password is empty");
    const std::size_t threads = std::max<std::size_t>(options_.threads, 2);
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // A console takes pictures; the game's routes keep their own limit (admit()).
    http_->set_payload_max_length(parts_.console ? std::max(options_.maxBody, Console::kMaxBody) : options_.maxBody);
    http_->set_keep_alive_max_count(10000);
    // Headers and body go out in separate writes; without this each small reply waits for the
    // client's delayed acknowledgement.
    http_->set_tcp_nodelay(true);
    http_->set_read_timeout(10);
    http_->set_write_timeout(10);
    routes();
}

Service::~Service() = default;

bool Service::bind() {
    if (options_.port == 0) {
        port_ = http_->bind_to_any_port(options_.bind);
    } else {
        port_ = http_->bind_to_port(options_.bind, options_.port) ? options_.port : 0;
    }
    return port_ > 0 && static_cast<HttpServer&>(*http_).widenBacklog();
}

bool Service::run() {
    {
        std::lock_guard lock(runMutex_);
        if (stopRequested_) return true;
        running_ = true;
    }
    const bool ok = http_->listen_after_bind();
    finished_ = true;
    return ok;
}

void Service::stop() {
    {
        std::lock_guard lock(runMutex_);
        stopRequested_ = true;
        if (!running_) return;
    }
    // The library ignores a stop that comes before its loop has started; ask until the
    // listening socket is closed, then wait for the requests in flight.
    auto& http = static_cast<HttpServer&>(*http_);
    while (!finished_) {
        if (http.listening()) http.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string Service::baseAddress(std::string_view host) const {
    // The Host header is the client's own word; use it only when it looks like a host[:port].
    bool plain = !host.empty() && host.size() <= 255;
    for (char c : host) {
        const auto u = static_cast<unsigned char>(c);
        plain = plain && (std::isalnum(u) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']');
    }
    if (plain) return "http://" + std::string(host);
    return "http://" + options_.bind + ":" + std::to_string(port_);
}

std::string Service::clientAddress(const Request& req) const {
    const auto& proxies = options_.trustedProxies;
    if (std::find(proxies.begin(), proxies.end(), req.remoteAddress) == proxies.end())
        return std::string(req.remoteAddress);
    std::string_view last = req.header("X-Forwarded-For");
    if (const auto comma = last.rfind(','); comma != std::string_view::npos) last.remove_prefix(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    const bool plain = !last.empty() && last.size() <= 45 && std::all_of(last.begin(), last.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':';
    });
    return std::string(plain ? last : req.remoteAddress);
}

const Service::Route Service::kRoutes[] = {
    {"POST", protocol::kSubmitScorePath, false, &Service::submitScore},
    {"GET", protocol::kTopListPath, false, &Service::topList},
    {"GET", protocol::kAdsListPath, false, &Service::adsList},
    {"GET", "/ads/", true, &Service::adImage},
    {"GET", "/healthz", false, &Service::health},
    {"GET", "/metrics", false, &Service::metrics},
    {"GET", "/console", true, &Service::console},
    {"POST", "/console", true, &Service::console},
    {"PUT", "/console", true, &Service::console},
    {"DELETE", "/console", true, &Service::console},
};

bool Service::admit(const Request& req, Response& res) {
    if (!perAddress_.allow(clientAddress(req))) {
        refuse(res, {429, "too many requests from this address"});
        return false;
    }
    if (isApiPath(req.path) && !sameSecret(options_.password, req.header(protocol::kPasswordHeader))) {
        refuse(res, {401, "wrong or missing password"});
        return false;
    }
    // The body is not read yet: its announced length decides (a body sent in chunks is
    // measured once read, in the route's glue).
    if (!isConsolePath(req.path)) {
        const auto length = parseWhole(req.header("Content-Length"), 0, INT64_MAX);
        if (length && static_cast<std::uint64_t>(*length) > options_.maxBody) {
            refuse(res, {413, "the body is too large"});
            return false;
        }
    }
    return true;
}

void Service::submitScore(const Request& req, Response& res) {
    const std::int32_t appId = requiredAppId(req, protocol::kAppIdKey);
    const ParsedScore s = parseSubmission(req, board_.maxScore());
    if (!perUid_.allow(s.uid)) throw Refusal{429, "too many submissions for this uid"};
    Submission sub{appId, s.uid, cleanName(s.username, options_.maxNameChars), s.score};
    try {
        const SubmitResult r = board_.submit(sub);
        protocol::SendScoreResponseMessage message;
        message.status = "OK";
        message.username = sub.username;
        message.best = r.best;
        message.rank = r.rank;
        message.total = r.total;
        reply(res, 200, message);
    } catch (const StoreError&) {
        refuse(res, {503, "the score could not be stored"});
    } catch (const Stopped&) {
        refuse(res, {503, "the server is stopping"});
    }
}

void Service::topList(const Request& req, Response& res) {
    const std::int32_t appId = requiredAppId(req, protocol::kAppIdKey);
    std::int64_t topN = protocol::kTopFive;
    if (const auto text = param(req, protocol::kTopNKey)) {
        const auto v = parseWhole(*text, 1, static_cast<std::int64_t>(protocol::kMaxTopN));
        if (!v) throw Refusal{400, "\"topN\" must be a whole number from 1 to " + std::to_string(protocol::kMaxTopN)};
        topN = *v;
    }
    std::optional<std::int64_t> score;
    if (const auto text = param(req, protocol::kScoreKey)) {
        score = parseWhole(*text, INT64_MIN, INT64_MAX);
        if (!score) throw Refusal{400, "\"score\" must be a whole number"};
    }
    const TopList top = board_.top(appId, static_cast<std::size_t>(topN), score.value_or(0));
    protocol::RankedHighscoreResponseMessage message;
    message.highscore.reserve(top.entries.size());
    for (const TopEntry& e : top.entries) message.highscore.push_back({e.username, e.score});
    // The place of a score only when one was asked about.
    if (score) message.rank = top.rank;
    message.total = top.total;
    reply(res, 200, message);
}

void Service::adsList(const Request& req, Response& res) {
    const std::int32_t appId = requiredAppId(req, protocol::kAdsAppIdKey);
    res.body = ads_.listReply(appId, baseAddress(req.header("Host")));
    res.contentType = kJson;
}

void Service::adImage(const Request& req, Response& res) {
    auto img = ads_.image(req.rest);
    if (!img) return refuse(res, {404, "no such image"});
    res.headers.emplace_back("Cache-Control", "public, max-age=3600");
    res.body = std::move(img->bytes);
    res.contentType = std::move(img->contentType);
}

// The store's write health, not only whether it answers: a load balancer must stop sending
// submissions to a server that cannot keep them.
void Service::health(const Request&, Response& res) {
    const WriteHealth health = board_.writeHealth();
    if (health.ok()) return reply(res, 200, protocol::BaseServerMessage{"OK"});
    refuse(res, {503, health.problem});
}

void Service::metrics(const Request&, Response& res) {
    if (!parts_.metrics) return refuse(res, {404, "no such route"});
    res.body = parts_.metrics->prometheus();
    res.contentType = "text/plain; version=0.0.4; charset=utf-8";
}

void Service::console(const Request& req, Response& res) {
    if (!parts_.console) return refuse(res, {404, "the console is off: the server has no operator password"});
    const auto& proxies = options_.trustedProxies;
    const bool proxied = std::find(proxies.begin(), proxies.end(), req.remoteAddress) != proxies.end();
    const Peer peer{clientAddress(req), proxied && req.header("X-Forwarded-Proto") == "https",
                    baseAddress(req.header("Host"))};
    parts_.console->serve(req, peer, res);
}

void Service::routes() {
    using Handled = httplib::Server::HandlerResponse;

    http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        requestStart = std::chrono::steady_clock::now();
        Response out;
        if (admit(fromHttplib(req), out)) return Handled::Unhandled;
        toHttplib(std::move(out), res);
        return Handled::Handled;
    });

    for (const Route& route : kRoutes) {
        auto serve = [this, &route](const httplib::Request& req, httplib::Response& res) {
            Request in = fromHttplib(req);
            if (route.prefix) in.rest = in.path.substr(std::strlen(route.path));
            Response out;
            try {
                if (in.body.size() > options_.maxBody && !isConsolePath(in.path))
                    throw Refusal{413, "the body is too large"};
                (this->*route.handler)(in, out);
            } catch (const Refusal& r) {
                out = Response{};
                refuse(out, r);
            }
            toHttplib(std::move(out), res);
        };
        const std::string pattern = patternOf(route.path, route.prefix);
        if (std::strcmp(route.method, "POST") == 0) {
            http_->Post(pattern, serve);
        } else if (std::strcmp(route.method, "PUT") == 0) {
            http_->Put(pattern, serve);
        } else if (std::strcmp(route.method, "DELETE") == 0) {
            http_->Delete(pattern, serve);
        } else {
            http_->Get(pattern, serve);
        }
    }

    // Anything without a reply of its own (no such route, a body over the limit, a bad
    // request line) still answers in JSON.
    http_->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return Handled::Unhandled;
            const char* reason = res.status == 404   ? "no such route"
                                 : res.status == 413 ? "the body is too large"
                                                     : "bad request";
            res.set_content(Json::write(protocol::RefusalMessage{reason}), kJson);
            return Handled::Handled;
        }));

    http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Response out;
        refuse(out, {500, "internal error"});
        toHttplib(std::move(out), res);
    });

    if (accessLog_ || parts_.metrics) {
        http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            const auto us = requestStart == std::chrono::steady_clock::time_point{}
                                ? 0
                                : std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - requestStart)
                                      .count();
            requestStart = {};
            if (parts_.metrics) parts_.metrics->countRequest(us);
            if (!accessLog_) return;
            // The query carries names and ids: it stays out of the log.
            accessLog_(req.method + " " + printable(req.path) + " " + std::to_string(res.status) + " " +
                       std::to_string(us) + "us");
        });
    }
}

}  // namespace vantrel::server
