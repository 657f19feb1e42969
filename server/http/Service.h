// The HTTP face of the server: routes, the service password, input checks, limits and the
// access log. It owns no data: scores go to the Leaderboard, ads come from the AdsCatalog.
//
// Routes (paths, keys and records in protocol/):
//   POST /api/score/updatescore?appId=&uid=&username=&score=   body SendScore
//   GET  /api/score/gethigherscore?appId=&topN=&score=
//   GET  /DataService.svc/json/GetAdsList?AppId=
//   GET  /ads/NAME      public
//   GET  /healthz       public
//   GET  /metrics       public: the figures for a Prometheus scraper (when given a Metrics)
//   *    /console/...   the operator's console (when given one; see Console.h), else 404
// A route's path is matched exactly (a prefix route: its prefix), method included. Every path
// under /api/ and /DataService.svc/ answers 401 without the matching "Password" header. Every
// error is a JSON object {"error": "..."} (RefusalMessage) with a 4xx or 5xx status.
#pragma once

#include "protocol/Wire.h"
#include "server/board/Leaderboard.h"
#include "server/http/AdsCatalog.h"
#include "server/http/Console.h"
#include "server/http/Exchange.h"
#include "server/http/Metrics.h"
#include "server/http/RateLimiter.h"
#include "server/store/Store.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
}

namespace vantrel::server {

struct ServiceOptions {
    std::string bind = "127.0.0.1";
    int port = 8080;  // 0 picks a free port; see Service::port()
    std::string password;  // must not be empty
    std::size_t threads = 128;  // requests served at once; a submission holds its thread until committed
    std::size_t maxBody = 4096;
    std::size_t maxNameChars = protocol::kMaxNameChars;
    double addressRate = 20, addressBurst = 60;  // requests per second per client address
    double uidRate = 1, uidBurst = 5;  // submissions per second per uid
    // Addresses of reverse proxies (nginx in front): for requests from them the client is the
    // last address of X-Forwarded-For, which they set. From anyone else that header is ignored.
    std::vector<std::string> trustedProxies;
};

// What a server may serve besides the game's routes; each must outlive the Service.
struct ServiceParts {
    Console* console = nullptr;
    Metrics* metrics = nullptr;  // also counts every request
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
    // Stops accepting; requests in flight are finished before run() returns. Safe from any
    // thread, also before run().
    void stop();

private:
    using Handler = void (Service::*)(const Request&, Response&);
    struct Route {
        const char* method;  // "GET", "POST", "PUT" or "DELETE"
        const char* path;
        bool prefix;  // every path below `path`, its rest in Request::rest
        Handler handler;
    };
    static const Route kRoutes[];

    // The handlers. Each throws a Refusal (Service.cpp) for input it refuses.
    void submitScore(const Request& req, Response& res);
    void topList(const Request& req, Response& res);
    void adsList(const Request& req, Response& res);
    void adImage(const Request& req, Response& res);
    void health(const Request& req, Response& res);
    void metrics(const Request& req, Response& res);
    void console(const Request& req, Response& res);

    // Before any route: the rate per client address and the password of the API paths. Fills
    // `res` and returns false for a request refused there.
    bool admit(const Request& req, Response& res);
    // Hands the routes and the steps around them to the connection layer.
    void routes();
    std::string baseAddress(std::string_view host) const;
    std::string clientAddress(const Request& req) const;

    ServiceOptions options_;
    Leaderboard& board_;
    Store& store_;
    const AdsCatalog& ads_;
    std::function<void(std::string_view)> accessLog_;
    ServiceParts parts_;
    RateLimiter perAddress_;
    RateLimiter perUid_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
    std::mutex runMutex_;
    bool stopRequested_ = false;
    bool running_ = false;
    std::atomic<bool> finished_ = false;
};

// Equal texts, compared in a time that depends only on the length of `expected`.
bool sameSecret(std::string_view expected, std::string_view given);

}  // namespace vantrel::server
