// vantrel-server as an operator runs it: its command line, its password, its signals, kill -9.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/Wire.h"
#include "server/store/Store.h"
#include "support/InProcessServer.h"
#include "support/RawClient.h"
#include "support/ServerProcess.h"
#include "support/SubmitLoad.h"
#include "support/StoreBackends.h"
#include "support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace vantrel::server {
namespace {

using Json = nlohmann::ordered_json;
using testing::gameHeaders;
using testing::kTestPassword;
using testing::Load;
using testing::submit;
using testing::runServerTool;
using testing::ServerProcess;
using testing::StoreBackend;
using testing::TempDir;
using testing::passwordEnv;

// A board of the scores sent: these cases are about the submissions themselves.
std::vector<std::string> serveArgs(const std::string& location) {
    // The rates are 0 because the load tests send hundreds of submissions from one loopback
    // address and need them acknowledged, not limited.
    return {"--db", location, "--ads", "", "--address-rate", "0", "--uid-rate", "0", "--board", "claimed"};
}
// The fixed name makes every server started from the same directory use the same database, which
// the restart tests rely on to find earlier scores again.
std::vector<std::string> serveArgs(const TempDir& dir) { return serveArgs(dir.file("scores.db")); }

// Waits (bounded) until the load has had `n` submissions acknowledged: the server is then busy
// committing, with more in flight.
void underWay(const Load& load, std::size_t n) {
    // Running out of time is not reported here. A caller has to check for itself that something
    // was acknowledged, or its later comparison may run over nothing.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (load.acknowledged() < n && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Opens the store from the test process, beside any server, and maps each uid to its best score.
// It also works while a server has the same database open, as the end of the kill test shows.
std::map<std::string, int> storedBests(const std::string& db) {
    std::map<std::string, int> out;
    openStore(db)->loadAll([&](const PlayerRecord& r) { out[r.uid] = r.best; });
    return out;
}

// What a real process does to each store backend.
class ServerOnStore : public ::testing::TestWithParam<StoreBackend> {
protected:
    // Unlike a fixture with a ready location, this one just decides on skipping; the tests make
    // their own locations, since one of them needs a fresh one for each signal.
    void SetUp() override {
        if (auto why = GetParam().skipReason(); !why.empty()) GTEST_SKIP() << why;
    }
};

TEST_P(ServerOnStore, KillNineLosesNoAcknowledgedScoreAndNeverCorruptsTheStore) {
    TempDir dir;
    const std::string db = GetParam().freshLocation(dir);
    // Kept across the rounds on one database, so each round also checks that the scores
    // acknowledged before the earlier kills are still there.
    std::map<std::string, int> acked;
    // The fixed seed gives the same thresholds on every run. Each lies from 20 to 219 acknowledged
    // submissions, though the exact moment of the kill still depends on timing.
    std::mt19937 rng(7);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ServerProcess server(dir, serveArgs(db), passwordEnv());
        ASSERT_TRUE(server.listening()) << server.log();
        Load load(server.port(), "r" + std::to_string(round), 8);
        // Each round is cut at another point of the stream.
        underWay(load, 20 + rng() % 200);
        // The kill lands while the load is still sending. The wait makes sure that the process is
        // gone before its store is opened and examined.
        server.signal(SIGKILL);
        server.wait();
        // A player may be acknowledged more than once, and the highest value is the one that must
        // survive: 40 followed by 25 leaves 40.
        for (const auto& [uid, best] : load.finish()) acked[uid] = std::max(acked[uid], best);

        ASSERT_EQ(GetParam().integrity(db), "ok");
        const auto stored = storedBests(db);
        std::size_t lost = 0;
        for (const auto& [uid, best] : acked) {
            auto it = stored.find(uid);
            // A stored best above the acknowledged one is no loss, since a commit may have gone
            // through just before the kill cut off its answer. With 50 acknowledged, a stored 60
            // passes and a stored 40 counts as lost.
            if (it == stored.end() || it->second < best) ++lost;
        }
        EXPECT_EQ(lost, 0u) << "of " << acked.size() << " acknowledged players";
    }
    // Guards against an empty pass: with nothing acknowledged, nothing could be lost.
    EXPECT_GT(acked.size(), 0u);
    // And the server starts on what is left.
    ServerProcess again(dir, serveArgs(db), passwordEnv());
    ASSERT_TRUE(again.listening()) << again.log();
    auto r = again.client().Get("/api/score/gethigherscore?appId=1&topN=5&score=0", gameHeaders());
    ASSERT_TRUE(r);
    // The total counts all players, not just the five rows asked for, so it must match the number
    // of players in the store.
    EXPECT_EQ(Json::parse(r->body)["total"], static_cast<std::int64_t>(storedBests(db).size()));
}

// SIGTERM and SIGINT: stop accepting, answer what is in flight, commit, exit 0.
TEST_P(ServerOnStore, StopSignalsFinishTheRequestsInFlightAndExitCleanly) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // Each signal gets its own directory and database, so scores left by the first stop cannot
        // hide a loss in the second.
        TempDir dir;
        const std::string db = GetParam().freshLocation(dir);
        ServerProcess server(dir, serveArgs(db), passwordEnv());
        ASSERT_TRUE(server.listening()) << server.log();
        Load load(server.port(), "s", 8);
        underWay(load, 20);
        server.signal(sig);
        // The exit is awaited before the load is collected, so submissions answered during the
        // shutdown are among those compared with the store.
        EXPECT_EQ(server.wait(), 0) << server.log();
        const auto acked = load.finish();
        EXPECT_GT(acked.size(), 0u);
        const auto stored = storedBests(db);
        // The -1 stands for a player who is not stored, so even an acknowledged best of 0 fails
        // when its row is missing.
        for (const auto& [uid, best] : acked) EXPECT_GE(stored.count(uid) ? stored.at(uid) : -1, best) << uid;
        EXPECT_NE(server.log().find("stopped"), std::string::npos) << server.log();
        EXPECT_EQ(GetParam().integrity(db), "ok");
        // A clean stop leaves no SQLite write-ahead log behind to replay.
        struct stat st {};
        // An absent file and an empty one both pass. For a PostgreSQL location no file has this
        // name, so stat fails and the check holds there too.
        EXPECT_TRUE(::stat((db + "-wal").c_str(), &st) != 0 || st.st_size == 0);
    }
}

