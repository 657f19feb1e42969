/*
 * Answers the server's HTTP requests: score and replay submissions, top lists, ads, health,
 * metrics and the operator console. HttpServer hands a request to serve(), which checks the
 * address's rate and, on API paths, the password, then finds the route and calls its handler
 * directly or on a worker. Handlers and their helpers throw Refusal to stop early, and call()
 * turns it into a JSON reply. Submissions return before their answer exists: the board or the
 * verifiers call back later with a copy of the Responder. Those callbacks run outside call(), so
 * they must reply with a refusal and not throw one.
 */
#include "server/http/Service.h"

#include "protocol/Json.h"
#include "protocol/Messages.h"
#include "protocol/ScoreMessages.h"
#include "protocol/Wire.h"
#include "server/http/Text.h"
#include "server/verify/ReplayHeader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

namespace vantrel::server {
namespace {

using protocol::Json;
using protocol::JsonError;

// The top lists are cut from the board's leading entries.
static_assert(protocol::kMaxTopN <= Board::kTopCapacity);

constexpr const char* kJson = protocol::kJsonContentType;

// A refused request: its status and the reason sent back.
struct Refusal {
    int status;
    std::string reason;
};

// Every JSON answer built from a protocol record goes through here, refusals included, so status,
// body and content type are set together.
template <class R>
Response jsonReply(int status, const R& record) {
    Response res;
    res.status = status;
    res.body = Json::write(record);
    res.contentType = kJson;
    return res;
}

Response refusal(const Refusal& r) { return jsonReply(r.status, protocol::RefusalMessage{r.reason}); }

// A whole decimal number in [lo, hi]: optional '-', digits, nothing else.
std::optional<std::int64_t> parseWhole(std::string_view s, std::int64_t lo, std::int64_t hi) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Checking that `end` reached the last character is what refuses trailing text: "12a" parses
    // as 12 but stops at 'a'. A number beyond 64 bits sets `ec`, and "+5" fails because from_chars
    // takes no plus sign.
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
    // Parsed in 64 bits with 32-bit bounds, so 2147483648 is refused here and not wrapped by the
    // cast below.
    const auto v = parseWhole(*text, INT32_MIN, INT32_MAX);
    if (!v) throw Refusal{400, std::string("\"") + key + "\" is not a whole number"};
    return static_cast<std::int32_t>(*v);
}

bool hasControl(std::string_view s) {
    for (char c : s) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // count as below 0x20; the cast keeps such names and uids acceptable.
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
    // The score is the one field with several ways to be wrong; a mismatch under another key is
    // reported as a value that should have been a string.
    if (e.key() != protocol::kScoreKey) return "\"" + e.key() + "\" must be a string";
    const Json::Document& score = doc[protocol::kScoreKey];
    // Only whole numbers are out of range; those beyond 64 bits too big to be negative.
    if (e.kind() == JsonError::Kind::OutOfRange)
        return score.is_number_unsigned() ? overTheCeiling(maxScore) : "\"score\" must not be negative";
    if (!score.is_number()) return "\"score\" must be a number";
    // Written with a fraction or an exponent: the record takes whole numbers only, but a value
    // out of bounds is named as such.
    const double value = score.get<double>();
    // With a ceiling of 1000, -2.0 is reported as negative and 5e3 as over the ceiling, while 1.5
    // and 7.0 both fall through to the last message: one is not whole, the other is in bounds but
    // not written as a whole number.
    if (std::isfinite(value) && std::floor(value) == value) {
        if (value < 0) return "\"score\" must not be negative";
        if (value > maxScore) return overTheCeiling(maxScore);
    }
    return "\"score\" must be a whole number";
}

// Checks run from the outside in: encoding, JSON syntax, object, field types, bounds, and last the
// query. The first failure is the one reported. The username stays as sent, because the query's
// copy is compared with it before submitScore() cleans it.
ParsedScore parseSubmission(const Request& req, std::int32_t maxScore) {
    if (!isValidUtf8(req.body)) throw Refusal{400, "the body is not valid UTF-8"};
    Json::Document doc;
    try {
        // A key given twice could mean one thing to a proxy or a log reader and another here.
        doc = Json::parse(req.body, Json::Keys::Unique);
    } catch (const JsonError& e) {
        if (e.kind() == JsonError::Kind::RepeatedKey) throw Refusal{400, "the body repeats the key \"" + e.key() + "\""};
        throw Refusal{400, "the body is not JSON"};
    }
    // An array, string or number is valid JSON too, and fieldFault() looks the score up by key, so
    // only an object may go further.
    if (!doc.is_object()) throw Refusal{400, "the body is not a JSON object"};
    protocol::SendScore body;
    try {
        body = Json::readDocument<protocol::SendScore>(doc);
    } catch (const JsonError& e) {
        throw Refusal{400, fieldFault(e, doc, maxScore)};
    }

    // Stricter than the record: a uid and a score must be there, and in bounds.
    ParsedScore s{};
    // The record's uid is optional, so a missing one gets past readDocument() and has to be caught
    // here, before it is dereferenced.
    if (!body.uid) throw Refusal{400, "\"uid\" must be a string"};
    s.uid = std::move(*body.uid);
    if (s.uid.empty() || s.uid.size() > protocol::kMaxUidBytes || hasControl(s.uid))
        throw Refusal{400, "\"uid\" must be 1 to " + std::to_string(protocol::kMaxUidBytes) +
                               " bytes without control characters"};
    s.username = body.username.value_or("");
    // body.score is a plain number with no way to say "absent", so the document itself is asked
    // whether the key was there and not null.
    if (const auto score = doc.find(protocol::kScoreKey); score == doc.end() || score->is_null())
        throw Refusal{400, "\"score\" must be a number"};
    if (body.score < 0) throw Refusal{400, "\"score\" must not be negative"};
    if (body.score > maxScore) throw Refusal{400, overTheCeiling(maxScore)};
    s.score = body.score;

    // The query may leave these values out, but one that is given must match. A query score is
    // compared as a number, so "007" agrees with 7, while text that is no whole number parses to
    // nullopt, which differs from every score.
    if (const auto q = param(req, protocol::kUidKey); q && *q != s.uid)
        throw Refusal{400, "\"uid\" in the query differs from the body"};
    if (const auto q = param(req, protocol::kUsernameKey); q && *q != s.username)
        throw Refusal{400, "\"username\" in the query differs from the body"};
    if (const auto q = param(req, protocol::kScoreKey); q && parseWhole(*q, INT64_MIN, INT64_MAX) != s.score)
        throw Refusal{400, "\"score\" in the query differs from the body"};
    return s;
}

// A uid from the query, checked as a submission's.
std::string requiredUid(const Request& req) {
    const auto uid = param(req, protocol::kUidKey);
    if (!uid) throw Refusal{400, "\"uid\" is missing"};
    if (uid->empty() || uid->size() > protocol::kMaxUidBytes || hasControl(*uid))
        throw Refusal{400, "\"uid\" must be 1 to " + std::to_string(protocol::kMaxUidBytes) +
                               " bytes without control characters"};
    return std::string(*uid);
}

// The refusal a replay earns before any check: one no verifier could pass.
ReplayHeader readReplayHead(std::string_view body, std::int32_t maxScore) {
    // The header's score is only a claim at this point. It serves to turn hopeless replays away
    // cheaply; submitReplay() compares it with the played score later.
    ReplayHeader head;
    try {
        head = ReplayHeader::read(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
                                  protocol::kMaxReplaySteps);
    } catch (const ReplayHeaderError& e) {
        // An over-long replay is well formed but not accepted, hence 422; other header errors mean
        // the body could not be read as a replay, hence 400.
        if (e.kind() == ReplayHeaderError::Kind::OverLong) throw Refusal{422, e.what()};
        throw Refusal{400, std::string("not a replay: ") + e.what()};
    }
    if (head.unranked) throw Refusal{422, "unranked: the tuning panel changed the rules of this run"};
    if (head.score > maxScore) throw Refusal{422, overTheCeiling(maxScore)};
    return head;
}

void requirePlayable(const ReplayHeader& head, const VerifierInfo& verifier) {
    // Format and game version must both equal the verifier's. The reply names both sides, so a
    // player can tell which build the server checks.
    if (head.format != verifier.format || head.gameVersion != verifier.gameVersion)
        throw Refusal{422, "a replay of format " + std::to_string(head.format) + " from vantrel " + head.gameVersion +
                               "; this server checks format " + std::to_string(verifier.format) + " from vantrel " +
                               verifier.gameVersion};
}

// `name` is the cleaned name and not the one sent, so the client sees what the board was given.
// The same reply serves plain scores, verified replays and replays that do not beat the standing
// best.
protocol::SendScoreResponseMessage scoreReply(const std::string& name, const SubmitResult& r) {
    protocol::SendScoreResponseMessage message;
    message.status = "OK";
    message.username = name;
    message.best = r.best;
    message.rank = r.rank;
    message.total = r.total;
    return message;
}

// The answer to a submission whose batch failed.
Response commitFailure(const std::exception_ptr& error) {
    // The batch's error arrives as an exception_ptr, whose type can only be told apart by
    // rethrowing it. Store trouble and shutdown are temporary and give 503; anything else gives
    // 500 without its details.
    try {
        std::rethrow_exception(error);
    } catch (const StoreError&) {
        return refusal({503, "the score could not be stored"});
    } catch (const Stopped&) {
        return refusal({503, "the server is stopping"});
    } catch (...) {
        return refusal({500, "internal error"});
    }
}

// serve() asks for the password on these prefixes alone. A new route that needs it must sit under
// one of them.
bool isApiPath(std::string_view path) { return path.starts_with("/api/") || path.starts_with("/DataService.svc/"); }

}  // namespace

