/*
 * Runs HttpClient against servers on loopback and checks how each request ends. start() hands back
 * a request, poll() moves the transfers on, and waitDone() repeats the poll until the request
 * reports itself done. With a JobQueue the body is worked on by another thread, so the end of a
 * transfer and the end of its request are two moments. A failure is read from the request itself,
 * through succeeded(), status(), text() and error(). The last test needs no client and reads image
 * sizes straight from bytes.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include "engine/codec/Image.h"
#include "engine/net/HttpClient.h"
#include "tests/support/LocalServers.h"

using namespace engine;
using namespace engine::net;
using testsupport::HttpServer;
using testsupport::RawCapture;
using testsupport::SilentListener;

namespace {

// Polls until the request finishes; generous, because the machine may be busy.
bool waitDone(HttpClient& client, const HttpRequest& req, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // A steady clock, so a change of the system time neither shortens nor stretches the wait.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!req.isDone() && std::chrono::steady_clock::now() < until) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more instead of assuming a timeout: a request that finished in the last poll
    // before the deadline still counts.
    return req.isDone();
}

// Copies the bytes by iterator range, which keeps the zero bytes a PNG contains; going through a C
// string would cut it at the first one.
std::string pngOf(int w, int h) {
    Texture tex(w, h);
    tex.fill({1, 0, 0, 1});
    const auto bytes = codec::encodePng(tex);
    return std::string(bytes.begin(), bytes.end());
}

// Only fills in options and sends nothing. The body stays empty, and that is what makes the
// request a GET.
RequestOptions get(const std::string& url, BodyUse use = BodyUse::Text) {
    RequestOptions s;
    s.url = url;
    s.use = use;
    return s;
}

}  // namespace

TEST(HttpClient, ResolvesNamesWithoutBlocking) {
    // A synchronous resolver would stall the frame loop on every new host name.
    EXPECT_TRUE(HttpClient::resolvesAsynchronously());
}

TEST(HttpClient, SendsHeadersInGivenOrderAndBodyMakesPost) {
    RawCapture raw;
    HttpClient client;
    RequestOptions s;
    // The names are neither in alphabetical order nor in one letter case, so sorting or rewriting
    // them would show. The header with the empty value must still be sent.
    s.headers = {{"zeta", "1"}, {"accept", "application/json"}, {"UserName", "Android"}, {"Empty", ""}, {"alpha", "2"}};
    s.url = raw.url("/get");
    auto g = client.start(s);
    ASSERT_TRUE(waitDone(client, *g));
    // The same options are used again, so both requests carry the same headers and differ in path,
    // body and content type.
    s.url = raw.url("/post");
    s.body = "{\"b\":1,\"a\":2}";
    s.contentType = "application/json";
    auto p = client.start(s);
    ASSERT_TRUE(waitDone(client, *p));
    EXPECT_EQ(p->text(), "ok");

    const auto reqs = raw.requests();
    ASSERT_EQ(reqs.size(), 2u);
    for (const std::string& r : reqs) {
        size_t at = 0;
        for (const char* line : {"\r\nzeta: 1\r\n", "\r\naccept: application/json\r\n", "\r\nUserName: Android\r\n",
                                 "\r\nEmpty:\r\n", "\r\nalpha: 2\r\n"}) {
            const size_t found = r.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << " missing or out of order in\n" << r;
            // Moves on by one character, not past the whole match: the line break that ends this
            // header is also the one that begins the next pattern. Skipping it would miss a header
            // that follows directly.
            at = found + 1;
        }
        EXPECT_EQ(r.find("Accept: */*"), std::string::npos) << "the given accept header replaces the default";
    }
    EXPECT_EQ(reqs[0].rfind("GET /get HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(reqs[0].find("Content-Type"), std::string::npos);
    EXPECT_EQ(reqs[1].rfind("POST /post HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(reqs[1].find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    // The body is 13 bytes long and must end the request unchanged, with "b" still before "a".
    EXPECT_EQ(reqs[1].substr(reqs[1].size() - 13), "{\"b\":1,\"a\":2}");
}

TEST(HttpClient, HeaderWithLineBreakIsRefusedBeforeAnythingIsSent) {
    RawCapture raw;
    HttpClient client;
    RequestOptions s = get(raw.url("/"));
    s.headers = {{"Password", "x\r\nInjected: yes"}};
    auto r = client.start(s);
    // There is no waitDone() here: the refusal happens inside start(), so the request is done
    // before the first poll.
    EXPECT_TRUE(r->isDone());
    EXPECT_FALSE(r->succeeded());
    EXPECT_EQ(r->text(), "");
    EXPECT_TRUE(raw.requests().empty());
}

TEST(HttpClient, FinishesOnErrorsWithWhatTheServerSaid) {
    HttpServer srv;
    srv.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    srv.start();
    HttpClient client;
    auto r = client.start(get(srv.url("/missing")));
    ASSERT_TRUE(waitDone(client, *r));
    EXPECT_EQ(r->status(), 404);
    EXPECT_EQ(r->text(), "not here");

    // Nobody listens on this port, so no response ever comes. Status 0 says so, where the 404
    // above was a real answer with a text of its own.
    auto refused = client.start(get("http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/"));
    ASSERT_TRUE(waitDone(client, *refused));
    EXPECT_FALSE(refused->succeeded());
    EXPECT_EQ(refused->text(), "");
    EXPECT_EQ(refused->status(), 0);
}

TEST(HttpClient, SizeLimits) {
    const size_t mib = size_t{1} << 20;
    HttpServer srv;
    srv.server.Get(R"(/text/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
    });
    srv.server.Get(R"(/png/(\d+)x(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(pngOf(std::stoi(req.matches[1]), std::stoi(req.matches[2])), "image/png");
    });
    srv.server.Get("/bigpng", [](const httplib::Request&, httplib::Response& res) {
        // The small image would decode by itself. Padded to 16 MiB and one byte, it can only be
        // turned down for its length.
        std::string body = pngOf(41, 41);
        body.resize((size_t{16} << 20) + 1, '\0');  // a valid image followed by padding
        res.set_content(body, "image/png");
    });
    srv.start();

    // Each limit is tried on both sides: 1 MiB of text arrives whole and one byte more leaves
    // none; 4096 pixels decode, while 4097 in either direction do not.
    struct Case {
        std::string path;
        BodyUse use;
        size_t textSize;  // expected text length
        bool texture;
    };
    const Case cases[] = {
        {"/text/" + std::to_string(mib), BodyUse::Text, mib, false},
        {"/text/" + std::to_string(mib + 1), BodyUse::Text, 0, false},
        {"/png/4096x2", BodyUse::Image, 0, true},
        {"/png/4097x2", BodyUse::Image, 0, false},
        {"/png/2x4097", BodyUse::Image, 0, false},
        {"/bigpng", BodyUse::Image, 0, false},
        {"/text/100", BodyUse::Image, 100, false},  // not an image: the text is still there
    };
    // Decoded inside poll(), and on workers.
    JobQueue workers;
    workers.setPickup(JobQueue::Pickup::WhenReady);
    // The null queue has the client decode in poll(), the other on the workers; the results must
    // be the same. The queue is declared outside the loop and so outlives the client made in each
    // round.
    for (JobQueue* jobs : {static_cast<JobQueue*>(nullptr), &workers}) {
        HttpClient client({}, jobs);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path + (jobs ? " on workers" : " in poll"));
            auto r = client.start(get(srv.url(c.path), c.use));
            ASSERT_TRUE(waitDone(client, *r));
            // For an image row a textSize of 0 means "not checked", not "empty". The row that asks
            // for an image and gets 100 characters of text is still compared.
            if (c.use == BodyUse::Text || c.textSize) {
                EXPECT_EQ(r->text().size(), c.textSize);
            }
            EXPECT_EQ(static_cast<bool>(r->texture()), c.texture);
        }
    }
}

