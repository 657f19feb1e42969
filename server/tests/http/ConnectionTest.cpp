// The connection layer as a client on the open network meets it: requests that must be refused
// (and the connection closed after them), clients that are slow or say nothing, too many
// connections from one address, what a proxy in front may tell, and what reaches the log.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/AdsMessages.h"
#include "protocol/Json.h"
#include "protocol/Wire.h"
#include "server/http/HttpServer.h"
#include "support/InProcessServer.h"
#include "support/RawClient.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace vantrel::server {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using testing::InProcessServer;
using testing::kTestPassword;
using testing::RawClient;
using testing::TempDir;

// The game's headers, and the password, as raw header lines.
std::string gameHeaderLines(const std::string& password = kTestPassword) {
    std::string lines;
    for (const auto& [name, value] : protocol::requestHeaders(password)) lines += name + ": " + value + "\r\n";
    return lines;
}

const std::string kTop = "GET /api/score/gethigherscore?appId=1&topN=5 HTTP/1.1\r\nHost: x\r\n";

class Connections : public ::testing::Test {
protected:
    void start(ServiceOptions options = {}) {
        server_.reset();
        options.addressRate = 0;
        options.uidRate = 0;
        server_ = std::make_unique<InProcessServer>(dir_.file("scores.db"), testing::writeAdsFolder(dir_), options);
    }
    void SetUp() override { start(); }

    int port() const { return server_->port(); }

    // A fresh client's top five, answered within the time.
    bool answersATopFive(std::chrono::milliseconds limit = 2000ms) {
        RawClient c(port());
        if (!c.send(kTop + gameHeaderLines() + "\r\n")) return false;
        const auto r = c.reply(limit);
        return r && r->status == 200;
    }

    TempDir dir_;
    std::unique_ptr<InProcessServer> server_;
};

