// The HTTP face of the server: routes, the service password, input checks, limits and the
// access log. It owns no data: scores go to the Leaderboard, ads come from the AdsCatalog.
// Connections are the HttpServer's; the handlers here run on its event loops, or on its
// workers when they may wait.
//
// Routes (paths, keys and records in protocol/):
//   POST /api/score/updatescore?appId=&uid=&username=&score=   body SendScore
//   POST /api/score/replay?appId=&uid=&username=               body: the run's replay
//   GET  /api/score/gethigherscore?appId=&topN=&score=
//   GET  /DataService.svc/json/GetAdsList?AppId=
//   GET  /ads/NAME      public
//   GET  /healthz       public
//   GET  /metrics       public: the figures for a Prometheus scraper (when given a Metrics)
//   *    /console/...   the operator's console (when given one; see Console.h), else 404
// A route's path is matched exactly (a prefix route: its prefix), method included. Every path
// under /api/ and /DataService.svc/ answers 401 without the matching "Password" header. The
// score routes serve only the app ids of ServiceOptions::apps (others: 404). A body is read as
// JSON whatever its Content-Type says, and its fields never count as query parameters. Every
// error is a JSON object {"error": "..."} (RefusalMessage) with a 4xx or 5xx status.
//
// A replay is read as far as its head before anything else (400 for one that is not a replay,
// 422 for a run over-long, of another version than the verifier plays, or tuned), and checked
// only when the score it claims is above the player's verified best; otherwise the answer is
// the verified best as it stands. A check is queued for the VerifierPool (503 with Retry-After
// when its queue is full) and answered once its verdict is in and, for a run that plays to its
// claim, its verified best is committed: 200 with the submission's reply record, 422 for a
// replay the verifier refused or cut at its limit, 503 when it could not be checked.
#pragma once

#include "protocol/Wire.h"
#include "server/board/Leaderboard.h"
#include "server/http/AdsCatalog.h"
#include "server/http/Console.h"
#include "server/http/Exchange.h"
#include "server/http/HttpServer.h"
#include "server/http/Metrics.h"
#include "server/http/RateLimiter.h"
#include "server/store/Store.h"
#include "server/verify/VerifierPool.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::server {

struct ServiceOptions {
    std::string bind = "127.0.0.1";
    int port = 8080;  // 0 picks a free port; see Service::port()
    std::string password;  // must not be empty
    // Event loops that own the connections and run the handlers that never wait: the top
    // list and the ads list from memory, a submission's checks until it is queued for its
    // commit.
    std::size_t ioThreads = 4;
    // Workers for the handlers that may wait on the disk: the health check's database probe,
    // the ad images and the console. A submission's answers (and a console's moderation's) are
    // written out from one of them per batch.
    std::size_t threads = 4;
    std::size_t maxBody = 4096;  // every route but a replay (protocol::kMaxReplayBytes) and the console's picture upload (Console::kMaxBody)
    std::size_t maxNameChars = protocol::kMaxNameChars;
    double addressRate = 20, addressBurst = 60;  // requests per second per client address
    double uidRate = 1, uidBurst = 5;  // submissions per second per uid
    // Addresses of reverse proxies (nginx in front): for requests from them the client is the
    // last address of X-Forwarded-For, which they set. From anyone else that header is ignored.
    // Trusted proxies' X-Forwarded-Proto and X-Forwarded-Host also name the address the game
    // reached, for the ad images' addresses. Their connections have no per-address cap.
    std::vector<std::string> trustedProxies;
    // The app ids that have boards.
    std::vector<std::int32_t> apps = {protocol::kScoreAppId};
    // Deadlines and caps of the connection layer (see HttpServer.h).
    int headerTimeoutMs = 10000;
    int bodyTimeoutMs = 10000;
    int idleTimeoutMs = 5000;
    std::size_t maxConnectionsPerAddress = 256;
};

// What a server may serve besides the game's routes; each must outlive the Service.
struct ServiceParts {
    Console* console = nullptr;
    Metrics* metrics = nullptr;  // also counts every request
    VerifierPool* verifiers = nullptr;  // checks the replays; none: the replay route answers 503
};

class Service {
public:
    // `accessLog` receives one line per request (without a newline); empty means none.
    Service(ServiceOptions options, Leaderboard& board, Store& store, const AdsCatalog& ads,
            std::function<void(std::string_view)> accessLog = {}, ServiceParts parts = {});
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds the address; false when it cannot be had (in use, bad address).
    bool bind();
    // The bound port (after bind()).
    int port() const { return port_; }
    // Serves until stop(). Returns false when serving failed.
    bool run();
    // Stops accepting and closes idle and slow connections; requests in flight are answered
    // before run() returns. Safe from any thread, also before run().
    void stop();

private:
    // A handler answers through `reply`, at once or (a submission) once its work is done.
    using Handler = void (Service::*)(const Request&, Responder reply);
    struct Route {
        const char* method;  // "GET", "POST", "PUT" or "DELETE"
        const char* path;
        bool prefix;  // every path below `path`, its rest in Request::rest
        bool mayWait;  // runs on a worker, not on the event loop
        Handler handler;
    };
    static const Route kRoutes[];

    // The handlers. Each throws a Refusal (Service.cpp) for input it refuses, before it replies.
    void submitScore(const Request& req, Responder reply);
    void submitReplay(const Request& req, Responder reply);
    void topList(const Request& req, Responder reply);
    void adsList(const Request& req, Responder reply);
    void adImage(const Request& req, Responder reply);
    void health(const Request& req, Responder reply);
    void metrics(const Request& req, Responder reply);
    void console(const Request& req, Responder reply);

    // The body limit of a request: the game's small one, but a picture for the console.
    std::size_t bodyLimit(std::string_view method, std::string_view path) const;

    // Every request: the rate per client address and the password of the API paths, then
    // its route.
    void serve(const Request& req, Responder reply);
    // Runs one handler; a refusal it throws becomes the answer.
    void call(Handler handler, const Request& req, const Responder& reply);
    // The query's app id, when it is one this server has a board for.
    std::int32_t servedAppId(const Request& req) const;
    // Scheme and host the client reached us at.
    std::string baseAddress(const Request& req) const;
    bool fromTrustedProxy(const Request& req) const;
    std::string clientAddress(const Request& req) const;

    ServiceOptions options_;
    Leaderboard& board_;
    Store& store_;
    const AdsCatalog& ads_;
    std::function<void(std::string_view)> accessLog_;
    ServiceParts parts_;
    RateLimiter perAddress_;
    RateLimiter perUid_;
    RateLimiter replaysPerUid_;
    std::unique_ptr<HttpServer> http_;
    int port_ = 0;
};

// Equal texts, compared in a time that depends only on the length of `expected`.
bool sameSecret(std::string_view expected, std::string_view given);

}  // namespace vantrel::server
