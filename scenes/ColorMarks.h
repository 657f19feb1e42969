#pragma once
// Scene data of colour assist: the shape of each road colour, the "Mark" child that carries it
// on a tile, a pickup or the bird, and the switch on the title.
#include <vector>

#include "engine/render/Texture.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "scenes/SceneValues.h"
#include "src/game/ColorMark.h"

namespace vantrel {

// By RoadType: blue square, green circle, vermillion triangle, orange diamond. The two pairs
// of colours that come closest for colour-blind players (vermillion and orange; blue and
// green) differ most in outline.
const std::vector<engine::Sprite>& markShapes();

// The "Mark" child of a road tile, a pickup or the bird, sized and placed by `mark` whatever the
// owner's own scale. Each starts inactive: its owner shows it when it paints with assist on.
ColorMark& markTile(engine::Scene& scene, engine::GameObject& tile, const SceneValues::Mark& mark);
ColorMark& markPickup(engine::Scene& scene, engine::GameObject& pickup, const SceneValues::Mark& mark);
ColorMark& markBird(engine::Scene& scene, engine::GameObject& player, const SceneValues::Mark& mark);

// The switch that owns the stored flag, bound to `button`.
void addColorAssistSwitch(engine::GameObject& host, engine::Button& button);

}  // namespace vantrel
