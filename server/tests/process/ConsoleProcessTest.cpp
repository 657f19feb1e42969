// The operator's console as a real server process has it: where its password comes from, the
// line it says at start, and moderation that reaches running servers from the console and from
// the command line.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/InProcessServer.h"
#include "support/PgCluster.h"
#include "support/ServerProcess.h"
#include "support/StoreBackends.h"
#include "support/SubmitLoad.h"
#include "support/TempDir.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace vantrel::server {
namespace {

using Json = nlohmann::ordered_json;
using testing::gameHeaders;
using testing::kOperatorPassword;
using testing::kTestPassword;
using testing::runServerTool;
using testing::ServerProcess;
using testing::StoreBackend;
using testing::TempDir;
using testing::within;
using Clock = std::chrono::steady_clock;

// Reads up to a hundred names through the game's own score route, in the order the server ranks
// them. A missing answer or a status other than 200 gives an empty list, so an empty result can
// mean a failed read as well as an empty board.
std::vector<std::string> topNames(const ServerProcess& s) {
    auto c = s.client();
    auto r = c.Get("/api/score/gethigherscore?appId=1&topN=100&score=0", gameHeaders());
    std::vector<std::string> names;
    if (!r || r->status != 200) return names;
    const Json top = Json::parse(r->body);
    for (const auto& e : top["highscore"]) names.push_back(e["username"]);
    return names;
}

// Matches the exact name among the rows topNames returns. A failed read also gives false, so a
// test that waits for a name to vanish should also check what remains on the board.
bool lists(const ServerProcess& s, const std::string& name) {
    const auto names = topNames(s);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A signed-in console client of one server: its cookie and token.
struct Operator {
    httplib::Headers headers;

    // Turns the session answer into the two headers that later calls send. A refused sign-in is
    // recorded as a failure but does not stop the test: the caller gets an Operator without
    // headers, and its later requests go out without a session.
    static Operator signIn(const ServerProcess& s, const std::string& password = kOperatorPassword) {
        auto c = s.client();
        auto r = c.Post("/console/api/session", Json{{"password", password}}.dump(), "application/json");
        EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
        Operator op;
        if (!r || r->status != 200) return op;
        const std::string set = r->get_header_value("Set-Cookie");
        // Cuts the cookie at the first semicolon, because attributes are not sent back: "sid=abc;
        // Path=/" becomes "sid=abc". Without a semicolon the whole value is kept.
        op.headers = {{"Cookie", set.substr(0, set.find(';'))},
                      {"X-CSRF-Token", Json::parse(r->body)["csrf"].get<std::string>()}};
        return op;
    }
    // Returns the HTTP status, or 0 when no answer came, which equals none of the statuses the
    // tests expect. A method other than DELETE and POST is sent as a GET.
    int send(const ServerProcess& s, const std::string& method, const std::string& path) const {
        auto c = s.client();
        auto r = method == "DELETE" ? c.Delete(path.c_str(), headers)
                 : method == "POST" ? c.Post(path.c_str(), headers, "", "application/json")
                                    : c.Get(path.c_str(), headers);
        return r ? r->status : 0;
    }
};

// Because emplace leaves an existing key alone, what the caller passes in wins. A test that names
// its own PGPASSWORD keeps it even when the test run has another one set.
std::map<std::string, std::string> environment(std::map<std::string, std::string> extra = {}) {
    extra.emplace("VANTREL_SERVICE_PASSWORD", kTestPassword);
    if (const char* pg = std::getenv("PGPASSWORD")) extra.emplace("PGPASSWORD", pg);
    return extra;
}

class ConsoleOnStore : public ::testing::TestWithParam<StoreBackend> {
protected:
    // The skip returns from SetUp, so no location is made for a backend that cannot run here, and
    // the test body is not entered.
    void SetUp() override {
        if (auto why = GetParam().skipReason(); !why.empty()) GTEST_SKIP() << why;
        location_ = GetParam().freshLocation(dir_);
    }
    // As a fixture member this outlives the server that a test body creates, so the directory is
    // still there while that process is being stopped.
    TempDir dir_;
    std::string location_;
};

// The command line cannot reach a server's memory; it commits the removal with its audit row,
// and the server hears of it (the audit log polled on SQLite, a message on PostgreSQL).
TEST_P(ConsoleOnStore, TheCommandLinesRemoveReachesTheRunningServerWithinASecond) {
    // With both rates at 0, repeated submissions from this one address are not held back.
    ServerProcess server(dir_, {"--db", location_, "--ads", "", "--address-rate", "0", "--uid-rate", "0", "--board", "claimed"},
                         environment({{"VANTREL_OPERATOR_PASSWORD", kOperatorPassword}}));
    ASSERT_TRUE(server.listening()) << server.log();
    auto c = server.client();
    ASSERT_EQ(testing::submit(c, "cheat", 36000)->status, 200);
    ASSERT_EQ(testing::submit(c, "ann", 40)->status, 200);
    ASSERT_TRUE(lists(server, "cheat"));

    // The tool is a process of its own and shares nothing with the server but the database
    // location. It is given no operator password.
    const auto removed = runServerTool({"remove", "cheat", "--db", location_}, environment());
    EXPECT_EQ(removed.status, 0) << removed.out;
    EXPECT_NE(removed.out.find("removed 1 row"), std::string::npos) << removed.out;
    // The clock starts once the tool has returned, so its own start and commit do not count
    // towards the second allowed for the server to hear of the removal.
    const auto start = Clock::now();
    EXPECT_TRUE(within(1000, [&] { return !lists(server, "cheat"); })) << server.log();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    // Comparing the whole list shows that ann was left alone and that the server still answers; a
    // failed read would give an empty list and fail here.
    EXPECT_EQ(topNames(server), std::vector<std::string>{"ann"});

    const Operator op = Operator::signIn(server);
    auto r = server.client().Get("/console/api/audit", op.headers);
    ASSERT_TRUE(r && r->status == 200);
    // The removal is expected as the first entry, although the sign-in happened after it.
    const Json entry = Json::parse(r->body)["entries"][0];
    EXPECT_EQ(entry["action"], "remove");
    EXPECT_EQ(entry["subject"], "cheat");
    EXPECT_TRUE(entry["who"].get<std::string>().starts_with("cli ")) << entry.dump();
    // A removal that finds nobody exits with 1, so a script can tell it from one that removed a
    // row.
    EXPECT_EQ(runServerTool({"remove", "cheat", "--db", location_}, environment()).status, 1) << "nobody left";
}

// A backend that is unavailable stays in this list and shows up as skipped, through SetUp, instead
// of vanishing from the results.
INSTANTIATE_TEST_SUITE_P(Backends, ConsoleOnStore, ::testing::ValuesIn(testing::storeBackends()),
                         testing::backendName);

TEST(ConsoleProcess, TheOperatorPasswordComesFromAFileOrTheEnvironmentAndNeverFromTheServicePassword) {
    TempDir dir;
    const std::string file = dir.file("operator-password");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its mode is set. It ends in a newline while signIn sends the password without one, so the
    // newline must not count as part of the password.
    std::ofstream(file) << kOperatorPassword << "\n";
    ::chmod(file.c_str(), 0600);
    // Names no source for an operator password, so the same arguments serve the environment case
    // and the case where the console is off.
    const std::vector<std::string> base = {"--db", dir.file("scores.db"), "--ads", "", "--address-rate", "0", "--board", "claimed"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = base;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
    };
    for (const Case& c : std::vector<Case>{{"file", with({"--operator-password-file", file}), {}},
                                           {"environment", base, {{"VANTREL_OPERATOR_PASSWORD", kOperatorPassword}}}}) {
        SCOPED_TRACE(c.name);
        ServerProcess server(dir, c.args, environment(c.env));
        ASSERT_TRUE(server.listening()) << server.log();
        // The result is dropped because signIn makes the check itself: it records a failure unless
        // the password opens a session.
        Operator::signIn(server);
        auto page = server.client().Get("/console/");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200) << "its pages are found beside the executable";
        // Stopping the server first lets the log checks cover its whole run, from the start line
        // through the sign-in to the shutdown.
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait(), 0);
        EXPECT_NE(server.log().find("console: http://127.0.0.1:"), std::string::npos) << server.log();
        EXPECT_EQ(server.log().find(kOperatorPassword), std::string::npos) << server.log();
    }

