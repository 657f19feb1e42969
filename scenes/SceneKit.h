#pragma once
// The pieces every builder of the game scene uses: reading values from the scene file, and
// small makers for sprites, colliders and UI elements placed by a layout entry of that file
// ({"anchor": [x, y], "at": [x, y], "size": [w, h], "font": px}).
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace vantrel::scenekit {

using nlohmann::json;
using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::Scene;
using engine::Vec2;

inline const engine::Color kInk{0.13f, 0.15f, 0.25f, 1};
inline const engine::Color kPaper{1, 1, 1, 0.92f};

engine::Color toColor(const json& j);
engine::Color roadColorOf(const json& cfg, int index);
engine::Vec2 toVec2(const json& j);

engine::SpriteRenderer& addSprite(engine::GameObject& o, const std::string& art, const std::string& layer, int order,
                                  float ppu = 100);
engine::BoxCollider2D& addBox(engine::GameObject& o, engine::Vec2 size, engine::Vec2 offset = {}, bool trigger = false);

engine::RectTransform& rect(engine::GameObject& o);
// An element that fills its parent.
engine::GameObject& stretched(engine::Scene& scene, const std::string& name, engine::GameObject& parent);
engine::GameObject& uiObject(engine::Scene& scene, const std::string& name, engine::GameObject& parent,
                             const json& place);
engine::GameObject& uiObject(engine::Scene& scene, const std::string& name, engine::GameObject& parent,
                             engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size);
engine::Text& label(engine::Scene& scene, const std::string& name, engine::GameObject& parent, const std::string& text,
                    engine::Color color, const json& place);
engine::Image& image(engine::GameObject& o, const std::string& art, engine::Color color, bool raycastTarget = true);
engine::Button& button(engine::Scene& scene, const std::string& name, engine::GameObject& parent, const std::string& art,
                       engine::Color color, const json& place);
// A full-screen panel: its root, the part shown and hidden (gui) and a titled card on it, placed
// by the layout's "card" and "title" entries.
struct CardPanel {
    GameObject& root;
    GameObject& gui;
    GameObject& card;
};
CardPanel cardPanel(Scene& scene, GameObject& canvas, const std::string& name, const std::string& guiName,
                    const std::string& title, const json& layout);

// A picture centred on its parent that lets clicks through to it.
void icon(engine::Scene& scene, engine::GameObject& parent, const std::string& art, engine::Color color,
          engine::Vec2 size);

}  // namespace vantrel::scenekit
