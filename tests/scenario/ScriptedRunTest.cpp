// The game as automation drives it: the real executable, a script of timed actions, dumps.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/LocalServers.h"
#include "tests/support/OfflineServers.h"
#include "tests/support/RunExe.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Outcome = testsupport::ExeResult;

class ScriptedRun : public ::testing::Test {
protected:

    Outcome run(const std::string& script, const std::string& args) {
        const fs::path file = dir_ / "script.txt";
        std::ofstream(file) << script;
        return testsupport::runExe("--headless --data-dir " + (dir_ / "data").string() + " --script " + file.string() + " " + args);
    }
    json dump(const std::string& name) {
        std::ifstream f(dir_ / name);
        return json::parse(f);
    }
    const json* object(const json& d, const std::string& path) {
        for (const auto& o : d["objects"])
            if (o["path"] == path) return &o;
        return nullptr;
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    testsupport::ScratchDir dir_{"script"};
};

}  // namespace

TEST_F(ScriptedRun, TitleTapRunDeathAndDumps) {
    const std::string script = "2 dump " + at("title.json") + "\n" + "3 click taptoplay\n" + "120 dump " + at("run.json") +
                               "\n" + "1500 dump " + at("end.json") + "\n" + "1500 screenshot " + at("end.png") + "\n";
    const Outcome r = run(script, "--frames 1501 --seed 3");
    ASSERT_EQ(r.code, 0) << r.out;

    const json title = dump("title.json");
    EXPECT_EQ(title["frame"], 2);
    EXPECT_EQ(title["game"]["status"], "Ready");
    EXPECT_EQ(title["game"]["playerColor"], 0);
    const json* player = object(title, "Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ((*player)["tag"], "Player");
    EXPECT_NE(std::find((*player)["components"].begin(), (*player)["components"].end(), "ColorPlayer"),
              (*player)["components"].end());
    EXPECT_NE(object(title, "Main Camera/BGLooper"), nullptr);
    EXPECT_NE(object(title, "RoadGenerator"), nullptr);
    const json* score = object(title, "Canvas/ScoreText");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ((*score)["active"], false);
    EXPECT_EQ((*score)["text"], "0");
    bool doubleChunk = false;
    for (const auto& o : title["objects"])
        for (const auto& c : o["components"]) doubleChunk |= c == "Road_Double";
    EXPECT_TRUE(doubleChunk) << "chunk kinds appear by their class names";
    const json* tile = object(title, "RoadHolder/Chunk_flat_0/Tile0");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ((*tile)["tint"].size(), 4u);

    const json runDump = dump("run.json");
    EXPECT_EQ(runDump["game"]["status"], "Play");
    EXPECT_GT(object(runDump, "Player")->at("x").get<double>(), (*player)["x"].get<double>() + 5);
    EXPECT_EQ(object(runDump, "Canvas/ScoreText")->at("active"), true);

    // Nobody jumps: the first hazard ends the run, the best score is stored.
    const json end = dump("end.json");
    EXPECT_EQ(end["game"]["status"], "Death");
    EXPECT_GE(end["game"]["deathCount"].get<int>(), 1);
    EXPECT_NE(r.out.find("\nDeath: 1\n"), std::string::npos) << r.out;
    std::ifstream prefs(dir_ / "data" / "prefs.json");
    const json stored = json::parse(prefs);
    EXPECT_EQ(stored["BestScore"], end["game"]["bestScore"]);
    EXPECT_TRUE(fs::exists(dir_ / "data" / "Vantrel.png"));
    EXPECT_GT(fs::file_size(dir_ / "end.png"), 1000u);
}

TEST_F(ScriptedRun, LinesThatCannotBeCarriedOutAreLoggedAndTheRunGoesOn) {
    const Outcome r = run("5 click noSuchButton\n10 dump " + at("a.json") + "\n20 quit\n", "--frames 100");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("no active UI object named noSuchButton"), std::string::npos) << r.out;
    EXPECT_EQ(dump("a.json")["frame"], 10);
}

