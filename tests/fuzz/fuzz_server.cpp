// The score and ads server's request handlers, served on a loopback port inside this process.
// The first byte of an input picks a route, the rest fills it: query and body come from the
// input but the request around them is well formed (password, length), so the fuzzer spends its
// time in the handlers instead of in the HTTP parser's first line. Route 4 sends the bytes raw.
// Routes 5 to 8 are the operator console's API (GET, POST, PUT, DELETE below /console/api/),
// signed in, with the session's token, over a copy of the ads folder. Route 9 posts a replay:
// the harness has no verifiers, so what is tried is the route's own reading of the query and of
// the replay's head.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "server/board/Leaderboard.h"
#include "server/http/AdsCatalog.h"
#include "server/http/Console.h"
#include "server/http/Metrics.h"
#include "server/http/Service.h"
#include "server/store/Store.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace vantrel::server;

// Not secrets: the harness's own server lives and dies with this process.
constexpr const char* kHarnessPassword = "fuzz-harness-password";
constexpr const char* kHarnessOperatorPassword = "fuzz-harness-operator-password";

// Sends `req` to the loopback port and returns what came back, waiting at most `waitMs` for
// each piece. The sending side stays open: the connection layer drops a request whose client
// has already shut its side, so a half-close would answer nothing and test nothing.
std::string exchange(int port, const std::string& req, int waitMs = 2000) {
    std::string reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return reply;
    // A handler that never answers shows as a slow unit, not a hang.
    timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        size_t sent = 0;
        while (sent < req.size()) {
            const ssize_t n = ::send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        // Until the first answer is whole: a request the input bent into keep-alive would
        // otherwise hold the connection open until the server's idle limit.
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
            reply.append(buf, static_cast<size_t>(n));
            const size_t head = reply.find("\r\n\r\n");
            if (head == std::string::npos) continue;
            const size_t length = reply.find("Content-Length: ");
            if (length == std::string::npos || length > head) break;
            if (reply.size() >= head + 4 + std::strtoul(reply.c_str() + length + 16, nullptr, 10)) break;
        }
    }
    ::close(fd);
    return reply;
}

// A copy of the shipped ads folder: the console's edits must not reach the source tree.
std::filesystem::path adsCopy() {
    const auto folder = fuzzsupport::scratch() / "ads";
    std::filesystem::copy(std::filesystem::path(VANTREL_FUZZ_SERVER_ADS_FILE).parent_path(), folder,
                          std::filesystem::copy_options::recursive);
    return folder / "ads.json";
}

struct Harness {
    std::unique_ptr<Store> store = openStore((fuzzsupport::scratch() / "scores.db").string());
    Leaderboard board{*store, 1000000};
    AdsCatalog ads = AdsCatalog::load(adsCopy());
    Metrics metrics{board, false};
    std::unique_ptr<Console> console;
    std::unique_ptr<Service> service;
    std::thread serving;
    std::string session;  // "Cookie: ...\r\nX-CSRF-Token: ...\r\n"

    Harness() {
        ServiceOptions o;
        o.port = 0;
        o.password = kHarnessPassword;
        o.threads = 4;
        // Limits would turn most inputs into "too many requests" before a handler sees them.
        o.addressRate = o.addressBurst = o.uidRate = o.uidBurst = 1e12;
        ConsoleOptions c;
        c.operatorPassword = kHarnessOperatorPassword;
        c.signInRate = c.signInBurst = 1e12;
        console = std::make_unique<Console>(c, board, *store, ads, metrics);
        service = std::make_unique<Service>(o, board, *store, ads, std::function<void(std::string_view)>{},
                                            ServiceParts{console.get(), &metrics});
        if (!service->bind()) std::abort();
        serving = std::thread([this] { service->run(); });
        const std::string body = std::string("{\"password\":\"") + kHarnessOperatorPassword + "\"}";
        // Signed in once the server answers (bounded).
        std::string reply;
        for (int i = 0; i < 200 && reply.find("vantrel_console=") == std::string::npos; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            reply = exchange(service->port(), "POST /console/api/session HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                              "Connection: close\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\n\r\n" + body);
        }
        const auto cookie = reply.find("vantrel_console=");
        const auto csrf = reply.find("\"csrf\":\"");
        if (cookie == std::string::npos || csrf == std::string::npos) {
            std::fprintf(stderr, "fuzz_server: the harness cannot sign in to its console: %s\n", reply.c_str());
            std::abort();
        }
        session = "Cookie: " + reply.substr(cookie, reply.find(';', cookie) - cookie) + "\r\nX-CSRF-Token: " +
                  reply.substr(csrf + 8, 64) + "\r\n";
    }
    ~Harness() {
        service->stop();
        serving.join();
    }
};

std::string request(const uint8_t* data, size_t size, const std::string& session) {
    if (size == 0) return {};
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = rest.find('\0');
    const std::string query = rest.substr(0, cut);
    const std::string body = cut == std::string::npos ? "" : rest.substr(cut + 1);
    std::string line;
    switch (data[0] % 10) {
        case 0: line = "POST /api/score/updatescore?" + query; break;
        case 1: line = "GET /api/score/gethigherscore?" + query; break;
        case 2: line = "GET /DataService.svc/json/GetAdsList?" + query; break;
        case 3: line = "GET /ads/" + query; break;
        case 4: return rest;
        case 5: line = "GET /console/api/" + query; break;
        case 6: line = "POST /console/api/" + query; break;
        case 7: line = "PUT /console/api/" + query; break;
        case 8: line = "DELETE /console/api/" + query; break;
        default: line = "POST /api/score/replay?" + query; break;
    }
    return line + " HTTP/1.1\r\nHost: 127.0.0.1\r\nPassword: " + kHarnessPassword + "\r\n" +
           (data[0] % 10 >= 5 && data[0] % 10 <= 8 ? session : "") + "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const std::string req = request(data, size, harness.session);
    // Raw bytes may stop short of a whole request, and the server then waits for the rest.
    if (!req.empty()) exchange(harness.service->port(), req, data[0] % 10 == 4 ? 20 : 2000);
    return 0;
}