// Clients that are slow or say nothing do not hold the stop up: they are closed at once, while
// the submissions in flight are answered and committed.
TEST(ServerProcess, SigtermWithSlowAndIdleClientsExitsAtOnceAndAnswersWhatIsInFlight) {
    TempDir dir;
    ServerProcess server(dir, serveArgs(dir), passwordEnv());
    ASSERT_TRUE(server.listening()) << server.log();
    std::string headers;
    // Each header ends its own line, but the blank line that ends the header block is left out, so
    // the unfinished POST below can still add its Content-Length.
    for (const auto& [name, value] : protocol::requestHeaders(kTestPassword)) headers += name + ": " + value + "\r\n";
    const std::string top = "GET /api/score/gethigherscore?appId=1&topN=5 HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
    // Keeps the clients alive until the last line, so that it is the server that has to end their
    // connections during the stop.
    std::vector<std::unique_ptr<testing::RawClient>> slow;
    // The remainder by three spreads the forty clients over the ways of being slow: 14 stop inside
    // the header, 13 inside the body, and 13 sit idle after an answer.
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<testing::RawClient>(server.port()));
        if (i % 3 == 0) {
            // Thirty bytes end at the question mark of the path, so not even the request line is
            // complete.
            slow.back()->send(top.substr(0, 30));  // a header begun
        } else if (i % 3 == 1) {
            // Sixty bytes of body are announced and seven are sent, which leaves the server
            // expecting 53 more.
            slow.back()->send("POST /api/score/updatescore?appId=1 HTTP/1.1\r\nHost: x\r\n" + headers +
                              "Content-Length: 60\r\n\r\n{\"uid\":");  // a body begun
        } else {
            slow.back()->send(top);  // answered, then idle
            // Reading the reply makes sure that this request is over and the connection truly idle
            // when the signal comes.
            ASSERT_TRUE(slow.back()->reply());
        }
    }
    Load load(server.port(), "t", 4);
    // Allows about five seconds, 500 turns of 10 ms. The assertion after it stops the test if the
    // load never got going, because the stop would then have nothing in flight to answer.
    for (int i = 0; i < 500 && load.acknowledged() < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(load.acknowledged(), 20u);
    const auto t0 = std::chrono::steady_clock::now();
    server.signal(SIGTERM);
    // The wait is given more than the two seconds allowed below, so a stop that is merely late can
    // still report its exit status and fail on the time alone.
    EXPECT_EQ(server.wait(5000), 0) << server.log();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    const auto acked = load.finish();
    const auto stored = storedBests(dir.file("scores.db"));
    for (const auto& [uid, best] : acked) EXPECT_GE(stored.count(uid) ? stored.at(uid) : -1, best) << uid;
    for (auto& c : slow) EXPECT_TRUE(c->closedWithin(std::chrono::milliseconds(100)));
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerOnStore, ::testing::ValuesIn(testing::storeBackends()),
                         testing::backendName);