    {
        // The braces end this server before the tool runs below use the same scores.db.
        ServerProcess off(dir, base, environment());
        ASSERT_TRUE(off.listening()) << off.log();
        // Without an operator password both the pages and the session route answer 404, as if they
        // did not exist, instead of asking for a sign-in.
        EXPECT_EQ(off.client().Get("/console/")->status, 404);
        EXPECT_EQ(off.client().Post("/console/api/session", R"({"password":"x"})", "application/json")->status, 404);
        EXPECT_NE(off.log().find("console: off (no operator password"), std::string::npos) << off.log();
    }

    // One password must not open both the game's routes and the console.
    const auto same = runServerTool(base, environment({{"VANTREL_OPERATOR_PASSWORD", kTestPassword}}));
    // The tool call returns when the process exits, so the start has to be refused by the program
    // itself. Both passwords have the same value here, so one search of the output covers both.
    EXPECT_EQ(same.status, 1) << same.out;
    EXPECT_NE(same.out.find("the operator password must differ from the service password"), std::string::npos) << same.out;
    EXPECT_EQ(same.out.find("listening"), std::string::npos);
    EXPECT_EQ(same.out.find(kTestPassword), std::string::npos);
    // A password file that is named but absent stops the start. It does not fall back to running
    // with the console off.
    const auto missing = runServerTool(with({"--operator-password-file", dir.file("nothing")}), environment());
    EXPECT_EQ(missing.status, 1) << missing.out;
}

