/*
 * Answers requests under /console/: serve() sorts each into the redirect, the JSON API or a page
 * file, and adds the common headers before the answer goes out. An API request travels as a Call:
 * api() checks the session cookie and, for anything but a GET, the token, then picks a handler
 * that fills the response or throws a Failure, which becomes a JSON error. Moderation differs: the
 * board does the work and a callback answers later. Changes to ads run inside serve() and write
 * their audit entry once the catalogue has returned the old and new state.
 */
#include "server/http/Console.h"

#include "protocol/Wire.h"
#include "server/http/AdImage.h"
#include "server/http/Service.h"
#include "server/http/Text.h"
#include "server/store/Moderation.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>

namespace vantrel::server {
namespace {

using Json = nlohmann::ordered_json;

// The final slash matters: "/console/api" does not match, goes to staticFile() as a page named
// "api" and gets a 404 for having no listed extension.
constexpr std::string_view kApi = "/console/api/";
constexpr std::size_t kMaxPage = 200;

// A request the console refuses: its status and why.
struct Failure {
    int status;
    std::string reason;
};

// dump() by default throws on a string that is not valid UTF-8; the replace handler writes a
// substitute character instead, so one bad stored name cannot spoil a whole answer.
std::string text(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Leaves the headers alone, so a cookie added before the call stays in the answer.
void reply(Response& res, int status, const Json& body) {
    res.status = status;
    res.body = text(body);
    res.contentType = protocol::kJsonContentType;
}

// A whole number in [lo, hi] from query key `key`, or `fallback` when it is not given.
std::int64_t number(const Request& req, const char* key, std::int64_t fallback, std::int64_t lo, std::int64_t hi) {
    // A repeated key is refused rather than settled by picking one of its values.
    if (req.count(key) > 1) throw Failure{400, std::string("\"") + key + "\" is given more than once"};
    const auto given = req.param(key);
    if (!given) return fallback;
    std::int64_t v = 0;
    // from_chars skips no spaces and stops at the first character that is no digit, so the end has
    // to be compared too: "50x" reads as 50 but stops before the x and is refused. A value too big
    // for 64 bits comes back through `ec`.
    const auto [end, ec] = std::from_chars(given->data(), given->data() + given->size(), v);
    if (given->empty() || ec != std::errc() || end != given->data() + given->size() || v < lo || v > hi)
        throw Failure{400, std::string("\"") + key + "\" must be a whole number from " + std::to_string(lo) + " to " +
                               std::to_string(hi)};
    return v;
}

// Keeps "not given" apart from app 0. The fallback of 0 is never used, since the key is known to
// be there.
std::optional<std::int32_t> optionalApp(const Request& req) {
    if (!req.param("app")) return std::nullopt;
    return static_cast<std::int32_t>(number(req, "app", 0, INT32_MIN, INT32_MAX));
}

Json parseBody(const Request& req) {
    if (!isValidUtf8(req.body)) throw Failure{400, "the body is not valid UTF-8"};
    // With exceptions off, malformed text gives a discarded value, which is not an object either,
    // so the one check below refuses both broken JSON and, say, a bare array.
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) throw Failure{400, "the body must be a JSON object"};
    return body;
}

// The value of cookie `name` in a Cookie header, empty when it is not there.
std::string_view cookie(std::string_view header, std::string_view name) {
    // Walks the parts between semicolons, and the first match wins. In "a=1; vantrel_console=ab"
    // the second part loses its leading space and gives "ab". The result is a view into `header`,
    // so it must be copied if it is to outlive it.
    while (!header.empty()) {
        const auto end = header.find(';');
        std::string_view part = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        // Testing for '=' right after the name keeps a cookie called "vantrel_console2" from
        // matching; the size test comes first so that the index is in range.
        if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
            return part.substr(name.size() + 1);
    }
    return {};
}

std::string checkedUid(std::string_view uid) {
    bool control = false;
    // The cast is needed where char is signed: the bytes of a multi-byte UTF-8 character would be
    // negative there and count as control characters.
    for (char c : uid) control |= static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (uid.empty() || uid.size() > protocol::kMaxUidBytes || control || !isValidUtf8(uid))
        throw Failure{400, "a uid is 1 to " + std::to_string(protocol::kMaxUidBytes) +
                               " bytes of UTF-8 without control characters"};
    return std::string(uid);
}

Json auditJson(const AuditEntry& e) {
    const auto parsed = [](const std::string& s) {
        // The states before and after are kept as text. They are parsed back so that they nest as
        // JSON in the answer; text that does not parse is given as a plain string.
        Json j = Json::parse(s, nullptr, false);
        return j.is_discarded() ? Json(s) : j;
    };
    return {{"id", e.id}, {"at", e.at}, {"who", e.who}, {"action", e.action}, {"subject", e.subject},
            {"before", parsed(e.before)}, {"after", parsed(e.after)}};
}

// `Content` is passed on as it is kept, while `image` is an address a page can load: "/a.png" gets
// `base` put in front, and content without a leading slash stays the same.
Json adJson(const AdsCatalog::Entry& e, std::string_view base) {
    const std::string content = e.ad.Content.value_or("");
    return {{"appId", e.appId},
            {"index", e.index},
            {"AdName", e.ad.AdName.value_or("")},
            {"AdType", e.ad.AdType.value_or("")},
            {"Content", content},
            {"image", content.starts_with('/') ? std::string(base) + content : content},
            {"LinkUrl", e.ad.LinkUrl.value_or("")},
            {"Shown", e.shown}};
}

struct FileType {
    std::string_view extension;
    std::string_view contentType;
};
// Also the list of what may be served: staticFile() answers 404 for a name with none of these
// endings. A new kind of page file needs an entry here.
constexpr std::array<FileType, 6> kFileTypes = {{{".html", "text/html; charset=utf-8"},
                                                 {".js", "text/javascript; charset=utf-8"},
                                                 {".css", "text/css; charset=utf-8"},
                                                 {".svg", "image/svg+xml"},
                                                 {".png", "image/png"},
                                                 {".ico", "image/x-icon"}}};

// The API's answer to a refusal; a Retry-After already given stays.
void fail(Response& res, const Failure& f) {
    // The rest of a half-built answer is dropped, so a refusal carries no header from work that
    // did not finish. session() relies on Retry-After being kept, as it sets it just before
    // throwing.
    std::vector<std::pair<std::string, std::string>> kept;
    for (auto& h : res.headers)
        if (h.first == "Retry-After") kept.push_back(h);
    res = Response{};
    res.headers = std::move(kept);
    reply(res, f.status, {{"error", f.reason}});
}

// What every answer of the console carries.
void secure(Response& res, bool isApi) {
    res.headers.emplace_back("Content-Security-Policy", Console::kPolicy);
    res.headers.emplace_back("X-Content-Type-Options", "nosniff");
    res.headers.emplace_back("X-Frame-Options", "DENY");
    res.headers.emplace_back("Referrer-Policy", "no-referrer");
    // "no-cache" lets a browser keep a page but makes it ask again before using it; "no-store"
    // forbids keeping API answers.
    res.headers.emplace_back("Cache-Control", isApi ? "no-store" : "no-cache");
}

// The place on the board the game's lists go by: on a verified board, that of the verified best
// (none without one).
Json rankOn(const Leaderboard& board, std::int32_t app, std::int32_t claimed,
            const std::optional<SubmitResult>& verified) {
    // On a verified board a player with only a claimed score gets null here; on other boards
    // `verified` plays no part and the claimed best decides.
    if (board.ranking() == Ranking::Verified) return verified ? Json(verified->rank) : Json();
    return board.top(app, 0, claimed).rank;
}

}  // namespace

// One API request on its way through the handlers. It refers to objects that live only as long as
// serve() runs, so work that finishes later must copy what it needs. `secret` and `csrf` are
// filled by api() and stay empty for a sign-in.
struct Console::Call {
    const Request& req;
    const Peer& peer;
    Response& res;
    const Reply& reply;
    std::string_view route;  // after /console/api/
    std::string secret;      // the session's, from the cookie
    std::string csrf;        // the live session's token
    bool later = false;      // answered through `reply` once the work is done, not in `res`
};

// sessions_ is built from options_, not from the moved-from parameter, so options_ must stay
// declared before it in the class. An empty operator password makes the ConsoleSessions
// constructor throw, and with it this one.
Console::Console(ConsoleOptions options, Leaderboard& board, Store& store, AdsCatalog& ads, Metrics& metrics)
    : options_(std::move(options)),
      board_(board),
      store_(store),
      ads_(ads),
      metrics_(metrics),
      sessions_(options_.operatorPassword, store, options_.idleSeconds, options_.signInRate, options_.signInBurst) {}

void Console::serve(const Request& req, const Peer& peer, Reply answer) {
    Response res;
    const bool isApi = req.path.starts_with(kApi);
    if (req.path == "/console" && req.method == "GET") {
        // The session cookie has the path /console/, which a browser does not match to "/console",
        // and relative links in a page would resolve one level too high without the slash.
        res.status = 308;
        res.headers.emplace_back("Location", "/console/");
    } else if (isApi) {
        Call call{req, peer, res, answer, req.path.substr(kApi.size()), {}, {}};
        try {
            // The inner block translates errors of the store, the board and the catalogue into a
            // Failure, so that the outer one is the single place that writes refusals.
            try {
                api(call);
            } catch (const StoreError&) {
                throw Failure{503, "the database cannot be reached"};
            } catch (const Stopped&) {
                throw Failure{503, "the server is stopping"};
            } catch (const AdsEditError& e) {
                throw Failure{e.status(), e.what()};
            }
        } catch (const Failure& f) {
            fail(res, f);
            // A refusal is answered from here, so nothing may be left marked as answered later.
            call.later = false;
        }
        // The callback has its own copy of the reply and may even have run already; going on would
        // answer the request twice.
        if (call.later) return;
    } else if (req.method == "GET" && req.path.starts_with("/console/")) {
        // Pages need no session; the cookie is checked in api() only.
        staticFile(req, res);
    } else {
        reply(res, 404, {{"error", "no such route"}});
    }
    secure(res, isApi);
    answer(std::move(res));
}

void Console::staticFile(const Request& req, Response& res) {
    std::string name(req.path.substr(std::string_view("/console/").size()));
    if (name.empty()) name = "index.html";
    const FileType* type = nullptr;
    for (const FileType& t : kFileTypes)
        if (name.size() > t.extension.size() && name.ends_with(t.extension)) type = &t;
    // The name must be an entry directly in the folder: '/' is not among the characters allowed
    // and a leading dot is refused, so "../x.js" fails on both counts. Upper case is refused as
    // well, so a shipped file called "App.js" could not be reached.
    bool plain = !name.empty() && name.size() <= 64 && name.front() != '.';
    for (char c : name) plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_');
    std::string bytes;
    bool ok = false;
    if (plain && type && !options_.files.empty()) {
        // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from waiting
        // on a named pipe before the check for a regular file can turn that down.
        const int fd = ::open((options_.files / name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        // Type and size are read from the open descriptor, so they belong to the very file that is
        // read below, even if its name is given to another meanwhile. A file of exactly 1 MiB
        // still passes.
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 1024 * 1024) {
            bytes.resize(static_cast<std::size_t>(st.st_size));
            std::size_t got = 0;
            ok = true;
            // read() may give less than asked, hence the loop. An empty file skips it and is
            // served as an empty page.
            while (ok && got < bytes.size()) {
                const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
                // Zero means that the file has shrunk since its size was taken; the page is then a
                // 404 rather than a body padded with zero bytes.
                ok = n > 0;
                if (ok) got += static_cast<std::size_t>(n);
            }
        }
        if (fd >= 0) ::close(fd);
    }
    if (!ok) return reply(res, 404, {{"error", "no such page"}});
    res.body = std::move(bytes);
    // `type` cannot be null here, as `ok` is only set inside the branch that tested it.
    res.contentType = std::string(type->contentType);
}

void Console::api(Call& call) {
    const Request& req = call.req;
    const std::string_view method = req.method;
    // Signing in comes before the session check because it is what creates the session; it is the
    // one change that needs no token.
    if (call.route == "session" && method == "POST") return session(call);

    call.secret = std::string(cookie(req.header("Cookie"), kCookie));
    // check() also renews the session's last use, so any request with a live cookie puts off the
    // idle limit, even one refused further down.
    const auto csrf = sessions_.check(call.secret);
    if (!csrf) throw Failure{401, "sign in first"};
    call.csrf = *csrf;
    // Anything but GET counts as a change. These checks come before the routing, so a caller who
    // is not signed in gets 401 for known and unknown routes alike.
    if (method != "GET" && !sameSecret(call.csrf, req.header("X-CSRF-Token")))
        throw Failure{403, "a change needs the session's X-CSRF-Token header"};

    const auto wrongMethod = [] { return Failure{405, "this route does not take that method"}; };
    const std::string_view route = call.route;
    if (route == "session") {
        if (method == "GET" || method == "DELETE") return session(call);
        throw wrongMethod();
    }
    if (route == "board") {
        if (method == "GET") return boardPage(call);
        throw wrongMethod();
    }
    if (route == "ads") {
        if (method == "GET") return adsPage(call);
        if (method == "PUT") return changeAd(call);
        throw wrongMethod();
    }
    if (route == "ads/image") {
        if (method == "PUT") return changeAdImage(call);
        throw wrongMethod();
    }
    if (route == "audit") {
        if (method == "GET") return auditPage(call);
        throw wrongMethod();
    }
    if (route == "health") {
        if (method == "GET") return health(call);
        throw wrongMethod();
    }
    if (route.starts_with("players/")) {
        std::string_view rest = route.substr(8);
        Moderation m;
        // Cuts an action off the end of `rest` and leaves it untouched when there is no match, so
        // the tests can be tried in turn. At least one character must remain for the uid. Matching
        // at the end allows a '/' within a uid: "a/b/reset" is a reset of "a/b".
        const auto suffix = [&](std::string_view s) {
            if (rest.size() <= s.size() || !rest.ends_with(s)) return false;
            rest.remove_suffix(s.size());
            return true;
        };
        if (suffix("/reset")) {
            if (method != "POST") throw wrongMethod();
            m.kind = Moderation::Kind::Reset;
        } else if (suffix("/rename")) {
            if (method != "POST") throw wrongMethod();
            m.kind = Moderation::Kind::Rename;
            const Json body = parseBody(req);
            if (!body.contains("name") || !body["name"].is_string()) throw Failure{400, "\"name\" must be a string"};
            m.username = cleanName(body["name"].get<std::string>(), options_.maxNameChars);
        } else if (suffix("/ban")) {
            if (method == "POST") {
                m.kind = Moderation::Kind::Ban;
            } else if (method == "DELETE") {
                m.kind = Moderation::Kind::Unban;
            } else {
                throw wrongMethod();
            }
        } else if (method == "GET") {
            // Looking at a player changes nothing and so does not go through moderate().
            return playerPage(call, checkedUid(rest));
        } else if (method == "DELETE") {
            m.kind = Moderation::Kind::Remove;
        } else {
            throw wrongMethod();
        }
        // By now `rest` has lost its action, so "u1/ban" is checked as "u1".
        m.uid = checkedUid(rest);
        // A ban is on the player, not on one app's row, so `app` is not read for it, and a
        // malformed one is not refused either.
        if (m.kind != Moderation::Kind::Ban && m.kind != Moderation::Kind::Unban) m.appId = optionalApp(req);
        return moderate(call, std::move(m));
    }
    throw Failure{404, "no such route"};
}

void Console::session(Call& call) {
    Response& res = call.res;
    // Secure is added only over HTTPS, because a browser would not send such a cookie back over
    // plain HTTP. HttpOnly hides the secret from scripts, which is why the token travels in the
    // JSON body.
    const std::string attributes =
        std::string("; Path=/console/; HttpOnly; SameSite=Strict") + (call.peer.tls ? "; Secure" : "");
    // Lets a page that was reloaded, and so lost its token, get it again from the cookie alone.
    if (call.req.method == "GET") return reply(res, 200, {{"csrf", call.csrf}, {"idleSeconds", sessions_.idleSeconds()}});
    if (call.req.method == "DELETE") {
        // The stored session is closed first, so the secret stops working even where a copy of the
        // cookie remains.
        sessions_.signOut(call.secret);
        // A browser drops the cookie only if name and path are those it was set with, hence the
        // shared `attributes`.
        res.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + attributes + "; Max-Age=0");
        return reply(res, 200, {{"signedOut", true}});
    }
    const Json body = parseBody(call.req);
    if (!body.contains("password") || !body["password"].is_string()) throw Failure{400, "\"password\" must be a string"};
    const auto result = sessions_.signIn(body["password"].get<std::string>(), call.peer.address);
    if (const auto* refused = std::get_if<ConsoleSessions::Refused>(&result)) {
        if (*refused == ConsoleSessions::Refused::TooMany) {
            // The time one sign-in takes to come back: the default 5 per 60 s gives 12 s. The
            // lower bound avoids dividing by zero; a rate of 0 gives 1,000,000 s.
            const auto wait = static_cast<long>(std::ceil(1.0 / std::max(options_.signInRate, 1e-6)));
            res.headers.emplace_back("Retry-After", std::to_string(wait));
            throw Failure{429, "too many sign-ins from this address: try again in " + std::to_string(wait) + " s"};
        }
        throw Failure{401, "wrong password"};
    }
    const auto& opened = std::get<ConsoleSessions::Opened>(result);
    // No Max-Age is given, so the browser keeps the cookie for its own session while the idle time
    // is enforced by the store.
    res.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + opened.secret + attributes);
    reply(res, 200, {{"csrf", opened.csrf}, {"idleSeconds", sessions_.idleSeconds()}});
}