TEST(ServerProcess, ThePasswordComesFromAFileOrTheEnvironmentAndStaysOutOfTheLog) {
    TempDir dir;
    const std::string file = dir.file("pw");
    {
        std::ofstream(file) << kTestPassword << "\n";
        ::chmod(file.c_str(), 0600);
    }
    // The environment is passed to the process as written here, so a case without a password
    // variable really tests the other source or the lack of one.
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        std::map<std::string, std::string> env;
    };
    // In the last case the variable holds "other". The requests below tell which source won: the
    // file's password gets 200 and "other" gets 401.
    const std::vector<Case> works = {
        {"file", {"--password-file", file}, {}},
        {"environment", {}, passwordEnv()},
        {"the file wins over the environment", {"--password-file", file}, {{"VANTREL_SERVICE_PASSWORD", "other"}}},
    };
    for (const Case& c : works) {
        SCOPED_TRACE(c.name);
        auto args = serveArgs(dir);
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ServerProcess server(dir, args, c.env);
        ASSERT_TRUE(server.listening()) << server.log();
        auto cl = server.client();
        EXPECT_EQ(cl.Get("/api/score/gethigherscore?appId=1", gameHeaders())->status, 200);
        EXPECT_EQ(cl.Get("/api/score/gethigherscore?appId=1", gameHeaders("other"))->status, 401);
        // The server is stopped in each turn because the next case starts on the same database.
        // The log search then also covers the shutdown.
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait(), 0);
        EXPECT_EQ(server.log().find(kTestPassword), std::string::npos);
    }

    const std::string empty = dir.file("empty");
    // Opening the stream already creates the file. Nothing is written, so it stays at zero bytes.
    std::ofstream(empty).flush();
    // The last case gives the right password, but as an argument, and must still be refused: the
    // command line is not accepted as a source.
    const std::vector<Case> refused = {
        {"no password at all", {}, {}},
        {"an empty file", {"--password-file", empty}, {}},
        {"a missing file", {"--password-file", dir.file("nope")}, {}},
        {"no command-line password", {"--password", kTestPassword}, {}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        auto args = serveArgs(dir);
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto r = runServerTool(args, c.env);
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("listening"), std::string::npos) << r.out;
    }
}

