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
#include "engine/ui/UIScreen.h"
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
// A full-screen panel: its root, the part shown and hidden (gui) with a backing of `backing`
// that takes every press beside the card, and a titled card on it.
struct CardPanel {
    GameObject& root;
    GameObject& gui;
    GameObject& card;
};
CardPanel cardPanel(Scene& scene, GameObject& canvas, const std::string& name, const std::string& guiName,
                    const std::string& title, const Place& cardPlace, const TextPlace& titlePlace,
                    const SceneValues::UiColors& colors, Color backing);

// Back (Escape, a phone's Back key, a controller's east button) closes the first of these that
// is open: a top-five panel, the store, the house-ad popup, the tuning panel. The ad network's
// interstitial comes before them all: its SDK's order is far above these.
namespace backOrder {
inline constexpr int kTuning = 1;
inline constexpr int kHouseAd = 2;
inline constexpr int kStore = 3;
inline constexpr int kTopFive = 4;
}  // namespace backOrder

// Makes `root` a screen for the keyboard and the controller. With a first focus its buttons take
// the focus while it is the topmost such screen; without one Enter and space pass it by. Its
// panel binds what Back does when it starts.
engine::UIScreen& screen(engine::GameObject& root, engine::Button* firstFocus, int backOrder = 0);

// A full-screen image under a card that takes every press beside the card, so that nothing
// under the panel (the house ad included) can be reached while it is open.
engine::Image& pressBacking(engine::Scene& scene, engine::GameObject& parent, engine::Color color);

// A picture centred on its parent that lets clicks through to it.
void icon(engine::Scene& scene, engine::GameObject& parent, const std::string& art, engine::Color color,
          engine::Vec2 size);

}  // namespace vantrel::scenekit