TEST_F(ScriptedRun, LinesRunInFrameOrderWhateverOrderTheyAreWritten) {
    const Outcome r = run("30 dump " + at("late.json") + "\n4 dump " + at("early.json") + "\n40 quit\n", "--frames 100");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("has passed"), std::string::npos) << r.out;
    EXPECT_EQ(dump("early.json")["frame"], 4);
    EXPECT_EQ(dump("late.json")["frame"], 30);
}

// A run that draws nothing has nothing to show: no black pictures, one line for each ask.
TEST_F(ScriptedRun, WithoutDrawingNoPictureIsWritten) {
    const Outcome r = run("5 screenshot " + at("mid.png") + "\n", "--frames 10 --no-render --screenshot " + at("last.png"));
    EXPECT_EQ(r.code, 1) << "the asked-for screenshot was not written";
    EXPECT_NE(r.out.find("Script line 1: no screenshot written (nothing is drawn in this run)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("No screenshot written: nothing is drawn with --no-render"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "mid.png"));
    EXPECT_FALSE(fs::exists(dir_ / "last.png"));
}

// Headless without --frames ends by itself after 600 frames, as --help says.
TEST_F(ScriptedRun, HeadlessWithoutFramesStopsAfterSixHundred) {
    const Outcome r = run("599 dump " + at("last.json") + "\n600 dump " + at("past.json") + "\n", "--no-render");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir_ / "last.json"));
    EXPECT_FALSE(fs::exists(dir_ / "past.json"));
    EXPECT_NE(testsupport::runExe("--help").out.find("stops after 600 frames"), std::string::npos);
}

// The actions a person has: keys, a controller's buttons and a press at a point of the frame
// (from its top-left, as the dump gives rects), each a press and a release.
TEST_F(ScriptedRun, KeysControllerButtonsAndPointsDriveTheGame) {
    const std::string script = "3 dump " + at("title.json") + "\n4 key down\n5 dump " + at("down.json") +
                               "\n6 pad right\n7 pad south\n10 dump " + at("rank.json") + "\n11 pad east\n12 key up\n" +
                               "13 tap 540 900\n20 dump " + at("run.json") + "\n";
    const Outcome r = run(script, "--frames 21 --no-render");
    ASSERT_EQ(r.code, 0) << r.out;
    const json title = dump("title.json");
    EXPECT_EQ(title["ui"]["focus"], "Canvas/TitleMenu/TitleGui/taptoplay");
    EXPECT_EQ(title["ui"]["ring"], false) << "no ring before a key";
    const json* play = object(title, "Canvas/TitleMenu/TitleGui/taptoplay");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ((*play)["ui"]["rect"], json::array({260, 820, 560, 160}));
    EXPECT_EQ((*play)["ui"]["takesPresses"], true);
    const json* music = object(title, "Canvas/TitleMenu/TitleGui/musicBtn");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ((*music)["ui"]["pressArea"], json::array({310, 1490, 200, 200})) << "its round backing";
    EXPECT_EQ(object(title, "Canvas/ScoreText")->count("ui"), 0u) << "hidden: not on the screen";
    EXPECT_EQ(object(title, "Canvas/TitleMenu/TitleGui/Logo")->at("ui")["takesPresses"], false);

    const json down = dump("down.json");
    EXPECT_EQ(down["ui"]["focus"], "Canvas/TitleMenu/TitleGui/musicBtn");
    EXPECT_EQ(down["ui"]["ring"], true);
    const json rank = dump("rank.json");
    EXPECT_EQ(rank["ui"]["focus"], "Canvas/HighscorePanel/HighscoreGui/Card/closeBtn") << "the top five opened";
    const json runDump = dump("run.json");
    EXPECT_EQ(runDump["game"]["status"], "Play") << "east closed the top five, the tap pressed play";
    EXPECT_EQ(runDump["ui"]["focus"], nullptr);
}

TEST_F(ScriptedRun, MalformedScriptStopsBeforeTheRun) {
    for (const std::string bad : {"ten tap\n", "5 jump\n", "5 click\n", "-1 tap\n", "5 quit now\n", "5\n", "5 key\n",
                                  "5 key jump\n", "5 pad a\n", "5 tap 540\n", "5 tap 540 2000\n", "5 tap x y\n",
                                  "5 tap 1 2 3\n"}) {
        const Outcome r = run(bad, "--frames 10");
        EXPECT_EQ(r.code, 2) << bad << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << bad << r.out;
        EXPECT_NE(r.out.find("line 1"), std::string::npos) << r.out;
    }
}