void Console::boardPage(Call& call) {
    const Request& req = call.req;
    const auto app = static_cast<std::int32_t>(number(req, "app", protocol::kScoreAppId, INT32_MIN, INT32_MAX));
    const auto offset = static_cast<std::size_t>(number(req, "offset", 0, 0, 100'000'000));
    const auto limit = static_cast<std::size_t>(number(req, "limit", 50, 1, kMaxPage));
    const std::string_view query = req.param("q").value_or("");
    if (query.size() > 128 || !isValidUtf8(query)) throw Failure{400, "\"q\" must be at most 128 bytes of UTF-8"};
    // One row more than asked for shows whether another page follows without counting: with a
    // limit of 50, a 51st row sets `more` and is then dropped.
    auto rows = store_.players(app, offset, limit + 1, query);
    const bool more = rows.size() > limit;
    if (more) rows.pop_back();
    Json players = Json::array();
    for (const PlayerRow& p : rows) {
        const PlayerRecord& r = p.record;
        const auto verified = board_.verifiedResult(app, r.uid);
        // A banned player has no rank and gets null. The rank is the place on the board, not in
        // this list, so it stays right for a search or a later page.
        players.push_back({{"uid", r.uid},
                           {"username", r.username},
                           {"best", r.best},
                           {"verified", verified ? Json(verified->best) : Json()},
                           {"rank", p.banned ? Json() : rankOn(board_, app, r.best, verified)},
                           {"banned", p.banned},
                           {"firstAt", p.firstAt},
                           {"lastAt", p.lastAt}});
    }
    Json apps = Json::array();
    // Taken once, so the list of apps and the total agree within one answer.
    const auto sizes = board_.boardSizes();
    for (const auto& [id, n] : sizes) apps.push_back({{"app", id}, {"players", n}});
    // The size of the app's whole board, whatever `q` selects; an app without a board counts 0.
    const auto total = sizes.find(app);
    reply(call.res, 200,
          {{"app", app}, {"q", query}, {"offset", offset}, {"limit", limit}, {"more", more},
           {"total", total == sizes.end() ? 0 : total->second}, {"apps", apps}, {"players", players}});
}