TEST(HttpClient, TheBodyIsWorkedOnOffThePollAndTheRequestIsDoneOnlyAfter) {
    HttpServer srv;
    srv.server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    srv.server.Get("/png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(pngOf(300, 200), "image/png");
    });
    srv.start();
    // With a single worker, one reader that waits holds up every job behind it.
    JobQueue workers(1);
    workers.setPickup(JobQueue::Pickup::WhenReady);
    HttpClient client({}, &workers);

    // The reader holds the only worker until the test lets it go (at the latest as it ends).
    auto open = std::make_shared<std::atomic<bool>>(false);
    // Opens the gate in its destructor, so a failed ASSERT that returns early does not leave the
    // worker waiting. It is declared after the queue and the client and is therefore destroyed
    // before them, while the worker can still run on and finish.
    struct Release {
        std::shared_ptr<std::atomic<bool>> gate;
        ~Release() {
            *gate = true;
            gate->notify_all();
        }
    } release{open};
    struct Seen {
        std::string body;
        std::thread::id thread;
    };
    auto seen = std::make_shared<std::vector<Seen>>();  // written on the worker, read once done
    auto reading = [open, seen](const std::string& url) {
        RequestOptions o = get(url);
        // Runs on the worker. The wait lasts while the flag is false; once it is true, later
        // readers pass straight through. Both pointers are captured by value, so the flag and the
        // list live as long as the callback does.
        o.readBody = [open, seen](const std::string& body) {
            open->wait(false);
            seen->push_back({body, std::this_thread::get_id()});
        };
        return o;
    };
    auto hello = client.start(reading(srv.url("/hello")));
    auto refused = client.start(reading("http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/"));
    auto image = client.start(get(srv.url("/png"), BodyUse::Image));
    // Waits for the transfers, not for the requests: none of the readings can finish while the
    // gate is shut, so waitDone() would only run into its time limit.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (client.running() > 0 && std::chrono::steady_clock::now() < until) client.poll();
    ASSERT_EQ(client.running(), 0u) << "every transfer is over";
    EXPECT_FALSE(hello->isDone()) << "but its reading is held";
    EXPECT_EQ(hello->text(), "hello") << "the text is there all the same";
    EXPECT_FALSE(refused->isDone());
    EXPECT_FALSE(image->isDone()) << "queued behind the readings";
    EXPECT_EQ(image->texture(), nullptr);

    *open = true;
    open->notify_all();
    ASSERT_TRUE(waitDone(client, *hello));
    ASSERT_TRUE(waitDone(client, *refused));
    ASSERT_TRUE(waitDone(client, *image));
    // The list is read only now that both readings are over, since the worker wrote it without a
    // lock.
    ASSERT_EQ(seen->size(), 2u);
    std::vector<std::string> bodies{(*seen)[0].body, (*seen)[1].body};
    // Either of the two transfers may end first, so the texts are sorted before they are compared.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"", "hello"})) << "a failed request is read as the empty text";
    for (const Seen& s : *seen) EXPECT_NE(s.thread, std::this_thread::get_id());
    ASSERT_TRUE(image->texture());
    EXPECT_EQ(image->texture()->width(), 300);
}