// Compares without stopping at the first difference, so the time taken does not tell how many
// leading characters were right. Differences gather in `diff`: for "abc" against "abd" the last
// XOR leaves a bit set, and for "abc" against "abcd" the unequal lengths set it before the loop
// starts.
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
      replaysPerUid_(options_.uidRate, options_.uidBurst) {
    // sameSecret() finds two empty strings equal, so an empty password would let in a request that
    // sends an empty one.
    if (options_.password.empty()) throw std::invalid_argument("the service password is empty");
    HttpLimits limits;
    limits.headerTimeout = std::chrono::milliseconds(options_.headerTimeoutMs);
    limits.bodyTimeout = std::chrono::milliseconds(options_.bodyTimeoutMs);
    limits.idleTimeout = std::chrono::milliseconds(options_.idleTimeoutMs);
    // The largest body is a console's picture or a replay; each request gets its route's
    // (bodyLimit()).
    limits.maxBody = std::max(options_.maxBody, protocol::kMaxReplayBytes);
    // limits.maxBody has to be at least as large as anything bodyLimit() returns, so the console's
    // limit counts only when there is a console.
    if (parts_.console) limits.maxBody = std::max(limits.maxBody, Console::kMaxBody);
    limits.bodyLimit = [this](std::string_view method, std::string_view path) { return bodyLimit(method, path); };
    limits.maxConnectionsPerAddress = options_.maxConnectionsPerAddress;
    limits.uncappedAddresses = options_.trustedProxies;
    limits.ioThreads = std::max<std::size_t>(options_.ioThreads, 1);
    // A configured count of 0 becomes 1; without a worker, the routes that may wait and the posted
    // batch answers would have no thread to run on.
    limits.workers = std::max<std::size_t>(options_.threads, 1);
    HttpServer::Timing timing;
    // Without metrics `timing` stays empty. With them the pointer is captured as it is, so the
    // Metrics object must outlive the HTTP server.
    if (parts_.metrics) timing = [m = parts_.metrics](std::chrono::microseconds took) { m->countRequest(took.count()); };
    // The callbacks given to the server hold `this`, so the Service must stay at one address for
    // as long as http_ lives.
    http_ = std::make_unique<HttpServer>(
        limits, [this](const Request& req, Responder reply) { serve(req, std::move(reply)); }, accessLog_,
        std::move(timing));
    // A committed batch's answers go out from one worker, so the writer wakes one thread per
    // batch instead of every submitter.
    board_.deliverCompletionsWith([http = http_.get()](std::function<void()> answers) { http->post(std::move(answers)); });
}