void Console::playerPage(Call& call, const std::string& uid) {
    const auto rows = store_.player(uid);
    // Asked separately because a player can be banned without having a row. Such a player still
    // gets a page, with an empty list, and only a uid with neither is a 404.
    const bool banned = board_.isBanned(uid);
    if (rows.empty() && !banned) throw Failure{404, "no such player"};
    Json list = Json::array();
    for (const PlayerRow& p : rows) {
        const PlayerRecord& r = p.record;
        const auto verified = board_.verifiedResult(r.appId, uid);
        list.push_back({{"appId", r.appId},
                        {"username", r.username},
                        {"best", r.best},
                        {"verified", verified ? Json(verified->best) : Json()},
                        {"rank", banned ? Json() : rankOn(board_, r.appId, r.best, verified)},
                        {"firstAt", p.firstAt},
                        {"lastAt", p.lastAt}});
    }
    reply(call.res, 200, {{"uid", uid}, {"banned", banned}, {"rows", list}});
}

void Console::moderate(Call& call, Moderation m) {
    // Worked out now because `m` is moved away in the next statement.
    const bool onRows = m.kind != Moderation::Kind::Ban && m.kind != Moderation::Kind::Unban;
    // The callback may run after serve() has returned, when the Call and its request are gone, so
    // it captures copies and nothing by reference.
    board_.moderate(std::move(m), "operator " + call.peer.address,
                    [onRows, answer = call.reply](const Leaderboard::ModerationResult& result) {
                        Response res;
                        try {
                            // Rethrowing lets the handlers below sort the error by type. They must
                            // catch everything, since serve()'s own handlers do not cover a
                            // callback run from the writer's side.
                            if (result.error) std::rethrow_exception(result.error);
                            const ModerationOutcome& outcome = result.outcome;
                            // A removal, reset or rename needs a row to work on; a ban does not,
                            // so a uid without scores can be banned.
                            if (onRows && outcome.before.empty()) throw Failure{404, "no such player"};
                            Json body = {{"changed", outcome.changed()}};
                            // A request that altered nothing succeeds with "changed" false and
                            // shows no audit entry.
                            if (outcome.changed()) body["audit"] = auditJson(outcome.audit);
                            reply(res, 200, body);
                        } catch (const Failure& f) {
                            fail(res, f);
                        } catch (const StoreError&) {
                            fail(res, {503, "the database cannot be reached"});
                        } catch (...) {
                            fail(res, {500, "internal error"});
                        }
                        secure(res, true);
                        answer(std::move(res));
                    });
    call.later = true;
}

