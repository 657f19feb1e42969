#pragma once
#include <string>

namespace engine {
class Engine;
}

namespace vantrel {

inline const std::string kGameSceneName = "Game";

// Registers the game's one scene with the engine.
void registerGameScene(engine::Engine& engine);

}  // namespace vantrel