Service::~Service() {
    // The board's hook holds a bare pointer to the HTTP server, so it is cleared first; otherwise
    // a batch committed during teardown could post to a server that is gone.
    board_.deliverCompletionsWith({});
    stop();
}

bool Service::bind() {
    if (!http_->bind(options_.bind, options_.port)) return false;
    // Read back from the server and not from the options, since baseAddress() falls back on this
    // port. It is set only once bind() has succeeded.
    port_ = http_->port();
    return true;
}

bool Service::run() { return http_->run(); }

void Service::stop() { http_->stop(); }

// An exact text match on the peer's address. Forwarded headers count only when this holds, as any
// client can send them.
bool Service::fromTrustedProxy(const Request& req) const {
    const auto& proxies = options_.trustedProxies;
    return std::find(proxies.begin(), proxies.end(), req.remoteAddress) != proxies.end();
}

// Builds the address clients are told to use, for ad links and the console. The host comes from a
// trusted proxy's X-Forwarded-Host, else from the Host header, else from the bound address and
// port; a value that is no host[:port] is passed over at each step.
std::string Service::baseAddress(const Request& req) const {
    std::string_view scheme = "http";
    // The Host header is the client's own word; use it only when it is a host[:port].
    std::string_view host = req.header("Host");
    // A TLS proxy in front: the game reached it, not us, and perhaps over https.
    if (fromTrustedProxy(req)) {
        const std::string_view proto = req.header("X-Forwarded-Proto");
        if (proto == "https" || proto == "http") scheme = proto;
        if (const std::string_view forwarded = req.header("X-Forwarded-Host"); isHostAndPort(forwarded))
            host = forwarded;
    }
    if (isHostAndPort(host)) return std::string(scheme) + "://" + std::string(host);
    return std::string(scheme) + "://" + options_.bind + ":" + std::to_string(port_);
}