void Console::adsPage(Call& call) {
    Json apps = Json::object();
    // Groups the ads by app: the first ad met for an app creates its record, later ones only join
    // its "ads" array.
    for (const AdsCatalog::Entry& e : ads_.entries()) {
        const std::string key = std::to_string(e.appId);
        if (!apps.contains(key)) {
            // The list exactly as the game reads it: the reply, and the text inside it.
            const Json raw = Json::parse(ads_.listReply(e.appId, call.peer.base), nullptr, false);
            // The reply is JSON holding a string that is itself JSON, so it is parsed twice.
            // `list` is null if the outer part lacks that string.
            Json inner = raw.is_object() && raw.contains("GetAdsListResult") && raw["GetAdsListResult"].is_string()
                             ? Json::parse(raw["GetAdsListResult"].get<std::string>(), nullptr, false)
                             : Json();
            apps[key] = {{"appId", e.appId}, {"list", inner}, {"ads", Json::array()}};
        }
        apps[key]["ads"].push_back(adJson(e, call.peer.base));
    }
    // The keys served only for grouping. The ordered JSON type keeps insertion order, so apps come
    // out in the order their first ads were met.
    Json list = Json::array();
    for (auto& [key, app] : apps.items()) list.push_back(app);
    reply(call.res, 200, {{"editable", !ads_.file().empty()}, {"apps", list}});
}

