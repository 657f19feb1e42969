// The verified board through real server processes and their verifier: what enters it (a bot's
// run with its replay) and what does not (forgeries of every kind), the limits a check runs
// under, the operator's tools, and several instances on one PostgreSQL database.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/Wire.h"
#include "src/replay/Replay.h"
#include "support/InProcessServer.h"
#include "support/PgCluster.h"
#include "support/Replays.h"
#include "support/ServerProcess.h"
#include "support/StoreBackends.h"
#include "support/SubmitLoad.h"
#include "support/TempDir.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::server {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing::asBody;
using testing::gameHeaders;
using testing::kTestPassword;
using testing::PgCluster;
using testing::recordBotRun;
using testing::runServerTool;
using testing::ServerProcess;
using testing::StoreBackend;
using testing::TempDir;
using testing::passwordEnv;

// The default board (verified), the verifier found beside the server.
std::vector<std::string> verifiedArgs(const std::string& db, std::vector<std::string> extra = {}) {
    std::vector<std::string> a = {"--db", db, "--ads", "", "--address-rate", "0", "--uid-rate", "0"};
#if defined(__SANITIZE_ADDRESS__)
    // A sanitized game is slow; a case's own limits stand.
    for (const auto& [option, value] : {std::pair{"--verify-cpu-seconds", "120"}, std::pair{"--verify-wall-ms", "240000"}})
        if (std::find(extra.begin(), extra.end(), option) == extra.end()) a.insert(a.end(), {option, value});
#endif
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

httplib::Result postReplay(httplib::Client& c, const std::string& uid, const std::vector<std::uint8_t>& bytes,
                           const std::string& name = "ann") {
    return c.Post(protocol::replayUrl("", uid, name), gameHeaders(), asBody(bytes), protocol::kReplayContentType);
}

Json topList(httplib::Client c) {
    auto r = c.Get("/api/score/gethigherscore?appId=1&topN=5&score=0", gameHeaders());
    return r && r->status == 200 ? Json::parse(r->body) : Json();
}

using Recorded = testing::RecordedBotRun;

class VerifiedOnStore : public Recorded, public ::testing::WithParamInterface<StoreBackend> {
protected:
    void SetUp() override {
        if (auto why = GetParam().skipReason(); !why.empty()) GTEST_SKIP() << why;
    }
};

TEST_P(VerifiedOnStore, ABotRunEntersTheVerifiedBoardAndNoForgeryDoes) {
    TempDir dir;
    const std::string db = GetParam().freshLocation(dir);
    const Replay run = record();
    ASSERT_GT(run.score, 10);
    {
        ServerProcess server(dir, verifiedArgs(db), passwordEnv());
        ASSERT_TRUE(server.listening()) << server.log();
        auto c = server.client();

        // A plain claim, as the score route takes it: stored as claimed, never verified.
        ASSERT_EQ(testing::submit(c, "forger", 30000)->status, 200);
        const auto forged = [&] {
            std::vector<std::tuple<std::string, std::vector<std::uint8_t>, int>> cases;
            Replay higher = run;
            higher.score += 5;
            cases.emplace_back("a higher claimed score", higher.encode(), 422);
            Replay moved = run;
            moved.jumps[1] += 1;
            cases.emplace_back("one press moved", moved.encode(), 422);
            Replay older = run;
            older.gameVersion = "0.0.1";
            cases.emplace_back("another version", older.encode(), 422);
            Replay tuned = run;
            tuned.changes.push_back({run.start + 30, Replay::Rule::Speed, 9.0});
            cases.emplace_back("tuned rules", tuned.encode(), 422);
            cases.emplace_back("cut short", std::vector<std::uint8_t>(run_->begin(), run_->begin() + 20), 400);
            std::vector<std::uint8_t> noise(300);
            for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
            cases.emplace_back("random bytes", noise, 400);
            return cases;
        }();
        for (const auto& [what, bytes, status] : forged) {
            const auto r = postReplay(c, "forger", bytes);
            ASSERT_TRUE(r) << what;
            EXPECT_EQ(r->status, status) << what << ": " << r->body;
            EXPECT_TRUE(Json::parse(r->body).contains("error")) << what << ": " << r->body;
        }
        EXPECT_EQ(topList(server.client())["total"], 0) << "nothing verified yet";

        // The bot's own run, as the game posts it at death.
        const auto r = postReplay(c, "ann", *run_);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body << "\n" << server.log();
        const Json reply = Json::parse(r->body);
        EXPECT_EQ(reply["best"], run.score);
        EXPECT_EQ(reply["rank"], 1);
        EXPECT_EQ(reply["total"], 1);
        const Json top = topList(server.client());
        ASSERT_EQ(top["highscore"].size(), 1u) << top.dump();
        EXPECT_EQ(top["highscore"][0]["username"], "ann");
        EXPECT_EQ(top["highscore"][0]["score"], run.score);
        // The same run again cannot raise the best: answered from the board, not checked.
        const auto again = postReplay(c, "ann", *run_);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 200);
        EXPECT_EQ(Json::parse(again->body)["best"], run.score);
        server.signal(SIGTERM);
        ASSERT_EQ(server.wait(), 0) << server.log();
    }

    // The operator sees both bests; a claimed board (restarted) ranks the forger's claim.
    const auto top = runServerTool({"top", "--db", db}, passwordEnv());
    ASSERT_EQ(top.status, 0) << top.out;
    const std::string verifiedPart = top.out.substr(0, top.out.find("claimed bests"));
    const std::string claimedPart = top.out.substr(top.out.find("claimed bests"));
    EXPECT_NE(verifiedPart.find("ann"), std::string::npos) << top.out;
    EXPECT_EQ(verifiedPart.find("forger"), std::string::npos) << top.out;
    EXPECT_NE(claimedPart.find("30000"), std::string::npos) << top.out;
    {
        ServerProcess claimed(dir, verifiedArgs(db, {"--board", "claimed"}), passwordEnv());
        ASSERT_TRUE(claimed.listening()) << claimed.log();
        const Json list = topList(claimed.client());
        ASSERT_EQ(list["highscore"].size(), 1u) << list.dump();
        EXPECT_EQ(list["highscore"][0]["username"], "forger");
    }
    const auto removed = runServerTool({"remove", "ann", "--db", db}, passwordEnv());
    EXPECT_NE(removed.out.find("removed 1 row"), std::string::npos) << removed.out;
    ServerProcess after(dir, verifiedArgs(db), passwordEnv());
    ASSERT_TRUE(after.listening()) << after.log();
    EXPECT_EQ(topList(after.client())["total"], 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, VerifiedOnStore, ::testing::ValuesIn(testing::storeBackends()),
                         testing::backendName);

// A stand-in verifier that never answers: the wall clock cuts it, and a full queue turns the
// next replay away with a time to come back.
TEST_F(Recorded, AReplayThatRunsForeverIsCutAtItsLimitAndAFullQueueSaysWhenToComeBack) {
    TempDir dir;
    const std::string never = dir.file("never");
    std::ofstream(never) << "#!/bin/sh\n"
                            "[ \"$1\" = --describe ] && { echo 'replay-format 1 game " VANTREL_VERSION "'; exit 0; }\n"
                            "exec sleep 600\n";
    ::chmod(never.c_str(), 0755);
    ServerProcess server(dir,
                         verifiedArgs(dir.file("scores.db"), {"--verifier", never, "--verifiers", "1", "--verify-queue",
                                                              "1", "--verify-wall-ms", "1500"}),
                         passwordEnv());
    ASSERT_TRUE(server.listening()) << server.log();
    std::vector<std::future<std::pair<int, std::string>>> posts;
    for (int i = 0; i < 3; ++i)
        posts.push_back(std::async(std::launch::async, [&, i] {
            auto c = server.client();
            c.set_read_timeout(30, 0);
            const auto r = postReplay(c, "p" + std::to_string(i), *run_);
            return r ? std::pair{r->status, r->has_header("Retry-After") ? std::string("retry ") + r->body : r->body}
                     : std::pair{0, std::string("no answer")};
        }));
    std::map<int, int> statuses;
    for (auto& p : posts) {
        const auto [status, body] = p.get();
        ++statuses[status];
        if (status == 422) {
            EXPECT_NE(body.find("time limit"), std::string::npos) << body;
        } else if (status == 503) {
            EXPECT_TRUE(body.starts_with("retry ")) << body;
        }
    }
    // One check runs and one waits; a post that finds both places taken is turned away. Which
    // post that is, and whether the first was taken off the queue before the third came, is
    // the scheduler's business.
    EXPECT_GE(statuses[422], 1);
    EXPECT_GE(statuses[503], 1);
    EXPECT_EQ(statuses[422] + statuses[503], 3);
    EXPECT_EQ(topList(server.client())["total"], 0);
}

// The operator's console shows both bests, and ranks by the verified one: a player with only a
// claim has no place on the verified board.
TEST_F(Recorded, TheConsoleShowsBothBestsAndPlacesByTheVerifiedOne) {
    TempDir dir;
    auto env = passwordEnv();
    env["VANTREL_OPERATOR_PASSWORD"] = "operator-pw-for-this-case";
    ServerProcess server(dir, verifiedArgs(dir.file("scores.db")), env);
    ASSERT_TRUE(server.listening()) << server.log();
    auto c = server.client();
    ASSERT_EQ(testing::submit(c, "ann", 500)->status, 200);
    ASSERT_EQ(testing::submit(c, "bo", 900)->status, 200);
    ASSERT_EQ(postReplay(c, "ann", *run_)->status, 200);

    const auto session = c.Post("/console/api/session", Json{{"password", "operator-pw-for-this-case"}}.dump(),
                                "application/json");
    ASSERT_TRUE(session && session->status == 200) << (session ? session->body : "no answer");
    const std::string cookie = session->get_header_value("Set-Cookie");
    const httplib::Headers op = {{"Cookie", cookie.substr(0, cookie.find(';'))},
                                 {"X-CSRF-Token", Json::parse(session->body)["csrf"].get<std::string>()}};
    const auto ann = c.Get("/console/api/players/ann", op);
    ASSERT_TRUE(ann && ann->status == 200) << (ann ? ann->body : "no answer");
    const Json row = Json::parse(ann->body)["rows"][0];
    EXPECT_EQ(row["best"], 500);
    EXPECT_EQ(row["verified"], record().score);
    EXPECT_EQ(row["rank"], 1);
    const auto board = c.Get("/console/api/board?app=1", op);
    ASSERT_TRUE(board && board->status == 200);
    const Json page = Json::parse(board->body);
    for (const Json& p : page["players"]) {
        if (p["uid"] != "bo") continue;
        EXPECT_TRUE(p["verified"].is_null()) << p.dump();
        EXPECT_TRUE(p["rank"].is_null()) << p.dump();
    }
}

// Several instances on one PostgreSQL database: a verification done by one is in the other's
// verified board within a second.
TEST_F(Recorded, AVerificationOnOneInstanceIsOnTheOthersBoardWithinASecond) {
    if (auto why = PgCluster::unavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string db = PgCluster::shared().freshDatabase();
    const std::string dbPassword = dir.file("db-password");
    std::ofstream(dbPassword) << PgCluster::kPassword << "\n";
    ::chmod(dbPassword.c_str(), 0600);
    const auto instance = [&] {
        auto p = std::make_unique<ServerProcess>(dir, verifiedArgs(db, {"--db-password-file", dbPassword}),
                                                 std::map<std::string, std::string>{{"VANTREL_SERVICE_PASSWORD", kTestPassword}});
        EXPECT_TRUE(p->listening()) << p->log();
        return p;
    };
    const auto a = instance();
    const auto b = instance();
    ASSERT_TRUE(a->listening() && b->listening());
    auto ca = a->client();
    const auto r = postReplay(ca, "ann", *run_);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const auto answered = std::chrono::steady_clock::now();
    Json seen;
    while (std::chrono::steady_clock::now() - answered < 1s) {
        seen = topList(b->client());
        if (seen["total"] == 1) break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(seen["total"], 1) << seen.dump() << "\n" << b->log();
    EXPECT_EQ(seen["highscore"][0]["score"], record().score);
}

}  // namespace
}  // namespace vantrel::server