TEST(HttpClient, OnlyHttpAndHttpsAlsoAfterRedirects) {
    HttpServer srv;
    srv.server.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
    srv.server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
    // Each hop leads to the next lower number and hop 0 to /ok. From /hop/4 that is 3, 2, 1, 0 and
    // /ok, five redirects; /hop/5 needs one more and fails.
    srv.server.Get(R"(/hop/(\d+))", [&srv](const httplib::Request& req, httplib::Response& res) {
        const int n = std::stoi(req.matches[1]);
        res.set_redirect(n == 0 ? srv.url("/ok") : srv.url("/hop/" + std::to_string(n - 1)));
    });
    srv.start();
    HttpClient client;
    struct Case {
        std::string url;
        std::string text;
    };
    const Case cases[] = {
        {srv.url("/hop/4"), "fine"},  // five redirects
        {srv.url("/hop/5"), ""},      // six
        {srv.url("/to-file"), ""},
        {"file:///etc/hostname", ""},
        {"ftp://127.0.0.1:" + std::to_string(srv.port()) + "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = client.start(get(c.url));
        ASSERT_TRUE(waitDone(client, *r));
        EXPECT_EQ(r->text(), c.text);
        // An empty text in the table also stands for failure, so one column gives both
        // expectations.
        EXPECT_EQ(r->succeeded(), !c.text.empty());
    }
}

TEST(HttpClient, TlsPeerWithoutATrustedCertificateIsRefused) {
    // A TLS server on loopback with a certificate that nothing vouches for.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASSERT_TRUE(key && cert);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    // Valid from now for 3600 seconds, so the refusal cannot come from an expired date.
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is the certificate's own subject and the signature below is made with its own
    // key, so no authority stands behind it. Signing comes last because the signature covers the
    // fields set before it.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    httplib::SSLServer tls(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    ASSERT_TRUE(tls.is_valid());
    tls.set_keep_alive_max_count(1);
    tls.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    // Binding happens on this thread, so the port is known before the client needs it; only the
    // accept loop runs on the other.
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { tls.listen_after_bind(); });

    HttpClient client;
    auto r = client.start(get("https://127.0.0.1:" + std::to_string(port) + "/"));
    // The result is kept and asserted after the join. An ASSERT that returned here would destroy a
    // thread still joinable, which ends the whole program.
    const bool done = waitDone(client, *r);
    tls.stop();
    serving.join();
    ASSERT_TRUE(done);
    EXPECT_FALSE(r->succeeded());
    EXPECT_EQ(r->text(), "");
    // The message has to name the certificate, so that a connection failing for another reason
    // does not pass as a refusal.
    EXPECT_NE(r->error().find("certificate"), std::string::npos) << r->error();
}

