// A whole server (store, leaderboard, ads, HTTP) in the test process, on a free loopback port.
#pragma once

#include "server/board/Leaderboard.h"
#include "server/http/AdsCatalog.h"
#include "server/http/Service.h"
#include "server/store/Store.h"
#include "support/TempDir.h"

#include <httplib.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::server::testing {

inline constexpr const char* kTestPassword = "7!#;:4-%&.9";
inline constexpr const char* kOperatorPassword = "op: \"console\" 8;%";

// The headers the game sends with every request.
httplib::Headers gameHeaders(const std::string& password = kTestPassword);

// Writes a small ads folder into `dir`: ads.json (AppId 42, one image ad whose Content is
// "/ads/house.png") and house.png. Returns the path of ads.json.
std::string writeAdsFolder(const TempDir& dir);

class InProcessServer {
public:
    // `storeLocation` as for openStore; `options.port` and `options.password` are set here.
    // With `console`, the operator's console is on (its pages from the source tree), with
    // kOperatorPassword unless the options name another.
    InProcessServer(const std::string& storeLocation, const std::string& adsFile,
                    ServiceOptions options = {}, std::int32_t maxScore = 36000,
                    std::optional<ConsoleOptions> console = std::nullopt);
    ~InProcessServer();

    int port() const { return service_->port(); }
    httplib::Client client() const;
    // The access lines so far, once there are at least `atLeast` (waits up to two seconds: a
    // line is added just after its reply has gone out).
    std::vector<std::string> accessLines(std::size_t atLeast = 0) const;
    Store& store() { return *store_; }
    Leaderboard& board() { return *board_; }
    Metrics& metrics() { return *metrics_; }

private:
    std::unique_ptr<Store> store_;
    std::unique_ptr<Leaderboard> board_;
    AdsCatalog ads_;
    std::unique_ptr<Metrics> metrics_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<Service> service_;
    std::thread thread_;
    mutable std::mutex logMutex_;
    std::vector<std::string> log_;
};

}  // namespace vantrel::server::testing
