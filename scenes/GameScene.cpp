// The one game scene. Its shape (which objects hold which components) is in the builders, one
// per area; its values, layout included, come from assets/scene/game.json and its road from the
// chunk layouts in assets/chunks/, so a designer tunes the game without touching code.
#include "scenes/GameScene.h"

#include <fstream>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "scenes/Assets.h"
#include "scenes/Builders.h"
#include "scenes/SceneKit.h"
#include "scenes/SceneValues.h"
#include "src/game/GameContainer.h"
#include "src/ui/StateMachine.h"

using namespace vantrel::scenekit;

namespace vantrel {

namespace {

json loadConfig() {
    std::ifstream f(assets::path("scene/game.json"));
    if (!f) throw std::runtime_error("cannot read " + assets::path("scene/game.json"));
    json cfg = json::parse(f);
    checkSceneValues(cfg, assets::path("scene/game.json"));
    return cfg;
}

void buildScene(Scene& scene) {
    const json cfg = loadConfig();

    buildAds(scene);
    buildOnline(scene);
    scene.createObject("StateMachine").addComponent<StateMachine>();
    buildWorld(scene, cfg);
    GameObject& roadHolder = buildRoad(scene, cfg);
    const Music music = buildMusic(scene, cfg);

    GameObject& canvas = scene.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    auto& score = label(scene, "ScoreText", canvas, "0", kInk, cfg.at("ui").at("score"));
    score.bold = true;
    buildTitle(scene, cfg, canvas);
    buildHouseAd(scene, cfg, canvas);
    buildGameOver(scene, cfg, canvas);
    buildTopFiveAfterDeath(scene, cfg, canvas);
    buildStore(scene, cfg, canvas);
    buildTopFive(scene, cfg, canvas);
    buildTuning(scene, cfg, canvas);

    // The flow controller last: it is found by class, and its fields point at the above.
    auto& gc = music.flow.addComponent<GameContainer>();
    for (const auto& c : cfg.at("roadColor")) gc.roadColor.push_back(toColor(c));
    gc.scoreTxt = Ref<engine::Text>(&score);
    gc.roadHolder = Ref<GameObject>(&roadHolder);
    gc.bgMusic = Ref<engine::AudioSource>(&music.run);
    gc.menuMusic = Ref<engine::AudioSource>(&music.menu);
}

}  // namespace

void registerGameScene(engine::Engine& engine) { engine.registerScene(kGameSceneName, buildScene); }

}  // namespace vantrel
