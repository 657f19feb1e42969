// Several vantrel-server processes on one PostgreSQL database, behind the shipped nginx
// configuration: each keeps its board in memory and hears the others' writes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/store/Store.h"
#include "support/InProcessServer.h"
#include "support/PgCluster.h"
#include "support/ServerProcess.h"
#include "support/SubmitLoad.h"
#include "support/TempDir.h"
#include "support/TestNginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <thread>

namespace vantrel::server {
namespace {

using Json = nlohmann::ordered_json;
using testing::gameHeaders;
using testing::kTestPassword;
using testing::PgCluster;
using testing::ServerProcess;
using testing::TempDir;
using testing::within;
using testing::TestNginx;
using Clock = std::chrono::steady_clock;

// Takes the client by value, so the temporary from client() can be handed straight in. A failed
// request gives a null value and a malformed body a discarded one, without an exception from the
// parser, so polling callers can simply try again. The score is the one whose rank the server is
// asked for.
Json topOf(httplib::Client c, int n = 100, int score = 0) {
    auto r = c.Get(("/api/score/gethigherscore?appId=1&topN=" + std::to_string(n) + "&score=" + std::to_string(score)).c_str(),
                   gameHeaders());
    if (!r || r->status != 200) return {};
    return Json::parse(r->body, nullptr, false);
}

// Looks for the shown name, not the uid, among the first hundred rows. A failed read has no
// "highscore" and counts as not listed.
bool listed(httplib::Client c, const std::string& name) {
    const Json top = topOf(std::move(c));
    if (!top.contains("highscore")) return false;
    for (const auto& e : top["highscore"])
        if (e["username"] == name) return true;
    return false;
}

// Sends the uid and the shown name separately, so a test can change a player's name while the uid
// stays the same.
httplib::Result submitAs(httplib::Client& c, const std::string& uid, const std::string& name, int score) {
    const std::string body = Json{{"uid", uid}, {"username", name}, {"score", score}, {"url", ""}}.dump();
    return c.Post("/api/score/updatescore?appId=1", gameHeaders(), body, "");
}

class SeveralInstances : public ::testing::Test {
protected:
    // Both checks come before the database is made, so a machine without PostgreSQL or nginx skips
    // without leaving one behind.
    void SetUp() override {
        if (auto why = PgCluster::unavailable(); !why.empty()) GTEST_SKIP() << why;
        if (auto why = TestNginx::unavailable(); !why.empty()) GTEST_SKIP() << why;
        db_ = PgCluster::shared().freshDatabase();
        dbPasswordFile_ = dir_.file("db-password");
        std::ofstream(dbPasswordFile_) << PgCluster::kPassword << "\n";
        ::chmod(dbPasswordFile_.c_str(), 0600);
    }