TEST_F(ScriptedRun, SameSeedSameRun) {
    const std::string script = "3 click taptoplay\n600 dump " + at("d.json") + "\n";
    ASSERT_EQ(run(script, "--frames 601 --seed 9 --no-render --autoplay").code, 0);
    const json a = dump("d.json");
    ASSERT_EQ(run(script, "--frames 601 --seed 9 --no-render --autoplay").code, 0);
    const json b = dump("d.json");
    EXPECT_EQ(a["objects"], b["objects"]);
    EXPECT_EQ(a["game"], b["game"]);
}

// The servers' replies only ever log a line or fill a panel, so a run does not depend on them:
// refused at once (seen at the request runner's first or second check, as the machine allows)
// or never answered at all, the same seed draws the same picture and leaves the same state.
// Nobody jumps: the player dies near frame 510, the score goes out and the top five asked for
// two seconds later has been refused well before frame 900.
TEST_F(ScriptedRun, SameSeedSameRunWhateverTheServersDo) {
    testsupport::SilentListener silent;
    const fs::path silentSettings = dir_ / "silent.json";
    std::ofstream(silentSettings) << json{{"scoreServerUrl", silent.url("")}, {"adsServerUrl", silent.url("")}}.dump();
    const std::string script = "3 click taptoplay\n900 dump " + at("d.json") + "\n900 screenshot " + at("d.png") + "\n";
    std::vector<std::pair<json, std::string>> runs;  // the dump and the picture
    for (const std::string& settings : {testsupport::offlineSettingsFile(), silentSettings.string()}) {
        fs::remove_all(dir_ / "data");  // no best score carried from the run before
        // One install for both: its id names the player on the death panel's name field.
        fs::create_directories(dir_ / "data");
        std::ofstream(dir_ / "data" / "uid") << "0123456789abcdef0123456789abcdef\n";
        const Outcome r = run(script, "--frames 901 --seed 9 --settings " + settings);
        ASSERT_EQ(r.code, 0) << r.out;
        std::ifstream png(dir_ / "d.png", std::ios::binary);
        runs.emplace_back(dump("d.json"), std::string(std::istreambuf_iterator<char>(png), {}));
        ASSERT_GT(runs.back().second.size(), 1000u) << settings;
    }
    EXPECT_EQ(runs[0].first["game"]["status"], "Death");
    EXPECT_EQ(runs[0].first["objects"], runs[1].first["objects"]);
    EXPECT_EQ(runs[0].first["game"], runs[1].first["game"]);
    EXPECT_TRUE(runs[0].second == runs[1].second) << "the screenshots differ";
}

// The road is fair: the bot gets far on several seeds (a level it cannot pass is a data fault),
// whenever the run starts. Holding the title open behind the store moves the score's phase
// against the chunk requests; at this moment a reserve that waited for exact scores never
// joined, the pool ran dry and the road ended in front of the bird at 25.
TEST_F(ScriptedRun, AutoplaySurvivesTheRoad) {
    struct Case {
        const char* seed;
        std::string script;
        int frames;
    } cases[] = {
        {"1", "", 5400},
        {"2", "", 5400},
        {"3", "", 5400},
        {"12", "0 click profileBtn\n60 click backBtn\n", 7200},
    };
    for (const Case& c : cases) {
        const std::string last = std::to_string(c.frames - 1);
        const Outcome r = run(c.script + last + " dump " + at("auto.json") + "\n",
                              "--frames " + std::to_string(c.frames) + " --no-render --autoplay --seed " + c.seed);
        ASSERT_EQ(r.code, 0) << r.out;
        const json d = dump("auto.json");
        EXPECT_EQ(d["game"]["status"], "Play") << "seed " << c.seed << ": " << r.out;
        EXPECT_GE(d["game"]["score"].get<int>(), (c.frames - 300) / 60) << "seed " << c.seed;
        EXPECT_EQ(r.out.find("retry to generate Road: "), std::string::npos) << "seed " << c.seed << ": " << r.out;
    }
}