// Each is answered with its status, and the connection closed after it: what follows in the
// stream cannot be trusted to be the next request.
TEST_F(Connections, RequestsThatCouldBeReadTwoWaysAreRefusedAndTheConnectionClosed) {
    const std::string submit = "POST /api/score/updatescore?appId=1 HTTP/1.1\r\nHost: x\r\n" + gameHeaderLines();
    const std::string body = R"({"uid":"smuggler","username":"S","score":7})";
    const std::string length = std::to_string(body.size());
    const std::string smuggled = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    const std::vector<Case> cases = {
        {"two Content-Length values that differ",
         submit + "Content-Length: " + length + "\r\nContent-Length: 5\r\n\r\n" + body + smuggled, 400},
        {"Content-Length and Transfer-Encoding",
         submit + "Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n\r\n" + body + smuggled, 400},
        {"Transfer-Encoding and then Content-Length",
         submit + "Transfer-Encoding: chunked\r\nContent-Length: " + length + "\r\n\r\n" + body + smuggled, 400},
        {"a Transfer-Encoding that is not chunked", submit + "Transfer-Encoding: gzip\r\n\r\n" + body + smuggled, 400},
        {"a Content-Length over the body limit, the body never sent", submit + "Content-Length: 5000\r\n\r\n", 413},
        {"a chunked body over the limit",
         submit + "Transfer-Encoding: chunked\r\n\r\n1400\r\n" + std::string(5120, 'a') + "\r\n0\r\n\r\n", 413},
        {"a password cut short by a NUL",
         kTop + "Password: " + kTestPassword + std::string(1, '\0') + "rest\r\n\r\n", 400},
        {"a NUL in another header", kTop + gameHeaderLines() + "X-Note: a" + std::string(1, '\0') + "b\r\n\r\n", 400},
        {"a header block over the limit", kTop + gameHeaderLines() + "X-Pad: " + std::string(9000, 'p') + "\r\n\r\n", 431},
        {"a request line that is not HTTP", "HELLO\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port());
        ASSERT_TRUE(client.connected());
        client.send(c.bytes);
        const auto r = client.reply(2000ms);
        ASSERT_TRUE(r) << "no answer";
        EXPECT_EQ(r->status, c.status) << r->head << "\n" << r->body;
        EXPECT_TRUE(Json::parse(r->body).contains("error")) << r->body;
        // Nothing more: no second reply for a smuggled request, and the connection ends.
        EXPECT_TRUE(client.closedWithin(2000ms));
    }
    // None of it reached the board.
    RawClient c(port());
    c.send(kTop + gameHeaderLines() + "\r\n");
    const auto r = c.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(Json::parse(r->body)["total"], 0) << r->body;
}

// Paths are compared letter for letter: near misses of the password's routes get 401 without
// it and 404 with it, and never the route.
TEST_F(Connections, NearMissesOfTheRoutesReachNoHandler) {
    for (const char* path : {"/DataServiceXsvc/json/GetAdsList?AppId=42", "/DataService.svc/json/GetAdsListX?AppId=42",
                             "/DataService.svc/json/getadslist?AppId=42", "/DataService.svc/json//GetAdsList?AppId=42",
                             "/api/score/gethigherscore/?appId=1", "/api/score/gethigherscoreX?appId=1",
                             "/api/score/../score/gethigherscore?appId=1", "/api/score/gethigherscore%00?appId=1",
                             "/API/score/gethigherscore?appId=1"}) {
        for (const bool password : {false, true}) {
            SCOPED_TRACE(std::string(path) + (password ? " with" : " without") + " the password");
            RawClient c(port());
            c.send(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n" + (password ? gameHeaderLines() : "") + "\r\n");
            const auto r = c.reply();
            ASSERT_TRUE(r);
            EXPECT_TRUE(r->status == 401 || r->status == 404) << r->status << " " << r->body;
            EXPECT_TRUE(Json::parse(r->body).contains("error")) << r->body;
        }
    }
}

// A client may label a JSON body as anything, or not at all: it is read as JSON, and its
// fields never stand in for the query's.
TEST_F(Connections, ABodyIsReadAsJsonWhateverItsContentType) {
    // As the game sends it: the record's url is the submission address, query and all.
    const std::string query = "appId=1&uid=dev-7&username=Ann&score=42";
    const std::string body =
        R"({"uid":"dev-7","username":"Ann","score":42,"url":"http://127.0.0.1/api/score/updatescore?)" + query + "\"}";
    int n = 0;
    for (const char* type : {"application/x-www-form-urlencoded", "text/plain", "", "application/json"}) {
        SCOPED_TRACE(type);
        RawClient c(port());
        c.send("POST /api/score/updatescore?" + query + " HTTP/1.1\r\nHost: x\r\n" + gameHeaderLines() +
               (*type ? std::string("Content-Type: ") + type + "\r\n" : "") +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        const auto r = c.reply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(Json::parse(r->body)["best"], 42) << r->body;
        ++n;
    }
    // A form body is no JSON, and its fields are not taken as the query's.
    const std::string form = "uid=dev-8&username=Bo&score=50";
    RawClient c(port());
    c.send("POST /api/score/updatescore?appId=1 HTTP/1.1\r\nHost: x\r\n" + gameHeaderLines() +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size()) +
           "\r\n\r\n" + form);
    const auto r = c.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << r->body;
    EXPECT_EQ(Json::parse(r->body)["error"], "the body is not JSON");
}

TEST_F(Connections, DeadlinesAreForTheWholeHeaderBodyAndIdleWaitNotPerByte) {
    ServiceOptions o;
    o.headerTimeoutMs = 300;
    o.bodyTimeoutMs = 300;
    o.idleTimeoutMs = 300;
    start(o);
    const std::string request = kTop + gameHeaderLines() + "\r\n";
    const std::string body = R"({"uid":"slow","username":"S","score":1})";
    const std::string post = "POST /api/score/updatescore?appId=1 HTTP/1.1\r\nHost: x\r\n" + gameHeaderLines() +
                             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // Sends `head`, then `bytes` one every 50 ms; how long until the server closed the
    // connection (max() when it never did).
    const auto drip = [&](const std::string& head, const std::string& bytes) {
        RawClient c(port());
        c.send(head);
        const auto t0 = std::chrono::steady_clock::now();
        for (char b : bytes) {
            if (c.closedWithin(50ms)) return std::chrono::steady_clock::now() - t0;
            c.send(std::string(1, b));
        }
        return std::chrono::steady_clock::duration::max();
    };
    // Seconds of bytes each; the deadline ends both in well under that.
    const auto header = drip("", request);
    EXPECT_LT(header, 2s) << "a header dripped a byte each 50 ms";
    const auto slowBody = drip(post, body);
    EXPECT_LT(slowBody, 2s) << "a body dripped a byte each 50 ms";

    // Idle: after an answer, and before the first byte of a request.
    RawClient kept(port());
    kept.send(request);
    ASSERT_TRUE(kept.reply());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(kept.closedWithin(2000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms);
    RawClient silent(port());
    EXPECT_TRUE(silent.closedWithin(2000ms));

    // A client that keeps to the deadlines is served on the same connection again and again.
    RawClient prompt(port());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(prompt.send(request));
        const auto r = prompt.reply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        std::this_thread::sleep_for(100ms);
    }
}

// With two workers, a hundred clients that drip or say nothing leave both free.
TEST_F(Connections, SlowAndIdleClientsHoldNoWorker) {
    ServiceOptions o;
    o.threads = 2;
    o.maxConnectionsPerAddress = 0;
    start(o);
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<RawClient>(port()));
        // Half begin a request they never finish; half have been answered and stay.
        if (i % 2 == 0) {
            slow.back()->send("GET /api/score/geth");
        } else {
            slow.back()->send(kTop + gameHeaderLines() + "\r\n");
            ASSERT_TRUE(slow.back()->reply());
        }
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(answersATopFive()) << i;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    // A slow body too: its header is complete, but no worker waits for the rest.
    std::vector<std::unique_ptr<RawClient>> bodies;
    for (int i = 0; i < 10; ++i) {
        bodies.push_back(std::make_unique<RawClient>(port()));
        bodies.back()->send("POST /api/score/updatescore?appId=1 HTTP/1.1\r\nHost: x\r\n" + gameHeaderLines() +
                            "Content-Length: 40\r\n\r\n{\"uid\"");
    }
    EXPECT_TRUE(answersATopFive());
}

TEST_F(Connections, EachAddressMayHoldOnlySoManyConnections) {
    ServiceOptions o;
    o.maxConnectionsPerAddress = 3;
    start(o);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(port(), "127.0.0.1"));
        held.back()->send(kTop + gameHeaderLines() + "\r\n");
        ASSERT_TRUE(held.back()->reply());
    }
    {
        RawClient fourth(port(), "127.0.0.1");
        const auto r = fourth.reply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 429);
        EXPECT_TRUE(fourth.closedWithin(1000ms));
    }
    // Another address has a cap of its own.
    RawClient other(port(), "127.0.0.2");
    other.send(kTop + gameHeaderLines() + "\r\n");
    const auto r = other.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // A closed connection frees its place (counted once the server has seen it go).
    held.pop_back();
    bool admitted = false;
    for (int i = 0; i < 100 && !admitted; ++i) {
        RawClient again(port(), "127.0.0.1");
        again.send(kTop + gameHeaderLines() + "\r\n");
        const auto a = again.reply();
        admitted = a && a->status == 200;
        if (!admitted) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(admitted);

    // A trusted proxy carries many clients: no cap for it.
    o.trustedProxies = {"127.0.0.1"};
    start(o);
    std::vector<std::unique_ptr<RawClient>> proxied;
    for (int i = 0; i < 6; ++i) {
        proxied.push_back(std::make_unique<RawClient>(port(), "127.0.0.1"));
        proxied.back()->send(kTop + gameHeaderLines() + "\r\n");
        const auto p = proxied.back()->reply();
        ASSERT_TRUE(p) << i;
        EXPECT_EQ(p->status, 200) << i;
    }
}

