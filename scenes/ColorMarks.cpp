#include "scenes/ColorMarks.h"

#include <string>

#include "scenes/Assets.h"
#include "scenes/SceneKit.h"
#include "src/game/SetRenderQueue.h"
#include "src/ui/ColorAssistSwitch.h"

namespace vantrel {

namespace {

// `place.size` units across in the owner's parent space, centred at `place.at` (owner's local
// units).
ColorMark& addMark(engine::Scene& scene, engine::GameObject& owner, const SceneValues::Mark& place, int order) {
    engine::GameObject& o = scene.createObject("Mark", &owner);
    o.setLocalPosition({place.at.x, place.at.y, 0});
    auto& mark = o.addComponent<ColorMark>();
    mark.shapes = markShapes();
    mark.sprite = mark.shapes.front();
    mark.sortingLayerName = "Default";
    mark.sortingOrder = order;
    // The owner may be stretched (a long tile); the mark keeps its shape. Only the owner's own
    // scale counts: its chunk is sized as a whole wherever it hangs.
    const engine::Vec3 s = owner.localScale();
    const engine::Vec2 art = mark.sprite.worldSize();
    o.setLocalScale({place.size / art.x / s.x, place.size / art.y / s.y, 1});
    o.setActive(false);
    return mark;
}

}  // namespace

const std::vector<engine::Sprite>& markShapes() {
    static const std::vector<engine::Sprite> shapes = [] {
        std::vector<engine::Sprite> out;
        for (const char* shape : {"square", "circle", "triangle", "diamond"}) {
            engine::Sprite s = assets::sprite(std::string("sprites/mark_") + shape + ".png");
            s.name = shape;  // short enough to copy without allocating when a mark changes shape
            out.push_back(s);
        }
        return out;
    }();
    return shapes;
}

ColorMark& markTile(engine::Scene& scene, engine::GameObject& tile, const SceneValues::Mark& mark) {
    return addMark(scene, tile, mark, 1);  // over the tile, under spikes and pickups
}

ColorMark& markPickup(engine::Scene& scene, engine::GameObject& pickup, const SceneValues::Mark& mark) {
    return addMark(scene, pickup, mark, 4);  // over the orb
}

ColorMark& markBird(engine::Scene& scene, engine::GameObject& player, const SceneValues::Mark& mark) {
    // A badge at the top of the back, clear of the eye and the beak.
    ColorMark& badge = addMark(scene, player, mark, 12);
    // With the bird's face, and over it by its order.
    badge.gameObject().addComponent<SetRenderQueue>().renderQueue = scenekit::kBirdFaceQueue;
    return badge;
}

void addColorAssistSwitch(engine::GameObject& host, engine::Button& button) {
    auto& sw = host.addComponent<ColorAssistSwitch>();
    sw.assistBtn = engine::Ref<engine::Button>(&button);
    sw.icons = {assets::sprite("sprites/icon_assist_on.png"), assets::sprite("sprites/icon_assist_off.png")};
}

}  // namespace vantrel