std::string Service::clientAddress(const Request& req) const {
    // Without a trusted proxy the header is ignored, or a client could choose a new address per
    // request and escape the per-address rate.
    if (!fromTrustedProxy(req)) return std::string(req.remoteAddress);
    std::string_view last = req.header("X-Forwarded-For");
    // Proxies append to the list, so the last entry is the one the nearest proxy wrote; from "a,
    // b" this keeps " b" and the loops trim the space. Earlier entries may come from the client.
    if (const auto comma = last.rfind(','); comma != std::string_view::npos) last.remove_prefix(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    // The entry becomes a rate limiter key, so it must be short and made of address characters
    // only. Anything else falls back to the proxy's own address, whose bucket is then shared by
    // all such requests.
    const bool plain = !last.empty() && last.size() <= 45 && std::all_of(last.begin(), last.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':';
    });
    return std::string(plain ? last : req.remoteAddress);
}

// Tried from top to bottom, and the first match wins. A method that does not fit skips the entry,
// so a known path with the wrong method ends in 404. Handlers not marked as waiting run on the
// thread that called serve() and must not block it.
const Service::Route Service::kRoutes[] = {
    {"POST", protocol::kSubmitScorePath, false, false, &Service::submitScore},
    {"POST", protocol::kReplayPath, false, false, &Service::submitReplay},
    {"GET", protocol::kTopListPath, false, false, &Service::topList},
    {"GET", protocol::kAdsListPath, false, false, &Service::adsList},
    {"GET", "/ads/", true, true, &Service::adImage},
    {"GET", "/healthz", false, true, &Service::health},
    {"GET", "/metrics", false, false, &Service::metrics},
    // The console's pages are files and its API reads the database: all on a worker.
    {"GET", "/console", true, true, &Service::console},
    {"POST", "/console", true, true, &Service::console},
    {"PUT", "/console", true, true, &Service::console},
    {"DELETE", "/console", true, true, &Service::console},
};

void Service::serve(const Request& req, Responder reply) {
    try {
        // The rate comes before the password, so wrong guesses use up the address's tokens as
        // well.
        if (!perAddress_.allow(clientAddress(req))) throw Refusal{429, "too many requests from this address"};
        if (isApiPath(req.path) && !sameSecret(options_.password, req.header(protocol::kPasswordHeader)))
            throw Refusal{401, "wrong or missing password"};
    } catch (const Refusal& r) {
        return reply(refusal(r));
    }
    for (const Route& route : kRoutes) {
        if (req.method != route.method) continue;
        if (route.prefix ? !req.path.starts_with(route.path) : req.path != route.path) continue;
        // An exact route that does not wait needs neither a copy of the request nor a worker, so
        // it is called on the spot.
        if (!route.mayWait && !route.prefix) return call(route.handler, req, reply);
        const auto run = [this, &req, reply, &route] {
            // The request is const and `rest` has to be set, so the handler gets a copy. The copy
            // ends with this lambda; a handler that answers later has to capture its own values.
            Request below = req;
            // For the prefix "/ads/" and the path "/ads/a.png", `rest` is "a.png".
            if (route.prefix) below.rest = req.path.substr(std::strlen(route.path));
            try {
                call(route.handler, below, reply);
            } catch (...) {
                // Refusals were already answered in call(); this covers other exceptions, so that
                // one thrown on a worker still gives the client an answer.
                reply(refusal({500, "internal error"}));
            }
        };
        if (!route.mayWait) return run();
        // The request's views stay valid until it is answered, and the worker's call answers it.
        return http_->post(run);
    }
    reply(refusal({404, "no such route"}));
}

