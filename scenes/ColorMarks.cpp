#include "scenes/ColorMarks.h"

#include "scenes/Assets.h"
#include "src/ui/ColorAssistSwitch.h"

namespace vantrel {

const std::vector<engine::Sprite>& markShapes() {
    static const std::vector<engine::Sprite> shapes = {
        assets::sprite("sprites/mark_square.png"), assets::sprite("sprites/mark_circle.png"),
        assets::sprite("sprites/mark_triangle.png"), assets::sprite("sprites/mark_diamond.png")};
    return shapes;
}

ColorMark& addColorMark(engine::Scene& scene, engine::GameObject& owner, float size, engine::Vec2 offset,
                        const std::string& layer, int order) {
    engine::GameObject& o = scene.createObject("Mark", &owner);
    o.setLocalPosition({offset.x, offset.y, 0});
    // The owner may be stretched (a long tile); the mark keeps its shape. Only the owner's own
    // scale counts: its chunk is sized as a whole wherever it hangs.
    const engine::Vec3 s = owner.localScale();
    auto& mark = o.addComponent<ColorMark>();
    mark.shapes = markShapes();
    mark.sprite = mark.shapes.front();
    mark.sortingLayerName = layer;
    mark.sortingOrder = order;
    const engine::Vec2 art = mark.sprite.worldSize();
    o.setLocalScale({size / art.x / s.x, size / art.y / s.y, 1});
    o.setActive(false);
    return mark;
}

void addColorAssistSwitch(engine::GameObject& host, engine::Button& button) {
    auto& sw = host.addComponent<ColorAssistSwitch>();
    sw.assistBtn = engine::Ref<engine::Button>(&button);
    sw.icons = {assets::sprite("sprites/icon_assist_on.png"), assets::sprite("sprites/icon_assist_off.png")};
}

}  // namespace vantrel
