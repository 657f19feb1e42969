#pragma once
// The pieces every builder of the game scene uses: small makers for sprites, colliders and UI
// elements placed by a layout entry of the scene file (a Place or a TextPlace).
#include <string>

#include "engine/core/Math.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "scenes/SceneValues.h"

namespace vantrel::scenekit {

using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::Scene;
using engine::Vec2;

// The render queue of the bird's face and of its colour-assist badge: over its body and trail.
inline constexpr int kBirdFaceQueue = 3001;

engine::SpriteRenderer& addSprite(engine::GameObject& o, const std::string& art, const std::string& layer, int order,
                                  float ppu = 100);
engine::BoxCollider2D& addBox(engine::GameObject& o, engine::Vec2 size, engine::Vec2 offset = {}, bool trigger = false);

engine::RectTransform& rect(engine::GameObject& o);
// An element that fills its parent.
engine::GameObject& stretched(engine::Scene& scene, const std::string& name, engine::GameObject& parent);
engine::GameObject& uiObject(engine::Scene& scene, const std::string& name, engine::GameObject& parent,
                             const Place& place);
engine::GameObject& uiObject(engine::Scene& scene, const std::string& name, engine::GameObject& parent,
                             engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size);
engine::Text& label(engine::Scene& scene, const std::string& name, engine::GameObject& parent, const std::string& text,
                    engine::Color color, const TextPlace& place);
engine::Image& image(engine::GameObject& o, const std::string& art, engine::Color color, bool raycastTarget = true);
engine::Button& button(engine::Scene& scene, const std::string& name, engine::GameObject& parent, const std::string& art,
                       engine::Color color, const Place& place);
// `place` moved to `y` from its anchor, as rows of a list are.
template <class P>
P atY(P place, float y) {
    place.at.y = y;
    return place;
}
// A full-screen panel: its root, the part shown and hidden (gui) and a titled card on it.
struct CardPanel {
    GameObject& root;
    GameObject& gui;
    GameObject& card;
};
CardPanel cardPanel(Scene& scene, GameObject& canvas, const std::string& name, const std::string& guiName,
                    const std::string& title, const Place& cardPlace, const TextPlace& titlePlace,
                    const SceneValues::UiColors& colors);

// A picture centred on its parent that lets clicks through to it.
void icon(engine::Scene& scene, engine::GameObject& parent, const std::string& art, engine::Color color,
          engine::Vec2 size);

}  // namespace vantrel::scenekit
