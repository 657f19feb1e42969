/*
 * Builds the server's parts in order of dependence (store, board, ads, metrics, an optional
 * console, then the service over them) and runs the service on a thread of its own. The
 * constructor returns after polling the server over HTTP, so tests can send requests straight
 * away. Access lines arrive through a callback into a log that a mutex shares between the serving
 * side and the test.
 */
#include "support/InProcessServer.h"

#include "protocol/Wire.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace vantrel::server::testing {

httplib::Headers gameHeaders(const std::string& password) {
    httplib::Headers headers;
    for (auto& [name, value] : protocol::requestHeaders(password)) headers.emplace(name, value);
    return headers;
}

std::string writeAdsFolder(const TempDir& dir) {
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before anyone reads it. App 43 has a provider but no ads list.
    std::ofstream(dir.file("ads.json")) << R"({"42": {"ProviderId": 1, "ProviderName": "House",
        "Ads": [{"AdId": 7, "AdType": "Image", "Content": "/ads/house.png",
                 "LinkUrl": "https://example.com/x", "Size": {"Width": 600, "Height": 300}}]},
        "43": {"ProviderId": 2}})";
    // Not a real PNG: the server hands image bytes over as they are.
    std::ofstream(dir.file("house.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n-house-";
    return dir.file("ads.json");
}

InProcessServer::InProcessServer(const std::string& storeLocation, const std::string& adsFile,
                                 ServiceOptions options, std::int32_t maxScore, std::optional<ConsoleOptions> console)
    : store_(openStore(storeLocation)),
      board_(std::make_unique<Leaderboard>(*store_, maxScore)),
      ads_(adsFile.empty() ? AdsCatalog() : AdsCatalog::load(adsFile)),
      metrics_(std::make_unique<Metrics>(*board_, false)) {
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide.
    options.bind = "127.0.0.1";
    options.port = 0;
    options.password = kTestPassword;
    if (console) {
        if (console->operatorPassword.empty()) console->operatorPassword = kOperatorPassword;
        if (console->files.empty()) console->files = VANTREL_SERVER_CONSOLE_DIR;
        console_ = std::make_unique<Console>(*console, *board_, *store_, ads_, *metrics_);
    }
    service_ = std::make_unique<Service>(
        options, *board_, *store_, ads_,
        [this](std::string_view line) {
            std::lock_guard lock(logMutex_);
            log_.emplace_back(line);
        },
        ServiceParts{console_.get(), metrics_.get()});
    // Bound before the thread starts: a failure throws while there is no running thread to join,
    // and the port is known to client() below.
    if (!service_->bind()) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { service_->run(); });
    // Ready once it answers; bounded.
    httplib::Client c = client();
    for (int i = 0; i < 200 && !c.Get("/healthz"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The service stops and its thread is joined before the board stops, so run() has returned by the
// time the board it uses shuts down.
InProcessServer::~InProcessServer() {
    service_->stop();
    thread_.join();
    board_->stop();
}

httplib::Client InProcessServer::client() const {
    httplib::Client c("127.0.0.1", port());
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c;
}

std::vector<std::string> InProcessServer::accessLines(std::size_t atLeast) const {
    // Up to 200 waits of 10 ms, about two seconds; after that it returns whatever is there, even
    // if fewer than asked for. The lock is released before each sleep so that the callback can add
    // lines.
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard lock(logMutex_);
            if (log_.size() >= atLeast) return log_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(logMutex_);
    return log_;
}

}  // namespace vantrel::server::testing