TEST(HttpClient, StalledDownloadEndsAsFailed) {
    SilentListener silent;
    Limits quick;
    // One second without progress ends the request, well within the 20 seconds waitDone() allows.
    quick.stallSeconds = 1;
    HttpClient client(quick);
    auto r = client.start(get(silent.url("/")));
    ASSERT_TRUE(waitDone(client, *r));
    EXPECT_FALSE(r->succeeded());
}

TEST(HttpClient, RunningRequestsAreDroppedWithTheClient) {
    SilentListener silent;
    std::vector<HttpRequestPtr> reqs;
    {
        // The client lives in this inner block while the requests are kept outside, so they
        // outlast it.
        HttpClient client;
        for (int i = 0; i < 8; ++i) reqs.push_back(client.start(get(silent.url("/" + std::to_string(i)))));
        for (int i = 0; i < 20; ++i) client.poll();
        EXPECT_EQ(client.running(), 8u);
        // The vector held the test's only reference. The count drops with no poll in between, so
        // letting go of a request is enough to end its transfer.
        reqs.pop_back();  // one released early
        EXPECT_EQ(client.running(), 7u);
    }
    // The handles stay usable after the client is gone, but these requests never become done. Code
    // that waits on one must not outlive its client.
    for (auto& r : reqs) {
        EXPECT_FALSE(r->isDone());
        EXPECT_EQ(r->text(), "");
    }
}

TEST(ImageSize, ReadsPngAndJpegHeadersOnly) {
    Texture tex(37, 23, Texture::Format::RGB24);
    tex.fill({0, 1, 0, 1});
    const auto png = codec::encodePng(tex);
    const auto jpg = codec::encodeJpeg(tex, 75);
    // The two sides differ, so width and height returned the wrong way round would fail.
    EXPECT_EQ(imageSize(png), std::make_pair(37, 23));
    EXPECT_EQ(imageSize(jpg), std::make_pair(37, 23));
    EXPECT_EQ(imageSize({}), std::nullopt);
    EXPECT_EQ(imageSize({0xFF, 0xD8, 0xFF}), std::nullopt);
    // A PNG has its width in bytes 16 to 19 and its height in bytes 20 to 23. Twenty bytes hold
    // the first but not the second, so there is no size to give.
    EXPECT_EQ(imageSize(std::vector<uint8_t>(png.begin(), png.begin() + 20)), std::nullopt);
    const std::string gif = "GIF89a\x01\x00\x01\x00";
    EXPECT_EQ(imageSize(std::vector<uint8_t>(gif.begin(), gif.end())), std::nullopt);
}
