#pragma once
// One builder per area of the game scene. GameScene calls them in this order, which is the
// order of the scene's objects (later canvas children draw over earlier ones). Each takes the
// scene file's values and returns what other areas hook onto.
#include "engine/audio/Audio.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Graphic.h"
#include "scenes/SceneKit.h"
#include "scenes/SceneValues.h"

namespace vantrel::scenekit {

// Ad services the flow reaches by class.
void buildAds(Scene& scene);
// The request runner and the image cache; they go with the scene.
void buildOnline(Scene& scene);

// The camera with the recycler behind the view, the backdrop and the player.
void buildWorld(Scene& scene, const SceneValues& v);

// The chunks on stage, the parked pool, the reserve and the generator that draws from them.
// Returns the holder of the chunks on stage.
GameObject& buildRoad(Scene& scene, const SceneValues& v);

struct Music {
    GameObject& flow;  // the game flow's object; the music plays under it
    engine::AudioSource& menu;
    engine::AudioSource& run;
};
Music buildMusic(Scene& scene, const SceneValues& v);

void buildTitle(Scene& scene, const SceneValues& v, GameObject& canvas);
// The house-ad popup, over the title and under the panels opened from it.
void buildHouseAd(Scene& scene, const SceneValues& v, GameObject& canvas);
// The game-over card, its buttons, the capture marker and the share notice.
void buildGameOver(Scene& scene, const SceneValues& v, GameObject& canvas);
// The top five: the strip over the game-over card, and the panel opened from the title.
void buildTopFiveAfterDeath(Scene& scene, const SceneValues& v, GameObject& canvas);
void buildTopFive(Scene& scene, const SceneValues& v, GameObject& canvas);
void buildStore(Scene& scene, const SceneValues& v, GameObject& canvas);
// The designers' tuning panel (hidden; F2 shows it).
void buildTuning(Scene& scene, const SceneValues& v, GameObject& canvas);

}  // namespace vantrel::scenekit