// The ad image's address follows what the game reached: a trusted TLS proxy's word for scheme
// and host; nobody else's.
TEST_F(Connections, ForwardedProtoAndHostCountFromATrustedProxyOnly) {
    const auto imageAddress = [&](const std::string& source, const std::string& extra) {
        RawClient c(port(), source);
        c.send("GET /DataService.svc/json/GetAdsList?AppId=42 HTTP/1.1\r\nHost: scores.example.org\r\n" +
               gameHeaderLines() + extra + "\r\n");
        const auto r = c.reply();
        if (!r || r->status != 200) return std::string("no answer");
        const auto raw = protocol::Json::read<protocol::AdsRawData>(r->body);
        const auto ads = protocol::Json::read<protocol::AdsResponseMessage>(raw.GetAdsListResult);
        return ads.Data->Ads->front().Content.value_or("");
    };
    ServiceOptions o;
    o.trustedProxies = {"127.0.0.1"};
    start(o);
    const std::string https = "X-Forwarded-Proto: https\r\n";
    struct Case {
        const char* name;
        std::string source, headers, expected;
    };
    const std::vector<Case> cases = {
        {"a trusted proxy's https", "127.0.0.1", https, "https://scores.example.org/ads/house.png"},
        {"and its host", "127.0.0.1", https + "X-Forwarded-Host: games.example.org:8443\r\n",
         "https://games.example.org:8443/ads/house.png"},
        {"plain http said so", "127.0.0.1", "X-Forwarded-Proto: http\r\n", "http://scores.example.org/ads/house.png"},
        {"no word from the proxy", "127.0.0.1", "", "http://scores.example.org/ads/house.png"},
        {"a scheme that is neither", "127.0.0.1", "X-Forwarded-Proto: javascript\r\n",
         "http://scores.example.org/ads/house.png"},
        {"a host that is not a host", "127.0.0.1", https + "X-Forwarded-Host: evil.example/x?\r\n",
         "https://scores.example.org/ads/house.png"},
        {"a port out of range", "127.0.0.1", "X-Forwarded-Host: games.example.org:99999\r\n",
         "http://scores.example.org/ads/house.png"},
        {"anyone else's word", "127.0.0.3", https + "X-Forwarded-Host: games.example.org\r\n",
         "http://scores.example.org/ads/house.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imageAddress(c.source, c.headers), c.expected);
    }
}

// One line per request, every byte of it printable, the path as it arrived.
TEST_F(Connections, TheLogShowsMethodAndPathEscapedAndUndecoded) {
    const std::size_t before = server_->accessLines(1).size();
    for (const std::string line : {"GET /%1b%5b2J%0d%0aFAKE HTTP/1.1", "G\x1b[2JET /healthz HTTP/1.1",
                                   "GE\rT /healthz HTTP/1.1", "X-CUSTOM /healthz HTTP/1.1"}) {
        RawClient c(port());
        c.send(line + "\r\nHost: x\r\n\r\n");
        ASSERT_TRUE(c.reply()) << line;
    }
    const auto lines = server_->accessLines(before + 2);
    bool undecoded = false;
    for (const auto& l : lines) {
        for (char ch : l) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << l;
        undecoded = undecoded || l.starts_with("GET /%1b%5b2J%0d%0aFAKE 404 ");
    }
    EXPECT_TRUE(undecoded) << ::testing::PrintToString(lines);
}

// A header name a handler gives twice goes out twice: a sign-out may clear several cookies.
TEST(ConnectionLayer, SendsEveryHeaderAHandlerGives) {
    HttpServer http({}, [](const Request&, Responder reply) {
        Response res;
        res.headers = {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2; Path=/"}};
        reply(std::move(res));
    });
    ASSERT_TRUE(http.bind("127.0.0.1", 0));
    std::thread serving([&] { http.run(); });
    RawClient c(http.port());
    ASSERT_TRUE(c.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto r = c.reply();
    http.stop();
    serving.join();
    ASSERT_TRUE(r);
    EXPECT_NE(r->head.find("Set-Cookie: a=1; Path=/\r\n"), std::string::npos) << r->head;
    EXPECT_NE(r->head.find("Set-Cookie: b=2; Path=/\r\n"), std::string::npos) << r->head;
}

}  // namespace
}  // namespace vantrel::server