void Service::call(Handler handler, const Request& req, const Responder& reply) {
    try {
        (this->*handler)(req, reply);
    } catch (const Refusal& r) {
        reply(refusal(r));
    }
}

// A missing or malformed id is a 400, a well-formed one this server does not list a 404.
// Submissions and top lists both pass here before they touch the board.
std::int32_t Service::servedAppId(const Request& req) const {
    const std::int32_t appId = requiredAppId(req, protocol::kAppIdKey);
    const auto& apps = options_.apps;
    if (std::find(apps.begin(), apps.end(), appId) == apps.end()) throw Refusal{404, "no such app"};
    return appId;
}

void Service::submitScore(const Request& req, Responder reply) {
    const std::int32_t appId = servedAppId(req);
    const ParsedScore s = parseSubmission(req, board_.maxScore());
    // Asked after parsing, so a malformed body costs the uid no token. The address has paid for
    // the request in serve() either way.
    if (!perUid_.allow(s.uid)) throw Refusal{429, "too many submissions for this uid"};
    Submission sub{appId, s.uid, cleanName(s.username, options_.maxNameChars), s.score};
    // Copied before `sub` is moved into the board, because the callback still needs the name for
    // its reply.
    std::string name = sub.username;
    try {
        // The worker goes back to the pool; the answer comes with the batch's commit.
        board_.submit(std::move(sub), [reply, name = std::move(name)](const SubmitOutcome& outcome) {
            // Failure has two ways in: submit() throws Stopped at once when it takes no more work,
            // while a batch that fails later reports through outcome.error.
            if (outcome.error) return reply(commitFailure(outcome.error));
            reply(jsonReply(200, scoreReply(name, outcome.result)));
        });
    } catch (const Stopped&) {
        throw Refusal{503, "the server is stopping"};
    }
}

// Cheap checks come first and the costly one last: query, header, version, standing best, rate,
// and only then the verifier's queue. The score reaches the board after the replay has been played
// and its claim confirmed.
void Service::submitReplay(const Request& req, Responder reply) {
    const std::int32_t appId = servedAppId(req);
    const std::string uid = requiredUid(req);
    const std::string_view username = param(req, protocol::kUsernameKey).value_or("");
    if (!isValidUtf8(username)) throw Refusal{400, "\"username\" is not valid UTF-8"};
    const ReplayHeader head = readReplayHead(req.body, board_.maxScore());
    // Comes after the header check, so a broken replay gets its own error even on a server without
    // verifiers.
    if (!parts_.verifiers) throw Refusal{503, "this server checks no replays"};
    requirePlayable(head, parts_.verifiers->info());
    std::string name = cleanName(username, options_.maxNameChars);
    // A run that cannot raise the verified best is not worth a check: the best as it stands.
    if (const auto standing = board_.verifiedResult(appId, uid); standing && head.score <= standing->best)
        return reply(jsonReply(200, scoreReply(name, *standing)));
    // A limiter apart from perUid_, with the same rate and burst, so replays and plain scores do
    // not use up each other's tokens. Replays answered above with the standing best take none.
    if (!replaysPerUid_.allow(uid)) throw Refusal{429, "too many replays for this uid"};

    std::vector<std::uint8_t> bytes(req.body.begin(), req.body.end());
    // readReplayHead() has held the score to maxScore, itself a 32-bit value, so the cast cannot
    // overflow upwards.
    const auto claimed = static_cast<std::int32_t>(head.score);
    const bool queued = parts_.verifiers->submit(
        std::move(bytes), [this, reply, appId, uid, name = std::move(name), claimed](const Verdict& verdict) {
            // Only Scored goes on to the board. Refused and OverLimit are the replay's doing and
            // give 422; Failed means the check itself did not finish, so 503 leaves the client
            // free to try again.
            switch (verdict.kind) {
                case Verdict::Kind::Scored:
                    break;
                case Verdict::Kind::Refused:
                    return reply(refusal({422, "the replay was refused: " + verdict.reason}));
                case Verdict::Kind::OverLimit:
                    return reply(refusal({422, verdict.reason}));
                case Verdict::Kind::Failed:
                    return reply(refusal({503, "the replay could not be checked"}));
            }
            // The ceiling and the standing best were checked against the claim, so they hold for
            // the played score only if the two are equal. A header claiming 1200 for a run that
            // plays to 1150 is refused, not corrected.
            if (verdict.score != claimed)
                return reply(refusal({422, "the replay plays to " + std::to_string(verdict.score) + " points, not the " +
                                               std::to_string(claimed) + " it claims"}));
            Submission sub{appId, uid, name, verdict.score};
            // Marks the score as checked; a submission from submitScore() leaves this flag at its
            // default.
            sub.verified = true;
            try {
                board_.submit(std::move(sub), [reply, name](const SubmitOutcome& outcome) {
                    if (outcome.error) return reply(commitFailure(outcome.error));
                    reply(jsonReply(200, scoreReply(name, outcome.result)));
                });
            } catch (const Stopped&) {
                // Replied and not thrown, as in submitScore(): this runs from the verifiers'
                // callback, where call() is no longer around to catch a Refusal.
                reply(refusal({503, "the server is stopping"}));
            }
        });
    // A false result means the queue took nothing, so the answer has to come from here.
    // Retry-After asks the client to wait one second.
    if (!queued) {
        Response busy = refusal({503, "the replay checks are full; try again later"});
        busy.headers.emplace_back("Retry-After", "1");
        reply(std::move(busy));
    }
}

