// The operator's console: its pages (static files from a folder shipped with the server) and
// the JSON API under /console/api/ that the pages, and an operator's scripts, talk to.
//
//   POST   /console/api/session                {"password": ...} -> {"csrf": ...}, sets the cookie
//   GET    /console/api/session                -> {"csrf": ...} while signed in
//   DELETE /console/api/session                signs out
//   GET    /console/api/board?app=&offset=&limit=&q=
//   GET    /console/api/players/UID
//   DELETE /console/api/players/UID[?app=]     remove
//   POST   /console/api/players/UID/reset[?app=]
//   POST   /console/api/players/UID/rename[?app=]   {"name": ...}
//   POST   /console/api/players/UID/ban         DELETE lifts it
//   GET    /console/api/ads                     PUT {"appId", "index", "LinkUrl"?, "Shown"?}
//   PUT    /console/api/ads/image?appId=&index= the picture's bytes (PNG or JPEG)
//   GET    /console/api/audit?offset=&limit=
//   GET    /console/api/health                  the last hour, a sample a second
//
// Every API route but the sign-in answers 401 without a live session cookie; every change
// (POST, PUT, DELETE) also needs the session's token in X-CSRF-Token (else 403). Every answer
// carries a strict Content-Security-Policy and is never cached.
#pragma once

#include "server/board/Leaderboard.h"
#include "server/http/AdsCatalog.h"
#include "server/http/ConsoleSessions.h"
#include "server/http/Exchange.h"
#include "server/http/Metrics.h"
#include "server/store/Store.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vantrel::server {

struct ConsoleOptions {
    std::string operatorPassword;  // must not be empty
    std::filesystem::path files;   // the pages' folder (index.html and what it loads)
    std::int64_t idleSeconds = 30 * 60;
    double signInRate = 5.0 / 60, signInBurst = 5;  // per client address
    std::size_t maxNameChars = 20;
};

// Who sent a request, as the connection layer and the trusted proxies tell it.
struct Peer {
    std::string address;
    bool tls = false;  // came over HTTPS (the proxy's X-Forwarded-Proto)
    std::string base;  // scheme and host the client reached us at, for image addresses
};

class Console {
public:
    // Every reference must outlive this.
    Console(ConsoleOptions options, Leaderboard& board, Store& store, AdsCatalog& ads, Metrics& metrics);

    // Answers a request for any path under /console/ through `reply`: before serve() returns,
    // or (a moderation) from the writer's side once it is committed. May wait on the database
    // and the files; `req` and `peer` are not used after serve() returns.
    using Reply = std::function<void(Response)>;
    void serve(const Request& req, const Peer& peer, Reply reply);

    // The largest body a console route takes (a picture).
    static constexpr std::size_t kMaxBody = AdsCatalog::kMaxImageBytes + 1024;
    static constexpr const char* kCookie = "vantrel_console";
    static constexpr const char* kPolicy =
        "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
        "frame-ancestors 'none'; base-uri 'none'; form-action 'self'";

private:
    struct Call;
    void api(Call& call);
    void staticFile(const Request& req, Response& res);

    void session(Call& call);
    void boardPage(Call& call);
    void playerPage(Call& call, const std::string& uid);
    void moderate(Call& call, Moderation m);
    void adsPage(Call& call);
    void changeAd(Call& call);
    void changeAdImage(Call& call);
    void auditPage(Call& call);
    void health(Call& call);

    ConsoleOptions options_;
    Leaderboard& board_;
    Store& store_;
    AdsCatalog& ads_;
    Metrics& metrics_;
    ConsoleSessions sessions_;
};

}  // namespace vantrel::server