    // The instance's command line, for a board of the scores sent; `extra` may name another --db.
    std::vector<std::string> args(std::vector<std::string> extra = {}) const {
        std::vector<std::string> a = {"--ads", "", "--address-rate", "0", "--uid-rate", "0", "--trusted-proxy", "127.0.0.1",
                                      "--board", "claimed"};
        // The fixture's database is added only when the caller names none, so the command line
        // carries a single --db.
        if (std::find(extra.begin(), extra.end(), "--db") == extra.end()) a.insert(a.begin(), {"--db", db_});
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    // A function that returns a value cannot use ASSERT, so a failed start is only recorded here.
    // The tests assert listening() again before they go on.
    std::unique_ptr<ServerProcess> instance() {
        auto p = std::make_unique<ServerProcess>(dir_, args({"--db-password-file", dbPasswordFile_}),
                                                 std::map<std::string, std::string>{{"VANTREL_SERVICE_PASSWORD", kTestPassword}});
        EXPECT_TRUE(p->listening()) << p->log();
        return p;
    }

    // Opens the database directly, past the instances and their boards in memory, so its contents
    // can serve as the measure for what they show.
    std::unique_ptr<Store> store() const { return openStore(db_, PgCluster::kPassword); }

    TempDir dir_;
    std::string db_;
    std::string dbPasswordFile_;
};

TEST_F(SeveralInstances, AWriteThroughOneIsInTheOthersTopListWithinASecond) {
    auto a = instance(), b = instance();
    ASSERT_TRUE(a->listening() && b->listening());
    TestNginx proxy(dir_, {a->port(), b->port()});
    ASSERT_TRUE(proxy.running()) << proxy.errorLog();

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The direction alternates: for an even i the write goes to b and is looked for on a, for
        // an odd i the other way round.
        ServerProcess& from = i % 2 ? *a : *b;
        ServerProcess& to = i % 2 ? *b : *a;
        const std::string name = "direct" + std::to_string(i);
        auto c = from.client();
        ASSERT_EQ(submitAs(c, name, name, 30000 + i)->status, 200);
        EXPECT_TRUE(within(1000, [&] { return listed(to.client(), name); }));
    }
    // Through the proxy, which spreads them: every one on both instances.
    auto c = proxy.client();
    // Ten more players with scores from 20000 to 20009, all below the direct ones. The wait below
    // looks for the first and the last of them on each instance.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(submitAs(c, "p" + std::to_string(i), "proxied" + std::to_string(i), 20000 + i)->status, 200);
    for (ServerProcess* s : {a.get(), b.get()})
        EXPECT_TRUE(within(1000, [&] { return listed(s->client(), "proxied0") && listed(s->client(), "proxied9"); }));
    // Four direct and ten proxied players make 14.
    EXPECT_EQ(topOf(proxy.client())["total"], 14);
}

// Many players, few distinct scores (so ties everywhere), names changing: once the writes stop,
// each instance's top list, rank and total are the database's.
TEST_F(SeveralInstances, ConcurrentWritesLeaveEveryInstanceWithTheDatabasesBoard) {
    auto a = instance(), b = instance();
    ASSERT_TRUE(a->listening() && b->listening());
    std::vector<std::thread> writers;
    // Six threads of 60 submissions make 360 writes over at most 40 players and the scores 0 to
    // 11, so the same rows are contended for through both instances at once.
    for (int t = 0; t < 6; ++t) {
        writers.emplace_back([&, t] {
            // Seeding with the thread's number repeats each thread's sequence from run to run; how
            // the threads interleave still varies.
            std::mt19937 rng(static_cast<unsigned>(t));
            // Each thread has its own pair of clients, so none waits for another's request.
            auto ca = a->client(), cb = b->client();
            for (int i = 0; i < 60; ++i) {
                const std::string uid = "u" + std::to_string(rng() % 40);
                // The answer is not checked. What the database holds after the writes is the
                // measure, whichever of two racing submissions came last.
                submitAs(i % 2 ? ca : cb, uid, uid + "-" + std::to_string(t), static_cast<int>(rng() % 12));
            }
        });
    }
    // All writers must be done before the database is read, or the expected board could change
    // during the comparison.
    for (auto& w : writers) w.join();

    std::vector<PlayerRecord> rows;
    store()->loadAll([&](const PlayerRecord& r) { rows.push_back(r); });
    Json expected = Json::array();
    // The order comes from the store's own ranking, so ties must be broken the same way on the
    // instances. With at most 40 players, the limit of 100 cuts nobody off.
    for (const PlayerRecord& r : store()->top(1, 100)) expected.push_back({{"username", r.username}, {"score", r.best}});
    const auto rankOf = [&](int score) {
        // The rank is one more than the number of strictly better players, so equal scores share
        // it: with bests of 11, 9, 6 and 6, a score of 6 has rank 3.
        return 1 + std::count_if(rows.begin(), rows.end(), [&](const PlayerRecord& r) { return r.best > score; });
    };
    for (ServerProcess* s : {a.get(), b.get()}) {
        Json seen;
        EXPECT_TRUE(within(2000, [&] {
            seen = topOf(s->client(), 100, 6);
            // Compares the rows in order, each with its name and score. In an ordered JSON object
            // the key order counts as well, so the expected rows are built with the username
            // first.
            return seen.contains("highscore") && seen["highscore"] == expected;
        })) << seen.dump() << "\nexpected " << expected.dump();
        // Total and rank are taken from the same answer whose list matched, since the lambda keeps
        // its last reading in seen.
        EXPECT_EQ(seen["total"], static_cast<std::int64_t>(rows.size()));
        EXPECT_EQ(seen["rank"], rankOf(6));
    }
}

TEST_F(SeveralInstances, KillNineOfOneUnderLoadLosesNoAcknowledgedScoreAndTheOtherKeepsServing) {
    auto a = instance(), b = instance();
    ASSERT_TRUE(a->listening() && b->listening());
    TestNginx proxy(dir_, {a->port(), b->port()});
    ASSERT_TRUE(proxy.running()) << proxy.errorLog();

    testing::Load load(proxy.port(), "k", 8);
    // The kill waits for more than 300 acknowledgements, so there is plenty that could be lost.
    EXPECT_TRUE(within(5000, [&] { return load.acknowledged() > 300; }));
    a->signal(SIGKILL);
    a->wait();
    // Counted once the process is gone. If 340 were acknowledged by then, more than 640 are
    // required next, which takes continued service through the other instance and not just a few
    // late answers.
    const std::size_t atKill = load.acknowledged();
    EXPECT_TRUE(within(5000, [&] { return load.acknowledged() > atKill + 300; })) << "nothing acknowledged after the kill";
    const auto acked = load.finish();

    std::map<std::string, int> stored;
    store()->loadAll([&](const PlayerRecord& r) { stored[r.uid] = r.best; });
    std::size_t lost = 0;
    for (const auto& [uid, best] : acked)
        if (!stored.count(uid) || stored[uid] < best) ++lost;
    EXPECT_EQ(lost, 0u) << "of " << acked.size() << " acknowledged players";
    EXPECT_GT(acked.size(), 0u);

    EXPECT_EQ(b->client().Get("/healthz")->status, 200);
    // Waits because the surviving instance may still have to hear of the last writes made through
    // the one that was killed.
    EXPECT_TRUE(within(1000, [&] { return topOf(proxy.client())["total"] == static_cast<std::int64_t>(stored.size()); }));
}

// A GET through 127.0.0.1:`port` sent from the loopback address `from`, with `extraHeaders`
// ("Name: value\r\n" lines); the status, or 0 when there was no answer.
int statusFrom(const char* from, int port, const std::string& extraHeaders) {
    // A plain socket is used so that the source address can be bound before connecting; that
    // address is what makes the proxy see different clients.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    // Limits a receive to five seconds, so a silent proxy gives 0 and does not hang the test.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int status = 0;
    // The local port was left at zero, so the system picks one and repeated calls do not collide.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
        const std::string req = "GET /healthz HTTP/1.1\r\nHost: scores\r\nConnection: close\r\n" + extraHeaders + "\r\n";
        // Zeroed and filled with at most 63 bytes, so the text is always terminated for atoi.
        char reply[64] = {};
        // The status digits stand at offsets 9 to 11, after "HTTP/1.1 ", so more than 12 bytes are
        // needed to have them and what follows. From "HTTP/1.1 429 Too" the number 429 is read.
        if (::send(fd, req.data(), req.size(), 0) == static_cast<ssize_t>(req.size()) &&
            ::recv(fd, reply, sizeof reply - 1, MSG_WAITALL) > 12)
            status = std::atoi(reply + 9);
    }
    ::close(fd);
    return status;
}

// Behind the shipped proxy each client has its own limit: the proxy is not one client for all,
// and a client cannot pass for another by sending X-Forwarded-For itself.
TEST_F(SeveralInstances, BehindTheProxyEachClientHasItsOwnLimit) {
    // Spells out its arguments because args() sets the address rate to 0. The rate here is so low
    // that the burst of 3 should not refill while the test runs.
    ServerProcess one(dir_, {"--db", db_, "--db-password-file", dbPasswordFile_, "--ads", "", "--address-rate", "0.01",
                             "--address-burst", "3", "--trusted-proxy", "127.0.0.1"},
                      {{"VANTREL_SERVICE_PASSWORD", kTestPassword}});
    ASSERT_TRUE(one.listening()) << one.log();
    TestNginx proxy(dir_, {one.port()});
    ASSERT_TRUE(proxy.running()) << proxy.errorLog();
    // The first three requests use up the burst and the fourth gets 429. The same client stays
    // refused with a forged header, while another address still gets 200 although its request
    // reaches the instance through the same proxy.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(statusFrom("127.0.0.2", proxy.port(), ""), 200) << i;
    EXPECT_EQ(statusFrom("127.0.0.2", proxy.port(), ""), 429);
    EXPECT_EQ(statusFrom("127.0.0.2", proxy.port(), "X-Forwarded-For: 198.51.100.7\r\n"), 429);
    EXPECT_EQ(statusFrom("127.0.0.3", proxy.port(), ""), 200);
}

TEST_F(SeveralInstances, TheDatabasePasswordComesFromAFileOrTheEnvironmentAndStaysOutOfTheLog) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        std::map<std::string, std::string> env;
    };
    // Each case offers the database password through one source, so a start shows that this source
    // is read.
    const std::vector<Case> works = {
        {"file", {"--db-password-file", dbPasswordFile_}, {}},
        {"VANTREL_DB_PASSWORD", {}, {{"VANTREL_DB_PASSWORD", PgCluster::kPassword}}},
        {"libpq's PGPASSWORD", {}, {{"PGPASSWORD", PgCluster::kPassword}}},
    };
    for (const Case& c : works) {
        SCOPED_TRACE(c.name);
        auto env = c.env;
        // The service password is set for every case, so that the database password is what
        // varies.
        env["VANTREL_SERVICE_PASSWORD"] = kTestPassword;
        ServerProcess server(dir_, args(c.extra), env);
        ASSERT_TRUE(server.listening()) << server.log();
        EXPECT_EQ(server.client().Get("/healthz")->status, 200);
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait(), 0);
        EXPECT_NE(server.log().find("database: PostgreSQL"), std::string::npos) << server.log();
        EXPECT_EQ(server.log().find(PgCluster::kPassword), std::string::npos) << server.log();
    }
    // The moderator's tools read the same options.
    const auto top = testing::runServerTool({"top", "--db", db_, "--db-password-file", dbPasswordFile_});
    EXPECT_EQ(top.status, 0) << top.out;

    std::string inline_ = db_;
    // Puts a password between the user name and the "@", replacing the eight characters of
    // "vantrel@". The connection string must contain that text, because replace throws when it is
    // not found.
    inline_.replace(inline_.find("vantrel@"), 8, "vantrel:s3cr3t-in-the-uri@");
    // The last two cases bring their own --db, so args() leaves the fixture's out. The final
    // string opens a bracket for the host and does not close it.
    const std::vector<Case> refused = {
        {"no password", {}, {}},
        {"a wrong password", {}, {{"VANTREL_DB_PASSWORD", "wrong-one"}}},
        {"a password inside the connection string", {"--db", inline_}, {}},
        {"an unreadable connection string", {"--db", "postgresql://vantrel:s3cr3t-in-the-uri@[::1"}, {}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        auto env = c.env;
        env["VANTREL_SERVICE_PASSWORD"] = kTestPassword;
        const auto r = testing::runServerTool(args(c.extra), env);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out.find("listening"), std::string::npos) << r.out;
        // Every secret is searched for in every case, so an error message that echoes the
        // connection string or a rejected password is caught.
        for (const char* secret : {"s3cr3t", "wrong-one", PgCluster::kPassword})
            EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace vantrel::server
