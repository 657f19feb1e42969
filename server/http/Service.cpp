#include "server/http/Service.h"

#include "server/protocol/Records.h"
#include "server/protocol/Text.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace vantrel::server {
namespace {

using protocol::Json;

// Not "application/json": the library would gzip that for clients that accept it, and these
// bodies are too small to gain from it. The charset is what the game expects anyway.
constexpr const char* kJson = "application/json; charset=utf-8";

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

void reply(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), kJson);
}

void refuse(httplib::Response& res, const Refusal& r) { reply(res, r.status, Json{{"error", r.reason}}); }

// A whole decimal number in [lo, hi]: optional '-', digits, nothing else.
std::optional<std::int64_t> parseWhole(std::string_view s, std::int64_t lo, std::int64_t hi) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// The one value of query parameter `key`: empty when absent; a refusal when repeated.
std::optional<std::string> param(const httplib::Request& req, const char* key) {
    const auto n = req.get_param_value_count(key);
    if (n == 0) return std::nullopt;
    if (n > 1) throw Refusal{400, std::string("\"") + key + "\" is given more than once"};
    return req.get_param_value(key);
}

std::int32_t requiredAppId(const httplib::Request& req, const char* key) {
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

ParsedScore parseSubmission(const httplib::Request& req, std::int32_t maxScore) {
    if (!protocol::isValidUtf8(req.body)) throw Refusal{400, "the body is not valid UTF-8"};
    Json body;
    try {
        body = Json::parse(req.body);
    } catch (const Json::exception&) {
        throw Refusal{400, "the body is not JSON"};
    }
    if (!body.is_object()) throw Refusal{400, "the body is not a JSON object"};

    ParsedScore s{};
    const auto uid = body.find("uid");
    if (uid == body.end() || !uid->is_string()) throw Refusal{400, "\"uid\" must be a string"};
    s.uid = uid->get<std::string>();
    if (s.uid.empty() || s.uid.size() > 128 || hasControl(s.uid))
        throw Refusal{400, "\"uid\" must be 1 to 128 bytes without control characters"};

    if (const auto name = body.find("username"); name != body.end() && !name->is_null()) {
        if (!name->is_string()) throw Refusal{400, "\"username\" must be a string"};
        s.username = name->get<std::string>();
    }

    const auto score = body.find("score");
    if (score == body.end() || !score->is_number()) throw Refusal{400, "\"score\" must be a number"};
    double value = 0;
    if (score->is_number_unsigned()) {
        value = static_cast<double>(score->get<std::uint64_t>());
    } else if (score->is_number_integer()) {
        value = static_cast<double>(score->get<std::int64_t>());
    } else {
        value = score->get<double>();
        if (!std::isfinite(value) || std::floor(value) != value)
            throw Refusal{400, "\"score\" must be a whole number"};
    }
    if (value < 0) throw Refusal{400, "\"score\" must not be negative"};
    if (value > maxScore) throw Refusal{400, "\"score\" is over " + std::to_string(maxScore)};
    s.score = static_cast<std::int32_t>(value);

    if (const auto q = param(req, "uid"); q && *q != s.uid)
        throw Refusal{400, "\"uid\" in the query differs from the body"};
    if (const auto q = param(req, "username"); q && *q != s.username)
        throw Refusal{400, "\"username\" in the query differs from the body"};
    if (const auto q = param(req, "score"); q && parseWhole(*q, INT64_MIN, INT64_MAX) != s.score)
        throw Refusal{400, "\"score\" in the query differs from the body"};
    return s;
}

bool isApiPath(const std::string& path) {
    return path.starts_with("/api/") || path.starts_with("/DataService.svc/");
}

// When the current request began, for the access log; set by the pre-routing handler on the
// thread that serves the request.
thread_local std::chrono::steady_clock::time_point requestStart{};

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
                 std::function<void(std::string_view)> accessLog)
    : options_(std::move(options)),
      board_(board),
      store_(store),
      ads_(ads),
      accessLog_(std::move(accessLog)),
      perAddress_(options_.addressRate, options_.addressBurst),
      perUid_(options_.uidRate, options_.uidBurst),
      http_(std::make_unique<HttpServer>()) {
    if (options_.password.empty()) throw std::invalid_argument("the service password is empty");
    const std::size_t threads = std::max<std::size_t>(options_.threads, 2);
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_->set_payload_max_length(options_.maxBody);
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

std::string Service::baseAddress(const std::string& host) const {
    // The Host header is the client's own word; use it only when it looks like a host[:port].
    bool plain = !host.empty() && host.size() <= 255;
    for (char c : host) {
        const auto u = static_cast<unsigned char>(c);
        plain = plain && (std::isalnum(u) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']');
    }
    if (plain) return "http://" + host;
    return "http://" + options_.bind + ":" + std::to_string(port_);
}

std::string Service::clientAddress(const httplib::Request& req) const {
    const auto& proxies = options_.trustedProxies;
    if (std::find(proxies.begin(), proxies.end(), req.remote_addr) == proxies.end()) return req.remote_addr;
    const std::string forwarded = req.get_header_value("X-Forwarded-For");
    std::string_view last = forwarded;
    if (const auto comma = last.rfind(','); comma != std::string_view::npos) last.remove_prefix(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    const bool plain = !last.empty() && last.size() <= 45 && std::all_of(last.begin(), last.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':';
    });
    return plain ? std::string(last) : req.remote_addr;
}

void Service::routes() {
    using httplib::Request;
    using httplib::Response;
    using Handled = httplib::Server::HandlerResponse;

    http_->set_pre_routing_handler([this](const Request& req, Response& res) {
        requestStart = std::chrono::steady_clock::now();
        if (!perAddress_.allow(clientAddress(req))) {
            refuse(res, {429, "too many requests from this address"});
            return Handled::Handled;
        }
        if (isApiPath(req.path) && !sameSecret(options_.password, req.get_header_value("Password"))) {
            refuse(res, {401, "wrong or missing password"});
            return Handled::Handled;
        }
        return Handled::Unhandled;
    });

    // Wraps a handler so that a Refusal becomes its 4xx reply.
    auto guarded = [](auto handler) {
        return [handler](const Request& req, Response& res) {
            try {
                handler(req, res);
            } catch (const Refusal& r) {
                refuse(res, r);
            }
        };
    };

    http_->Post("/api/score/updatescore", guarded([this](const Request& req, Response& res) {
        const std::int32_t appId = requiredAppId(req, "appId");
        const ParsedScore s = parseSubmission(req, board_.maxScore());
        if (!perUid_.allow(s.uid)) throw Refusal{429, "too many submissions for this uid"};
        Submission sub{appId, s.uid, protocol::cleanName(s.username, options_.maxNameChars), s.score};
        try {
            const SubmitResult r = board_.submit(sub);
            reply(res, 200, Json{{"status", "OK"}, {"username", sub.username}, {"best", r.best},
                                 {"rank", r.rank}, {"total", r.total}});
        } catch (const StoreError&) {
            refuse(res, {503, "the score could not be stored"});
        } catch (const Stopped&) {
            refuse(res, {503, "the server is stopping"});
        }
    }));

    http_->Get("/api/score/gethigherscore", guarded([this](const Request& req, Response& res) {
        const std::int32_t appId = requiredAppId(req, "appId");
        std::int64_t topN = 5;
        if (const auto text = param(req, "topN")) {
            const auto v = parseWhole(*text, 1, static_cast<std::int64_t>(Board::kTopCapacity));
            if (!v) throw Refusal{400, "\"topN\" must be a whole number from 1 to 100"};
            topN = *v;
        }
        std::optional<std::int64_t> score;
        if (const auto text = param(req, "score")) {
            score = parseWhole(*text, INT64_MIN, INT64_MAX);
            if (!score) throw Refusal{400, "\"score\" must be a whole number"};
        }
        const TopList top = board_.top(appId, static_cast<std::size_t>(topN), score.value_or(0));
        protocol::HighscoreResponseMessage message;
        for (const TopEntry& e : top.entries) message.highscore.push_back({e.username, e.score});
        message.rank = top.rank;
        message.total = top.total;
        Json body = message;
        if (!score) body.erase("rank");
        reply(res, 200, body);
    }));

    http_->Get("/DataService.svc/json/GetAdsList", guarded([this](const Request& req, Response& res) {
        const std::int32_t appId = requiredAppId(req, "AppId");
        res.set_content(ads_.listReply(appId, baseAddress(req.get_header_value("Host"))), kJson);
    }));

    http_->Get(R"(/ads/(.*))", [this](const Request& req, Response& res) {
        auto img = ads_.image(req.matches[1].str());
        if (!img) return refuse(res, {404, "no such image"});
        res.set_header("Cache-Control", "public, max-age=3600");
        res.set_content(std::move(img->bytes), img->contentType.c_str());
    });

    // The store's write health, not only whether it answers: a load balancer must stop sending
    // submissions to a server that cannot keep them.
    http_->Get("/healthz", [this](const Request&, Response& res) {
        const WriteHealth health = board_.writeHealth();
        if (health.ok()) return reply(res, 200, Json{{"status", "OK"}});
        refuse(res, {503, health.problem});
    });

    // Anything without a reply of its own (no such route, a body over the limit, a bad
    // request line) still answers in JSON.
    http_->set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
        if (!res.body.empty()) return Handled::Unhandled;
        const char* reason = res.status == 404   ? "no such route"
                             : res.status == 413 ? "the body is too large"
                                                 : "bad request";
        res.set_content(Json{{"error", reason}}.dump(), kJson);
        return Handled::Handled;
    }));

    http_->set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
        refuse(res, {500, "internal error"});
    });

    if (accessLog_) {
        http_->set_logger([this](const Request& req, const Response& res) {
            const auto us = requestStart == std::chrono::steady_clock::time_point{}
                                ? 0
                                : std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - requestStart)
                                      .count();
            requestStart = {};
            // The query carries names and ids: it stays out of the log.
            accessLog_(req.method + " " + protocol::printable(req.path) + " " +
                       std::to_string(res.status) + " " + std::to_string(us) + "us");
        });
    }
}

}  // namespace vantrel::server
