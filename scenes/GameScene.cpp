// The one game scene. Its shape (which objects hold which components) is in the builders, one
// per area; its values, layout included, come from assets/scene/game.json and its road from the
// chunk layouts in assets/chunks/, so a designer tunes the game without touching code.
#include "scenes/GameScene.h"

#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UISystem.h"
#include "scenes/Assets.h"
#include "scenes/Builders.h"
#include "scenes/SceneKit.h"
#include "scenes/SceneValues.h"
#include "src/game/GameContainer.h"
#include "src/ui/StateMachine.h"

using namespace vantrel::scenekit;

namespace vantrel {

namespace {

void buildScene(Scene& scene) {
    const SceneValues v = loadSceneValues(assets::path("scene/game.json"));

    buildAds(scene);
    buildOnline(scene);
    scene.createObject("StateMachine").addComponent<StateMachine>();
    buildWorld(scene, v);
    GameObject& roadHolder = buildRoad(scene, v);
    const Music music = buildMusic(scene, v);

    GameObject& canvas = scene.createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    if (auto* ui = engine::UISystem::get()) ui->setFocusRing({v.ui.focus.color, v.ui.focus.width, v.ui.focus.gap});
    auto& score = label(scene, "ScoreText", canvas, "0", v.ui.colors.ink, v.ui.score);
    score.bold = true;
    buildTitle(scene, v, canvas);
    buildHouseAd(scene, v, canvas);
    buildGameOver(scene, v, canvas);
    buildTopFiveAfterDeath(scene, v, canvas);
    buildStore(scene, v, canvas);
    buildTopFive(scene, v, canvas);
    buildTuning(scene, v, canvas);

    // The flow controller last: it is found by class, and its fields point at the above.
    auto& gc = music.flow.addComponent<GameContainer>();
    gc.roadColor = v.roadColor;
    gc.scoreTxt = Ref<engine::Text>(&score);
    gc.roadHolder = Ref<GameObject>(&roadHolder);
    gc.bgMusic = Ref<engine::AudioSource>(&music.run);
    gc.menuMusic = Ref<engine::AudioSource>(&music.menu);
}

}  // namespace

void registerGameScene(engine::Engine& engine) { engine.registerScene(kGameSceneName, buildScene); }

}  // namespace vantrel