namespace {

// Keeps both states as JSON text, which auditJson() can parse back. The subject names app and
// index: ad 2 of app 7 is "ads 7/2".
AuditEntry adsAudit(const std::string& who, const AdsCatalog::Entry& before, const AdsCatalog::Entry& after,
                    std::string_view base) {
    return {0, static_cast<std::int64_t>(std::time(nullptr)), who, "ads",
            "ads " + std::to_string(after.appId) + "/" + std::to_string(after.index), text(adJson(before, base)),
            text(adJson(after, base))};
}

}  // namespace

void Console::changeAd(Call& call) {
    const Json body = parseBody(call.req);
    // The unsigned test refuses an index of -1, while `appId` may be negative. A fraction such as
    // 1.5 passes neither test.
    if (!body.contains("appId") || !body["appId"].is_number_integer() || !body.contains("index") ||
        !body["index"].is_number_unsigned())
        throw Failure{400, "\"appId\" and \"index\" must be whole numbers"};
    AdsCatalog::Change change;
    if (body.contains("LinkUrl")) {
        if (!body["LinkUrl"].is_string()) throw Failure{400, "\"LinkUrl\" must be a string"};
        change.linkUrl = body["LinkUrl"].get<std::string>();
    }
    if (body.contains("Shown")) {
        if (!body["Shown"].is_boolean()) throw Failure{400, "\"Shown\" must be true or false"};
        change.shown = body["Shown"].get<bool>();
    }
    // Refused before the catalogue is called, so an empty request leaves no audit entry.
    if (!change.linkUrl && !change.shown) throw Failure{400, "nothing to change: give \"LinkUrl\" or \"Shown\""};
    // Read as 64 bits so that the range can be tested before narrowing; cut to 32 bits, 4294967297
    // would quietly become app 1.
    const auto app = body["appId"].get<std::int64_t>();
    if (app < INT32_MIN || app > INT32_MAX) throw Failure{400, "\"appId\" is out of range"};
    const auto [before, after] = ads_.change(static_cast<std::int32_t>(app), body["index"].get<std::size_t>(), change);
    // The entry needs the states before and after, so it can only be built once the change is
    // made.
    AuditEntry entry = adsAudit("operator " + call.peer.address, before, after, call.peer.base);
    store_.appendAudit(entry);
    reply(call.res, 200, {{"ad", adJson(after, call.peer.base)}, {"audit", auditJson(entry)}});
}

