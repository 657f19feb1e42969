// The scene's values are read and checked once, before the scene is built from them.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scenes/SceneValues.h"
#include "tests/support/ScratchDir.h"

using nlohmann::json;
using vantrel::SceneValues;

namespace {
std::string shippedPath() { return std::string(VANTREL_ASSET_DIR) + "/scene/game.json"; }
// Parses the file anew at each call, so a test can edit its copy without changing what the next
// case starts from.
json shipped() {
    std::ifstream f(shippedPath());
    return json::parse(f);
}
// Returns an empty string when every value is accepted. The values read are dropped; only the
// fault matters to the callers.
std::string faultOf(const json& cfg) {
    SceneValues v;
    return vantrel::readSceneValues(cfg, v);
}
}  // namespace

TEST(SceneValues, TheShippedValuesAreReadIntoTheirFields) {
    SceneValues v;
    // Stops the test on a fault, because the fields compared below mean nothing after a failed
    // read.
    ASSERT_EQ(vantrel::readSceneValues(shipped(), v), "");
    EXPECT_EQ(v.gravity, -9.81f);
    // Must hold before the third colour is indexed on the next line.
    ASSERT_EQ(v.roadColor.size(), 4u);
    EXPECT_EQ(v.roadColor[2], engine::Color(0.835f, 0.369f, 0.0f, 1.0f));
    EXPECT_EQ(v.player.trail.offset, engine::Vec2(-0.45f, -0.15f));
    EXPECT_EQ(v.road.reserve.size(), 11u);
    EXPECT_EQ(v.road.pickup.sparkle.colors.size(), 3u);
    // A label's place: the fields of a place and its font.
    EXPECT_EQ(v.ui.title.playLabel.size, engine::Vec2(560, 160));
    EXPECT_EQ(v.ui.title.playLabel.font, 64);
    EXPECT_EQ(v.ui.tuning.rows, (std::vector<float>{-170, -290, -410}));
    EXPECT_EQ(v.ui.colors.paper, engine::Color(1, 1, 1, 1));
    EXPECT_EQ(v.ui.focus.width, 9.0f);
}

