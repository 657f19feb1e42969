#pragma once
// Scene data of colour assist: the shape of each road colour, the "Mark" child that carries it
// on a tile, a pickup or the bird, and the switch on the title.
#include <string>
#include <vector>

#include "engine/render/Texture.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "src/game/ColorMark.h"

namespace vantrel {

// By RoadType: blue square, green circle, vermillion triangle, orange diamond. The two pairs
// of colours that come closest for colour-blind players (vermillion and orange; blue and
// green) differ most in outline.
const std::vector<engine::Sprite>& markShapes();

// A "Mark" child of `owner`, `size` units across in the owner's parent space whatever the
// owner's own scale, centred at `offset` (owner's local units), drawn at `order` in `layer`.
// Inactive until its owner paints with assist on.
ColorMark& addColorMark(engine::Scene& scene, engine::GameObject& owner, float size, engine::Vec2 offset,
                        const std::string& layer, int order);

// The switch that owns the stored flag, bound to `button`.
void addColorAssistSwitch(engine::GameObject& host, engine::Button& button);

}  // namespace vantrel