void Service::topList(const Request& req, Responder reply) {
    const std::int32_t appId = servedAppId(req);
    // The default when topN is absent. A value outside 1 to kMaxTopN is refused rather than
    // clamped, which keeps the request within the entries the board holds ready.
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
    // The board needs some score even when none was asked about, so 0 stands in; the rank it
    // yields is then left out of the reply.
    const TopList top = board_.top(appId, static_cast<std::size_t>(topN), score.value_or(0));
    protocol::RankedHighscoreResponseMessage message;
    message.highscore.reserve(top.entries.size());
    for (const TopEntry& e : top.entries) message.highscore.push_back({e.username, e.score});
    // The place of a score only when one was asked about.
    if (score) message.rank = top.rank;
    message.total = top.total;
    reply(jsonReply(200, message));
}

void Service::adsList(const Request& req, Responder reply) {
    // The ads file's own app ids: any other gets an empty list, as the game's reader expects.
    const std::int32_t appId = requiredAppId(req, protocol::kAdsAppIdKey);
    Response res;
    // baseAddress() depends on the request, so two clients that reach the server by different
    // hosts can get different links for the same ads.
    res.body = ads_.listReply(appId, baseAddress(req));
    res.contentType = kJson;
    reply(std::move(res));
}

void Service::adImage(const Request& req, Responder reply) {
    auto img = ads_.image(req.rest);
    // `rest` is whatever followed "/ads/", and the catalog decides whether it names an image.
    if (!img) throw Refusal{404, "no such image"};
    Response res;
    res.headers.emplace_back("Cache-Control", "public, max-age=3600");
    res.body = std::move(img->bytes);
    res.contentType = std::move(img->contentType);
    reply(std::move(res));
}

// The store's write health, not only whether it answers: a load balancer must stop sending
// submissions to a server that cannot keep them.
void Service::health(const Request&, Responder reply) {
    const WriteHealth health = board_.writeHealth();
    if (!health.ok()) throw Refusal{503, health.problem};
    reply(jsonReply(200, protocol::BaseServerMessage{"OK"}));
}

void Service::metrics(const Request&, Responder reply) {
    // Without metrics the answer is the same as for an unknown path.
    if (!parts_.metrics) throw Refusal{404, "no such route"};
    Response res;
    res.body = parts_.metrics->prometheus();
    res.contentType = "text/plain; version=0.0.4; charset=utf-8";
    reply(std::move(res));
}

void Service::console(const Request& req, Responder reply) {
    if (!parts_.console) throw Refusal{404, "the console is off: the server has no operator password"};
    const bool proxied = fromTrustedProxy(req);
    // The https flag counts only from a trusted proxy; on a direct connection the header is the
    // client's own claim and the flag stays false.
    const Peer peer{clientAddress(req), proxied && req.header("X-Forwarded-Proto") == "https", baseAddress(req)};
    // A moderation answers once the writer has committed it, from another thread.
    parts_.console->serve(req, peer, [reply](Response res) { reply(std::move(res)); });
}

// The HTTP server asks this for each request's limit. The console's larger limit holds for the
// image upload alone, and only while a console exists; routes not named here get options_.maxBody.
std::size_t Service::bodyLimit(std::string_view method, std::string_view path) const {
    if (parts_.console && method == "PUT" && path == "/console/api/ads/image") return Console::kMaxBody;
    if (method == "POST" && path == protocol::kReplayPath) return protocol::kMaxReplayBytes;
    return options_.maxBody;
}

}  // namespace vantrel::server
