#include "src/game/ColorMark.h"

#include "engine/scene/GameObject.h"

namespace vantrel {

void ColorMark::refresh() {
    const auto i = static_cast<size_t>(shown);
    const bool visible = assistOn_ && shown != RoadType::Black && i < shapes.size();
    // Compared first: a sprite copy carries its name, and a repaint should not allocate.
    if (visible && sprite.texture != shapes[i].texture) sprite = shapes[i];
    engine::GameObject& self = gameObject();
    if (self.activeSelf() != visible) self.setActive(visible);
}

void ColorMark::applyAssist(bool on, const engine::Scene& scene) {
    assistOn_ = on;
    scene.forEachObject([](engine::GameObject& o) {
        if (auto* m = o.getComponent<ColorMark>()) m->refresh();
    });
}

}  // namespace vantrel