// A pointer such as /roadColor/2 comes back as roadColor[2]. A list names the faulty element,
// while a colour or a pair of numbers is one value and is shown whole. Values are printed as JSON,
// so text keeps its quotes and 1e9 appears as 1000000000.0.
TEST(SceneValues, AFaultNamesTheKeyAndTheRange) {
    struct Case {
        const char* pointer;
        json value;  // null: the key is removed
        const char* fault;
    } cases[] = {
        {"/background/panels", 2000000000, "background.panels is 2000000000; it must be a whole number from 1 to 64"},
        {"/background/panels", 0, "background.panels is 0; it must be a whole number from 1 to 64"},
        {"/background/panels", 6.5, "background.panels is 6.5; it must be a whole number from 1 to 64"},
        {"/background/panels", "6", "background.panels is \"6\"; it must be a whole number from 1 to 64"},
        {"/background/panels", nullptr, "background.panels is missing"},
        {"/player/speed", -1, "player.speed is -1; it must be a number from 0 to 100"},
        {"/player/trail/rate", 1e9, "player.trail.rate is 1000000000.0; it must be a number from 0 to 1000"},
        {"/player/collider", json::array({0.9}), "player.collider is [0.9]; it must be two numbers, each from 0.05 to 10"},
        {"/player", 1, "player is 1; it must be a group of values in braces"},
        {"/roadColor", json::array({json::array({0, 0, 0})}), "roadColor is [[0,0,0]]; it must be a list of 4 to 16 colours"},
        {"/roadColor/2", json::array({0, 2, 0}), "roadColor[2] is [0,2,0]; it must be a colour of three or four numbers from 0 to 1"},
        {"/road/firstRoad", "../../etc/passwd", "road.firstRoad is \"../../etc/passwd\"; it must be the name of a chunk layout"},
        {"/road/onStage", json::array(), "road.onStage is []; it must be a list of 1 to 64 chunk layout names"},
        {"/road/reserve/1", 7, "road.reserve[1] is 7; it must be the name of a chunk layout"},
        {"/road/tile/art", json::array({0, 1.2}), "road.tile.art is [0,1.2]; it must be two numbers, each from 0.1 to 10"},
        {"/road/pickup/sparkle/colors", json::array(), "road.pickup.sparkle.colors is []; it must be a list of 1 to 16 colours"},
        {"/road/pickup/sparkle/maxParticles", 100000000, "road.pickup.sparkle.maxParticles is 100000000; it must be a whole number from 1 to 1000"},
        {"/music/run", 3, "music.run is 3; it must be a text"},
        {"/gravity", nullptr, "gravity is missing"},
        {"/colorAssist/bird/size", 0, "colorAssist.bird.size is 0; it must be a number from 0.01 to 10"},
        {"/ui/store/columns", 0, "ui.store.columns is 0; it must be a whole number from 1 to 20"},
        {"/ui/title/playLabel/font", nullptr, "ui.title.playLabel.font is missing"},
        {"/ui/gameOver/best/font", 100000, "ui.gameOver.best.font is 100000; it must be a whole number from 1 to 500"},
        {"/ui/topFive/row/anchor", json::array({0.5, 2}), "ui.topFive.row.anchor is [0.5,2]; it must be two numbers, each from 0 to 1"},
        {"/ui/tuning/rows", json::array({-170, -290}), "ui.tuning.rows is [-170,-290]; it must be a list of 3 numbers"},
        {"/ui/colors/ink", json::array({0, 0}), "ui.colors.ink is [0,0]; it must be a colour of three or four numbers from 0 to 1"},
    };
    for (const auto& c : cases) {
        // Every case breaks one value in an otherwise valid configuration, so the fault reported
        // can only come from that change.
        json cfg = shipped();
        const json::json_pointer p(c.pointer);
        // Erasing needs the enclosing object and the last key: for /background/panels that is
        // panels inside background. For /gravity the parent pointer is empty, which addresses the
        // whole document.
        if (c.value.is_null()) cfg[p.parent_pointer()].erase(p.back());
        else cfg[p] = c.value;
        const std::string fault = faultOf(cfg);
        // Compares only as many characters as the expectation has, so a fault may go on after the
        // part given in the table.
        EXPECT_EQ(fault.substr(0, std::string(c.fault).size()), c.fault) << c.pointer << ": " << fault;
        // The message must fit on one line of a log, whatever value it quotes.
        EXPECT_EQ(fault.find('\n'), std::string::npos) << fault;
    }
    // A root that is not an object has no key to name, so this message carries no path.
    EXPECT_EQ(faultOf(json::array()), "the file must hold one JSON object");

    // A value nested a million deep is named without being written out in full.
    json cfg = shipped();
    // One million opening and as many closing brackets make valid JSON. Writing it out with the
    // library's dump would recurse once per level and could exhaust the stack, so the message has
    // to cut the value off: four levels, then dots.
    std::string deep(1000000, '[');
    deep += std::string(1000000, ']');
    cfg["background"]["panels"] = json::parse(deep);
    EXPECT_EQ(faultOf(cfg), "background.panels is [[[[...]]]]; it must be a whole number from 1 to 64");
}

TEST(SceneValues, AFileThatCannotBeReadIsNamedInOneLine) {
    testsupport::ScratchDir dir{"scene-values"};
    const std::string broken = (dir.path / "broken.json").string();
    const std::string outOfRange = (dir.path / "range.json").string();
    // The object breaks off before its value, which the parser rejects. The stream is a temporary,
    // so the file is flushed and closed by the end of the statement, before the loader opens it.
    std::ofstream(broken) << "{\"camera\": ";
    json cfg = shipped();
    // Valid JSON with one value below its range of 1 to 20, so this file gets past the parser and
    // fails in the value check.
    cfg["ui"]["store"]["columns"] = 0;
    std::ofstream(outOfRange) << cfg.dump();
    // An empty start means that the load must succeed. The path of none.json is never written,
    // which gives the case of a file that cannot be opened.
    struct Case {
        std::string path;
        std::string start;
    } cases[] = {
        {shippedPath(), ""},
        {(dir.path / "none.json").string(), "cannot read " + (dir.path / "none.json").string()},
        {broken, "scene values " + broken + ": [json.exception.parse_error"},
        {outOfRange, "scene values " + outOfRange + ": ui.store.columns is 0;"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so a message from one case cannot be taken for that of the
        // next.
        std::string error;
        try {
            (void)vantrel::loadSceneValues(c.path);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error.substr(0, c.start.size()), c.start) << c.path;
        // Needed for the shipped file: comparing zero characters succeeds for any message, so only
        // this line notices an unexpected error there.
        EXPECT_EQ(error.empty(), c.start.empty()) << error;
    }
}
