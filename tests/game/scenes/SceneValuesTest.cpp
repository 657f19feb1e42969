// The scene's values are checked before the scene is built from them.
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scenes/SceneValues.h"

using nlohmann::json;

namespace {
json shipped() {
    std::ifstream f(std::string(VANTREL_ASSET_DIR) + "/scene/game.json");
    return json::parse(f);
}
}  // namespace

TEST(SceneValues, TheShippedValuesPass) { EXPECT_EQ(vantrel::sceneValuesFault(shipped()), ""); }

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
        {"/roadColor", json::array({json::array({0, 0, 0})}), "roadColor is [[0,0,0]]; it must be a list of 4 to 16 colours"},
        {"/roadColor/2", json::array({0, 2, 0}), "roadColor[2] is [0,2,0]; it must be a colour of three or four numbers from 0 to 1"},
        {"/road/firstRoad", "../../etc/passwd", "road.firstRoad is \"../../etc/passwd\"; it must be the name of a chunk layout"},
        {"/road/onStage", json::array(), "road.onStage is []; it must be a list of 1 to 64 chunk layout names"},
        {"/road/reserve/1", 7, "road.reserve[1] is 7; it must be the name of a chunk layout"},
        {"/music/run", 3, "music.run is 3; it must be a text"},
        {"/player", 1, "player.start is missing"},
        {"/gravity", nullptr, ""},  // optional
    };
    for (const auto& c : cases) {
        json cfg = shipped();
        const json::json_pointer p(c.pointer);
        if (c.value.is_null()) cfg[p.parent_pointer()].erase(p.back());
        else cfg[p] = c.value;
        const std::string fault = vantrel::sceneValuesFault(cfg);
        EXPECT_EQ(fault.substr(0, std::string(c.fault).size()), c.fault) << c.pointer << ": " << fault;
        if (*c.fault == 0) {
            EXPECT_EQ(fault, "") << c.pointer;
        }
    }
    EXPECT_EQ(vantrel::sceneValuesFault(json::array()), "the file must hold one JSON object");

    // A value nested a million deep is named without being written out in full.
    json cfg = shipped();
    std::string deep(1000000, '[');
    deep += std::string(1000000, ']');
    cfg["background"]["panels"] = json::parse(deep);
    EXPECT_EQ(vantrel::sceneValuesFault(cfg), "background.panels is [[[[...]]]]; it must be a whole number from 1 to 64");
}
