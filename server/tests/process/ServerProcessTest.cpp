// vantrel-server as an operator runs it: its command line, its password, its signals, kill -9.
#include <gtest/gtest.h>

#include "server/protocol/Records.h"
#include "server/store/Store.h"
#include "support/InProcessServer.h"
#include "support/SubmitLoad.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace vantrel::server {
namespace {

using protocol::Json;
using testing::gameHeaders;
using testing::kTestPassword;
using testing::Load;
using testing::submit;
using testing::runServerTool;
using testing::ServerProcess;
using testing::TempDir;

std::map<std::string, std::string> passwordEnv() { return {{"VANTREL_SERVICE_PASSWORD", kTestPassword}}; }

std::vector<std::string> serveArgs(const TempDir& dir) {
    return {"--db", dir.file("scores.db"), "--ads", "", "--address-rate", "0", "--uid-rate", "0"};
}

std::map<std::string, int> storedBests(const std::string& db) {
    std::map<std::string, int> out;
    openStore(db)->loadAll([&](const PlayerRecord& r) { out[r.uid] = r.best; });
    return out;
}

std::string integrity(const std::string& db) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_stmt* st = nullptr;
    std::string out = "no answer";
    if (sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

TEST(ServerProcess, KillNineLosesNoAcknowledgedScoreAndNeverCorruptsTheDatabase) {
    TempDir dir;
    const std::string db = dir.file("scores.db");
    std::map<std::string, int> acked;
    std::mt19937 rng(7);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ServerProcess server(dir, serveArgs(dir), passwordEnv());
        ASSERT_TRUE(server.listening()) << server.log();
        Load load(server.port(), "r" + std::to_string(round), 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + rng() % 300));
        server.signal(SIGKILL);
        server.wait();
        for (const auto& [uid, best] : load.finish()) acked[uid] = std::max(acked[uid], best);

        ASSERT_EQ(integrity(db), "ok");
        const auto stored = storedBests(db);
        std::size_t lost = 0;
        for (const auto& [uid, best] : acked) {
            auto it = stored.find(uid);
            if (it == stored.end() || it->second < best) ++lost;
        }
        EXPECT_EQ(lost, 0u) << "of " << acked.size() << " acknowledged players";
    }
    EXPECT_GT(acked.size(), 0u);
    // And the server starts on what is left.
    ServerProcess again(dir, serveArgs(dir), passwordEnv());
    ASSERT_TRUE(again.listening()) << again.log();
    auto r = again.client().Get("/api/score/gethigherscore?appId=1&topN=5&score=0", gameHeaders());
    ASSERT_TRUE(r);
    EXPECT_EQ(Json::parse(r->body)["total"], static_cast<std::int64_t>(storedBests(db).size()));
}

// SIGTERM and SIGINT: stop accepting, answer what is in flight, commit, exit 0.
TEST(ServerProcess, StopSignalsFinishTheRequestsInFlightAndExitCleanly) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        ServerProcess server(dir, serveArgs(dir), passwordEnv());
        ASSERT_TRUE(server.listening()) << server.log();
        Load load(server.port(), "s", 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        server.signal(sig);
        EXPECT_EQ(server.wait(), 0) << server.log();
        const auto acked = load.finish();
        EXPECT_GT(acked.size(), 0u);
        const auto stored = storedBests(dir.file("scores.db"));
        for (const auto& [uid, best] : acked) EXPECT_GE(stored.count(uid) ? stored.at(uid) : -1, best) << uid;
        EXPECT_NE(server.log().find("stopped"), std::string::npos) << server.log();
        // A clean stop leaves no write-ahead log behind to replay.
        struct stat st {};
        EXPECT_TRUE(::stat(dir.file("scores.db-wal").c_str(), &st) != 0 || st.st_size == 0);
    }
}

TEST(ServerProcess, ThePasswordComesFromAFileOrTheEnvironmentAndStaysOutOfTheLog) {
    TempDir dir;
    const std::string file = dir.file("pw");
    {
        std::ofstream(file) << kTestPassword << "\n";
        ::chmod(file.c_str(), 0600);
    }
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        std::map<std::string, std::string> env;
    };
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
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait(), 0);
        EXPECT_EQ(server.log().find(kTestPassword), std::string::npos);
    }

    const std::string empty = dir.file("empty");
    std::ofstream(empty).flush();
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

TEST(ServerProcess, ModeratorToolsPrintTheBoardAndRemoveAPlayer) {
    TempDir dir;
    const std::string db = dir.file("scores.db");
    {
        ServerProcess server(dir, serveArgs(dir), passwordEnv());
        ASSERT_TRUE(server.listening()) << server.log();
        auto c = server.client();
        for (const auto& [uid, score] : std::vector<std::pair<std::string, int>>{{"cheat", 36000}, {"ann", 40}, {"bo", 30}})
            ASSERT_EQ(submit(c, uid, score)->status, 200);
        server.signal(SIGTERM);
        ASSERT_EQ(server.wait(), 0);
    }
    auto top = runServerTool({"top", "--db", db, "-n", "2"});
    EXPECT_EQ(top.status, 0) << top.out;
    EXPECT_NE(top.out.find("36000"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("ann"), std::string::npos) << top.out;
    EXPECT_EQ(top.out.find("bo"), std::string::npos) << top.out;

    auto removed = runServerTool({"remove", "cheat", "--db", db});
    EXPECT_EQ(removed.status, 0) << removed.out;
    EXPECT_NE(removed.out.find("removed 1 row"), std::string::npos) << removed.out;
    EXPECT_NE(runServerTool({"remove", "cheat", "--db", db}).status, 0);

    ServerProcess server(dir, serveArgs(dir), passwordEnv());
    ASSERT_TRUE(server.listening()) << server.log();
    auto r = server.client().Get("/api/score/gethigherscore?appId=1&topN=5", gameHeaders());
    ASSERT_TRUE(r);
    EXPECT_EQ(Json::parse(r->body)["highscore"][0]["username"], "ann");
}

TEST(ServerProcess, CopiesTheGamesPasswordIntoAPrivateFile) {
    TempDir dir;
    const std::string secret = R"(#"\!;4:9%&.)";
    std::ofstream(dir.file("settings.json")) << Json{{"servicePassword", secret}, {"other", 1}}.dump();
    const auto r = runServerTool({"write-password-file", "--settings", dir.file("settings.json"), dir.file("pw")});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find(secret), std::string::npos);
    std::ifstream in(dir.file("pw"), std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, secret);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("pw").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ofstream(dir.file("bad.json")) << R"({"servicePassword": 5})";
    EXPECT_NE(runServerTool({"write-password-file", "--settings", dir.file("bad.json"), dir.file("pw2")}).status, 0);
}

}  // namespace
}  // namespace vantrel::server
