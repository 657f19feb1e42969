// The real game, headless, against a real server process: what a new player's first runs do.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/InProcessServer.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "tests/support/RunExe.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace vantrel::server {
namespace {

using Json = nlohmann::ordered_json;
using testing::gameHeaders;
using testing::kTestPassword;
using testing::ServerProcess;
using testing::TempDir;

TEST(GameAgainstServer, AfterTwoDeathsTheVerifiedBoardHoldsThePlayer) {
    TempDir dir;
    ServerProcess server(dir, {"--db", dir.file("scores.db"), "--ads", "", "--address-rate", "0"},
                         {{"VANTREL_SERVICE_PASSWORD", kTestPassword}});
    ASSERT_TRUE(server.listening()) << server.log();
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    std::ofstream(dir.file("settings.json")) << Json{{"scoreServerUrl", base}, {"adsServerUrl", base},
                                                     {"servicePassword", kTestPassword}}.dump();
    // Nobody jumps: each run ends at its first hazard. After the first death the top five
    // comes up over the card; close it, retry, play again. Nothing of this needs a picture, and
    // drawing made it the longest run of the sanitizer suite.
    std::ofstream(dir.file("script.txt")) << "3 click taptoplay\n"
                                             "1500 dump " << dir.file("first.json") << "\n"
                                             "1600 click HighscoreDeathPanel/bgBtn\n"
                                             "1620 click retryBtn\n"
                                             "1640 click taptoplay\n"
                                             "3400 dump " << dir.file("end.json") << "\n";
    const auto [code, out] = testsupport::runExe("--headless --no-render --frames 3700 --seed 3 --data-dir " + dir.file("data") +
                                     " --settings " + dir.file("settings.json") + " --script " + dir.file("script.txt"));
    ASSERT_EQ(code, 0) << out;
    std::ifstream endFile(dir.file("end.json"));
    const Json end = Json::parse(endFile, nullptr, false);
    ASSERT_FALSE(end.is_discarded()) << out;
    EXPECT_EQ(end["game"]["deathCount"], 2) << out;
    EXPECT_EQ(out.find("Script line"), std::string::npos) << "every scripted click found its button: " << out;
    std::ifstream firstFile(dir.file("first.json"));
    const int firstRun = Json::parse(firstFile)["game"]["bestScore"].get<int>();
    ASSERT_GT(firstRun, 0) << "the first run must score for the board to show it";

    // Each death posted its run's replay after the score; the board, of verified bests (the
    // default), holds the better of the two runs once the server has re-played it, which it
    // may still be doing as the game ends.
    const int best = end["game"]["bestScore"].get<int>();
    ASSERT_GE(best, firstRun);
    Json top;
    for (int i = 0; i < 500; ++i) {
        auto r = server.client().Get("/api/score/gethigherscore?appId=1&topN=5&score=0", gameHeaders());
        ASSERT_TRUE(r);
        top = Json::parse(r->body);
        if (!top["highscore"].empty() && top["highscore"][0]["score"] == best) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(top["total"], 1) << top.dump() << "\n" << server.log();
    ASSERT_EQ(top["highscore"].size(), 1u);
    EXPECT_EQ(top["highscore"][0]["score"], best);
    EXPECT_EQ(server.log().find(kTestPassword), std::string::npos);
    EXPECT_NE(server.log().find("POST /api/score/updatescore 200"), std::string::npos) << server.log();
    // The access line follows the answer, which the board's change came before.
    for (int i = 0; i < 200 && server.log().find("POST /api/score/replay 200") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(server.log().find("POST /api/score/replay 200"), std::string::npos) << server.log();
}

// The shipped ads file: a new player's title screen shows the house ad that the server serves.
TEST(GameAgainstServer, TheTitleShowsTheHouseAdFromTheShippedAdsFile) {
    TempDir dir;
    ServerProcess server(dir, {"--db", dir.file("scores.db"), "--address-rate", "0"},
                         {{"VANTREL_SERVICE_PASSWORD", kTestPassword}});
    ASSERT_TRUE(server.listening()) << server.log();
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    std::ofstream(dir.file("settings.json")) << Json{{"scoreServerUrl", base}, {"adsServerUrl", base},
                                                     {"servicePassword", kTestPassword}}.dump();
    std::ofstream(dir.file("script.txt")) << "300 dump " << dir.file("title.json") << "\n";
    const auto [code, out] = testsupport::runExe("--headless --frames 301 --data-dir " + dir.file("data") + " --settings " +
                                     dir.file("settings.json") + " --script " + dir.file("script.txt") +
                                     " --screenshot " + dir.file("title.png"));
    ASSERT_EQ(code, 0) << out;
    std::ifstream titleFile(dir.file("title.json"));
    const Json title = Json::parse(titleFile);
    bool shown = false;
    for (const auto& o : title["objects"]) shown |= o["path"] == "Canvas/BannerManager/bannerPanel" && o["active"] == true;
    EXPECT_TRUE(shown) << out;
    EXPECT_NE(out.find("Download Bannerk: " + base + "/ads/house-ad.png"), std::string::npos) << out;
    EXPECT_NE(server.log().find("GET /ads/house-ad.png 200"), std::string::npos) << server.log();
}

}  // namespace
}  // namespace vantrel::server
