// The score and ads server's request handlers, served on a loopback port inside this process.
// The first byte of an input picks a route, the rest fills it: query and body come from the
// input but the request around them is well formed (password, length), so the fuzzer spends its
// time in the handlers instead of in the HTTP parser's first line. Route 4 sends the bytes raw.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "server/board/Leaderboard.h"
#include "server/http/AdsCatalog.h"
#include "server/http/Service.h"
#include "server/store/Store.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace vantrel::server;

// Not a secret: the harness's own server lives and dies with this process.
constexpr const char* kHarnessPassword = "fuzz-harness-password";

struct Harness {
    std::unique_ptr<Store> store = openStore((fuzzsupport::scratch() / "scores.db").string());
    Leaderboard board{*store, 1000000};
    AdsCatalog ads = AdsCatalog::load(VANTREL_FUZZ_SERVER_ADS_FILE);
    std::unique_ptr<Service> service;
    std::thread serving;

    Harness() {
        ServiceOptions o;
        o.port = 0;
        o.password = kHarnessPassword;
        o.threads = 4;
        // Limits would turn most inputs into "too many requests" before a handler sees them.
        o.addressRate = o.addressBurst = o.uidRate = o.uidBurst = 1e12;
        service = std::make_unique<Service>(o, board, *store, ads);
        if (!service->bind()) std::abort();
        serving = std::thread([this] { service->run(); });
    }
    ~Harness() {
        service->stop();
        serving.join();
    }
};

std::string request(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = rest.find('\0');
    const std::string query = rest.substr(0, cut);
    const std::string body = cut == std::string::npos ? "" : rest.substr(cut + 1);
    std::string line;
    switch (data[0] % 5) {
        case 0: line = "POST /api/score/updatescore?" + query; break;
        case 1: line = "GET /api/score/gethigherscore?" + query; break;
        case 2: line = "GET /DataService.svc/json/GetAdsList?" + query; break;
        case 3: line = "GET /ads/" + query; break;
        default: return rest;
    }
    return line + " HTTP/1.1\r\nHost: 127.0.0.1\r\nPassword: " + kHarnessPassword +
           "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const std::string req = request(data, size);
    if (req.empty()) return 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    timeval limit{2, 0};  // a handler that never answers shows as a slow unit, not a hang
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(harness.service->port()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        size_t sent = 0;
        while (sent < req.size()) {
            const ssize_t n = ::send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char buf[4096];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
    }
    ::close(fd);
    return 0;
}