TEST(ServerProcess, OperatorToolsPrintTheBoardBackItUpAndRemoveAPlayer) {
    TempDir dir;
    const std::string db = dir.file("scores.db");
    {
        // This server is stopped before the tools run, so the first listing comes from what was
        // committed to the file and not from a live board.
        ServerProcess server(dir, serveArgs(dir), passwordEnv());
        ASSERT_TRUE(server.listening()) << server.log();
        auto c = server.client();
        for (const auto& [uid, score] : std::vector<std::pair<std::string, int>>{{"cheat", 36000}, {"ann", 40}, {"bo", 30}})
            ASSERT_EQ(submit(c, uid, score)->status, 200);
        server.signal(SIGTERM);
        ASSERT_EQ(server.wait(), 0);
    }
    // Two rows of three are asked for, so 36000 and ann's 40 appear and bo's 30 is cut off. The
    // search for "bo" covers the whole output, so any other word containing these letters would
    // fail it too.
    auto top = runServerTool({"top", "--db", db, "-n", "2"});
    EXPECT_EQ(top.status, 0) << top.out;
    EXPECT_NE(top.out.find("36000"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("ann"), std::string::npos) << top.out;
    EXPECT_EQ(top.out.find("bo"), std::string::npos) << top.out;

    // A backup taken while a server runs on the same file holds the board as it was.
    {
        ServerProcess running(dir, serveArgs(dir), passwordEnv());
        ASSERT_TRUE(running.listening()) << running.log();
        auto backup = runServerTool({"backup", dir.file("copy.db"), "--db", db});
        EXPECT_EQ(backup.status, 0) << backup.out;
        // The copy must hold all three players, cheat included, because it is taken before the
        // removal.
        EXPECT_EQ(storedBests(dir.file("copy.db")), (std::map<std::string, int>{{"ann", 40}, {"bo", 30}, {"cheat", 36000}}));
        EXPECT_NE(runServerTool({"backup", dir.file("copy.db"), "--db", db}).status, 0) << "never overwrites";
    }

    // No server is running at this point; the tool changes the database on its own.
    auto removed = runServerTool({"remove", "cheat", "--db", db});
    EXPECT_EQ(removed.status, 0) << removed.out;
    EXPECT_NE(removed.out.find("removed 1 row"), std::string::npos) << removed.out;
    EXPECT_NE(runServerTool({"remove", "cheat", "--db", db}).status, 0);

    ServerProcess server(dir, serveArgs(dir), passwordEnv());
    ASSERT_TRUE(server.listening()) << server.log();
    auto r = server.client().Get("/api/score/gethigherscore?appId=1&topN=5", gameHeaders());
    ASSERT_TRUE(r);
    // A fresh server builds its board from the store. Had the removal not been kept, cheat's 36000
    // would stand above ann's 40.
    EXPECT_EQ(Json::parse(r->body)["highscore"][0]["username"], "ann");
}

// Two servers on one SQLite file would each answer from a board of their own. The second is
// refused with one line, by any path to the file, while the moderator's tools keep working; the
// lock goes with the first server, however it ends.
TEST(ServerProcess, ASecondServerOnTheSameDatabaseRefusesToStart) {
    TempDir dir;
    const std::string db = dir.file("scores.db");
    // The link is made before the database exists, which symlink permits. It leads somewhere once
    // the first server has created the file.
    ASSERT_EQ(::symlink(db.c_str(), dir.file("link.db").c_str()), 0);
    auto first = std::make_unique<ServerProcess>(dir, serveArgs(dir), passwordEnv());
    ASSERT_TRUE(first->listening()) << first->log();
    {
        auto c = first->client();
        ASSERT_EQ(submit(c, "ann", 40)->status, 200);
    }
    // The plain path, the link and the path with "/./" all lead to one file, so comparing path
    // texts would not be enough to find the clash.
    for (const std::string& path : {db, dir.file("link.db"), dir.path().string() + "/./scores.db"}) {
        SCOPED_TRACE(path);
        auto args = serveArgs(path);
        // Port 0 lets the system choose a free port, so a refusal cannot come from a port already
        // in use.
        args.insert(args.end(), {"--port", "0"});
        const auto second = runServerTool(args, passwordEnv());
        EXPECT_NE(second.status, 0) << second.out;
        EXPECT_EQ(second.out.find("listening"), std::string::npos) << second.out;
        // The message must repeat the path as the operator typed it, not the resolved one.
        EXPECT_NE(second.out.find("another vantrel-server is serving " + path), std::string::npos) << second.out;
    }
    const auto top = runServerTool({"top", "--db", db});
    EXPECT_EQ(top.status, 0) << top.out;
    EXPECT_NE(top.out.find("ann"), std::string::npos) << top.out;
    EXPECT_EQ(runServerTool({"remove", "nobody", "--db", db}).status, 1) << "ran, found no one";
    EXPECT_EQ(runServerTool({"backup", dir.file("copy.db"), "--db", db}).status, 0);

    // The server started after SIGTERM is the one that SIGKILL ends in the second turn. The wait
    // is essential: the new process starts before the assignment destroys the old object, so the
    // old process must already be gone for its lock to be free.
    for (const int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        first->signal(sig);
        first->wait();
        first = std::make_unique<ServerProcess>(dir, serveArgs(dir), passwordEnv());
        EXPECT_TRUE(first->listening()) << first->log();
    }
}

// The database deleted under a running server: from then on nothing is acknowledged, /healthz
// says why, and the log says it once.
TEST(ServerProcess, ADatabaseDeletedWhileServingIsSaidOnceAndNothingMoreIsAcknowledged) {
    TempDir dir;
    const std::string db = dir.file("scores.db");
    ServerProcess server(dir, serveArgs(dir), passwordEnv());
    ASSERT_TRUE(server.listening()) << server.log();
    auto c = server.client();
    ASSERT_EQ(submit(c, "ann", 40)->status, 200);
    // On a POSIX system this takes away the name while the server may still hold the file open.
    // Writes could then appear to succeed in a file that nobody can find again, which is why the
    // server has to notice.
    ASSERT_EQ(std::remove(db.c_str()), 0);
    for (int i = 0; i < 5; ++i) {
        // The score rises from 30 to 34, so each submission would be a new best, and none may be
        // acknowledged.
        EXPECT_EQ(submit(c, "bo", 30 + i)->status, 503);
        auto h = c.Get("/healthz");
        ASSERT_TRUE(h);
        EXPECT_EQ(h->status, 503);
        EXPECT_EQ(Json::parse(h->body)["error"], "the database file was deleted or replaced");
    }
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(), 0) << server.log();
    const std::string log = server.log();
    std::size_t lines = 0;
    // Counts each "store: " in the log. Five refused submissions and five health checks must leave
    // a single such line, and any other message with this prefix would raise the count.
    for (std::size_t at = log.find("store: "); at != std::string::npos; at = log.find("store: ", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_NE(log.find(db + " is gone"), std::string::npos) << log;
}

TEST(ServerProcess, CopiesTheGamesPasswordIntoAPrivateFile) {
    TempDir dir;
    // Holds a quote and a backslash, which JSON writes as escapes, so the tool has to decode the
    // value and not copy the raw text.
    const std::string secret = R"(#"\!;4:9%&.)";
    std::ofstream(dir.file("settings.json")) << Json{{"servicePassword", secret}, {"other", 1}}.dump();
    const auto r = runServerTool({"write-password-file", "--settings", dir.file("settings.json"), dir.file("pw")});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find(secret), std::string::npos);
    // Read in binary and in full, so an added newline or a leftover escape would show up as a
    // difference.
    std::ifstream in(dir.file("pw"), std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, secret);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("pw").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits, which must be exactly read and
    // write for the owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A password given as a number is refused, not turned into the text "5".
    std::ofstream(dir.file("bad.json")) << R"({"servicePassword": 5})";
    EXPECT_NE(runServerTool({"write-password-file", "--settings", dir.file("bad.json"), dir.file("pw2")}).status, 0);
}

}  // namespace
}  // namespace vantrel::server