void Console::changeAdImage(Call& call) {
    const auto app = static_cast<std::int32_t>(number(call.req, "appId", protocol::kAdsAppId, INT32_MIN, INT32_MAX));
    const auto index = static_cast<std::size_t>(number(call.req, "index", 0, 0, 1'000'000));
    // The extension used for storing comes from this check of the bytes, not from anything the
    // client says about them.
    const AdImage image = checkAdImage(call.req.body, AdsCatalog::kMaxImageBytes);
    if (!image.fault.empty()) throw Failure{400, image.fault};
    AdsCatalog::Change change;
    // Refused before anything is stored when there is no such ad.
    bool known = false;
    for (const auto& e : ads_.entries()) known |= e.appId == app && e.index == index;
    if (!known) throw Failure{404, "app " + std::to_string(app) + " has no ad " + std::to_string(index)};
    // The picture is stored before the ad is changed, so the ad is not pointed at a file that has
    // yet to be written.
    change.content = ads_.storeImage(call.req.body, image.extension);
    const auto [before, after] = ads_.change(app, index, change);
    AuditEntry entry = adsAudit("operator " + call.peer.address, before, after, call.peer.base);
    store_.appendAudit(entry);
    reply(call.res, 200,
          {{"ad", adJson(after, call.peer.base)}, {"width", image.width}, {"height", image.height},
           {"audit", auditJson(entry)}});
}