// Two instances on one PostgreSQL database: a session opened on one holds on the other, and a
// change made through either (or the command line) is on both boards within a second.
TEST(ConsoleOnTwoInstances, ModerationReachesBothWithinASecondAndSessionsHoldOnEither) {
    using testing::PgCluster;
    if (auto why = PgCluster::unavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string db = PgCluster::shared().freshDatabase();
    // PGPASSWORD is given here so that the cluster's password takes precedence over one that
    // environment() would copy from the test run.
    const auto env = environment({{"VANTREL_OPERATOR_PASSWORD", kOperatorPassword}, {"PGPASSWORD", PgCluster::kPassword}});
    const std::vector<std::string> args = {"--db", db, "--ads", "", "--address-rate", "0", "--uid-rate", "0", "--board", "claimed"};
    ServerProcess a(dir, args, env), b(dir, args, env);
    ASSERT_TRUE(a.listening() && b.listening()) << a.log() << b.log();
    for (const auto& [uid, score] : std::vector<std::pair<std::string, int>>{{"x", 300}, {"y", 200}, {"z", 100}}) {
        auto c = a.client();
        ASSERT_EQ(testing::submit(c, uid, score)->status, 200);
    }
    // The second instance must show all three players before any is removed. Otherwise a later
    // "gone" could be true merely because it had not yet heard of them.
    ASSERT_TRUE(within(1000, [&] { return topNames(b).size() == 3; }));

    const Operator op = Operator::signIn(a);
    EXPECT_EQ(op.send(b, "GET", "/console/api/board"), 200) << "the session is the database's";

    // Both boards must lack the player in the same poll. The time runs from this call, which
    // follows the finished change, so it measures how long the news takes and not the change
    // itself.
    const auto reachesBoth = [&](const std::string& uid) {
        const auto start = Clock::now();
        const bool gone = within(1000, [&] { return !lists(a, uid) && !lists(b, uid); });
        return gone && Clock::now() - start < std::chrono::seconds(1);
    };
    // The changes enter by different ways: x is removed through b, y is banned through a, and z is
    // removed by the command line.
    EXPECT_EQ(op.send(b, "DELETE", "/console/api/players/x"), 200);
    EXPECT_TRUE(reachesBoth("x"));
    EXPECT_EQ(op.send(a, "POST", "/console/api/players/y/ban"), 200);
    EXPECT_TRUE(reachesBoth("y"));
    auto c = b.client();
    // The ban is not revealed to the player: the submission gets the usual 200. The boards checked
    // below must still be empty, so this 900 is kept off them while the ban holds.
    ASSERT_EQ(testing::submit(c, "y", 900)->status, 200) << "answered as any";
    const auto cli = runServerTool({"remove", "z", "--db", db}, env);
    EXPECT_EQ(cli.status, 0) << cli.out;
    EXPECT_TRUE(reachesBoth("z"));
    EXPECT_TRUE(topNames(a).empty());
    EXPECT_TRUE(topNames(b).empty());

    // Lifted on one, the banned best is ranked on both.
    EXPECT_EQ(op.send(b, "DELETE", "/console/api/players/y/ban"), 200);
    // Waits for both at once, since the ban was lifted through b and a has to hear of it.
    EXPECT_TRUE(within(1000, [&] { return topNames(a) == std::vector<std::string>{"y"} && topNames(b) == topNames(a); }));
}

}  // namespace
}  // namespace vantrel::server
