// /healthz and the submissions when the SQLite store cannot keep what it is given.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/FileModesApply.h"
#include "support/FullDisk.h"
#include "support/InProcessServer.h"
#include "support/SubmitLoad.h"
#include "support/TempDir.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace vantrel::server {
namespace {

using Json = nlohmann::ordered_json;
using testing::InProcessServer;
using testing::TempDir;

// The status of /healthz and its reason ("" with a 200).
std::pair<int, std::string> health(InProcessServer& server) {
    auto r = server.client().Get("/healthz");
    if (!r) return {0, "no answer"};
    const Json body = Json::parse(r->body, nullptr, false);
    if (r->status == 200) {
        EXPECT_EQ(body, (Json{{"status", "OK"}}));
        return {200, ""};
    }
    return {r->status, body.value("error", std::string("(no reason)"))};
}

int submitStatus(InProcessServer& server, const std::string& uid, int score) {
    auto c = server.client();
    auto r = testing::submit(c, uid, score);
    return r ? r->status : 0;
}

TEST(WriteHealth, AFullDiskGives503UntilACommitSucceedsAgain) {
    TempDir dir;
    InProcessServer server(dir.file("scores.db"), "");
    ASSERT_EQ(submitStatus(server, "a", 1), 200);
    EXPECT_EQ(health(server), std::make_pair(200, std::string()));
    {
        testing::FullDisk full;
        EXPECT_EQ(submitStatus(server, "b", 2), 503);
        EXPECT_EQ(health(server), std::make_pair(503, std::string("the last commit failed")));
    }
    // Room again: still 503 until a write shows it, then all is well.
    EXPECT_EQ(health(server), std::make_pair(503, std::string("the last commit failed")));
    EXPECT_EQ(submitStatus(server, "b", 2), 200);
    EXPECT_EQ(health(server), std::make_pair(200, std::string()));
}

// Every acknowledgement from the moment the file is gone would be a lie: none is given, and
// the server stays so until it is restarted.
TEST(WriteHealth, ADeletedOrReplacedDatabaseIsNeverAcknowledgedAgain) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases = {
        {"deleted", [](const std::string& db) { std::remove(db.c_str()); }},
        {"replaced",
         [](const std::string& db) {
             sqlite3* other = nullptr;
             ASSERT_EQ(sqlite3_open((db + ".new").c_str(), &other), SQLITE_OK);
             sqlite3_exec(other, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
             sqlite3_close(other);
             std::rename((db + ".new").c_str(), db.c_str());
         }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string db = dir.file("scores.db");
        InProcessServer server(db, "");
        ASSERT_EQ(submitStatus(server, "a", 1), 200);
        change(db);
        EXPECT_EQ(health(server), std::make_pair(503, std::string("the database file was deleted or replaced")));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(submitStatus(server, "b", 2 + i), 503);
        EXPECT_EQ(health(server), std::make_pair(503, std::string("the database file was deleted or replaced")));
        // What the board shows stays what was acknowledged.
        auto r = server.client().Get("/api/score/gethigherscore?appId=1&topN=5", testing::gameHeaders());
        ASSERT_TRUE(r);
        EXPECT_EQ(Json::parse(r->body)["total"], 1);
    }
}

TEST(WriteHealth, AReadOnlyDatabaseIsUnhealthyBeforeAnySubmission) {
    TempDir dir;
    const std::string db = dir.file("scores.db");
    { InProcessServer first(db, ""); }
    ASSERT_EQ(::chmod(db.c_str(), 0444), 0);
    std::unique_ptr<InProcessServer> server;
    {
        testing::FileModesApply modes;
        server = std::make_unique<InProcessServer>(db, "");
    }
    EXPECT_EQ(health(*server), std::make_pair(503, std::string("the database is read-only")));
    EXPECT_EQ(submitStatus(*server, "a", 1), 503);
    EXPECT_EQ(health(*server), std::make_pair(503, std::string("the database is read-only")));
}

}  // namespace
}  // namespace vantrel::server