void Console::auditPage(Call& call) {
    const auto offset = static_cast<std::size_t>(number(call.req, "offset", 0, 0, 100'000'000));
    const auto limit = static_cast<std::size_t>(number(call.req, "limit", 50, 1, kMaxPage));
    // Reads one entry too many to learn whether more follow, as boardPage() does.
    auto entries = store_.audit(offset, limit + 1);
    const bool more = entries.size() > limit;
    if (more) entries.pop_back();
    Json list = Json::array();
    for (const AuditEntry& e : entries) list.push_back(auditJson(e));
    reply(call.res, 200, {{"offset", offset}, {"limit", limit}, {"more", more}, {"entries", list}});
}

void Console::health(Call& call) {
    // One array per figure instead of one object per second: position i means the same sample in
    // each of them, which a reader of the answer relies on.
    Json at = Json::array(), requests = Json::array(), p99 = Json::array(), batches = Json::array(),
         mean = Json::array(), largest = Json::array(), healthy = Json::array(), boards = Json::object();
    const auto samples = metrics_.lastHour();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Metrics::Sample& s = samples[i];
        at.push_back(s.at);
        requests.push_back(s.requests);
        // Rounded to three decimals, so 1.23456 is sent as 1.235; the mean batch gets two.
        p99.push_back(std::round(s.p99Ms * 1000) / 1000);
        batches.push_back(s.batches);
        mean.push_back(std::round(s.meanBatch * 100) / 100);
        largest.push_back(s.largestBatch);
        healthy.push_back(s.storeHealthy);
        for (const auto& [app, n] : s.boards) {
            // An app first seen in sample 3 gets three nulls and then its figure at position 3. A
            // gap in between is filled the same way when the app returns, but a series whose app
            // is gone at the end stays shorter than `at`.
            Json& series = boards[std::to_string(app)];
            // An app that appears later has no figure for the seconds before it.
            while (series.size() < i) series.push_back(nullptr);
            series.push_back(n);
        }
    }
    // The store's state at this moment, not that of the last sample.
    const WriteHealth now = board_.writeHealth();
    reply(call.res, 200,
          {{"store", now.ok() ? "OK" : now.problem},
           {"samples",
            {{"at", at}, {"requests", requests}, {"p99Ms", p99}, {"batches", batches}, {"meanBatch", mean},
             {"largestBatch", largest}, {"healthy", healthy}, {"boards", boards}}}});
}

}  // namespace vantrel::server
