#include "scenes/GameScene.h"

#include "engine/Engine.h"

namespace vantrel {

void registerGameScene(engine::Engine& engine) {
    engine.registerScene(kGameSceneName, [](engine::Scene& scene) {
        scene.createObject("Main Camera");
        scene.createObject("RoadHolder");
        scene.createObject("RoadGenerator");
    });
}

}  // namespace vantrel
