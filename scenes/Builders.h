#pragma once
// One builder per area of the game scene. GameScene calls them in this order, which is the
// order of the scene's objects (later canvas children draw over earlier ones). Each takes the
// scene file's values and returns what other areas hook onto.
#include <nlohmann/json.hpp>

#include "engine/audio/Audio.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Graphic.h"

namespace vantrel {

using nlohmann::json;

// Ad services the flow reaches by class.
void buildAds(engine::Scene& scene);

// The camera with the recycler behind the view, the backdrop and the player.
void buildWorld(engine::Scene& scene, const json& cfg);

// The chunks on stage, the parked pool, the reserve and the generator that draws from them.
// Returns the holder of the chunks on stage.
engine::GameObject& buildRoad(engine::Scene& scene, const json& cfg);

struct Music {
    engine::GameObject& flow;  // the game flow's object; the music plays under it
    engine::AudioSource& menu;
    engine::AudioSource& run;
};
Music buildMusic(engine::Scene& scene, const json& cfg);

void buildTitle(engine::Scene& scene, const json& cfg, engine::GameObject& canvas);
// The game-over card, its buttons, the capture marker and the share notice.
void buildGameOver(engine::Scene& scene, const json& cfg, engine::GameObject& canvas);
// The top five: the strip over the game-over card, and the panel opened from the title.
void buildTopFiveAfterDeath(engine::Scene& scene, const json& cfg, engine::GameObject& canvas);
void buildTopFive(engine::Scene& scene, const json& cfg, engine::GameObject& canvas);
void buildStore(engine::Scene& scene, const json& cfg, engine::GameObject& canvas);
// The designers' tuning panel (hidden; F2 shows it).
void buildTuning(engine::Scene& scene, const json& cfg, engine::GameObject& canvas);

}  // namespace vantrel
